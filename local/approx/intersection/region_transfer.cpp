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
  if (!chosen.made()) {
    why_ = two_identical_apart(target_, carried_or_known(target_, local_, computed_), computed_)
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
  PositionChoice choice(target_, observations_);
  if (!choice.decide_among({region, one.region(), other.region()})) {
    why_ = choice.why();
    return {};
  }
  return choice.chosen();
}

}  // namespace local
}  // namespace ZEF_kelo
