#include "numerics/lsq/dropped_motion.h"

#include <cmath>
#include <cstddef>

#include "numerics/core/design_rank_test.h"

namespace ZEF_kelo {

namespace {

// The ratio ||A v|| / ||S v|| of the null vector of the dropped unknown j,
// led by the design matrix to the least motion it leaves. A first ratio at
// or below `settled` is taken as it is: the steps only lower ||A v||, and
// ||S v|| moves little while v keeps its 1 at j.
double dropped_ratio(const DesignOperators& design, const std::vector<double>& scale, std::size_t j,
                     double settled) {
  const std::size_t n = scale.size();
  std::vector<double> v(n, 0.0), r(design.rows);
  // v = e_j - N^+ N e_j, with N e_j = A' a_j.
  v[j] = 1;
  design.product(v.data(), r.data());
  design.transposed_product(r.data(), v.data());
  design.solve(v.data());
  for (double& e : v) e = -e;
  v[j] = 1;
  const auto ratio = [&](double squares) {
    double columns = 0;
    for (std::size_t k = 0; k < n; ++k) columns += scale[k] * scale[k] * v[k] * v[k];
    return std::sqrt(squares / columns);
  };
  design.product(v.data(), r.data());
  double squares = 0;
  for (const double e : r) squares += e * e;
  if (ratio(squares) <= settled) return ratio(squares);
  // Where weak pivots left the factor short of half its digits, its own
  // corrections may stop far from the least motion; conjugate gradients
  // through A, with the factor as the preconditioner, reach it. The solve
  // holds every dropped unknown at 0, so v keeps its 1 at j and its 0 at
  // the others dropped.
  squares = solved_by_conjugate_gradients(
      v.data(), n, design.rows, [&](const double* u, double* out) { design.product(u, out); },
      [&](const double* u, double* out) { design.product(u, out); },
      [&](const double* residual, double* gradient) {
        design.transposed_product(residual, gradient);
      },
      [&](double* gradient) { design.solve(gradient); });
  return ratio(squares);
}

}  // namespace

double moved_motion_share() { return design_rank_share() / 16; }

bool drops_a_moved_motion(const DesignOperators& design, const std::vector<double>& scale,
                          const std::vector<bool>& kept) {
  const double share = moved_motion_share();
  for (std::size_t j = 0; j < kept.size(); ++j)
    if (!kept[j] && scale[j] > 0 && dropped_ratio(design, scale, j, share) > share) return true;
  return false;
}

}  // namespace ZEF_kelo
