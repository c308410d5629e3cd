#pragma once

#include <list>

#include "local/approx/geometry/observation_list.h"
#include "local/point_data.h"
#include "local/point_id.h"

namespace ZEF_kelo {
namespace local {

// Carries a region that an insertion computed in a local system of its own
// into the system of the known points. The similarity transformation is
// fitted by least squares on every point the region shares with the known
// ones. When the fit shows the local figure distorted (a shared point
// misfits, or the scale departs from 1 although an observed distance gave
// the local system its scale), the region is not carried as it is: its
// points are adjusted from their observations with the known points fixed,
// and refused when that does not settle.
class RegionTransfer {
 public:
  // A sound figure misfits its observations and the known points by what
  // the observations' noise leaves, centimetres over the sights of a survey;
  // a larger misfit shows a shape error built up along the chain of
  // intersections, which the transformation would carry over to the whole
  // region.
  static constexpr double misfit_limit_m = 0.05;
  // Scale of a local system started from an observed distance: a
  // projection's scale or unreduced distances make it differ from 1 by a
  // few hundred parts per million at most; more shows a distorted figure.
  static constexpr double scale_limit = 1e-3;

  // All are borrowed and must outlive the object: the known points, the
  // local system (its points not in `computed` are the shared ones), the
  // points to carry over, and the observations that computed them.
  RegionTransfer(PointData& target, PointData& local, std::list<PointID>& computed,
                 const ObservationList& observations, bool scale_observed)
      : target_(target),
        local_(local),
        computed_(computed),
        observations_(observations),
        scale_observed_(scale_observed) {}

  // The carried points in the known points' system; empty when the region
  // cannot be placed. local::g2d_exc of the transformation reaches the
  // caller.
  PointData calculation();

 private:
  PointData& target_;
  PointData& local_;
  std::list<PointID>& computed_;
  const ObservationList& observations_;
  bool scale_observed_;
};

}  // namespace local
}  // namespace ZEF_kelo
