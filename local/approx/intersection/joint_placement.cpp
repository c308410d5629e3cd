#include "local/approx/intersection/joint_placement.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <set>

#include "local/approx/geometry/coordinate_geometry_2d.h"
#include "local/approx/intersection/joint_fit.h"
#include "local/approx/intersection/position_choice.h"
#include "local/approx/intersection/region_adjustment.h"
#include "local/approx/intersection/search_helpers.h"
#include "local/observation_kinds.h"
#include "numerics/geodesy/angle_units.h"

namespace ZEF_kelo {
namespace local {

namespace {

// Numbers in [0, 1) from a fixed seed (splitmix64): the same starts, and
// so the same result, on every platform and in every run.
class Spread {
 public:
  double next() {
    std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    z ^= z >> 31;
    return static_cast<double>(z >> 11) * 0x1.0p-53;
  }

 private:
  std::uint64_t state_ = 0;
};

// The mirror image of p across the line through a and b.
LocalPoint mirrored(const LocalPoint& p, const LocalPoint& a, const LocalPoint& b) {
  const double ux = b.x() - a.x(), uy = b.y() - a.y();
  const double l2 = ux * ux + uy * uy;
  const double dx = p.x() - a.x(), dy = p.y() - a.y();
  const double t = (dx * ux + dy * uy) / l2;
  return LocalPoint(a.x() + 2 * t * ux - dx, a.y() + 2 * t * uy - dy);
}

// What the region's observations reach: the known points they name, and
// each region point's neighbours (the other points of its observations);
// the known points' centre and the scale of the region (the longest of
// their distances apart and of the distances observed).
struct Reach {
  std::vector<PointID> known;
  std::map<PointID, std::vector<PointID>> neighbours;
  double cx = 0, cy = 0, extent = 0;
};

// False where fewer than two known points are reached or the scale is none.
bool gather_reach(const PointData& points, const ObservationList& observations,
                  const std::vector<PointID>& region, Reach& reach) {
  const std::set<PointID> in_region(region.begin(), region.end());
  std::vector<PointID>& known = reach.known;
  double longest_distance = 0;
  for (const Observation* obs : observations) {
    const std::vector<PointID> ends = observation_ends(obs);
    for (const PointID& id : ends) {
      if (in_region.count(id) != 0) {
        std::vector<PointID>& n = reach.neighbours[id];
        for (const PointID& other : ends)
          if (other != id && std::find(n.begin(), n.end(), other) == n.end()) n.push_back(other);
        continue;
      }
      const auto it = points.find(id);
      if (it != points.end() && it->second.test_xy() &&
          std::find(known.begin(), known.end(), id) == known.end())
        known.push_back(id);
    }
    if (as_kind<Distance>(obs) != nullptr)
      longest_distance = std::max(longest_distance, std::abs(obs->value()));
  }
  if (known.size() < 2) return false;
  double& extent = reach.extent;
  for (const PointID& a : known) {
    reach.cx += points.at(a).x() / static_cast<double>(known.size());
    reach.cy += points.at(a).y() / static_cast<double>(known.size());
    for (const PointID& b : known)
      extent = std::max(extent, g2d_distance(points.at(a), points.at(b)));
  }
  extent = std::max(extent, longest_distance);
  return extent > 0 && std::isfinite(extent);
}

// The search for every minimum of a region's fit: the starts still to be
// followed, the minima found and the fits that did not settle. `why` is
// the placement's reason, written where two positions fit.
class MinimumSearch {
 public:
  struct Minimum {
    PointData region;
    double sum;
    bool determined;  // the observations fix the region where it settled
    bool folded;
    int reached;  // fits from distinct starts that settled here
  };

  MinimumSearch(const PointData& points, const std::vector<PointID>& region, const Reach& reach,
                std::string& why)
      : points_(points), region_(region), reach_(reach), why_(why) {}

