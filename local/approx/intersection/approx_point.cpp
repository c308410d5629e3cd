#include "local/approx/intersection/approx_point.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <set>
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
#include "local/approx/geometry/misfit_tolerance.h"
#include "local/approx/geometry/orientation.h"
#include "local/approx/geometry/select_solution_g2d.h"
#include "local/approx/geometry/statistics_g2d.h"
#include "local/approx/geometry/horizontal_sd.h"
#include "local/approx/intersection/linked_sets.h"
#include "local/bearing.h"
#include "local/clusters.h"
#include "numerics/geodesy/angle_units.h"
#include "numerics/geodesy/angles.h"

namespace ZEF_kelo {
namespace local {

namespace {

// The intersection that a pair of arranged observations names by the sum of
// their kind codes; null for a pair that no intersection takes.
std::unique_ptr<CoordinateGeometry2D> make_intersection(Observation* a, Observation* b,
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

// The intersection of the pair, calculated; null for a pair that no
// intersection takes.
std::unique_ptr<CoordinateGeometry2D> intersection(Observation* a, Observation* b,
                                                   PointData* points, double limit,
                                                   ApproxPoint::Crossing crossing) {
  std::unique_ptr<CoordinateGeometry2D> g = make_intersection(a, b, points);
  if (g == nullptr) return g;
  if (crossing == ApproxPoint::Crossing::any)
    g->set_any_crossing(true);
  else
    g->set_crossing_limit(limit);
  g->calculation();
  return g;
}

}  // namespace

ApproxPoint::ApproxPoint(PointData* points, ObservationList* observations)
    : limit_(CoordinateGeometry2D::default_small_angle_limit()),
      points_(points),
      observations_(observations) {
  index(observations);
}

ApproxPoint::~ApproxPoint() { ClearLists(); }

void ApproxPoint::index(ObservationList* observations) {
  if (observations == indexed_) return;
  by_point_ = ObservationIndex();
  indexed_ = observations;
  if (observations == nullptr) return;
  // Two points each, and a third for the angles (few).
  by_point_.reserve(2 * observations->size() + 16);
  for (Observation* o : *observations)
    for (const PointID* id : observation_points(*o))
      if (id != nullptr) by_point_.add(*id, o);
  by_point_.sort();
}

void ApproxPoint::ClearLists() {
  arranged_.clear();
  arranged_sd_.clear();
  arranged_made_.clear();
  made_angles_.clear();
  bearings_.clear();
  owned_.clear();
  positions_.clear();
  passed_over_.clear();
}

void ApproxPoint::calculation(const PointID& point, Crossing crossing) {
  reset(points_, observations_, point);
  crossing_ = crossing;
  calculation();
}

const LocalPoint* ApproxPoint::known(const PointID& id) const {
  if (points_ == nullptr) return nullptr;
  const auto it = points_->find(id);
  return it != points_->end() && it->second.test_xy() ? &it->second : nullptr;
}

bool ApproxPoint::KnownTarget1(const Observation* observation) const {
  return known(observation->to()) != nullptr;
}

bool ApproxPoint::KnownTarget2(const Angle* angle) const { return known(angle->fs()) != nullptr; }

bool ApproxPoint::KnownTarget(const Observation* observation) const {
  if (!KnownTarget1(observation)) return false;
  const auto* angle = dynamic_cast<const Angle*>(observation);
  return angle == nullptr || KnownTarget2(angle);
}

bool ApproxPoint::knownStandpoint(const Observation* observation) const {
  if (known(observation->from()) == nullptr) return false;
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
  const double t = bearing(*known(angle->from()), *known(other));
  const double value = p_is_backsight ? t - angle->value() : t + angle->value();
  owned_.push_back(
      std::make_unique<Direction>(angle->from(), point_, within_one_turn(value, units::two_pi)));
  return static_cast<Direction*>(owned_.back().get());
}

std::optional<std::pair<Direction*, double>> ApproxPoint::chained_bearing(const Angle& angle) {
  // The angles at one station carry a bearing from target to target, so a
  // target not yet placed passes on the bearing that an angle from a known
  // target gives it. Each link: the bearing to P is that to `id` plus
  // `offset`, with the variance of the angles taken so far.
  struct Link {
    PointID id;
    double offset, variance;
  };
  const PointID& station = angle.from();
  const double sd = horizontal_sd(angle);
  const bool p_is_backsight = angle.bs() == point_;
  std::vector<Link> links{{p_is_backsight ? angle.fs() : angle.bs(),
                           p_is_backsight ? -angle.value() : angle.value(), sd * sd}};
  std::set<PointID> reached{point_, links.front().id};
  const auto bearing_to_p = [&](double value, double variance) {
    owned_.push_back(
        std::make_unique<Direction>(station, point_, within_one_turn(value, units::two_pi)));
    return std::make_pair(static_cast<Direction*>(owned_.back().get()), std::sqrt(variance));
  };
  for (std::size_t k = 0; k < links.size(); ++k) {
    const Link link = links[k];
    const auto [first, last] = by_point_.equal_range(link.id);
    // A direction set at the station that sights the target and a known
    // point gives the target's bearing, placed or not.
    for (auto e = first; e != last; ++e)
      if (const auto read = set_bearing(station, link.id, *e->observation))
        return bearing_to_p(read->first + link.offset, link.variance + read->second);
    for (auto e = first; e != last; ++e) {
      const auto* next = as_kind<Angle>(e->observation);
      if (next == nullptr || next->from() != station ||
          (next->bs() != link.id && next->fs() != link.id))
        continue;
      // The fore-sight's bearing is the back-sight's plus the angle.
      const bool from_bs = next->bs() == link.id;
      const PointID& other = from_bs ? next->fs() : next->bs();
      if (!reached.insert(other).second) continue;
      const double next_sd = horizontal_sd(*next);
      const Link further{other, link.offset + (from_bs ? -next->value() : next->value()),
                         link.variance + next_sd * next_sd};
      if (known(other) != nullptr)
        return bearing_to_p(bearing(*known(station), *known(other)) + further.offset,
                            further.variance);
      links.push_back(further);
    }
  }
  return std::nullopt;
}

std::optional<std::pair<double, double>> ApproxPoint::set_bearing(
    const PointID& station, const PointID& target, const Observation& observation) const {
  const auto* direction = as_kind<Direction>(&observation);
  if (direction == nullptr || direction->from() != station || direction->to() != target ||
      direction->ptr_cluster() == nullptr)
    return std::nullopt;
  const double sd = horizontal_sd(*direction);
  if (direction->test_orientation())
    return std::make_pair(direction->value() + direction->orientation(), sd * sd);
  // Not oriented yet: the set's first known target orients it.
  for (const auto& line : direction->ptr_cluster()->observation_list) {
    const auto* to_known = as_kind<Direction>(line.get());
    if (to_known == nullptr || to_known->from() != station || to_known->to() == point_ ||
        known(to_known->to()) == nullptr)
      continue;
    const double to_known_sd = horizontal_sd(*to_known);
    return std::make_pair(
        bearing(*known(station), *known(to_known->to())) + direction->value() - to_known->value(),
        sd * sd + to_known_sd * to_known_sd);
  }
  return std::nullopt;
}

Angle* ApproxPoint::makeAngle(const Observation* i, const Observation* j) {
  if (dynamic_cast<const Direction*>(i) == nullptr || dynamic_cast<const Direction*>(j) == nullptr)
    throw g2d_exc(approx_text::approx_point_missing_direction);
  const double value = within_one_turn(j->value() - i->value(), units::two_pi);
  owned_.push_back(std::make_unique<Angle>(i->from(), i->to(), j->to(), value));
  return static_cast<Angle*>(owned_.back().get());
}

void ApproxPoint::orient_stations() {
  const auto [first, last] = by_point_.equal_range(point_);
  for (auto e = first; e != last; ++e) {
    if (as_kind<Direction>(e->observation) == nullptr) continue;
    auto* direction = static_cast<Direction*>(e->observation);
    if (direction->to() != point_ || direction->ptr_cluster() == nullptr ||
        direction->test_orientation() || known(direction->from()) == nullptr)
      continue;
    // A set with no known target of its own takes the orientation of a set
    // that a target sighted from both links to it.
    for (const LinkedSet& linked : sets_linked_by_targets(by_point_, *direction->ptr_cluster())) {
      double orientation_rad = 0;
      int count = 0;
      const auto* stand_point = dynamic_cast<const StandPoint*>(linked.set);
      if (stand_point != nullptr && stand_point->test_orientation()) {
        orientation_rad = stand_point->orientation();
        count = 1;
      } else {
        const Orientation orientation(*points_, linked.set->observation_list);
        auto it = orientation.begin();
        orientation.orientation(it, orientation_rad, count);
      }
      if (count == 0) continue;
      direction->set_orientation(
          within_one_turn(orientation_rad + linked.shift_rad, units::two_pi));
      break;
    }
  }
}

void ApproxPoint::reset(PointData* points, ObservationList* observations, const PointID& point) {
  state_ = -1;
  crossing_ = Crossing::limited;
  ClearLists();
  points_ = points;
  observations_ = observations;
  point_ = point;
  index(observations_);
  if (observations_ == nullptr || points_ == nullptr) return;

  // Stand points that sight P and can be oriented now serve with their
  // bearings.
  orient_stations();

  std::vector<Observation*> at_p;  // directions measured at P to known targets
  ObservationList rest;            // distances, and angles measured at P
  const auto [first, last] = by_point_.equal_range(point_);
  for (auto e = first; e != last; ++e) {
    Observation* o = e->observation;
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
          bearings_.emplace_back(makeBearing(angle), horizontal_sd(*angle));
        else if (const auto chained = chained_bearing(*angle))
          bearings_.push_back(*chained);
      } else if (o->to() == point_) {
        if (const auto* direction = dynamic_cast<const Direction*>(o))
          bearings_.emplace_back(makeBearing(direction), horizontal_sd(*direction));
        else
          rest.push_back(o);
      }
    }
  }

