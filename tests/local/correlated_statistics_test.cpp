// The statistics of each adjusted observation (standard deviation, weight
// coefficient of the residual, f, standardized residual) in the space the
// observation was measured in, for clusters of correlated observations, by
// every solver. The reference is a dense adjustment written here: with C the
// covariance of unit weight (the clusters' covariances over m0 squared), W
// its inverse and N^- a generalised inverse of N = A' W A,
//   Qadj = A N^- A'     cofactors of the adjusted observations,
//   Qvv  = C - Qadj     cofactors of the residuals,
// both invariant to the datum of a free network; m0 the a posteriori
// sqrt(v' W v / (m - rank)) or the a priori value, and
//   stdev = m0 sqrt(Qadj_ii), qrr = Qvv_ii, f = 100 |1 - sqrt(Qadj_ii / C_ii)|,
//   standardized residual = v_i / (m0 sqrt(Qvv_ii)).
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include "network_builder.h"

namespace {

using namespace kelo_test;

using Dense = std::vector<std::vector<double>>;

Dense zeros(std::size_t rows, std::size_t cols) {
  return Dense(rows, std::vector<double>(cols, 0.0));
}

Dense transpose(const Dense& a) {
  Dense t = zeros(a.empty() ? 0 : a[0].size(), a.size());
  for (std::size_t i = 0; i < a.size(); ++i)
    for (std::size_t j = 0; j < a[i].size(); ++j) t[j][i] = a[i][j];
  return t;
}

Dense multiply(const Dense& a, const Dense& b) {
  Dense c = zeros(a.size(), b.empty() ? 0 : b[0].size());
  for (std::size_t i = 0; i < a.size(); ++i)
    for (std::size_t k = 0; k < b.size(); ++k)
      for (std::size_t j = 0; j < c[i].size(); ++j) c[i][j] += a[i][k] * b[k][j];
  return c;
}

std::vector<double> multiply(const Dense& a, const std::vector<double>& x) {
  std::vector<double> y(a.size(), 0.0);
  for (std::size_t i = 0; i < a.size(); ++i)
    for (std::size_t j = 0; j < x.size(); ++j) y[i] += a[i][j] * x[j];
  return y;
}

// A generalised inverse of a symmetric positive semi-definite matrix by
// Goodnight's sweep: each pivot that keeps more than 1e-10 of its diagonal
// is swept, and the swept block becomes the inverse of that block of the
// matrix; the rows and columns of the others (a free network's datum) are
// zero. `rank` receives the number swept.
Dense generalised_inverse(Dense a, int& rank) {
  const std::size_t n = a.size();
  std::vector<double> diagonal(n);
  for (std::size_t k = 0; k < n; ++k) diagonal[k] = a[k][k];
  std::vector<bool> swept(n, false);
  rank = 0;
  for (std::size_t k = 0; k < n; ++k) {
    const double d = a[k][k];
    if (!(d > 1e-10 * diagonal[k])) continue;
    for (std::size_t j = 0; j < n; ++j) a[k][j] /= d;
    for (std::size_t i = 0; i < n; ++i) {
      if (i == k) continue;
      const double b = a[i][k];
      for (std::size_t j = 0; j < n; ++j) a[i][j] -= b * a[k][j];
      a[i][k] = -b / d;
    }
    a[k][k] = 1 / d;
    swept[k] = true;
    ++rank;
  }
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < n; ++j)
      if (!swept[i] || !swept[j]) a[i][j] = 0;
  return a;
}

struct Expected {
  std::vector<double> residual, stdev, qrr, f, standardized;
  // v' W v, and the same of the adjustment with observation i left out
  // (the rest keeping their covariance), by a dense adjustment of its own.
  double vwv = 0;
  std::vector<double> vwv_left_out;
};

// A dense adjustment of A x = b + v under the covariance C of unit weight.
struct DenseFit {
  std::vector<double> v;
  Dense Qadj;
  double vwv = 0;
  int rank = 0;
};

