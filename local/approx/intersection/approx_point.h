#pragma once

#include <memory>
#include <vector>

#include "local/approx/geometry/observation_list.h"
#include "local/local_point.h"
#include "local/observation.h"
#include "local/observation_kinds.h"
#include "local/point_data.h"
#include "local/point_id.h"

namespace ZEF_kelo {
namespace local {

// The plane coordinates of one point P from the distances, directions and
// angles that tie it to known points. The observations are first arranged
// into distances from P, bearings towards P and angles at P, repeated ones
// merged into their median; then every pair is intersected, two-solution
// pairs are decided by the other observations, and the result is the
// coordinate-wise median of the positions found.
//
// One object serves any number of points in turn: each reset copies the
// caller's table again, so a point solved meanwhile is known for the next.
// As a side effect each reset orients the direction sets of the caller's
// list that have no orientation and can get one.
class ApproxPoint {
 public:
  // Both are borrowed and must outlive the object; the list holds only
  // distances, directions and angles.
  ApproxPoint(PointData* points, ObservationList* observations);
  ApproxPoint(const ApproxPoint&) = delete;
  ApproxPoint& operator=(const ApproxPoint&) = delete;
  ~ApproxPoint();

  // reset with the kept table and list, then calculation().
  void calculation(const PointID& point);
  void reset(PointData* points, ObservationList* observations, const PointID& point);
  void calculation();

  // -2 constructed, -1 reset, 0 no solution, 1 solved, 2 only an undecided
  // pair of solutions (Solution() gives its first).
  int state() const { return state_; }
  LocalPoint Solution() const;

  // The arranged observations, for a look at what the point is computed
  // from.
  const ObservationList& arranged() const { return arranged_; }

 private:
  void ClearLists();
  void ArrangeObservations(ObservationList& rest);
  bool KnownTarget(const Observation* observation);
  bool KnownTarget1(const Observation* observation);
  bool KnownTarget2(const Angle* angle);
  bool knownStandpoint(const Observation* observation);
  Direction* makeBearing(const Angle* angle);
  Direction* makeBearing(const Direction* direction);
  Angle* makeAngle(const Observation* i, const Observation* j);
  bool known(const PointID& id) { return points_copy_[id].test_xy(); }

  std::vector<LocalPoint> positions_;
  PointData points_copy_;
  PointID point_;
  ObservationList arranged_;  // views of owned_
  std::vector<std::unique_ptr<Observation>> owned_;
  std::list<Angle*> made_angles_;   // views of owned_, working list
  std::list<Direction*> bearings_;  // views of owned_, working list
  LocalPoint solution_;
  PointData* points_;
  ObservationList* observations_;
  int state_ = -2;
};

}  // namespace local
}  // namespace ZEF_kelo
