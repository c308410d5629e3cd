#include "local/measured_cofactors.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "numerics/lsq/adj.h"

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

}  // namespace local
}  // namespace ZEF_kelo
