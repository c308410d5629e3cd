#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

namespace ZEF_kelo {

// How the solvers of the normal equations N = A'A decide that an unknown is
// dependent. Their factor only proposes it: what the elimination leaves of
// the unknown's diagonal (its pivot) is at most √ε of the row's scale (its
// diagonal, and each multiplier of the row squared times the diagonal of
// the multiplier's column: the first terms of ||S v||^2 below), so the
// cancellation may have eaten every digit, and the normal equations, whose
// condition is the square of A's, cannot tell a zero from a small pivot. A
// larger pivot has kept at least half its digits and stands.
//
// The design matrix decides. The factor proposes the null vector v of the
// unknown (v = 1 there and L'v = 0 at the unknowns eliminated before it, so
// that v'N v is the pivot); the unknown is dependent when ||A v|| lies at
// rounding level against ||A_s|| ||S v||, with S the norms of A's columns
// and A_s = A S^-1 A's columns at unit length (||A_s|| taken as 1, which it
// exceeds by no more than a small factor of the unknowns one observation
// joins). With each column on its own scale the decision is the same
// whatever the units of the unknowns and the weights of the observations;
// turning a point's axes changes the norms of its two columns by no more
// than their ratio, far less than the orders of magnitude between the two
// sides of the test. A true null vector comes out of the factor (corrected
// below) with ||A v|| about ε κ ||S v||, κ the condition of the columns A_s
// that it combines; a determined unknown leaves at least ||S v|| / κ. √ε
// separates the two for every κ below 1/√ε = 6.7e7.
//
// A proposal the design matrix refuses keeps its unknown, whose pivot is
// then ||A v||^2: the same number in exact arithmetic, computed without the
// cancellation that left the pivot at or below its rounding, even below 0.
inline double design_rank_share() {
  static const double share = std::sqrt(std::numeric_limits<double>::epsilon());
  return share;
}

// The share of its row's scale at or below which a pivot proposes its
// unknown as dependent, before the design matrix has refused any.
inline double pivot_proposal_share() { return design_rank_share(); }

// The proposals of one decomposition. A proposal that the design matrix
// refuses shows how near to dependent the columns taken so far are: its
// ratio rho = ||A v|| / ||S v|| bounds their condition from below by
// 1/rho, and the normal equations round every later pivot by about
// eps / rho^2 of its row's scale. A true dependence among those columns
// (a short line beside long ones, then the datum of a free network) may
// then keep a pivot of that rounding, far above sqrt(eps) of its row's
// scale, which the first share would take for a value. So the share grows
// to that rounding, with a margin, and the design matrix decides every
// pivot inside it. Proposals cost a null vector each and change nothing
// the design matrix refuses (beyond its pivot, then more exact), so the
// share stays where it was until a refusal shows the condition.
class DependenceProposals {
 public:
  explicit DependenceProposals(double first_share) : share_(first_share) {}

  double share() const { return share_; }
  // A proposed null vector that the design matrix refused (design_squares
  // = ||A v||^2 above sqrt(eps)^2 column_squares = ||S v||^2).
  void refused(double design_squares, double column_squares) {
    const double eps = std::numeric_limits<double>::epsilon();
    const double rounding = rounding_margin * eps * column_squares / design_squares;
    if (rounding > share_) share_ = std::min(largest_share, rounding);
  }

