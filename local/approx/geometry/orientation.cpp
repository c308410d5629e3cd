#include "local/approx/geometry/orientation.h"

#include <algorithm>
#include <cmath>

#include "local/approx/geometry/median.h"
#include "local/bearing.h"
#include "local/observation_kinds.h"
#include "numerics/geodesy/angle_units.h"
#include "numerics/geodesy/angles.h"

namespace ZEF_kelo {
namespace local {

namespace {

Observation* pointer(Observation* observation) { return observation; }
Observation* pointer(const std::unique_ptr<Observation>& observation) { return observation.get(); }

// The orientation of the cluster of the observation at `it`, moving `it` past
// the cluster's observations. Each usable direction gives the candidate
// bearing minus direction, in (-pi, pi].
template <class Iterator>
void orient(const PointData& points, Iterator& it, const Iterator end, double& orientation_rad,
            int& count) {
  orientation_rad = 0;
  count = 0;
  if (it == end) return;

  const Observation::ClusterType* const cluster = pointer(*it)->ptr_cluster();
  const auto in_cluster = [&] { return it != end && pointer(*it)->ptr_cluster() == cluster; };

  const auto station = points.find(pointer(*it)->from());
  if (station == points.end() || !station->second.test_xy()) {
    while (in_cluster()) ++it;
    return;
  }

  std::vector<double> candidates;
  for (; in_cluster(); ++it) {
    const auto* direction = dynamic_cast<const Direction*>(pointer(*it));
    if (direction == nullptr) continue;
    const auto target = points.find(direction->to());
    if (target == points.end() || !target->second.test_xy()) continue;
    const double candidate = within_half_turn(
        bearing(station->second, target->second) - direction->value(), units::two_pi);
    // A value that is not finite says nothing and would break the sorting.
    if (std::isfinite(candidate)) candidates.push_back(candidate);
  }
  if (candidates.empty()) return;

  // Two candidates more than a quarter turn apart give no meaningful mean:
  // the smaller one is taken. Otherwise the median is taken on the circle, so
  // that candidates on both sides of +-pi do not average to about 0.
  double result = 0;
  if (candidates.size() == 2 && std::abs(candidates[1] - candidates[0]) > units::pi / 2)
    result = std::min(candidates[0], candidates[1]);
  else
    result = median_on_circle(candidates);
  orientation_rad = within_one_turn(result, units::two_pi);
  count = static_cast<int>(candidates.size());
}

}  // namespace

Orientation::Orientation(const PointData& points,
                         const std::vector<std::unique_ptr<Observation>>& observations)
    : points_(points) {
  observations_.reserve(observations.size());
  for (const auto& observation : observations) observations_.push_back(observation.get());
}

Orientation::Orientation(const PointData& points, const ObservationList& observations)
    : points_(points), observations_(observations.begin(), observations.end()) {}

void Orientation::orientation(const_iterator& it, double& orientation_rad, int& count) const {
  orient(points_, it, observations_.cend(), orientation_rad, count);
}

void Orientation::orientation(const StandPoint& stand_point, double& orientation_rad,
                              int& count) const {
  auto it = stand_point.observation_list.cbegin();
  orient(points_, it, stand_point.observation_list.cend(), orientation_rad, count);
}

void Orientation::add_all() {
  for (auto it = observations_.cbegin(); it != observations_.cend();) {
    auto* direction = dynamic_cast<Direction*>(*it);
    if (direction == nullptr) {
      ++it;
      continue;
    }
    if (!direction->test_orientation()) {
      double orientation_rad = 0;
      int count = 0;
      orientation(it, orientation_rad, count);
      if (count > 0) direction->set_orientation(orientation_rad);
      continue;
    }
    const Observation::ClusterType* const cluster = direction->ptr_cluster();
    while (it != observations_.cend() && (*it)->ptr_cluster() == cluster) ++it;
  }
}

}  // namespace local
}  // namespace ZEF_kelo