  // The starts are laid out along the line of the first two known points
  // that the observations name, so that they turn and move with the
  // network: its rotation changes no result. False where the two coincide.
  bool lay_out_frame();
  void add_spread_starts();
  const PointData& first_start() const { return starts_.front(); }
  // Follows every start, and the folds of the minima near the best, to
  // the end; false where the search ends without a region to place (cut
  // short, unfinished, two positions, or a region left free). Where no
  // fit has settled at a point near the best, a fresh round of spread
  // starts follows, up to `spread_rounds` in all.
  bool run(JointFit& fit, int redundancy);
  // After run(): the minima by their sums, the best first; false where a
  // fit that did not settle lies within reach of the best, or two
  // positions fit.
  bool judge_minima();
  std::vector<PointData> arrangements() const;
  // The points that the two best minima which fix the region put apart.
  std::set<PointID> apart_in_best_two() const;
  // Where only the least sum is sought, every start is followed whatever
  // it finds (a second position, a region left free) and only the folds of
  // the minima that fix the region are added.
  void seek_least_only() { least_only_ = true; }
  // After run(): the least sum of every fit, and the fits that did not
  // settle at a minimum found.
  JointPlacement::Least least(const std::set<PointID>& on_one_ray) const;

 private:
  LocalPoint along(double x0, double y0, double a, double b) const {
    return LocalPoint(x0 + a * ux_ - b * uy_, y0 + a * uy_ + b * ux_);
  }
  const LocalPoint* at(const PointData& arrangement, const PointID& id) const;
  const std::vector<PointID>& neighbours(const PointID& id) const;
  // The starts where a figure of distances and angles folds, from a minimum.
  void add_folds(const PointData& minimum);
  void add_point_mirrors(const PointData& minimum);
  void add_polar_starts(const PointData& minimum);
  void add_region_mirrors(const PointData& minimum);
  // Follows the front start to its end.
  JointFit::End follow(JointFit& fit);
  // Takes in where a fit ended; false where that ends the search.
  bool take_in(const JointFit& fit, JointFit::End end);
  // Adds the folds of every minimum near the best; false where one of them
  // leaves the region free.
  bool fold_near_best();
  bool same(const PointData& a, const PointData& b) const;
  // Whether every fit left the region free only far out, where a point
  // ran off along rays turning parallel: no fit has settled on a valley
  // near the known points.
  bool only_run_offs() const;
  // Whether a point of the region lies `run_off_extents` times the
  // region's extent from the known points.
  bool ran_off(const PointData& region) const;
  bool two_positions(bool searched);

  // Fits that ran out of iterations before they settled, where they
  // stopped.
  struct Unsettled {
    PointData region;
    double sum;
    bool crawled;  // it stopped where a run lowered its sum but little
  };
  bool at_minimum(const Unsettled& u) const;
  // Whether an unsettled fit is out of play beside a better sum: it lies
  // out of reach, or it crawled far beyond the test's bound (as the
  // decision between positions counts such a fit).
  bool out_of_play(const Unsettled& u, double better) const;

