#pragma once

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "local/approx/geometry/observation_list.h"
#include "local/point_data.h"
#include "local/point_id.h"

namespace ZEF_kelo {
namespace local {

// Places together the points of a region that no construction point by
// point reaches, where each point's position hangs on the others' (three
// points with one distance or one angle each, sighted from a direction set
// that nothing orients): a least-squares fit of all of them at once, with
// every other point of the table that has coordinates held fixed
// (RegionAdjustment), finds where the observations meet.
//
// Such a fit settles on one minimum of the sum of squares, and a region
// may have several: the mirror image of a point across the line of two of
// its neighbours is where a figure of distances and angles folds. So the
// fit starts from many places: arrangements spread over and beyond the
// known points that the region's observations reach, and, for every
// distinct minimum found, each point mirrored across the line of every two
// of its neighbours and the whole region mirrored across the line of every
// two known points, until no start is left or `max_fits` fits have run.
// Each start is followed to its end by one fit of the region set up once
// (JointFit). A fit that runs a point onto another finds no position.
// One that does not settle within `max_iterations` (a fit still falling
// fast towards a sum within reach of a perfect fit is followed further)
// and has not come to a minimum found leaves the search unfinished, and
// nothing is placed, unless its sum lies out of reach of the best
// arrangement found, or far beyond the ratio test's bound of it where the
// fit crawls (as the decision between positions counts such a fit).
// Every distinct minimum is then judged by the one decision between
// positions (PositionChoice, its ratio test over all of them). The region
// is placed only where one arrangement stands, the observations determine
// it there, and every start was followed to its end.
class JointPlacement {
 public:
  // Larger regions are left to the other ways of the search: the starts
  // needed to find every minimum grow with the number of points.
  static constexpr std::size_t max_points = 6;
  // Spread starts for each point of the region, and the most fits in all;
  // a search cut short by it places nothing.
  static constexpr int spread_starts = 16;
  // Rounds of them, each drawn afresh, while no fit has settled at a
  // point near the best and every fit that left the region free ran off
  // beyond `run_off_extents` times the region's extent.
  static constexpr int spread_rounds = 4;
  static constexpr double run_off_extents = 1000;
  // The folds of one minimum of five points, each with four neighbours,
  // are some 500 starts: the bound leaves room for those of a few minima
  // near the best.
  static constexpr std::size_t max_fits = 2000;
  // The iterations of the fit from each start, run `further_iterations`
  // at a time. A start far up a long, curved valley may take several
  // hundred to settle, and one that has not settled may leave the search
  // unfinished. One whose sum lies beyond reach even of a perfect fit stops
  // at the first run that lowers it by less than `least_further_fall` of
  // itself.
  static constexpr int max_iterations = 1000;
  static constexpr int further_iterations = 100;
  static constexpr double least_further_fall = 0.01;
  static_assert(max_iterations % further_iterations == 0, "runs end at the limit");
  // A fit that has not settled by then with a sum within reach even of a
  // perfect fit would end the search unfinished at once: it runs on, to
  // `max_iterations_within_reach` in all, while each run lowers its sum by
  // `least_further_fall` of itself.
  static constexpr int max_iterations_within_reach = 30000;
  // Starts around each neighbour of a point: at `polar_turns` bearings on
  // each of `polar_radii` circles, the largest a `polar_step` part of the
  // region's extent (the spread starts cover that scale), each the next
  // smaller by `polar_step`.
  static constexpr int polar_turns = 6;
  static constexpr int polar_radii = 4;
  static constexpr double polar_step = 3;
  // Two minima are one where no point lies further apart than this share
  // of the region's extent.
  static constexpr double same_share = 1e-5;

  // All are borrowed and must outlive the object: the table, whose points
  // outside the region are held fixed, the observations of the region
  // (those that touch one of its points, with the lines of the direction
  // sets that sight one), and the region's points.
  JointPlacement(const PointData& points, const ObservationList& observations,
                 std::vector<PointID> region)
      : points_(points), observations_(observations), region_(std::move(region)) {}

  // True when one arrangement stands: placed() then holds it.
  bool calculation();
  // The least sum of squares of the region over every start of the search,
  // whether or not the observations fix the region there, with the
  // redundancy of its fit (none below zero), and the fits that did not
  // settle at a minimum found (which may yet fall below their sums): what
  // the region cannot fit wherever it lies. None where the search is cut
  // short or no fit ended.
  struct Least {
    struct Unsettled {
      double sum;
      bool crawled;  // it stopped where a run lowered its sum but little
    };
    double sum;
    int redundancy;
    std::vector<Unsettled> unsettled;
    // Whether a fit left a point `run_off_extents` times the region's
    // extent out, other than on a valley of equal fits running out from
    // the least sum: the search may have missed a lower sum.
    bool ran_off;
  };
  std::optional<Least> least_sum() const;
  const PointData& placed() const { return placed_; }
  // Why nothing was placed: empty where nothing was found to say (no fit
  // settled, one did not settle, or the search was cut short).
  const std::string& why() const { return why_; }
  // Where two positions fit: the points they put apart (empty where the
  // decision among every arrangement found refused them).
  const std::set<PointID>& apart() const { return apart_; }
  // Where to add every minimum the search found, the ones judged and the
  // ones of a search cut short (borrowed; null, the default: nowhere). A
  // host looks there for what else fits the region.
  void record_weighed(std::vector<PointData>* into) { weighed_ = into; }

 private:
  const PointData& points_;
  const ObservationList& observations_;
  const std::vector<PointID> region_;
  PointData placed_;
  std::string why_;
  std::set<PointID> apart_;
  std::vector<PointData>* weighed_ = nullptr;
};

}  // namespace local
}  // namespace ZEF_kelo
