#include "numerics/lsq/weak_direction_correction.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

namespace ZEF_kelo {

namespace {

using Column = std::vector<double>;

// Above this eps * cond(N) (as the first inverse iteration bounds it) the
// solution takes the step along the weakest direction: A's residual
// gives that component where the right-hand side of the normal equations
// lost its digits.
constexpr double stepped_share = 1e-7;
// Above this the factor's inverse may have lost a millionth in the
// weakest directions (the relative error is eps * cond(N) times a factor
// of order one): a block of them is measured with A.
constexpr double measured_share = 1e-5;
// The least relative error of the factor's inverse in the weakest direction
// that is mended: a millionth, far below what a standard deviation shows.
constexpr double mended_error = 1e-6;
// Above this eps * cond(N) in the weakest direction the factor keeps not
// even the order of its inverse there, and what its rounding spreads
// beside the weak directions reaches a per cent of the cofactors.
constexpr double lost_share = 10;
// Above this eps * cond(N) in the weakest direction the cofactors are
// refined with the design matrix (refines_cofactors).
constexpr double refined_share = 1;
// Above this eps * cond(N) (as the first inverse iteration bounds it) the
// solution is refined through A (refines_solution). Below it, on generated
// g3 networks, the refinement moved no coordinate by 1e-5 mm; above it the
// factor's solve left up to 3 mm on a least norm of 7e8 mm (at 0.16).
constexpr double refined_solution_share = 1e-3;
// A refinement has settled once its step is this share of what it refines
// (about a tenth of the step at the contraction seen, 0.3-0.5); it gives
// up after max_refinements steps.
constexpr double settled_step = 1e-8;
constexpr int max_refinements = 60;
constexpr std::size_t block_size = 6;
constexpr int check_steps = 4;
constexpr int block_steps = 10;
constexpr int power_steps = 8;
// A Ritz direction is corrected only when its inverse eigenvalue is this
// many times that of the block's last: after block_steps inverse
// iterations it is then invariant to about 10^-block_steps, and B^-1 on it
// is N^-1 there, not just its Rayleigh quotient.
constexpr double settled_ratio = 10;

double dot(const Column& u, const Column& v) {
  double sum = 0;
  for (std::size_t i = 0; i < u.size(); ++i) sum += u[i] * v[i];
  return sum;
}

double normalize(Column& u) {
  const double norm = std::sqrt(dot(u, u));
  if (norm > 0)
    for (double& e : u) e /= norm;
  return norm;
}

// A start that is the same on every platform and has no special direction.
Column start_vector(std::size_t n, std::uint64_t seed, const std::vector<double>& scale) {
  Column x(n);
  std::uint64_t state = seed * 0x9E3779B97F4A7C15ULL + 1;
  for (std::size_t i = 0; i < n; ++i) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    x[i] = scale[i] > 0 ? double(state >> 11) / double(1ULL << 53) - 0.5 : 0.0;
  }
  return x;
}

// The unknowns the factor kept (a scale above 0).
std::size_t independent_count(const std::vector<double>& scale) {
  return static_cast<std::size_t>(
      std::count_if(scale.begin(), scale.end(), [](double s) { return s > 0; }));
}

// x <- S N^+ S x: the inverse of the scaled normal equations.
void scaled_solve(Column& x, const std::vector<double>& scale, const DesignOperators& design) {
  for (std::size_t i = 0; i < x.size(); ++i) x[i] *= scale[i];
  design.solve(x.data());
  for (std::size_t i = 0; i < x.size(); ++i) x[i] *= scale[i];
}

// A S^-1 x, by observation.
Column scaled_product(const Column& x, const std::vector<double>& scale,
                      const DesignOperators& design) {
  Column u(x.size(), 0.0);
  for (std::size_t i = 0; i < x.size(); ++i)
    if (scale[i] > 0) u[i] = x[i] / scale[i];
  Column r(design.rows);
  design.product(u.data(), r.data());
  return r;
}

// The largest eigenvalue of S^-1 N S^-1 by power iteration with A (a lower
// bound, close enough for a limit on the order of eps * cond).
double largest_eigenvalue(const std::vector<double>& scale, const DesignOperators& design) {
  Column x = start_vector(scale.size(), 7, scale);
  double largest = 0;
  for (int step = 0; step < power_steps && normalize(x) > 0; ++step) {
    const Column r = scaled_product(x, scale, design);
    largest = std::max(largest, dot(r, r));
    design.transposed_product(r.data(), x.data());
    for (std::size_t i = 0; i < x.size(); ++i) x[i] = scale[i] > 0 ? x[i] / scale[i] : 0.0;
  }
  return largest;
}

// Orthonormal columns, twice over: the second pass takes what rounding left.
void orthonormalize(std::vector<Column>& block) {
  for (std::size_t j = 0; j < block.size(); ++j)
    for (int pass = 0; pass < 2; ++pass) {
      for (std::size_t i = 0; i < j; ++i) {
        const double t = dot(block[i], block[j]);
        for (std::size_t k = 0; k < block[j].size(); ++k) block[j][k] -= t * block[i][k];
      }
      normalize(block[j]);
    }
}

// Eigenvalues and vectors of the symmetric k x k matrix T (row-major) by
// cyclic Jacobi rotations; W's columns are the vectors.
void symmetric_eigen(std::vector<double>& T, std::size_t k, std::vector<double>& W) {
  W.assign(k * k, 0.0);
  for (std::size_t i = 0; i < k; ++i) W[i * k + i] = 1;
  for (int sweep = 0; sweep < 50; ++sweep) {
    double off = 0, diag = 0;
    for (std::size_t p = 0; p < k; ++p) {
      diag += T[p * k + p] * T[p * k + p];
      for (std::size_t q = p + 1; q < k; ++q) off += T[p * k + q] * T[p * k + q];
    }
    if (off <= 1e-32 * diag) return;
    for (std::size_t p = 0; p < k; ++p)
      for (std::size_t q = p + 1; q < k; ++q) {
        const double apq = T[p * k + q];
        if (apq == 0) continue;
        const double theta = (T[q * k + q] - T[p * k + p]) / (2 * apq);
        const double t =
            (theta >= 0 ? 1.0 : -1.0) / (std::abs(theta) + std::sqrt(theta * theta + 1));
        const double c = 1 / std::sqrt(t * t + 1), s = t * c;
        for (std::size_t r = 0; r < k; ++r) {  // columns p, q
          const double rp = T[r * k + p], rq = T[r * k + q];
          T[r * k + p] = c * rp - s * rq;
          T[r * k + q] = s * rp + c * rq;
        }
        for (std::size_t r = 0; r < k; ++r) {  // rows p, q
          const double pr = T[p * k + r], qr = T[q * k + r];
          T[p * k + r] = c * pr - s * qr;
          T[q * k + r] = s * pr + c * qr;
        }
        for (std::size_t r = 0; r < k; ++r) {
          const double wp = W[r * k + p], wq = W[r * k + q];
          W[r * k + p] = c * wp - s * wq;
          W[r * k + q] = s * wp + c * wq;
        }
      }
  }
}

// The inverse of the symmetric positive definite k x k matrix B by its
// Cholesky factor; false where B is not positive definite.
bool spd_inverse(const std::vector<double>& B, std::size_t k, std::vector<double>& inverse) {
  std::vector<double> L(k * k, 0.0);
  for (std::size_t j = 0; j < k; ++j) {
    double d = B[j * k + j];
    for (std::size_t m = 0; m < j; ++m) d -= L[j * k + m] * L[j * k + m];
    if (!(d > 0)) return false;
    L[j * k + j] = std::sqrt(d);
    for (std::size_t i = j + 1; i < k; ++i) {
      double e = B[i * k + j];
      for (std::size_t m = 0; m < j; ++m) e -= L[i * k + m] * L[j * k + m];
      L[i * k + j] = e / L[j * k + j];
    }
  }
  inverse.assign(k * k, 0.0);
  for (std::size_t c = 0; c < k; ++c) {
    Column y(k, 0.0);
    for (std::size_t i = 0; i < k; ++i) {
      double e = i == c ? 1.0 : 0.0;
      for (std::size_t m = 0; m < i; ++m) e -= L[i * k + m] * y[m];
      y[i] = e / L[i * k + i];
    }
    for (std::size_t i = k; i-- > 0;) {
      double e = y[i];
      for (std::size_t m = i + 1; m < k; ++m) e -= L[m * k + i] * y[m];
      y[i] = e / L[i * k + i];
    }
    for (std::size_t i = 0; i < k; ++i) inverse[i * k + c] = y[i];
  }
  return true;
}

}  // namespace

