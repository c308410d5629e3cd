#pragma once

#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

namespace ZEF_kelo {

// Where eps * cond(N) of the normal equations nears 1 in their weakest
// direction, a solve with their factor leaves the solution off by about
// that share of its size (3 mm of a least norm of 7e8 mm at 0.17), far
// beyond what A itself determines (eps * cond(A)). Iterative refinement
// with the residual formed from A (the corrected seminormal equations)
// shrinks that error by the same share each step, down to A's own
// rounding: each step solves N d = A'(b - A x) with the factor and keeps
// what `project` leaves of d (the solution's own subspace: off the null
// vectors of a least norm, or off the unknowns the factor holds at 0).
// Steps are taken while each is at most half the one before; the first
// that is not shows the rounding level, and the refinement has settled
// where that lies below refinement_settled_share of x. False where it did
// not settle (the factor lost even the order of its weakest direction):
// the solution is then not to be written.
inline constexpr double refinement_settled_share = 1e-8;
inline constexpr int max_solution_refinements = 30;

// residual(x, r): r = b - A x (rows entries); gradient(r, g): g = A' r;
// solve(g): g = N_f^+ g in place; project(g): in place. x has n entries.
template <typename Residual, typename Gradient, typename Solve, typename Project>
bool refined_through_design(double* x, std::size_t n, std::size_t rows, Residual residual,
                            Gradient gradient, Solve solve, Project project) {
  const auto norm = [n](const double* v) {
    double sum = 0;
    for (std::size_t k = 0; k < n; ++k) sum += v[k] * v[k];
    return std::sqrt(sum);
  };
  std::vector<double> r(rows), d(n);
  double previous = std::numeric_limits<double>::infinity();
  for (int k = 0; k < max_solution_refinements; ++k) {
    residual(x, r.data());
    gradient(r.data(), d.data());
    solve(d.data());
    project(d.data());
    const double step = norm(d.data());
    const double size = norm(x);
    if (!(step <= previous / 2)) return step <= refinement_settled_share * size;
    for (std::size_t m = 0; m < n; ++m) x[m] += d[m];
    if (step <= std::numeric_limits<double>::epsilon() * size) return true;
    previous = step;
  }
  return previous <= refinement_settled_share * norm(x);
}

}  // namespace ZEF_kelo
