#pragma once

#include <cstddef>
#include <list>
#include <string>
#include <vector>

#include "local/approx/geometry/observation_list.h"
#include "local/point_data.h"
#include "local/point_id.h"

namespace ZEF_kelo {
namespace local {

// Carries a region that an insertion computed in a local system of its own
// into the system of the known points. The similarity transformation is
// fitted by least squares on every point the region shares with the known
// ones. The region is carried as fitted when the fit shows a sound figure:
// every shared point and every observation of the region within its
// tolerance (that of the observations, so it follows their standard
// deviations and the lengths of the sights), and a scale of 1 where an
// observed distance gave the local system its scale. Otherwise its points
// are adjusted from their observations with the known points fixed, and
// the region is refused when that does not settle or the observations
// contradict the result. A region whose observations could contradict
// nothing (no redundancy) is adjusted until it fits them exactly and
// carried without checked(): the caller must show that no point of it has
// a second position that fits as well.
//
// A local system that shares only one known point with the network, where
// the region's observations reach other known points (a sight to one, an
// angle measured at one), is turned about that point: it is started at
// every twelfth of a turn, and the one decision between positions
// (PositionChoice) judges where those starts settle.
//
// A carried region that its observations hold only loosely along some
// direction (the normal equations almost singular there, as where two
// loci nearly touch) is fitted from either side along it as well, and
// judged against what those fits reach.
//
// A local system built from distances alone has no handedness of its own:
// its first point off the line of its two seeds took one of two mirror
// positions freely. Such a region is carried both as it is and mirrored,
// and the one decision between positions (PositionChoice) judges the two
// by their whole fits; where neither fits clearly better, it is refused.
class RegionTransfer {
 public:
  // Scale of a local system started from an observed distance: a
  // projection's scale or unreduced distances make it differ from 1 by a
  // few hundred parts per million at most; more shows a distorted figure.
  static constexpr double scale_limit = 1e-3;
  // A shared point may miss its known position by this many times the
  // median tolerance of the region's observations.
  static constexpr double shared_tolerances = 2;
  // Regions up to this many points are looked at along the direction
  // their observations hold least (below): the look solves their normal
  // equations densely.
  static constexpr std::size_t loose_look_points = 12;

  // All are borrowed and must outlive the object: the known points, the
  // local system (its points not in `computed` are the shared ones), the
  // points to carry over, and the observations that computed them.
  // `mirror_free`: the local system's handedness was chosen freely.
  RegionTransfer(PointData& target, PointData& local, std::list<PointID>& computed,
                 const ObservationList& observations, bool scale_observed, bool mirror_free = false)
      : target_(target),
        local_(local),
        computed_(computed),
        observations_(observations),
        scale_observed_(scale_observed),
        mirror_free_(mirror_free) {}

  // The carried points in the known points' system; empty when the region
  // cannot be placed, and why() then says why. local::g2d_exc of the
  // transformation reaches the caller.
  PointData calculation();
  const std::string& why() const { return why_; }
  // Whether the region's observations could have contradicted the carried
  // points (it had redundancy); false for a region that fits them exactly
  // whatever solution it took.
  bool checked() const { return checked_; }
  // Where to add every arrangement that a choice of the transfer weighs,
  // as it started it (borrowed; null, the default: nowhere). A host looks
  // there for what else fits the region.
  void record_weighed(std::vector<PointData>* into) { weighed_ = into; }

 private:
  // A figure built where two loci just miss each other (a crossing too
  // flat for the noise) is held by its observations only loosely along
  // their tangent, where the normal equations are almost singular; the two
  // positions that fit it best lie to either side. Where fits from either
  // side along that direction settle apart, the figure and the two are
  // judged like any positions: the one that stands, or none (why() says
  // why).
  PointData second_position_along_loose(PointData region);
  void note_weighed(const std::vector<PointData>& arrangements) const {
    if (weighed_ != nullptr)
      weighed_->insert(weighed_->end(), arrangements.begin(), arrangements.end());
  }

  PointData& target_;
  PointData& local_;
  std::list<PointID>& computed_;
  const ObservationList& observations_;
  bool scale_observed_;
  bool mirror_free_;
  bool checked_ = false;
  std::string why_;
  std::vector<PointData>* weighed_ = nullptr;
};

}  // namespace local
}  // namespace ZEF_kelo