WeakDirectionCorrection::WeakDirectionCorrection(const std::vector<double>& scale,
                                                 const DesignOperators& design) {
  const std::size_t independent = independent_count(scale);
  if (independent == 0) return;
  Column x = start_vector(scale.size(), 1, scale);
  double growth = 0;
  for (int step = 0; step < check_steps; ++step) {
    if (!(normalize(x) > 0)) return;
    scaled_solve(x, scale, design);
    growth = std::sqrt(dot(x, x));
  }
  if (!std::isfinite(growth)) return;
  const double largest = largest_eigenvalue(scale, design);
  const double share = std::numeric_limits<double>::epsilon() * largest * growth;
  refines_solution_ = share > refined_solution_share;
  if (!(share > stepped_share)) return;
  normalize(x);
  if (!(share > measured_share)) {
    keep({std::move(x)}, scale, design);
    return;
  }
  std::vector<Column> block{std::move(x)};
  const std::size_t k = std::min(block_size, independent);
  for (std::size_t j = 1; j < k; ++j) block.push_back(start_vector(scale.size(), 1 + j, scale));
  measure(scale, design, std::move(block), largest);
}

// The directions (orthonormal in the scaled unknowns) in the unknowns' own
// units, A on them, and B^-1; false where B is not positive definite (A
// does not determine them: nothing is kept).
bool WeakDirectionCorrection::keep(std::vector<std::vector<double>> scaled,
                                   const std::vector<double>& scale,
                                   const DesignOperators& design) {
  const std::size_t c = scaled.size();
  for (Column& v : scaled) {
    moved_.push_back(scaled_product(v, scale, design));
    for (std::size_t m = 0; m < v.size(); ++m) v[m] = scale[m] > 0 ? v[m] / scale[m] : 0.0;
  }
  directions_ = std::move(scaled);
  std::vector<double> B(c * c);
  for (std::size_t i = 0; i < c; ++i)
    for (std::size_t j = 0; j < c; ++j) B[i * c + j] = dot(moved_[i], moved_[j]);
  if (c > 0 && spd_inverse(B, c, inverse_)) return true;
  directions_.clear();
  moved_.clear();
  return false;
}

