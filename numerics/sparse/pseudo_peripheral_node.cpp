/*
 * Walks from the start node to a far one, re-rooting the reused level structure at the last
 * level's lowest-degree node while the depth keeps growing.
 */
#include "numerics/sparse/pseudo_peripheral_node.h"

namespace ZEF_kelo {

template <typename Index>
Index PseudoPeripheralNode<Index>::operator()(const Adjacency<Index>* graph) {
  if (graph->nodes() <= 0) return 0;
  structure_.root(start_, graph);
  levels_ = structure_.nodes();
  for (;;) {
    // The first node of smallest degree in the last level.
    const Index* node = structure_.begin(levels_);
    Index chosen = *node;
    for (; node != structure_.end(levels_); ++node)
      if (graph->degree(*node) < graph->degree(chosen)) chosen = *node;
    structure_.root(chosen, graph);
    const bool deeper = structure_.nodes() > levels_;
    levels_ = structure_.nodes();
    // Depth must strictly grow to go on, so the loop ends within the component's node count.
    if (!deeper) return chosen;
  }
}

template class PseudoPeripheralNode<int>;

}  // namespace ZEF_kelo
