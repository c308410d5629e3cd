#include "local/measured_cofactors.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "numerics/lsq/adj.h"
#include "numerics/matrix/band_factor.h"

namespace ZEF_kelo {
namespace local {

namespace {

// Q' of the cluster's rows within the band, each asked of the solver once
// and only when a row needs it: a q_bb of the envelope solver walks rows.
class BandCofactors {
 public:
  BandCofactors(AdjBase<>& solver, int offset, int dim, int band)
      : solver_(solver),
        offset_(offset),
        band_(band),
        values_(static_cast<std::size_t>(dim) * static_cast<std::size_t>(band + 1),
                std::numeric_limits<double>::quiet_NaN()) {}

  double operator()(int j, int k) {
    if (k < j) std::swap(j, k);
    double& v = values_[static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(band_ + 1) +
                        static_cast<std::size_t>(k - j)];
    if (std::isnan(v)) v = solver_.q_bb(offset_ + j, offset_ + k);
    return v;
  }

 private:
  AdjBase<>& solver_;
  const int offset_;
  const int band_;
  std::vector<double> values_;
};

// A share of an observation below this is rounding: the square root of the
// machine epsilon, as the cofactors are worked out from a factor.
const double redundancy_at_rounding = std::sqrt(std::numeric_limits<double>::epsilon());

}  // namespace

void measured_q_bb(AdjBase<>& solver, const CovMat<>& C, const CovMat<>& G, int offset, double* q) {
  const int n = C.dim();
  const int b = C.bandWidth();
  if (b == 0) {
    for (int i = 1; i <= n; ++i) q[i - 1] = solver.q_bb(offset + i, offset + i);
    return;
  }
  BandCofactors Q(solver, offset, n, b);
  for (int i = 1; i <= n; ++i) {
    // G(i, k) for k <= i, from the rows of the upper factor that Adj::choldec
    // stores: G(i, k) = R(k, i).
    const int lo = std::max(1, i - b);
    int first = i;
    for (int k = lo; k < i; ++k)
      if (G(k, i) != 0) {
        first = k;
        break;
      }
    if (first == i) {
      q[i - 1] = Q(i, i);
      continue;
    }
    double sum = 0;
    for (int j = first; j <= i; ++j) {
      const double gj = G(j, i);
      if (gj == 0) continue;
      double inner = gj * Q(j, j);
      for (int k = j + 1; k <= i; ++k) {
        const double gk = G(k, i);
        if (gk != 0) inner += 2 * gk * Q(j, k);
      }
      sum += gj * inner;
    }
    // A variance: rounding may leave it a little below zero, never more.
    q[i - 1] = std::max(sum, 0.0) / C(i, i);
  }
}

void measured_q_bb(AdjBase<>& solver, const CovMat<>& C, int offset, double* q) {
  CovMat<> G;
  if (C.bandWidth() > 0) {
    G = C;
    Adj::choldec(G);
  }
  measured_q_bb(solver, C, G, offset, q);
}

bool correlated_in_cluster(const CovMat<>& C, int i) {
  const int b = C.bandWidth();
  for (int k = std::max(1, i - b); k <= std::min(C.dim(), i + b); ++k)
    if (k != i && C(i, k) != 0) return true;
  return false;
}

double decrease_in_cluster(AdjBase<>& solver, const CovMat<>& G, int offset, const double* v,
                           int i) {
  const int n = G.dim();
  const CovMatRows<double, int, Exception::matvec> R(G);
  std::vector<double> decorrelated(v, v + n);
  band_forward_substitution(R, 1, n, decorrelated.data());
  // u for rows i .. n.
  std::vector<double> u(static_cast<std::size_t>(n - i + 1), 0.0);
  u[0] = 1;
  band_forward_substitution(R, i, n, u.data());

  std::vector<int> rows;  // of the cluster, where u is not zero
  double pv = 0, uu = 0;
  for (int j = i; j <= n; ++j) {
    const double uj = u[static_cast<std::size_t>(j - i)];
    if (uj == 0) continue;
    rows.push_back(j);
    pv += uj * decorrelated[static_cast<std::size_t>(j - 1)];
    uu += uj * uj;
  }
  double uqu = 0;
  for (std::size_t a = 0; a < rows.size(); ++a) {
    const double ua = u[static_cast<std::size_t>(rows[a] - i)];
    double inner = ua * solver.q_bb(offset + rows[a], offset + rows[a]);
    for (std::size_t b = a + 1; b < rows.size(); ++b)
      inner += 2 * u[static_cast<std::size_t>(rows[b] - i)] *
               solver.q_bb(offset + rows[a], offset + rows[b]);
    uqu += ua * inner;
  }
  // pqp / uu = (P Q_vv P)_ii / P_ii is the share of the observation that
  // the rest cannot take up (its redundancy where it is uncorrelated). At
  // rounding level the rest leave an unknown undetermined without it: no
  // adjustment without it, no decrease.
  const double pqp = uu - uqu;
  if (!(pqp > redundancy_at_rounding * uu)) return std::numeric_limits<double>::quiet_NaN();
  // As the square of a ratio: a huge residual with a cofactor as huge
  // overflows (P v)_i^2 alone, while its share of the sum is a plain number.
  const double share = pv / std::sqrt(pqp);
  return share * share;
}

}  // namespace local
}  // namespace ZEF_kelo
