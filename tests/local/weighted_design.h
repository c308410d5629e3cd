#pragma once

// The weighted design matrix of a local network as it linearises it,
// worked out densely for the tests' references: A_w = diag(sqrt w) A and
// b_w = diag(sqrt w) b of its uncorrelated rows, and which unknowns are
// the datum (the coordinates of constrained points, whose least norm a
// free network takes).

#include <cmath>
#include <cstddef>
#include <vector>

#include "local/local_network.h"
#include "tests/numerics/dense_reference.h"

namespace kelo_test {

struct WeightedDesign {
  ZEF_kelo::dense_reference::Matrix Aw;
  ZEF_kelo::dense_reference::Vector bw;
  std::vector<bool> datum;
};

inline WeightedDesign weighted_design(ZEF_kelo::local::LocalNetwork& net) {
  ZEF_kelo::Mat<> A;
  ZEF_kelo::Vec<> b, w;
  net.project_equations(A, b, w);
  const std::size_t m = static_cast<std::size_t>(A.rows()), n = static_cast<std::size_t>(A.cols());
  WeightedDesign d{ZEF_kelo::dense_reference::zeros(m, n), ZEF_kelo::dense_reference::Vector(m),
                   std::vector<bool>(n)};
  for (std::size_t i = 0; i < m; ++i) {
    const int row = static_cast<int>(i) + 1;
    const double root = std::sqrt(w(row));
    for (std::size_t j = 0; j < n; ++j) d.Aw[i][j] = root * A(row, static_cast<int>(j) + 1);
    d.bw[i] = root * b(row);
  }
  for (std::size_t j = 0; j < n; ++j) {
    const int u = static_cast<int>(j) + 1;
    const char type = net.unknown_type(u);
    const ZEF_kelo::local::LocalPoint& p = net.points[net.unknown_pointid(u)];
    d.datum[j] = type == 'Z' ? p.constrained_z() : type != 'R' && p.constrained_xy();
  }
  return d;
}

}  // namespace kelo_test
