#pragma once

// The least squares of a weighted design matrix A_w (rows of unit weight)
// worked out by its singular values, independently of the solvers: what
// every solver is held to on generated networks.
//
// The rank is decided with the columns of A_w scaled to unit length, so
// that it does not change with the units of the unknowns: singular values
// of A_w S^-1 (one-sided Jacobi) up to 1e-10 of the largest are the
// defect; the others are kept, and the kept condition is the largest over
// the smallest of them. The numbers come from A_w = U diag(sigma) V'
// itself: the defect's smallest singular values give the null space Z =
// V_0, N^- = V_k sigma_k^-2 V_k' over the others, and the least norm over
// the datum unknowns (weights s, every unknown where none is given) is
// T = I - Z (Z' s Z)^-1 Z' s: x = T N^- A_w' b_w, cofactors Q = T N^- T'.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "tests/numerics/dense_reference.h"

namespace ZEF_kelo {
namespace dense_reference {

struct PseudoInverse {
  int defect = 0;
  double kept_condition = 1;
  // The same ratio of A_w in the unknowns' own units: with a defect, the
  // least norm is taken in those units, and the null space that it
  // projects out is known to the rounding of the longest column over the
  // smallest singular value kept (a height held only through the skew of
  // the normals, its column 1e-12 of the longest). 1 without a defect.
  double least_norm_condition = 1;
  Vector x;
  Matrix Q;
  double rtr = 0;  // the weighted sum of squares of the residuals
};

// Singular values of A_w up to this share of the largest are the defect.
constexpr double null_share = 1e-10;

namespace detail {

// A_w with its columns scaled to unit length (a zero column keeps scale 1)
// and zero rows added up to a square, which one-sided Jacobi needs.
struct ScaledDesign {
  Matrix As;
  Vector scale;
};

inline ScaledDesign scaled(const Matrix& Aw, std::size_t n) {
  ScaledDesign d{Aw, Vector(n, 0.0)};
  if (d.As.size() < n) d.As.resize(n, Vector(n, 0.0));
  for (const Vector& row : d.As)
    for (std::size_t j = 0; j < n; ++j) d.scale[j] += row[j] * row[j];
  for (double& s : d.scale) s = s > 0 ? std::sqrt(s) : 1;
  for (Vector& row : d.As)
    for (std::size_t j = 0; j < n; ++j) row[j] /= d.scale[j];
  return d;
}

}  // namespace detail

inline PseudoInverse pseudo_inverse(const Matrix& Aw, const Vector& bw, std::vector<bool> datum) {
  const std::size_t n = Aw.empty() ? 0 : Aw[0].size();
  PseudoInverse p;
  {
    const detail::ScaledDesign d = detail::scaled(Aw, n);
    Vector sigma;
    Matrix V;
    jacobi_svd(d.As, sigma, V);
    const double largest = n == 0 ? 0 : *std::max_element(sigma.begin(), sigma.end());
    double smallest = largest;
    for (const double s : sigma)
      if (s > null_share * largest)
        smallest = std::min(smallest, s);
      else
        ++p.defect;
    p.kept_condition = smallest > 0 ? largest / smallest : 1;
  }

  // The numbers by the singular values of A_w itself, the defect's
  // smallest of them null. In the scaled columns a column far longer than
  // the others (a line of micrometres beside lines of hundreds of metres)
  // takes nearly all of each null vector, and the others' small share of
  // it keeps few digits; in the unknowns' own units it keeps them all.
  std::vector<double> padded_row(n, 0.0);
  Matrix A = Aw;
  if (A.size() < n) A.resize(n, padded_row);
  Vector sigma;
  Matrix V;
  jacobi_svd(A, sigma, V);
  std::vector<std::size_t> order(n);
  for (std::size_t k = 0; k < n; ++k) order[k] = k;
  std::sort(order.begin(), order.end(),
            [&](std::size_t a, std::size_t b) { return sigma[a] < sigma[b]; });
  const std::vector<std::size_t> null(order.begin(), order.begin() + p.defect),
      kept(order.begin() + p.defect, order.end());
  if (p.defect > 0 && !kept.empty() && sigma[kept.front()] > 0)
    p.least_norm_condition = sigma[kept.back()] / sigma[kept.front()];

  Vector c(n, 0.0);
  for (std::size_t i = 0; i < Aw.size(); ++i)
    for (std::size_t j = 0; j < n; ++j) c[j] += Aw[i][j] * bw[i];
  Matrix Ng = zeros(n, n), Z = zeros(n, null.size());
  Vector x0(n, 0.0);
  for (const std::size_t k : kept) {
    double t = 0;
    for (std::size_t j = 0; j < n; ++j) t += V[j][k] * c[j];
    t /= sigma[k] * sigma[k];
    for (std::size_t i = 0; i < n; ++i) x0[i] += V[i][k] * t;
  }
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = 0; j < n; ++j) {
      double sum = 0;
      for (const std::size_t k : kept) sum += V[i][k] * V[j][k] / (sigma[k] * sigma[k]);
      Ng[i][j] = sum;
    }
    for (std::size_t k = 0; k < null.size(); ++k) Z[i][k] = V[i][null[k]];
  }

