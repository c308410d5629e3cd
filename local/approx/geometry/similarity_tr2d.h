#pragma once

#include <list>
#include <vector>

#include "local/approx/geometry/transformation_g2d.h"

namespace ZEF_kelo {
namespace local {

// The similarity transformation x' = tx + a x - b y, y' = ty + b x + a y.
// Only given points with x and y in both tables take part as identical
// points. By default it passes through two of them: the pair, at distinct
// places in both, whose half distance best matches the spread of the points
// to be carried over. Fitted on all of them, it is the least-squares
// (Helmert) fit, which with exactly two is that pair's exact key; the
// largest misfit then tells how well the local figure agrees with the
// target.
class SimilarityTr2D : public Transformation_g2d {
 public:
  enum class IdenticalPoints { best_pair, all };

  SimilarityTr2D(PointData& target, PointData& local, std::list<PointID>& computed,
                 IdenticalPoints identical = IdenticalPoints::best_pair);

  void reset() override;
  void calculation() override;

  bool Given_point(const PointID& id) const;
  // Chooses the identical points p and q; local::g2d_exc when no pair
  // qualifies.
  void Identical_points(PointData::iterator& p, PointData::iterator& q);
  // Forms the key from p and q.
  void transformation_key(PointData::iterator& p, PointData::iterator& q);

  // b, a, ty, tx after a calculation.
  const std::vector<double>& key() const { return key_; }
  // The scale of the key, sqrt(a^2 + b^2).
  double scale() const;
  // After a calculation: the largest distance, in the target system, of a
  // transformed identical point from its target position (0 through a
  // pair).
  double largest_misfit_m() const { return largest_misfit_m_; }

 private:
  // Given_point for every point of a table at once: the computed list
  // sorted, so that a region of thousands of points is not searched once
  // for each of them.
  class GivenPoints {
   public:
    explicit GivenPoints(const std::list<PointID>& computed);
    bool given(const PointID& id) const;

   private:
    std::vector<PointID> computed_;
  };
  struct Candidates {
    std::vector<PointData::iterator> identical;
    // The first given point with coordinates that the target lacks, to name
    // it when no pair can be formed.
    const PointID* missing_in_target = nullptr;
  };
  Candidates identical_candidates();
  [[noreturn]] static void no_pair(const Candidates& candidates);
  // The least-squares key over all candidates (three or more).
  void fitted_key(const std::vector<PointData::iterator>& identical);
  LocalPoint transformed(const LocalPoint& l) const;

  std::vector<double> key_;
  IdenticalPoints identical_;
  double largest_misfit_m_ = 0;
};

}  // namespace local
}  // namespace ZEF_kelo
