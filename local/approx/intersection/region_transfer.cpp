#include "local/approx/intersection/region_transfer.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "local/approx/geometry/approx_texts.h"
#include "local/approx/geometry/similarity_tr2d.h"
#include "local/approx/intersection/joint_fit.h"
#include "local/approx/intersection/position_choice.h"
#include "local/approx/intersection/region_adjustment.h"
#include "local/approx/intersection/search_helpers.h"
#include "numerics/geodesy/angle_units.h"

namespace ZEF_kelo {
namespace local {

namespace {

// A fit of the local system onto the known points, with the adjustment of
// the region that starts from it.
struct Fit {
  double shared_misfit_m = 0;
  double scale = 1;
  std::unique_ptr<RegionAdjustment> adjustment;  // null: no fit made

  bool made() const { return adjustment != nullptr; }
  // Each shared point within its tolerance: a number of the median
  // tolerance of the region's observations.
  bool shared_points_fit() const {
    return made() &&
           shared_misfit_m <= RegionTransfer::shared_tolerances * adjustment->typical_tolerance_m();
  }
};

// The local system as the transformation sees it: the region's own points
// and the points the target knows. A point that the local search placed
// but the target lacks (one of another region) is no identical point.
PointData carried_or_known(const PointData& target, const PointData& local,
                           const std::list<PointID>& computed) {
  const std::set<PointID> region(computed.begin(), computed.end());
  PointData result;
  for (const auto& [id, point] : local) {
    const auto known = target.find(id);
    if (region.count(id) != 0 || (known != target.end() && known->second.test_xy()))
      result.emplace(id, point);
  }
  return result;
}

// Whether two of the identical points lie apart in both systems, as a
// scale and a rotation need.
bool two_identical_apart(const PointData& target, const PointData& local,
                         const std::list<PointID>& computed) {
  const std::set<PointID> region(computed.begin(), computed.end());
  const LocalPoint* first_local = nullptr;
  const LocalPoint* first_target = nullptr;
  for (const auto& [id, point] : local) {
    if (region.count(id) != 0 || !point.test_xy()) continue;
    const LocalPoint& known = target.at(id);
    if (first_local == nullptr) {
      first_local = &point;
      first_target = &known;
    } else if ((point.x() != first_local->x() || point.y() != first_local->y()) &&
               (known.x() != first_target->x() || known.y() != first_target->y())) {
      return true;
    }
  }
  return false;
}

// The known points that the region's observations reach, whether or not
// its local system placed them.
std::set<PointID> known_reached(const PointData& target, const std::list<PointID>& computed,
                                const ObservationList& observations) {
  const std::set<PointID> region(computed.begin(), computed.end());
  std::set<PointID> reached;
  for (const Observation* obs : observations)
    for (const PointID& id : observation_ends(obs)) {
      const auto known = target.find(id);
      if (region.count(id) == 0 && known != target.end() && known->second.test_xy())
        reached.insert(id);
    }
  return reached;
}

// A local system that shares one known point with the network leaves its
// turn about that point open, though observations to other known points
// (a sight from the region to one, an angle measured at one) may fix it
// once the region is in the network's frame. The region is started turned
// about the shared point every `turn_steps`-th of a full turn (and
// mirrored, where its handedness was taken freely), at the local system's
// scale; the one decision between positions judges where the starts
// settle. Empty where the local system shares no point, or two or more.
std::vector<PointData> turned_about_shared(const PointData& target, const PointData& local,
                                           const std::list<PointID>& computed, bool mirror_free) {
  constexpr int turn_steps = 12;
  const std::set<PointID> region(computed.begin(), computed.end());
  const LocalPoint* shared_local = nullptr;
  const LocalPoint* shared_target = nullptr;
  for (const auto& [id, point] : local) {
    if (region.count(id) != 0 || !point.test_xy()) continue;
    if (shared_local != nullptr) return {};
    shared_local = &point;
    shared_target = &target.at(id);
  }
  if (shared_local == nullptr) return {};
  std::vector<PointData> starts;
  for (const double side : {1.0, -1.0}) {
    if (side < 0 && !mirror_free) break;
    for (int k = 0; k < turn_steps; ++k) {
      const double turn_rad = units::two_pi * k / turn_steps;
      const double c = std::cos(turn_rad), s = std::sin(turn_rad);
      PointData start;
      for (const PointID& id : computed) {
        const LocalPoint& p = local.at(id);
        const double dx = p.x() - shared_local->x(), dy = side * (p.y() - shared_local->y());
        start.emplace(id, LocalPoint(shared_target->x() + c * dx - s * dy,
                                     shared_target->y() + s * dx + c * dy));
      }
      starts.push_back(std::move(start));
    }
  }
  return starts;
}

Fit fit(PointData& target, const PointData& whole_local, std::list<PointID>& computed,
        const ObservationList& observations) {
  Fit result;
  PointData local = carried_or_known(target, whole_local, computed);
  if (!two_identical_apart(target, local, computed)) return result;
  SimilarityTr2D similarity(target, local, computed, SimilarityTr2D::IdenticalPoints::all);
  similarity.calculation();
  if (similarity.state() <= 0) return result;
  PointData carried = similarity.transf_points();
  if (carried.empty()) return result;
  result.shared_misfit_m = similarity.largest_misfit_m();
  result.scale = similarity.scale();
  result.adjustment = std::make_unique<RegionAdjustment>(target, observations, std::move(carried));
  return result;
}

}  // namespace

PointData RegionTransfer::calculation() {
  why_.clear();
  Fit chosen = fit(target_, local_, computed_, observations_);
  if (mirror_free_) {
    PointData mirrored = local_;
    for (auto& [id, point] : mirrored)
      if (point.test_xy()) point.set_xy(point.x(), -point.y());
    Fit other = fit(target_, mirrored, computed_, observations_);
    // The region and its mirror image, each carried as the shared points
    // best allow, are judged by their whole fits.
    if (chosen.made() && other.made()) {
      note_weighed({chosen.adjustment->region(), other.adjustment->region()});
      PositionChoice choice(target_, observations_);
      const PositionChoice::Verdict verdict =
          choice.decide(chosen.adjustment->region(), other.adjustment->region());
      if (verdict == PositionChoice::Verdict::undecided) {
        why_ = choice.why();
        return {};
      }
      if (verdict == PositionChoice::Verdict::second) chosen = std::move(other);
    } else if (other.made()) {
      chosen = std::move(other);
    }
  }
  if (!chosen.made() && known_reached(target_, computed_, observations_).size() >= 2) {
    const std::vector<PointData> starts = turned_about_shared(
        target_, carried_or_known(target_, local_, computed_), computed_, mirror_free_);
    // Where the observations are fewer than the unknowns, no turn is fixed
    // and the fits of the starts would only say where each stopped.
    if (!starts.empty() &&
        RegionAdjustment(target_, observations_, starts.front()).redundancy() >= 0) {
      note_weighed(starts);
      PositionChoice choice(target_, observations_);
      if (!choice.decide_among(starts)) {
        why_ = choice.why();
        return {};
      }
      chosen.adjustment =
          std::make_unique<RegionAdjustment>(target_, observations_, choice.chosen());
    }
  }
  if (!chosen.made()) {
    // The region's observations reaching fewer than two known points is
    // what leaves it without a place; where they reach more, the local
    // system could not be carried over them.
    why_ = known_reached(target_, computed_, observations_).size() >= 2 ||
                   two_identical_apart(target_, carried_or_known(target_, local_, computed_),
                                       computed_)
               ? approx_text::region_no_transformation
               : approx_text::region_too_few_known;
    return {};
  }

  // The fitted positions start the adjustment in the known points' frame.
  RegionAdjustment& adjustment = *chosen.adjustment;
  const bool scale_holds = !scale_observed_ || std::abs(chosen.scale - 1) <= scale_limit;
  checked_ = adjustment.redundancy() >= 1;
  if (!checked_) {
    // Nothing can contradict the region: its observations settle it on a
    // solution that fits them exactly, which the caller must show to be
    // the only one.
    if (adjustment.determined()) return adjustment.region();
    why_ = approx_text::region_not_settled;
    return {};
  }
  if ((chosen.shared_points_fit() && adjustment.worst_misfit().share() <= 1 && scale_holds) ||
      adjustment.calculation())
    return second_position_along_loose(adjustment.region());
  why_ = adjustment.why();
  return {};
}

PointData RegionTransfer::second_position_along_loose(PointData region) {
  if (region.size() > loose_look_points) return region;
  std::vector<PointID> ids;
  for (const auto& [id, point] : region) ids.push_back(id);
  PointData plus, minus;
  {
    const RegionAdjustment at(target_, observations_, region);
    JointFit fit(target_, at.parts(), ids);
    if (!fit.loosely_held(region, at.typical_tolerance_m(), plus, minus)) return region;
  }
  RegionAdjustment one(target_, observations_, std::move(plus));
  RegionAdjustment other(target_, observations_, std::move(minus));
  if (!one.settle() || !other.settle() || PositionChoice::same_place(one, other)) return region;
  // The figure's own basin takes part: it may be either of the two, or
  // lie between them.
  const std::vector<PointData> weighed{region, one.region(), other.region()};
  note_weighed(weighed);
  PositionChoice choice(target_, observations_);
  if (!choice.decide_among(weighed)) {
    why_ = choice.why();
    return {};
  }
  return choice.chosen();
}

}  // namespace local
}  // namespace ZEF_kelo
