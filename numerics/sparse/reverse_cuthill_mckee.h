#pragma once

#include "numerics/sparse/sparse_matrix_ordering.h"

namespace ZEF_kelo {

// Reverse Cuthill-McKee: each connected component, in the order of its
// lowest node, is numbered breadth-first from a pseudo-peripheral node, the
// neighbours of a node by ascending degree (then node number); the whole
// numbering is reversed at the end.
template <typename Index = int>
class ReverseCuthillMcKee : public SparseMatrixOrdering<Index> {
 public:
  ReverseCuthillMcKee() = default;
  ~ReverseCuthillMcKee() override = default;

  void algorithm(const Adjacency<Index>* graph) override;
};

extern template class ReverseCuthillMcKee<int>;

}  // namespace ZEF_kelo
