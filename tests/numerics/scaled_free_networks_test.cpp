// Free networks whose weights span 1e-8 to 1e9: the defect and the
// cofactors of every solver against the dense pseudo-inverse of the test's
// own reference. A rank decision must not depend on units and weights:
// scaling all weights, or one unknown, by a power of ten changes neither the
// defect nor, beyond rounding, any result; one observation far heavier than
// the rest (a calibrated baseline, an azimuth of 0.1 cc over 0.68 m) leaves
// the defect as the geometry makes it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "numerics/lsq/adj.h"
#include "tests/numerics/dense_reference.h"
#include "tests/numerics/least_squares_problems.h"

namespace ZEF_kelo {
namespace {

using dense_reference::MinimumNorm;
using dense_reference::Reference;
using test_problems::Problem;
using test_problems::Row;

constexpr double rho = 636.6197723675814;  // cc per mm at 1 m

// A network in the shape of the g3 model's: the unknowns are X, Y, Z of
// three points in millimetres (P1 1..3, P3 4..6, P4 7..9); two vectors from
// P4 with correlated 3 x 3 covariances, a distance P3 - P1 of 98 km and an
// azimuth P4 - P1 over 0.68 m taken as the bearing in the X-Y plane, in cc
// with a variance of 0.01 cc^2 (weight 100 on coefficients of about
// 940 cc/mm). The vectors alone fix the points relative to each other: the
// defect is the three shifts.
Problem vector_network() {
  const double xyz[3][3] = {{59051.529429, 5273699.537332, -3577045.882190},
                            {-33257.095427, 5258268.000638, -3607567.980626},
                            {59052.213040, 5273699.558971, -3577045.880858}};
  Problem p;
  p.name = "vector network";
  p.cols = 9;
  const auto column = [](int point, int axis) { return 3 * point + axis + 1; };
  const auto add_vector = [&](int from, int to, std::vector<double> band) {
    for (int axis = 0; axis < 3; ++axis) {
      p.rows.push_back({{column(from, axis), -1.0}, {column(to, axis), 1.0}});
      p.rhs.push_back(0.1 * (axis + 1));
    }
    p.blocks.push_back({3, 2, std::move(band)});
  };
  add_vector(2, 0, {3.2388, 0.32388, 0, 3.2388, -0.64777, 6.4777});
  add_vector(2, 1, {0.40053, 0.040053, 0, 0.40053, -0.080107, 0.80107});
  {
    double d[3], s = 0;
    for (int k = 0; k < 3; ++k) {
      d[k] = xyz[0][k] - xyz[1][k];
      s += d[k] * d[k];
    }
    s = std::sqrt(s);
    Row r;
    for (int k = 0; k < 3; ++k) {
      r.emplace_back(column(1, k), -d[k] / s);
      r.emplace_back(column(0, k), d[k] / s);
    }
    p.rows.push_back(r);
    p.rhs.push_back(3.0);
    p.blocks.push_back({1, 0, {116.17}});
  }
  {
    // d(atan2(dy, dx)) in cc per mm: rho / h^2 (-dy, dx) in metres.
    const double dx = xyz[0][0] - xyz[2][0], dy = xyz[0][1] - xyz[2][1];
    const double f = rho / (dx * dx + dy * dy);
    p.rows.push_back({{column(2, 0), f * dy},
                      {column(2, 1), -f * dx},
                      {column(0, 0), -f * dy},
                      {column(0, 1), f * dx}});
    p.rhs.push_back(0.05);
    p.blocks.push_back({1, 0, {1e-2}});
  }
  for (int axis = 0; axis < 3; ++axis) {
    std::vector<double> shift(9, 0.0);
    for (int point = 0; point < 3; ++point)
      shift[static_cast<std::size_t>(column(point, axis) - 1)] = 1;
    p.null_space.push_back(shift);
  }
  return p;
}

// A free plane network in the shape of the local model's: 3 x 3 points with
// directions and distances, the datum by the least norm over the
// coordinates.
Problem plane_network() {
  std::mt19937 rng(49);
  Problem p = test_problems::plane(3, false, false, 1, rng);
  p.name = "plane network";
  for (int u = 1; u <= 18; ++u) p.subset.push_back(u);
  return p;
}

// The variance of a row (from 0) of an uncorrelated block times the factor.
void scale_row_variance(Problem& p, std::size_t row, double factor) {
  std::size_t first = 0;
  for (auto& b : p.blocks) {
    const std::size_t n = static_cast<std::size_t>(b.dim);
    if (row < first + n) {
      ASSERT_EQ(b.width, 0) << "a row of an uncorrelated block";
      b.band[row - first] *= factor;
      return;
    }
    first += n;
  }
  FAIL() << "no row " << row;
}

struct Variant {
  const char* name;
  double weights;        // every weight times this
  double heavy_weight;   // the heavy row's weight times this besides
  double unknown_scale;  // the column of the scaled unknown times this
  double tolerance;      // of the cofactors, relative
};

struct Network {
  Problem problem;
  // A row of an uncorrelated block that a variant may make heavier, and an
  // unknown outside the datum's subset whose units a variant may change
  // (from 1); each 0 where the network takes no such variant.
  std::size_t heavy_row;
  int scaled_unknown;
};

Problem variant_of(const Network& network, const Variant& v) {
  Problem p = network.problem;
  for (auto& b : p.blocks)
    for (double& e : b.band) e /= v.weights;
  if (v.heavy_weight != 1) scale_row_variance(p, network.heavy_row, 1 / v.heavy_weight);
  if (v.unknown_scale != 1) {
    // A column c times larger is the unknown in units c times larger: the
    // null vectors take 1/c there.
    const int u = network.scaled_unknown;
    for (Row& r : p.rows)
      for (auto& e : r)
        if (e.first == u) e.second *= v.unknown_scale;
    for (auto& z : p.null_space) z[static_cast<std::size_t>(u - 1)] /= v.unknown_scale;
  }
  return p;
}

TEST(ScaledFreeNetworks, EverySolverFindsTheDefectAndCofactorsOfThePseudoInverse) {
  const Variant variants[] = {
      {"weights 1e-8", 1e-8, 1, 1, 1e-7},
      {"weights 1e-4", 1e-4, 1, 1, 1e-7},
      {"weights 1", 1, 1, 1, 1e-7},
      {"weights 1e4", 1e4, 1, 1, 1e-7},
      {"weights 1e9", 1e9, 1, 1, 1e-7},
      // A baseline of a micrometre among millimetres: the normal equations
      // are a million times worse conditioned, and resolve less of the
      // cofactors.
      {"one row 1e6 times heavier", 1, 1e6, 1, 1e-6},
      {"one row 1e6 times heavier, weights 1e-8", 1e-8, 1e6, 1, 1e-6},
      {"one row 1e6 times heavier, weights 1e9", 1e9, 1e6, 1, 1e-6},
      {"an unknown in 1e4 times larger units", 1, 1, 1e4, 1e-7},
      {"an unknown in 1e4 times smaller units", 1, 1, 1e-4, 1e-7},
  };
  // The vector network carries its heavy row already (the azimuth, some
  // 1e8 times the weight of the vectors on its unknowns); its datum is over
  // all unknowns. The plane network's first distance is made heavier, and
  // its first orientation (cc) changes its units.
  const Problem plane = plane_network();
  std::size_t first_distance = 0;
  while (plane.rows[first_distance].size() != 4 ||
         std::any_of(plane.rows[first_distance].begin(), plane.rows[first_distance].end(),
                     [](const auto& e) { return e.first > 18; }))
    ++first_distance;
  const Network networks[] = {{vector_network(), 0, 0}, {plane, first_distance, 19}};

  for (const Network& network : networks) {
    for (const Variant& v : variants) {
      if ((v.heavy_weight != 1 && network.heavy_row == 0) ||
          (v.unknown_scale != 1 && network.scaled_unknown == 0))
        continue;
      const Problem p = variant_of(network, v);
      const Reference ref = dense_reference::reference(p, MinimumNorm::projected);
      const auto input = p.input();
      for (const Adj::algorithm alg : {Adj::envelope, Adj::gso, Adj::svd, Adj::cholesky}) {
        const std::string who =
            std::string(p.name) + ", " + v.name + ", algorithm " + std::to_string(alg);
        Adj adj;
        adj.set_algorithm(alg);
        adj.init(input.get());
        const int defect = adj.defect();
        EXPECT_EQ(defect, ref.defect) << who;
        if (defect != ref.defect) continue;
        EXPECT_NEAR(adj.rtr(), ref.rtr, 1e-6 * ref.rtr) << who;
        for (int i = 1; i <= p.cols; ++i)
          for (int j = i; j <= p.cols; ++j) {
            const double expected =
                ref.Qxx[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(j - 1)];
            const double scale = std::sqrt(
                ref.Qxx[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(i - 1)] *
                ref.Qxx[static_cast<std::size_t>(j - 1)][static_cast<std::size_t>(j - 1)]);
            EXPECT_NEAR(adj.q_xx(i, j), expected, v.tolerance * scale)
                << who << " q_xx " << i << ", " << j;
          }
      }
    }
  }
}

}  // namespace
}  // namespace ZEF_kelo
