#include "local/approx/intersection/approx_point.h"

#include <algorithm>
#include <utility>

#include "local/approx/geometry/angle_angle.h"
#include "local/approx/geometry/approx_texts.h"
#include "local/approx/geometry/direction_angle.h"
#include "local/approx/geometry/direction_direction.h"
#include "local/approx/geometry/direction_distance.h"
#include "local/approx/geometry/distance_angle.h"
#include "local/approx/geometry/distance_distance.h"
#include "local/approx/geometry/g2d_exc.h"
#include "local/approx/geometry/median.h"
#include "local/approx/geometry/orientation.h"
#include "local/approx/geometry/select_solution_g2d.h"
#include "local/approx/geometry/statistics_g2d.h"
#include "local/bearing.h"
#include "numerics/geodesy/angle_units.h"
#include "numerics/geodesy/angles.h"

namespace ZEF_kelo {
namespace local {

namespace {

// The intersection that a pair of arranged observations names by the sum of
// their kind codes; null for a pair that no intersection takes.
std::unique_ptr<CoordinateGeometry2D> intersection(Observation* a, Observation* b,
                                                   PointData* points) {
  switch (ObservationType(a) + ObservationType(b)) {
    case 2:
      return std::make_unique<Distance_distance>(a, b, points);
    case 11:
      return std::make_unique<Direction_distance>(a, b, points);
    case 20:
      return std::make_unique<Direction_direction>(a, b, points);
    case 101:
      return std::make_unique<Distance_angle>(a, b, points);
    case 110:
      return std::make_unique<Direction_angle>(a, b, points);
    case 200:
      return std::make_unique<Angle_angle>(a, b, points);
    default:
      return nullptr;
  }
}

}  // namespace

ApproxPoint::ApproxPoint(PointData* points, ObservationList* observations)
    : points_(points), observations_(observations) {}

ApproxPoint::~ApproxPoint() { ClearLists(); }

void ApproxPoint::ClearLists() {
  arranged_.clear();
  made_angles_.clear();
  bearings_.clear();
  owned_.clear();
  positions_.clear();
}

void ApproxPoint::calculation(const PointID& point) {
  reset(points_, observations_, point);
  calculation();
}

bool ApproxPoint::KnownTarget1(const Observation* observation) { return known(observation->to()); }

bool ApproxPoint::KnownTarget2(const Angle* angle) { return known(angle->fs()); }

bool ApproxPoint::KnownTarget(const Observation* observation) {
  if (!KnownTarget1(observation)) return false;
  const auto* angle = dynamic_cast<const Angle*>(observation);
  return angle == nullptr || KnownTarget2(angle);
}

bool ApproxPoint::knownStandpoint(const Observation* observation) {
  if (!known(observation->from())) return false;
  const auto* direction = dynamic_cast<const Direction*>(observation);
  return direction == nullptr || direction->test_orientation();
}

Direction* ApproxPoint::makeBearing(const Direction* direction) {
  const double value = direction->value() + direction->orientation();
  owned_.push_back(std::make_unique<Direction>(direction->from(), point_,
                                               within_one_turn(value, units::two_pi)));
  return static_cast<Direction*>(owned_.back().get());
}

Direction* ApproxPoint::makeBearing(const Angle* angle) {
  // Bearing to P = bearing to the foresight - angle when P is the
  // backsight, bearing to the backsight + angle when P is the foresight.
  const bool p_is_backsight = angle->bs() == point_;
  const PointID& other = p_is_backsight ? angle->fs() : angle->bs();
  const double t = bearing(points_copy_[angle->from()], points_copy_[other]);
  const double value = p_is_backsight ? t - angle->value() : t + angle->value();
  owned_.push_back(
      std::make_unique<Direction>(angle->from(), point_, within_one_turn(value, units::two_pi)));
  return static_cast<Direction*>(owned_.back().get());
}

Angle* ApproxPoint::makeAngle(const Observation* i, const Observation* j) {
  if (dynamic_cast<const Direction*>(i) == nullptr || dynamic_cast<const Direction*>(j) == nullptr)
    throw g2d_exc(approx_text::approx_point_missing_direction);
  const double value = within_one_turn(j->value() - i->value(), units::two_pi);
  owned_.push_back(std::make_unique<Angle>(i->from(), i->to(), j->to(), value));
  return static_cast<Angle*>(owned_.back().get());
}

void ApproxPoint::reset(PointData* points, ObservationList* observations, const PointID& point) {
  state_ = -1;
  ClearLists();
  points_ = points;
  observations_ = observations;
  point_ = point;
  points_copy_ = points_ != nullptr ? *points_ : PointData();
  if (observations_ == nullptr) return;

  // Stand points that can be oriented now serve with their bearings.
  Orientation(points_copy_, *observations_).add_all();

  std::vector<Observation*> at_p;  // directions measured at P to known targets
  ObservationList rest;            // distances, and angles measured at P
  for (Observation* o : *observations_) {
    if (o->from() == point_ && KnownTarget(o)) {
      if (dynamic_cast<Direction*>(o) != nullptr)
        at_p.push_back(o);
      else
        rest.push_back(o);
    } else if (knownStandpoint(o)) {
      if (const auto* angle = dynamic_cast<const Angle*>(o)) {
        // An angle at a known station gives a bearing towards P when its
        // other target is known; otherwise it says nothing about P.
        if ((angle->bs() == point_ && KnownTarget2(angle)) ||
            (angle->fs() == point_ && KnownTarget1(angle)))
          bearings_.push_back(makeBearing(angle));
      } else if (o->to() == point_) {
        if (const auto* direction = dynamic_cast<const Direction*>(o))
          bearings_.push_back(makeBearing(direction));
        else
          rest.push_back(o);
      }
    }
  }

  for (std::size_t i = 0; i < at_p.size(); ++i)
    for (std::size_t j = i + 1; j < at_p.size(); ++j)
      if (at_p[i]->ptr_cluster() == at_p[j]->ptr_cluster())
        made_angles_.push_back(makeAngle(at_p[i], at_p[j]));

  ArrangeObservations(rest);
}

void ApproxPoint::ArrangeObservations(ObservationList& rest) {
  // Distances: repetitions of one line (either way round) give their median.
  for (auto it = rest.begin(); it != rest.end();) {
    if (dynamic_cast<Distance*>(*it) == nullptr) {
      ++it;
      continue;
    }
    const Observation* d1 = *it;
    const auto same_line = [d1](const Observation* d) {
      return (d->from() == d1->from() && d->to() == d1->to()) ||
             (d->from() == d1->to() && d->to() == d1->from());
    };
    std::vector<double> group{d1->value()};
    for (auto later = std::next(it); later != rest.end();) {
      if (dynamic_cast<Distance*>(*later) != nullptr && same_line(*later)) {
        group.push_back((*later)->value());
        later = rest.erase(later);
      } else {
        ++later;
      }
    }
    const PointID& other_end = d1->from() == point_ ? d1->to() : d1->from();
    owned_.push_back(std::make_unique<Distance>(point_, other_end, median(std::move(group))));
    arranged_.push_back(owned_.back().get());
    it = rest.erase(it);
  }

  // Bearings from one station give their median on the circle.
  while (!bearings_.empty()) {
    const Direction* b1 = bearings_.front();
    bearings_.pop_front();
    std::vector<double> group{b1->value()};
    for (auto later = bearings_.begin(); later != bearings_.end();) {
      if ((*later)->from() == b1->from()) {
        group.push_back((*later)->value());
        later = bearings_.erase(later);
      } else {
        ++later;
      }
    }
    owned_.push_back(
        std::make_unique<Direction>(b1->from(), b1->to(), median_on_circle(std::move(group))));
    arranged_.push_back(owned_.back().get());
  }

  // An angle at P takes in the angles made from directions between the same
  // two targets (a reversed one as its complement to the full turn), and is
  // arranged so that its value is below pi.
  const auto arrange_angle = [this](const Angle* a1, std::list<Angle*>::iterator from) {
    std::vector<double> group{a1->value()};
    for (auto a2 = from; a2 != made_angles_.end();) {
      if ((*a2)->bs() == a1->bs() && (*a2)->fs() == a1->fs()) {
        group.push_back((*a2)->value());
      } else if ((*a2)->bs() == a1->fs() && (*a2)->fs() == a1->bs()) {
        group.push_back(units::two_pi - (*a2)->value());
      } else {
        ++a2;
        continue;
      }
      a2 = made_angles_.erase(a2);
    }
    const double w = median_on_circle(std::move(group));
    if (w >= units::pi)
      owned_.push_back(std::make_unique<Angle>(a1->from(), a1->fs(), a1->bs(), units::two_pi - w));
    else
      owned_.push_back(std::make_unique<Angle>(a1->from(), a1->bs(), a1->fs(), w));
    arranged_.push_back(owned_.back().get());
  };
  for (const Observation* o : rest)
    if (const auto* a1 = dynamic_cast<const Angle*>(o)) arrange_angle(a1, made_angles_.begin());
  rest.clear();
  while (!made_angles_.empty()) {
    const Angle* a1 = made_angles_.front();
    made_angles_.pop_front();
    arrange_angle(a1, made_angles_.begin());
  }
}

void ApproxPoint::calculation() {
  if (state_ == -2) return;  // nothing arranged yet
  positions_.clear();
  Select_solution_g2d select(&points_copy_, &arranged_);
  bool have_pair = false;
  LocalPoint pair_first;

  for (auto i = arranged_.begin(); i != arranged_.end(); ++i) {
    for (auto j = std::next(i); j != arranged_.end(); ++j) {
      const std::unique_ptr<CoordinateGeometry2D> g = intersection(*i, *j, &points_copy_);
      if (g == nullptr) continue;
      g->calculation();
      if (g->number_of_solutions() == 1) {
        positions_.push_back(g->solution_1());
      } else if (g->number_of_solutions() == 2) {
        select.calculation(g->solution_1(), g->solution_2());
        if (select.state() == 1) {
          positions_.push_back(select.Solution());
        } else if (positions_.empty() && !have_pair) {
          have_pair = true;
          pair_first = g->solution_1();
        }
      }
    }
  }

  if (!positions_.empty()) {
    Statistics_g2d statistics(&positions_);
    statistics.calculation();
    solution_ = statistics.Median();
    state_ = 1;
  } else if (have_pair) {
    solution_ = pair_first;
    state_ = 2;
  } else {
    state_ = 0;
  }
}

LocalPoint ApproxPoint::Solution() const {
  if (state_ < 0) throw g2d_exc(approx_text::approx_point_not_done);
  if (state_ == 0) throw g2d_exc(approx_text::approx_point_no_solution);
  return solution_;
}

}  // namespace local
}  // namespace ZEF_kelo
