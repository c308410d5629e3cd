#pragma once

#include "numerics/lsq/adj_input_data.h"
#include "numerics/lsq/homogenization.h"
#include "numerics/matrix/vec.h"
#include "numerics/sparse/envelope.h"
#include "numerics/sparse/reverse_cuthill_mckee.h"
#include "numerics/sparse/sparse_matrix.h"

namespace ZEF_kelo {

// The problem of the envelope solver in its own order: the decorrelated
// design matrix A' and right-hand side b' (unit weight), the reverse
// Cuthill-McKee order of the unknowns, and the normal equations A'^T A' in
// an envelope with their right-hand side A'^T b' in that order.
class EnvelopeOrdering {
 public:
  // The input is borrowed and must stay unchanged while this is used.
  void order(const AdjInputData* input, Envelope<double, int>& normal, Vec<>& normal_rhs);

  const SparseMatrix<>& matrix() const { return *matrix_; }  // A'
  const Vec<>& rhs() { return homogenization_.rhs(); }       // b'
  int position(int unknown) const { return ordering_.position(unknown); }
  int unknown(int position) const { return ordering_.permutation(position); }

 private:
  Homogenization<> homogenization_;
  ReverseCuthillMcKee<> ordering_;
  const SparseMatrix<>* matrix_ = nullptr;  // owned by homogenization_
};

}  // namespace ZEF_kelo
