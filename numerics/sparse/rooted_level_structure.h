#pragma once

#include "numerics/sparse/adjacency.h"

namespace ZEF_kelo {

// The breadth-first levels of one connected component seen from a root.
// Read as an adjacency its nodes are the levels: level k holds the
// neighbour-list entries starts(k) .. starts(k + 1) - 1, and the neighbour
// list keeps the reached graph nodes in the order they were reached.
template <typename Index = int>
class RootedLevelStructure : public Adjacency<Index> {
 public:
  RootedLevelStructure() = default;
  ~RootedLevelStructure() = default;

  void root(Index r, const Adjacency<Index>* graph);

 private:
  // marks(i) != 0: node i not reached. Kept between calls and restored only
  // for the nodes the previous call reached, so that a graph of many small
  // components costs in proportion to their sizes, not to the graph's.
  IntegerList<Index> marks_;
  Index reached_ = 0;
};

extern template class RootedLevelStructure<int>;

}  // namespace ZEF_kelo