  // The k directions of one set make k (k - 1) / 2 angles, of which only
  // k - 1 are independent: each made angle's deviation (that of the
  // difference of two directions) is widened by sqrt(k / 2), so that the
  // set does not weigh in the fit as if its angles were all observed.
  for (std::size_t i = 0; i < at_p.size(); ++i) {
    const auto in_set = std::count_if(at_p.begin(), at_p.end(), [&](const Observation* o) {
      return o->ptr_cluster() == at_p[i]->ptr_cluster();
    });
    const double widening = std::sqrt(std::max(1.0, static_cast<double>(in_set) / 2));
    for (std::size_t j = i + 1; j < at_p.size(); ++j)
      if (at_p[i]->ptr_cluster() == at_p[j]->ptr_cluster())
        made_angles_.emplace_back(
            makeAngle(at_p[i], at_p[j]),
            std::hypot(horizontal_sd(*at_p[i]), horizontal_sd(*at_p[j])) * widening);
  }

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
    arrange(std::make_unique<Distance>(point_, other_end, median(std::move(group))),
            horizontal_sd(*d1), false);
    it = rest.erase(it);
  }

  // Bearings from one station give their median on the circle.
  while (!bearings_.empty()) {
    const auto [b1, sd] = bearings_.front();
    bearings_.pop_front();
    std::vector<double> group{b1->value()};
    for (auto later = bearings_.begin(); later != bearings_.end();) {
      if (later->first->from() == b1->from()) {
        group.push_back(later->first->value());
        later = bearings_.erase(later);
      } else {
        ++later;
      }
    }
    arrange(std::make_unique<Direction>(b1->from(), b1->to(), median_on_circle(std::move(group))),
            sd, false);
  }

