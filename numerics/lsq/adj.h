#pragma once

#include <memory>
#include <vector>

#include "numerics/lsq/adj_base.h"
#include "numerics/lsq/adj_input_data.h"
#include "numerics/matrix/cov_mat.h"
#include "numerics/matrix/mat.h"
#include "numerics/matrix/vec.h"

namespace ZEF_kelo {

// The least-squares front: adjusts one AdjInputData with the solver chosen by
// its algorithm value and gives the unknowns, the residuals in the input's own
// (correlated) space, the weighted sum of squares, the cofactors and the
// defect. The dense solvers get the problem decorrelated block by block.
class Adj {
 public:
  enum algorithm { envelope = 0, gso = 1, svd = 2, cholesky = 3 };

  Adj() = default;
  Adj(const Adj&) = delete;
  Adj& operator=(const Adj&) = delete;
  virtual ~Adj();

  // The input is borrowed: the caller keeps it alive and unchanged while it is
  // adjusted and queried, and frees it.
  void init(const AdjInputData* input);
  void set(const AdjInputData* input) { init(input); }

  // A value outside 0..3 throws Exception::adjustment and changes nothing.
  void set_algorithm(algorithm a);
  algorithm get_algorithm() const { return algorithm_; }

  // Each query adjusts first when the current input, algorithm and solver
  // have not been adjusted yet.
  const Vec<>& x();
  const Vec<>& r();
  double rtr();
  int defect();
  // Whether unknown i is one of those the solver found linearly dependent
  // (as many as the defect).
  bool lindep(int i);
  double q_xx(int i, int j);
  double q_bb(int i, int j);  // in the input's own space
  // A bound of the terms a_i' Q a_i (q_bb(i, i)) is summed from, and of what
  // the rounding of Q moves in them: (sum_k |a_ik| sqrt|Q_kk|)^2, as
  // |Q_kl| <= sqrt(Q_kk Q_ll) for a cofactor matrix.
  double q_bb_terms(int i);
  // The solver's held_part_outlasts (AdjBase).
  bool held_part_outlasts();

  // C = G G' in place: the band then holds the lower factor G, G(k, i) stored
  // as element (i, k) for k >= i.
  static void choldec(CovMat<>& C);
  // Solves G v' = v in place, so that v'v' = v' C^-1 v.
  static void forwardSubstitution(const CovMat<>& G, Vec<>& v);

  void init_least_squares();

  // A and b of the input with every observation at unit weight: each block
  // of the covariance C = G G' taken out by G^-1.
  static void decorrelate(const AdjInputData& input, Mat<>& A, Vec<>& b);

 private:
  void ensure_solved() {
    if (!solved_) init_least_squares();
  }
  void check_input() const;
  void decorrelate();

  const AdjInputData* input_ = nullptr;  // borrowed from the caller
  std::unique_ptr<AdjBase<>> solver_;
  bool solved_ = false;
  algorithm algorithm_ = envelope;
  int rows_ = 0;
  int cols_ = 0;
  double rtr_ = 0;
  std::vector<int> minx_;
  Mat<> A_;
  Vec<> b_;
  Vec<> x_;
  Vec<> r_;
};

}  // namespace ZEF_kelo