 private:
  static constexpr double rounding_margin = 16;
  // Where a refusal shows a rounding beyond this share, the normal
  // equations have lost nearly every digit of what follows: a true
  // dependence may keep a pivot of a tenth of its row's scale (E 0.1 mm
  // from G1 in a 300 m grid leaves 1.5e-2). Proposing every pivot would
  // cost a null vector per row; pivots above this share are a row's own.
  static constexpr double largest_share = 0.25;
  double share_;
};

// Whether a proposed null vector v is one: `design_squares` = ||A v||^2,
// `column_squares` = ||S v||^2 = sum over the unknowns of v_k^2 ||a_k||^2.
inline bool design_confirms_null(double design_squares, double column_squares) {
  const double share = design_rank_share();
  return design_squares <= share * share * column_squares;
}

// A null vector v that a factor of N = A'A gave, corrected by the design
// matrix (the seminormal equations, corrected) until it settles: the factor
// leaves v off by up to its condition (the square of A's) times the
// rounding, which may leave its residual far above its own rounding. Each
// correction is the least-squares step of A against the residual r, by the
// same factor (N delta = A' r), and shrinks the error by that factor's
// condition times the rounding. A true null vector's residual falls step
// by step to rounding level; a determined direction's stops at its
// singular value after a step or two. Corrections are taken while ||r||^2
// falls by at least half, at most max_design_corrections times. The first
// `free` of v's n entries are corrected (v keeps its unknown's 1).
// `residual(v, r)` sets r (rows entries) = A v; `step(r, delta)` sets the
// first `free` entries of delta to N^-1 A' r over those unknowns. Gives
// ||r||^2 of the v left.
inline constexpr int max_design_corrections = 32;

template <typename Residual, typename Step>
double corrected_by_design(double* v, std::size_t n, std::size_t free, std::size_t rows,
                           Residual residual, Step step) {
  std::vector<double> r(rows), delta(n), best(v, v + n);
  const auto squares_of = [&]() {
    residual(v, r.data());
    double squares = 0;
    for (const double e : r) squares += e * e;
    return squares;
  };
  double squares = squares_of();
  for (int k = 0; k < max_design_corrections && squares > 0 && free > 0; ++k) {
    step(r.data(), delta.data());
    for (std::size_t j = 0; j < free; ++j) v[j] -= delta[j];
    const double corrected = squares_of();
    if (!(squares - corrected > 0)) break;
    std::copy(v, v + n, best.begin());
    const bool slow = !(corrected <= squares / 2);
    squares = corrected;
    if (slow) break;
  }
  std::copy(best.begin(), best.end(), v);
  return squares;
}

// The least-squares solution x (n entries) of A x = b where the factor's
// own correction may not converge: conjugate gradients on the normal
// equations with the factor as the preconditioner, worked through A (the
// least-squares form, so that nothing squares A's condition beyond the
// factor). Each step minimises the sum of squares over all the directions
// taken so far, so it converges where the factor is too rough for each step
// to shrink the error alone, and as fast as the plain correction where it
// is not. Stops when the preconditioned gradient has fallen to rounding,
// or the sum of squares has not fallen for three steps; keeps the best x.
// `residual(v, r)` sets r = A v - b, `product(v, r)` r = A v, `gradient(r,
// g)` g = A' r, `solve(g)` g = N^+ g by the factor (0 at the unknowns it
// holds at 0). Gives ||A x - b||^2.
template <typename Residual, typename Product, typename Gradient, typename Solve>
double solved_by_conjugate_gradients(double* x, std::size_t n, std::size_t rows, Residual residual,
                                     Product product, Gradient gradient, Solve solve) {
  const double eps = std::numeric_limits<double>::epsilon();
  std::vector<double> e(rows), q(rows), g(n), z(n), p(n), best(x, x + n);
  const auto sum_of_squares = [&]() {
    residual(x, e.data());
    double sum = 0;
    for (const double v : e) sum += v * v;
    return sum;
  };
  const auto preconditioned = [&]() {
    gradient(e.data(), g.data());
    std::copy(g.begin(), g.end(), z.begin());
    solve(z.data());
    double gz = 0;
    for (std::size_t k = 0; k < n; ++k) gz += g[k] * z[k];
    return gz;
  };
  double least = sum_of_squares();
  double gamma = preconditioned();
  const double first_gamma = gamma;
  for (std::size_t k = 0; k < n; ++k) p[k] = -z[k];
  const std::size_t max_steps = 4 * n + 16;
  int stalled = 0;
  for (std::size_t step = 0; step < max_steps && stalled < 3; ++step) {
    if (!(gamma > eps * eps * first_gamma) || !std::isfinite(gamma)) break;
    product(p.data(), q.data());
    double qq = 0;
    for (const double v : q) qq += v * v;
    if (!(qq > 0)) break;
    const double alpha = gamma / qq;
    for (std::size_t k = 0; k < n; ++k) x[k] += alpha * p[k];
    const double squares = sum_of_squares();
    if (squares < least) {
      least = squares;
      std::copy(x, x + n, best.begin());
      stalled = 0;
    } else {
      ++stalled;
    }
    const double next = preconditioned();
    const double beta = next / gamma;
    gamma = next;
    for (std::size_t k = 0; k < n; ++k) p[k] = -z[k] + beta * p[k];
  }
  std::copy(best.begin(), best.end(), x);
  return least;
}

}  // namespace ZEF_kelo
