#pragma once

#include <limits>

#include "numerics/lsq/adj_base.h"
#include "numerics/matrix/mat.h"
#include "numerics/core/matvec_texts.h"
#include "numerics/matrix/vec.h"

namespace ZEF_kelo {

// Base of the solvers of a dense problem A x ~ b whose observations are
// already decorrelated (unit weights): r = A x - b and the sum of squares is
// r'r. A and b are borrowed from the caller, who keeps them alive and
// unchanged until the next reset; the solution is computed on the first query.
//
// A solver whose minimum-norm condition fails keeps the failure: every
// result query throws the same error until the next reset, except defect and
// lindep, which a caller needs to find the unknowns to remove.
template <typename Float = double, typename Index = int, typename Exc = Exception::matvec>
class AdjBaseFull : public AdjBase<Float, Index, Exc> {
 public:
  virtual void reset(const Mat<Float, Index, Exc>& A, const Vec<Float, Index, Exc>& b) {
    A_ = &A;
    b_ = &b;
    solved_ = false;
    failure_ = nullptr;
    failure_code_ = Exception::matvec::Singular;
  }
  virtual void solve() = 0;

  // Whether a problem of `rows` observations and `cols` unknowns fits every
  // dense solver: the largest array they hold (the Gram-Schmidt solver's A
  // above the identity, rows + cols by cols + 1 numbers) within the index of
  // one array.
  static bool fits(Index rows, Index cols) {
    const long long elements = (static_cast<long long>(rows) + cols) * (cols + 1LL);
    return rows >= 0 && cols >= 0 && elements <= std::numeric_limits<Index>::max();
  }

  const Vec<Float, Index, Exc>& unknowns() override {
    solved_solution();
    return x_;
  }
  const Vec<Float, Index, Exc>& residuals() override {
    solved_solution();
    return r_;
  }
  Float sum_of_squares() override {
    const Vec<Float, Index, Exc>& r = residuals();
    return r.dot(r);
  }

 protected:
  // The problem as given to reset; refused when missing or of unequal rows.
  const Mat<Float, Index, Exc>& checked_problem() const {
    if (A_ == nullptr || b_ == nullptr)
      throw Exc(Exception::matvec::BadDimension, MatvecText::no_problem);
    if (b_->dim() != A_->rows()) throw Exc(Exception::matvec::BadDimension, MatvecText::rhs_rows);
    return *A_;
  }
  // Solves when needed; rethrows a failed minimum-norm condition.
  void solved_solution() {
    if (!solved_) solve();
    if (failure_ != nullptr) throw Exc(failure_code_, failure_);
  }
  // Keeps a failed minimum-norm condition for every later query, and
  // throws it.
  [[noreturn]] void fail(const char* text, int code = Exception::matvec::Singular) {
    failure_ = text;
    failure_code_ = code;
    throw Exc(code, text);
  }
  void check_unknown(Index i, Index n) const {
    if (i < 1 || i > n) throw Exc(Exception::matvec::BadDimension, MatvecText::unknown_index);
  }
  void check_observation(Index i, Index m) const {
    if (i < 1 || i > m) throw Exc(Exception::matvec::BadDimension, MatvecText::observation_index);
  }

  const Mat<Float, Index, Exc>* A_ = nullptr;  // borrowed from the caller
  const Vec<Float, Index, Exc>* b_ = nullptr;  // borrowed from the caller
  Vec<Float, Index, Exc> x_;
  Vec<Float, Index, Exc> r_;
  bool solved_ = false;
  const char* failure_ = nullptr;  // text of a failed minimum-norm condition
  int failure_code_ = Exception::matvec::Singular;
};

}  // namespace ZEF_kelo
