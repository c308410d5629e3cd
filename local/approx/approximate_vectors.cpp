/*
 * Fills missing plane coordinates and heights from coordinate differences. The constructor sets
 * missing_ when any point has an active part without a value. Only then does it keep the dx, dy
 * and dz that touch such a part. execute sweeps the kept lists, heights first, and repeats while a
 * sweep set something.
 */
#include "local/approx/approximate_vectors.h"

#include <algorithm>

namespace ZEF_kelo {
namespace local {

ApproximateVectors::ApproximateVectors(PointData& points,
                                       ObservationData<Observation>& observations)
    : points_(points), observations_(observations) {
  missing_ = std::any_of(points_.begin(), points_.end(), [](const auto& entry) {
    return unknown_xy(entry.second) || unknown_z(entry.second);
  });
  if (!missing_) return;

  for (Observation* o : observations_) {
    auto* dx = dynamic_cast<Xdiff*>(o);
    auto* dy = dynamic_cast<Ydiff*>(o);
    auto* dz = dynamic_cast<Zdiff*>(o);
    // Only coordinate differences look their points up: the other kinds
    // (observed coordinates have no to() point) must not enter points.
    if (dx == nullptr && dy == nullptr && dz == nullptr) continue;
    const LocalPoint& p = points_[o->from()];
    const LocalPoint& q = points_[o->to()];
    // Only differences touching an unknown end at construction are kept; dx and dy are kept
    // separately and paired only in execute.
    if (unknown_xy(p) || unknown_xy(q)) {
      if (dx != nullptr) observed_.dx.push_back(dx);
      if (dy != nullptr) observed_.dy.push_back(dy);
    }
    if ((unknown_z(p) || unknown_z(q)) && dz != nullptr) observed_.dz.push_back(dz);
  }
}

std::vector<Ydiff*>::const_iterator ApproximateVectors::find_ydiff(const PointID& from,
                                                                   const PointID& to) const {
  return std::find_if(observed_.dy.begin(), observed_.dy.end(),
                      [&](const Ydiff* dy) { return dy->from() == from && dy->to() == to; });
}

bool ApproximateVectors::obs_list_empty() const {
  return observed_.dx.empty() && observed_.dy.empty() && observed_.dz.empty();
}

void ApproximateVectors::execute() {
  if (!missing_ || obs_list_empty()) return;

  bool set_some = true;
  // Each set turns an unknown part into a known one and every set needs an unknown end, so sweeps
  // stop once nothing more can be reached.
  while (set_some) {
    set_some = false;
    for (const Zdiff* dz : observed_.dz) {
      LocalPoint& p = points_[dz->from()];
      LocalPoint& q = points_[dz->to()];
      if (unknown_z(p) && known_z(q)) {
        p.set_z(q.z() - dz->value());
        set_some = true;
      } else if (known_z(p) && unknown_z(q)) {
        q.set_z(p.z() + dz->value());
        set_some = true;
      }
    }
    for (const Xdiff* dx : observed_.dx) {
      LocalPoint& p = points_[dx->from()];
      LocalPoint& q = points_[dx->to()];
      // A dx without a dy of the same from and to sets nothing; example: p at (100, 200) with dx 5
      // and dy -3 gives q at (105, 197).
      const auto dy = find_ydiff(dx->from(), dx->to());
      if (dy == observed_.dy.end()) continue;
      if (unknown_xy(p) && known_xy(q)) {
        p.set_xy(q.x() - dx->value(), q.y() - (*dy)->value());
        set_some = true;
      } else if (known_xy(p) && unknown_xy(q)) {
        q.set_xy(p.x() + dx->value(), p.y() + (*dy)->value());
        set_some = true;
      }
    }
  }
}

}  // namespace local
}  // namespace ZEF_kelo
