/*
 * Collects the direction sets at one station that common targets tie to `set`, breadth-first, each
 * with its orientation shift from `set`. A set joins only once, through the first chain that
 * reaches it. A quick check on the station returns `set` alone when no other set there holds a
 * direction.
 */
#include "local/approx/intersection/linked_sets.h"

#include <algorithm>
#include <cstddef>

#include "local/observation_kinds.h"

namespace ZEF_kelo {
namespace local {

std::vector<LinkedSet> sets_linked_by_targets(const ObservationIndex& by_point,
                                              const Observation::ClusterType& set) {
  std::vector<LinkedSet> linked{{&set, 0.0}};
  // Most stations read one set: then there is nothing to link, and the
  // station's own observations say so sooner than its targets'.
  const auto first_direction =
      std::find_if(set.observation_list.begin(), set.observation_list.end(),
                   [](const auto& line) { return as_kind<Direction>(line.get()) != nullptr; });
  if (first_direction == set.observation_list.end()) return linked;
  const PointID& station = (*first_direction)->from();
  const auto [station_first, station_last] = by_point.equal_range(station);
  if (std::none_of(station_first, station_last, [&](const ObservationIndex::Entry& e) {
        return e.observation->from() == station && e.observation->ptr_cluster() != &set &&
               as_kind<Direction>(e.observation) != nullptr;
      }))
    return linked;
  // The loop uses an index because `linked` grows inside it. `current` is copied at the next line
  // so that it stays valid when push_back reallocates.
  for (std::size_t k = 0; k < linked.size(); ++k) {
    const LinkedSet current = linked[k];
    for (const auto& line : current.set->observation_list) {
      const auto* direction = as_kind<Direction>(line.get());
      if (direction == nullptr) continue;
      const auto [first, last] = by_point.equal_range(direction->to());
      for (auto e = first; e != last; ++e) {
        const auto* other = as_kind<Direction>(e->observation);
        if (other == nullptr || other->ptr_cluster() == nullptr ||
            other->from() != direction->from() || other->to() != direction->to())
          continue;
        const Observation::ClusterType* other_set = other->ptr_cluster();
        // Example: current shift 0, this set reads the target at 1.0 rad and the other set at 1.3.
        // The shift is then 0.3, so the start set's orientation is the other's plus 0.3.
        if (std::none_of(linked.begin(), linked.end(),
                         [&](const LinkedSet& l) { return l.set == other_set; }))
          // The target's bearing is each set's orientation plus its direction.
          linked.push_back({other_set, current.shift_rad + other->value() - direction->value()});
      }
    }
  }
  return linked;
}

}  // namespace local
}  // namespace ZEF_kelo
