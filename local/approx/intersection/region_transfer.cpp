#include "local/approx/intersection/region_transfer.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include "local/approx/geometry/approx_texts.h"
#include "local/approx/geometry/similarity_tr2d.h"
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

Fit fit(PointData& target, PointData& local, std::list<PointID>& computed,
        const ObservationList& observations) {
  Fit result;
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
    why_ = approx_text::region_no_transformation;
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
    return adjustment.region();
  why_ = adjustment.why();
  return {};
}

}  // namespace local
}  // namespace ZEF_kelo
