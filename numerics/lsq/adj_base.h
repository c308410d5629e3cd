#pragma once

#include "numerics/core/exception.h"
#include "numerics/matrix/vec.h"

namespace ZEF_kelo {

// The one interface of every least-squares solver. Unknowns are numbered
// 1..cols, observations 1..rows. Solvers compute lazily on the first query
// after they are given a problem, so the queries are not const.
template <typename Float = double, typename Index = int, typename Exc = Exception::matvec>
class AdjBase {
 public:
  AdjBase() = default;
  AdjBase(const AdjBase&) = delete;
  AdjBase& operator=(const AdjBase&) = delete;
  virtual ~AdjBase() = default;

  virtual const Vec<Float, Index, Exc>& unknowns() = 0;
  virtual const Vec<Float, Index, Exc>& residuals() = 0;  // r = A x - b
  virtual Float sum_of_squares() = 0;                     // weighted
  virtual Index defect() = 0;
  virtual Float q_xx(Index i, Index j) = 0;  // cofactor of unknowns of the solution x
  virtual Float q_bb(Index i, Index j) = 0;  // adjusted observations, unit-weight system
  virtual Float q_bx(Index i, Index j) = 0;  // observation i, unknown j
  virtual bool lindep(Index i) = 0;          // the pivot of unknown i was dropped
  virtual void min_x() = 0;                  // minimum norm over all unknowns
  // Minimum norm over the n unknowns listed (the list is copied; with n = 0
  // it is not read).
  virtual void min_x(Index n, const Index* list) = 0;
  virtual Float cond() { return 0; }
  // Cofactor before the minimum-norm condition.
  virtual Float q0_xx(Index i, Index j) { return q_xx(i, j); }
  // Whether the rounding of the design matrix and of the observations leaves
  // the part of the least norm the observations hold within a unit of each
  // unknown, where the solver judges it apart (true otherwise).
  virtual bool held_part_outlasts() { return true; }
};

}  // namespace ZEF_kelo
