#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "numerics/matrix/cov_mat.h"
#include "numerics/matrix/sym_mat.h"
#include "tests/numerics/expect_matvec.h"

namespace ZEF_kelo {
namespace {

TEST(CovMat, BandStorageSizesAndRowStarts) {
  struct Case {
    int n, band, size;
    std::vector<int> row_starts;  // offsets of the diagonal elements, counted from 0
  };
  // Row r holds min(band, n - r) + 1 elements; the offsets add them up.
  const Case cases[] = {
      {0, 0, 0, {}},
      {1, 0, 1, {0}},
      {4, 0, 4, {0, 1, 2, 3}},
      {4, 1, 7, {0, 2, 4, 6}},
      {3, 2, 6, {0, 3, 5}},
      {5, 2, 12, {0, 3, 6, 9, 11}},
      {5, 4, 15, {0, 5, 9, 12, 14}},
  };
  for (const Case& c : cases) {
    CovMat<> m(c.n, c.band);
    EXPECT_EQ(m.size(), c.size) << c.n << "," << c.band;
    EXPECT_EQ(m.dim(), c.n);
    EXPECT_EQ(m.bandWidth(), c.band);
    for (int r = 1; r <= c.n; ++r)
      EXPECT_EQ(m[static_cast<std::size_t>(r)] - m.begin(),
                c.row_starts[static_cast<std::size_t>(r - 1)])
          << r;
  }
}

TEST(CovMat, ElementsOutsideTheBand) {
  CovMat<> m(4, 1);
  m.set_zero();
  expect_matvec([&] { m(1, 3) = 1; }, Exception::matvec::BandIndex,
                "Float& CovMat::operator()(Index r, Index s)");
  const CovMat<>& view = m;
  EXPECT_EQ(view(1, 3), 0.0);
  m(3, 2) = 5;
  EXPECT_EQ(view(2, 3), 5.0);
}

TEST(CovMat, BandBeyondTheMatrixAndNegativeSizes) {
  CovMat<> wide(3, 7);  // holds no more than the full band
  EXPECT_EQ(wide.bandWidth(), 2);
  EXPECT_EQ(wide.size(), 6);
  expect_matvec([] { CovMat<> m(0, 1); }, Exception::matvec::BadDimension,
                "MemRep::MemRep(Index nsz)");
  expect_matvec([] { CovMat<> m(3, -1); }, Exception::matvec::BadDimension,
                "CovMat::reset(Index dim, Index band)");
}

// Tridiagonal A with 4 on the diagonal and 1 beside it; b = A x for a known x.
CovMat<> tridiagonal4() {
  CovMat<> a(4, 1);
  for (int i = 1; i <= 4; ++i) a(i, i) = 4;
  for (int i = 1; i < 4; ++i) a(i, i + 1) = 1;
  return a;
}

TEST(CovMat, DecomposeAndSolve) {
  CovMat<> a = tridiagonal4();
  a.cholDec();
  // By hand: D1 = 4, L21 = 1/4, D2 = 4 - 1/4 = 3.75, L32 = 1/3.75.
  EXPECT_DOUBLE_EQ(a(1, 1), 4.0);
  EXPECT_DOUBLE_EQ(a(1, 2), 0.25);
  EXPECT_DOUBLE_EQ(a(2, 2), 3.75);
  EXPECT_DOUBLE_EQ(a(2, 3), 1 / 3.75);

  // x = (1, -2, 3, 0.5): b1 = 4 - 2, b2 = 1 - 8 + 3, b3 = -2 + 12 + 0.5, b4 = 3 + 2
  Vec<> b(4);
  b(1) = 2;
  b(2) = -4;
  b(3) = 10.5;
  b(4) = 5;
  a.solve(b);
  const double x[] = {1, -2, 3, 0.5};
  for (int i = 1; i <= 4; ++i) EXPECT_NEAR(b(i), x[i - 1], 1e-14);
}

// Each pivot is compared with its own variance: a cluster of a direction
// (8 cc, 64 cc^2) and a distance (0.0003 mm, 9e-8 mm^2) is positive definite
// whatever its units, and a correlation that leaves a pivot below 1e-8 of
// its variance is refused in any units of the second observation.
TEST(CovMat, PivotLimitFromItsOwnVariance) {
  struct Case {
    double first, second;
    bool accepted;
  };
  const Case diagonal[] = {
      {64.0, 9e-8, true}, {9e-8, 64.0, true}, {1.0, 1e-300, true},
      {1.0, -1.0, false}, {-1.0, 1.0, false},  // a negative variance
      {0.0, 1.0, false},  {1.0, 0.0, false},   // a zero pivot, though its limit is 0
  };
  for (const Case& c : diagonal) {
    CovMat<> m(2, 0);
    m(1, 1) = c.first;
    m(2, 2) = c.second;
    if (c.accepted) {
      EXPECT_NO_THROW(m.cholDec()) << c.first << " " << c.second;
    } else {
      expect_matvec([&] { m.cholDec(); }, Exception::matvec::NotPositiveDefinite,
                    "CovMat::cholDec(Float  tol) - Matrix is not positive definite");
    }
  }
  // [[1, s], [s, (1 + e) s^2]]: the second pivot is e s^2, e of its variance
  // in any unit s of the second observation.
  for (const double s : {1.0, 1e-6, 1e6}) {
    for (const double e : {2e-8, 0.5e-8}) {
      CovMat<> m(2, 1);
      m(1, 1) = 1;
      m(1, 2) = s;
      m(2, 2) = (1 + e) * s * s;
      if (e > 1e-8) {
        EXPECT_NO_THROW(m.cholDec()) << s << " " << e;
      } else {
        expect_matvec([&] { m.cholDec(); }, Exception::matvec::NotPositiveDefinite,
                      "CovMat::cholDec(Float  tol) - Matrix is not positive definite");
      }
    }
  }
  CovMat<> empty;
  expect_matvec([&] { empty.cholDec(); }, Exception::matvec::BadDimension,
                "CovMat::cholDec(Float  tol) - zero dim matrix");
}

TEST(CovMat, TextFormRoundTrip) {
  CovMat<> a(3, 1);
  a(1, 1) = 1;
  a(1, 2) = 2;
  a(2, 2) = 3;
  a(2, 3) = 4;
  a(3, 3) = 5;
  std::ostringstream out;
  a.write(out);
  EXPECT_EQ(out.str(), "3 1\n\n1 2 \n3 4 \n5 \n");

  std::istringstream in(out.str());
  CovMat<> b;
  b.read(in);
  ASSERT_EQ(b.dim(), 3);
  ASSERT_EQ(b.bandWidth(), 1);
  EXPECT_TRUE(std::equal(a.begin(), a.end(), b.begin()));

  std::istringstream bad("three 1\n");
  b.read(bad);
  EXPECT_EQ(b.dim(), 3);  // unchanged
  EXPECT_EQ(b(3, 3), 5.0);
}

TEST(CovMat, CopyKeepsShapeAndTolerance) {
  const CovMat<> a = tridiagonal4();
  CovMat<> b;
  b = a;
  EXPECT_EQ(b.bandWidth(), 1);
  EXPECT_EQ(b.cholTol(), 1e-8);
  EXPECT_EQ(b(3, 4), 1.0);
  expect_matvec([&] { b.invert(); }, Exception::matvec::NotSupported, "MatBase::invert()");
  expect_matvec([&] { b.transpose(); }, Exception::matvec::NotSupported, "MatBase::transpose()");
}

TEST(SymMat, PackedStorageSharesMirrorElements) {
  SymMat<> m(3);
  EXPECT_EQ(m.size(), 6);
  m(3, 1) = 7;
  EXPECT_EQ(m(1, 3), 7.0);
  EXPECT_EQ(&m(3, 1) - m.begin(), 3);  // row 3 starts after 1 + 2 elements
  expect_matvec([&] { m.reset(2, 3); }, Exception::matvec::BadDimension,
                "SymMat::reset(Index, Index)");
  expect_matvec([&] { m.reset(-1); }, Exception::matvec::BadDimension, "SymMat::reset(Index)");
}

TEST(SymMat, InvertAgainstHandInverse) {
  // [[2,1,0],[1,2,1],[0,1,2]]^-1 = 1/4 [[3,-2,1],[-2,4,-2],[1,-2,3]]
  SymMat<> a(3);
  a.set_zero();
  for (int i = 1; i <= 3; ++i) a(i, i) = 2;
  a(1, 2) = a(2, 3) = 1;
  a.invert();
  const double expected[3][3] = {{3, -2, 1}, {-2, 4, -2}, {1, -2, 3}};
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) EXPECT_NEAR(a(i, j), expected[i - 1][j - 1] / 4, 1e-15);

