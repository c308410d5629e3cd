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
// y axis; standard deviations in the unit of their observation. Each
// observation is held to its MisfitTolerance.
class PointFit {
 public:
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
  // That largest share (0 without observations); a share that is not a
  // number (a term without deviation) counts as infinite, as it does for
  // worst_misfit().
  double misfit_share() const { return misfit_share_at(position_); }
  // The same at another position, without a fit.
  double misfit_share_at(const LocalPoint& position) const;
  // The sum of the squared misfits at the fitted position, each in its
  // standard deviations.
  double sum_of_squares() const;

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
  // The misfit at P as a share of the term's tolerance; infinite where it
  // is not a number.
  static double share(const Term& term, const LocalPoint& p);

  std::vector<Term> terms_;
  LocalPoint position_;
};

}  // namespace local
}  // namespace ZEF_kelo
