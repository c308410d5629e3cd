#pragma once

// Small helpers that build local networks in code for the tests: points by
// state, clusters of observations with their covariance.

#include <memory>
#include <utility>
#include <vector>

#include "local/clusters.h"
#include "local/local_network.h"
#include "local/observation_kinds.h"

namespace kelo_test {

using namespace ZEF_kelo;
using namespace ZEF_kelo::local;

constexpr double PI = 3.141592653589793;
inline double gon(double g) { return g * PI / 200; }

// Points: xy and z given and set to a state.
enum class State { unused, fixed, free, constrained };

inline void set_state_xy(LocalPoint& p, State s) {
  switch (s) {
    case State::unused: p.set_unused_xy(); break;
    case State::fixed: p.set_fixed_xy(); break;
    case State::free: p.set_free_xy(); break;
    case State::constrained: p.set_constrained_xy(); break;
  }
}

inline void set_state_z(LocalPoint& p, State s) {
  switch (s) {
    case State::unused: p.set_unused_z(); break;
    case State::fixed: p.set_fixed_z(); break;
    case State::free: p.set_free_z(); break;
    case State::constrained: p.set_constrained_z(); break;
  }
}

inline LocalPoint& point_xy(LocalNetwork& net, const char* id, double x, double y, State s) {
  LocalPoint& p = net.points[id];
  p.set_xy(x, y);
  set_state_xy(p, s);
  return p;
}

inline LocalPoint& point_z(LocalNetwork& net, const char* id, double z, State s) {
  LocalPoint& p = net.points[id];
  p.set_z(z);
  set_state_z(p, s);
  return p;
}

// A cluster appended to the network, filled with add<Kind>(sd, constructor
// arguments...) and closed with done(): the covariance is diagonal from the
// standard deviations (mm or cc), with a band of off-diagonals
// rho * sd_i * sd_j when a band is given.
template <class ClusterT>
class ClusterOf {
 public:
  explicit ClusterOf(LocalNetwork& net) {
    auto cluster = std::make_unique<ClusterT>(&net.observations);
    cluster_ = cluster.get();
    net.observations.clusters.push_back(std::move(cluster));
  }

  ClusterT& cluster() { return *cluster_; }

  template <class Kind, class... Args>
  ClusterOf& add(double sd, Args&&... args) {
    cluster_->observation_list.push_back(std::make_unique<Kind>(std::forward<Args>(args)...));
    sd_.push_back(sd);
    return *this;
  }

  ClusterT& done(int band = 0, double rho = 0) {
    const int n = static_cast<int>(sd_.size());
    if (band > n - 1) band = n > 0 ? n - 1 : 0;
    cluster_->covariance_matrix.reset(n, band);
    for (int i = 1; i <= n; ++i)
      for (int j = i; j <= std::min(n, i + band); ++j)
        cluster_->covariance_matrix(i, j) =
            (i == j ? 1.0 : rho) * sd_[static_cast<std::size_t>(i - 1)] * sd_[static_cast<std::size_t>(j - 1)];
    cluster_->update();
    return *cluster_;
  }

 private:
  ClusterT* cluster_ = nullptr;
  std::vector<double> sd_;
};

// A stand point with its station and, when given, its orientation (radians).
inline ClusterOf<StandPoint> stand_point(LocalNetwork& net, const char* station) {
  ClusterOf<StandPoint> sp(net);
  sp.cluster().station = station;
  return sp;
}

}  // namespace kelo_test