DenseFit dense_fit(const Dense& A, const std::vector<double>& b, const Dense& C) {
  const std::size_t m = A.size();
  int full = 0;
  const Dense W = generalised_inverse(C, full);
  EXPECT_EQ(static_cast<std::size_t>(full), m);
  const Dense AtW = multiply(transpose(A), W);
  DenseFit fit;
  const Dense N_inv = generalised_inverse(multiply(AtW, A), fit.rank);
  const std::vector<double> x = multiply(N_inv, multiply(AtW, b));
  fit.v = multiply(A, x);
  for (std::size_t i = 0; i < m; ++i) fit.v[i] -= b[i];
  fit.Qadj = multiply(multiply(A, N_inv), transpose(A));
  const std::vector<double> Wv = multiply(W, fit.v);
  for (std::size_t i = 0; i < m; ++i) fit.vwv += fit.v[i] * Wv[i];
  return fit;
}

// The fit of the same equations without row `left_out`, and without its row
// and column of C.
DenseFit dense_fit_without(const Dense& A, const std::vector<double>& b, const Dense& C,
                           std::size_t left_out) {
  Dense A_rest, C_rest;
  std::vector<double> b_rest;
  for (std::size_t i = 0; i < A.size(); ++i) {
    if (i == left_out) continue;
    A_rest.push_back(A[i]);
    b_rest.push_back(b[i]);
    std::vector<double> row;
    for (std::size_t j = 0; j < A.size(); ++j)
      if (j != left_out) row.push_back(C[i][j]);
    C_rest.push_back(row);
  }
  return dense_fit(A_rest, b_rest, C_rest);
}

// The dense reference of an adjusted network, from its linearised equations
// and its clusters' covariances.
Expected dense_reference(LocalNetwork& net) {
  Mat<> A_lib;
  Vec<> b_lib, w_lib;
  net.project_equations(A_lib, b_lib, w_lib);
  const auto m = static_cast<std::size_t>(A_lib.rows());
  const auto n = static_cast<std::size_t>(A_lib.cols());
  Dense A = zeros(m, n);
  std::vector<double> b(m);
  for (std::size_t i = 0; i < m; ++i) {
    b[i] = b_lib(static_cast<int>(i + 1));
    for (std::size_t j = 0; j < n; ++j)
      A[i][j] = A_lib(static_cast<int>(i + 1), static_cast<int>(j + 1));
  }
  Dense C = zeros(m, m);
  const double m0_apriori = net.apriori_m_0();
  std::size_t offset = 0;
  for (const auto& cluster : net.observations.clusters) {
    const CovMat<> cov = cluster->activeCov();
    const auto d = static_cast<std::size_t>(cov.dim());
    for (std::size_t i = 0; i < d; ++i)
      for (std::size_t j = 0; j < d; ++j)
        C[offset + i][offset + j] =
            cov(static_cast<int>(i + 1), static_cast<int>(j + 1)) / (m0_apriori * m0_apriori);
    offset += d;
  }
  const DenseFit fit = dense_fit(A, b, C);
  const int dof = static_cast<int>(m) - fit.rank;
  EXPECT_EQ(net.degrees_of_freedom(), dof);
  const double m0 = net.m_0_apriori() ? m0_apriori : std::sqrt(fit.vwv / dof);

  Expected e;
  e.vwv = fit.vwv;
  for (std::size_t i = 0; i < m; ++i) {
    const double qadj = fit.Qadj[i][i];
    const double qvv = C[i][i] - qadj;
    e.residual.push_back(fit.v[i]);
    e.stdev.push_back(m0 * std::sqrt(qadj));
    e.qrr.push_back(qvv);
    e.f.push_back(100 * std::abs(1 - std::sqrt(qadj / C[i][i])));
    e.standardized.push_back(fit.v[i] / (m0 * std::sqrt(qvv)));
    const DenseFit without = dense_fit_without(A, b, C, i);
    // Every observation of these networks has a redundancy: leaving one out
    // keeps every unknown determined.
    EXPECT_EQ(without.rank, fit.rank) << "row " << i + 1;
    e.vwv_left_out.push_back(without.vwv);
  }
  return e;
}

