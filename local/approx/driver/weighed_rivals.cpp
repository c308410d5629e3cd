#include "local/approx/driver/weighed_rivals.h"

#include <algorithm>
#include <map>
#include <optional>
#include <tuple>

#include "local/approx/intersection/position_choice.h"
#include "local/approx/intersection/region_adjustment.h"
#include "local/approx/observation_index.h"
#include "local/observation_kinds.h"

namespace ZEF_kelo {
namespace local {

namespace {

// The point as it was before the step gave it coordinates: its role in the
// adjustment and its height kept.
LocalPoint without_xy(const LocalPoint& p) {
  LocalPoint q;
  if (p.constrained_xy())
    q.set_constrained_xy();
  else if (p.free_xy())
    q.set_free_xy();
  else if (p.fixed_xy())
    q.set_fixed_xy();
  if (p.constrained_z())
    q.set_constrained_z();
  else if (p.free_z())
    q.set_free_z();
  else if (p.fixed_z())
    q.set_fixed_z();
  if (p.test_z()) q.set_z(p.z());
  return q;
}

}  // namespace

std::vector<RefusedRegion> refuse_weighed_rivals(PointData& points,
                                                 const ObservationList& observations,
                                                 const std::set<PointID>& placed,
                                                 const std::vector<PointData>& weighed) {
  std::vector<RefusedRegion> refused;
  const auto in_table = [&](const PointID& id) {
    const auto it = points.find(id);
    return placed.count(id) != 0 && it != points.end() && it->second.test_xy();
  };
  // The placed points that share an observation with each placed point,
  // and those that share one with a point without coordinates.
  std::map<PointID, std::set<PointID>> beside;
  std::set<PointID> beside_open;
  const auto find_beside = [&]() {
    beside.clear();
    beside_open.clear();
    for (const Observation* o : observations) {
      std::vector<PointID> ends;
      bool open = false;
      for (const PointID* id : observation_points(*o)) {
        if (id == nullptr) continue;
        if (placed.count(*id) != 0 && points.at(*id).test_xy()) ends.push_back(*id);
        const auto it = points.find(*id);
        open |= it == points.end() || !it->second.test_xy();
      }
      for (const PointID& a : ends) beside[a].insert(ends.begin(), ends.end());
      if (open) beside_open.insert(ends.begin(), ends.end());
    }
  };
  find_beside();
  std::set<std::vector<std::tuple<PointID, double, double>>> tried;
  for (const PointData& arrangement : weighed) {
    PointData table, rival, own_table;
    for (const auto& [id, p] : arrangement) {
      if (!p.test_xy() || !in_table(id)) continue;
      for (const PointID& n : beside[id])
        if (in_table(n)) table.emplace(n, points.at(n));
      rival[id] = p;
      own_table[id] = points.at(id);
    }
    bool elsewhere = false;
    for (const auto& [id, p] : rival) {
      const LocalPoint& q = points.at(id);
      elsewhere |= p.x() != q.x() || p.y() != q.y();
    }
    if (!elsewhere) continue;
    // An observation to a point still without coordinates takes no part in
    // the fits: where one touches the points, it may be what decides.
    if (std::any_of(table.begin(), table.end(),
                    [&](const auto& entry) { return beside_open.count(entry.first) != 0; }))
      continue;
    // Only what freeing the placed points around it adds is judged here:
    // the step's own choice, with them held, saw the rest.
    if (table.size() == rival.size()) continue;
    const PointData own_rival = rival;
    for (const auto& [id, p] : table) rival.emplace(id, p);
    std::vector<std::tuple<PointID, double, double>> key;
    for (const auto& [id, p] : rival) key.emplace_back(id, p.x(), p.y());
    if (!tried.insert(key).second) continue;
    // Freed, the placed points must still be fixed by what they hold on
    // to, and able to contradict a rival: two exact fits of a figure
    // without redundancy are no evidence.
    RegionAdjustment freed(points, observations, table);
    if (!freed.settle() || !freed.determined_at_solution() || freed.redundancy() < 1) continue;
    PositionChoice choice(points, observations);
    const std::optional<std::size_t> stands = choice.decide_among({table, rival});
    if (stands || !choice.judged()) continue;
    // Held, the table stood against it: the freed points are what keeps
    // the choice open.
    if (PositionChoice(points, observations).decide_among({own_table, own_rival}) !=
        std::optional<std::size_t>(0))
      continue;
    RefusedRegion region{{}, choice.why()};
    for (const auto& [id, p] : table)
      if (choice.agreed().count(id) == 0) region.points.push_back(id);
    for (const PointID& id : region.points) points[id] = without_xy(points.at(id));
    if (region.points.empty()) continue;
    refused.push_back(region);
    find_beside();
  }
  return refused;
}

}  // namespace local
}  // namespace ZEF_kelo
