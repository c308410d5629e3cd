#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>
#include <vector>

#include "numerics/core/band_size.h"
#include "numerics/core/matvec_texts.h"
#include "numerics/matrix/cov_mat.h"
#include "numerics/core/exception.h"

namespace ZEF_kelo {

template <class Obs>
class ObservationData;

// A group of correlated observations with the covariance matrix of all their
// components (rows follow the observations in list order, each observation
// taking dimension() rows) and the counts of the active part.
//
// What Cluster needs of Obs: `int dimension() const`, `bool active() const`,
// and members `cluster_` (Cluster<Obs>*) and `index_` (an integer) that this
// class may write (Obs makes Cluster<Obs> a friend). ObservationData's deep
// copy also needs `clone() const` giving a new heap copy.
template <class Obs>
class Cluster {
 public:
  using observation_type = Obs;
  using Covariance = CovMat<double, int, Exception::matvec>;

  explicit Cluster(const ObservationData<Obs>* owner) : owner_(owner) {}
  Cluster(const Cluster&) = delete;
  Cluster& operator=(const Cluster&) = delete;
  virtual ~Cluster() = default;

  // A new, empty cluster of the same kind owned by `owner`; the kind copies
  // its own fields, ObservationData::deepCopy the observations and covariance.
  virtual std::unique_ptr<Cluster> clone(const ObservationData<Obs>* owner) const = 0;

  const ObservationData<Obs>* owner() const { return owner_; }

  // Numbers the observations and counts the active part; call it after
  // filling the list or changing active flags, before reading the counts.
  void update();

  int activeObs() const { return active_obs_; }
  int activeDim() const { return active_dim_; }
  int activeNonz() const { return active_nonz_; }

  // Scales the covariance of component i (from 1) by f: row and column i by
  // f, so the variance by f squared.
  void scaleCov(int i, double f);
  // Standard deviation of component i, counted from 0.
  double stdDev(std::size_t i) const;
  // The covariance of the active components only, in list order.
  Covariance activeCov() const;

  std::vector<std::unique_ptr<Obs>> observation_list;
  Covariance covariance_matrix;

 private:
  // Band size of a symmetric band matrix of dimension n, band width at most w.
  static int bandSize(int n, int w) {
    if (n <= 0) return 0;
    const auto size = band_storage_size(n, std::min(w, n - 1));
    if (!size) throw Exception::matvec(Exception::matvec::BadDimension, MatvecText::covmat_reset);
    return static_cast<int>(*size);
  }

  const ObservationData<Obs>* owner_;
  int active_obs_ = 0;
  int active_dim_ = 0;
  int active_nonz_ = 0;
};

template <class Obs>
void Cluster<Obs>::update() {
  active_obs_ = active_dim_ = active_nonz_ = 0;
  std::size_t k = 0;
  for (auto& obs : observation_list) {
    obs->cluster_ = this;
    obs->index_ = static_cast<decltype(obs->index_)>(k++);
    if (obs->active()) {
      ++active_obs_;
      active_dim_ += obs->dimension();
    }
  }
  active_nonz_ = bandSize(active_dim_, covariance_matrix.bandWidth());
}

template <class Obs>
void Cluster<Obs>::scaleCov(int i, double f) {
  const int n = covariance_matrix.dim();
  if (i < 1 || i > n)
    throw Exception::matvec(Exception::matvec::BadDimension,
                            "Cluster::scaleCov: index out of range");
  const int w = covariance_matrix.bandWidth();
  // Row i of the band holds column i too (symmetric storage), so scaling the
  // row once more at the diagonal gives the variance its f squared.
  covariance_matrix(i, i) *= f;
  for (int j = std::max(1, i - w); j <= std::min(n, i + w); ++j) covariance_matrix(i, j) *= f;
}

template <class Obs>
double Cluster<Obs>::stdDev(std::size_t i) const {
  if (i >= static_cast<std::size_t>(covariance_matrix.dim()))
    throw Exception::matvec(Exception::matvec::BadDimension, "Cluster::stdDev: index out of range");
  const int r = static_cast<int>(i) + 1;
  return std::sqrt(covariance_matrix(r, r));
}

template <class Obs>
typename Cluster<Obs>::Covariance Cluster<Obs>::activeCov() const {
  // Covariance row of each active component; an inactive observation still
  // occupies its rows.
  std::vector<int> row;
  int a = 1;
  for (const auto& obs : observation_list) {
    const int m = obs->dimension();
    if (obs->active())
      for (int t = 0; t < m; ++t) row.push_back(a + t);
    a += m;
  }
  const Covariance& cov = covariance_matrix;
  if (!row.empty() && row.back() > cov.dim())
    throw Exception::matvec(Exception::matvec::BadDimension,
                            "Cluster::activeCov: covariance smaller than the observations");

  const int n = static_cast<int>(row.size());
  const int b = n > 0 ? std::min(cov.bandWidth(), n - 1) : 0;
  Covariance result(n, b);
  for (int j = 1; j <= n; ++j)
    for (int k = 0; k <= b && j + k <= n; ++k)
      result(j, j + k) =
          cov(row[static_cast<std::size_t>(j - 1)], row[static_cast<std::size_t>(j + k - 1)]);
  return result;
}

}  // namespace ZEF_kelo
