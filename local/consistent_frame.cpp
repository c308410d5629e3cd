/*
 * Mirrors y so that bearings follow the angles. change_y_signs flips the point table, every
 * mirrored observation and its covariances. ConsistentFrame applies it once on construction and
 * once on destruction, and the second call undoes the first.
 */
#include "local/consistent_frame.h"

#include <algorithm>
#include <vector>

#include "local/clusters.h"
#include "local/observation_kinds.h"

namespace ZEF_kelo {
namespace local {

bool consistent_frame(const PointData& points) {
  return points.axes_orientation.left_handed_coordinates() ==
         points.angle_handedness.left_handed_angles();
}

void scale_covariance(CovMat<>& C, const std::vector<double>& factor) {
  const int n = std::min(C.dim(), static_cast<int>(factor.size()));
  // Only the stored band is visited, from the diagonal to r plus the band width. With factors (1,
  // -1), C(1,2) changes sign while C(2,2) is multiplied by (-1)(-1) and keeps it.
  for (int r = 1; r <= n; ++r)
    for (int s = r; s <= std::min(n, r + C.bandWidth()); ++s)
      C(r, s) *= factor[static_cast<std::size_t>(r - 1)] * factor[static_cast<std::size_t>(s - 1)];
}

void change_y_signs(PointData& points, ObservationData<Observation>& observations) {
  points.mirror_y();
  for (auto& cluster : observations.clusters) {
    // The covariance of two values changes sign when one of them does: a
    // correlated cluster keeps the same meaning in the mirrored frame.
    std::vector<double> sign;
    bool any = false;
    for (auto& obs : cluster->observation_list) {
      const bool mirrored = names_of(*obs).mirrored();
      if (mirrored) obs->set_value(-obs->value());
      sign.push_back(mirrored ? -1.0 : 1.0);
      any = any || mirrored;
    }
    // With band width 0 only variances are stored, and a sign flip leaves them unchanged.
    if (any && cluster->covariance_matrix.bandWidth() > 0)
      scale_covariance(cluster->covariance_matrix, sign);
  }
}

ConsistentFrame::ConsistentFrame(PointData& points, ObservationData<Observation>& observations)
    : points_(points), observations_(observations), mirrored_(!bearings_hold(points)) {
  if (mirrored_) change_y_signs(points_, observations_);
}

ConsistentFrame::~ConsistentFrame() {
  if (mirrored_) change_y_signs(points_, observations_);
}

}  // namespace local
}  // namespace ZEF_kelo
