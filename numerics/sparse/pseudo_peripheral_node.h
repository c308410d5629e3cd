#pragma once

#include "numerics/sparse/adjacency.h"
#include "numerics/sparse/rooted_level_structure.h"

namespace ZEF_kelo {

// Finds a node far out in the component of the starting node: it moves to
// the node of smallest degree in the last level for as long as that makes
// the rooted level structure deeper.
template <typename Index = int>
class PseudoPeripheralNode {
 public:
  PseudoPeripheralNode() = default;

  void set_starting_node(Index node) { start_ = node; }
  // The node found, or 0 for a graph without nodes.
  Index operator()(const Adjacency<Index>* graph);
  // Levels of the last structure built.
  Index levels() const { return levels_; }

 private:
  Index start_ = 1;
  Index levels_ = 0;
  RootedLevelStructure<Index> structure_;  // reused from call to call
};

extern template class PseudoPeripheralNode<int>;

}  // namespace ZEF_kelo