  // An angle at P takes in the angles made from directions between the same
  // two targets (a reversed one as its complement to the full turn), and is
  // arranged so that its value is below pi.
  const auto arrange_angle = [this](const Angle* a1, double sd, bool made) {
    std::vector<double> group{a1->value()};
    for (auto a2 = made_angles_.begin(); a2 != made_angles_.end();) {
      const Angle* angle = a2->first;
      if (angle->bs() == a1->bs() && angle->fs() == a1->fs()) {
        group.push_back(angle->value());
      } else if (angle->bs() == a1->fs() && angle->fs() == a1->bs()) {
        group.push_back(units::two_pi - angle->value());
      } else {
        ++a2;
        continue;
      }
      a2 = made_angles_.erase(a2);
    }
    const double w = median_on_circle(std::move(group));
    if (w >= units::pi)
      arrange(std::make_unique<Angle>(a1->from(), a1->fs(), a1->bs(), units::two_pi - w), sd, made);
    else
      arrange(std::make_unique<Angle>(a1->from(), a1->bs(), a1->fs(), w), sd, made);
  };
  for (const Observation* o : rest)
    if (const auto* a1 = dynamic_cast<const Angle*>(o))
      arrange_angle(a1, horizontal_sd(*a1), false);
  rest.clear();
  while (!made_angles_.empty()) {
    const auto [a1, sd] = made_angles_.front();
    made_angles_.pop_front();
    arrange_angle(a1, sd, true);
  }
}

