#pragma once

// A dense reference for the least-squares solvers, written independently of
// the library: decorrelation by a full Cholesky factor, and the solution of
// least norm over a subset of unknowns from the bordered normal equations
//   [ A'A   C ] [x]   [A'b]
//   [ C'    0 ] [k] = [ 0 ],   C = S Z,
// Z a basis of the null space of A known from the geometry of the problem and
// S the selection of the subset. The upper left block of the inverse of the
// bordered matrix is the cofactor matrix of that solution.

#include <algorithm>
#include <cmath>
#include <vector>

#include "tests/numerics/sparse_tables.h"

namespace kelo_test {

using Matrix = std::vector<std::vector<double>>;
using Vector = std::vector<double>;

// One covariance block in band storage, as the sparse tests hold it.
using Block = ZEF_kelo::sparse_tables::Block;

struct Problem {
  const char* name;
  Matrix A;                 // rows: observations, columns: unknowns
  Vector b;
  std::vector<Block> cov;   // dimensions add up to the rows of A
  Matrix null_space;        // basis vectors of the null space of A (length N each)
  bool subset_given;        // false: minimum norm over all unknowns
  std::vector<int> subset;  // unknowns from 1
};

inline Matrix zeros(std::size_t r, std::size_t c) { return Matrix(r, Vector(c, 0.0)); }

// Solves M x = rhs by Gaussian elimination with partial pivoting.
inline Vector solve_dense(Matrix M, Vector rhs) {
  const std::size_t n = M.size();
  for (std::size_t k = 0; k < n; ++k) {
    std::size_t p = k;
    for (std::size_t i = k + 1; i < n; ++i)
      if (std::fabs(M[i][k]) > std::fabs(M[p][k])) p = i;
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

inline Matrix dense_covariance(const Problem& p) {
  const std::size_t m = p.A.size();
  Matrix C = zeros(m, m);
  std::size_t offset = 0;
  for (const Block& blk : p.cov) {
    std::size_t k = 0;
    for (int j = 0; j < blk.dim; ++j)
      for (int l = j; l <= std::min(blk.dim - 1, j + blk.width); ++l, ++k)
        C[offset + j][offset + l] = C[offset + l][offset + j] = blk.band[k];
    offset += static_cast<std::size_t>(blk.dim);
  }
  return C;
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

struct Reference {
  Matrix Ad;       // decorrelated design matrix G^-1 A (C = G G')
  Vector bd;       // decorrelated right-hand side
  Vector x;
  Vector r;        // A x - b, the observations' own space
  Vector rd;       // Ad x - bd, decorrelated
  double rtr = 0;  // rd'rd = r' C^-1 r
  Matrix Qxx;
  Matrix Qbb;      // A Qxx A'
  Matrix Qbbd;     // Ad Qxx Ad'
  int defect = 0;
};

inline Reference reference(const Problem& p) {
  const std::size_t m = p.A.size(), n = p.A[0].size(), d = p.null_space.size();
  Reference ref;
  ref.defect = static_cast<int>(d);

  // Lower Cholesky factor of the whole covariance.
  Matrix C = dense_covariance(p), G = zeros(m, m);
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
  auto forward = [&](Vector v) {
    for (std::size_t i = 0; i < m; ++i) {
      for (std::size_t k = 0; k < i; ++k) v[i] -= G[i][k] * v[k];
      v[i] /= G[i][i];
    }
    return v;
  };
  ref.Ad = zeros(m, n);
  for (std::size_t j = 0; j < n; ++j) {
    Vector col(m);
    for (std::size_t i = 0; i < m; ++i) col[i] = p.A[i][j];
    col = forward(col);
    for (std::size_t i = 0; i < m; ++i) ref.Ad[i][j] = col[i];
  }
  ref.bd = forward(p.b);

  // Bordered normal equations.
  const std::size_t nb = n + d;
  Matrix B = zeros(nb, nb);
  for (std::size_t j = 0; j < n; ++j)
    for (std::size_t l = 0; l < n; ++l)
      for (std::size_t i = 0; i < m; ++i) B[j][l] += ref.Ad[i][j] * ref.Ad[i][l];
  std::vector<bool> in_subset(n, !p.subset_given);
  for (int s : p.subset) in_subset[static_cast<std::size_t>(s - 1)] = true;
  for (std::size_t k = 0; k < d; ++k)
    for (std::size_t j = 0; j < n; ++j)
      if (in_subset[j]) B[j][n + k] = B[n + k][j] = p.null_space[k][j];
  Vector rhs(nb, 0.0);
  for (std::size_t j = 0; j < n; ++j)
    for (std::size_t i = 0; i < m; ++i) rhs[j] += ref.Ad[i][j] * ref.bd[i];
  const Vector sol = solve_dense(B, rhs);
  ref.x.assign(sol.begin(), sol.begin() + static_cast<long>(n));

  ref.Qxx = zeros(n, n);
  for (std::size_t j = 0; j < n; ++j) {
    Vector e(nb, 0.0);
    e[j] = 1;
    const Vector col = solve_dense(B, e);
    for (std::size_t i = 0; i < n; ++i) ref.Qxx[i][j] = col[i];
  }

  auto residuals = [&](const Matrix& A, const Vector& b) {
    Vector r(m);
    for (std::size_t i = 0; i < m; ++i) {
      r[i] = -b[i];
      for (std::size_t j = 0; j < n; ++j) r[i] += A[i][j] * ref.x[j];
    }
    return r;
  };
  auto cofactors = [&](const Matrix& A) {
    Matrix Q = zeros(m, m);
    for (std::size_t i = 0; i < m; ++i)
      for (std::size_t k = 0; k < m; ++k)
        for (std::size_t a = 0; a < n; ++a)
          for (std::size_t c = 0; c < n; ++c) Q[i][k] += A[i][a] * ref.Qxx[a][c] * A[k][c];
    return Q;
  };
  ref.r = residuals(p.A, p.b);
  ref.rd = residuals(ref.Ad, ref.bd);
  for (double v : ref.rd) ref.rtr += v * v;
  ref.Qbb = cofactors(p.A);
  ref.Qbbd = cofactors(ref.Ad);
  return ref;
}

}  // namespace kelo_test
