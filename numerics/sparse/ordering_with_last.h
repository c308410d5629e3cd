#pragma once

#include <vector>

#include "numerics/sparse/sparse_matrix_ordering.h"

namespace ZEF_kelo {

// Another ordering of the same graph with some nodes moved to its end, in
// the order given; the others keep their order. The base ordering is
// borrowed and must have been reset on the graph.
template <typename Index = int>
class OrderingWithLast : public SparseMatrixOrdering<Index> {
 public:
  void set(const SparseMatrixOrdering<Index>* base, std::vector<Index> last) {
    base_ = base;
    last_ = std::move(last);
  }

  void algorithm(const Adjacency<Index>* graph) override {
    const Index n = graph->nodes();
    // The inverse list marks the nodes moved: 1 for moved, 0 for kept.
    for (Index i = 1; i <= n; ++i) this->inverse_(i) = 0;
    for (const Index node : last_) this->inverse_(node) = 1;
    Index k = 0;
    for (Index p = 1; p <= n; ++p) {
      const Index node = base_->permutation(p);
      if (this->inverse_(node) == 0) this->permutation_(++k) = node;
    }
    for (const Index node : last_) this->permutation_(++k) = node;
  }

 private:
  const SparseMatrixOrdering<Index>* base_ = nullptr;
  std::vector<Index> last_;
};

}  // namespace ZEF_kelo