void WeakDirectionCorrection::measure(const std::vector<double>& scale,
                                      const DesignOperators& design,
                                      std::vector<std::vector<double>> block, double largest) {
  const std::size_t k = block.size();
  const std::size_t independent = independent_count(scale);
  orthonormalize(block);
  for (int step = 0; step < block_steps; ++step) {
    for (Column& y : block) scaled_solve(y, scale, design);
    orthonormalize(block);
  }
  // Rayleigh-Ritz of S N_f^+ S on the block.
  std::vector<double> T(k * k);
  for (std::size_t j = 0; j < k; ++j) {
    Column z = block[j];
    scaled_solve(z, scale, design);
    for (std::size_t i = 0; i < k; ++i) T[i * k + j] = dot(block[i], z);
  }
  for (std::size_t i = 0; i < k; ++i)
    for (std::size_t j = 0; j < i; ++j)
      T[i * k + j] = T[j * k + i] = (T[i * k + j] + T[j * k + i]) / 2;
  std::vector<double> W;
  symmetric_eigen(T, k, W);
  std::vector<std::size_t> order(k);
  for (std::size_t j = 0; j < k; ++j) order[j] = j;
  std::sort(order.begin(), order.end(),
            [&](std::size_t a, std::size_t b) { return T[a * k + a] > T[b * k + b]; });
  const double last = T[order[k - 1] * k + order[k - 1]];
  const double eps = std::numeric_limits<double>::epsilon();
  lost_digits_ = eps * largest * T[order[0] * k + order[0]] > lost_share;
  std::vector<double> theta;
  std::vector<Column> weakest;
  for (const std::size_t j : order) {
    const double t = T[j * k + j];
    // A lone block (every independent unknown in it) is invariant whole.
    const bool settled = k == independent || t >= settled_ratio * last;
    if (!(eps * largest * t > measured_share) || !settled) break;
    Column v(scale.size(), 0.0);
    for (std::size_t i = 0; i < k; ++i)
      for (std::size_t m = 0; m < v.size(); ++m) v[m] += W[i * k + j] * block[i][m];
    weakest.push_back(std::move(v));
    theta.push_back(t);
  }
  if (!keep(std::move(weakest), scale, design)) return;
  const double lambda = dot(moved_[0], moved_[0]);
  // |theta B - 1| of the weakest direction: the relative error of the
  // factor's cofactors there. A factor that kept its digits keeps its
  // cofactors: the term through A would only add A's own rounding.
  if (!(std::abs(theta[0] * lambda - 1) > mended_error)) return;
  const std::size_t c = directions_.size();
  correction_ = inverse_;
  for (std::size_t i = 0; i < c; ++i) correction_[i * c + i] -= theta[i];
  refines_cofactors_ = eps * largest * theta[0] > refined_share;
}

