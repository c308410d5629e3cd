/*
 * Hands out the transformed points only after a calculation succeeded; an uncalculated object, or
 * one with too few identical points, throws g2d_exc.
 */
#include "local/approx/geometry/transformation_g2d.h"

#include "local/approx/geometry/approx_texts.h"
#include "local/approx/geometry/g2d_exc.h"

namespace ZEF_kelo {
namespace local {

PointData Transformation_g2d::transf_points() const {
  if (state_ == -1) throw g2d_exc(approx_text::transformation_not_done);
  if (state_ == 0) throw g2d_exc(approx_text::transformation_too_few);
  return transformed_;
}

}  // namespace local
}  // namespace ZEF_kelo
