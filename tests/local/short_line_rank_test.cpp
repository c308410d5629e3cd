// A free network with a short line: a point E 0.1 mm to 1 cm from a grid
// point, tied to it by a distance of 0.05 mm and directions of 1 cc, beside
// the grid's lines of some 300 m. The design matrix has the defect of the
// datum alone (two shifts and a rotation) at a condition of some 1e3 to
// 5e5, squared in the normal equations. Every solver finds that defect and
// the standard deviations of the least norm over the grid's points, both
// worked out in the test from the singular values of the weighted design
// matrix with its columns scaled (one-sided Jacobi).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "local/approx/acord2.h"
#include "tests/data/noisy_networks.h"
#include "tests/local/qdf_test_support.h"
#include "tests/numerics/dense_reference.h"

namespace {

using namespace ZEF_kelo;
using namespace ZEF_kelo::local;
using dense_reference::Matrix;
using dense_reference::Vector;
using kelo_test::NoisyNetwork;

// The free grid of the shared generator (directions of 10 cc, distances
// along rows and columns) with E at `offset_m` from point 1 at a bearing of
// 70 gon, observed from point 1 by a direction and a distance and from E by
// directions to points 1, 2 and n + 1. E's observations state their own
// deviations.
std::string grid_with_short_line(int n, double offset_m) {
  kelo_test::GridShape shape;
  shape.n = n;
  shape.seed = 7;
  shape.known = kelo_test::GridKnown::free;
  NoisyNetwork net = kelo_test::noisy_grid(shape);
  const double bearing = 70 * kelo_test::NoiseSource::pi / 200;
  const NoisyNetwork::Point& g1 = net.point(0);
  net.points.push_back(
      {"E", g1.x_m + offset_m * std::cos(bearing), g1.y_m + offset_m * std::sin(bearing), true});
  const int e = static_cast<int>(net.points.size()) - 1;
  kelo_test::NoiseSource noise(11);
  NoisyNetwork::Station& first = net.stations[0];
  const double first_zero = net.bearing_gon(0, first.directions[0].to) - first.directions[0].value;
  net.add_direction(first, e, first_zero, 1 * noise.normal());
  net.add_distance(first, e, 0.05 * noise.normal());
  NoisyNetwork::Station from_e{e, {}, {}, {}};
  for (const int to : {0, 1, n}) net.add_direction(from_e, to, 123.4, 1 * noise.normal());
  net.stations.push_back(from_e);

  // E's lines state 1 cc and 0.05 mm: the lines to E, and every line of
  // E's own station (the last).
  std::string document = net.document(NoisyNetwork::Coordinates::full);
  const std::size_t own = document.find("<obs from=\"E\">");
  std::string stated;
  std::size_t begin = 0;
  for (std::size_t end; (end = document.find('\n', begin)) != std::string::npos; begin = end + 1) {
    std::string line = document.substr(begin, end - begin + 1);
    const std::size_t close = line.find("/>");
    if (close != std::string::npos && (line.find("to=\"E\"") != std::string::npos || begin > own))
      line.insert(close,
                  line.find("<distance") != std::string::npos ? " stdev=\"0.05\"" : " stdev=\"1\"");
    stated += line;
  }
  document = stated;
  const std::size_t parameters = document.find("<parameters") + 11;
  return document.insert(parameters, " sigma-act=\"apriori\"");
}

struct PseudoInverse {
  int defect = 0;
  std::vector<double> sd;  // of each unknown, m0 sqrt(Q(i, i))
};

// The weighted design A_w = diag(sqrt w) A with its columns scaled to unit
// length (S), A_s = U diag(sigma) V'; singular values below 1e-10 of the
// largest are the defect (the datum's lie at 1e-16, the kept ones above
// 1e-6). N^- = S^-1 V_k sigma_k^-2 V_k' S^-1 over the kept ones, the null
// space Z = S^-1 V_0, and the least norm over the constrained coordinates
// (weights s): T = I - Z (Z' s Z)^-1 Z' s, cofactors T N^- T'.
PseudoInverse pseudo_inverse(LocalNetwork& net) {
  Mat<> A;
  Vec<> b, w;
  net.project_equations(A, b, w);
  const std::size_t m = static_cast<std::size_t>(A.rows()), n = static_cast<std::size_t>(A.cols());
  Matrix As = dense_reference::zeros(m, n);
  Vector scale(n, 0);
  for (std::size_t i = 0; i < m; ++i)
    for (std::size_t j = 0; j < n; ++j) {
      As[i][j] = A(static_cast<int>(i) + 1, static_cast<int>(j) + 1) *
                 std::sqrt(w(static_cast<int>(i) + 1));
      scale[j] += As[i][j] * As[i][j];
    }
  for (double& s : scale) s = std::sqrt(s);
  for (auto& row : As)
    for (std::size_t j = 0; j < n; ++j) row[j] /= scale[j];
  Vector sigma;
  Matrix V;
  dense_reference::jacobi_svd(As, sigma, V);
  const double largest = *std::max_element(sigma.begin(), sigma.end());
  std::vector<std::size_t> kept, null;
  for (std::size_t k = 0; k < n; ++k) (sigma[k] > 1e-10 * largest ? kept : null).push_back(k);

  Matrix Ng = dense_reference::zeros(n, n), Z = dense_reference::zeros(n, null.size());
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = 0; j < n; ++j) {
      double sum = 0;
      for (const std::size_t k : kept) sum += V[i][k] * V[j][k] / (sigma[k] * sigma[k]);
      Ng[i][j] = sum / (scale[i] * scale[j]);
    }
    for (std::size_t k = 0; k < null.size(); ++k) Z[i][k] = V[i][null[k]] / scale[i];
  }
  Vector s(n, 0);
  for (std::size_t i = 0; i < n; ++i) {
    const char type = net.unknown_type(static_cast<int>(i) + 1);
    s[i] = type == 'X' || type == 'Y' ? 1 : 0;
  }
  Matrix T = dense_reference::identity(n);
  if (!null.empty()) {
    Matrix ZtS = dense_reference::transpose(Z);
    for (auto& row : ZtS)
      for (std::size_t i = 0; i < n; ++i) row[i] *= s[i];
    const Matrix inner = dense_reference::inverse(dense_reference::multiply(ZtS, Z));
    const Matrix P = dense_reference::multiply(Z, dense_reference::multiply(inner, ZtS));
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t j = 0; j < n; ++j) T[i][j] -= P[i][j];
  }
  const Matrix Q =
      dense_reference::multiply(T, dense_reference::multiply(Ng, dense_reference::transpose(T)));
  PseudoInverse reference;
  reference.defect = static_cast<int>(null.size());
  for (std::size_t i = 0; i < n; ++i) reference.sd.push_back(net.m_0() * std::sqrt(Q[i][i]));
  return reference;
}

