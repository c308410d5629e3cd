// Adjusted observations of the g3 model in the space they were measured in,
// and the graph of its points.
#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "g3/model.h"
#include "g3_fixtures.h"
#include "numerics/lsq/adj.h"

namespace ZEF_kelo {
namespace {

using g3_test::add_cluster;
using g3_test::vector;
using Matrix3 = double[3][3];

// The inverse of a 3 x 3 matrix by its adjugate over its determinant.
void invert(const Matrix3 a, Matrix3 inverse) {
  const double det = a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
                     a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
                     a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      // The cofactor of a(j, i), from the rows and columns cyclically after.
      const int r1 = (j + 1) % 3, r2 = (j + 2) % 3, c1 = (i + 1) % 3, c2 = (i + 2) % 3;
      inverse[i][j] = (a[r1][c1] * a[r2][c2] - a[r1][c2] * a[r2][c1]) / det;
    }
}

// One cluster holding one vector with the full covariance c (mm^2).
void add_vector(g3::Model& m, std::unique_ptr<g3::Vector> v, const Matrix3 c) {
  g3::ObsCluster* cluster = add_cluster(m, 1.0, std::move(v));
  cluster->covariance_matrix.reset(3, 2);
  for (int i = 0; i < 3; ++i)
    for (int j = i; j < 3; ++j) cluster->covariance_matrix(i + 1, j + 1) = c[i][j];
  cluster->update();
}

// A and B fixed, P free and observed from each by a vector whose components
// are correlated. P's position is the weighted mean of the two, with the
// covariance (C1^-1 + C2^-1)^-1; each adjusted vector (P less a known point)
// has that covariance too, times the variance factor.
TEST(G3CorrelatedVectors, AdjustedVectorsOfOnePointHaveTheCovarianceOfTheMean) {
  const Matrix3 c1 = {{4, 2.4, 1.2}, {2.4, 9, 3.6}, {1.2, 3.6, 16}};
  const Matrix3 c2 = {{9, -5.4, 0}, {-5.4, 4, 0.5}, {0, 0.5, 1}};
  Matrix3 w1, w2, w, mean;
  invert(c1, w1);
  invert(c2, w2);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) w[i][j] = w1[i][j] + w2[i][j];
  invert(w, mean);

  for (const Adj::algorithm solver : {Adj::envelope, Adj::gso, Adj::svd, Adj::cholesky}) {
    SCOPED_TRACE(solver);
    g3::Model m;
    g3::Point* a = m.get_point("A");
    a->set_xyz(4000000, 1000000, 4850000);
    a->set_fixed_position();
    g3::Point* b = m.get_point("B");
    b->set_xyz(4000300, 1000200, 4849800);
    b->set_fixed_position();
    m.get_point("P")->set_free_position();
    add_vector(m, vector("A", "P", 100.003, 50.002, -20.004), c1);
    add_vector(m, vector("B", "P", -199.998, -149.996, 180.005), c2);
    m.adj->set_algorithm(solver);
    m.update_adjustment();
    ASSERT_TRUE(m.check_adjustment());
    EXPECT_TRUE(m.graph_is_connected());
    ASSERT_EQ(m.dm_rows, 6);
    ASSERT_GT(m.variance_factor, 0);
    for (int v = 0; v < 2; ++v)
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
          const double expected = m.variance_factor * mean[i][j];
          EXPECT_NEAR(m.cov_bb(3 * v + i + 1, 3 * v + j + 1), expected,
                      1e-9 * (1 + std::abs(expected)))
              << "vector " << v << ", " << i << ", " << j;
        }
    std::ostringstream out;
    m.write_xml_adjustment_results(out);
    std::ostringstream dy;
    dy.setf(std::ios::fixed);
    dy.precision(3);
    dy << "<dy-stdev-adj>" << std::setw(8) << std::sqrt(m.variance_factor * mean[1][1]);
    EXPECT_NE(out.str().find(dy.str()), std::string::npos) << dy.str();
  }
}

struct GraphCase {
  const char* name;
  std::vector<std::pair<const char*, const char*>> vectors;
  bool connected;
};

// Points are joined by the observations that name them, a known point like
// any other: P and Q hung on A alone are one group with it.
TEST(G3CorrelatedVectors, GraphJoinsThePointsThatObservationsName) {
  const GraphCase cases[] = {
      {"P and Q hung on A", {{"A", "P"}, {"A", "Q"}}, true},
      {"P on A, Q on B", {{"A", "P"}, {"B", "Q"}}, false},
      {"P on A and B, Q on B", {{"A", "P"}, {"B", "P"}, {"B", "Q"}}, true},
  };
  for (const GraphCase& c : cases) {
    SCOPED_TRACE(c.name);
    g3::Model m;
    const double xyz[4][3] = {{4000000, 1000000, 4850000},
                              {4000300, 1000200, 4849800},
                              {4000100, 1000050, 4849980},
                              {4000150, 1000300, 4849900}};
    const char* ids[4] = {"A", "B", "P", "Q"};
    for (int k = 0; k < 4; ++k) {
      g3::Point* p = m.get_point(ids[k]);
      p->set_xyz(xyz[k][0], xyz[k][1], xyz[k][2]);
      if (k < 2)
        p->set_fixed_position();
      else
        p->set_free_position();
    }
    auto at = [&](const char* id) {
      int k = 0;
      while (std::string(ids[k]) != id) ++k;
      return k;
    };
    for (const auto& [from, to] : c.vectors) {
      const int f = at(from), t = at(to);
      add_cluster(m, 4.0,
                  vector(from, to, xyz[t][0] - xyz[f][0] + 0.002, xyz[t][1] - xyz[f][1] - 0.001,
                         xyz[t][2] - xyz[f][2] + 0.003));
    }
    m.update_adjustment();
    EXPECT_EQ(m.graph_is_connected(), c.connected);
  }
}

}  // namespace
}  // namespace ZEF_kelo
