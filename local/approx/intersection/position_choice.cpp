#include "local/approx/intersection/position_choice.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>

#include "local/approx/geometry/approx_texts.h"
#include "local/approx/geometry/coordinate_geometry_2d.h"
#include "local/approx/geometry/misfit_tolerance.h"
#include "local/approx/intersection/region_adjustment.h"

namespace ZEF_kelo {
namespace local {

namespace {

// The points of two adjusted arrangements of the same points that lie
// apart by more than the share of a sight by which the known points
// themselves may be off. A share of the network's own scale, not the
// observations' standard deviations: two settled fits of one minimum meet
// far closer than that, and where the deviations are large against the
// sights (millimetres on a 1 m survey) two minima a few deviations apart
// are two places, which the ratio test, not this, must tell apart.
std::set<PointID> differing(const RegionAdjustment& a, const RegionAdjustment& b) {
  const double tolerance_m =
      MisfitTolerance::lever_share * std::max(a.typical_sight_m(), b.typical_sight_m());
  std::set<PointID> apart;
  for (const auto& [id, p] : a.region()) {
    const auto other = b.region().find(id);
    if (other == b.region().end() || !(g2d_distance(p, other->second) <= tolerance_m))
      apart.insert(id);
  }
  return apart;
}

}  // namespace

bool PositionChoice::same_place(const RegionAdjustment& a, const RegionAdjustment& b) {
  return differing(a, b).empty();
}

bool PositionChoice::one_minimum(const RegionAdjustment& a, const RegionAdjustment& b) {
  if (same_place(a, b)) return true;
  const double rise = a.linear_rise_to(b.region());
  if (!(rise < within_one_minimum && b.linear_rise_to(a.region()) < within_one_minimum))
    return false;
  // In one bowl the sum halfway lies below the mean of the two ends, by a
  // quarter of the rise between them; a second minimum, however near,
  // lies beyond a ridge, and so does one further along a curved valley.
  PointData halfway = a.region();
  for (auto& [id, p] : halfway) {
    const LocalPoint& q = b.region().at(id);
    p.set_xy((p.x() + q.x()) / 2, (p.y() + q.y()) / 2);
  }
  const double ends = (a.sum_at(a.region()) + a.sum_at(b.region())) / 2;
  return a.sum_at(halfway) <= ends - rise / 8;
}

PositionChoice::Verdict PositionChoice::judge(double first_sum, double second_sum, int redundancy) {
  if (second_sum >= bound(first_sum, redundancy)) return Verdict::first;
  if (first_sum >= bound(second_sum, redundancy)) return Verdict::second;
  return Verdict::undecided;
}

PositionChoice::Verdict PositionChoice::decide(const PointData& first, const PointData& second) {
  const std::optional<std::size_t> stands = decide_among({first, second});
  if (!stands) return Verdict::undecided;
  return *stands == 0 ? Verdict::first : Verdict::second;
}

std::optional<std::size_t> PositionChoice::decide_among(const std::vector<PointData>& arrangements,
                                                        const std::vector<bool>* complete) {
  chosen_.clear();
  agreed_.clear();
  std::vector<Fit> fits = fit_all(arrangements, nullptr);
  std::optional<std::size_t> stands = judge_all(fits, complete, nullptr);
  if (unjudged_) return std::nullopt;
  // One blunder is left out, as the point's and the region's own fits
  // leave it out: the observation that the one that stands (or, undecided,
  // the best one) misfits most, where the rest can still show a misfit.
  // An observation that an arrangement still in play fits is evidence for
  // it, not a blunder: it is left out only where it is a blunder for every
  // arrangement that is in play with it or without it, and only where the
  // fits without it can be judged.
  const RegionAdjustment::Misfit worst =
      fits[stands ? *stands : best_].adjustment->worst_at_solution();
  if (worst.share() > 1 && fits.front().adjustment->redundancy() >= 2) {
    std::vector<PointData> settled;
    for (const Fit& f : fits) settled.push_back(f.adjustment->region());
    std::vector<Fit> refits = fit_all(settled, worst.observation);
    const double with_bound = bound(first_sum_, fits[best_].adjustment->redundancy());
    const std::optional<std::size_t> without = judge_all(refits, complete, worst.observation);
    bool everywhere = !unjudged_;
    if (everywhere) {
      const double without_best = first_sum_;
      const int without_redundancy = refits[best_].adjustment->redundancy();
      const double without_bound = bound(without_best, without_redundancy);
      for (std::size_t k = 0; k < fits.size() && everywhere; ++k) {
        // One that the rest contradict far beyond the bound is out of play
        // whatever this observation says: where it is a blunder, it swamps
        // the sums with it, which may bring such a one within the bound.
        const bool ruled_out =
            refits[k].settled && far_worse_settled(refits[k].adjustment->sum_of_squares(),
                                                   without_best, without_redundancy);
        if ((in_play(fits[k], with_bound) && !ruled_out) || in_play(refits[k], without_bound))
          everywhere = blunder(fits[k], refits[k], *worst.observation);
      }
    }
    if (everywhere) {
      fits = std::move(refits);
      stands = without;
    } else {
      stands = judge_all(fits, complete, nullptr);
    }
  }
  if (!stands) {
    note_agreed(*fits[best_].adjustment);
    return std::nullopt;
  }
  // What the observations leave undetermined where it settled is no
  // position to take.
  const RegionAdjustment& taken = *fits[*stands].adjustment;
  if (!taken.determined_at_solution()) {
    unjudged_ = true;
    return std::nullopt;
  }
  chosen_ = taken.region();
  return stands;
}

void PositionChoice::note_agreed(const RegionAdjustment& best) {
  // Only rivals that settled from starts of their own keep the choice open
  // here, each on the points it moves: every arrangement in play puts the
  // others where the best does. Where even the best misfits far beyond the
  // test's bound, what its rivals agree on is no evidence of a position.
  if (unjudged_ || !contested_known_ || contested_.empty() || !best.determined_at_solution() ||
      far_worse_settled(first_sum_, 0, redundancy_))
    return;
  for (const auto& [id, p] : best.region())
    if (contested_.count(id) == 0) agreed_.emplace(id, p);
}

bool PositionChoice::blunder(const Fit& with, const Fit& without, const Observation& observation) {
  if (!with.settled || !without.settled || !(with.adjustment->misfit_of(observation).share() > 1))
    return false;
  // Leaving an observation out lowers the sum by the square of its misfit
  // from the fit of the rest, in standard deviations. It is held to the
  // scatter that fit shows: where the rest scatter wider than stated
  // (heavy noise), an observation beyond its tolerance may miss by no more
  // than they do, and is no blunder.
  const RegionAdjustment& rest = *without.adjustment;
  const double scatter = std::max(1.0, rest.sum_of_squares() / std::max(rest.redundancy(), 1));
  const double lowered = with.adjustment->sum_of_squares() - rest.sum_of_squares();
  return lowered >= MisfitTolerance::sigmas * MisfitTolerance::sigmas * scatter;
}

std::vector<PositionChoice::Fit> PositionChoice::fit_all(const std::vector<PointData>& arrangements,
                                                         const Observation* left_out) const {
  std::vector<Fit> fits;
  for (const PointData& arrangement : arrangements) {
    Fit f{std::make_unique<RegionAdjustment>(points_, observations_, arrangement, left_out,
                                             settled_fits_),
          false};
    f.settled = f.adjustment->settle();
    fits.push_back(std::move(f));
  }
  return fits;
}

std::optional<std::size_t> PositionChoice::judge_all(const std::vector<Fit>& fits,
                                                     const std::vector<bool>* complete,
                                                     const Observation* left_out) {
  const auto own = [complete](std::size_t k) { return complete == nullptr || (*complete)[k]; };
  unjudged_ = false;
  contested_.clear();
  near_apart_.clear();
  contested_known_ = false;
  first_sum_ = second_sum_ = INFINITY;
  // The best fit that settled, and the best of the others that settled
  // elsewhere; one that did not settle must be out of reach of the best.
  std::optional<std::size_t> best;
  for (std::size_t k = 0; k < fits.size(); ++k)
    if (fits[k].settled &&
        (!best || fits[k].adjustment->sum_of_squares() < fits[*best].adjustment->sum_of_squares()))
      best = k;
  if (!best) {
    unjudged_ = true;
    return std::nullopt;
  }
  // A look that borrowed points and settled where one of the looks' own
  // did is that look.
  if (!own(*best))
    for (std::size_t k = 0; k < fits.size(); ++k)
      if (own(k) && fits[k].settled && same_place(*fits[*best].adjustment, *fits[k].adjustment)) {
        best = k;
        break;
      }
  best_ = *best;
  const RegionAdjustment& b = *fits[*best].adjustment;
  first_sum_ = b.sum_of_squares();
  const int redundancy = b.redundancy();
  redundancy_ = redundancy;
  bool trusted = true, beaten = true;
  for (std::size_t k = 0; k < fits.size(); ++k) {
    if (k == *best) continue;
    const RegionAdjustment& other = *fits[k].adjustment;
    if (!fits[k].settled) {
      if (other.collapsed() || far_worse(other, first_sum_, redundancy)) continue;
      unjudged_ = true;
      return std::nullopt;
    }
    if (one_minimum(b, other)) continue;
    second_sum_ = std::min(second_sum_, other.sum_of_squares());
    if (!far_worse_settled(other.sum_of_squares(), first_sum_, redundancy)) {
      const std::set<PointID> apart = differing(b, other);
      near_apart_.insert(apart.begin(), apart.end());
    }
    // A look that borrowed points settled from a start that is not its
    // own: its sum bounds its best fit from above only. Far beyond the
    // test's bound it loses all the same (a look that could not place a
    // point mostly could not because its observations do not meet there);
    // near it, it might have fitted as well, and nothing is decided.
    if (!own(k) && !far_worse_settled(other.sum_of_squares(), first_sum_, redundancy))
      trusted = false;
    if (own(k) && judge(first_sum_, other.sum_of_squares(), redundancy) != Verdict::first &&
        !(beaten && beats_where_they_differ(b, other, left_out))) {
      beaten = false;
      const std::set<PointID> apart = differing(b, other);
      contested_.insert(apart.begin(), apart.end());
    }
  }
  contested_known_ = own(*best) && trusted;
  if (!own(*best) || !trusted || !beaten) return std::nullopt;
  return best;
}

bool PositionChoice::beats_where_they_differ(const RegionAdjustment& best,
                                             const RegionAdjustment& rival,
                                             const Observation* left_out) const {
  const std::set<PointID> apart = differing(best, rival);
  if (apart.size() == best.region().size()) return false;
  // Each arrangement's points that stay are held where it put them: they
  // lie within their tolerance of one another, and holding the rival's
  // where the best put them would favour the best.
  const auto split = [&](const RegionAdjustment& fit, PointData& held, PointData& moving) {
    held = points_;
    for (const auto& [id, p] : fit.region()) {
      if (apart.count(id) == 0)
        held[id] = p;
      else
        moving.emplace(id, p);
    }
  };
  PointData best_held, best_part, rival_held, rival_part;
  split(best, best_held, best_part);
  split(rival, rival_held, rival_part);
  RegionAdjustment with_best(best_held, observations_, best_part, left_out, settled_fits_);
  RegionAdjustment with_rival(rival_held, observations_, rival_part, left_out, settled_fits_);
  if (!with_best.settle() || !with_rival.settle()) return false;
  if (same_place(with_best, with_rival)) return true;
  return judge(with_best.sum_of_squares(), with_rival.sum_of_squares(), with_best.redundancy()) ==
         Verdict::first;
}

double PositionChoice::bound(double better, int redundancy) {
  return ratio * std::max({better, 1.0, static_cast<double>(redundancy)});
}

bool PositionChoice::far_worse_settled(double sum, double better, int redundancy) {
  return sum >= far_beyond * bound(better, redundancy);
}

bool PositionChoice::far_worse(const RegionAdjustment& unsettled, double other_sum,
                               int redundancy) {
  const double bound = PositionChoice::bound(other_sum, redundancy);
  const double sum = unsettled.sum_of_squares();
  return beyond_reach(sum, other_sum, redundancy) ||
         (sum >= far_beyond * bound && unsettled.falling_share() <= slow_fall);
}

std::string PositionChoice::why() const {
  if (unjudged_) return approx_text::other_position_not_settled;
  return undecided_text(first_sum_, second_sum_, redundancy_);
}

std::pair<std::string, std::string> PositionChoice::sums_text(double better, double worse) {
  char a[64], b[64];
  // Sums that differ by no more than rounding read alike: two exact fits
  // are both 0.000.
  const bool apart = std::abs(worse - better) > 1e-9 * std::max({1.0, better, worse});
  for (int decimals = 3;; ++decimals) {
    std::snprintf(a, sizeof a, "%.*f", decimals, better);
    std::snprintf(b, sizeof b, "%.*f", decimals, worse);
    if (!apart || decimals == 9 || std::strcmp(a, b) != 0) return {a, b};
  }
}

std::string PositionChoice::undecided_text(double better, double worse, int redundancy) {
  const auto [a, b] = sums_text(better, worse);
  char text[200];
  if (far_worse_settled(better, 0, redundancy))
    std::snprintf(text, sizeof text, approx_text::no_position_fits, a.c_str(), b.c_str(),
                  redundancy);
  else
    std::snprintf(text, sizeof text, approx_text::two_positions_fit, a.c_str(), b.c_str());
  return text;
}

}  // namespace local
}  // namespace ZEF_kelo