TEST(ShortLineRank, AFreeGridWithAShortLineKeepsTheDefectOfItsDatum) {
  set_kelo_language(en);
  // The normal equations square a condition of up to 5e5: 1e-3 of the
  // standard deviations is theirs to lose. The envelope eliminates in its
  // profile order, E's unknowns beside G1's, and keeps fewer: some 1e-2 with
  // E at 1 mm and 1e-1 at 0.1 mm (a bound of what it does, not of what the
  // design matrix allows).
  const struct Case {
    int n;
    double offset_m;
    double envelope_share;
  } cases[] = {{3, 1e-4, 0.1}, {3, 1e-3, 1e-2}, {3, 1e-2, 1e-3},
               {5, 1e-4, 0.1}, {5, 1e-3, 1e-2}, {5, 1e-2, 1e-3}};
  for (const Case& c : cases) {
    const std::string document = grid_with_short_line(c.n, c.offset_m);
    SCOPED_TRACE(std::to_string(c.n) + " x " + std::to_string(c.n) + ", E at " +
                 std::to_string(c.offset_m * 1000) + " mm");
    for (const std::string solver : {"envelope", "cholesky", "gso", "svd"}) {
      SCOPED_TRACE(solver);
      LocalNetwork net;
      qdf_test::read(net, document);
      Acord2(net.points, net.observations).execute();
      net.set_algorithm(solver.c_str());
      const PseudoInverse reference = pseudo_inverse(net);
      ASSERT_EQ(reference.defect, 3);
      EXPECT_EQ(net.null_space(), 3);
      EXPECT_TRUE(net.removed_points.empty());
      ASSERT_EQ(static_cast<std::size_t>(net.sum_unknowns()), reference.sd.size());
      const double share = solver == "envelope" ? c.envelope_share : 1e-3;
      for (int i = 1; i <= net.sum_unknowns(); ++i) {
        const double sd = reference.sd[static_cast<std::size_t>(i - 1)];
        EXPECT_NEAR(net.unknown_stdev(i), sd, share * sd) << "unknown " << i;
      }
    }
  }
}

}  // namespace
