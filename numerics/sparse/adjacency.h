#pragma once

#include <algorithm>

#include "numerics/sparse/integer_list.h"

namespace ZEF_kelo {

// A graph in adjacency-list form for the ordering algorithms. Nodes are
// numbered 1..n; node i's neighbours are the entries starts(i) ..
// starts(i + 1) - 1 of the neighbour list. The structures that fill an
// adjacency (the column graph, the rooted level structure) write both lists
// directly.
template <typename Index = int>
class Adjacency {
 public:
  Adjacency() = default;
  explicit Adjacency(Index n) : starts(std::max<Index>(n + 2, 3)), nodes_(n) { starts.set_zero(); }
  Adjacency(const Adjacency&) = delete;
  Adjacency& operator=(const Adjacency&) = delete;
  ~Adjacency() = default;

  void set_nodes(Index n) { nodes_ = n; }
  Index nodes() const { return nodes_; }
  const Index* begin(Index i) const { return neighbours.begin() + starts(i); }
  const Index* end(Index i) const { return neighbours.begin() + starts(i + 1); }
  Index degree(Index i) const { return starts(i + 1) - starts(i); }

  IntegerList<Index> neighbours;
  IntegerList<Index> starts;

 private:
  Index nodes_ = 0;
};

extern template class Adjacency<int>;

}  // namespace ZEF_kelo