void ApproxPoint::arrange(std::unique_ptr<Observation> observation, double sd, bool made) {
  owned_.push_back(std::move(observation));
  arranged_.push_back(owned_.back().get());
  arranged_sd_.push_back(sd);
  arranged_made_.push_back(made);
}

template <class Take>
void ApproxPoint::intersect_pairs(Take take, Select_solution_g2d& select, bool& have_pair) {
  const std::vector<Observation*> arranged(arranged_.begin(), arranged_.end());
  for (std::size_t i = 0; i < arranged.size(); ++i) {
    for (std::size_t j = i + 1; j < arranged.size(); ++j) {
      if (!take(arranged_made_[i] || arranged_made_[j])) continue;
      const std::unique_ptr<CoordinateGeometry2D> g =
          intersection(arranged[i], arranged[j], points_, limit_, crossing_);
      if (g == nullptr) continue;
      if (g->number_of_solutions() == 1) {
        positions_.push_back(g->solution_1());
      } else if (g->number_of_solutions() == 2) {
        select.calculation(g->solution_1(), g->solution_2());
        if (select.state() == 1) {
          const LocalPoint chosen = select.Solution();
          positions_.push_back(chosen);
          passed_over_.push_back(g2d_distance(chosen, g->solution_1()) == 0 ? g->solution_2()
                                                                            : g->solution_1());
        } else {
          // Both are candidates for a second position beside what the
          // other pairs decide.
          passed_over_.push_back(g->solution_1());
          passed_over_.push_back(g->solution_2());
          if (positions_.empty() && !have_pair) {
            have_pair = true;
            solution_ = g->solution_1();
            other_solution_ = g->solution_2();
          }
        }
      }
    }
  }
}

PointFit ApproxPoint::point_fit() const {
  PointFit fit;
  std::size_t term = 0;
  for (const Observation* o : arranged_) {
    const double sd = arranged_sd_[term++];
    if (const auto* angle = dynamic_cast<const Angle*>(o))
      fit.add_angle(*known(angle->bs()), *known(angle->fs()), angle->value(), sd);
    else if (dynamic_cast<const Direction*>(o) != nullptr)
      fit.add_bearing(*known(o->from()), o->value(), sd);
    else
      fit.add_distance(*known(o->to()), o->value(), sd);
  }
  return fit;
}

int ApproxPoint::fitted(const LocalPoint& start) {
  PointFit fit = point_fit();
  if (!fit.fit(start)) return 0;
  std::size_t worst = fit.worst_misfit();
  // One blunder is left out when the rest still checks itself: at least
  // three observations for the two coordinates.
  if (worst != fit.size() && fit.size() >= 4) {
    PointFit without_worst = fit;
    without_worst.remove(worst);
    if (without_worst.fit(fit.position()) && without_worst.worst_misfit() == without_worst.size()) {
      fit = without_worst;
      worst = fit.size();
    }
  }
  solution_ = fit.position();
  misfit_share_ = fit.misfit_share();
  return worst == fit.size() ? 1 : 3;
}

