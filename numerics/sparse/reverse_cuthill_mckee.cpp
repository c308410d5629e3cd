/*
 * Builds the ordering in the permutation list, using the inverse list as marks; both are indexed
 * from 1, and the permutation list doubles as the breadth-first queue.
 */
#include "numerics/sparse/reverse_cuthill_mckee.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "numerics/sparse/pseudo_peripheral_node.h"

namespace ZEF_kelo {

template <typename Index>
void ReverseCuthillMcKee<Index>::algorithm(const Adjacency<Index>* graph) {
  const Index n = graph->nodes();
  IntegerList<Index>& perm = this->permutation_;
  IntegerList<Index>& unnumbered = this->inverse_;  // 1 = not yet numbered
  for (Index i = 1; i <= n; ++i) unnumbered(i) = 1;

  PseudoPeripheralNode<Index> peripheral;
  std::vector<std::pair<Index, Index>> gathered;  // (degree, node)
  Index count = 0;
  Index lowest = 1;
  while (count < n) {
    while (unnumbered(lowest) == 0) ++lowest;
    peripheral.set_starting_node(lowest);
    const Index s = peripheral(graph);
    perm(++count) = s;
    unnumbered(s) = 0;
    // count grows inside the body, so walk follows the queue until the component has no unnumbered
    // neighbour left.
    for (Index walk = count; walk <= count; ++walk) {
      const Index v = perm(walk);
      gathered.clear();
      for (const Index* w = graph->begin(v); w != graph->end(v); ++w) {
        if (unnumbered(*w) == 0) continue;
        // Marking at gathering keeps a node from entering the queue twice.
        unnumbered(*w) = 0;
        gathered.emplace_back(graph->degree(*w), *w);
      }
      // Pairs order by degree, then node: (2,9) before (3,4), (2,7) before (2,9).
      std::sort(gathered.begin(), gathered.end());
      for (const auto& g : gathered) perm(++count) = g.second;
    }
  }
  // Entry 0 is not part of the numbering, so only 1..n is reversed.
  std::reverse(perm.begin() + 1, perm.begin() + 1 + n);
}

template class ReverseCuthillMcKee<int>;

}  // namespace ZEF_kelo
