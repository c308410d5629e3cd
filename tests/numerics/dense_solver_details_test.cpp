#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <utility>

#include "numerics/lsq/adj.h"
#include "numerics/lsq/adj_chol_dec.h"
#include "numerics/lsq/adj_gso.h"
#include "numerics/lsq/adj_svd.h"
#include "numerics/lsq/dense_solver_memory.h"
#include "numerics/core/matvec_texts.h"
#include "tests/numerics/dense_tables.h"
#include "tests/numerics/expect_matvec.h"

namespace ZEF_kelo {
namespace {

using Exception::matvec;

using dense_tables::mat;
using dense_tables::vec;

// Three heights joined by the height differences 1->2, 2->3, 1->3 and no
// fixed height: defect 1, null space the vector of ones.
const Mat<> levelling = mat(3, 3, {-1, 1, 0, 0, -1, 1, -1, 0, 1});
const Vec<> levelling_b = vec({1.0, 2.0, 3.3});

struct DenseSolver {
  const char* name;
  std::function<std::unique_ptr<AdjBaseFull<>>()> make;
  const char* regularization_text;
};
const DenseSolver dense_solvers[] = {
    {"AdjGSO", [] { return std::make_unique<AdjGSO<>>(); }, MatvecText::gso_bad_regularization},
    {"AdjSVD", [] { return std::make_unique<AdjSVD<>>(); }, MatvecText::svd_min_subset},
    {"AdjCholDec", [] { return std::make_unique<AdjCholDec<>>(); },
     MatvecText::chol_bad_regularization},
};

// An empty subset cannot fix the heights. Every result is refused with the
// same error until the next reset; the defect and the dependent unknown stay
// known, as the search for what to remove needs. After a reset with all
// unknowns the heights sum to 0.
TEST(DenseSolvers, FailedMinimumNormConditionIsRefusedUntilReset) {
  for (const DenseSolver& s : dense_solvers) {
    std::unique_ptr<AdjBaseFull<>> solver = s.make();
    solver->reset(levelling, levelling_b);
    solver->min_x(0, nullptr);
    for (int round = 0; round < 2; ++round) {
      expect_matvec([&] { solver->unknowns(); }, matvec::Singular, s.regularization_text, s.name);
      expect_matvec([&] { solver->q_xx(1, 1); }, matvec::Singular, s.regularization_text, s.name);
      expect_matvec([&] { solver->q_bx(1, 1); }, matvec::Singular, s.regularization_text, s.name);
      expect_matvec([&] { solver->q_bb(1, 1); }, matvec::Singular, s.regularization_text, s.name);
      expect_matvec([&] { solver->residuals(); }, matvec::Singular, s.regularization_text, s.name);
    }
    EXPECT_EQ(solver->defect(), 1) << s.name;
    EXPECT_EQ(solver->lindep(1) + solver->lindep(2) + solver->lindep(3), 1) << s.name;

    solver->min_x();
    solver->reset(levelling, levelling_b);
    const Vec<>& x = solver->unknowns();
    EXPECT_NEAR(x(1) + x(2) + x(3), 0.0, 1e-12) << s.name;
  }
}

// x1 - 1e-12 x2 and x2 - x3 observed: the null vector (1e-12, 1, 1) moves
// x1 by 1e-12 of its length. A datum of x1 alone would hold that motion
// only at 1e-12, and fixing it there would move x2 and x3 by 1e12 times
// x1's value: refused. With x1 and x2 the datum holds it: for the solution
// p + c v, p = (1, 0, -2), the least (1 + 1e-12 c)^2 + c^2 is at
// c = -1e-12 / (1 + 1e-24), so x = (1, -1e-12, -2 - 1e-12) to rounding.
TEST(DenseSolvers, ADatumThatHoldsAMotionOnlyFaintlyIsRefused) {
  const Mat<> A = mat(2, 3, {1, -1e-12, 0, 0, 1, -1});
  const Vec<> b = vec({1, 2});
  const int faint[] = {1}, holding[] = {1, 2};
  for (const DenseSolver& s : dense_solvers) {
    SCOPED_TRACE(s.name);
    std::unique_ptr<AdjBaseFull<>> solver = s.make();
    solver->min_x(1, faint);
    solver->reset(A, b);
    expect_matvec([&] { solver->unknowns(); }, matvec::Singular, s.regularization_text, s.name);
    EXPECT_EQ(solver->defect(), 1);

    solver->min_x(2, holding);
    solver->reset(A, b);
    const Vec<>& x = solver->unknowns();
    EXPECT_NEAR(x(1), 1, 1e-9);
    EXPECT_NEAR(x(2), -1e-12, 1e-9);
    EXPECT_NEAR(x(3), -2, 1e-9);
  }
}

TEST(DenseSolvers, IndexAndProblemErrors) {
  AdjGSO<> gso;
  AdjCholDec<> chol;
  AdjSVD<> svd;
  const Mat<> A = mat(3, 2, {1, 0, 0, 1, 1, 1});
  const Vec<> b = vec({1, 2, 3});
  const Vec<> short_b = vec({1, 2});
  struct Case {
    const char* what;
    std::function<void()> call;
    int code;
    const char* text;
  };
  const Case cases[] = {
      {"svd q_xx row 0", [&] { svd.q_xx(0, 1); }, matvec::BadDimension, MatvecText::svd_q_xx},
      {"svd q_xx col 3", [&] { svd.q_xx(1, 3); }, matvec::BadDimension, MatvecText::svd_q_xx},
      {"svd q_bb", [&] { svd.q_bb(4, 1); }, matvec::BadDimension, MatvecText::svd_q_bb},
      {"svd q_bx unknown", [&] { svd.q_bx(1, 3); }, matvec::BadDimension, MatvecText::svd_q_bx},
      {"svd q_bx observation", [&] { svd.q_bx(0, 1); }, matvec::BadDimension, MatvecText::svd_q_bx},
      {"svd lindep", [&] { svd.lindep(3); }, matvec::BadDimension, MatvecText::svd_lindep},
      {"gso q_xx", [&] { gso.q_xx(3, 1); }, matvec::BadDimension, MatvecText::unknown_index},
      {"gso q_bb", [&] { gso.q_bb(1, 0); }, matvec::BadDimension, MatvecText::observation_index},
      {"chol q_bx", [&] { chol.q_bx(4, 1); }, matvec::BadDimension, MatvecText::observation_index},
      {"chol lindep", [&] { chol.lindep(0); }, matvec::BadDimension, MatvecText::unknown_index},
      {"subset outside",
       [&] {
         const int list[] = {3};
         chol.min_x(1, list);
         chol.reset(A, b);
         chol.unknowns();
       },
       matvec::BadDimension, MatvecText::min_x_range},
      {"short right-hand side",
       [&] {
         gso.reset(A, short_b);
         gso.unknowns();
       },
       matvec::BadDimension, MatvecText::rhs_rows},
      {"no problem", [] { AdjCholDec<>().unknowns(); }, matvec::BadDimension,
       MatvecText::no_problem},
  };
  gso.reset(A, b);
  chol.reset(A, b);
  svd.reset(A, b);
  for (const Case& c : cases) expect_matvec(c.call, c.code, c.text, c.what);
}

// Both tolerances come from the same bisection for the smallest e with
// 1 + e != 1, which ends at e = 1.1823431123048069e-16 in double.
TEST(DenseSolvers, ToleranceConstants) {
  AdjGSO<> gso;
  AdjSVD<> svd;
  const Mat<> A = mat(2, 1, {1, 1});
  const Vec<> b = vec({1, 2});
  gso.reset(A, b);
  svd.reset(A, b);
  gso.unknowns();
  svd.unknowns();
  EXPECT_DOUBLE_EQ(gso.tolerance(), 1.087356019114626e-08);
  EXPECT_DOUBLE_EQ(svd.tolerance(), 1.1823431123048067e-13);
}

// Columns that are orthogonal have their lengths as singular values; a zero
// column gives a zero singular value, which the condition number ignores.
// The largest array of a dense solver is the Gram-Schmidt solver's, rows +
// unknowns by unknowns + 1 numbers: a problem fits while that stays within
// the 2^31 - 1 of an index.
TEST(DenseSolvers, WhatFitsEveryDenseSolver) {
  struct Case {
    int rows, cols;
    bool fits;
  };
  const Case cases[] = {
      {0, 0, true},          {1, 1, true},
      {0, 46340, true},      {0, 46341, false},  // 46340 x 46341 = 2147441940
      {32000, 32000, true},  {33000, 33000, false},
      {2140000, 1000, true}, {2150000, 1000, false},  // 2141000 and 2151000 x 1001
      {-1, 10, false},       {10, -1, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(AdjBaseFull<>::fits(c.rows, c.cols), c.fits) << c.rows << " x " << c.cols;
}

// A request beyond what the machine can give is refused, whether or not
// an allocator that over-commits would grant it. Cholesky's count of
// doubles, worked from its arrays: the design matrix and right-hand side
// (m n + m), the packed normal matrix (n (n + 1) / 2) and, at the largest
// stage, either its copy in pivot order beside a null vector and a factor
// row for every unknown (n (n + 1) / 2 + 2 n^2) or the full triangle and
// inverse beside the packed cofactors (2 n^2 + n (n + 1) / 2).
TEST(DenseSolvers, MemoryIsJudgedAgainstTheMachine) {
  const double machine = machine_memory_bytes();
  ASSERT_GT(machine, 0.0);
  EXPECT_FALSE(memory_available(1.2 * machine));
  EXPECT_TRUE(memory_available(1 << 20));
  EXPECT_FALSE(memory_available(-1));

  const double m = 3000, n = 1000, packed = n * (n + 1) / 2;
  const double counted = (m * n + m + packed + packed + 2 * n * n) * sizeof(double);
  EXPECT_GE(dense_solver_bytes(ZEF_kelo::DenseSolver::cholesky, 3000, 1000), counted);
  EXPECT_LE(dense_solver_bytes(ZEF_kelo::DenseSolver::cholesky, 3000, 1000), 1.01 * counted);
  // Gram-Schmidt: the design matrix, the array of rows + unknowns by
  // unknowns + 1, and with a defect a copy of its unit rows.
  const double gso_counted = (m * n + m + (m + n) * (n + 1) + n * (n + 1)) * sizeof(double);
  EXPECT_DOUBLE_EQ(dense_solver_bytes(ZEF_kelo::DenseSolver::gso, 3000, 1000), gso_counted);
}

TEST(DenseSolvers, SvdConditionNumber) {
  struct Case {
    Mat<> A;
    double cond;
  };
  const Case cases[] = {
      {mat(3, 2, {2, 0.5, 2, -0.5, 0, 0}), std::sqrt(8.0) / std::sqrt(0.5)},
      {mat(3, 3, {2, 0.5, 0, 2, -0.5, 0, 0, 0, 0}), std::sqrt(8.0) / std::sqrt(0.5)},
      {mat(2, 2, {3, 0, 0, 3}), 1.0},
  };
  for (const Case& c : cases) {
    AdjSVD<> svd;
    const Vec<> b(c.A.rows());
    svd.reset(c.A, b);
    EXPECT_NEAR(svd.cond(), c.cond, 1e-12 * c.cond);
  }
  AdjCholDec<> chol;
  EXPECT_EQ(chol.cond(), 0.0);
}

// A zero column: the one dependent unknown is that column's, whichever
// singular value stands for it.
TEST(DenseSolvers, SvdMarksTheUnknownOfAZeroColumn) {
  AdjSVD<> svd;
  const Mat<> A = mat(3, 3, {1, 0, 0, 1, 0, 1, 0, 0, 1});
  const Vec<> b = vec({1, 2, 3});
  svd.reset(A, b);
  EXPECT_EQ(svd.defect(), 1);
  EXPECT_FALSE(svd.lindep(1));
  EXPECT_TRUE(svd.lindep(2));
  EXPECT_FALSE(svd.lindep(3));
}

// A x = b by the svd: a defect of -1 expects the refusal of a value that
// its threshold hides in the columns' own scale, and gives false; any other
// the defect, and gives true.
bool svd_adjusts_with_defect(AdjSVD<>& svd, const Mat<>& A, const Vec<>& b, int defect,
                             const char* name) {
  svd.reset(A, b);
  if (defect < 0) {
    expect_matvec([&] { svd.unknowns(); }, matvec::NoConvergence,
                  MatvecText::svd_rounding_hides_unknown, name);
    return false;
  }
  EXPECT_EQ(svd.defect(), defect) << name;
  return true;
}

// An unknown that one row determines through a column far shorter than the
// longest (1e-9 beside 1e4, a height held only through the skew of the
// normals): its singular value, 1e-9, lies below the threshold 1000 eps
// 1e4 = 1.2e-9, while in its own column's scale it is 1, no null vector.
// Counting it zero would write unknown 3 at 0 with variance 0. The columns
// at unit length have full rank, and their decomposition solves it: x3 =
// b3 / 1e-9 = 30, q_xx(3, 3) = 1e18. Beside a zero column A's own
// decomposition refuses, as the columns' own scale and its threshold
// disagree; the columns at unit length keep the zero column's null vector,
// which taken to the unknowns' units gives the least norm: x = (1, 0, 30),
// defect 1, q_xx(3, 3) = 1e18 as before. The same column
// with a few more digits (1e-8, above the threshold) is solved: x3 = b3 /
// 1e-8, q_xx(3, 3) = 1e16. A column that is zero, and two equal columns
// beside the long one, stay null vectors.
TEST(DenseSolvers, SvdSolvesAnUnknownThatItsThresholdHidesInItsOwnScale) {
  struct Case {
    const char* name;
    Mat<> A;
    int defect;  // -1: refused
  };
  const Case cases[] = {
      {"short column", mat(3, 3, {1e4, 0, 0, 0, 1, 0, 0, 0, 1e-9}), 0},
      {"short column beside a zero one", mat(3, 3, {1e4, 0, 0, 0, 0, 0, 0, 0, 1e-9}), 1},
      {"short column above the threshold", mat(3, 3, {1e4, 0, 0, 0, 1, 0, 0, 0, 1e-8}), 0},
      {"zero column", mat(3, 3, {1e4, 0, 0, 0, 1, 0, 0, 0, 0}), 1},
      {"equal columns", mat(3, 3, {1e4, 0, 0, 0, 1, 1, 0, 1, 1}), 1},
  };
  const Vec<> b = vec({1e4, 2, 3e-8});
  for (const Case& c : cases) {
    AdjSVD<> svd;
    if (!svd_adjusts_with_defect(svd, c.A, b, c.defect, c.name)) continue;
    EXPECT_NEAR(svd.unknowns()(1), 1.0, 1e-12) << c.name;
  }
  AdjSVD<> svd;
  svd.reset(cases[2].A, b);
  EXPECT_NEAR(svd.unknowns()(3), 3.0, 1e-9);
  EXPECT_NEAR(svd.q_xx(3, 3), 1e16, 1e4);
  svd.reset(cases[0].A, b);
  EXPECT_NEAR(svd.unknowns()(3), 30.0, 1e-8);
  EXPECT_NEAR(svd.q_xx(3, 3), 1e18, 1e6);
  EXPECT_NEAR(svd.q_xx(2, 2), 1.0, 1e-15);
  svd.reset(cases[1].A, b);
  EXPECT_NEAR(svd.unknowns()(3), 30.0, 1e-8);
  EXPECT_NEAR(svd.unknowns()(2), 0.0, 1e-12);
  EXPECT_TRUE(svd.lindep(2));
  EXPECT_NEAR(svd.q_xx(3, 3), 1e18, 1e6);
  EXPECT_NEAR(svd.q_xx(2, 2), 0.0, 1e-12);
}

// Beside a column of 1e4, two columns of 1e-6 turned by 1e-7 from each
// other: their difference v = (0, -1, 1) / sqrt(2) has the singular value
// 7e-14, within the decomposition's rounding (100 eps 1e4 = 1.2e-10) and
// counted zero there, yet 7e-8 of its columns' own length: determined.
// With every column at unit length the problem has full rank, and x = (1,
// 1, 1) for b = A (1, 1, 1). A zero column beside them is a null vector in
// either scale: where the columns' own scale keeps fewer null vectors than
// A's threshold counts, the svd refuses; where both count the same, it
// stands.
TEST(DenseSolvers, SvdCountsNoMoreNullVectorsThanTheColumnsOwnScale) {
  struct Case {
    const char* name;
    Mat<> A;
    int defect;  // -1: refused
  };
  const Case cases[] = {
      {"hidden motion", mat(3, 3, {1e4, 0, 0, 0, 1e-6, 1e-6, 0, 0, 1e-13}), 0},
      {"hidden motion beside a zero column",
       mat(3, 4, {1e4, 0, 0, 0, 0, 1e-6, 1e-6, 0, 0, 0, 1e-13, 0}), -1},
      {"a zero column alone", mat(3, 4, {1e4, 0, 0, 0, 0, 1e-6, 0, 0, 0, 0, 1e-6, 0}), 1},
  };
  for (const Case& c : cases) {
    Vec<> b(3);
    for (int i = 1; i <= 3; ++i) {
      b(i) = 0;
      for (int k = 1; k <= c.A.cols(); ++k) b(i) += c.A(i, k);
    }
    AdjSVD<> svd;
    if (!svd_adjusts_with_defect(svd, c.A, b, c.defect, c.name)) continue;
    for (int k = 1; k <= 3; ++k) EXPECT_NEAR(svd.unknowns()(k), 1.0, 1e-6) << c.name << " " << k;
  }
}

// Two long columns 1e-7 apart in one row: v = (1, -1, 0)/sqrt(2) gives
// A v = (0, -1e-7, 0)/sqrt(2), a singular value of 7.1e-8, far above the
// threshold 1000 eps 2e3 = 2.4e-10, yet 7.1e-8 / |S v| = 7.1e-11 of the
// columns' own length (1e3): a motion that the columns' scale shows null,
// as Gram-Schmidt finds it. Counted so, x = (t, t, x3) with 2e3 t = 2e3
// and x3 = 3 (the 1e-7 t of row 2 is its residual); kept, the division by
// 7.1e-8 would give x = (2, 0, 3).
TEST(DenseSolvers, SvdCountsANullVectorOfTheColumnsOwnScale) {
  const Mat<> A = mat(3, 3, {1e3, 1e3, 0, 0, 1e-7, 0, 0, 0, 1});
  const Vec<> b = vec({2e3, 0, 3});
  AdjSVD<> svd;
  AdjGSO<> gso;
  for (AdjBaseFull<>* solver :
       {static_cast<AdjBaseFull<>*>(&svd), static_cast<AdjBaseFull<>*>(&gso)}) {
    solver->reset(A, b);
    EXPECT_EQ(solver->defect(), 1);
    EXPECT_NEAR(solver->unknowns()(1), 1.0, 1e-9);
    EXPECT_NEAR(solver->unknowns()(2), 1.0, 1e-9);
    EXPECT_NEAR(solver->unknowns()(3), 3.0, 1e-12);
  }
}

// Beside a column of 1e4, two columns of length 1 turned by d from each
// other: v = (0, -1, 1) / sqrt(2) gives |A v| = d / sqrt(2), in the columns'
// own scale too (|S v| = 1), against the largest singular value of the
// scaled columns, sqrt(2) (the two nearly parallel ones). A decomposition of
// the scaled columns counts the motion null at or below 1e-10 of that,
// 1.4e-10. Above it, where the solvers' own tests would count it null (a
// remainder below the tolerance of Gram-Schmidt, 1.1e-8; a singular value
// below the threshold 1000 eps 1e4 = 1.2e-9), Gram-Schmidt cannot tell a
// dependence from a determined motion and refuses; the svd decomposes the
// columns at unit length, which keep the value, and solves. b = A (1, 1, 1),
// which is also the least norm where v is null, as (1, 1, 1) is orthogonal
// to v.
TEST(DenseSolvers, ADependenceInDoubtIsRefused) {
  struct Outcome {
    int defect;        // when adjusted
    const char* text;  // of the refusal, or nullptr
  };
  struct Case {
    double d;
    Outcome gso, svd;
  };
  const char* const gso_doubt = MatvecText::gso_undecided_defect;
  const Case cases[] = {
      {1e-11, {1, nullptr}, {1, nullptr}},
      {8.3e-10, {0, gso_doubt}, {0, nullptr}},
      {1e-7, {0, nullptr}, {0, nullptr}},
      {1e-2, {0, nullptr}, {0, nullptr}},
  };
  for (const Case& c : cases) {
    const Mat<> A = mat(3, 3, {1e4, 0, 0, 0, 1, 1, 0, 0, c.d});
    const Vec<> b = vec({1e4, 2, c.d});
    AdjGSO<> gso;
    AdjSVD<> svd;
    const std::pair<AdjBaseFull<>*, Outcome> solvers[] = {{&gso, c.gso}, {&svd, c.svd}};
    for (const auto& [solver, outcome] : solvers) {
      std::ostringstream name_stream;
      name_stream << (solver == &gso ? "gso" : "svd") << " d " << c.d;
      const std::string name = name_stream.str();
      solver->reset(A, b);
      if (outcome.text != nullptr) {
        const int code = solver == &gso ? matvec::Singular : matvec::NoConvergence;
        expect_matvec([&] { solver->unknowns(); }, code, outcome.text, name);
        continue;
      }
      EXPECT_EQ(solver->defect(), outcome.defect) << name;
      for (int k = 1; k <= 3; ++k) EXPECT_NEAR(solver->unknowns()(k), 1.0, 1e-6) << name;
    }
  }
  EXPECT_STREQ(gso_doubt,
               "AdjGSO::solve() --- the Gram-Schmidt array cannot decide which unknowns the "
               "observations leave undetermined; the svd solver works on the design matrix");
}

// An azimuth and a vector of lines of 30 m and 1 km (weighted rows): the
// heights' columns, 2.3e-9 and 4.7e-8, are the skew of the normals, the
// others 31 to 1000. The defect is 4, and in the unknowns' own units the
// null vectors that Gram-Schmidt finds are parallel to eight digits, though
// the datum of every unknown holds each of them. With the two rows
// independent, the least norm is A^T (A A^T)^-1 b and its cofactors the
// diagonal of A^T (A A^T)^-2 A, worked out here with the 2 x 2 inverse.
TEST(DenseSolvers, GsoHoldsANullSpaceThatTheUnitsGrade) {
  const double rows[2][6] = {{-10.339, -31.046, 2.321e-9, 0, 0, 0},
                             {774.68, -630.31, 0, -774.68, 630.31, -4.7145e-8}};
  const double b[2] = {1.3671, -1.4521};
  double g[2][2] = {};  // A A^T
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j)
      for (int k = 0; k < 6; ++k) g[i][j] += rows[i][k] * rows[j][k];
  const double det = g[0][0] * g[1][1] - g[0][1] * g[1][0];
  const double inverse[2][2] = {{g[1][1] / det, -g[0][1] / det}, {-g[1][0] / det, g[0][0] / det}};
  const Mat<> A = mat(2, 6,
                      {rows[0][0], rows[0][1], rows[0][2], rows[0][3], rows[0][4], rows[0][5],
                       rows[1][0], rows[1][1], rows[1][2], rows[1][3], rows[1][4], rows[1][5]});
  const Vec<> rhs = vec({b[0], b[1]});
  AdjGSO<> gso;  // borrows A and rhs
  gso.reset(A, rhs);
  ASSERT_EQ(gso.defect(), 4);
  for (int k = 0; k < 6; ++k) {
    // Row k of A^T (A A^T)^-1, whose product with b is x_k and whose square
    // sum is the cofactor.
    const double p0 = rows[0][k] * inverse[0][0] + rows[1][k] * inverse[1][0];
    const double p1 = rows[0][k] * inverse[0][1] + rows[1][k] * inverse[1][1];
    const double x = p0 * b[0] + p1 * b[1], q = p0 * p0 + p1 * p1;
    EXPECT_NEAR(gso.unknowns()(k + 1), x, 1e-12) << k + 1;
    EXPECT_NEAR(gso.q_xx(k + 1, k + 1), q, 1e-9 * q + 1e-20) << k + 1;
  }
}

// Levelling without a fixed height, min norm over all three heights: with
// N+ of the Laplacian of the triangle (eigenvalue 3 on the plane x1+x2+x3=0),
// q_xx(1, 1) = (1 - 1/3)/3 = 2/9. With the subset {1}, height 1 is held at 0
// and q_xx(1, 1) = 0. The subset changes the cofactors at once and min_x()
// brings back the saved V.
TEST(DenseSolvers, SvdSubsetAfterTheDecomposition) {
  AdjSVD<> svd;
  svd.reset(levelling, levelling_b);
  EXPECT_NEAR(svd.q_xx(1, 1), 2.0 / 9.0, 1e-12);
  const int first[] = {1};
  svd.min_x(1, first);
  EXPECT_NEAR(svd.q_xx(1, 1), 0.0, 1e-12);
  svd.min_x();
  EXPECT_NEAR(svd.q_xx(1, 1), 2.0 / 9.0, 1e-12);

  // On a problem of full rank min_x() has no saved V to bring back.
  const Mat<> A = mat(2, 1, {1, 1});
  const Vec<> b = vec({1, 3});
  AdjSVD<> full;
  full.reset(A, b);
  full.min_x(1, first);
  full.min_x();
  EXPECT_NEAR(full.unknowns()(1), 2.0, 1e-12);
  EXPECT_NEAR(full.q_xx(1, 1), 0.5, 1e-12);
}

// Normal matrix [[1, -1], [-1, 1]]: equal diagonals, the first is the pivot,
// so unknown 2 is the dependent one.
TEST(DenseSolvers, CholeskyTakesTheFirstOfEqualDiagonals) {
  AdjCholDec<> chol;
  EXPECT_EQ(chol.defect(), 0);  // before any problem
  const Mat<> A = mat(1, 2, {-1, 1});
  const Vec<> b = vec({4});
  chol.reset(A, b);
  EXPECT_FALSE(chol.lindep(1));
  EXPECT_TRUE(chol.lindep(2));
  EXPECT_NEAR(chol.unknowns()(1), -2.0, 1e-12);
  EXPECT_NEAR(chol.unknowns()(2), 2.0, 1e-12);
}

}  // namespace
}  // namespace ZEF_kelo
