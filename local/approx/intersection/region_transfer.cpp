#include "local/approx/intersection/region_transfer.h"

#include <cmath>
#include <utility>

#include "local/approx/geometry/similarity_tr2d.h"
#include "local/approx/intersection/region_adjustment.h"

namespace ZEF_kelo {
namespace local {

PointData RegionTransfer::calculation() {
  SimilarityTr2D similarity(target_, local_, computed_, SimilarityTr2D::IdenticalPoints::all);
  similarity.calculation();
  if (similarity.state() <= 0) return {};
  PointData carried = similarity.transf_points();
  if (carried.empty()) return carried;

  // The fitted positions start the adjustment in the known points' frame.
  RegionAdjustment adjustment(target_, observations_, std::move(carried));
  const bool shape_holds = similarity.largest_misfit_m() <= misfit_limit_m &&
                           adjustment.largest_misfit_m() <= misfit_limit_m;
  const bool scale_holds = !scale_observed_ || std::abs(similarity.scale() - 1) <= scale_limit;
  if ((shape_holds && scale_holds) || adjustment.calculation()) return adjustment.region();
  return {};
}

}  // namespace local
}  // namespace ZEF_kelo
