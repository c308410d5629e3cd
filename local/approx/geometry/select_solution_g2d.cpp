#include "local/approx/geometry/select_solution_g2d.h"

#include <algorithm>
#include <cmath>

#include "local/approx/geometry/approx_texts.h"
#include "local/approx/geometry/coordinate_geometry_2d.h"
#include "local/approx/geometry/g2d_exc.h"
#include "local/approx/geometry/horizontal_sd.h"
#include "local/approx/geometry/misfit_tolerance.h"
#include "local/bearing.h"
#include "local/observation_kinds.h"
#include "numerics/geodesy/angle_units.h"
#include "numerics/geodesy/angles.h"

namespace ZEF_kelo {
namespace local {

namespace {

// How far a candidate is from fitting one observation (metres or radians),
// the lever that turns an angular misfit into metres at the point, and
// what the observation may miss by.
struct Misfit {
  double m = 0;
  double lever = 0;
  double tolerance = 0;
  // The candidate all but lies on the station or a target of an angular
  // observation, whose bearing there means nothing.
  bool coincident = false;

  bool fits() const { return m <= tolerance; }
};

// A sight shorter than this share of the distance between the two
// candidates counts as none.
constexpr double coincident_share = 1e-6;

// The short way round: bearings of 0.001 and 6.282 differ by about 0.002.
double angular_misfit(double a, double b) {
  return std::abs(within_half_turn(a - b, units::two_pi));
}

}  // namespace

void Select_solution_g2d::calculation(const LocalPoint& a, const LocalPoint& b) {
  state_ = -1;
  a_ = a;
  b_ = b;
  calculation();
}

void Select_solution_g2d::calculation() {
  state_ = 0;
  if (observations_ == nullptr || points_ == nullptr) return;

  // The known end of an observation; an observation whose end is not known
  // cannot judge and is passed over.
  const auto known = [this](const PointID& id) -> const LocalPoint* {
    const auto it = points_->find(id);
    return it != points_->end() && it->second.test_xy() ? &it->second : nullptr;
  };
  const double near_m = coincident_share * g2d_distance(a_, b_);

  try {
    std::size_t index = 0;
    for (const Observation* o : *observations_) {
      const std::size_t at = index++;
      const double sd = standard_deviations_ != nullptr && at < standard_deviations_->size()
                            ? (*standard_deviations_)[at]
                            : horizontal_sd(*o);
      Misfit for_a, for_b;
      const int kind = ObservationType(o);
      if (kind == 1) {
        const LocalPoint* k = known(o->to());
        if (k == nullptr) continue;
        const auto judge = [&](const LocalPoint& c) {
          const double seen = g2d_distance(c, *k);
          return Misfit{std::abs(o->value() - seen), 1, MisfitTolerance::distance_m(sd, seen)};
        };
        for_a = judge(a_);
        for_b = judge(b_);
      } else if (kind == 10) {
        const LocalPoint* s = known(o->from());
        if (s == nullptr) continue;
        const auto judge = [&](const LocalPoint& c) {
          const double sight = g2d_distance(c, *s);
          return Misfit{angular_misfit(o->value(), bearing(*s, c)), sight,
                        MisfitTolerance::direction_rad(sd), !(sight > near_m)};
        };
        for_a = judge(a_);
        for_b = judge(b_);
      } else {
        const auto* angle = dynamic_cast<const Angle*>(o);
        if (angle == nullptr) continue;
        const LocalPoint* k1 = known(angle->bs());
        const LocalPoint* k2 = known(angle->fs());
        if (k1 == nullptr || k2 == nullptr) continue;
        const auto judge = [&](const LocalPoint& c) {
          const double seen = bearing(c, *k2) - bearing(c, *k1);
          const double to_k1 = g2d_distance(c, *k1), to_k2 = g2d_distance(c, *k2);
          return Misfit{angular_misfit(angle->value(), seen), (to_k1 + to_k2) / 2,
                        MisfitTolerance::angle_rad(sd, c, *k1, *k2),
                        !(std::min(to_k1, to_k2) > near_m)};
        };
        for_a = judge(a_);
        for_b = judge(b_);
      }

      if (for_a.coincident || for_b.coincident) continue;
      // Both within what the observation may miss by: it cannot tell them
      // apart (the two observations that made the pair fit both exactly).
      if (for_a.fits() && for_b.fits()) continue;
      const double weighted_a = for_a.m * for_a.lever;
      const double weighted_b = for_b.m * for_b.lever;
      if (weighted_a > 10 * weighted_b) {
        a_ = b_;
        state_ = 1;
        return;
      }
      if (weighted_a < 0.1 * weighted_b) {
        state_ = 1;
        return;
      }
    }
  } catch (const g2d_exc&) {
    throw;
  } catch (...) {
    state_ = 0;
  }
}

LocalPoint Select_solution_g2d::Solution() const {
  if (state_ == -1) throw g2d_exc(approx_text::select_not_done);
  if (state_ == 0) throw g2d_exc(approx_text::select_ambiguous);
  return a_;
}

}  // namespace local
}  // namespace ZEF_kelo
