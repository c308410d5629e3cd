#pragma once

// A least-squares reference for the generated networks, written apart from
// the library: a damped Gauss-Newton descent (Levenberg-Marquardt on dense
// normal equations) of the unknown points of a NoisyNetwork from any start,
// with one orientation unknown per direction set. The approximate step is
// judged against the minima it reaches.

#include <cstddef>
#include <set>
#include <utility>
#include <vector>

#include "tests/data/noisy_networks.h"

namespace kelo_test {

using Positions = std::vector<std::pair<double, double>>;  // by point number

// Where a descent settled: every point's position (the held ones as given),
// the sum of the squared misfits of the observations it fitted, each in its
// standard deviations, and their redundancy.
struct Settled {
  Positions at;
  double sum = 0;
  int redundancy = 0;
  bool converged = false;
};

// The unknown points that fewer than two readings involve (as station,
// target or either sight of an angle). Such a point moves to fit its one
// reading wherever the rest lie: the reading tells nothing of the rest,
// and the point itself is left open.
std::set<int> observed_once(const NoisyNetwork& net);

class ReferenceFit {
 public:
  // The points of `moving` are the unknowns; the fit takes every
  // observation that touches one of them, and the whole set of any
  // direction set that does (its lines to held points orient it). The
  // points of `unheard` are neither: held, their readings left out. With
  // `extent_m` > 0 every misfit is taken in a common measure instead of its
  // standard deviation: a distance over `extent_m`, a direction or an angle
  // in radians. Its minima of sum 0 are those of the weighted fit, and its
  // descent is not held up where the weights differ by orders of magnitude
  // (millimetres on sights of a metre against angles of seconds).
  ReferenceFit(const NoisyNetwork& net, const std::set<int>& moving,
               const std::set<int>& unheard = {}, double extent_m = 0);

  // The minimum reached from `start` (every point's position; the held
  // points stay there).
  Settled settle(const Positions& start) const;

  // The sum of the squared misfits at `at`, each direction set turned by
  // the mean of its bearings less its readings: what `at` fits, unmoved.
  double sum_at(const Positions& at) const;

  // Points whose position the observations leave open at `at` (a
  // direction of the null space of the weighted design moves them).
  std::set<int> undetermined(const Positions& at) const;
  // How many independent directions the observations leave free at `at`
  // (unobserved unknowns and directions of the null space).
  std::size_t free_directions(const Positions& at) const;

  int observations() const { return static_cast<int>(lines_.size()); }
  // The observations less the unknowns (coordinates and orientations).
  int redundancy() const { return observations() - 2 * unknown_points_ - sets_; }

 private:
  enum class Kind { direction, distance, angle };
  struct Line {
    Kind kind;
    int from, to, bs;  // bs: the back sight of an angle
    double value;      // radians or metres
    double sd;         // in the same unit
    int set;           // the direction set (orientation unknown), or -1
  };
  // The misfits (each over its sd) at `xy` and `zero`, and where asked the
  // rows of the design matrix over the unknowns.
  std::vector<double> misfits(const Positions& at, const std::vector<double>& zero,
                              std::vector<std::vector<double>>* rows) const;
  // The unknowns no observation touches, and the directions of the null
  // space of the weighted design (its normal matrix scaled to a unit
  // diagonal).
  struct NullSpace {
    std::set<std::size_t> unobserved;
    std::vector<std::vector<double>> vectors;
  };
  NullSpace null_space(const Positions& at) const;
  // Each direction set's orientation from the start: the circular mean of
  // its bearings less its readings.
  std::vector<double> orientations(const Positions& at) const;

  const NoisyNetwork& net_;
  std::vector<int> slot_;  // the first unknown of a moving point, or -1
  int unknown_points_ = 0;
  int sets_ = 0;
  std::vector<Line> lines_;
};

// The positions of a network's points: the truth.
Positions true_positions(const NoisyNetwork& net);
// The largest distance between two positions of the same points.
double largest_distance_m(const Positions& a, const Positions& b);

}  // namespace kelo_test
