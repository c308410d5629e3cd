#pragma once

#include "local/local_point.h"

namespace ZEF_kelo {
namespace local {

// How far a distance, direction or angle may miss a position before it
// contradicts it, in the observation's own unit (metres for a distance,
// radians for a direction or an angle). The point fit, the choice between
// the two solutions of an intersection and the check of a region computed
// apart all hold an observation to this one tolerance.
//
// It is a number of the observation's standard deviations plus the effect
// of a displacement of any one of its points by a share of the sight that
// reaches that point. The known points are themselves approximate (a chain
// of intersections carries their errors along, in proportion to the lengths
// it spans), which the standard deviations do not show, and a wrong
// position (the other solution of a pair, a badly conditioned crossing) is
// off by a large share of the sight. A share, not metres: the step works on
// the network's own scale, and in the local system of an insertion on a
// scale of its own, so that a survey of 2 m sights is held to millimetres
// where one of 10 km sights is held to metres.
struct MisfitTolerance {
  static constexpr double sigmas = 5;
  static constexpr double lever_share = 1.5e-4;

  // A distance of this length: either end moved along the line.
  static double distance_m(double sd_m, double length_m) {
    return sigmas * sd_m + lever_share * length_m;
  }
  // A direction, or a bearing: either end moved across the sight turns it
  // by the share, whatever the sight's length.
  static double direction_rad(double sd_rad) { return sigmas * sd_rad + lever_share; }
  // The angle at `station` from `backsight` to `foresight`. A target moved
  // across its sight turns it by the share; the station moved by the share
  // of its mean sight turns it by that times the angle's gradient there,
  // which is large where one leg is much shorter than the other. The larger
  // of the two counts.
  static double angle_rad(double sd_rad, const LocalPoint& station, const LocalPoint& backsight,
                          const LocalPoint& foresight);
};

}  // namespace local
}  // namespace ZEF_kelo