// One vector between points of the table `ids`, `xyz`: the coordinate
// difference with noise, standard deviations of its components.
struct Line {
  int from, to;
  double noise_mm[3], sd_mm[3];
};

// Each line a cluster of its three components, each two correlated rho.
void add_vectors(LocalNetwork& net, const char* const* ids, const double (*xyz)[3],
                 const std::vector<Line>& lines, double rho) {
  for (const Line& l : lines) {
    auto diff = [&](int c) { return xyz[l.to][c] - xyz[l.from][c] + l.noise_mm[c] / 1000; };
    ClusterOf<Vectors>(net)
        .add<Xdiff>(l.sd_mm[0], ids[l.from], ids[l.to], diff(0))
        .add<Ydiff>(l.sd_mm[1], ids[l.from], ids[l.to], diff(1))
        .add<Zdiff>(l.sd_mm[2], ids[l.from], ids[l.to], diff(2))
        .done(2, rho);
  }
}

// Fixed A, B and free P, Q; five vectors in clusters of their three
// components with correlation rho between each two components, observed
// with millimetres of noise. Their standard deviations differ from vector to
// vector: with one covariance for all, each row's share of the fit would be
// the same before and after the decorrelation.
void vectors(LocalNetwork& net, double rho, const std::vector<Line>& lines) {
  const double xyz[4][3] = {{0, 0, 0}, {300, 400, 20}, {100, 150, 5}, {220, 260, 12}};
  const char* ids[4] = {"A", "B", "P", "Q"};
  for (int k = 0; k < 4; ++k) {
    const State s = k < 2 ? State::fixed : State::free;
    point_xy(net, ids[k], xyz[k][0], xyz[k][1], s);
    point_z(net, ids[k], xyz[k][2], s);
  }
  add_vectors(net, ids, xyz, lines, rho);
}

const std::vector<Line> noisy_lines = {{0, 2, {3, -2, 5}, {3, 4, 6}},
                                       {2, 3, {-4, 1, -6}, {2, 5, 4}},
                                       {3, 1, {2, 5, 3}, {6, 2, 3}},
                                       {0, 3, {-1, -3, 8}, {4, 4, 9}},
                                       {2, 1, {5, 2, -4}, {1.5, 3, 5}}};

// Exact data (its residuals are rounding, each standardized by the a priori
// m0); each vector held firmly in one component and loosely in
// another (0.2 mm beside 40 mm), its components correlated 0.95.
const std::vector<Line> firm_and_loose_lines = {{0, 2, {0, 0, 0}, {0.2, 40, 3}},
                                                {2, 3, {0, 0, 0}, {40, 0.2, 5}},
                                                {3, 1, {0, 0, 0}, {3, 0.3, 30}},
                                                {0, 3, {0, 0, 0}, {25, 2, 0.2}},
                                                {2, 1, {0, 0, 0}, {0.5, 8, 50}}};

// Fixed A(0, 0), B(100, 0), C(0, 100); free P near (50, 50) with three
// distances (2 mm) and its observed x and y (5 and 8 mm, correlation 0.6).
void coordinate_pair(LocalNetwork& net) {
  point_xy(net, "A", 0, 0, State::fixed);
  point_xy(net, "B", 100, 0, State::fixed);
  point_xy(net, "C", 0, 100, State::fixed);
  point_xy(net, "P", 50, 50, State::free);
  const double d = std::hypot(50.0, 50.0);
  stand_point(net, "A").add<Distance>(2, "A", "P", d + 0.0021).done();
  stand_point(net, "B").add<Distance>(2, "B", "P", d - 0.0013).done();
  stand_point(net, "C").add<Distance>(2, "C", "P", d + 0.0034).done();
  ClusterOf<Coordinates>(net).add<X>(5, "P", 50.004).add<Y>(8, "P", 50.012).done(1, 0.6);
}

