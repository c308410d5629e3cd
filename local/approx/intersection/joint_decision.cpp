// The joint decision of the missing-point search: the undecided points that
// observations join, every combination of their positions followed as far
// as the search goes, and the arrangements judged by their fits.

#include "local/approx/intersection/approximate_coordinates.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <list>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "local/approx/geometry/approx_texts.h"
#include "local/approx/intersection/kept_orientations.h"
#include "local/approx/intersection/placed_log.h"
#include "local/approx/intersection/position_choice.h"
#include "local/approx/intersection/region_adjustment.h"
#include "local/approx/intersection/region_transfer.h"
#include "local/approx/intersection/search_helpers.h"
#include "local/clusters.h"
#include "local/observation_kinds.h"

namespace ZEF_kelo {
namespace local {

// A look ahead: the points placed while it lives are logged, and the table,
// the search's own state and the crossings it takes are given back as they
// were when it ends (an exception included). Of the missing list, the marks
// and the points' last tries, only what the look changed is kept and given
// back; the refused choices it leaves alone.
class ApproximateCoordinates::LookAhead {
 public:
  explicit LookAhead(ApproximateCoordinates& search)
      : search_(search),
        log_(search.points_, search.solved_),
        missing_(search.missing_, search.marked_),
        all_marked_(search.all_marked_),
        placed_count_(search.placed_count_) {
    // A look follows every point as far as the search goes: its own
    // arrangement is judged as a whole.
    search_.approx_->set_refused(nullptr);
    search_.placed_log_ = &log_;
    search_.missing_log_ = &missing_;
    search_.tries_log_ = &tries_;
  }
  LookAhead(const LookAhead&) = delete;
  LookAhead& operator=(const LookAhead&) = delete;
  ~LookAhead() {
    search_.placed_log_ = nullptr;
    search_.missing_log_ = nullptr;
    search_.tries_log_ = nullptr;
    search_.crossing_ = ApproxPoint::Crossing::limited;
    for (auto& [id, kept] : tries_.contradicted) {
      if (kept)
        search_.contradicted_[id] = *kept;
      else
        search_.contradicted_.erase(id);
    }
    for (auto& [id, kept] : tries_.undecided) {
      if (kept)
        search_.undecided_[id] = *kept;
      else
        search_.undecided_.erase(id);
    }
    search_.all_marked_ = all_marked_;
    search_.placed_count_ = placed_count_;
    search_.approx_->set_refused(&search_.choice_refused_);
  }

  // The points placed so far, where they are now.
  PointData placed() const { return log_.placed(); }