// With P = I - U B^-1 U' N, N^-1 = U B^-1 U' + P N^-1 P' exactly, and P
// takes out every error of the factor's inverse of the form U c' or c U'
// (what its weak directions spread). With G = N_f^+ N U the term that the
// factor's inverse Z gains is U (B^-1 + B^-1 (U'N G) B^-1) U' - U B^-1 G' -
// G B^-1 U' (it is 0 where G = U); without G, U (B^-1 - diag(theta)) U'.
void WeakDirectionCorrection::project_off(const DesignOperators& design) {
  if (!mends_cofactors()) return;
  const std::size_t c = directions_.size();
  const std::size_t n = directions_[0].size();
  if (refines_cofactors_) {
    normal_.assign(c, Column(n));
    for (std::size_t j = 0; j < c; ++j)
      design.transposed_product(moved_[j].data(), normal_[j].data());
    return;
  }
  solved_.assign(c, Column(n));
  for (std::size_t j = 0; j < c; ++j) {
    design.transposed_product(moved_[j].data(), solved_[j].data());
    design.solve(solved_[j].data());
  }
  std::vector<double> UNG(c * c);
  for (std::size_t j = 0; j < c; ++j) {
    Column r(design.rows);
    design.product(solved_[j].data(), r.data());
    for (std::size_t i = 0; i < c; ++i) UNG[i * c + j] = dot(moved_[i], r);
  }
  // correction_ = B^-1 + B^-1 (U'N G) B^-1.
  std::vector<double> left(c * c, 0.0);
  for (std::size_t i = 0; i < c; ++i)
    for (std::size_t j = 0; j < c; ++j)
      for (std::size_t m = 0; m < c; ++m) left[i * c + j] += inverse_[i * c + m] * UNG[m * c + j];
  correction_ = inverse_;
  for (std::size_t i = 0; i < c; ++i)
    for (std::size_t j = 0; j < c; ++j)
      for (std::size_t m = 0; m < c; ++m)
        correction_[i * c + j] += left[i * c + m] * inverse_[m * c + j];
}

double WeakDirectionCorrection::cofactor(std::size_t a, std::size_t b) const {
  if (!mends_cofactors()) return 0;
  const std::size_t c = directions_.size();
  double sum = 0;
  for (std::size_t i = 0; i < c; ++i) {
    double row = 0;
    for (std::size_t j = 0; j < c; ++j) row += correction_[i * c + j] * directions_[j][b];
    sum += directions_[i][a] * row;
  }
  if (solved_.empty()) return sum;
  for (std::size_t i = 0; i < c; ++i)
    for (std::size_t j = 0; j < c; ++j)
      sum -= inverse_[i * c + j] *
             (directions_[i][a] * solved_[j][b] + solved_[i][a] * directions_[j][b]);
  return sum;
}