// Fixed A, B, C, D at the corners of a square of 100 m; free P at (40, 55)
// with one direction set to all four (10 cc, every two directions correlated
// 0.4, orientation 0) and distances to A and C (2 mm).
void direction_set(LocalNetwork& net) {
  const double xy[4][2] = {{0, 0}, {100, 0}, {100, 100}, {0, 100}};
  const char* ids[4] = {"A", "B", "C", "D"};
  for (int k = 0; k < 4; ++k) point_xy(net, ids[k], xy[k][0], xy[k][1], State::fixed);
  point_xy(net, "P", 40, 55, State::free);
  const double noise_cc[4] = {12, -7, 15, -4};
  auto sp = stand_point(net, "P");
  for (int k = 0; k < 4; ++k) {
    const double bearing = std::atan2(xy[k][1] - 55, xy[k][0] - 40);
    sp.add<Direction>(10, "P", ids[k], bearing + noise_cc[k] * PI / 2000000);
  }
  sp.done(3, 0.4).set_orientation(0);
  stand_point(net, "P").add<Distance>(2, "P", "A", std::hypot(40.0, 55.0) + 0.0025).done();
  stand_point(net, "P").add<Distance>(2, "P", "C", std::hypot(60.0, 45.0) - 0.0018).done();
}

// A free network of three constrained points (the datum by minimum norm)
// and four vectors with correlation 0.5, under the a priori m0 of 2.5.
void free_vectors(LocalNetwork& net) {
  const double xyz[3][3] = {{0, 0, 0}, {150, 40, 3}, {60, 170, -2}};
  const char* ids[3] = {"A", "P", "Q"};
  for (int k = 0; k < 3; ++k) {
    point_xy(net, ids[k], xyz[k][0], xyz[k][1], State::constrained);
    point_z(net, ids[k], xyz[k][2], State::constrained);
  }
  add_vectors(net, ids, xyz,
              {{0, 1, {2, -3, 4}, {3, 3, 5}},
               {1, 2, {-5, 2, -1}, {2, 4, 4}},
               {2, 0, {1, 4, -3}, {5, 2, 6}},
               {0, 2, {-2, -1, 6}, {3, 6, 3}}},
              0.5);
  net.apriori_m_0(2.5);
  net.set_m_0_apriori();
}

// Fixed 1 at 100 m, free 2 to 5; a line 1-2-3-4-5 back to 1 of height
// differences measured together (2 mm each, neighbours correlated 0.6, the
// next but one 0.3), with millimetres of misclosure, and three diagonals
// measured apart (3 mm, uncorrelated).
void correlated_levelling(LocalNetwork& net) {
  const double z[5] = {100, 101.25, 99.8, 102.4, 100.9};
  const char* ids[5] = {"1", "2", "3", "4", "5"};
  point_z(net, ids[0], z[0], State::fixed);
  for (int k = 1; k < 5; ++k) point_z(net, ids[k], z[k], State::free);
  const double noise_mm[5] = {2.1, -1.4, 3.3, -0.6, 1.8};
  ClusterOf<HeightDifferences> line(net);
  for (int k = 0; k < 5; ++k) {
    const int to = (k + 1) % 5;
    line.add<H_Diff>(2, ids[k], ids[to], z[to] - z[k] + noise_mm[k] / 1000, 0.0);
  }
  HeightDifferences& cluster = line.done(2, 0.6);
  for (int i = 1; i + 2 <= 5; ++i) cluster.covariance_matrix(i, i + 2) = 0.3 * 2 * 2;
  cluster.update();
  const int diagonals[3][2] = {{0, 2}, {1, 3}, {2, 4}};
  const double diagonal_noise_mm[3] = {-2.7, 1.9, 4.2};
  for (int k = 0; k < 3; ++k) {
    const int from = diagonals[k][0], to = diagonals[k][1];
    ClusterOf<HeightDifferences>(net)
        .add<H_Diff>(3, ids[from], ids[to], z[to] - z[from] + diagonal_noise_mm[k] / 1000, 0.0)
        .done();
  }
}

struct Case {
  const char* name;
  void (*build)(LocalNetwork&);
};

