/*
 * Tests the dense vector and matrix types: sizes and refused negative sizes, copy, move and
 * self-assignment, arithmetic and dot products, the text format written and read back, reshaping,
 * transposition in place and by view, and matrix–vector products. Each error case goes through
 * expect_matvec with the exception kind and the name of the function expected to throw. Indices
 * start at 1.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <utility>

#include "numerics/matrix/mat.h"
#include "numerics/matrix/vec.h"
#include "tests/numerics/dense_tables.h"
#include "tests/numerics/expect_matvec.h"

namespace ZEF_kelo {
namespace {

// Fills row by row, so m(i, j) = 3(i - 1) + j: rows (1, 2, 3) and (4, 5, 6). Tests call it again
// for an unchanged copy to compare with.
Mat<> matrix_2x3() {
  Mat<> m(2, 3);
  double x = 1;
  for (int i = 1; i <= 2; ++i)
    for (int j = 1; j <= 3; ++j) m(i, j) = x++;
  return m;
}

using dense_tables::vec;

TEST(Vec, SizesAndNegativeSizes) {
  Vec<> empty;
  EXPECT_EQ(empty.dim(), 0);
  EXPECT_EQ(empty.begin(), nullptr);
  EXPECT_EQ(empty.dot(Vec<>()), 0.0);
  expect_matvec([] { Vec<> v(-1); }, Exception::matvec::BadDimension, "MemRep::MemRep(Index nsz)");
  Vec<> v(3);
  expect_matvec([&] { v.reset(-2); }, Exception::matvec::BadDimension, "MemRep::resize(Index nsz)");
  EXPECT_EQ(v.dim(), 3);  // a refused resize leaves the vector as it was
}

TEST(Vec, CopyMoveAndSelfAssignment) {
  Vec<> a = vec({1, 2, 3});
  Vec<> b = vec({9});
  b = a;
  ASSERT_EQ(b.dim(), 3);
  EXPECT_EQ(b(3), 3.0);
  b(1) = 7;
  EXPECT_EQ(a(1), 1.0);  // copies own their elements

  const Vec<>& alias = a;
  a = alias;
  EXPECT_EQ(a.dim(), 3);
  EXPECT_EQ(a(2), 2.0);

  // A moved-from vector must be left empty; the checks below require this of both the move
  // constructor and move assignment.
  Vec<> c(std::move(a));
  EXPECT_EQ(a.dim(), 0);
  EXPECT_EQ(c(3), 3.0);
  Vec<> d;
  d = std::move(c);
  EXPECT_EQ(c.dim(), 0);
  EXPECT_EQ(d(2), 2.0);
}

TEST(Vec, Arithmetic) {
  Vec<> a = vec({1, 2, 3});
  const Vec<> b = vec({4, 5, 6});
  // 1*4 + 2*5 + 3*6 = 32; the transposed vector times b gives the same scalar.
  EXPECT_EQ(a.dot(b), 32.0);
  EXPECT_EQ(trans(a) * b, 32.0);
  // a becomes (-3, -3, -3), then (-6, -6, -6) after *= 2, then (-2, -2, -2) after /= 3.
  a -= b;
  EXPECT_EQ(a(1), -3.0);
  a *= 2;
  EXPECT_EQ(a(3), -6.0);
  a /= 3;
  EXPECT_EQ(a(2), -2.0);
  expect_matvec([&] { a.dot(vec({1})); }, Exception::matvec::BadDimension,
                "Float VecBase::dot(const VecBase&) const");
  expect_matvec([&] { a -= vec({1}); }, Exception::matvec::BadDimension,
                "MatVecBase::sub(const MatVecBase&, MatVecBase&)");
  Vec<int> permutation(2);
  permutation.set_all(4);
  EXPECT_EQ(permutation(2), 4);
}

TEST(Mat, WriteGoldenText) {
  std::ostringstream out;
  matrix_2x3().write(out);
  // Header "rows cols", a blank line, then each element followed by a space.
  EXPECT_EQ(out.str(), "2 3\n\n1 2 3 \n4 5 6 \n");

  std::ostringstream wide;
  // The stream width applies to every number, the header included.
  wide.width(3);
  wide << matrix_2x3();
  EXPECT_EQ(wide.str(), "  2   3\n\n  1   2   3 \n  4   5   6 \n");
}

TEST(Mat, ReadBackAndFailedHeader) {
  std::istringstream in("2 3\n\n1 2 3\n4 5 6\n");
  Mat<> m;
  m.read(in);
  ASSERT_EQ(m.rows(), 2);
  ASSERT_EQ(m.cols(), 3);
  EXPECT_EQ(m(2, 1), 4.0);

  // The header fails to parse, so the stream fails and kept keeps its shape and elements.
  std::istringstream bad("x 2\n1 2\n");
  Mat<> kept = matrix_2x3();
  bad >> kept;
  EXPECT_TRUE(bad.fail());
  EXPECT_EQ(kept.rows(), 2);
  EXPECT_EQ(kept(2, 3), 6.0);
}

TEST(Mat, ResetKeepsElementsOnlyForTheSameShape) {
  Mat<> m = matrix_2x3();
  m.reset(2, 3);
  EXPECT_EQ(m(2, 2), 5.0);
  m.reset(4, 1);
  EXPECT_EQ(m.rows(), 4);
  EXPECT_EQ(m.cols(), 1);
  EXPECT_EQ(m.size(), 4);
  expect_matvec([&] { m.reset(-1, -1); }, Exception::matvec::BadDimension,
                "MatBase::reset(Index, Index)");
  EXPECT_EQ(m.rows(), 4);
}

TEST(Mat, TransposeAndTransposedView) {
  Mat<> m = matrix_2x3();
  const TransMat<> view = trans(m);
  // The view is taken before m is transposed, yet it still matches m afterwards.
  m.transpose();
  ASSERT_EQ(m.rows(), 3);
  ASSERT_EQ(m.cols(), 2);
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 2; ++j) {
      EXPECT_EQ(m(i, j), matrix_2x3()(j, i));
      EXPECT_EQ(view(i, j), m(i, j));
    }
  // The view keeps the original array order: nothing was moved.
  EXPECT_TRUE(std::equal(view.begin(), view.end(), matrix_2x3().begin()));

  TransMat<> t = view;
  expect_matvec([&] { t.transpose(); }, Exception::matvec::NotSupported, "MatBase::transpose()");
  expect_matvec([&] { m.invert(); }, Exception::matvec::NotSupported, "MatBase::invert()");
}

TEST(Mat, TimesVector) {
  // (1, 2, 3)·(1, 0, -1) = -2 and (4, 5, 6)·(1, 0, -1) = -2.
  const Vec<> y = matrix_2x3() * vec({1, 0, -1});
  ASSERT_EQ(y.dim(), 2);
  EXPECT_EQ(y(1), -2.0);
  EXPECT_EQ(y(2), -2.0);
  expect_matvec(
      [] {
        matrix_2x3() * vec({1, 2});
      },
      Exception::matvec::BadDimension, "Vec operator*(const Mat&, const Vec&)");
}

TEST(Mat, CopyAndSelfAssignment) {
  Mat<> a = matrix_2x3();
  Mat<> b(1, 1);
  b = a;
  EXPECT_EQ(b.rows(), 2);
  EXPECT_EQ(b(2, 3), 6.0);
  const Mat<>& alias = a;
  a = alias;
  EXPECT_EQ(a(1, 2), 2.0);
  Mat<> c(std::move(b));
  EXPECT_EQ(c(2, 1), 4.0);
  EXPECT_TRUE(isNegative(-1));
  EXPECT_FALSE(isNegative(0));
}

}  // namespace
}  // namespace ZEF_kelo
