#include "numerics/lsq/least_norm_rounding.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "numerics/kernels/vectors.h"

namespace ZEF_kelo {

LeastNormRounding LeastNormRounding::of_dense_design(const double* A, std::size_t rows,
                                                     std::size_t cols, const double* q_s_x,
                                                     const double* residuals,
                                                     const std::size_t* nonzero_start,
                                                     const int* nonzero_column) {
  std::vector<double> ay(cols, 0.0), ar(cols, 0.0);
  const int n = static_cast<int>(cols);
  for (std::size_t i = 0; i < rows; ++i) {
    const double* row = A + i * cols;
    const double yi = std::abs(kernels::dot(row, q_s_x, n));
    const double ri = std::abs(residuals[i]);
    const auto add = [&](std::size_t k) {
      ay[k] += std::abs(row[k]) * yi;
      ar[k] += std::abs(row[k]) * ri;
    };
    if (nonzero_start != nullptr && std::isfinite(yi) && std::isfinite(ri)) {
      for (std::size_t e = nonzero_start[i]; e < nonzero_start[i + 1]; ++e)
        add(static_cast<std::size_t>(nonzero_column[e] - 1));
    } else {
      for (std::size_t k = 0; k < cols; ++k) add(k);
    }
  }
  return LeastNormRounding(std::move(ay), std::move(ar));
}

bool LeastNormRounding::outlasts(const LeastNorm& least_norm) const {
  constexpr double unit = 1;
  const std::size_t n = through_null_.size(), defect = least_norm.defect;
  const std::vector<double>& ay = through_null_;
  const std::vector<double>& ar = through_residuals_;
  std::vector<double> moved(defect, 0.0);  // |G'| |A'| |y|
  for (std::size_t j = 0; j < defect; ++j)
    for (std::size_t k = 0; k < n; ++k) moved[j] += std::abs(least_norm.null(k, j)) * ay[k];
  const double eps = std::numeric_limits<double>::epsilon() / 2;
  // |q(k, l)| <= sqrt(q(k, k) q(l, l)) for cofactors: a bound in n
  // cofactors, twice over and with their rounding, decides most unknowns
  // without a row of them.
  std::vector<double> root(n);
  double widest = 0;
  for (std::size_t l = 0; l < n; ++l) {
    const double q = least_norm.cofactor(l);
    root[l] = std::sqrt(std::max(q, 0.0));
    widest = std::max(widest, std::abs(q));
  }
  double through_roots = 0, through_rounding = 0;
  for (std::size_t l = 0; l < n; ++l) {
    through_roots += root[l] * ar[l];
    through_rounding += ar[l];
  }
  constexpr double cofactor_rounding = 1e-10;
  std::vector<double> row;
  for (std::size_t k = 0; k < n; ++k) {
    double bound = 0;
    for (std::size_t j = 0; j < defect; ++j) bound += std::abs(least_norm.null(k, j)) * moved[j];
    const double above = root[k] * through_roots + cofactor_rounding * widest * through_rounding;
    if (2 * eps * (bound + above) <= unit) continue;
    least_norm.cofactor_row(k, row);
    for (std::size_t l = 0; l < n; ++l) bound += std::abs(row[l]) * ar[l];
    if (!(eps * bound <= unit)) return false;
  }
  return true;
}

}  // namespace ZEF_kelo
