/*
 * Breadth-first search from r over its component, writing reached nodes to the neighbour list and
 * level boundaries to starts; the depth becomes the node count.
 */
#include "numerics/sparse/rooted_level_structure.h"

namespace ZEF_kelo {

template <typename Index>
void RootedLevelStructure<Index>::root(Index r, const Adjacency<Index>* graph) {
  const Index n = graph->nodes();
  if (n <= 0) {
    this->neighbours.reset();
    this->starts.reset(3);
    reached_ = 0;
    return;
  }
  // A new size sets marks(i) = i, which is nonzero for every node from 1 up.
  if (marks_.dim() != n + 1) {
    marks_.reset(n + 1);
    for (Index i = 0; i <= n; ++i) marks_(i) = i;
  } else {
    // Only nodes the last call reached were zeroed, so restoring them restores every mark.
    for (Index p = 0; p < reached_; ++p) marks_(this->neighbours(p)) = this->neighbours(p);
  }
  if (this->starts.dim() != n + 2) this->starts.reset(n + 2);
  if (this->neighbours.dim() != n) this->neighbours.reset(n);

  marks_(r) = 0;
  this->neighbours(0) = r;
  this->starts(1) = 0;
  this->starts(2) = 1;
  Index reached = 1;
  Index levels = 1;
  // Each pass appends the unreached neighbours of the current last level as the next level.
  while (reached < n) {
    const Index level_end = this->starts(levels + 1);
    for (Index p = this->starts(levels); p < level_end; ++p) {
      const Index v = this->neighbours(p);
      for (const Index* w = graph->begin(v); w != graph->end(v); ++w) {
        if (marks_(*w) == 0) continue;
        marks_(*w) = 0;
        this->neighbours(reached++) = *w;
      }
    }
    // No new node means the component is used up. Path 1-2-3 rooted at 2 gives starts 0, 1, 3 and
    // two levels.
    if (reached == level_end) break;
    ++levels;
    this->starts(levels + 1) = reached;
  }
  reached_ = reached;
  this->set_nodes(levels);
}

template class RootedLevelStructure<int>;

}  // namespace ZEF_kelo