void ApproxPoint::calculation() {
  if (state_ == -2) return;  // nothing arranged yet
  positions_.clear();
  misfit_share_ = 0;
  if (points_ == nullptr) {
    state_ = 0;
    return;
  }
  Select_solution_g2d select(points_, &arranged_, &arranged_sd_);
  bool have_pair = false;

  intersect_pairs([](bool made) { return !made; }, select, have_pair);
  if (positions_.empty()) intersect_pairs([](bool made) { return made; }, select, have_pair);

  if (!positions_.empty()) {
    Statistics_g2d statistics(&positions_);
    statistics.calculation();
    state_ = fitted(statistics.Median());
    LocalPoint second;
    if ((state_ == 1 || state_ == 3) && !passed_over_.empty() &&
        second_basin(point_fit(), second)) {
      other_solution_ = second;
      state_ = 2;
    }
    if ((state_ == 1 || state_ == 3) && refused_ != nullptr && refused_->count(point_) != 0)
      state_ = 0;
  } else if (have_pair) {
    state_ = 2;
  } else {
    state_ = 0;
  }
}

LocalPoint ApproxPoint::other_solution() const {
  if (state_ != 2) throw g2d_exc(approx_text::approx_point_no_solution);
  return other_solution_;
}

double ApproxPoint::apart_m(const LocalPoint& position) const {
  double sights_m = 0;
  int sights = 0;
  for (const Observation* o : arranged_)
    for (const PointID* id : observation_points(*o))
      if (id != nullptr && *id != point_) {
        sights_m += g2d_distance(position, *known(*id));
        ++sights;
      }
  return MisfitTolerance::lever_share * sights_m / std::max(sights, 1);
}

bool ApproxPoint::second_basin(const PointFit& fit, LocalPoint& second) const {
  const double apart = apart_m(solution_);
  // The places fits have settled at: a start near one of them settles there.
  std::vector<LocalPoint> basins{solution_};
  const auto known_basin = [&](const LocalPoint& p) {
    return std::any_of(basins.begin(), basins.end(),
                       [&](const LocalPoint& q) { return g2d_distance(p, q) <= apart; });
  };
  // The solution may have left a blunder out: where the fit of all the
  // observations settles from it is its basin too. Fitted only once a start
  // lies beyond the solution's own basin, the one case that reads it.
  bool own_fitted = false;
  bool found = false;
  double best = INFINITY;
  for (const LocalPoint& start : passed_over_) {
    if (known_basin(start)) continue;
    if (!own_fitted) {
      own_fitted = true;
      if (PointFit own = fit; own.fit(solution_)) {
        basins.push_back(own.position());
        if (known_basin(start)) continue;
      }
    }
    PointFit other = fit;
    if (!other.fit(start) || known_basin(other.position())) continue;
    basins.push_back(other.position());
    const double sum = other.sum_of_squares();
    // Within twice the tolerance at a limited crossing, but beside a
    // contradicted position no worse than it: a blunder that the first
    // misfits by is no licence for a second twice as far off.
    const double mild = crossing_ == Crossing::limited ? second_basin_share : 1.0;
    if (other.misfit_share() <= std::max(mild, misfit_share_) && sum < best) {
      best = sum;
      second = other.position();
      found = true;
    }
  }
  return found;
}

std::vector<LocalPoint> ApproxPoint::other_fitting_positions(const PointID& point,
                                                             const LocalPoint& position) {
  reset(points_, observations_, point);
  std::vector<LocalPoint> found;
  if (points_ == nullptr || arranged_.size() < 2) return found;
  const PointFit fit = point_fit();
  const double apart = apart_m(position);
  // Two positions whose loci cross flat are a second position all the same.
  const std::vector<Observation*> arranged(arranged_.begin(), arranged_.end());
  for (std::size_t i = 0; i < arranged.size(); ++i)
    for (std::size_t j = i + 1; j < arranged.size(); ++j) {
      const std::unique_ptr<CoordinateGeometry2D> g =
          intersection(arranged[i], arranged[j], points_, limit_, Crossing::any);
      if (g == nullptr) continue;
      for (const LocalPoint& other : g->solutions())
        if (g2d_distance(other, position) > apart && fit.misfit_share_at(other) <= 1)
          found.push_back(other);
    }
  return found;
}

LocalPoint ApproxPoint::Solution() const {
  if (state_ < 0) throw g2d_exc(approx_text::approx_point_not_done);
  if (state_ == 0) throw g2d_exc(approx_text::approx_point_no_solution);
  return solution_;
}

}  // namespace local
}  // namespace ZEF_kelo