  if (std::none_of(datum.begin(), datum.end(), [](bool b) { return b; })) datum.assign(n, true);
  Matrix T = identity(n);
  if (!null.empty()) {
    Matrix ZtS = transpose(Z);
    for (Vector& row : ZtS)
      for (std::size_t i = 0; i < n; ++i) row[i] *= datum[i] ? 1 : 0;
    const Matrix P = multiply(Z, multiply(inverse(multiply(ZtS, Z)), ZtS));
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t j = 0; j < n; ++j) T[i][j] -= P[i][j];
  }
  // T is a projection: applied once more it takes off what rounding left
  // of the null-space part. Where the datum holds a null vector only by a
  // small share (a free point that the least norm moves through the datum
  // alone), one pass leaves x and Q off by that share's condition times
  // the rounding.
  const Matrix Tt = transpose(T);
  p.x = multiply(T, multiply(T, x0));
  p.Q = multiply(T, multiply(multiply(T, multiply(Ng, Tt)), Tt));
  const Vector r = multiply(Aw, p.x);
  for (std::size_t i = 0; i < r.size(); ++i) p.rtr += (r[i] - bw[i]) * (r[i] - bw[i]);
  return p;
}

// The unknowns that the null space of A_w moves while the held ones stay
// in place (their columns left out): a unit null vector of the scaled
// columns with a component above 1e-6 at the unknown. Rounding leaves
// some 1e-12 where nothing moves.
inline std::vector<bool> moved_by_null_space(const Matrix& Aw, const std::vector<bool>& held) {
  const std::size_t n = held.size();
  std::vector<std::size_t> free_columns;
  for (std::size_t j = 0; j < n; ++j)
    if (!held[j]) free_columns.push_back(j);
  std::vector<bool> moved(n, false);
  if (free_columns.empty()) return moved;
  Matrix Af = zeros(Aw.size(), free_columns.size());
  for (std::size_t i = 0; i < Aw.size(); ++i)
    for (std::size_t k = 0; k < free_columns.size(); ++k) Af[i][k] = Aw[i][free_columns[k]];
  const detail::ScaledDesign d = detail::scaled(Af, free_columns.size());
  Vector sigma;
  Matrix V;
  jacobi_svd(d.As, sigma, V);
  const double largest = *std::max_element(sigma.begin(), sigma.end());
  for (std::size_t k = 0; k < sigma.size(); ++k) {
    if (sigma[k] > null_share * largest) continue;
    for (std::size_t j = 0; j < free_columns.size(); ++j)
      if (std::fabs(V[j][k]) > 1e-6) moved[free_columns[j]] = true;
  }
  return moved;
}

}  // namespace dense_reference
}  // namespace ZEF_kelo
