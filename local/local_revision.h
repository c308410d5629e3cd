#pragma once

#include <utility>
#include <vector>

#include "local/all_observations_visitor.h"
#include "local/observation_kinds.h"
#include "local/passive_cause.h"
#include "local/point_data.h"
#include "local/point_id.h"

namespace ZEF_kelo {
namespace local {

// The revision of observations: each visit sets the observation passive
// unless the points it names exist in the table (looked up, never added),
// take part in the adjustment in the coordinates the kind needs, and have
// those coordinates given. An observation already passive stays passive
// with its cause; one set passive here records the first point that fails
// and how it fails.
class LocalRevision : public AllObservationsForwarder<LocalRevision> {
 public:
  // The points whose plane coordinates (xy) or heights (z) the network has
  // taken out, each list sorted: an observation that needs such a part of
  // such a point was set aside with the point, not for want of fix or adj.
  struct RemovedParts {
    std::vector<PointID> xy;
    std::vector<PointID> z;
  };

  explicit LocalRevision(const PointData& points, RemovedParts removed = {})
      : points_(points), removed_(std::move(removed)) {}

  template <class Kind>
  void visit_kind(Kind* observation) {
    if (observation->passive()) return;
    const PassiveCause failed = cause(observation);
    if (failed.reason != PassiveReason::none) observation->set_passive(failed);
  }

  // The tests of the kinds: false for a passive observation or one that
  // cannot take part.
  bool direction(const Direction* obs) const { return passes(obs); }
  bool distance(const Distance* obs) const { return passes(obs); }
  bool azimuth(const Azimuth* obs) const { return passes(obs); }
  bool xdiff(const Xdiff* obs) const { return passes(obs); }
  bool ydiff(const Ydiff* obs) const { return passes(obs); }
  bool angle(const Angle* obs) const { return passes(obs); }
  bool x(const X* obs) const { return passes(obs); }
  bool y(const Y* obs) const { return passes(obs); }
  bool z(const Z* obs) const { return passes(obs); }
  bool h_diff(const H_Diff* obs) const { return passes(obs); }
  bool zdiff(const Zdiff* obs) const { return passes(obs); }
  bool s_distance(const S_Distance* obs) const { return passes(obs); }
  // A zenith angle needs the plane position of its points but not their
  // taking part in xy.
  bool z_angle(const Z_Angle* obs) const { return passes(obs); }

 private:
  enum class Part { xy, z };
  // Whether the part must take part in the adjustment or only be given.
  enum class Use { adjusted, given };

  template <class Kind>
  bool passes(const Kind* obs) const {
    return obs->active() && cause(obs).reason == PassiveReason::none;
  }

  // Why an active observation cannot take part; reason none when it can.
  PassiveCause cause(const Direction* o) const { return both_points(o, Part::xy); }
  PassiveCause cause(const Distance* o) const { return both_points(o, Part::xy); }
  PassiveCause cause(const Azimuth* o) const { return both_points(o, Part::xy); }
  PassiveCause cause(const Xdiff* o) const { return both_points(o, Part::xy); }
  PassiveCause cause(const Ydiff* o) const { return both_points(o, Part::xy); }
  PassiveCause cause(const Angle* o) const;
  PassiveCause cause(const X* o) const { return point(o->from(), NamedPoint::from, Part::xy); }
  PassiveCause cause(const Y* o) const { return point(o->from(), NamedPoint::from, Part::xy); }
  PassiveCause cause(const Z* o) const { return point(o->from(), NamedPoint::from, Part::z); }
  PassiveCause cause(const H_Diff* o) const { return both_points(o, Part::z); }
  PassiveCause cause(const Zdiff* o) const { return both_points(o, Part::z); }
  PassiveCause cause(const S_Distance* o) const { return both_points_xyz(o, Use::adjusted); }
  PassiveCause cause(const Z_Angle* o) const { return both_points_xyz(o, Use::given); }

  // What keeps the point from serving the observation in the part; reason
  // none when nothing does.
  PassiveCause point(const PointID& id, NamedPoint named, Part part, Use use = Use::adjusted) const;
  PassiveCause both_points(const Observation* obs, Part part) const;
  // Both points in turn, each in xy (used as xy_use says) and then in z.
  PassiveCause both_points_xyz(const Observation* obs, Use xy_use) const;
  bool removed(const PointID& id, Part part) const;

  const PointData& points_;
  const RemovedParts removed_;
};

}  // namespace local
}  // namespace ZEF_kelo
