#include "local/approx/geometry/select_solution_g2d.h"

#include <algorithm>
#include <cmath>
#include <optional>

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

// The known end of an observation, or null.
const LocalPoint* known(const PointData& points, const PointID& id) {
  const auto it = points.find(id);
  return it != points.end() && it->second.test_xy() ? &it->second : nullptr;
}

// How the candidate c fits one observation as the intersections take it (a
// distance from c, a bearing towards c, an angle at c); none where an end
// of the observation is not known.
std::optional<Misfit> misfit(const Observation& o, double sd, const LocalPoint& c,
                             const PointData& points, double near_m) {
  switch (ObservationType(&o)) {
    case 1: {
      const LocalPoint* k = known(points, o.to());
      if (k == nullptr) return std::nullopt;
      const double seen = g2d_distance(c, *k);
      return Misfit{std::abs(o.value() - seen), 1, MisfitTolerance::distance_m(sd, seen)};
    }
    case 10: {
      const LocalPoint* s = known(points, o.from());
      if (s == nullptr) return std::nullopt;
      const double sight = g2d_distance(c, *s);
      return Misfit{angular_misfit(o.value(), bearing(*s, c)), sight,
                    MisfitTolerance::direction_rad(sd), !(sight > near_m)};
    }
    default: {
      const auto* angle = dynamic_cast<const Angle*>(&o);
      const LocalPoint* k1 = angle != nullptr ? known(points, angle->bs()) : nullptr;
      const LocalPoint* k2 = angle != nullptr ? known(points, angle->fs()) : nullptr;
      if (k1 == nullptr || k2 == nullptr) return std::nullopt;
      const double to_k1 = g2d_distance(c, *k1), to_k2 = g2d_distance(c, *k2);
      return Misfit{angular_misfit(angle->value(), bearing(c, *k2) - bearing(c, *k1)),
                    (to_k1 + to_k2) / 2, MisfitTolerance::angle_rad(sd, c, *k1, *k2),
                    !(std::min(to_k1, to_k2) > near_m)};
    }
  }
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
  const double near_m = coincident_share * g2d_distance(a_, b_);
  try {
    std::size_t at = 0;
    for (const Observation* o : *observations_) {
      const double sd = standard_deviations_ != nullptr && at < standard_deviations_->size()
                            ? (*standard_deviations_)[at]
                            : horizontal_sd(*o);
      ++at;
      const std::optional<Misfit> for_a = misfit(*o, sd, a_, *points_, near_m);
      const std::optional<Misfit> for_b = misfit(*o, sd, b_, *points_, near_m);
      // An observation whose end is not known cannot judge; nor can one
      // that both fit within what it may miss by (the two observations that
      // made the pair fit both exactly).
      if (!for_a || !for_b || for_a->coincident || for_b->coincident) continue;
      if (for_a->fits() && for_b->fits()) continue;
      const double weighted_a = for_a->m * for_a->lever;
      const double weighted_b = for_b->m * for_b->lever;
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
