#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "local/observation.h"
#include "local/point_id.h"

namespace ZEF_kelo {
namespace local {

// The distinct points that an observation holds, as the observation holds
// them: its from(), its to() and an angle's fore-sight, null in the places
// of a repeated one.
std::array<const PointID*, 3> observation_points(const Observation& observation);

// Observations by a point identifier that each holds (its from(), to(), or
// an angle's back-sight or fore-sight): an ordered multimap, identifiers in
// PointID order and the observations of one identifier in the order they
// were entered, kept as one sorted array. A grid of 10,000 points enters
// some 300,000 of them, and a node apiece cost more than the whole step
// that reads them.
class ObservationIndex {
 public:
  struct Entry {
    std::int64_t number;  // the identifier's key(), which orders most pairs alone
    const PointID* id;    // held by the observation
    Observation* observation;
  };
  using const_iterator = std::vector<Entry>::const_iterator;

  // Enters the observation under an identifier that it holds, after those
  // entered under the same identifier before. Lookups wait for sort().
  void add(const PointID& id, Observation* observation) {
    entries_.push_back({id.key(), &id, observation});
  }
  // Room for that many entries, so that a large index is not moved while
  // it grows.
  void reserve(std::size_t entries) { entries_.reserve(entries); }
  // Orders what was entered; once, after the last add().
  void sort();

  // The entries under the identifier, in the order entered.
  std::pair<const_iterator, const_iterator> equal_range(const PointID& id) const;
  std::size_t size() const { return entries_.size(); }

 private:
  std::vector<Entry> entries_;
};

}  // namespace local
}  // namespace ZEF_kelo
