/*
 * Computes a plane similarity key from local to target coordinates and carries the computed points
 * across with it. reset sets state_ to 0 when no key can be formed (fewer than two given points
 * with local x and y, or nothing to compute), and otherwise leaves state_ as it is. calculation
 * then picks the identical points, either fitting all of them or taking one pair, stores the key
 * in key_ as b, a, ty, tx, and writes each computed point that has local x and y into
 * transformed_. A given point is any point that is not in the computed list. A g2d_exc propagates
 * to the caller; any other exception sets state_ to 0.
 */
#include "local/approx/geometry/similarity_tr2d.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "local/approx/geometry/approx_texts.h"
#include "local/approx/geometry/coordinate_geometry_2d.h"
#include "local/approx/geometry/g2d_exc.h"

namespace ZEF_kelo {
namespace local {

SimilarityTr2D::SimilarityTr2D(PointData& target, PointData& local, std::list<PointID>& computed,
                               IdenticalPoints identical)
    : Transformation_g2d(target, local, computed), identical_(identical) {
  // reset reads computed_ and local_, which the base has already bound, so it can only run here in
  // the body.
  reset();
}

// A point counts as given exactly when it is absent from the computed list, whether or not either
// table holds it.
bool SimilarityTr2D::Given_point(const PointID& id) const {
  return std::find(computed_.begin(), computed_.end(), id) == computed_.end();
}

SimilarityTr2D::GivenPoints::GivenPoints(const std::list<PointID>& computed)
    : computed_(computed.begin(), computed.end()) {
  // Sorting lets given() use binary_search; duplicate IDs in the list change nothing.
  std::sort(computed_.begin(), computed_.end());
}

bool SimilarityTr2D::GivenPoints::given(const PointID& id) const {
  return !std::binary_search(computed_.begin(), computed_.end(), id);
}

void SimilarityTr2D::reset() {
  key_.clear();
  largest_misfit_m_ = 0;
  const GivenPoints given_points(computed_);
  const auto given_with_xy =
      std::count_if(local_.begin(), local_.end(), [&given_points](const auto& entry) {
        return given_points.given(entry.first) && entry.second.test_xy();
      });
  // Example: a local table with a single given point that has x and y sets state_ to 0, so
  // calculation returns at once.
  if (given_with_xy < 2 || computed_.empty()) state_ = 0;
}

// Before any calculation key_ is empty, so the scale is reported as 0 instead of reading the
// vector.
double SimilarityTr2D::scale() const { return key_.size() == 4 ? std::hypot(key_[0], key_[1]) : 0; }

LocalPoint SimilarityTr2D::transformed(const LocalPoint& l) const {
  // key_ must hold four values. Example: key 0, 2, 5, 1 maps local (3, 4) to (1 + 6 - 0, 5 + 0 +
  // 8) = (7, 13).
  const double b = key_[0], a = key_[1], ty = key_[2], tx = key_[3];
  return LocalPoint(tx + a * l.x() - b * l.y(), ty + b * l.x() + a * l.y());
}

void SimilarityTr2D::calculation() {
  if (state_ == 0) return;
  try {
    // The fit is used only with three or more identical points; with two, the pair path gives the
    // same key.
    const Candidates candidates = identical_candidates();
    if (identical_ == IdenticalPoints::all && candidates.identical.size() > 2) {
      fitted_key(candidates.identical);
    } else {
      PointData::iterator p, q;
      // Identical_points throws when no pair qualifies, so p and q are set whenever
      // transformation_key is reached.
      Identical_points(p, q);
      transformation_key(p, q);
    }

    // A computed point that is absent from the local table aborts the whole step; one that is
    // present without x and y is skipped and gets no transformed position.
    for (const PointID& id : computed_) {
      const auto local = local_.find(id);
      if (local == local_.end()) throw g2d_exc(approx_text::similarity_computed_missing);
      if (!local->second.test_xy()) continue;
      transformed_[id] = transformed(local->second);
    }
    // Reached only when nothing threw; a g2d_exc leaves state_ as it was before the call.
    state_ = 3;
  } catch (const g2d_exc&) {
    throw;
  } catch (...) {
    state_ = 0;
  }
}

SimilarityTr2D::Candidates SimilarityTr2D::identical_candidates() {
  Candidates result;
  const GivenPoints given_points(computed_);
  // Follows the local table's own order, so both the identical list and the first missing point
  // are taken in that order.
  for (auto it = local_.begin(); it != local_.end(); ++it) {
    if (!given_points.given(it->first) || !it->second.test_xy()) continue;
    const auto target = target_.find(it->first);
    // Only the first given point that the target lacks is kept, and only to name it in no_pair's
    // message.
    if (target != target_.end() && target->second.test_xy())
      result.identical.push_back(it);
    else if (result.missing_in_target == nullptr)
      result.missing_in_target = &it->first;
  }
  return result;
}

void SimilarityTr2D::no_pair(const Candidates& candidates) {
  // When such a point is named, its message takes precedence over the general no-pair text.
  if (candidates.missing_in_target != nullptr)
    throw g2d_exc(approx_text::similarity_identical_missing + candidates.missing_in_target->str());
  throw g2d_exc(approx_text::similarity_no_identical_pair);
}

void SimilarityTr2D::Identical_points(PointData::iterator& p, PointData::iterator& q) {
  const Candidates all = identical_candidates();
  const std::vector<PointData::iterator>& candidates = all.identical;

  // The computed points that have a local position; the pair whose half
  // distance best matches their farthest reach from its midpoint wins.
  std::vector<LocalPoint> computed;
  for (const PointID& id : computed_) {
    const auto it = local_.find(id);
    if (it != local_.end() && it->second.test_xy()) computed.push_back(it->second);
  }

  const auto same_place = [](const LocalPoint& u, const LocalPoint& v) {
    return u.x() == v.x() && u.y() == v.y();
  };
  bool found = false;
  double best = std::numeric_limits<double>::max();
  // Every unordered pair is tried, n (n - 1) / 2 in all; with zero or one candidate, found stays
  // false.
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    for (std::size_t j = i + 1; j < candidates.size(); ++j) {
      const LocalPoint& pi = candidates[i]->second;
      const LocalPoint& pj = candidates[j]->second;
      // Coincident identical points give no scale or rotation.
      if (same_place(pi, pj) ||
          same_place(target_.at(candidates[i]->first), target_.at(candidates[j]->first)))
        continue;
      const LocalPoint middle((pi.x() + pj.x()) / 2, (pi.y() + pj.y()) / 2);
      double reach = 0;
      for (const LocalPoint& c : computed) reach = std::max(reach, g2d_distance(middle, c));
      // Example: a pair at (0, 0) and (10, 0) has midpoint (5, 0) and half distance 5; computed
      // points reaching at most 7 from there give |5 - 7| = 2. With no computed points the reach
      // is 0, so the shortest pair wins.
      const double score = std::abs(g2d_distance(middle, pi) - reach);
      // Among equal scores the first pair stays.
      if (score < best) {
        best = score;
        p = candidates[i];
        q = candidates[j];
        found = true;
      }
    }
  }
  // no_pair always throws, so this function returns only with p and q set.
  if (!found) no_pair(all);
}

void SimilarityTr2D::fitted_key(const std::vector<PointData::iterator>& identical) {
  // Centred on the centroids of both systems, the normal equations of
  // (a, b) separate: a = sum(x X + y Y) / sum(x^2 + y^2),
  // b = sum(x Y - y X) / sum(x^2 + y^2).
  const double n = static_cast<double>(identical.size());
  // The names tx and ty hold the target centroid here, and the translation only at the end.
  double lx = 0, ly = 0, tx = 0, ty = 0;
  for (const auto& it : identical) {
    const LocalPoint& target = target_.at(it->first);
    lx += it->second.x();
    ly += it->second.y();
    tx += target.x();
    ty += target.y();
  }
  lx /= n;
  ly /= n;
  tx /= n;
  ty /= n;
  double sum_a = 0, sum_b = 0, norm_local = 0, norm_target = 0;
  for (const auto& it : identical) {
    const LocalPoint& target = target_.at(it->first);
    const double x = it->second.x() - lx, y = it->second.y() - ly;
    const double big_x = target.x() - tx, big_y = target.y() - ty;
    sum_a += x * big_x + y * big_y;
    sum_b += x * big_y - y * big_x;
    norm_local += x * x + y * y;
    norm_target += big_x * big_x + big_y * big_y;
  }
  // All identical points at one place in either system: no scale or
  // rotation.
  if (norm_local == 0 || norm_target == 0) no_pair(Candidates{identical, nullptr});
  const double a = sum_a / norm_local;
  const double b = sum_b / norm_local;
  // ty and tx are chosen so that the local centroid maps exactly onto the target centroid.
  key_ = {b, a, ty - b * lx - a * ly, tx - a * lx + b * ly};

  // This is the largest residual over the identical points, in the target system's units.
  largest_misfit_m_ = 0;
  for (const auto& it : identical)
    largest_misfit_m_ =
        std::max(largest_misfit_m_, g2d_distance(transformed(it->second), target_.at(it->first)));
}

// Exact key through two points: a + i b = (big_dx + i big_dy) / (dx + i dy), which turns and
// scales the local vector from p to q onto the target one.
void SimilarityTr2D::transformation_key(PointData::iterator& p, PointData::iterator& q) {
  const auto t1 = target_.find(p->first);
  if (t1 == target_.end())
    throw g2d_exc(approx_text::similarity_identical_missing + p->first.str());
  const auto t2 = target_.find(q->first);
  if (t2 == target_.end())
    throw g2d_exc(approx_text::similarity_identical_missing + q->first.str());

  const LocalPoint& p1 = p->second;
  const LocalPoint& p2 = q->second;
  const LocalPoint& target_1 = t1->second;
  const LocalPoint& target_2 = t2->second;
  const double dx = p2.x() - p1.x();
  const double dy = p2.y() - p1.y();
  const double big_dx = target_2.x() - target_1.x();
  const double big_dy = target_2.y() - target_1.y();
  // Identical_points skips pairs at one local place, which keeps n above zero on that path.
  const double n = dx * dx + dy * dy;

  const double b = (big_dy * dx - big_dx * dy) / n;
  const double a = (big_dy * dy + big_dx * dx) / n;
  key_.clear();
  key_.push_back(b);
  key_.push_back(a);
  // Example: p1 (0, 0) to (10, 20) and p2 (1, 0) to (10, 22) give b = 2, a = 0, ty = 20, tx = 10;
  // p2 then maps to (10, 22).
  key_.push_back(target_1.y() - a * p1.y() - b * p1.x());
  key_.push_back(target_1.x() - a * p1.x() + b * p1.y());
}

}  // namespace local
}  // namespace ZEF_kelo
