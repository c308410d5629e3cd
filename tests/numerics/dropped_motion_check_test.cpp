// The solvers of the normal equations on a pivot they drop: refused where
// the design matrix still moves its motion, taken where it is null, and
// taken as it is by a caller that asks for no check.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "numerics/core/matvec_texts.h"
#include "numerics/lsq/adj_chol_dec.h"
#include "numerics/lsq/adj_envelope.h"
#include "tests/numerics/dense_tables.h"
#include "tests/numerics/expect_matvec.h"
#include "tests/numerics/least_squares_problems.h"

namespace ZEF_kelo {
namespace {

using dense_tables::mat;
using dense_tables::vec;

// Rows x1 + x2 = b1 and x1 + (1 + d) x2 = b2, unit weights. The null
// vector of x2 after x1 is v = (-(2 + d) / 2, 1): A v = (-d/2, d/2), and
// with the columns' norms S = (sqrt 2, sqrt(1 + (1 + d)^2)) the ratio
// ||A v|| / ||S v|| is d / sqrt 2 / 2 (to first order in d). With d = 2^-27
// that is 2.6e-9: the pivot d^2 / 2 is far below the share that proposes a
// dependence, yet the design matrix moves the motion by more than the
// rounding of its columns, and the pseudo-inverse keeps it (defect 0,
// x = (3, -1) for b = (2, 2 - d)). With d = 0 and b = (2, 2) the motion is
// null: defect 1, and the least norm of x1 + x2 = 2 is x = (1, 1).
struct Case {
  const char* name;
  double d;
  double b2;
  DroppedMotionCheck check;
  bool refused;  // otherwise the defect below
  int defect;
  double x1, x2;  // checked where the defect is 0 or the motion null
  bool values_checked;
};

constexpr double d_moved = 1.0 / (1 << 27);

const Case cases[] = {
    {"moved motion refused", d_moved, 2 - d_moved, DroppedMotionCheck::refuse_moved, true, 0, 0, 0,
     false},
    {"moved motion taken without the check", d_moved, 2 - d_moved, DroppedMotionCheck::none, false,
     1, 0, 0, false},
    {"null motion dropped", 0, 2, DroppedMotionCheck::refuse_moved, false, 1, 1, 1, true},
};

// The case on a solver that holds its problem: refused (not even the
// defect stands), or the defect and, where checked, the unknowns.
template <class Solver>
void expect_case(const Case& c, Solver& solver, const char* refusal) {
  if (c.refused) {
    expect_matvec([&] { solver.unknowns(); }, Exception::matvec::Singular, refusal);
    expect_matvec([&] { solver.defect(); }, Exception::matvec::Singular, refusal);
    return;
  }
  EXPECT_EQ(solver.defect(), c.defect);
  if (!c.values_checked) return;
  EXPECT_NEAR(solver.unknowns()(1), c.x1, 1e-12);
  EXPECT_NEAR(solver.unknowns()(2), c.x2, 1e-12);
}

TEST(DroppedMotionCheck, EnvelopeRefusesADroppedMotionThatTheDesignMatrixMoves) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const test_problems::Problem problem = test_problems::from_dense_rows(
        c.name, {{1, 1}, {1, 1 + c.d}}, {2, c.b2}, {{2, 0, {1.0, 1.0}}});
    const auto input = problem.input();
    AdjEnvelope<> solver(c.check);
    solver.reset(input.get());
    expect_case(c, solver, MatvecText::envelope_undecided_defect);
  }
}

TEST(DroppedMotionCheck, CholeskyRefusesADroppedMotionThatTheDesignMatrixMoves) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The solver borrows the problem.
    const Mat<> A = mat(2, 2, {1, 1, 1, 1 + c.d});
    const Vec<> b = vec({2, c.b2});
    AdjCholDec<> solver(c.check);
    solver.reset(A, b);
    expect_case(c, solver, MatvecText::chol_undecided_defect);
  }
}

// Four unknowns of unit columns (to first order): x1, x2 = x1 + e (x2's
// column leaves e = 1e-3 of itself beside x1's), and x3, x4 each (x2 -
// x1) / e plus d of a column of its own (rows x1 + x2, e x2 + x3 + x4,
// d x3, d x4). Each null vector the factor proposes for x3 and x4, (1/e,
// -1/e, 1, 0) and (1/e, -1/e, 0, 1), the design matrix moves by d in a
// length of sqrt 2 / e: a ratio of d e / sqrt 2, 2e-13 for d = 3e-10, far
// below rounding. Their difference (0, 0, 1, -1) it moves by d sqrt 2 in a
// length of sqrt 2: a ratio of d, 2.1e-10 of the largest singular value
// (1.41, the columns coming in near-equal pairs), twice the share that no
// observation carries. The singular values of the columns at unit length
// worked out at 50 digits are 1, 0.9995, 2.12e-10 and 1.1e-13 of the
// largest: the pseudo-inverse keeps the third (defect 1), and dropping
// both pivots gave defect 2 at status 0. With d = 1e-10 the third is
// 7.07e-11, null (defect 2), and with d = 0 both are.
TEST(DroppedMotionCheck, TheSpanOfTheDroppedMotionsIsHeldAsAWhole) {
  constexpr double e = 1e-3;
  struct Row {
    double d;
    bool refused;  // otherwise defect 2
  };
  for (const Row row : {Row{3e-10, true}, Row{1e-10, false}, Row{0, false}}) {
    SCOPED_TRACE(row.d);
    const std::vector<std::vector<double>> rows = {
        {1, 1, 0, 0}, {0, e, 1, 1}, {0, 0, row.d, 0}, {0, 0, 0, row.d}};
    const std::vector<double> b = {2, 1, 0, 0};
    const test_problems::Problem problem =
        test_problems::from_dense_rows("span", rows, b, {{4, 0, {1.0, 1.0, 1.0, 1.0}}});
    const auto input = problem.input();
    AdjEnvelope<> envelope(DroppedMotionCheck::refuse_moved);
    envelope.reset(input.get());
    const Mat<> A = mat(4, 4, {1, 1, 0, 0, 0, e, 1, 1, 0, 0, row.d, 0, 0, 0, 0, row.d});
    const Vec<> bv = vec({2, 1, 0, 0});
    AdjCholDec<> cholesky(DroppedMotionCheck::refuse_moved);
    cholesky.reset(A, bv);
    if (row.refused) {
      expect_matvec([&] { envelope.unknowns(); }, Exception::matvec::Singular,
                    MatvecText::envelope_undecided_defect);
      expect_matvec([&] { cholesky.unknowns(); }, Exception::matvec::Singular,
                    MatvecText::chol_undecided_defect);
    } else {
      EXPECT_EQ(envelope.defect(), 2);
      EXPECT_EQ(cholesky.defect(), 2);
    }
  }
}

// The text is read by people and by scripts: byte for byte.
TEST(DroppedMotionCheck, CholeskyRefusalText) {
  EXPECT_STREQ(MatvecText::chol_undecided_defect,
               "AdjCholDec::solve() --- the normal equations cannot decide which unknowns the "
               "observations leave undetermined; the svd solver works on the design matrix");
}

}  // namespace
}  // namespace ZEF_kelo