 private:
  ApproximateCoordinates& search_;
  PlacedLog log_;
  MissingLog missing_;  // given back by its own end
  TriesLog tries_;
  bool all_marked_;
  long placed_count_;
};

void ApproximateCoordinates::set_mark(const PointID& point) {
  if (marked_.insert(point).second && missing_log_ != nullptr) missing_log_->marked(point, true);
}

bool ApproximateCoordinates::unmark(const PointID& point) {
  if (marked_.erase(point) == 0) return false;
  if (missing_log_ != nullptr) missing_log_->marked(point, false);
  return true;
}

std::list<PointID>::iterator ApproximateCoordinates::drop_missing(
    std::list<PointID>& missing, std::list<PointID>::iterator point) {
  if (missing_log_ != nullptr && &missing == &missing_) return missing_log_->drop(point);
  return missing.erase(point);
}

PointData ApproximateCoordinates::follow(const PointData& start,
                                         std::map<PointID, Undecided>* left_undecided) {
  const KeptOrientations kept(stand_points_, KeptOrientations::Start::as_they_are);
  const LookAhead look(*this);
  for (const auto& [point, position] : start) place(point, position);
  for (auto it = missing_.begin(); it != missing_.end();)
    it = start.count(*it) != 0 ? drop_missing(missing_, it) : std::next(it);
  for (const ApproxPoint::Crossing crossing :
       {ApproxPoint::Crossing::limited, ApproxPoint::Crossing::any}) {
    crossing_ = crossing;
    if (crossing == ApproxPoint::Crossing::any)
      for (const auto& [id, p] : look.placed()) mark_neighbours(id);
    while (solve_intersection(points_, missing_) || solve_contradicted()) {
    }
  }
  PointData placed = look.placed();
  // Only the undecided points that the look's own points observe, or
  // sight through a set that the look oriented: others owe their two
  // positions to nothing the look did.
  if (left_undecided != nullptr)
    for (const auto& entry : placed) {
      const auto [first, last] = approx_->by_point().equal_range(entry.first);
      for (auto e = first; e != last; ++e) {
        std::vector<PointID> ends = observation_ends(e->observation);
        const Observation::ClusterType* set = e->observation->ptr_cluster();
        if (as_kind<Direction>(e->observation) != nullptr && set != nullptr)
          for (const auto& line : set->observation_list)
            if (as_kind<Direction>(line.get()) != nullptr && undecided_.count(line->to()) != 0 &&
                !kept.oriented_at_start(set))
              ends.push_back(line->to());
        for (const PointID& id : ends) {
          const auto found = undecided_.find(id);
          if (found != undecided_.end() && placed.count(id) == 0)
            left_undecided->emplace(id, found->second);
        }
      }
    }
  return placed;
}

std::vector<PointID> ApproximateCoordinates::undecided_together(const PointID& point) const {
  std::vector<PointID> together{point};
  for (std::size_t k = 0; k < together.size() && together.size() < max_joint_choice; ++k) {
    const auto [first, last] = approx_->by_point().equal_range(together[k]);
    for (auto e = first; e != last && together.size() < max_joint_choice; ++e)
      for (const PointID& id : observation_ends(e->observation))
        if (undecided_.count(id) != 0 && choice_refused_.count(id) == 0 &&
            std::find(together.begin(), together.end(), id) == together.end())
          together.push_back(id);
  }
  return together;
}

struct ApproximateCoordinates::Look {
  PointData start, placed;
  std::map<PointID, Undecided> open;  // undecided where the look ended
};

void ApproximateCoordinates::add_looks(std::vector<Look>& looks, const PointData& base,
                                       const std::vector<PointID>& ids,
                                       const std::map<PointID, Undecided>& pairs) {
  for (std::size_t mask = 0; mask < (std::size_t{1} << ids.size()); ++mask) {
    Look look{base, {}, {}};
    for (std::size_t k = 0; k < ids.size(); ++k) {
      const Undecided& pair = pairs.at(ids[k]);
      look.start[ids[k]] = (mask >> k & 1) != 0 ? pair.second : pair.first;
    }
    look.placed = follow(look.start, &look.open);
    looks.push_back(std::move(look));
  }
}

std::vector<ApproximateCoordinates::Look> ApproximateCoordinates::first_looks(
    const std::vector<PointID>& together) {
  std::vector<Look> looks;
  add_looks(looks, {}, together, undecided_);
  // A look that leaves undecided a point another look placed has not shown
  // where its arrangement puts that point: each of the point's positions is
  // followed on as a look of its own, so that the arrangements are compared
  // on every point that differs between them, not on a position borrowed
  // from another look.
  for (bool expanded = true; expanded;) {
    expanded = false;
    std::set<PointID> any_placed;
    for (const Look& look : looks)
      for (const auto& entry : look.placed) any_placed.insert(entry.first);
    for (std::size_t m = 0; m < looks.size(); ++m) {
      std::vector<PointID> open;
      for (const auto& entry : looks[m].open)
        if (any_placed.count(entry.first) != 0 && looks[m].placed.count(entry.first) == 0 &&
            open.size() < max_joint_choice)
          open.push_back(entry.first);
      if (open.empty() || looks.size() - 1 + (std::size_t{1} << open.size()) > max_looks) continue;
      const Look branched = std::move(looks[m]);
      looks.erase(looks.begin() + static_cast<std::ptrdiff_t>(m));
      add_looks(looks, branched.start, open, branched.open);
      expanded = true;
      break;
    }
  }
  return looks;
}

ApproximateCoordinates::Round ApproximateCoordinates::look_deeper(std::vector<Look>& looks,
                                                                  const std::set<PointID>& held,
                                                                  Merge merge) {
  const auto open_of = [&](const Look& look) {
    std::vector<PointID> open;
    for (const auto& entry : look.open)
      if (held.count(entry.first) == 0 && open.size() < max_joint_choice)
        open.push_back(entry.first);
    return open;
  };
  std::size_t count = 0;
  for (const Look& look : looks) count += std::size_t{1} << open_of(look).size();
  if (count == looks.size()) return Round::done;
  if (count > max_deep_looks) return Round::too_many;
  std::vector<Look> parents = std::move(looks);
  looks.clear();
  for (Look& parent : parents) {
    const std::vector<PointID> open = open_of(parent);
    if (open.empty())
      looks.push_back(std::move(parent));
    else
      add_looks(looks, parent.start, open, parent.open);
  }
  // Each look fitted where it placed its points: a branch whose figure
  // does not close, settled far beyond the ratio test's bound from the
  // best, is dropped (one that does not settle stays).
  std::vector<double> sums(looks.size(), INFINITY), start_misfit(looks.size()),
      tolerance(looks.size());
  std::vector<int> redundancy(looks.size(), 0);
  std::vector<PointData> settled(looks.size());
  for (std::size_t m = 0; m < looks.size(); ++m) {
    // The adjustment keeps a reference to its observations: they must
    // outlive it.
    const ObservationList observations = touching(looks[m].placed);
    RegionAdjustment fit(points_, observations, looks[m].placed, nullptr, settled_fits_);
    start_misfit[m] = fit.worst_misfit().share();
    tolerance[m] = fit.typical_tolerance_m();
    if (fit.settle()) {
      sums[m] = fit.sum_of_squares();
      // Only a fit that its observations fix shows where the look's
      // arrangement lies.
      if (fit.determined_at_solution()) settled[m] = fit.region();
    }
    redundancy[m] = fit.redundancy();
  }
  // A look is dropped only against one that placed at least its points,
  // and so fitted at least its observations: a look that stopped short of
  // a blunder's points fits fewer, and its small sum says nothing against
  // the looks that went on through them.
  const auto best_covering = [&](std::size_t m) {
    double best = sums[m];
    for (std::size_t k = 0; k < looks.size(); ++k)
      if (sums[k] < best &&
          std::all_of(looks[m].placed.begin(), looks[m].placed.end(),
                      [&](const auto& entry) { return looks[k].placed.count(entry.first) != 0; }))
        best = sums[k];
    return best;
  };
  // Looks that settle where another did are one arrangement: where asked,
  // the one whose own construction misfits least is followed on.
  const auto alike = [&](std::size_t a, std::size_t b) {
    if (settled[a].empty() || settled[a].size() != settled[b].size()) return false;
    const double within = std::min(tolerance[a], tolerance[b]);
    return std::all_of(settled[a].begin(), settled[a].end(), [&](const auto& entry) {
      const auto other = settled[b].find(entry.first);
      return other != settled[b].end() &&
             std::hypot(entry.second.x() - other->second.x(),
                        entry.second.y() - other->second.y()) <= within;
    });
  };
  std::vector<std::size_t> kept;
  for (std::size_t m = 0; m < looks.size(); ++m) {
    if (sums[m] < INFINITY && PositionChoice::far_worse(sums[m], best_covering(m), redundancy[m]))
      continue;
    const auto same =
        merge == Merge::alike
            ? std::find_if(kept.begin(), kept.end(), [&](std::size_t k) { return alike(k, m); })
            : kept.end();
    if (same == kept.end())
      kept.push_back(m);
    else if (start_misfit[m] < start_misfit[*same])
      *same = m;
  }
  std::vector<Look> left;
  for (const std::size_t m : kept) left.push_back(std::move(looks[m]));
  looks = std::move(left);
  return Round::deeper;
}

std::optional<std::vector<ApproximateCoordinates::Look>>
ApproximateCoordinates::looks_from_both_ends(const std::vector<PointID>& together) {
  // Every choice along a chain of two-position points can fold what
  // follows onto the other side, keeping every observation up to it: only
  // the far end tells the arrangements apart, and from one end their
  // number doubles with each choice. Taken from both ends, each side
  // meets half the choices, and a pair of looks from the two ends is kept
  // only where the observations that join them fit.
  std::vector<Look> sides[2] = {first_looks(together), {}};
  std::set<PointID> reached(together.begin(), together.end());
  for (const Look& look : sides[0])
    for (const auto& entry : look.placed) reached.insert(entry.first);
  const auto far = std::find_if(missing_.begin(), missing_.end(), [&](const PointID& p) {
    return undecided_.count(p) != 0 && choice_refused_.count(p) == 0 && reached.count(p) == 0;
  });
  if (far == missing_.end()) return std::nullopt;
  const std::vector<PointID> other_end = undecided_together(*far);
  if (std::any_of(other_end.begin(), other_end.end(),
                  [&](const PointID& p) { return reached.count(p) != 0; }))
    return std::nullopt;
  sides[1] = first_looks(other_end);
  const auto placed_by = [](const std::vector<Look>& looks) {
    std::set<PointID> placed;
    for (const Look& look : looks)
      for (const auto& entry : look.placed) placed.insert(entry.first);
    return placed;
  };
  for (bool moved = true; moved;) {
    moved = false;
    for (const int side : {0, 1}) {
      const Round round = look_deeper(sides[side], placed_by(sides[1 - side]), Merge::alike);
      if (round == Round::too_many) return std::nullopt;
      moved = moved || round == Round::deeper;
    }
  }
  if (sides[0].size() * sides[1].size() > max_joined_pairs) return std::nullopt;
  std::vector<Look> joined;
  for (const Look& near : sides[0])
    for (const Look& far_look : sides[1]) {
      PointData both = near.placed;
      both.insert(far_look.placed.begin(), far_look.placed.end());
      const ObservationList observations = touching(both);
      const RegionAdjustment check(points_, observations, both);
      if (check.worst_misfit().share() > joined_misfit_share) continue;
      if (joined.size() == max_deep_looks) return std::nullopt;
      Look look{near.start, {}, {}};
      look.start.insert(far_look.start.begin(), far_look.start.end());
      look.placed = follow(look.start, &look.open);
      joined.push_back(std::move(look));
    }
  if (joined.empty()) return std::nullopt;
  for (Round round = Round::deeper; round == Round::deeper;) {
    round = look_deeper(joined, {}, Merge::alike);
    if (round == Round::too_many) return std::nullopt;
  }
  return joined;
}

ApproximateCoordinates::Looks ApproximateCoordinates::looks_from(
    const std::vector<PointID>& together) {
  std::vector<Look> looks = first_looks(together);
  // Deeper: every look that left points undecided is followed on from
  // each combination of their positions, and the looks that an
  // observation plainly contradicts are dropped, as long as the looks stay
  // within `max_deep_looks`.
  Round round = Round::deeper;
  while (round == Round::deeper) round = look_deeper(looks, {}, Merge::none);
  if (round == Round::too_many)
    if (std::optional<std::vector<Look>> both = looks_from_both_ends(together))
      looks = std::move(*both);
  Looks result;
  for (Look& look : looks) {
    result.placed.push_back(std::move(look.placed));
    result.followed.push_back(look.open.empty());
  }
  return result;
}

bool ApproximateCoordinates::solve_by_fits() {
  const std::vector<PointID> missing(missing_.begin(), missing_.end());
  for (const PointID& id : missing) {
    if (undecided_.count(id) == 0 || choice_refused_.count(id) != 0) continue;
    // The undecided points that observations join to this one are decided
    // together: each choice leans on the others. Where the looks leave
    // points undecided that sight their points, those points differ
    // between the arrangements too (each follows its own): the looks are
    // followed deeper, and the choice is taken on every point that differs
    // with every observation that touches one of them. Judged without
    // them, a pair that its own observations decide can be taken where the
    // points that follow it bring the two arrangements within the ratio
    // test.
    const std::optional<PointData> chosen = choose_look(looks_from(undecided_together(id)));
    if (!chosen) continue;
    for (const auto& [p, position] : *chosen) place(p, position);
    missing_.remove_if([&](const PointID& p) { return chosen->count(p) != 0; });
    return true;
  }
  return false;
}

std::optional<PointData> ApproximateCoordinates::choose_look(const Looks& looks) {
  // The looks are compared first on the points that every one of them
  // placed, the evidence they share. Where that leaves the choice open,
  // on all the points any of them placed, a point that one look could not
  // place starting where another put it: such a look cannot stand, but
  // it loses where its fit finds no position of its own or fits far
  // worse.
  //
  // Looks cut short differ beyond what they placed, so the points they
  // share are only a part of what differs: they are compared on all the
  // points only, and a look cut short, like one that borrowed points,
  // cannot stand itself: it loses only where its fit finds no position of
  // its own or fits far worse.
  const std::vector<PointData>& placed = looks.placed;
  const bool cut =
      std::find(looks.followed.begin(), looks.followed.end(), false) != looks.followed.end();
  std::vector<PointData> common(placed.size()), all = placed;
  std::vector<bool> complete = looks.followed;
  for (const auto& entry : placed.front()) {
    const PointID& p = entry.first;
    if (std::all_of(placed.begin(), placed.end(),
                    [&](const PointData& look) { return look.count(p) != 0; }))
      for (std::size_t k = 0; k < placed.size(); ++k) common[k].emplace(p, placed[k].at(p));
  }
  for (std::size_t m = 0; m < placed.size(); ++m)
    for (const PointData& other : placed)
      for (const auto& [p, position] : other)
        if (all[m].emplace(p, position).second) complete[m] = false;
  const ObservationList observations = touching(all.front());
  PositionChoice choice(points_, observations, settled_fits_);
  std::optional<std::size_t> stands;
  if (!cut) stands = choice.decide_among(common);
  // Where the arrangements in play differ only on some points (a point
  // that the looks followed on to has two positions that fit alike), the
  // others lie where every one of them puts them: those are taken, and
  // the rest are decided, or refused, on their own. A point that the
  // comparison on the shared points leaves open stays open: a look that
  // borrows points may fit wherever its borrowed start leads it.
  PointData agreed = cut ? PointData() : choice.agreed();
  bool on_all = false;
  if (!stands && (cut || all.front().size() > common.front().size())) {
    stands = choice.decide_among(all, &complete);
    on_all = true;
    const PointData& also = choice.agreed();
    for (auto it = agreed.begin(); it != agreed.end();)
      it = also.count(it->first) != 0 ? std::next(it) : agreed.erase(it);
  }
  PointData chosen = stands ? choice.chosen() : agreed;
  // A rival held against neighbours that the search itself placed from
  // the best's side may come within the test once they may move too: in a
  // small network half a standard deviation of theirs is what tells the
  // two apart.
  std::string undecided_why;
  if (stands && !stands_with_placed_neighbours(on_all ? all : common, on_all ? &complete : nullptr,
                                               choice.moved_by_near_rivals(), undecided_why))
    chosen.clear();
  // Tied on the points every look placed, the looks may still part on the
  // points that follow from them, which the search could not place point
  // by point.
  PointData mirrored;
  bool followed = false;
  if (!stands && !cut && !on_all && choice.judged())
    if (std::optional<PointData> best = decided_by_what_follows(common, observations, mirrored)) {
      chosen = std::move(*best);
      followed = true;
    }
  // What follows from the best of the positions may itself have gone
  // astray; where the known points it hangs on lie almost on one line,
  // its mirror image across that line is judged against it too.
  if (!followed && !chosen.empty() && mirror_across_known(chosen, observations, mirrored) &&
      choice.decide(chosen, mirrored) == PositionChoice::Verdict::undecided)
    chosen.clear();
  if (depth_ == 0) {
    weighed_.insert(weighed_.end(), all.begin(), all.end());
    if (!mirrored.empty()) weighed_.push_back(mirrored);
  }
  if (chosen.empty()) {
    std::list<PointID> region;
    std::set<PointID> compared;
    for (const auto& [p, position] : all.front()) {
      choice_refused_.insert(p);
      region.push_back(p);
      if (common.front().count(p) != 0) compared.insert(p);
    }
    refused_choices_.push_back(
        {std::set<PointID>(region.begin(), region.end()), std::move(compared)});
    approx_->set_refused(&choice_refused_);
    // Looks cut short compared only what they placed: the rest of the
    // chain, which may decide, was never reached.
    const std::string why = undecided_why.empty() ? choice.why() : undecided_why;
    note_refusal(region, cut ? approx_text::arrangements_cut_short + why : why);
    return std::nullopt;
  }
  // Only the points compared are placed: the rest of the look that stands
  // was not judged.
  return chosen;
}

bool ApproximateCoordinates::stands_with_placed_neighbours(
    const std::vector<PointData>& arrangements, const std::vector<bool>* complete,
    const std::set<PointID>& moved, std::string& why) {
  PointData neighbours;
  for (const PointID& p : moved) {
    const auto [first, last] = approx_->by_point().equal_range(p);
    for (auto e = first; e != last; ++e)
      for (const PointID& id : observation_ends(e->observation))
        if (solved_.count(id) != 0 && arrangements.front().count(id) == 0)
          neighbours.emplace(id, points_.at(id));
  }
  if (neighbours.empty()) return true;
  std::vector<PointData> widened = arrangements;
  for (PointData& arrangement : widened) arrangement.insert(neighbours.begin(), neighbours.end());
  // The adjustment keeps a reference to its observations: they must
  // outlive it.
  const ObservationList observations = touching(widened.front());
  PositionChoice choice(points_, observations, settled_fits_);
  // Only a choice that its fits show undecided is refused: a widened fit
  // that cannot be judged says nothing against the decision taken.
  if (choice.decide_among(widened, complete) || !choice.judged()) return true;
  why = choice.why();
  return false;
}

bool ApproximateCoordinates::mirror_across_known(const PointData& region,
                                                 const ObservationList& observations,
                                                 PointData& mirrored) const {
  // The fixed points the region's observations reach.
  std::vector<LocalPoint> fixed;
  std::set<PointID> seen;
  for (const Observation* obs : observations)
    for (const PointID& id : observation_ends(obs)) {
      if (region.count(id) != 0 || !seen.insert(id).second) continue;
      const auto it = points_.find(id);
      if (it != points_.end() && it->second.test_xy()) fixed.push_back(it->second);
    }
  if (fixed.size() < 2) return false;
  // Their line of best fit: the principal axis of their spread.
  double mx = 0, my = 0;
  for (const LocalPoint& p : fixed) {
    mx += p.x();
    my += p.y();
  }
  mx /= static_cast<double>(fixed.size());
  my /= static_cast<double>(fixed.size());
  double sxx = 0, sxy = 0, syy = 0;
  for (const LocalPoint& p : fixed) {
    sxx += (p.x() - mx) * (p.x() - mx);
    sxy += (p.x() - mx) * (p.y() - my);
    syy += (p.y() - my) * (p.y() - my);
  }
  const double mean = (sxx + syy) / 2, half = std::hypot((sxx - syy) / 2, sxy);
  const double along = mean + half, across = std::max(0.0, mean - half);
  if (!(along > 0) || across > nearly_on_one_line * nearly_on_one_line * along) return false;
  const double angle = std::atan2(2 * sxy, sxx - syy) / 2;
  const double ux = std::cos(angle), uy = std::sin(angle);
  mirrored.clear();
  for (const auto& [id, p] : region) {
    const double dx = p.x() - mx, dy = p.y() - my, t = dx * ux + dy * uy;
    mirrored.emplace(id, LocalPoint(mx + 2 * t * ux - dx, my + 2 * t * uy - dy));
  }
  return true;
}

}  // namespace local
}  // namespace ZEF_kelo
