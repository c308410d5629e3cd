#pragma once

#include <cstddef>
#include <vector>

#include "local/local_point.h"

namespace ZEF_kelo {
namespace local {

// The weighted least-squares position of one point P from observations that
// tie it to points of known position: distances from P, bearings towards P
// from known stations, and angles at P between two known targets. Each is
// weighted by its standard deviation. The fit starts from a position found
// otherwise (a median of intersections) and takes a few Gauss-Newton steps;
// then every observation is checked against the fitted position.
//
// Lengths are metres, angles radians, bearings from the x axis towards the
// y axis; standard deviations in the unit of their observation.
class PointFit {
 public:
  // A fitted observation may miss by this many of its standard deviations.
  static constexpr double misfit_sigmas = 5;
  // ... plus the effect of a displacement of P or of the known points by
  // this share of the sight's length: the known points are themselves
  // approximate (a chain of intersections carries their errors along, in
  // proportion to the lengths it spans), which the observations' standard
  // deviations do not show, and a wrong position (the other solution of a
  // pair, a badly conditioned crossing) is off by a large share of the
  // sight. A share, not metres: a local system of an insertion has a scale
  // of its own, and a survey of 30 m sights is held to millimetres where
  // one of 3 km sights is held to decimetres.
  static constexpr double misfit_lever_share = 1.5e-4;

  void add_distance(const LocalPoint& known, double length_m, double sd_m);
  void add_bearing(const LocalPoint& station, double bearing_rad, double sd_rad);
  // The angle at P from the backsight turned towards the foresight.
  void add_angle(const LocalPoint& backsight, const LocalPoint& foresight, double angle_rad,
                 double sd_rad);

  std::size_t size() const { return terms_.size(); }
  // Takes the observation at that index out of the fit.
  void remove(std::size_t index);

  // Fits from the start position; false when the observations do not
  // determine P there (no two independent directions of displacement).
  bool fit(const LocalPoint& start);
  // The fitted position (the start before a fit).
  const LocalPoint& position() const { return position_; }
  // The observation that misses the fitted position by the largest share of
  // its tolerance, or size() when every one is within it.
  std::size_t worst_misfit() const;
  // That largest share (0 without observations).
  double misfit_share() const;

 private:
  enum class Kind { distance, bearing, angle };
  struct Term {
    Kind kind;
    double ax, ay;  // the known point; the backsight of an angle
    double bx, by;  // the foresight of an angle
    double value;
    double sd;
  };
  // The observation's misfit (observed - computed at P) and its gradient by
  // the coordinates of P.
  struct Linearised {
    double misfit, gx, gy;
  };
  static Linearised linearise(const Term& term, double x, double y);
  // The misfit at the fitted position as a share of the term's tolerance.
  double share(const Term& term) const;
  // The length of the term's sight at P (an angle's mean one).
  static double lever(const Term& term, double x, double y);

  std::vector<Term> terms_;
  LocalPoint position_;
};

}  // namespace local
}  // namespace ZEF_kelo
