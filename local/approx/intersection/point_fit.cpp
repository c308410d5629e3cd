#include "local/approx/intersection/point_fit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "local/approx/geometry/misfit_tolerance.h"
#include "numerics/geodesy/angle_units.h"
#include "numerics/geodesy/angles.h"

namespace ZEF_kelo {
namespace local {

namespace {

// Gauss-Newton from a start within metres of the point settles in two or
// three steps; the limit only ends a start that swings.
constexpr int max_steps = 20;
constexpr double converged_m = 1e-7;
// Below this share of the product of the normal matrix's diagonal its
// determinant says the observations fix P along one line only.
constexpr double singular_share = 1e-10;

}  // namespace

void PointFit::add_distance(const LocalPoint& known, double length_m, double sd_m) {
  terms_.push_back({Kind::distance, known.x(), known.y(), 0, 0, length_m, sd_m});
}

void PointFit::add_bearing(const LocalPoint& station, double bearing_rad, double sd_rad) {
  terms_.push_back({Kind::bearing, station.x(), station.y(), 0, 0, bearing_rad, sd_rad});
}

void PointFit::add_angle(const LocalPoint& backsight, const LocalPoint& foresight, double angle_rad,
                         double sd_rad) {
  terms_.push_back(
      {Kind::angle, backsight.x(), backsight.y(), foresight.x(), foresight.y(), angle_rad, sd_rad});
}

void PointFit::remove(std::size_t index) {
  terms_.erase(terms_.begin() + static_cast<std::ptrdiff_t>(index));
}

PointFit::Linearised PointFit::linearise(const Term& term, double x, double y) {
  // Bearing from P towards (kx, ky) and its gradient by P; a known point at
  // P itself gives no direction and no gradient.
  const auto towards = [x, y](double kx, double ky, double& gx, double& gy) {
    const double dx = kx - x, dy = ky - y, r2 = dx * dx + dy * dy;
    gx = r2 > 0 ? dy / r2 : 0;
    gy = r2 > 0 ? -dx / r2 : 0;
    return std::atan2(dy, dx);
  };
  Linearised result{};
  switch (term.kind) {
    case Kind::distance: {
      const double dx = x - term.ax, dy = y - term.ay, r = std::hypot(dx, dy);
      result.misfit = term.value - r;
      result.gx = r > 0 ? dx / r : 0;
      result.gy = r > 0 ? dy / r : 0;
      break;
    }
    case Kind::bearing: {
      // The bearing from the station to P turns the other way round from
      // the one from P to the station, by half a turn.
      double gx = 0, gy = 0;
      const double from_p = towards(term.ax, term.ay, gx, gy);
      result.misfit = within_half_turn(term.value - (from_p + units::pi), units::two_pi);
      result.gx = gx;
      result.gy = gy;
      break;
    }
    case Kind::angle: {
      double bgx = 0, bgy = 0, fgx = 0, fgy = 0;
      const double to_backsight = towards(term.ax, term.ay, bgx, bgy);
      const double to_foresight = towards(term.bx, term.by, fgx, fgy);
      result.misfit = within_half_turn(term.value - (to_foresight - to_backsight), units::two_pi);
      result.gx = fgx - bgx;
      result.gy = fgy - bgy;
      break;
    }
  }
  return result;
}

bool PointFit::fit(const LocalPoint& start) {
  position_ = start;
  double x = start.x(), y = start.y();
  for (int step = 0; step < max_steps; ++step) {
    double n00 = 0, n01 = 0, n11 = 0, b0 = 0, b1 = 0;
    for (const Term& term : terms_) {
      const Linearised l = linearise(term, x, y);
      const double w = 1 / (term.sd * term.sd);
      n00 += w * l.gx * l.gx;
      n01 += w * l.gx * l.gy;
      n11 += w * l.gy * l.gy;
      b0 += w * l.gx * l.misfit;
      b1 += w * l.gy * l.misfit;
    }
    const double det = n00 * n11 - n01 * n01;
    if (!(det > singular_share * n00 * n11)) return false;
    const double dx = (n11 * b0 - n01 * b1) / det;
    const double dy = (n00 * b1 - n01 * b0) / det;
    x += dx;
    y += dy;
    if (!std::isfinite(x) || !std::isfinite(y)) return false;
    if (std::hypot(dx, dy) < converged_m) break;
  }
  position_.set_xy(x, y);
  return true;
}

double PointFit::share(const Term& term, const LocalPoint& p) {
  const double x = p.x(), y = p.y();
  const Linearised l = linearise(term, x, y);
  double tolerance = 0;
  switch (term.kind) {
    case Kind::distance:
      tolerance = MisfitTolerance::distance_m(term.sd, std::hypot(term.ax - x, term.ay - y));
      break;
    case Kind::bearing:
      tolerance = MisfitTolerance::direction_rad(term.sd);
      break;
    case Kind::angle:
      tolerance = MisfitTolerance::angle_rad(term.sd, p, LocalPoint(term.ax, term.ay),
                                             LocalPoint(term.bx, term.by));
      break;
  }
  const double s = std::abs(l.misfit) / tolerance;
  return s <= INFINITY ? s : INFINITY;
}

double PointFit::misfit_share_at(const LocalPoint& position) const {
  double largest = 0;
  for (const Term& term : terms_) largest = std::max(largest, share(term, position));
  return largest;
}

double PointFit::sum_of_squares() const {
  double sum = 0;
  for (const Term& term : terms_) {
    const double m = linearise(term, position_.x(), position_.y()).misfit / term.sd;
    sum += m * m;
  }
  return sum;
}

std::size_t PointFit::worst_misfit() const {
  std::size_t worst = terms_.size();
  double worst_share = 1;
  for (std::size_t i = 0; i < terms_.size(); ++i) {
    const double s = share(terms_[i], position_);
    if (s > worst_share) {
      worst = i;
      worst_share = s;
    }
  }
  return worst;
}

}  // namespace local
}  // namespace ZEF_kelo