  const PointData& points_;
  const std::vector<PointID>& region_;
  const Reach& reach_;
  std::string& why_;
  Spread spread_;
  double ux_ = 0, uy_ = 0;
  int redundancy_ = 0;
  std::deque<PointData> starts_;
  std::vector<Minimum> minima_;
  std::vector<Unsettled> unsettled_;
  bool crawled_ = false;  // how the last fit followed stopped
  bool least_only_ = false;
};

bool MinimumSearch::lay_out_frame() {
  const LocalPoint& first = points_.at(reach_.known[0]);
  const LocalPoint& second = points_.at(reach_.known[1]);
  const double base_m = g2d_distance(first, second);
  if (!(base_m > 0)) return false;
  ux_ = (second.x() - first.x()) / base_m;
  uy_ = (second.y() - first.y()) / base_m;
  return true;
}

// Spread over the known points and, a quarter each, three and six times
// as far: a point sighted only by directions may lie well outside them.
// Each start comes with its mirror image across the line through the
// known points' centre along the first two of them, so that the starts
// of a network's mirror image are this network's, mirrored: which minima
// the search finds does not hang on the handedness of the frame.
void MinimumSearch::add_spread_starts() {
  Spread& spread = spread_;
  const int spread_pairs = JointPlacement::spread_starts * static_cast<int>(region_.size()) / 2;
  for (int k = 0; k < spread_pairs; ++k) {
    const double reach = reach_.extent * (k % 4 == 3 ? 6 : k % 4 == 2 ? 3 : 1.5);
    PointData start, mirror;
    for (const PointID& id : region_) {
      const double a = reach * (2 * spread.next() - 1);
      const double b = reach * (2 * spread.next() - 1);
      start.emplace(id, along(reach_.cx, reach_.cy, a, b));
      mirror.emplace(id, along(reach_.cx, reach_.cy, a, -b));
    }
    starts_.push_back(std::move(start));
    starts_.push_back(std::move(mirror));
  }
}

const LocalPoint* MinimumSearch::at(const PointData& arrangement, const PointID& id) const {
  const auto r = arrangement.find(id);
  if (r != arrangement.end()) return &r->second;
  const auto p = points_.find(id);
  return p != points_.end() && p->second.test_xy() ? &p->second : nullptr;
}

const std::vector<PointID>& MinimumSearch::neighbours(const PointID& id) const {
  static const std::vector<PointID> none;
  const auto n = reach_.neighbours.find(id);
  return n != reach_.neighbours.end() ? n->second : none;
}

void MinimumSearch::add_folds(const PointData& minimum) {
  add_point_mirrors(minimum);
  add_polar_starts(minimum);
  add_region_mirrors(minimum);
}

// Each point mirrored across the line of every two of its neighbours.
void MinimumSearch::add_point_mirrors(const PointData& minimum) {
  for (const PointID& id : region_) {
    const std::vector<PointID>& n = neighbours(id);
    for (std::size_t i = 0; i < n.size(); ++i)
      for (std::size_t j = i + 1; j < n.size(); ++j) {
        const LocalPoint* a = at(minimum, n[i]);
        const LocalPoint* b = at(minimum, n[j]);
        if (a == nullptr || b == nullptr || g2d_distance(*a, *b) == 0) continue;
        PointData start = minimum;
        start.at(id) = mirrored(minimum.at(id), *a, *b);
        starts_.push_back(std::move(start));
      }
  }
}

// Where a sight is short the sum changes fast and a basin is small: each
// point also starts around each of its neighbours, from close by to the
// region's extent.
void MinimumSearch::add_polar_starts(const PointData& minimum) {
  using P = JointPlacement;
  for (const PointID& id : region_)
    for (const PointID& n : neighbours(id)) {
      const LocalPoint* centre = at(minimum, n);
      if (centre == nullptr) continue;
      for (int r = 0; r < P::polar_radii; ++r)
        for (int k = 0; k < P::polar_turns; ++k) {
          const double radius = reach_.extent * std::pow(P::polar_step, r - P::polar_radii);
          const double angle = units::two_pi * (k + 0.5 * r) / P::polar_turns;
          PointData start = minimum;
          start.at(id) =
              along(centre->x(), centre->y(), radius * std::cos(angle), radius * std::sin(angle));
          starts_.push_back(std::move(start));
        }
    }
}

// The whole region mirrored across the line of every two known points.
void MinimumSearch::add_region_mirrors(const PointData& minimum) {
  const std::vector<PointID>& known = reach_.known;
  for (std::size_t i = 0; i < known.size(); ++i)
    for (std::size_t j = i + 1; j < known.size(); ++j) {
      const LocalPoint& a = points_.at(known[i]);
      const LocalPoint& b = points_.at(known[j]);
      if (g2d_distance(a, b) == 0) continue;
      PointData start = minimum;
      for (auto& [id, p] : start) p = mirrored(p, a, b);
      starts_.push_back(std::move(start));
    }
}

bool MinimumSearch::same(const PointData& a, const PointData& b) const {
  const double same_m = JointPlacement::same_share * reach_.extent;
  for (const auto& [id, p] : a)
    if (!(g2d_distance(p, b.at(id)) <= same_m)) return false;
  return true;
}

// Two arrangements apart that fit within the test's bound are two
// positions, however close they lie: nothing the decision between them
// could do (take them for one within what the observations may miss by,
// leave a blunder out) makes the worse fit worse. The bound is never
// below the one of a sum of 0: two minima within that are two positions
// whatever else the search finds, and it ends there.
bool MinimumSearch::two_positions(bool searched) {
  double first = INFINITY, second = INFINITY;
  for (const Minimum& m : minima_) {
    // One where the observations leave the region free is no position
    // (a point on a ray settles anywhere along it).
    if (!m.determined) continue;
    second = std::min(second, std::max(first, m.sum));
    first = std::min(first, m.sum);
  }
  if (!(second < INFINITY) || PositionChoice::judge(searched ? first : 0, second, redundancy_) ==
                                  PositionChoice::Verdict::first)
    return false;
  why_ = PositionChoice::undecided_text(first, second, redundancy_);
  return true;
}

// One that has come to a minimum found (it lies there, its sum within the
// test's bound of that one's) is that minimum: only its last steps are
// missing.
bool MinimumSearch::at_minimum(const Unsettled& u) const {
  return std::any_of(minima_.begin(), minima_.end(), [&](const Minimum& m) {
    return m.determined && same(m.region, u.region) &&
           PositionChoice::judge(m.sum, u.sum, redundancy_) != PositionChoice::Verdict::first;
  });
}

// A crawl of no more than `least_further_fall` of the sum in
// `further_iterations` steps falls by far less than `slow_fall` a step.
bool MinimumSearch::out_of_play(const Unsettled& u, double better) const {
  return PositionChoice::beyond_reach(u.sum, better, redundancy_) ||
         (u.crawled && PositionChoice::far_worse(u.sum, better, redundancy_));
}

// Each fit runs `further_iterations` at a time, and stops where a run
// lowers its sum by less than `least_further_fall` of itself (it crawls)
// in two cases. Its sum lies beyond reach even of a perfect fit: that far
// up a valley it comes down, if at all, only after many more, into minima
// that other starts reach in few; it counts as one that has run out of its
// iterations. Or it has run past `max_iterations` within reach of a
// perfect fit, where it would end the search unfinished: one still
// falling fast (coming down into a minimum at the end of a long valley)
// runs on, to `max_iterations_within_reach`.
JointFit::End MinimumSearch::follow(JointFit& fit) {
  using P = JointPlacement;
  JointFit::End end = fit.fit(starts_.front(), P::further_iterations);
  starts_.pop_front();
  crawled_ = false;
  while (end == JointFit::End::unsettled) {
    const bool within_reach = !PositionChoice::beyond_reach(fit.sum_of_squares(), 0, redundancy_);
    if (fit.iterations() >= (within_reach ? P::max_iterations_within_reach : P::max_iterations))
      break;
    const double before = fit.sum_of_squares();
    end = fit.resume(P::further_iterations);
    const bool crawls = !(fit.sum_of_squares() <= (1 - P::least_further_fall) * before);
    if (crawls && (PositionChoice::beyond_reach(fit.sum_of_squares(), 0, redundancy_) ||
                   fit.iterations() > P::max_iterations)) {
      crawled_ = true;
      break;
    }
  }
  return end;
}

bool MinimumSearch::take_in(const JointFit& fit, JointFit::End end) {
  // A fit that runs a point onto another finds no position at all; where
  // only the least sum is sought, it counts as one that did not settle:
  // its sum is reached, and it may have been heading lower.
  if (end == JointFit::End::collapsed && !least_only_) return true;
  // One that does not settle, and has not come to a minimum, may still
  // be heading for a second arrangement: it leaves the search
  // unfinished unless it is out of play beside the best found in the
  // end (as the decision between positions counts a fit that has not
  // settled). One in play even beside a perfect fit ends the search at
  // once.
  if (end != JointFit::End::settled) {
    unsettled_.push_back({fit.region(), fit.sum_of_squares(), crawled_});
    return least_only_ || at_minimum(unsettled_.back()) || out_of_play(unsettled_.back(), 0);
  }
  const PointData region = fit.region();
  const auto found = std::find_if(minima_.begin(), minima_.end(),
                                  [&](const Minimum& m) { return same(m.region, region); });
  if (found != minima_.end()) {
    ++found->reached;
    return true;
  }
  minima_.push_back({region, fit.sum_of_squares(), fit.determined(), false, 1});
  return least_only_ || !two_positions(false);
}

// A second arrangement within the test's bound lies a fold away from one
// near the best: the folds of every minimum short of far beyond it are
// followed, those of the far worse ones need not be.
bool MinimumSearch::fold_near_best() {
  double best = INFINITY;
  for (const Minimum& m : minima_) best = std::min(best, m.sum);
  for (Minimum& m : minima_) {
    if (m.folded || PositionChoice::far_worse(m.sum, best, redundancy_)) continue;
    // A fit that settled where the observations leave the region free
    // (on a valley, not at a point) as near as that: the region is not
    // determined there, and nothing is placed. Fits from distinct starts
    // settle at distinct places of a valley; where two settled at one
    // place, it is a point at which the gradients of the observations
    // line up (two circles that miss each other, nearest on the line of
    // their centres), and one that the ratio test rules out against the
    // best is no rival.
    if (!m.determined) {
      if (least_only_) {
        m.folded = true;
        continue;
      }
      if (m.reached < 2 ||
          PositionChoice::judge(best, m.sum, redundancy_) != PositionChoice::Verdict::first)
        return false;
      m.folded = true;
      continue;
    }
    m.folded = true;
    add_folds(m.region);
  }
  return true;
}

bool MinimumSearch::ran_off(const PointData& region) const {
  const double far_m = JointPlacement::run_off_extents * reach_.extent;
  return std::any_of(region.begin(), region.end(), [&](const auto& p) {
    return !(std::hypot(p.second.x() - reach_.cx, p.second.y() - reach_.cy) <= far_m);
  });
}

bool MinimumSearch::only_run_offs() const {
  return std::all_of(minima_.begin(), minima_.end(),
                     [&](const Minimum& m) { return m.determined || ran_off(m.region); });
}

bool MinimumSearch::run(JointFit& fit, int redundancy) {
  redundancy_ = redundancy;
  std::size_t fits = 0;
  int rounds = 1;
  for (;;) {
    // Every start is followed to its end: one dropped early might have
    // been heading for a second arrangement.
    while (!starts_.empty()) {
      // Cut short, the search cannot say that no second arrangement fits.
      if (fits++ == JointPlacement::max_fits) return false;
      const JointFit::End end = follow(fit);
      if (!take_in(fit, end)) return false;
    }
    // A basin may be small where a sight is short and the spread starts
    // collapse or run off: fresh ones, drawn on from the same sequence,
    // before the search gives up on finding a point to settle at. A fit
    // settled on a valley near the known points shows the region free:
    // more starts would not hold it.
    const bool found = !minima_.empty() && fold_near_best();
    if (!found) {
      // Fits that did not settle still reach their sums.
      if (rounds == JointPlacement::spread_rounds || !only_run_offs())
        return least_only_ && !unsettled_.empty();
      ++rounds;
      add_spread_starts();
    }
    if (starts_.empty()) break;
    // A search that the bound would cut short is given up at once.
    if (fits + starts_.size() > JointPlacement::max_fits) return false;
  }
  return true;
}

bool MinimumSearch::judge_minima() {
  std::sort(minima_.begin(), minima_.end(),
            [](const Minimum& a, const Minimum& b) { return a.sum < b.sum; });
  for (const Unsettled& u : unsettled_)
    if (!at_minimum(u) && !out_of_play(u, minima_.front().sum)) return false;
  return !two_positions(true);
}

// A fit that left a point far out, where its sights turn parallel, has
// found no arrangement: its sum is what the observations approach there,
// and says nothing of where a start nearer would have settled. Not so a
// point on one ray: its sum is the same anywhere along it. Nor a fit that
// settled far out on a valley where the observations leave the region
// free, at the level of the least sum found nearer (neither stands against
// the other): that valley runs out, and the fit slid along it.
JointPlacement::Least MinimumSearch::least(const std::set<PointID>& on_one_ray) const {
  JointPlacement::Least least{INFINITY, redundancy_, {}, false};
  const auto off = [&](const PointData& region) {
    PointData held;
    for (const auto& [id, p] : region)
      if (on_one_ray.count(id) == 0) held.emplace(id, p);
    return ran_off(held);
  };
  for (const Minimum& m : minima_)
    if (!off(m.region)) least.sum = std::min(least.sum, m.sum);
  for (const Unsettled& u : unsettled_) {
    if (!off(u.region)) least.sum = std::min(least.sum, u.sum);
    least.ran_off = least.ran_off || off(u.region);
    if (!at_minimum(u)) least.unsettled.push_back({u.sum, u.crawled});
  }
  for (const Minimum& m : minima_) {
    const bool valley_run_out =
        !m.determined &&
        PositionChoice::judge(least.sum, m.sum, redundancy_) == PositionChoice::Verdict::undecided;
    least.ran_off = least.ran_off || (off(m.region) && !valley_run_out);
  }
  return least;
}

// The region's points that one station alone sights, by directions and
// angles, and that are no station nor the end of a distance: each lies
// anywhere on its ray alike.
std::set<PointID> on_one_ray(const ObservationList& observations,
                             const std::vector<PointID>& region) {
  std::map<PointID, std::set<PointID>> sighted_from;
  std::set<PointID> held_otherwise;
  for (const Observation* obs : observations) {
    const auto* angle = as_kind<Angle>(obs);
    if (as_kind<Direction>(obs) != nullptr || angle != nullptr) {
      held_otherwise.insert(obs->from());
      sighted_from[obs->to()].insert(obs->from());
      if (angle != nullptr) sighted_from[angle->fs()].insert(obs->from());
    } else {
      for (const PointID& id : observation_ends(obs)) held_otherwise.insert(id);
    }
  }
  std::set<PointID> on_ray;
  for (const PointID& id : region) {
    const auto from = sighted_from.find(id);
    if (from != sighted_from.end() && from->second.size() == 1 && held_otherwise.count(id) == 0)
      on_ray.insert(id);
  }
  return on_ray;
}

std::set<PointID> MinimumSearch::apart_in_best_two() const {
  const Minimum* first = nullptr;
  const Minimum* second = nullptr;
  for (const Minimum& m : minima_) {
    if (!m.determined) continue;
    if (first == nullptr || m.sum < first->sum) {
      second = first;
      first = &m;
    } else if (second == nullptr || m.sum < second->sum) {
      second = &m;
    }
  }
  std::set<PointID> apart;
  if (second == nullptr) return apart;
  const double same_m = JointPlacement::same_share * reach_.extent;
  for (const auto& [id, p] : first->region)
    if (!(g2d_distance(p, second->region.at(id)) <= same_m)) apart.insert(id);
  return apart;
}

std::vector<PointData> MinimumSearch::arrangements() const {
  std::vector<PointData> arrangements;
  for (const Minimum& m : minima_) arrangements.push_back(m.region);
  return arrangements;
}

// The arrangement that stands passes the checks of any region the search
// places: every observation within its tolerance, or all but one blunder
// that the rest outvote; without redundancy it fits them all. Gives the
// region checked, or nothing with `why` where the check fails.
bool checked_region(const PointData& points, const ObservationList& observations,
                    const PointData& chosen, PointData& placed, std::string& why) {
  RegionAdjustment check(points, observations, chosen);
  if (check.redundancy() >= 1) {
    if (!check.calculation()) {
      why = check.why();
      return false;
    }
  } else if (!check.settle() || !check.determined_at_solution() ||
             !(check.worst_at_solution().share() <= 1)) {
    return false;
  }
  placed = check.region();
  return true;
}

}  // namespace

std::optional<JointPlacement::Least> JointPlacement::least_sum() const {
  if (region_.empty() || region_.size() > max_points) return std::nullopt;
  Reach reach;
  if (!gather_reach(points_, observations_, region_, reach)) return std::nullopt;
  std::string why;
  MinimumSearch search(points_, region_, reach, why);
  if (!search.lay_out_frame()) return std::nullopt;
  search.seek_least_only();
  search.add_spread_starts();
  const RegionAdjustment equations(points_, observations_, search.first_start());
  // A region that its observations leave free in part (a point sighted
  // along one ray) still has a least sum: what it cannot fit wherever it
  // lies.
  const int redundancy = std::max(equations.redundancy(), 0);
  JointFit fit(points_, equations.parts(), region_);
  if (!search.run(fit, redundancy)) return std::nullopt;
  const Least least = search.least(on_one_ray(observations_, region_));
  if (!(least.sum < INFINITY)) return std::nullopt;
  return least;
}

bool JointPlacement::calculation() {
  placed_.clear();
  apart_.clear();
  why_.clear();
  if (region_.empty() || region_.size() > max_points) return false;
  Reach reach;
  if (!gather_reach(points_, observations_, region_, reach)) return false;
  MinimumSearch search(points_, region_, reach, why_);
  if (!search.lay_out_frame()) return false;
  search.add_spread_starts();
  // Fewer observations that can hold the region than it has unknowns: no
  // start settles on a point of its own.
  const RegionAdjustment equations(points_, observations_, search.first_start());
  const int redundancy = equations.redundancy();
  if (redundancy < 0) return false;
  JointFit fit(points_, equations.parts(), region_);
  const bool searched = search.run(fit, redundancy) && search.judge_minima();
  if (weighed_ != nullptr) {
    const std::vector<PointData> found = search.arrangements();
    weighed_->insert(weighed_->end(), found.begin(), found.end());
  }
  if (!searched) {
    if (!why_.empty()) apart_ = search.apart_in_best_two();
    return false;
  }
  PositionChoice choice(points_, observations_);
  if (!choice.decide_among(search.arrangements())) {
    why_ = choice.why();
    return false;
  }
  return checked_region(points_, observations_, choice.chosen(), placed_, why_);
}

}  // namespace local
}  // namespace ZEF_kelo
