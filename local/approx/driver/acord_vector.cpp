/*
 * Computes plane coordinates and heights together from coordinate-difference vectors. prepare
 * pairs the dx, dy and dz observations of each vector cluster into whole vectors and copies their
 * end points into a working table. It then drops vectors whose ends both already have x, y and z.
 * execute repeatedly carries coordinates across each vector with one known end, then writes every
 * fully known working point back to the point table. The algorithm completes once no vector is
 * left.
 */
#include "local/approx/driver/acord_vector.h"

#include <algorithm>

#include "local/approx/acord2.h"
#include "local/observation_kinds.h"

namespace ZEF_kelo {
namespace local {

namespace {

bool known(const LocalPoint& p) { return p.test_xy() && p.test_z(); }

// The components of one vector met so far: bit 1 dx, 2 dy, 4 dz.
struct PartialVector {
  PointID from;
  PointID to;
  int components = 0;
  double d[3] = {0, 0, 0};
};

}  // namespace

void AcordVector::prepare() {
  if (prepared_) return;
  for (Vectors* cluster : acord_->vectors()) {
    // Each vector is gathered on its own: an incomplete vector is dropped
    // when the next one begins, and cannot spoil the vectors after it.
    PartialVector partial;
    for (const auto& obs : cluster->observation_list) {
      int axis = -1;
      // Only coordinate differences count; any other observation in the cluster is skipped without
      // touching the vector being gathered.
      if (dynamic_cast<const Xdiff*>(obs.get()))
        axis = 0;
      else if (dynamic_cast<const Ydiff*>(obs.get()))
        axis = 1;
      else if (dynamic_cast<const Zdiff*>(obs.get()))
        axis = 2;
      if (axis < 0) continue;

      const int bit = 1 << axis;
      // A component seen again, or one with other ends, starts a new vector; with dx(A,B),
      // dy(A,B), dx(A,C) the A-B vector is lost.
      if (partial.components != 0 && ((partial.components & bit) != 0 ||
                                      partial.from != obs->from() || partial.to != obs->to()))
        partial = PartialVector();
      partial.from = obs->from();
      partial.to = obs->to();
      partial.components |= bit;
      partial.d[axis] = obs->value();
      // 7 means all three bits, so dx, dy and dz are all present.
      if (partial.components == 7) {
        vectors_.push_back({partial.from, partial.to, partial.d[0], partial.d[1], partial.d[2]});
        working_[partial.from] = points_[partial.from];
        working_[partial.to] = points_[partial.to];
        partial = PartialVector();
      }
    }
  }
  remove_vectors_between_known_xyz();
  prepared_ = true;
}

void AcordVector::remove_vectors_between_known_xyz() {
  vectors_.erase(std::remove_if(vectors_.begin(), vectors_.end(),
                                [this](const pvector& v) {
                                  return known(points_[v.from]) && known(points_[v.to]);
                                }),
                 vectors_.end());
}

void AcordVector::execute() {
  if (!prepared_) prepare();
  bool changed = false;
  do {
    changed = false;
    for (const pvector& v : vectors_) {
      LocalPoint& from = working_[v.from];
      LocalPoint& to = working_[v.to];
      // Both ends known leaves nothing to derive; both unknown gives no start.
      if (known(from) == known(to)) continue;
      if (known(to)) {
        from.set_xy(to.x() - v.dx, to.y() - v.dy);
        from.set_z(to.z() - v.dz);
      } else {
        // to = from + d: from (100, 200, 50) with d (3, -4, 1) gives (103, 196, 51).
        to.set_xy(from.x() + v.dx, from.y() + v.dy);
        to.set_z(from.z() + v.dz);
      }
      changed = true;
    }
    remove_vectors_between_known_xyz();
  } while (changed && !vectors_.empty());

  for (const auto& [id, point] : working_)
    if (known(point)) {
      LocalPoint& target = points_[id];
      target.set_xy(point.x(), point.y());
      target.set_z(point.z());
      acord_->found_xy(id);
      acord_->found_z(id);
    }
  if (vectors_.empty()) completed_ = true;
}

}  // namespace local
}  // namespace ZEF_kelo
