#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "local/approx/geometry/observation_list.h"
#include "local/approx/intersection/region_adjustment.h"
#include "local/point_data.h"

namespace ZEF_kelo {
namespace local {

// The one decision between two positions of a point or of a group of
// points, whatever made them candidates: the two solutions of a pair, a
// point and the place where a fit of its observations from elsewhere
// settles, a region computed apart and its mirror image, a point and what
// follows from it against the other of its pair and what follows from
// that. Each arrangement is adjusted by least squares to the observations
// that touch its points, everything else held where it is
// (RegionAdjustment), and the two sums of the squared misfits, each
// misfit in its standard deviations, are compared.
//
// The test is the ratio test of GNSS ambiguity validation: the worse sum
// must be at least `ratio` times the better one for the better to stand.
// The better sum counts as at least the region's redundancy, which is what
// the stated standard deviations lead one to expect of it, and at least 1:
// on exact data, or where nothing can contradict the points (no
// redundancy), two fits of rounding size are no evidence, and an
// alternative has to miss by more than the scatter of the observations
// explains. Where neither fit stands so against the other, the choice is
// refused.
//
// One blunder is left out, as the point's and the region's own fits leave
// it out: where the fit that stands (or, undecided, the better one) misfits
// an observation beyond its tolerance and the rest can still show a misfit
// (redundancy 2 or more), both are fitted again without it and judged
// anew. A blunder's misfit, spread over the region, would otherwise swamp
// what tells the two apart. It must be a blunder for every arrangement in
// play (within the test's bound of the best, with it or without it): one
// that another arrangement fits, or that stands out of the scatter the
// rest shows by less than the tolerance's number of standard deviations,
// is evidence, and leaving it out would drop what speaks against the best.
//
// Two arrangements are compared on what differs between them. Where a
// rival that the whole comparison cannot tell from the best moves only
// some of the points (the others settle within their tolerance of where
// the best put them), the points that move are fitted again on their own,
// in each arrangement with its other points held where it put them, to
// the observations that touch a moving point: misfits that both share,
// and the redundancy of observations that both fit alike, would otherwise
// widen the test's bound beyond what the choice itself warrants. The
// rival loses where that comparison decides for the best.
//
// A fit from a wrong start can take many more iterations to settle than
// the comparison needs: one that has not settled counts as worse where its
// sum, still falling by no more than `slow_fall` of itself a step, lies
// `far_beyond` the test's bound, or where it lies `out_of_reach` of it
// whatever its fall (the last steps of a fit that crawls). One that runs a point onto another (a
// station onto its target, where the sight stops meaning anything) finds
// no position at all: the other stands. Otherwise it cannot be judged, and
// neither can a position that the observations leave undetermined where
// it settles: the choice is refused.
class PositionChoice {
 public:
  static constexpr double ratio = 3;
  static constexpr double far_beyond = 10;
  static constexpr double slow_fall = 1e-2;
  static constexpr double out_of_reach = 1e3;

  enum class Verdict { first, second, undecided };

  // The test alone, from the two sums and the redundancy of their fits.
  static Verdict judge(double first_sum, double second_sum, int redundancy);
  // Whether a settled sum lies `far_beyond` the test's bound from the
  // better one: an arrangement that no decision would take.
  static bool far_worse(double sum, double better, int redundancy) {
    return far_worse_settled(sum, better, redundancy);
  }
  // Whether the sum of a fit that has not settled lies `out_of_reach` of
  // the test's bound from the better one: however it still falls, it
  // reaches no rival.
  static bool beyond_reach(double sum, double better, int redundancy) {
    return sum >= out_of_reach * bound(better, redundancy);
  }

  // Why two arrangements whose sums the test cannot tell apart are
  // refused: that both fit, or, where the better lies `far_beyond` the
  // test's bound of a perfect fit, that neither does.
  static std::string undecided_text(double better, double worse, int redundancy);
  // The two sums as a refusal quotes them: to three decimals, or to as
  // many more (up to nine) as show two sums apart that differ beyond
  // rounding, so that two arrangements that fit almost alike do not read
  // as one.
  static std::pair<std::string, std::string> sums_text(double better, double worse);

  // Whether two adjusted arrangements of the same points are one: every
  // point within what their observations may miss by.
  static bool same_place(const RegionAdjustment& a, const RegionAdjustment& b);
  // Whether two settled arrangements are one minimum: at one place, or
  // apart by less than `within_one_minimum` of the sum of squares as the
  // equations linearised at either see it, with no ridge between them (the
  // sum halfway below the mean of the two, as in one bowl). A fit along a
  // long flat valley may stop short of its floor, off where another fit of
  // the same minimum stopped by more than a share of a sight where the
  // sights are short against the deviations: it is no second position.
  static bool one_minimum(const RegionAdjustment& a, const RegionAdjustment& b);
  static constexpr double within_one_minimum = 1;

