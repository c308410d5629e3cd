#pragma once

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

  void clear() { values_.clear(); }
  void announce(const std::vector<Position>& positions, const Envelope<double, int>& inverse,
                OutsideCofactors& outside);
  // The announced element (a, b) worked out here, or none.
  const double* find(int a, int b) const;

 private:
  void solve_ahead(const std::vector<Position>& positions, OutsideCofactors& outside) const;
  static std::uint64_t key(int a, int b) {
    return std::uint64_t(std::uint32_t(a)) << 32 | std::uint32_t(b);
  }

  std::unordered_map<std::uint64_t, double> values_;  // key(a, b), a < b
  std::vector<int> met_;  // per position, while an announcement is sorted
};

}  // namespace ZEF_kelo
