/*
 * Fills missing heights. The constructor records the points whose active height has no value and
 * sorts the observations into height differences, distances, slope distances and zenith angles.
 * execute first calls make_heights, which turns a zenith angle into a height difference where a
 * distance, a slope distance or both ends' plane coordinates allow. It then carries heights along
 * the list, pass by pass.
 */
#include "local/approx/approximate_heights.h"

#include <cmath>
#include <utility>

#include "numerics/geodesy/angle_units.h"

namespace ZEF_kelo {
namespace local {

namespace {

// Zenith angles within pi/200 (1 gon) of the vertical give no height
// difference from a horizontal distance: its tangent is too small.
bool usable_for_horizontal_distance(double v) {
  const double limit = units::rad_per_gon;
  return limit < std::abs(v) && std::abs(v) < units::pi - limit;
}

bool joins(const Observation& a, const Observation& b) {
  return (a.from() == b.from() && a.to() == b.to()) || (a.from() == b.to() && a.to() == b.from());
}

}  // namespace

ApproximateHeights::ApproximateHeights(PointData& points,
                                       ObservationData<Observation>& observations)
    : points_(points), observations_(observations) {
  for (const auto& [id, point] : points_)
    if (point.active_z() && !point.test_z()) still_missing_.insert(id);
  missing_ = static_cast<int>(still_missing_.size());
  // With nothing missing the observations are not gathered, and make_heights and execute return at
  // once.
  if (missing_ == 0) return;

  for (Observation* o : observations_) {
    if (auto* h = dynamic_cast<H_Diff*>(o))
      observed_.height_differences.push_back(h);
    else if (auto* d = dynamic_cast<Distance*>(o))
      observed_.distances.push_back(d);
    else if (auto* s = dynamic_cast<S_Distance*>(o))
      observed_.slope_distances.push_back(s);
    else if (auto* z = dynamic_cast<Z_Angle*>(o))
      observed_.zenith_angles.push_back(z);
  }
}

void ApproximateHeights::make_heights() {
  if (missing_ == 0) return;

  for (const Z_Angle* zenith_angle : observed_.zenith_angles) {
    double v = zenith_angle->value();
    bool found = false;
    auto derive = [&](double value_m) {
      observed_.derived.emplace_back(zenith_angle->from(), zenith_angle->to(), value_m, 0.0);
      found = true;
    };

    for (const Distance* d : observed_.distances) {
      if (found) break;
      // Into [0, pi]: an angle past the nadir is read from the other side.
      while (v < 0) v += units::two_pi;
      while (v > units::two_pi) v -= units::two_pi;
      // Example: -0.5 becomes 5.783 after adding 2π, and then 0.5.
      if (v > units::pi) v = units::two_pi - v;
      // Example: a horizontal distance of 100 m at v = 1.5 rad gives 100/tan 1.5 ≈ 7.09 m; a slope
      // distance of 100 m gives 100·cos 1.5 ≈ 7.07 m.
      if (joins(*d, *zenith_angle) && usable_for_horizontal_distance(v))
        derive(d->value() / std::tan(v));
    }
    for (const S_Distance* s : observed_.slope_distances) {
      if (found) break;
      if (joins(*s, *zenith_angle)) derive(s->value() * std::cos(v));
    }
    if (!found) {
      const auto p = points_.find(zenith_angle->from());
      const auto q = points_.find(zenith_angle->to());
      if (p != points_.end() && q != points_.end() && p->second.test_xy() && q->second.test_xy() &&
          usable_for_horizontal_distance(v)) {
        const double d = std::hypot(q->second.x() - p->second.x(), q->second.y() - p->second.y());
        derive(d / std::tan(v));
      }
    }
    // Each zenith angle gives at most one difference, from the first source that works: distance,
    // then slope distance, then coordinates; derived is a std::list, so the pointer to back()
    // stays valid.
    if (found) observed_.height_differences.push_back(&observed_.derived.back());
  }
}

void ApproximateHeights::execute() {
  if (missing_ == 0) return;
  make_heights();

  bool changed = true;
  while (missing_ != 0 && changed) {
    changed = false;
    std::list<H_Diff*> pass;
    // A difference whose ends both lack a height goes back for the next pass, and one whose ends
    // both have one is dropped; with A known and the list B–C, A–B, pass one sets B and returns
    // B–C, and pass two sets C.
    pass.swap(observed_.height_differences);
    for (H_Diff* h : pass) {
      LocalPoint& p = points_[h->from()];
      LocalPoint& q = points_[h->to()];
      const PointID* set = nullptr;
      if (!p.test_z() && !q.test_z()) {
        observed_.height_differences.push_back(h);
      } else if (p.test_z() && !q.test_z()) {
        q.set_z(p.z() + h->value());
        set = &h->to();
      } else if (q.test_z() && !p.test_z()) {
        p.set_z(q.z() - h->value());
        set = &h->from();
      }
      if (set == nullptr) continue;
      changed = true;
      // Only the points counted at construction count down: a height set on
      // a point whose height takes no part must not end the search early.
      if (still_missing_.erase(*set) > 0) --missing_;
      if (missing_ == 0) return;
    }
  }
}

}  // namespace local
}  // namespace ZEF_kelo
