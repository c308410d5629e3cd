#include "local/observation_kinds.h"

#include "local/clusters.h"

namespace ZEF_kelo {
namespace local {

Angle::Angle(const PointID& from, const PointID& bs, const PointID& fs, double value_rad)
    : fs_(fs) {
  if (from == fs) throw Exception::string(T_KeLo_from_equals_to);
  init(from, bs, value_rad);
  norm_rad_val();
}

const KindNames* kind_of_result_element(const std::string& element) {
  for (const KindNames& kind : ObservationKindTable::rows)
    if (element == kind.result) return &kind;
  return nullptr;
}

bool angular_result_element(const std::string& element) {
  const KindNames* kind = kind_of_result_element(element);
  return kind != nullptr && kind->angular();
}

H_Diff::H_Diff(const PointID& from, const PointID& to, double value_m, double dist_m)
    : dist_(dist_m) {
  // No levelling line is given as 0, so only a negative length is wrong.
  if (dist_m < 0) throw Exception::string(T_POBS_zero_or_negative_distance);
  init(from, to, value_m);
}

namespace {

// The stand point that holds a direction, whose orientation the direction
// shares; a direction held by another cluster, or by none, has no
// orientation to act on.
template <class StandPointT, class ClusterT>
StandPointT& holding_stand_point(ClusterT* cluster) {
  auto* stand_point = dynamic_cast<StandPointT*>(cluster);
  if (stand_point == nullptr) throw Exception::string(T_POBS_bad_data);
  return *stand_point;
}

}  // namespace

StandPoint& Direction::stand_point() { return holding_stand_point<StandPoint>(ptr_cluster()); }

const StandPoint& Direction::stand_point() const {
  return holding_stand_point<const StandPoint>(ptr_cluster());
}

double Direction::orientation() const { return stand_point().orientation(); }
void Direction::set_orientation(double orientation_rad) {
  stand_point().set_orientation(orientation_rad);
}
bool Direction::test_orientation() const { return stand_point().test_orientation(); }
void Direction::delete_orientation() { stand_point().delete_orientation(); }
int Direction::index_orientation() const { return stand_point().index_orientation(); }
void Direction::index_orientation(int index) { stand_point().index_orientation(index); }

}  // namespace local
}  // namespace ZEF_kelo
