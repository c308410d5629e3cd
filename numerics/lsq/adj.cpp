/*
 * Adjusts a borrowed AdjInputData lazily: init records its shape and drops any solver, and each
 * query goes through ensure_solved, which runs init_least_squares while solved_ is false. That
 * checks the input, builds the chosen solver, and either hands a sparse solver the input itself or
 * gives a dense one A and b decorrelated block by block through the Cholesky factor of each
 * covariance block. The residuals are then formed in the input's own space.
 */
#include "numerics/lsq/adj.h"

#include <algorithm>
#include <cmath>

#include "numerics/lsq/adj_chol_dec.h"
#include "numerics/lsq/adj_envelope.h"
#include "numerics/lsq/adj_gso.h"
#include "numerics/lsq/adj_svd.h"
#include "numerics/core/matvec_texts.h"
#include "numerics/matrix/band_factor.h"

namespace ZEF_kelo {

Adj::~Adj() = default;

void Adj::init(const AdjInputData* input) {
  input_ = input;
  // Clearing the solver and the solved flag makes the next query adjust the new input.
  solver_.reset();
  solved_ = false;
  const SparseMatrix<>* matrix = input != nullptr ? input->mat() : nullptr;
  rows_ = matrix != nullptr ? matrix->rows() : 0;
  cols_ = matrix != nullptr ? matrix->columns() : 0;
}

void Adj::set_algorithm(algorithm a) {
  // Compared as unsigned, so that a negative value is refused too.
  if (static_cast<unsigned>(a) > 3u) throw Exception::adjustment(MatvecText::unknown_algorithm);
  algorithm_ = a;
  solved_ = false;
}

const Vec<>& Adj::x() {
  ensure_solved();
  return x_;
}

const Vec<>& Adj::r() {
  ensure_solved();
  return r_;
}

double Adj::rtr() {
  ensure_solved();
  return rtr_;
}

int Adj::defect() {
  ensure_solved();
  return solver_->defect();
}

bool Adj::lindep(int i) {
  ensure_solved();
  return solver_->lindep(i);
}

double Adj::q_xx(int i, int j) {
  ensure_solved();
  return solver_->q_xx(i, j);
}

double Adj::q_bb(int i, int j) {
  ensure_solved();
  if (i < 1 || i > rows_ || j < 1 || j > rows_)
    throw Exception::matvec(Exception::matvec::BadDimension, MatvecText::observation_index);
  const SparseMatrix<>& A = *input_->mat();
  double sum = 0;
  // Computes a_i' Q0 a_j over the nonzeros of both rows, with the cofactors taken before the
  // minimum-norm condition (q0_xx).
  for (const auto aj : A.row(j)) {
    double inner = 0;
    for (const auto ai : A.row(i)) inner += ai.value * solver_->q0_xx(ai.column, aj.column);
    sum += aj.value * inner;
  }
  return sum;
}

double Adj::q_bb_terms(int i) {
  ensure_solved();
  if (i < 1 || i > rows_)
    throw Exception::matvec(Exception::matvec::BadDimension, MatvecText::observation_index);
  double sum = 0;
  for (const auto a : input_->mat()->row(i))
    sum += std::abs(a.value) * std::sqrt(std::abs(solver_->q0_xx(a.column, a.column)));
  // Worked example: a row with entries 1 and -2 on unknowns whose Q0 diagonals are 4 and 1 gives
  // (1*2 + 2*1)^2 = 16.
  return sum * sum;
}

bool Adj::held_part_outlasts() {
  ensure_solved();
  return solver_->held_part_outlasts();
}

void Adj::choldec(CovMat<>& C) {
  C.cholDec();
  const int n = C.dim(), w = C.bandWidth();
  for (int i = 1; i <= n; ++i) {
    double* row = C[i];
    const double s = std::sqrt(row[0]);
    row[0] = s;
    // min(w, n - i) keeps the last rows inside the matrix: with n = 5 and w = 2, row 4 scales one
    // element and row 5 none.
    for (int k = 1; k <= std::min(w, n - i); ++k) row[k] *= s;
  }
}

void Adj::forwardSubstitution(const CovMat<>& G, Vec<>& v) {
  const int n = G.dim();
  if (v.dim() != n)
    throw Exception::matvec(Exception::matvec::BadDimension,
                            "Adj::forwardSubstitution(const CovMat&, Vec&)");
  band_forward_substitution(CovMatRows<double, int, Exception::matvec>(G), 1, n, v.begin());
}

// The solvers read outside their arrays on an input whose parts differ in
// shape, so the input is refused before any of them sees it.
void Adj::check_input() const {
  if (input_ == nullptr || input_->mat() == nullptr || input_->cov() == nullptr)
    throw Exception::matvec(Exception::matvec::BadDimension, MatvecText::adj_no_input);
  const SparseMatrix<>& A = *input_->mat();
  if (!A.check() || A.rows_begun() != rows_ || input_->cov()->dim() != rows_ ||
      input_->rhs().dim() != rows_)
    throw Exception::matvec(Exception::matvec::BadDimension, MatvecText::adj_input_shape);
  if (!A.columns_within(cols_))
    throw Exception::matvec(Exception::matvec::BadDimension, MatvecText::adj_input_shape);
}

void Adj::decorrelate() { decorrelate(*input_, A_, b_); }

void Adj::decorrelate(const AdjInputData& input, Mat<>& A, Vec<>& b) {
  const SparseMatrix<>& design = *input.mat();
  const BlockDiagonal<>& C = *input.cov();
  const int rows = design.rows(), cols = design.columns();
  A.reset(rows, cols);
  A.set_zero();
  for (int i = 1; i <= rows; ++i)
    for (const auto a : design.row(i)) A(i, a.column) += a.value;
  b.reset(rows);

  int offset = 0;
  for (int blk = 1; blk <= C.blocks(); ++blk) {
    const int n = C.dim(blk);
    CovMat<> G(n, C.width(blk));
    // A block whose stored elements do not exactly fill a CovMat of its dimension and width is
    // refused before the copy could overrun G.
    if (G.size() != static_cast<int>(C.end(blk) - C.begin(blk)))
      throw Exception::matvec(Exception::matvec::BadDimension, MatvecText::adj_input_shape);
    std::copy(C.begin(blk), C.end(blk), G.begin());
    choldec(G);

    Vec<> segment(n);
    // offset counts the rows of earlier blocks, so blocks of 3 and 2 rows take rows 1..3 and then
    // 4..5.
    for (int i = 1; i <= n; ++i) segment(i) = input.rhs()(offset + i);
    forwardSubstitution(G, segment);
    for (int i = 1; i <= n; ++i) b(offset + i) = segment(i);

    // Each column of A is taken out through G over this block's rows only, so rows of different
    // blocks never mix.
    for (int j = 1; j <= cols; ++j) {
      bool zero = true;
      for (int i = 1; i <= n; ++i) {
        segment(i) = A(offset + i, j);
        zero = zero && segment(i) == 0.0;
      }
      if (zero) continue;  // stays zero
      forwardSubstitution(G, segment);
      for (int i = 1; i <= n; ++i) A(offset + i, j) = segment(i);
    }
    offset += n;
  }
}

void Adj::init_least_squares() {
  // The old solver goes first, so a failed check or an unknown algorithm leaves none behind.
  solver_.reset();
  check_input();
  switch (algorithm_) {
    case gso:
      solver_ = std::make_unique<AdjGSO<>>();
      break;
    case svd:
      solver_ = std::make_unique<AdjSVD<>>();
      break;
    case cholesky:
      solver_ = std::make_unique<AdjCholDec<>>();
      break;
    case envelope:
      solver_ = std::make_unique<AdjEnvelope<>>();
      break;
    default:
      throw Exception::adjustment(MatvecText::unknown_algorithm);
  }

  if (const IntegerList<>* list = input_->minx()) {
    minx_.assign(list->begin(), list->end());
    // An empty list passes a null pointer with a count of 0, which the solver interface does not
    // read.
    solver_->min_x(static_cast<int>(minx_.size()), minx_.empty() ? nullptr : minx_.data());
  }

  // Sparse solvers read the input itself, so no decorrelated copy is built for them.
  if (auto* sparse = dynamic_cast<AdjBaseSparse<>*>(solver_.get())) {
    sparse->reset(input_);
    x_ = sparse->unknowns();
    r_ = sparse->residuals();
    rtr_ = sparse->sum_of_squares();
    solved_ = true;
    return;
  }

  auto* dense = dynamic_cast<AdjBaseFull<>*>(solver_.get());
  decorrelate();
  dense->reset(A_, b_);
  // rtr_ is taken from the decorrelated residuals, the weighted sum of squares, while r_ below is
  // formed from the input's own matrix and right-hand side.
  const Vec<>& rd = dense->residuals();
  rtr_ = rd.dot(rd);
  x_ = dense->unknowns();

  // Residuals in the input's own space.
  r_.reset(rows_);
  input_->mat()->residual(x_, input_->rhs(), r_);
  solved_ = true;
}

}  // namespace ZEF_kelo
