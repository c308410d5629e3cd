/*
 * Builds the flat index that finds observations by point identifier, and lists the distinct points
 * an observation holds. Entries are appended by add(), ordered once by a stable sort so that
 * entries of one identifier keep the order they were entered in, and equal_range() then finds an
 * identifier's run with two binary searches in that same order.
 */
#include "local/approx/observation_index.h"

#include <algorithm>

#include "local/observation_kinds.h"

namespace ZEF_kelo {
namespace local {

namespace {

// PointID's order, from the keys where they decide it: identifiers with a
// key first, by key, then the others by their text.
bool before(std::int64_t a_number, const PointID& a, std::int64_t b_number, const PointID& b) {
  if (a_number != 0 && b_number != 0) return a_number < b_number;
  // Only one has a nonzero number: that one comes first, so a number of 5 goes before one of 0.
  if (a_number != 0 || b_number != 0) return a_number != 0;
  return a < b;
}

}  // namespace

std::array<const PointID*, 3> observation_points(const Observation& observation) {
  std::array<const PointID*, 3> points{&observation.from(), nullptr, nullptr};
  // A to() equal to from() leaves the second place null, so each point is listed once.
  if (observation.to() != observation.from()) points[1] = &observation.to();
  if (const auto* angle = as_kind<Angle>(&observation))
    if (angle->fs() != angle->from() && angle->fs() != angle->to()) points[2] = &angle->fs();
  return points;
}

void ObservationIndex::sort() {
  std::stable_sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
    return before(a.number, *a.id, b.number, *b.id);
  });
}

std::pair<ObservationIndex::const_iterator, ObservationIndex::const_iterator>
ObservationIndex::equal_range(const PointID& id) const {
  const std::int64_t number = id.key();
  const auto first = std::partition_point(entries_.begin(), entries_.end(), [&](const Entry& e) {
    return before(e.number, *e.id, number, id);
  });
  // Starts from the first match; it stops at the first entry that orders after the identifier.
  const auto last = std::partition_point(
      first, entries_.end(), [&](const Entry& e) { return !before(number, id, e.number, *e.id); });
  return {first, last};
}

}  // namespace local
}  // namespace ZEF_kelo
