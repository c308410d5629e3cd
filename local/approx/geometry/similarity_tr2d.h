#pragma once

#include <list>
#include <vector>

#include "local/approx/geometry/transformation_g2d.h"

namespace ZEF_kelo {
namespace local {

// The similarity transformation x' = tx + a x - b y, y' = ty + b x + a y
// through two identical points: the pair of given points whose half
// distance best matches the spread of the points to be carried over. Only
// given points with x and y in both tables take part, and only pairs at
// distinct places in both.
class SimilarityTr2D : public Transformation_g2d {
 public:
  SimilarityTr2D(PointData& target, PointData& local, std::list<PointID>& computed);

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

 private:
  std::vector<double> key_;
};

}  // namespace local
}  // namespace ZEF_kelo
