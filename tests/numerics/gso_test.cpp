#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "numerics/lsq/gso.h"
#include "numerics/matrix/mat.h"
#include "tests/numerics/least_squares_problems.h"

namespace ZEF_kelo {
namespace {

using Table = std::vector<std::vector<double>>;  // W[i][j], both from 1

// The orthogonalisation as it is written down, on a plain table: every norm
// and inner product a sum over the row list in the list's order, every
// division and update over all rows r1..r2 of a column, the columns in a
// position list. The library's passes skip the zeros, work on panels of
// columns and keep several sums in flight; they must give the same bits,
// since the pivots follow from comparing these sums.
class PlainGSO {
 public:
  PlainGSO(Table W, int M, int N) : W(std::move(W)), M_(M), N_(N) {}

  void first_pass() {
    order_.resize(static_cast<std::size_t>(N_) + 2);
    for (int i = 1; i <= N_ + 1; ++i) at(order_, i) = i;
    norms.assign(static_cast<std::size_t>(N_) + 1, 0.0);
    std::vector<int> rows;
    for (int i = 1; i <= M_; ++i) rows.push_back(i);
    kernel(1, M_ + N_, N_, rows, true);
    for (int j = 1; j <= defect; ++j) std::swap(at(order_, j), at(order_, N_ - j + 1));
  }

  // Throws std::runtime_error where a null-space column has no weight on the
  // subset.
  void second_pass(const std::vector<int>& subset) {
    if (defect == 0) return;
    std::vector<int> rows;
    for (int s : subset) rows.push_back(M_ + s);
    kernel(M_ + 1, M_ + N_, defect, rows, false);
    for (int p = 1; p <= defect; ++p)
      for (int k = 1; k <= M_ + N_; ++k) w(k, at(order_, p)) = 0;
  }

  Table W;
  int defect = 0;
  std::vector<double> norms;  // by unknown, from 1

 private:
  static int& at(std::vector<int>& v, int i) { return v[static_cast<std::size_t>(i)]; }
  double& w(int i, int j) { return W[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)]; }
  double sum(const std::vector<int>& rows, int c1, int c2) {
    double s = 0;
    for (int r : rows) s += w(r, c1) * w(r, c2);
    return s;
  }

  void kernel(int r1, int r2, int nc, const std::vector<int>& rows, bool first) {
    const double tolerance = 1.087356019114626e-08;
    for (int i = 1; i <= nc; ++i) {
      const int c = at(order_, i);
      const double s = std::sqrt(sum(rows, c, c));
      if (s != 0)
        for (int k = r1; k <= r2; ++k) w(k, c) /= s;
    }
    for (int l = 1; l <= nc; ++l) {
      double largest = 0;
      int pivot = l;
      for (int m = l; m <= nc; ++m) {
        const double s = sum(rows, at(order_, m), at(order_, m));
        if (s > largest) {
          largest = s;
          pivot = m;
        }
      }
      std::swap(at(order_, l), at(order_, pivot));
      const int c = at(order_, l);
      const double h = std::sqrt(largest);
      if (first) norms[static_cast<std::size_t>(c)] = h;
      // The second pass also refuses a null-space column that the subset
      // holds only to a share below the tolerance of its whole length.
      double whole = 0;
      for (int k = r1; k <= r2; ++k) whole += w(k, c) * w(k, c);
      if (!first && h * h < tolerance * tolerance * whole)
        throw std::runtime_error("no weight on the subset");
      if (h < tolerance) {
        if (!first) throw std::runtime_error("no weight on the subset");
        for (int rest = l; rest <= nc; ++rest) {
          norms[static_cast<std::size_t>(at(order_, rest))] = 0;
          ++defect;
        }
        return;
      }
      for (int k = r1; k <= r2; ++k) w(k, c) /= h;
      for (int q = l + 1; q <= N_ + 1; ++q) {
        const int c2 = at(order_, q);
        const double t = sum(rows, c, c2);
        for (int k = r1; k <= r2; ++k) w(k, c2) -= t * w(k, c);
      }
    }
  }

