#pragma once

// Small helpers that build local networks in code for the tests: points by
// state, clusters of observations with their covariance.

#include <cmath>
#include <memory>
#include <string>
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
    case State::unused:
      p.set_unused_xy();
      break;
    case State::fixed:
      p.set_fixed_xy();
      break;
    case State::free:
      p.set_free_xy();
      break;
    case State::constrained:
      p.set_constrained_xy();
      break;
  }
}

inline void set_state_z(LocalPoint& p, State s) {
  switch (s) {
    case State::unused:
      p.set_unused_z();
      break;
    case State::fixed:
      p.set_fixed_z();
      break;
    case State::free:
      p.set_free_z();
      break;
    case State::constrained:
      p.set_constrained_z();
      break;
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
        cluster_->covariance_matrix(i, j) = (i == j ? 1.0 : rho) *
                                            sd_[static_cast<std::size_t>(i - 1)] *
                                            sd_[static_cast<std::size_t>(j - 1)];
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

// Point 1 fixed at height 100; 2 and 3 free at 101 and 102; height
// differences 1->2 = 1.000, 2->3 = 1.000, 1->3 = 2.006, each 1 mm.
inline void levelling(LocalNetwork& net, const std::string& solver, double sigma_apriori) {
  point_z(net, "1", 100, State::fixed);
  point_z(net, "2", 101, State::free);
  point_z(net, "3", 102, State::free);
  ClusterOf<HeightDifferences>(net)
      .add<H_Diff>(1, "1", "2", 1.000, 0.0)
      .add<H_Diff>(1, "2", "3", 1.000, 0.0)
      .add<H_Diff>(1, "1", "3", 2.006, 0.0)
      .done();
  net.apriori_m_0(sigma_apriori);
  net.set_m_0_aposteriori();
  net.set_algorithm(solver);
}

// Fixed A(0,0), B(0,100), C(100,0); free P given 3 cm off (60,30);
// directions from A to B, C and P (orientation 0, so each direction is the
// bearing), distances B-P and C-P. The observations fit P = (60,30)
// exactly. (At (50,50) both distances would cut the line A-P at right
// angles, leaving P's place along that line undetermined to first order.)
inline void plane(LocalNetwork& net, const std::string& solver) {
  point_xy(net, "A", 0, 0, State::fixed);
  point_xy(net, "B", 0, 100, State::fixed);
  point_xy(net, "C", 100, 0, State::fixed);
  point_xy(net, "P", 60.03, 30, State::free);
  stand_point(net, "A")
      .add<Direction>(10, "A", "B", PI / 2)
      .add<Direction>(10, "A", "C", 0.0)
      .add<Direction>(10, "A", "P", std::atan2(30.0, 60.0))
      .done()
      .set_orientation(0);
  stand_point(net, "B").add<Distance>(2, "B", "P", std::hypot(60.0, 70.0)).done();
  stand_point(net, "C").add<Distance>(2, "C", "P", 50.0).done();
  net.set_algorithm(solver);
}

}  // namespace kelo_test