void WeakDirectionCorrection::add_cofactor_product(const double* v, double* out) const {
  if (!mends_cofactors()) return;
  const std::size_t c = directions_.size();
  Column along(c), solved_along(c);
  for (std::size_t j = 0; j < c; ++j)
    for (std::size_t m = 0; m < directions_[j].size(); ++m) along[j] += directions_[j][m] * v[m];
  for (std::size_t j = 0; j < solved_.size(); ++j)
    for (std::size_t m = 0; m < solved_[j].size(); ++m) solved_along[j] += solved_[j][m] * v[m];
  for (std::size_t i = 0; i < c; ++i) {
    double step = 0, solved_step = 0;
    for (std::size_t j = 0; j < c; ++j) {
      step += correction_[i * c + j] * along[j];
      if (!solved_.empty()) step -= inverse_[i * c + j] * solved_along[j];
      solved_step -= inverse_[i * c + j] * along[j];
    }
    for (std::size_t m = 0; m < directions_[i].size(); ++m) out[m] += step * directions_[i][m];
    if (!solved_.empty())
      for (std::size_t m = 0; m < solved_[i].size(); ++m) out[m] += solved_step * solved_[i][m];
  }
}

// z -= U B^-1 (A U)'(A z): P z, with U'N z formed with A.
void WeakDirectionCorrection::project(std::vector<double>& z, const DesignOperators& design) const {
  const std::size_t c = directions_.size();
  Column r(design.rows);
  design.product(z.data(), r.data());
  Column g(c);
  for (std::size_t j = 0; j < c; ++j) g[j] = dot(moved_[j], r);
  for (std::size_t i = 0; i < c; ++i) {
    double step = 0;
    for (std::size_t j = 0; j < c; ++j) step += inverse_[i * c + j] * g[j];
    for (std::size_t m = 0; m < z.size(); ++m) z[m] -= step * directions_[i][m];
  }
}

// The second term t = P N^-1 P' v solves N t = P' v with U'N t = 0. Where
// the factor lost the order of its weakest directions, one solve leaves
// per cents of error beside them too: the residual P' v - A'(A t), formed
// with A, carries the digits the normal equations lost.
bool WeakDirectionCorrection::cofactor_product(const double* v, const DesignOperators& design,
                                               double* out) const {
  const std::size_t c = directions_.size();
  const std::size_t n = directions_[0].size();
  Column along(c, 0.0), w(c, 0.0);  // w = B^-1 U' v
  for (std::size_t j = 0; j < c; ++j)
    for (std::size_t m = 0; m < n; ++m) along[j] += directions_[j][m] * v[m];
  for (std::size_t i = 0; i < c; ++i)
    for (std::size_t j = 0; j < c; ++j) w[i] += inverse_[i * c + j] * along[j];
  Column projected(v, v + n);  // P' v
  for (std::size_t j = 0; j < c; ++j)
    for (std::size_t m = 0; m < n; ++m) projected[m] -= w[j] * normal_[j][m];
  Column term(n, 0.0), step = projected, r(design.rows);
  bool settled = false;
  for (int k = 0; k < max_refinements; ++k) {
    design.solve(step.data());
    project(step, design);
    for (std::size_t m = 0; m < n; ++m) term[m] += step[m];
    settled = std::sqrt(dot(step, step)) <= settled_step * std::sqrt(dot(term, term));
    if (settled) break;
    design.product(term.data(), r.data());
    design.transposed_product(r.data(), step.data());
    for (std::size_t m = 0; m < n; ++m) step[m] = projected[m] - step[m];
  }
  for (std::size_t i = 0; i < c; ++i)
    for (std::size_t m = 0; m < n; ++m) term[m] += w[i] * directions_[i][m];
  std::copy(term.begin(), term.end(), out);
  return settled;
}

void WeakDirectionCorrection::correct_solution(
    double* x, const std::function<void(const double* x, double* r)>& residual) const {
  const std::size_t c = directions_.size();
  if (c == 0) return;
  Column r(moved_[0].size());
  residual(x, r.data());
  Column g(c);
  for (std::size_t i = 0; i < c; ++i) g[i] = dot(moved_[i], r);
  for (std::size_t i = 0; i < c; ++i) {
    double step = 0;
    for (std::size_t j = 0; j < c; ++j) step += inverse_[i * c + j] * g[j];
    for (std::size_t m = 0; m < directions_[i].size(); ++m) x[m] += step * directions_[i][m];
  }
}

bool pivots_may_have_lost_digits(double smallest_share) {
  constexpr double pivot_share_limit = 1e-9;
  return !(smallest_share > 0) ||
         std::numeric_limits<double>::epsilon() / smallest_share > pivot_share_limit;
}

}  // namespace ZEF_kelo