  // Both are borrowed and must outlive the object: the table, whose points
  // outside an arrangement are held fixed, and the observations (those
  // not between the arrangement's points and fixed ones are left out).
  // `settled_fits`, when given, is the search's record of fits already
  // settled (RegionAdjustment).
  PositionChoice(const PointData& points, const ObservationList& observations,
                 SettledFits* settled_fits = nullptr)
      : points_(points), observations_(observations), settled_fits_(settled_fits) {}

  // Adjusts both arrangements (the same points in each) and judges them.
  // A fit that settles where the other did shows no second position: the
  // other stands. A fit that does not settle cannot be judged, and leaves
  // the choice undecided.
  Verdict decide(const PointData& first, const PointData& second);
  // The same among any number of arrangements (the two positions of each
  // of several points that depend on one another, taken together): the
  // best fit is judged against the best of those that settle elsewhere.
  // The arrangement that stands, or none. Where `complete` is given, an
  // arrangement marked false holds points that its own construction did
  // not place (started where another put them): it cannot stand itself
  // (settled where a complete one did, it stands as that one), and it
  // loses where its fit finds no position of its own (it runs a point onto
  // another, or settles where the best did) or settles `far_beyond` the
  // test's bound; settled elsewhere nearer, its sum says more of the
  // borrowed start than of it, and nothing is decided.
  std::optional<std::size_t> decide_among(const std::vector<PointData>& arrangements,
                                          const std::vector<bool>* complete = nullptr);

  // After a decision: the adjusted positions of the arrangement that
  // stands (empty when undecided), and the reason of a refusal (with the
  // sums of the best fit and of the best of the others, a blunder left
  // out).
  const PointData& chosen() const { return chosen_; }
  std::string why() const;
  // After a decision: whether every fit it needed could be judged.
  bool judged() const { return !unjudged_; }
  // After a refused decision among arrangements: the points that every
  // arrangement within the test's bound of the best puts where the best
  // does, there (empty where the rivals move every point, where a fit that
  // did not settle or borrowed its start keeps the choice open, or where
  // neither fits: the best lies `far_beyond` the test's bound). The
  // points that move are what the choice could not decide.
  const PointData& agreed() const { return agreed_; }
  // After a decision that stands: the points that a rival not `far_beyond`
  // the test's bound puts elsewhere than the best does (empty where every
  // rival lies far beyond it).
  const std::set<PointID>& moved_by_near_rivals() const { return near_apart_; }

 private:
  struct Fit {
    std::unique_ptr<RegionAdjustment> adjustment;
    bool settled;
  };
  // Each arrangement settled, without one observation where given.
  std::vector<Fit> fit_all(const std::vector<PointData>& arrangements,
                           const Observation* left_out) const;
  // The fit that stands, if any; its sum and that of the best of the others
  // become the ones compared. `left_out` is the observation the fits left
  // out, if any.
  std::optional<std::size_t> judge_all(const std::vector<Fit>& fits,
                                       const std::vector<bool>* complete,
                                       const Observation* left_out);
  // Whether `best` stands against `rival` on the points that differ
  // between them: false where every point differs (the whole comparison
  // is that one) or where that comparison does not decide for `best`.
  bool beats_where_they_differ(const RegionAdjustment& best, const RegionAdjustment& rival,
                               const Observation* left_out) const;
  // Whether an arrangement settled within the test's bound of the best.
  static bool in_play(const Fit& fit, double bound) {
    return fit.settled && fit.adjustment->sum_of_squares() < bound;
  }
  // Whether the observation left out of `without` is a blunder of the
  // arrangement that `with` fitted with it: it misfits that fit beyond its
  // tolerance, and stands out of the scatter of the rest by as many
  // standard deviations as the tolerance allows.
  static bool blunder(const Fit& with, const Fit& without, const Observation& observation);
  // Keeps the points of `best` that no rival in play moves (agreed()).
  void note_agreed(const RegionAdjustment& best);
  static bool far_worse(const RegionAdjustment& unsettled, double other_sum, int redundancy);
  // The ratio test's bound on the worse sum, and a settled sum `far_beyond` it.
  static double bound(double better, int redundancy);
  static bool far_worse_settled(double sum, double better, int redundancy);

  const PointData& points_;
  const ObservationList& observations_;
  SettledFits* const settled_fits_;
  PointData chosen_;
  double first_sum_ = 0;
  double second_sum_ = 0;
  int redundancy_ = 0;     // of the best settled fit of the last judgement
  std::size_t best_ = 0;   // the best settled fit of the last judgement
  bool unjudged_ = false;  // a fit that cannot be compared
  // The points that rivals in play move from where the best put them, and
  // whether those rivals alone keep the last judgement open.
  std::set<PointID> contested_;
  std::set<PointID> near_apart_;
  bool contested_known_ = false;
  PointData agreed_;
};

}  // namespace local
}  // namespace ZEF_kelo
