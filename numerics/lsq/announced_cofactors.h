#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "numerics/lsq/outside_cofactors.h"
#include "numerics/sparse/envelope.h"

namespace ZEF_kelo {

// The elements of (L D L')^+ that a report says it reads next, at envelope
// positions. Those outside the inverse's envelope whose positions few of
// them share are worked out together, many recurrences to a pass over the
// factor, and kept until the next announcement; for positions that many
// share a whole column is cheaper, and those columns are solved ahead.
class AnnouncedCofactors {
 public:
  using Position = std::pair<int, int>;

  void clear() {
    values_.clear();
    heavy_.clear();
    part_ends_.clear();
  }
  // The positions come in consecutive parts, part_ends[k] one past the last
  // of part k: an element is weighed (a recurrence alone or its column)
  // among those of its own part, and the recurrences of all parts are then
  // worked out together.
  void announce(const std::vector<Position>& positions, const std::vector<std::size_t>& part_ends,
                const Envelope<double, int>& inverse, OutsideCofactors& outside);
  // The columns that many elements of part k of the last announcement (of
  // these positions) share, solved ahead: best just before that part is read.
  void solve_ahead(const std::vector<Position>& positions, std::size_t part,
                   OutsideCofactors& outside);
  // The announced element (a, b) worked out here, or none.
  const double* find(int a, int b) const;

 private:
  // Counts each element of a part outside the inverse's envelope in met_
  // at both of its positions (step 1), or takes the counts back (step -1).
  void weigh(const std::vector<Position>& away, int step);
  void solve_heavy(const Position* first, const Position* last, OutsideCofactors& outside) const;
  static std::uint64_t key(int a, int b) {
    return std::uint64_t(std::uint32_t(a)) << 32 | std::uint32_t(b);
  }

  std::unordered_map<std::uint64_t, double> values_;  // key(a, b), a < b
  std::vector<int> met_;                              // per position, while a part is weighed
  // Per part of the announcement: the positions met by many of its
  // elements outside the inverse's envelope, and where it ends.
  std::vector<std::vector<int>> heavy_;
  std::vector<std::size_t> part_ends_;
};

}  // namespace ZEF_kelo
