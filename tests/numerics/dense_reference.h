#pragma once

// The dense reference the solver tests compare with, written independently of
// the library in the plainest way: full matrices, the covariance C = G G'
// decorrelated by its lower Cholesky factor G, the normal equations
// N = A'C^-1 A of the decorrelated design matrix, and for a datum defect the
// solution of least norm over a subset S of the unknowns (Z'S x = 0, Z a basis
// of the null space of A known from the geometry of the problem). That
// solution is found by one of two independent routes:
//   bordered   the bordered normal equations
//                [ N    S Z ] [x]   [A'C^-1 b]
//                [ Z'S  0   ] [k] = [   0    ],
//              whose inverse has the cofactor matrix as its upper left block;
//   projected  the pseudo-inverse N^+ = (N + Z Z')^-1 - Z Z' (Z orthonormal)
//              and the projection T = I - Z (Z'S Z)^-1 Z'S that moves any
//              solution to the least norm over S: x = T N^+ A'C^-1 b, cofactors
//              T N^+ T'.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

#include "tests/numerics/least_squares_problems.h"

namespace ZEF_kelo {
namespace dense_reference {

using Matrix = std::vector<std::vector<double>>;
using Vector = std::vector<double>;
using test_problems::Problem;

inline Matrix zeros(std::size_t r, std::size_t c) { return Matrix(r, Vector(c, 0.0)); }

inline Matrix identity(std::size_t n) {
  Matrix I = zeros(n, n);
  for (std::size_t i = 0; i < n; ++i) I[i][i] = 1;
  return I;
}

inline Matrix multiply(const Matrix& A, const Matrix& B) {
  Matrix C = zeros(A.size(), B.empty() ? 0 : B[0].size());
  for (std::size_t i = 0; i < A.size(); ++i)
    for (std::size_t k = 0; k < B.size(); ++k)
      for (std::size_t j = 0; j < C[i].size(); ++j) C[i][j] += A[i][k] * B[k][j];
  return C;
}

inline Vector multiply(const Matrix& A, const Vector& v) {
  Vector w(A.size(), 0.0);
  for (std::size_t i = 0; i < A.size(); ++i)
    for (std::size_t k = 0; k < v.size(); ++k) w[i] += A[i][k] * v[k];
  return w;
}

inline Matrix transpose(const Matrix& A) {
  Matrix T = zeros(A.empty() ? 0 : A[0].size(), A.size());
  for (std::size_t i = 0; i < A.size(); ++i)
    for (std::size_t j = 0; j < A[i].size(); ++j) T[j][i] = A[i][j];
  return T;
}

// Partial pivoting: the row from c on with the largest magnitude in column c.
inline std::size_t pivot_row(const Matrix& M, std::size_t c) {
  std::size_t p = c;
  for (std::size_t r = c + 1; r < M.size(); ++r)
    if (std::fabs(M[r][c]) > std::fabs(M[p][c])) p = r;
  return p;
}

// Gauss-Jordan with partial pivoting.
inline Matrix inverse(Matrix M) {
  const std::size_t n = M.size();
  Matrix I = identity(n);
  for (std::size_t c = 0; c < n; ++c) {
    const std::size_t p = pivot_row(M, c);
    std::swap(M[c], M[p]);
    std::swap(I[c], I[p]);
    const double d = M[c][c];
    for (std::size_t j = 0; j < n; ++j) {
      M[c][j] /= d;
      I[c][j] /= d;
    }
    for (std::size_t r = 0; r < n; ++r) {
      if (r == c || M[r][c] == 0) continue;
      const double f = M[r][c];
      for (std::size_t j = 0; j < n; ++j) {
        M[r][j] -= f * M[c][j];
        I[r][j] -= f * I[c][j];
      }
    }
  }
  return I;
}

// Solves M x = rhs by Gaussian elimination with partial pivoting.
inline Vector solve(Matrix M, Vector rhs) {
  const std::size_t n = M.size();
  for (std::size_t k = 0; k < n; ++k) {
    const std::size_t p = pivot_row(M, k);
    std::swap(M[k], M[p]);
    std::swap(rhs[k], rhs[p]);
    for (std::size_t i = k + 1; i < n; ++i) {
      const double f = M[i][k] / M[k][k];
      for (std::size_t j = k; j < n; ++j) M[i][j] -= f * M[k][j];
      rhs[i] -= f * rhs[k];
    }
  }
  Vector x(n);
  for (std::size_t i = n; i-- > 0;) {
    double s = rhs[i];
    for (std::size_t j = i + 1; j < n; ++j) s -= M[i][j] * x[j];
    x[i] = s / M[i][i];
  }
  return x;
}

// Number of pivots above 1e-9 of the largest element, complete pivoting.
inline int rank_of(Matrix M) {
  const std::size_t r = M.size(), c = r ? M[0].size() : 0;
  double largest = 0;
  for (const Vector& row : M)
    for (double v : row) largest = std::max(largest, std::fabs(v));
  int rank = 0;
  for (std::size_t k = 0; k < std::min(r, c); ++k) {
    std::size_t pr = k, pc = k;
    for (std::size_t i = k; i < r; ++i)
      for (std::size_t j = k; j < c; ++j)
        if (std::fabs(M[i][j]) > std::fabs(M[pr][pc])) pr = i, pc = j;
    if (std::fabs(M[pr][pc]) <= 1e-9 * largest) break;
    std::swap(M[k], M[pr]);
    for (Vector& row : M) std::swap(row[k], row[pc]);
    for (std::size_t i = k + 1; i < r; ++i) {
      const double f = M[i][k] / M[k][k];
      for (std::size_t j = k; j < c; ++j) M[i][j] -= f * M[k][j];
    }
    ++rank;
  }
  return rank;
}

// The largest magnitude of the elements: the scale a tolerance is relative to.
inline double largest_magnitude(const Vector& v) {
  double s = 0;
  for (const double e : v) s = std::max(s, std::fabs(e));
  return s;
}
inline double largest_magnitude(const Matrix& M) {
  double s = 0;
  for (const Vector& row : M) s = std::max(s, largest_magnitude(row));
  return s;
}

inline Matrix design_matrix(const Problem& p) {
  Matrix A = zeros(p.rows.size(), static_cast<std::size_t>(p.cols));
  for (std::size_t i = 0; i < p.rows.size(); ++i)
    for (const auto& e : p.rows[i]) A[i][static_cast<std::size_t>(e.first - 1)] += e.second;
  return A;
}

inline Matrix covariance(const Problem& p) {
  const std::size_t m = p.rows.size();
  Matrix C = zeros(m, m);
  std::size_t offset = 0;
  for (const test_problems::Block& blk : p.blocks) {
    std::size_t k = 0;
    for (int j = 0; j < blk.dim; ++j)
      for (int l = j; l <= std::min(blk.dim - 1, j + blk.width); ++l, ++k)
        C[offset + static_cast<std::size_t>(j)][offset + static_cast<std::size_t>(l)] =
            C[offset + static_cast<std::size_t>(l)][offset + static_cast<std::size_t>(j)] =
                blk.band[k];
    offset += static_cast<std::size_t>(blk.dim);
  }
  return C;
}

// The lower Cholesky factor G of a positive definite C = G G'.
inline Matrix cholesky(const Matrix& C) {
  const std::size_t m = C.size();
  Matrix G = zeros(m, m);
  for (std::size_t j = 0; j < m; ++j) {
    double s = C[j][j];
    for (std::size_t k = 0; k < j; ++k) s -= G[j][k] * G[j][k];
    G[j][j] = std::sqrt(s);
    for (std::size_t i = j + 1; i < m; ++i) {
      double t = C[i][j];
      for (std::size_t k = 0; k < j; ++k) t -= G[i][k] * G[j][k];
      G[i][j] = t / G[j][j];
    }
  }
  return G;
}

// G^-1 v by forward substitution, G lower triangular.
inline Vector forward_substitution(const Matrix& G, Vector v) {
  for (std::size_t i = 0; i < v.size(); ++i) {
    for (std::size_t k = 0; k < i; ++k) v[i] -= G[i][k] * v[k];
    v[i] /= G[i][i];
  }
  return v;
}

// The inverse of N over the unknowns not dropped, 0 in the rows and columns
// of the dropped ones: the cofactors before any datum is chosen.
inline Matrix inverse_of_kept(const Matrix& N, const std::vector<bool>& dropped) {
  std::vector<std::size_t> kept;
  for (std::size_t i = 0; i < N.size(); ++i)
    if (!dropped[i]) kept.push_back(i);
  Matrix NF = zeros(kept.size(), kept.size());
  for (std::size_t i = 0; i < kept.size(); ++i)
    for (std::size_t j = 0; j < kept.size(); ++j) NF[i][j] = N[kept[i]][kept[j]];
  NF = inverse(NF);
  Matrix Q = zeros(N.size(), N.size());
  for (std::size_t i = 0; i < kept.size(); ++i)
    for (std::size_t j = 0; j < kept.size(); ++j) Q[kept[i]][kept[j]] = NF[i][j];
  return Q;
}

// The least-squares solution of a full column rank A x ~ b and its cofactors
// (A'A)^-1 = R^-1 R^-T by Householder's QR of A itself: no normal equations,
// so no squared condition. Rows of A are the observations, already of unit
// weight.
struct QrSolution {
  Vector x;
  Matrix Qxx;
};

inline QrSolution least_squares_by_qr(Matrix A, Vector b) {
  const std::size_t m = A.size(), n = m ? A[0].size() : 0;
  for (std::size_t k = 0; k < n; ++k) {
    double norm = 0;
    for (std::size_t i = k; i < m; ++i) norm += A[i][k] * A[i][k];
    norm = std::sqrt(norm);
    const double alpha = A[k][k] > 0 ? -norm : norm;
    Vector v(m, 0.0);
    for (std::size_t i = k; i < m; ++i) v[i] = A[i][k];
    v[k] -= alpha;
    double vv = 0;
    for (std::size_t i = k; i < m; ++i) vv += v[i] * v[i];
    if (vv == 0) continue;
    // H = I - 2 v v' / v'v on the columns from k and on b.
    for (std::size_t j = k; j < n; ++j) {
      double t = 0;
      for (std::size_t i = k; i < m; ++i) t += v[i] * A[i][j];
      t *= 2 / vv;
      for (std::size_t i = k; i < m; ++i) A[i][j] -= t * v[i];
    }
    double t = 0;
    for (std::size_t i = k; i < m; ++i) t += v[i] * b[i];
    t *= 2 / vv;
    for (std::size_t i = k; i < m; ++i) b[i] -= t * v[i];
  }
  // R x = Q'b, and R^-1 column by column.
  QrSolution s;
  s.x.assign(n, 0.0);
  for (std::size_t i = n; i-- > 0;) {
    double t = b[i];
    for (std::size_t j = i + 1; j < n; ++j) t -= A[i][j] * s.x[j];
    s.x[i] = t / A[i][i];
  }
  Matrix Ri = zeros(n, n);
  for (std::size_t c = 0; c < n; ++c)
    for (std::size_t i = c + 1; i-- > 0;) {
      double t = i == c ? 1 : 0;
      for (std::size_t j = i + 1; j <= c; ++j) t -= A[i][j] * Ri[j][c];
      Ri[i][c] = t / A[i][i];
    }
  s.Qxx = multiply(Ri, transpose(Ri));
  return s;
}

// The singular values and right singular vectors of A (m x n, m >= n) by
// one-sided Jacobi: plane rotations of column pairs until every pair is
// orthogonal to rounding; the singular values are then the columns' norms,
// each to its own relative accuracy. The rotations run in long double: a
// reference must keep the digits of a null vector's small entries beside
// large ones (a column of micrometres beside columns of hundreds of
// metres), which rounding of the unit vectors in double would take.
inline void jacobi_svd(const Matrix& A_in, Vector& sigma, Matrix& V_out) {
  using Real = long double;
  const std::size_t m = A_in.size(), n = A_in[0].size();
  std::vector<std::vector<Real>> A(m, std::vector<Real>(n)), V(n, std::vector<Real>(n, 0));
  for (std::size_t i = 0; i < m; ++i)
    for (std::size_t j = 0; j < n; ++j) A[i][j] = A_in[i][j];
  for (std::size_t i = 0; i < n; ++i) V[i][i] = 1;
  const Real orthogonal = 10 * std::numeric_limits<Real>::epsilon();
  for (int sweep = 0; sweep < 60; ++sweep) {
    bool rotated = false;
    for (std::size_t p = 0; p + 1 < n; ++p)
      for (std::size_t q = p + 1; q < n; ++q) {
        Real alpha = 0, beta = 0, gamma = 0;
        for (std::size_t i = 0; i < m; ++i) {
          alpha += A[i][p] * A[i][p];
          beta += A[i][q] * A[i][q];
          gamma += A[i][p] * A[i][q];
        }
        if (gamma == 0 || std::abs(gamma) <= orthogonal * std::sqrt(alpha * beta)) continue;
        rotated = true;
        const Real zeta = (beta - alpha) / (2 * gamma);
        const Real t = (zeta >= 0 ? 1 : -1) / (std::abs(zeta) + std::sqrt(1 + zeta * zeta));
        const Real c = 1 / std::sqrt(1 + t * t), s = c * t;
        for (std::size_t i = 0; i < m; ++i) {
          const Real a = A[i][p], b = A[i][q];
          A[i][p] = c * a - s * b;
          A[i][q] = s * a + c * b;
        }
        for (std::size_t i = 0; i < n; ++i) {
          const Real a = V[i][p], b = V[i][q];
          V[i][p] = c * a - s * b;
          V[i][q] = s * a + c * b;
        }
      }
    if (!rotated) break;
  }
  sigma.assign(n, 0);
  V_out = zeros(n, n);
  for (std::size_t j = 0; j < n; ++j) {
    Real norm = 0;
    for (std::size_t i = 0; i < m; ++i) norm += A[i][j] * A[i][j];
    sigma[j] = static_cast<double>(std::sqrt(norm));
    for (std::size_t i = 0; i < n; ++i) V_out[i][j] = static_cast<double>(V[i][j]);
  }
}

enum class MinimumNorm { bordered, projected };

struct Reference {
  Matrix A;   // the design matrix
  Matrix Ad;  // decorrelated G^-1 A (C = G G')
  Vector bd;  // decorrelated right-hand side
  Matrix N;   // Ad'Ad
  Vector x;
  Vector r;        // A x - b, the observations' own space
  Vector rd;       // Ad x - bd, decorrelated
  double rtr = 0;  // rd'rd = r' C^-1 r
  Matrix Qxx;
  Matrix Qbb;   // A Qxx A'
  Matrix Qbbd;  // Ad Qxx Ad'
  int defect = 0;
};

namespace detail {

// The weight of each unknown in the norm: how often the subset lists it, or
// 1 for all where it is empty.
inline Vector subset_weights(std::size_t n, const std::vector<int>& subset) {
  Vector s(n, subset.empty() ? 1.0 : 0.0);
  for (const int u : subset) s[static_cast<std::size_t>(u - 1)] += 1;
  return s;
}

inline void solve_bordered(const Problem& p, const Vector& weights, const Vector& c,
                           Reference& ref) {
  const std::size_t n = c.size(), d = p.null_space.size(), nb = n + d;
  Matrix B = zeros(nb, nb);
  for (std::size_t j = 0; j < n; ++j)
    for (std::size_t l = 0; l < n; ++l) B[j][l] = ref.N[j][l];
  for (std::size_t k = 0; k < d; ++k)
    for (std::size_t j = 0; j < n; ++j) B[j][n + k] = B[n + k][j] = weights[j] * p.null_space[k][j];
  Vector rhs(nb, 0.0);
  std::copy(c.begin(), c.end(), rhs.begin());
  const Vector sol = solve(B, rhs);
  ref.x.assign(sol.begin(), sol.begin() + static_cast<std::ptrdiff_t>(n));
  ref.Qxx = zeros(n, n);
  for (std::size_t j = 0; j < n; ++j) {
    Vector e(nb, 0.0);
    e[j] = 1;
    const Vector col = solve(B, e);
    for (std::size_t i = 0; i < n; ++i) ref.Qxx[i][j] = col[i];
  }
}

inline void solve_projected(const Problem& p, const Vector& weights, const Vector& c,
                            Reference& ref) {
  const std::size_t n = c.size(), d = p.null_space.size();
  // Z orthonormalised by Gram-Schmidt.
  Matrix Z = zeros(n, d);
  for (std::size_t k = 0; k < d; ++k) {
    Vector z = p.null_space[k];
    for (std::size_t l = 0; l < k; ++l) {
      double t = 0;
      for (std::size_t i = 0; i < n; ++i) t += z[i] * Z[i][l];
      for (std::size_t i = 0; i < n; ++i) z[i] -= t * Z[i][l];
    }
    double norm = 0;
    for (const double v : z) norm += v * v;
    for (std::size_t i = 0; i < n; ++i) Z[i][k] = z[i] / std::sqrt(norm);
  }
  // (N + a Z Z')^-1 = N^+ + Z Z' / a for any a > 0; a of the scale of N
  // keeps the sum as well conditioned as N is where it is regular, whatever
  // the scale of the weights.
  const Matrix ZZ = d == 0 ? zeros(n, n) : multiply(Z, transpose(Z));
  double a = 0;
  for (std::size_t i = 0; i < n; ++i) a = std::max(a, ref.N[i][i]);
  if (!(a > 0)) a = 1;
  Matrix Np = ref.N;
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < n; ++j) Np[i][j] += a * ZZ[i][j];
  Np = inverse(Np);
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < n; ++j) Np[i][j] -= ZZ[i][j] / a;

