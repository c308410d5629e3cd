#include "local/approx/driver/reduced_observations.h"

#include <algorithm>
#include <cmath>

#include "local/observation_kinds.h"
#include "numerics/geodesy/angle_units.h"

namespace ZEF_kelo {
namespace local {

namespace {

constexpr double earth_radius_m = 6371000;

// A running mean; the mean of nothing is 0.
struct Mean {
  double sum = 0;
  int count = 0;

  void add(double value) {
    sum += value;
    ++count;
  }
  bool empty() const { return count == 0; }
  double value() const { return count == 0 ? 0 : sum / count; }
};

// m runs along o (same ends, same heights) or against it (ends and heights
// exchanged). Heights are compared exactly: they are given values, not
// results.
bool same_direction(const Observation& m, const Observation& o) {
  return m.from() == o.from() && m.to() == o.to() && m.from_dh() == o.from_dh() &&
         m.to_dh() == o.to_dh();
}
bool reverse_direction(const Observation& m, const Observation& o) {
  return m.from() == o.to() && m.to() == o.from() && m.from_dh() == o.to_dh() &&
         m.to_dh() == o.from_dh();
}

// The height of the line of sight for the central angle, and the state its
// reduction reaches. With both marks' heights known it is the mean level of
// instrument and target. With one it is that mark's height, raised by the
// instrument or target height standing on it only when `raised` is set.
struct LineHeight {
  double height = 0;
  ReducedObservations::Reduction state = ReducedObservations::reduced;
};
LineHeight line_height(const LocalPoint& p, double h_p, const LocalPoint& q, double h_q,
                       bool raised) {
  if (p.test_z() && q.test_z())
    return {(p.z() + h_p + q.z() + h_q) / 2, ReducedObservations::reduced_both_z};
  if (p.test_z()) return {raised ? p.z() + h_p : p.z()};
  if (q.test_z()) return {raised ? q.z() + h_q : q.z()};
  return {};
}

}  // namespace

ReducedObservations::ReducedObservations(PointData& points,
                                         ObservationData<Observation>& observations)
    : points_(points), observations_(observations) {
  for (Observation* o : observations_) {
    if (!o->active() || (o->from_dh() == 0 && o->to_dh() == 0)) continue;
    if (dynamic_cast<S_Distance*>(o) != nullptr || dynamic_cast<Z_Angle*>(o) != nullptr)
      list_.emplace_back(o, not_reduced);
  }
}

int ReducedObservations::unreduced_observations() const {
  return static_cast<int>(std::count_if(list_.begin(), list_.end(), [](const ReducedObs& e) {
    return e.reduction == not_reduced || e.reduction == not_reducible;
  }));
}

void ReducedObservations::execute() {
  if (unreduced_observations() == 0) return;

  list_.erase(std::remove_if(list_.begin(), list_.end(),
                             [](const ReducedObs& e) { return e.obs->passive(); }),
              list_.end());

  for (ReducedObs& entry : list_) {
    if (entry.reduction != not_reduced && entry.reduction != reduced) continue;
    reduce(entry);
    if (entry.reduction == not_reducible) entry.obs->set_passive(not_reducible_cause(*entry.obs));
  }
}

PassiveCause ReducedObservations::not_reducible_cause(const Observation& obs) const {
  if (dynamic_cast<const S_Distance*>(&obs) != nullptr) return {PassiveReason::no_zenith_angle};
  // A zenith angle has no distance to be reduced with only when a point
  // lacks its x and y.
  const auto from = points_.find(obs.from());
  const bool from_xy = from != points_.end() && from->second.test_xy();
  return {PassiveReason::no_slope_distance, from_xy ? NamedPoint::to : NamedPoint::from};
}

void ReducedObservations::reduce(ReducedObs& entry) {
  if (dynamic_cast<S_Distance*>(entry.obs) != nullptr)
    reduce_sdistance(entry);
  else if (dynamic_cast<Z_Angle*>(entry.obs) != nullptr)
    reduce_zangle(entry);
}

void ReducedObservations::reduce_sdistance(ReducedObs& entry) {
  auto* const s = static_cast<S_Distance*>(entry.obs);

  Mean same_cluster_along, same_cluster_against, other_along, other_against;  // A, B, C, D
  for (const ReducedObs& m : list_) {
    if (!m.obs->active() || dynamic_cast<const Z_Angle*>(m.obs) == nullptr) continue;
    const bool same_cluster = m.obs->ptr_cluster() == s->ptr_cluster();
    if (same_direction(*m.obs, *s))
      (same_cluster ? same_cluster_along : other_along).add(m.orig_value());
    else if (reverse_direction(*m.obs, *s))
      (same_cluster ? same_cluster_against : other_against).add(m.orig_value());
  }
  if (same_cluster_along.empty() && same_cluster_against.empty() && other_along.empty() &&
      other_against.empty()) {
    entry.reduction = not_reducible;
    return;
  }

  const LocalPoint& p = points_[s->from()];
  const LocalPoint& q = points_[s->to()];
  const double h_p = s->from_dh();
  const double h_q = s->to_dh();
  // With one known height a slope distance takes the bare mark, and a
  // zenith angle (below) the instrument or target standing on it. The two
  // reductions have always differed so, and the values they give are kept
  // as they were: the difference moves u by h/R of itself, a few parts in
  // ten million (the tests pin both ways).
  const LineHeight line = line_height(p, h_p, q, h_q, false);

  const double s0 = entry.orig_value();
  const double u = s0 / (earth_radius_m + line.height);  // central angle

  // The zenith angle at P towards Q, and the correction w that the
  // reciprocal angle of the same set gives it.
  double v = 0;
  double w = 0;
  if (!same_cluster_along.empty()) {
    v = same_cluster_along.value();
    if (!same_cluster_against.empty())
      w = units::pi / 2 + u / 2 - (same_cluster_along.value() + same_cluster_against.value()) / 2;
  } else if (!other_along.empty()) {
    v = other_along.value();
  } else if (same_cluster_against.value() != 0) {
    v = units::pi + u - same_cluster_against.value();
  } else {
    v = units::pi + u - other_against.value();
  }

  const double dh = h_q - h_p;
  const double q2 = s0 * s0 + dh * dh - 2 * s0 * dh * std::cos(v + w - u);
  if (q2 == 0) return;
  s->set_value(std::sqrt(q2));
  s->set_reduction(-u * h_p);
  entry.reduction = line.state;
}

void ReducedObservations::reduce_zangle(ReducedObs& entry) {
  auto* const z = static_cast<Z_Angle*>(entry.obs);

  Mean reciprocal, same_cluster_distance, other_distance;  // Z, S1, S2
  for (const ReducedObs& m : list_) {
    if (!m.obs->active()) continue;
    const bool same_cluster = m.obs->ptr_cluster() == z->ptr_cluster();
    if (dynamic_cast<const Z_Angle*>(m.obs) != nullptr) {
      if (same_cluster && reverse_direction(*m.obs, *z)) reciprocal.add(m.orig_value());
    } else if (same_direction(*m.obs, *z) || reverse_direction(*m.obs, *z)) {
      (same_cluster ? same_cluster_distance : other_distance).add(m.orig_value());
    }
  }

  const LocalPoint& p = points_[z->from()];
  const LocalPoint& q = points_[z->to()];
  double d = 0;
  if (!same_cluster_distance.empty()) {
    d = same_cluster_distance.value();
  } else if (!other_distance.empty()) {
    d = other_distance.value();
  } else if (p.test_xyz() && q.test_xyz()) {
    d = std::sqrt((q.x() - p.x()) * (q.x() - p.x()) + (q.y() - p.y()) * (q.y() - p.y()) +
                  (q.z() - p.z()) * (q.z() - p.z()));
  } else if (!p.test_xy() || !q.test_xy()) {
    entry.reduction = not_reducible;
    return;
  } else {
    d = std::hypot(q.x() - p.x(), q.y() - p.y()) / std::cos(z->value() - units::pi / 2);
  }

  const double h_p = z->from_dh();
  const double h_q = z->to_dh();
  // One known height is taken with its instrument or target height here,
  // unlike the slope distance's (see there).
  const LineHeight line = line_height(p, h_p, q, h_q, true);

  const double z0 = entry.orig_value();
  const double u = d / (earth_radius_m + line.height);
  const double k = reciprocal.empty() ? 0 : units::pi / 2 + u / 2 - (z0 + reciprocal.value()) / 2;
  const double dh = h_q - h_p;
  const double a = z0 + k - u;
  z->set_value(z0);
  z->set_reduction(k + std::atan2(dh * std::sin(a), d - dh * std::cos(a)));
  entry.reduction = line.state;
}

}  // namespace local
}  // namespace ZEF_kelo
