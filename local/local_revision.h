#pragma once

#include "local/all_observations_visitor.h"
#include "local/observation_kinds.h"
#include "local/point_data.h"
#include "local/point_id.h"

namespace ZEF_kelo {
namespace local {

// The revision of observations: each visit sets the observation passive
// unless the points it names exist in the table (looked up, never added),
// take part in the adjustment in the coordinates the kind needs, and have
// those coordinates given. An observation already passive stays passive.
class LocalRevision : public AllObservationsForwarder<LocalRevision> {
 public:
  explicit LocalRevision(const PointData& points) : points_(points) {}

  template <class Kind>
  void visit_kind(Kind* observation) {
    if (!test(observation)) observation->set_passive();
  }

  bool direction(const Direction* obs) const { return two_points_xy(obs); }
  bool distance(const Distance* obs) const { return two_points_xy(obs); }
  bool azimuth(const Azimuth* obs) const { return two_points_xy(obs); }
  bool xdiff(const Xdiff* obs) const { return two_points_xy(obs); }
  bool ydiff(const Ydiff* obs) const { return two_points_xy(obs); }
  bool angle(const Angle* obs) const;
  bool x(const X* obs) const { return obs->active() && usable_xy(obs->from()); }
  bool y(const Y* obs) const { return obs->active() && usable_xy(obs->from()); }
  bool z(const Z* obs) const { return obs->active() && usable_z(obs->from()); }
  bool h_diff(const H_Diff* obs) const { return two_points_z(obs); }
  bool zdiff(const Zdiff* obs) const { return two_points_z(obs); }
  bool s_distance(const S_Distance* obs) const;
  // A zenith angle needs the plane position of its points but not their
  // taking part in xy.
  bool z_angle(const Z_Angle* obs) const;

 private:
  bool test(const Direction* o) const { return direction(o); }
  bool test(const Distance* o) const { return distance(o); }
  bool test(const Angle* o) const { return angle(o); }
  bool test(const H_Diff* o) const { return h_diff(o); }
  bool test(const S_Distance* o) const { return s_distance(o); }
  bool test(const Z_Angle* o) const { return z_angle(o); }
  bool test(const X* o) const { return x(o); }
  bool test(const Y* o) const { return y(o); }
  bool test(const Z* o) const { return z(o); }
  bool test(const Xdiff* o) const { return xdiff(o); }
  bool test(const Ydiff* o) const { return ydiff(o); }
  bool test(const Zdiff* o) const { return zdiff(o); }
  bool test(const Azimuth* o) const { return azimuth(o); }

  // Null when the table does not hold the identifier.
  const LocalPoint* find(const PointID& id) const;
  bool usable_xy(const PointID& id) const;
  bool usable_z(const PointID& id) const;
  bool two_points_xy(const Observation* obs) const {
    return obs->active() && usable_xy(obs->from()) && usable_xy(obs->to());
  }
  bool two_points_z(const Observation* obs) const {
    return obs->active() && usable_z(obs->from()) && usable_z(obs->to());
  }

  const PointData& points_;
};

}  // namespace local
}  // namespace ZEF_kelo