const Case cases[] = {
    {"vectors, correlation 0", [](LocalNetwork& net) { vectors(net, 0, noisy_lines); }},
    {"vectors, correlation 0.5", [](LocalNetwork& net) { vectors(net, 0.5, noisy_lines); }},
    {"vectors, correlation 0.9", [](LocalNetwork& net) { vectors(net, 0.9, noisy_lines); }},
    {"vectors held firmly one way, loosely the other, exact",
     [](LocalNetwork& net) {
       vectors(net, 0.95, firm_and_loose_lines);
       net.set_m_0_apriori();  // m0' of exact data is rounding
     }},
    {"observed coordinate pair", coordinate_pair},
    {"direction set, full covariance", direction_set},
    {"free network of vectors", free_vectors},
    {"levelling line measured together", correlated_levelling},
};

const char* const solvers[] = {"envelope", "cholesky", "gso", "svd"};

// Relative to the size of the value, with a floor for values near zero.
void expect_close(double actual, double expected, const char* what, int row) {
  EXPECT_NEAR(actual, expected, 1e-7 * std::abs(expected) + 1e-9) << what << " of row " << row;
}

// Each case adjusted by each solver, handed with its dense reference to
// `check`.
template <class Check>
void for_each_case_and_solver(Check check) {
  for (const Case& c : cases)
    for (const char* solver : solvers) {
      SCOPED_TRACE(std::string(c.name) + ", " + solver);
      LocalNetwork net;
      c.build(net);
      net.set_algorithm(solver);
      ASSERT_NO_THROW(net.solve());
      check(net, dense_reference(net));
    }
}

TEST(CorrelatedStatistics, EveryAdjustedObservationAsMeasuredByEverySolver) {
  set_kelo_language(en);
  for_each_case_and_solver([](LocalNetwork& net, const Expected& e) {
    const int m = net.sum_observations();
    ASSERT_EQ(static_cast<std::size_t>(m), e.stdev.size());
    for (int i = 1; i <= m; ++i) {
      const auto k = static_cast<std::size_t>(i - 1);
      expect_close(net.residuals()(i), e.residual[k], "residual", i);
      expect_close(net.stdev_obs(i), e.stdev[k], "stdev", i);
      expect_close(net.wcoef_res(i), e.qrr[k], "qrr", i);
      expect_close(net.obs_control(i), e.f[k], "f", i);
      expect_close(net.studentized_residual(i), e.standardized[k], "standardized residual", i);
    }
    // Once the adjustment is no longer current, f is read from the solver
    // as it stands: the same.
    net.update(LocalNetwork::update_adjustment);
    ASSERT_FALSE(net.is_adjusted());
    for (int i = 1; i <= m; ++i)
      expect_close(net.obs_control(i), e.f[static_cast<std::size_t>(i - 1)], "f from the solver",
                   i);
  });
}

// Leaving an observation out lowers v' W v by (W v)_i^2 / (W Qvv W)_ii, the
// rest of its cluster keeping their covariance: against the dense adjustment
// without it. An observation correlated with no other keeps r^2 / qrr to
// the bit.
TEST(CorrelatedStatistics, TheSumOfSquaresLeftWhenAnObservationIsLeftOut) {
  set_kelo_language(en);
  for_each_case_and_solver([](LocalNetwork& net, const Expected& e) {
    EXPECT_NEAR(net.trans_VWV(), e.vwv, 1e-9 * e.vwv + 1e-12);
    int row = 0;
    for (const auto& cluster : net.observations.clusters) {
      const CovMat<> cov = cluster->activeCov();
      for (int k = 1; k <= cov.dim(); ++k) {
        const int i = ++row;
        const double decrease = net.left_out_decrease(i);
        EXPECT_NEAR(decrease, e.vwv - e.vwv_left_out[static_cast<std::size_t>(i - 1)],
                    1e-8 * e.vwv + 1e-12)
            << "row " << i;
        bool correlated = false;
        for (int j = 1; j <= cov.dim(); ++j) correlated = correlated || (j != k && cov(k, j) != 0);
        if (correlated) continue;
        const double share = net.residuals()(i) / std::sqrt(net.wcoef_res(i));
        EXPECT_EQ(decrease, share * share) << "row " << i;
      }
    }
    EXPECT_EQ(row, net.sum_observations());
  });
}

}  // namespace
