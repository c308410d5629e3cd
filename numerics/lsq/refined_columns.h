#pragma once

#include <cstddef>
#include <deque>
#include <unordered_map>
#include <vector>

namespace ZEF_kelo {

// Columns of cofactors that each cost a refinement of several solves,
// kept within a budget of memory, the first kept going first: a report
// asks for every cofactor of a point and of each observation, all read
// from the few columns of their unknowns, and a small problem keeps
// every column.
class RefinedColumns {
 public:
  void clear() {
    columns_.clear();
    order_.clear();
  }
  // Column b (from 0), or none where it is not kept.
  const std::vector<double>* find(std::size_t b) const {
    const auto found = columns_.find(b);
    return found == columns_.end() ? nullptr : &found->second;
  }
  // Keeps column b, making room within the budget first.
  const std::vector<double>& keep(std::size_t b, std::vector<double> column);

 private:
  std::unordered_map<std::size_t, std::vector<double>> columns_;
  std::deque<std::size_t> order_;  // as kept
};

}  // namespace ZEF_kelo