  Matrix T = identity(n);
  if (d > 0) {
    Matrix S = zeros(n, n);
    for (std::size_t i = 0; i < n; ++i) S[i][i] = weights[i];
    const Matrix ZtS = multiply(transpose(Z), S);
    const Matrix P = multiply(multiply(Z, inverse(multiply(ZtS, Z))), ZtS);
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t j = 0; j < n; ++j) T[i][j] -= P[i][j];
  }
  ref.x = multiply(T, multiply(Np, c));
  ref.Qxx = multiply(multiply(T, Np), transpose(T));
}

}  // namespace detail

// The reference of problem p, least norm over the given subset (empty: over
// all unknowns; an unknown listed twice counts twice).
inline Reference reference(const Problem& p, const std::vector<int>& subset, MinimumNorm route) {
  const std::size_t m = p.rows.size(), n = static_cast<std::size_t>(p.cols);
  Reference ref;
  ref.defect = static_cast<int>(p.null_space.size());
  ref.A = design_matrix(p);

  const Matrix G = cholesky(covariance(p));
  ref.Ad = zeros(m, n);
  for (std::size_t j = 0; j < n; ++j) {
    Vector col(m);
    for (std::size_t i = 0; i < m; ++i) col[i] = ref.A[i][j];
    col = forward_substitution(G, col);
    for (std::size_t i = 0; i < m; ++i) ref.Ad[i][j] = col[i];
  }
  ref.bd = forward_substitution(G, p.rhs);
  const Matrix Adt = transpose(ref.Ad);
  ref.N = multiply(Adt, ref.Ad);
  const Vector c = multiply(Adt, ref.bd);

  const Vector weights = detail::subset_weights(n, subset);
  if (route == MinimumNorm::bordered)
    detail::solve_bordered(p, weights, c, ref);
  else
    detail::solve_projected(p, weights, c, ref);

  auto residuals = [&](const Matrix& A, const Vector& b) {
    Vector r = multiply(A, ref.x);
    for (std::size_t i = 0; i < m; ++i) r[i] -= b[i];
    return r;
  };
  ref.r = residuals(ref.A, p.rhs);
  ref.rd = residuals(ref.Ad, ref.bd);
  for (const double v : ref.rd) ref.rtr += v * v;
  ref.Qbb = multiply(multiply(ref.A, ref.Qxx), transpose(ref.A));
  ref.Qbbd = multiply(multiply(ref.Ad, ref.Qxx), Adt);
  return ref;
}

// The reference of problem p over the problem's own subset.
inline Reference reference(const Problem& p, MinimumNorm route) {
  return reference(p, p.subset, route);
}

}  // namespace dense_reference
}  // namespace ZEF_kelo
