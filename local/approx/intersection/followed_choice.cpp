// A choice between arrangements that their own observations leave tied,
// decided by the points beyond them: each arrangement held, the missing
// points that observations join to it fitted from every start of the joint
// search, and the arrangements compared on all those observations.

#include "local/approx/intersection/approximate_coordinates.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "local/approx/intersection/joint_placement.h"
#include "local/approx/intersection/position_choice.h"
#include "local/approx/intersection/region_adjustment.h"
#include "local/approx/intersection/search_helpers.h"
#include "local/observation_kinds.h"

namespace ZEF_kelo {
namespace local {

std::vector<PointID> ApproximateCoordinates::missing_beyond(const PointData& arrangement) const {
  const std::set<PointID> missing(missing_.begin(), missing_.end());
  std::vector<PointID> beyond;
  std::vector<PointID> open;
  for (const auto& entry : arrangement) open.push_back(entry.first);
  while (!open.empty()) {
    const PointID id = open.back();
    open.pop_back();
    const auto [first, last] = approx_->by_point().equal_range(id);
    for (auto e = first; e != last; ++e) {
      // A direction set that nothing orients joins all its targets.
      std::vector<PointID> ends = observation_ends(e->observation);
      const Observation::ClusterType* set = e->observation->ptr_cluster();
      if (as_kind<Direction>(e->observation) != nullptr && set != nullptr)
        for (const auto& line : set->observation_list)
          if (as_kind<Direction>(line.get()) != nullptr) ends.push_back(line->to());
      for (const PointID& other : ends)
        if (missing.count(other) != 0 && arrangement.count(other) == 0 &&
            std::find(beyond.begin(), beyond.end(), other) == beyond.end()) {
          // Bounded work: a region the joint search would not take is
          // not followed.
          if (beyond.size() == JointPlacement::max_points) return {};
          beyond.push_back(other);
          open.push_back(other);
        }
    }
  }
  return beyond;
}

namespace {

// Whether an arrangement whose sum, or a fit of whose points beyond did not
// settle at `sum`, is out of play beside the better sum: out of reach of
// it, or crawling far beyond the ratio test's bound (as the decision
// between positions counts a fit that has not settled).
bool out_of_play(double sum, bool crawled, double better, int redundancy) {
  return PositionChoice::beyond_reach(sum, better, redundancy) ||
         (crawled && PositionChoice::far_worse(sum, better, redundancy));
}

}  // namespace

std::optional<PointData> ApproximateCoordinates::decided_by_what_follows(
    const std::vector<PointData>& tied, const ObservationList& observations,
    PointData& mirrored) const {
  const std::optional<PointData> best = best_with_what_follows(tied);
  if (!best) return std::nullopt;
  // A winner that hangs on known points almost on one line is judged
  // against its mirror image across that line too, on what follows as
  // well.
  PointData mirror;
  if (!mirror_across_known(*best, observations, mirror)) return best;
  std::vector<PointData> with_mirror = tied;
  with_mirror.push_back(mirror);
  std::optional<PointData> still = best_with_what_follows(with_mirror);
  if (still) mirrored = std::move(mirror);
  return still;
}

std::optional<PointData> ApproximateCoordinates::best_with_what_follows(
    const std::vector<PointData>& arrangements) const {
  if (arrangements.size() < 2 || arrangements.size() > max_looks) return std::nullopt;
  const std::vector<PointID> beyond = missing_beyond(arrangements.front());
  if (beyond.empty()) return std::nullopt;
  PointData region;
  for (const PointID& id : beyond) region.emplace(id, LocalPoint());
  // The adjustments keep a reference to their observations: they must
  // outlive them.
  const ObservationList beyond_observations = touching(region);
  const ObservationList own_observations = touching(arrangements.front());
  struct Followed {
    double sum;
    bool settled;
    std::unique_ptr<RegionAdjustment> own;
    std::vector<JointPlacement::Least::Unsettled> unsettled;
    bool ran_off;
  };
  std::vector<Followed> followed;
  int redundancy = 0;
  for (const PointData& arrangement : arrangements) {
    auto own = std::make_unique<RegionAdjustment>(points_, own_observations, arrangement, nullptr,
                                                  settled_fits_);
    // One that does not settle is judged by its sum alone: it is no rival
    // only where that lies out of reach of the best.
    if (!own->settle()) {
      const double sum = own->sum_of_squares();
      followed.push_back({sum, false, std::move(own), {}, false});
      continue;
    }
    // Held where its own fit settles, the arrangement is a table of known
    // points for the points beyond it.
    PointData held = points_;
    for (const auto& [id, position] : own->region()) store_xy(held, id, position);
    const JointPlacement follow_on(held, beyond_observations, beyond);
    const std::optional<JointPlacement::Least> least = follow_on.least_sum();
    if (!least) return std::nullopt;
    redundancy = std::max(redundancy, std::max(0, own->redundancy()) + least->redundancy);
    const double sum = own->sum_of_squares() + least->sum;
    followed.push_back({sum, true, std::move(own), least->unsettled, least->ran_off});
  }
  std::optional<std::size_t> best;
  for (std::size_t k = 0; k < followed.size(); ++k)
    if (followed[k].settled && (!best || followed[k].sum < followed[*best].sum)) best = k;
  // The best must fit what follows from it, and every other fit clearly
  // worse: two arrangements that both fit are refused, however far the
  // search follows them.
  if (!best ||
      PositionChoice::judge(0, followed[*best].sum, redundancy) == PositionChoice::Verdict::first)
    return std::nullopt;
  const double best_sum = followed[*best].sum;
  for (std::size_t k = 0; k < followed.size(); ++k) {
    if (k == *best) continue;
    const Followed& other = followed[k];
    // One whose own fit settled where the best's did is the best again
    // (a mirror image that its fit carried back), no second position.
    if (other.settled && PositionChoice::same_place(*followed[*best].own, *other.own)) continue;
    if (!other.settled) {
      if (!PositionChoice::beyond_reach(other.sum, best_sum, redundancy)) return std::nullopt;
      continue;
    }
    // A rival is out only where the search of what follows it is whole: a
    // fit run off far out may have missed where it fits.
    if (other.ran_off ||
        PositionChoice::judge(best_sum, other.sum, redundancy) != PositionChoice::Verdict::first)
      return std::nullopt;
    for (const JointPlacement::Least::Unsettled& u : other.unsettled)
      if (!out_of_play(u.sum, u.crawled, best_sum, redundancy)) return std::nullopt;
  }
  return followed[*best].own->region();
}

}  // namespace local
}  // namespace ZEF_kelo