  SymMat<> b(2);  // [[4,2],[2,3]]^-1 = 1/8 [[3,-2],[-2,4]]
  b(1, 1) = 4;
  b(1, 2) = 2;
  b(2, 2) = 3;
  b.invert();
  EXPECT_NEAR(b(1, 1), 3.0 / 8, 1e-15);
  EXPECT_NEAR(b(1, 2), -2.0 / 8, 1e-15);
  EXPECT_NEAR(b(2, 2), 4.0 / 8, 1e-15);

  SymMat<> negative(1);
  negative(1, 1) = -1;
  expect_matvec([&] { negative.invert(); }, Exception::matvec::BadDimension,
                "SymMat<Float, Index, Exc>::invert()");
}

TEST(SymMat, CholeskySolve) {
  SymMat<> a(2);  // [[4,2],[2,3]] x = (8, 8) for x = (1, 2)
  a(1, 1) = 4;
  a(2, 1) = 2;
  a(2, 2) = 3;
  a.cholDec();
  EXPECT_EQ(a.defect(), 0);
  EXPECT_DOUBLE_EQ(a(1, 1), 2.0);
  EXPECT_DOUBLE_EQ(a(2, 1), 1.0);
  EXPECT_DOUBLE_EQ(a(2, 2), std::sqrt(2.0));
  Vec<> b(2);
  b(1) = 8;
  b(2) = 8;
  a.solve(b);
  EXPECT_NEAR(b(1), 1.0, 1e-14);
  EXPECT_NEAR(b(2), 2.0, 1e-14);
}

TEST(SymMat, RankDeficientDropsOnePivot) {
  // Rows 1 and 2 are equal: the second pivot is 1 - 1 = 0 and is dropped;
  // row 3 then gets 0 in that column and a pivot of 2 - 1 = 1.
  SymMat<> a(3);
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= i; ++j) a(i, j) = 1;
  a(3, 3) = 2;
  a.cholDec();
  EXPECT_EQ(a.defect(), 1);
  EXPECT_EQ(a(2, 2), 0.0);
  EXPECT_EQ(a(3, 2), 0.0);
  EXPECT_DOUBLE_EQ(a(3, 3), 1.0);
}

TEST(SymMat, ReadKeepsTheValueBelowTheDiagonal) {
  std::istringstream in("2 2\n\n1 9\n7 3\n");
  SymMat<> a;
  a.read(in);
  ASSERT_EQ(a.dim(), 2);
  EXPECT_EQ(a(1, 2), 7.0);
  std::istringstream rectangular("2 3\n");
  expect_matvec([&] { a.read(rectangular); }, Exception::matvec::BadDimension,
                "SymMat::reset(Index, Index)");
}

}  // namespace
}  // namespace ZEF_kelo