  int M_, N_;
  std::vector<int> order_;
};

// The work matrix of the Gram-Schmidt solver: A over the unit matrix, -b
// beside A. The rows are taken as decorrelated (unit weights).
Table work_table(const test_problems::Problem& p) {
  const int M = static_cast<int>(p.rows.size()), N = p.cols;
  Table W(static_cast<std::size_t>(M + N) + 1,
          std::vector<double>(static_cast<std::size_t>(N) + 2));
  for (int i = 1; i <= M; ++i) {
    for (const auto& e : p.rows[static_cast<std::size_t>(i - 1)])
      W[static_cast<std::size_t>(i)][static_cast<std::size_t>(e.first)] = e.second;
    W[static_cast<std::size_t>(i)][static_cast<std::size_t>(N) + 1] =
        -p.rhs[static_cast<std::size_t>(i - 1)];
  }
  for (int k = 1; k <= N; ++k) W[static_cast<std::size_t>(M + k)][static_cast<std::size_t>(k)] = 1;
  return W;
}

// The same unknowns, all weights 1: many columns reach the pivot test with
// equal sums, so ties decide pivots (the first of equal ones wins).
test_problems::Problem unit_values(test_problems::Problem p) {
  for (auto& row : p.rows)
    for (auto& e : row) e.second = e.second < 0 ? -1.0 : 1.0;
  return p;
}

struct Case {
  std::string name;
  test_problems::Problem problem;
  int defect;
  std::vector<int> subset;  // empty: all unknowns
  bool second_pass_fails;
};

std::vector<Case> cases() {
  std::mt19937 rng(2027);
  std::vector<Case> out;
  out.push_back({"fixed levelling", test_problems::levelling(70, 120, true, 0, rng), 0, {}, false});
  out.push_back({"fixed levelling, ties",
                 unit_values(test_problems::levelling(47, 90, true, 0, rng)),
                 0,
                 {},
                 false});
  out.push_back({"free levelling", test_problems::levelling(64, 100, false, 0, rng), 1, {}, false});
  out.push_back({"free levelling, ties",
                 unit_values(test_problems::levelling(33, 60, false, 0, rng)),
                 1,
                 {},
                 false});
  out.push_back(
      {"fixed plane network", test_problems::plane(5, true, false, 0, rng), 0, {}, false});
  // Translations and rotation, the datum on the coordinates of the first
  // six points (unknowns 1..12).
  std::vector<int> six_points;
  for (int u = 1; u <= 12; ++u) six_points.push_back(u);
  out.push_back(
      {"free plane network", test_problems::plane(6, false, false, 0, rng), 3, six_points, false});
  // The orientations alone cannot fix a shift: a shift moves them only by
  // rounding.
  out.push_back({"free plane network, datum on orientations",
                 test_problems::plane(4, false, false, 0, rng),
                 3,
                 {33, 34, 35},
                 true});
  return out;
}

TEST(GSO, PassesGiveTheBitsOfThePlainProcess) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    const test_problems::Problem& p = c.problem;
    const int M = static_cast<int>(p.rows.size()), N = p.cols;
    std::vector<int> subset = c.subset;
    if (subset.empty())
      for (int u = 1; u <= N; ++u) subset.push_back(u);

    PlainGSO plain(work_table(p), M, N);
    plain.first_pass();
    bool plain_failed = false;
    try {
      plain.second_pass(subset);
    } catch (const std::runtime_error&) {
      plain_failed = true;
    }
    ASSERT_EQ(plain.defect, c.defect);
    ASSERT_EQ(plain_failed, c.second_pass_fails);

    Mat<> W(M + N, N + 1);
    const Table start = work_table(p);
    for (int i = 1; i <= M + N; ++i)
      for (int j = 1; j <= N + 1; ++j)
        W(i, j) = start[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)];
    GSO<> gso;
    gso.reset(&W, M, N);
    if (!c.subset.empty()) gso.min_x(static_cast<int>(c.subset.size()), c.subset.data());
    bool failed = false;
    try {
      gso.gso2();
    } catch (const Exception::matvec& e) {
      EXPECT_EQ(e.error(), Exception::matvec::Singular);
      failed = true;
    }
    EXPECT_EQ(failed, plain_failed);
    EXPECT_EQ(gso.defect(), plain.defect);
    for (int u = 1; u <= N; ++u)
      EXPECT_EQ(gso.lindep(u), plain.norms[static_cast<std::size_t>(u)] == 0) << u;

    int differences = 0;
    for (int i = 1; i <= M + N; ++i)
      for (int j = 1; j <= N + 1; ++j)
        if (W(i, j) != plain.W[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] &&
            ++differences <= 5)
          ADD_FAILURE() << "W(" << i << ", " << j << ") = " << W(i, j) << ", plainly "
                        << plain.W[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)];
    EXPECT_EQ(differences, 0);
  }
}

}  // namespace
}  // namespace ZEF_kelo
