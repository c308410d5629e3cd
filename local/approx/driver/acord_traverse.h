#pragma once

#include <set>
#include <vector>

#include "local/approx/acord2.h"
#include "local/approx/driver/acord_algorithm.h"
#include "local/point_id.h"

namespace ZEF_kelo {
namespace local {

// Traverses: chains of missing points each joined to exactly two others by
// observations of the stand points. A chain attached to a known point is
// computed from the median angle at each vertex and the median length of each
// leg and fitted onto the network; a traverse between two known points is
// written at once, an open one is left in the driver's traverse list for the
// weak checks. It never completes.
class AcordTraverse : public AcordAlgorithm {
 public:
  explicit AcordTraverse(Acord2* driver);

  void prepare() override {}
  void execute() override;
  const char* className() const override { return "AcordTraverse"; }

  // The points joined to the point by any observation of a stand point.
  std::set<PointID> get_neighbours(const PointID& id) const;
  // Extends the chain from the point, depth first.
  void get_traverse_pts(const PointID& id);
  // Attaches the chain to its end points; the type is also kept.
  Acord2::Traverse_type get_connecting_points();
  // Computes and fits the traverse points of the chain.
  bool calculate_traverse();
  // The points in which two computed traverses end.
  std::set<PointID> add_same_points();
  // True when the point has no coordinates and exactly two neighbours.
  bool candidateTraversePoint(const PointID& id);

 private:
  // Whether the point has exactly two neighbours: get_neighbours(id).size()
  // == 2, without building the set (asked of every missing point).
  bool two_neighbours(const PointID& id) const;

  Acord2::Traverse_type type_ = Acord2::not_attached;
  std::vector<Acord2::Point> traverse_points_;
  std::set<PointID> candidates_;
  std::vector<PointID> chain_;
};

}  // namespace local
}  // namespace ZEF_kelo
