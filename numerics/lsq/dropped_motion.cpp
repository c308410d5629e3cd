#include "numerics/lsq/dropped_motion.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "numerics/core/design_rank_test.h"

namespace ZEF_kelo {

namespace {

// The null vectors v = e(j) - N^+ N e(j) of the dropped unknowns j, with
// N e(j) = A' a(j): one vector of n values each.
std::vector<std::vector<double>> null_vectors(const DesignOperators& design,
                                              const std::vector<double>& scale,
                                              const std::vector<std::size_t>& columns) {
  const std::size_t n = scale.size();
  std::vector<std::vector<double>> v(columns.size(), std::vector<double>(n, 0.0));
  // Skipping the zeros of e(j) is exact only where no entry of A is
  // infinite or undefined, which finite column norms show.
  const bool finite =
      std::all_of(scale.begin(), scale.end(), [](double norm) { return std::isfinite(norm); });
  if (design.normal_columns && finite) {
    design.normal_columns(columns, v);
  } else {
    std::vector<double> r(design.rows);
    for (std::size_t m = 0; m < columns.size(); ++m) {
      v[m][columns[m]] = 1;
      design.product(v[m].data(), r.data());
      design.transposed_product(r.data(), v[m].data());
    }
  }
  if (design.solve_each) {
    std::vector<double*> each;
    for (std::vector<double>& x : v) each.push_back(x.data());
    design.solve_each(each);
  } else {
    for (std::vector<double>& x : v) design.solve(x.data());
  }
  for (std::size_t m = 0; m < columns.size(); ++m) {
    for (double& e : v[m]) e = -e;
    v[m][columns[m]] = 1;
  }
  return v;
}

// The ratio ||A v|| / ||S v|| of the null vector v of the dropped unknown,
// led by the design matrix to the least motion it leaves. A first ratio at
// or below `settled` is taken as it is: the steps only lower ||A v||, and
// ||S v|| moves little while v keeps its 1 at its own unknown.
double dropped_ratio(const DesignOperators& design, const std::vector<double>& scale,
                     std::vector<double>& v, double settled) {
  const std::size_t n = scale.size();
  std::vector<double> r(design.rows);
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
  // holds every dropped unknown at 0, so v keeps its 1 and its 0 at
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
  std::vector<std::size_t> dropped;
  for (std::size_t j = 0; j < kept.size(); ++j)
    if (!kept[j] && scale[j] > 0) dropped.push_back(j);
  // The null vectors of a few dropped unknowns at a time share the passes
  // over A and the factor; a network may drop many.
  constexpr std::size_t batch = 8;
  for (std::size_t from = 0; from < dropped.size(); from += batch) {
    const std::vector<std::size_t> columns(
        dropped.begin() + static_cast<std::ptrdiff_t>(from),
        dropped.begin() + static_cast<std::ptrdiff_t>(std::min(from + batch, dropped.size())));
    for (std::vector<double>& v : null_vectors(design, scale, columns))
      if (dropped_ratio(design, scale, v, share) > share) return true;
  }
  return false;
}

}  // namespace ZEF_kelo
