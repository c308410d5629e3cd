#pragma once

#include <vector>

#include "numerics/core/exception.h"
#include "numerics/core/matvec_texts.h"

namespace ZEF_kelo {

// The unknowns (numbered from 1) over which a dense solver minimises the
// norm of a free network's solution: a list that the caller gave, or, when
// none was given, every unknown of the problem at hand.
template <typename Index = int, typename Exc = Exception::matvec>
class MinNormSubset {
 public:
  // A count of 0 is an empty subset and leaves the list unread.
  void set(Index n, const Index* list) {
    if (n < 0) throw Exc(Exception::matvec::BadDimension, MatvecText::min_x_count);
    list_.assign(list, list + n);
    given_ = true;
  }
  void clear() {
    list_.clear();
    given_ = false;
  }

  bool given() const { return given_; }
  const std::vector<Index>& list() const { return list_; }

  // Refuses a given entry outside 1..unknowns.
  void check(Index unknowns) const {
    for (Index u : list_)
      if (u < 1 || u > unknowns)
        throw Exc(Exception::matvec::BadDimension, MatvecText::min_x_range);
  }

  // The subset for a problem of `unknowns` unknowns, checked.
  std::vector<Index> for_problem(Index unknowns) const {
    if (given_) {
      check(unknowns);
      return list_;
    }
    std::vector<Index> all(static_cast<std::size_t>(unknowns > 0 ? unknowns : 0));
    for (Index u = 1; u <= unknowns; ++u) all[static_cast<std::size_t>(u - 1)] = u;
    return all;
  }

 private:
  std::vector<Index> list_;
  bool given_ = false;
};

}  // namespace ZEF_kelo
