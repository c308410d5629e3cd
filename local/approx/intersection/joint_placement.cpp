#include "local/approx/intersection/joint_placement.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <map>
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

}  // namespace

bool JointPlacement::calculation() {
  placed_.clear();
  why_.clear();
  if (region_.empty() || region_.size() > max_points) return false;
  const std::set<PointID> in_region(region_.begin(), region_.end());

  // The known points the observations reach, and each region point's
  // neighbours: the other points of its observations.
  std::vector<PointID> known;
  std::map<PointID, std::vector<PointID>> neighbours;
  double longest_distance = 0;
  for (const Observation* obs : observations_) {
    const std::vector<PointID> ends = observation_ends(obs);
    for (const PointID& id : ends) {
      if (in_region.count(id) != 0) {
        std::vector<PointID>& n = neighbours[id];
        for (const PointID& other : ends)
          if (other != id && std::find(n.begin(), n.end(), other) == n.end()) n.push_back(other);
        continue;
      }
      const auto it = points_.find(id);
      if (it != points_.end() && it->second.test_xy() &&
          std::find(known.begin(), known.end(), id) == known.end())
        known.push_back(id);
    }
    if (as_kind<Distance>(obs) != nullptr)
      longest_distance = std::max(longest_distance, std::abs(obs->value()));
  }
  if (known.size() < 2) return false;
  double cx = 0, cy = 0, extent = 0;
  for (const PointID& a : known) {
    cx += points_.at(a).x() / static_cast<double>(known.size());
    cy += points_.at(a).y() / static_cast<double>(known.size());
    for (const PointID& b : known)
      extent = std::max(extent, g2d_distance(points_.at(a), points_.at(b)));
  }
  extent = std::max(extent, longest_distance);
  if (!(extent > 0) || !std::isfinite(extent)) return false;

  // The starts are laid out along the line of the first two known points
  // that the observations name, so that they turn and move with the
  // network: its rotation changes no result.
  const LocalPoint& first = points_.at(known[0]);
  const LocalPoint& second = points_.at(known[1]);
  const double base_m = g2d_distance(first, second);
  if (!(base_m > 0)) return false;
  const double ux = (second.x() - first.x()) / base_m, uy = (second.y() - first.y()) / base_m;
  const auto along = [&](double x0, double y0, double a, double b) {
    return LocalPoint(x0 + a * ux - b * uy, y0 + a * uy + b * ux);
  };

  std::deque<PointData> starts;
  // Spread over the known points and, a quarter each, three and six times
  // as far: a point sighted only by directions may lie well outside them.
  // Each start comes with its mirror image across the line through the
  // known points' centre along the first two of them, so that the starts
  // of a network's mirror image are this network's, mirrored: which minima
  // the search finds does not hang on the handedness of the frame.
  Spread spread;
  const int spread_pairs = spread_starts * static_cast<int>(region_.size()) / 2;
  for (int k = 0; k < spread_pairs; ++k) {
    const double reach = extent * (k % 4 == 3 ? 6 : k % 4 == 2 ? 3 : 1.5);
    PointData start, mirror;
    for (const PointID& id : region_) {
      const double a = reach * (2 * spread.next() - 1);
      const double b = reach * (2 * spread.next() - 1);
      start.emplace(id, along(cx, cy, a, b));
      mirror.emplace(id, along(cx, cy, a, -b));
    }
    starts.push_back(std::move(start));
    starts.push_back(std::move(mirror));
  }
  // Fewer observations that can hold the region than it has unknowns: no
  // start settles on a point of its own.
  const RegionAdjustment equations(points_, observations_, starts.front());
  const int redundancy = equations.redundancy();
  if (redundancy < 0) return false;
  JointFit fit(points_, equations.parts(), region_);
  const auto at = [&](const PointData& arrangement, const PointID& id) -> const LocalPoint* {
    const auto r = arrangement.find(id);
    if (r != arrangement.end()) return &r->second;
    const auto p = points_.find(id);
    return p != points_.end() && p->second.test_xy() ? &p->second : nullptr;
  };
  // The starts where a figure of distances and angles folds, from a minimum.
  const auto add_folds = [&](const PointData& minimum) {
    for (const PointID& id : region_) {
      const std::vector<PointID>& n = neighbours[id];
      for (std::size_t i = 0; i < n.size(); ++i)
        for (std::size_t j = i + 1; j < n.size(); ++j) {
          const LocalPoint* a = at(minimum, n[i]);
          const LocalPoint* b = at(minimum, n[j]);
          if (a == nullptr || b == nullptr || g2d_distance(*a, *b) == 0) continue;
          PointData start = minimum;
          start.at(id) = mirrored(minimum.at(id), *a, *b);
          starts.push_back(std::move(start));
        }
    }
    // Where a sight is short the sum changes fast and a basin is small:
    // each point also starts around each of its neighbours, from close by
    // to the region's extent.
    for (const PointID& id : region_)
      for (const PointID& n : neighbours[id]) {
        const LocalPoint* centre = at(minimum, n);
        if (centre == nullptr) continue;
        for (int r = 0; r < polar_radii; ++r)
          for (int k = 0; k < polar_turns; ++k) {
            const double radius = extent * std::pow(polar_step, r - polar_radii);
            const double angle = units::two_pi * (k + 0.5 * r) / polar_turns;
            PointData start = minimum;
            start.at(id) =
                along(centre->x(), centre->y(), radius * std::cos(angle), radius * std::sin(angle));
            starts.push_back(std::move(start));
          }
      }
    for (std::size_t i = 0; i < known.size(); ++i)
      for (std::size_t j = i + 1; j < known.size(); ++j) {
        const LocalPoint& a = points_.at(known[i]);
        const LocalPoint& b = points_.at(known[j]);
        if (g2d_distance(a, b) == 0) continue;
        PointData start = minimum;
        for (auto& [id, p] : start) p = mirrored(p, a, b);
        starts.push_back(std::move(start));
      }
  };

  struct Minimum {
    PointData region;
    double sum;
    bool determined;  // the observations fix the region where it settled
    bool folded;
  };
  std::vector<Minimum> minima;
  const double same_m = same_share * extent;
  const auto same = [&](const PointData& a, const PointData& b) {
    for (const auto& [id, p] : a)
      if (!(g2d_distance(p, b.at(id)) <= same_m)) return false;
    return true;
  };
  // Two arrangements apart that fit within the test's bound are two
  // positions, however close they lie: nothing the decision between them
  // could do (take them for one within what the observations may miss by,
  // leave a blunder out) makes the worse fit worse. The bound is never
  // below the one of a sum of 0: two minima within that are two positions
  // whatever else the search finds, and it ends there.
  const auto two_positions = [&](bool searched) {
    double first = INFINITY, second = INFINITY;
    for (const Minimum& m : minima) {
      // One where the observations leave the region free is no position
      // (a point on a ray settles anywhere along it).
      if (!m.determined) continue;
      second = std::min(second, std::max(first, m.sum));
      first = std::min(first, m.sum);
    }
    if (!(second < INFINITY) || PositionChoice::judge(searched ? first : 0, second, redundancy) ==
                                    PositionChoice::Verdict::first)
      return false;
    why_ = PositionChoice::undecided_text(first, second, redundancy);
    return true;
  };
  // Fits that ran out of iterations before they settled, where they
  // stopped. One that has come to a minimum found (it lies there, its sum
  // within the test's bound of that one's) is that minimum: only its last
  // steps are missing.
  struct Unsettled {
    PointData region;
    double sum;
  };
  std::vector<Unsettled> unsettled;
  const auto at_minimum = [&](const Unsettled& u) {
    return std::any_of(minima.begin(), minima.end(), [&](const Minimum& m) {
      return m.determined && same(m.region, u.region) &&
             PositionChoice::judge(m.sum, u.sum, redundancy) != PositionChoice::Verdict::first;
    });
  };
  std::size_t fits = 0;
  for (;;) {
    // Every start is followed to its end: one dropped early might have
    // been heading for a second arrangement.
    while (!starts.empty()) {
      // Cut short, the search cannot say that no second arrangement fits.
      if (fits++ == max_fits) return false;
      // Each fit runs `further_iterations` at a time, and stops where a run
      // lowers its sum by less than `least_further_fall` of itself (it
      // crawls) in two cases. Its sum lies beyond reach even of a perfect
      // fit: that far up a valley it comes down, if at all, only after many
      // more, into minima that other starts reach in few; it counts as one
      // that has run out of its iterations. Or it has run past
      // `max_iterations` within reach of a perfect fit, where it would end
      // the search unfinished: one still falling fast (coming down into a
      // minimum at the end of a long valley) runs on, to
      // `max_iterations_within_reach`.
      JointFit::End end = fit.fit(starts.front(), further_iterations);
      starts.pop_front();
      while (end == JointFit::End::unsettled) {
        const bool within_reach =
            !PositionChoice::beyond_reach(fit.sum_of_squares(), 0, redundancy);
        if (fit.iterations() >= (within_reach ? max_iterations_within_reach : max_iterations))
          break;
        const double before = fit.sum_of_squares();
        end = fit.resume(further_iterations);
        const bool crawls = !(fit.sum_of_squares() <= (1 - least_further_fall) * before);
        if (crawls && (PositionChoice::beyond_reach(fit.sum_of_squares(), 0, redundancy) ||
                       fit.iterations() > max_iterations))
          break;
      }
      // A fit that runs a point onto another finds no position at all.
      if (end == JointFit::End::collapsed) continue;
      // One that does not settle, and has not come to a minimum, may still
      // be heading for a second arrangement: it leaves the search
      // unfinished unless its sum lies out of reach of the best found in
      // the end (as the decision between positions counts a fit that has
      // not settled). One within reach even of a perfect fit ends the
      // search at once.
      if (end == JointFit::End::unsettled) {
        unsettled.push_back({fit.region(), fit.sum_of_squares()});
        if (!at_minimum(unsettled.back()) &&
            !PositionChoice::beyond_reach(fit.sum_of_squares(), 0, redundancy))
          return false;
        continue;
      }
      const PointData region = fit.region();
      if (std::any_of(minima.begin(), minima.end(),
                      [&](const Minimum& m) { return same(m.region, region); }))
        continue;
      minima.push_back({region, fit.sum_of_squares(), fit.determined(), false});
      if (two_positions(false)) return false;
    }
    // A second arrangement within the test's bound lies a fold away from
    // one near the best: the folds of every minimum short of far beyond it
    // are followed, those of the far worse ones need not be.
    double best = INFINITY;
    for (const Minimum& m : minima) best = std::min(best, m.sum);
    for (Minimum& m : minima) {
      if (m.folded || PositionChoice::far_worse(m.sum, best, redundancy)) continue;
      // A fit that settled where the observations leave the region free
      // (on a valley, not at a point) as near as that: the region is not
      // determined there, and nothing is placed.
      if (!m.determined) return false;
      m.folded = true;
      add_folds(m.region);
    }
    if (starts.empty()) break;
    // A search that the bound would cut short is given up at once.
    if (fits + starts.size() > max_fits) return false;
  }
  if (minima.empty()) return false;
  std::sort(minima.begin(), minima.end(),
            [](const Minimum& a, const Minimum& b) { return a.sum < b.sum; });
  double unsettled_least = INFINITY;
  for (const Unsettled& u : unsettled)
    if (!at_minimum(u)) unsettled_least = std::min(unsettled_least, u.sum);
  if (unsettled_least < INFINITY &&
      !PositionChoice::beyond_reach(unsettled_least, minima.front().sum, redundancy))
    return false;
  if (two_positions(true)) return false;
  std::vector<PointData> arrangements;
  for (const Minimum& m : minima) arrangements.push_back(m.region);
  PositionChoice choice(points_, observations_);
  if (!choice.decide_among(arrangements)) {
    why_ = choice.why();
    return false;
  }
  // The arrangement that stands passes the checks of any region the
  // search places: every observation within its tolerance, or all but one
  // blunder that the rest outvote; without redundancy it fits them all.
  RegionAdjustment check(points_, observations_, choice.chosen());
  if (check.redundancy() >= 1) {
    if (!check.calculation()) {
      why_ = check.why();
      return false;
    }
  } else if (!check.settle() || !check.determined_at_solution() ||
             !(check.worst_at_solution().share() <= 1)) {
    return false;
  }
  placed_ = check.region();
  return true;
}

}  // namespace local
}  // namespace ZEF_kelo
