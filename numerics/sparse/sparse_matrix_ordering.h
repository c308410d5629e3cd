#pragma once

#include "numerics/sparse/adjacency.h"
#include "numerics/sparse/integer_list.h"

namespace ZEF_kelo {

// An ordering of the nodes of a graph: permutation(k) is the node placed at
// position k = 1..nodes, position(i) the new position of node i.
template <typename Index = int>
class SparseMatrixOrdering {
 public:
  SparseMatrixOrdering() = default;
  SparseMatrixOrdering(const SparseMatrixOrdering&) = delete;
  SparseMatrixOrdering& operator=(const SparseMatrixOrdering&) = delete;
  virtual ~SparseMatrixOrdering() = default;

  // Fills the permutation for the given graph. The inverse-permutation list
  // is the algorithm's to use as scratch; reset() overwrites it afterwards.
  virtual void algorithm(const Adjacency<Index>* graph) = 0;

  void reset(const Adjacency<Index>* graph) {
    nodes_ = graph->nodes();
    if (permutation_.dim() != nodes_ + 1) {
      permutation_.reset(nodes_ + 1);
      inverse_.reset(nodes_ + 1);
    }
    algorithm(graph);
    inverse_permutaion();
  }

  void inverse_permutaion() {
    for (Index k = 1; k <= nodes_; ++k) inverse_(permutation_(k)) = k;
  }

  Index nodes() const { return nodes_; }
  Index permutation(Index k) const { return permutation_(k); }
  Index position(Index node) const { return inverse_(node); }

 protected:
  IntegerList<Index> permutation_;
  IntegerList<Index> inverse_;
  Index nodes_ = 0;
};

}  // namespace ZEF_kelo
