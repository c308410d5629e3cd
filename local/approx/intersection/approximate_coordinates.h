#pragma once

#include <list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "local/approx/geometry/observation_list.h"
#include "local/approx/intersection/approx_point.h"
#include "local/approx/intersection/settled_fits.h"
#include "local/approx/refused_region.h"
#include "local/observation.h"
#include "local/point_data.h"
#include "local/point_id.h"
#include "numerics/model/observation_data.h"

namespace ZEF_kelo {
namespace local {
class StandPoint;
class PlacedLog;
class MissingLog;
}  // namespace local
}  // namespace ZEF_kelo

namespace ZEF_kelo {
namespace local {

// Plane coordinates of the points that lack them, from distances, directions
// and angles alone, in a loop of two ways: intersection of each missing point
// from the known points around it, and insertion of a group that cannot be
// reached so: computed in a free local system started from two arbitrarily
// placed points, then carried into the network by a similarity
// transformation. An insertion may itself insert, down to a depth of 5.
//
// Solved coordinates are written into the point table. Every local::g2d_exc
// of the plane geometry reaches the caller.
//
// A point is computed again only when its neighbourhood has changed since
// its last try: a point of one of its observations, or of a direction set
// without orientation that sights it, has been solved. Its result would
// otherwise be the same, so the passes stay those of a search that tries
// every missing point each time, and a network is searched in about linear
// time. A point whose position an observation contradicts (ApproxPoint
// state 3) waits; only when intersection moves no further, before an
// insertion is tried, is the least contradicted such point taken as it is,
// so that a blunder in the data does not keep it out.
//
// A point that its observations place at one of two positions (ApproxPoint
// state 2) is never placed at either by a guess. When nothing else moves,
// it is decided together with the undecided points that observations join
// to it (up to four): every combination of their positions is followed as
// far as the search can (the points that follow from it, as the search
// itself would place them; a look that leaves undecided a point another
// placed, and, where no look stands, every look that leaves points
// undecided, followed on from each of their positions; where those grow
// beyond bound, as along a chain whose every choice folds the rest of it
// over, the chain is followed from its other end as well and the looks of
// the two ends are paired where the observations joining them fit), and
// the arrangements are compared, on the points that every one of them placed,
// by the one decision between positions (PositionChoice): each is fitted
// by least squares to the observations that touch it, and the best stands
// only where it fits clearly better than every other that settles
// elsewhere (a ratio test of the sums of squares). A winner that hangs on
// known points almost on one line is judged against its mirror image
// across that line as well. Where no arrangement stands, the points are
// left without coordinates, with the reason (as is every point left
// without coordinates), and a group whose every point such a refusal
// compared gets no insertion either: that would only guess between
// arrangements that fit alike. Once nothing else moves, intersections at
// any crossing, however flat, place what they can.
//
// In the local system of an insertion that distances alone shape, whose
// handedness nothing fixes yet, the first such point takes its first
// position freely (so too where directions among its points would fix it,
// but the search cannot make that first choice from them); the
// transformation onto the known points then decides between the region and
// its mirror image, by the same decision, and a
// region that nothing could contradict is judged against each point's other
// positions. An insertion starts its local search without the network's
// orientations, which mean nothing in a system placed and turned
// arbitrarily. A region refused is said in refusals(), naming its own
// points.
class ApproximateCoordinates {
 public:
  // A top-level search, whose small-angle limit is the process-wide one
  // (0.15 while that is not set). Both references are borrowed and must
  // outlive the object.
  ApproximateCoordinates(PointData& points, ObservationData<Observation>& observations);
  // A search nested `depth` levels below a top-level one (its caller gives
  // it its own limit).
  // `free_handedness`: the search builds a local system that nothing but
  // distances shapes, whose first point off the line of the points placed
  // so far may take either of its two mirror positions (the caller fits
  // the result both ways). Such a search reads the distances alone: a
  // direction or angle, even between points the network knows, would turn
  // the system one way or the other.
  ApproximateCoordinates(PointData& points, ObservationData<Observation>& observations, int depth,
                         bool free_handedness = false);
  ApproximateCoordinates(const ApproximateCoordinates&) = delete;
  ApproximateCoordinates& operator=(const ApproximateCoordinates&) = delete;

  // Completes every missing point it can; true when none is left.
  bool calculation();
  // Computes that one point only; the other points of the table stay as
  // they were. True when it was solved.
  bool calculation(const PointID& point);
  // Computes the listed points only; true when all of them were solved.
  bool calculation(std::list<PointID> points);

  // True when no missing point is left; local::g2d_exc before a calculation.
  bool all_is_solved() const;
  // The points this object gave coordinates; local::g2d_exc before a
  // calculation.
  PointData solved() const;
  // The points still missing after a calculation, those with too few
  // observations last.
  const std::list<PointID>& missing() const { return missing_; }
  // Each region that an insertion computed and then refused, with the check
  // that refused it (its points stay open to the other ways of the search).
  const std::vector<RefusedRegion>& refusals() const { return refusals_; }
  // Every arrangement of points that a choice between positions weighed,
  // whether one stood or none, as the choice started it: the search's own
  // choices and an insertion's (a region and its mirror image or turns as
  // carried, a point's other positions, the minima of a joint search). A
  // top-level search only: a nested one weighs them in a local system of
  // its own.
  const std::vector<PointData>& weighed() const { return weighed_; }
  // Takes on the choices between positions that an earlier search of the
  // same table refused: this one neither decides their points alone nor
  // takes the choice up again, unless a placement touches it or it holds a
  // point of `observed_anew` (points that observations the earlier search
  // did not have reach, which may tell the positions apart).
  void carry_refused_choices(const ApproximateCoordinates& earlier,
                             const std::set<PointID>& observed_anew);

  // For each group of points tried jointly, what the fit read when it was
  // last tried (its observations and the known points they reach, with
  // their coordinates) and why it placed nothing. A fit from the same
  // gives what it gave, so a group is not tried again on the same, over a
  // new calculation() and by a search that takes them from another
  // (add_joint_trials).
  struct JointTrial {
    std::string read;
    std::string why;
  };
  using JointTrials = std::map<std::set<PointID>, JointTrial>;
  const JointTrials& joint_trials() const { return jointly_tried_with_; }
  void add_joint_trials(const JointTrials& trials) {
    for (const auto& [group, trial] : trials) jointly_tried_with_[group] = trial;
  }

  // Takes the record of settled fits of `other`, which must outlive this
  // search (one nested in it, or a later pass over the same table): a fit
  // the other settled is not run again.
  void share_settled_fits(const ApproximateCoordinates& other) {
    settled_fits_ = other.settled_fits_;
  }
  // Takes the record of insertions' local systems of `other`, a top-level
  // search that must outlive this one (a later pass over the same table).
  // A local system reads the observations alone, never the table, so the
  // record serves while the observations read the same; each calculation
  // of this search checks that, and starts the record anew where they
  // differ.
  void share_nested_systems(ApproximateCoordinates& other) {
    nested_systems_ = &other.own_nested_systems_;
    checks_nested_systems_ = true;
  }

  // The process-wide small-angle limit: the default of each search.
  static double small_angle_limit();
  static void set_small_angle_limit(double limit);
  // This search's own limit, which its intersections hold to; a search
  // never writes the process-wide one, so jobs on other threads do not
  // meet. Values not above zero give 0.15.
  double own_small_angle_limit() const;
  void set_own_small_angle_limit(double limit);

  static constexpr int max_depth = 5;

 private:
  void copy_horizontal();
  void reset();
  void find_missing_coordinates();
  bool solvable_data(const PointData& points) const;
  bool necessary_observations(const PointID& point) const;
  static bool observation_hasID(const Observation* obs, const PointID& point);
  bool absent(const PointID& point) const;
  static void move_point(const PointData& from, PointData& to, const PointID& point);
  bool solve_intersection(PointData& points, std::list<PointID>& missing);
  // Takes the missing point whose position its observations contradict
  // least; true when there was one.
  bool solve_contradicted();
  // In a local system whose handedness is still free, takes the first of
  // the two mirror positions of a point that distances alone place; true
  // when there was one.
  bool solve_free_mirror();
  // Decides an undecided point, with the undecided points that depend on
  // it, by the fits of every combination of their positions with what
  // follows from each (PositionChoice); true when points were placed: the
  // points every look placed, where the look that stands put them. A point
  // whose choice is refused is tried again only after another point has
  // been placed.
  bool solve_by_fits();
  // Intersections at any crossing, however flat, for every missing point:
  // once nothing else moves, a poorly conditioned crossing still places a
  // point, which the fit of all its observations then refines (two rays
  // that meet at a degree meet once). Tried again only after a point has
  // been placed.
  bool solve_at_any_crossing();
  // The positions the search gives the points that follow when the points
  // of `start` are taken there, those points among them: intersections, the
  // least contradicted point when they stall, and, for the points still
  // left, intersections at any crossing (a start is all that is needed).
  // The table, the orientations and the search's own state are given back
  // as they were.
  // `left_undecided`, where given, receives the points the look left with
  // two positions.
  struct Undecided;
  PointData follow(const PointData& start, std::map<PointID, Undecided>* left_undecided = nullptr);
  // The looks that decide the undecided points of `together`: every
  // combination of their positions followed (follow), and a look that
  // leaves undecided a point another placed followed on from each of that
  // point's positions, up to `max_looks` looks. Then every look that left
  // points undecided is followed on from their positions, round by round,
  // the looks whose fit settles far beyond the ratio test's bound from the
  // best dropped, up to `max_deep_looks`.
  struct Looks {
    std::vector<PointData> placed;  // what each look placed
    // Whether each look was followed until it left no point undecided
    // (false where `max_deep_looks` cut it short).
    std::vector<bool> followed;
  };
  Looks looks_from(const std::vector<PointID>& together);
  // One look: the positions it started from, what it placed, and the
  // points it left undecided.
  struct Look;
  // Every combination of the positions of `together` followed, and a look
  // that leaves undecided a point another placed followed on from each of
  // that point's positions, up to `max_looks` looks.
  std::vector<Look> first_looks(const std::vector<PointID>& together);
  void add_looks(std::vector<Look>& looks, const PointData& base, const std::vector<PointID>& ids,
                 const std::map<PointID, Undecided>& pairs);
  // One round deeper: every look followed on from each combination of the
  // positions of the points it left undecided, those of `held` apart, and
  // the looks that settle far beyond the ratio test's bound from the best
  // dropped. `done` where no look left such points, `too_many` (the looks
  // unchanged) where the round would exceed `max_deep_looks`. With
  // `Merge::alike`, looks whose fits settle at one place are kept once.
  enum class Round { deeper, done, too_many };
  enum class Merge { none, alike };
  Round look_deeper(std::vector<Look>& looks, const std::set<PointID>& held, Merge merge);
  // Where the looks from `together` are cut short: the looks of undecided
  // points that its first looks do not reach, taken from that other end,
  // each side followed round by round up to the points the other side
  // placed (looks that settle alike kept once), and every pair of a look
  // from each end that the observations joining them do not plainly
  // contradict followed on as one look. None where there is no other end,
  // the looks would exceed `max_deep_looks`, or the pairs to check
  // `max_joined_pairs`.
  std::optional<std::vector<Look>> looks_from_both_ends(const std::vector<PointID>& together);
  static constexpr std::size_t max_joined_pairs = 4096;
  // A pair of looks whose start misses a joining observation by this many
  // times its tolerance is another arrangement, not scatter a fit mends.
  static constexpr double joined_misfit_share = 100;
  // The look that stands by the one decision between positions, with the
  // positions its fit settled on; none where no look stands, the refusal
  // noted.
  std::optional<PointData> choose_look(const Looks& looks);
  // Whether a decision that stood among `arrangements` still stands where
  // the points the search placed itself next to the points that near
  // rivals move (`moved`) are fitted with each arrangement, the given
  // points held; false, with the reason, where the choice is then
  // undecided.
  bool stands_with_placed_neighbours(const std::vector<PointData>& arrangements,
                                     const std::vector<bool>* complete,
                                     const std::set<PointID>& moved, std::string& why);
  // Where the arrangements (of the same points) fit their own observations
  // (`observations`) alike: each held where its fit settles, the missing
  // points that observations join to it (at most JointPlacement::max_points)
  // fitted from every start of the joint search, and the arrangements
  // compared on the sums of both. The best, where it fits and every other
  // fits clearly worse (the ratio test), where its own fit settled; none
  // otherwise. A best whose known points lie almost on one line must also
  // beat its mirror image across that line so, given in `mirrored`.
  std::optional<PointData> decided_by_what_follows(const std::vector<PointData>& tied,
                                                   const ObservationList& observations,
                                                   PointData& mirrored) const;
  // The comparison itself, without the mirror image. A rival whose search
  // beyond ran a point far out (one on a ray apart) or left a fit in play
  // that did not settle is not ruled out: the search may have missed where
  // it fits. One whose own fit settles where the best's does (a mirror
  // image carried back) is the best again, not a rival.
  std::optional<PointData> best_with_what_follows(const std::vector<PointData>& arrangements) const;
  // The missing points that observations join to the arrangement, through
  // missing points; none where they are more than the joint search takes.
  std::vector<PointID> missing_beyond(const PointData& arrangement) const;
  static constexpr std::size_t max_looks = 16;
  static constexpr std::size_t max_deep_looks = 256;
  // The undecided points that observations among undecided points join to
  // this one (itself first), at most `max_joint_choice`: their choices are
  // taken together, every combination of their positions fitted.
  std::vector<PointID> undecided_together(const PointID& point) const;
  static constexpr std::size_t max_joint_choice = 4;

  // The region mirrored across the line of the fixed points its
  // observations reach, where those lie almost on one line (spread across
  // it by no more than `nearly_on_one_line` of their spread along it): an
  // arrangement that they fit about as well. False where there is no such
  // line.
  bool mirror_across_known(const PointData& region, const ObservationList& observations,
                           PointData& mirrored) const;
  static constexpr double nearly_on_one_line = 0.05;
  // The observations of the search that a fit of these points needs: those
  // that hold one of them, and every line of a direction set among them.
  ObservationList touching(const PointData& region) const;
  bool solve_insertion();
  // Whether every point of `group` was compared in a choice refused
  // because its arrangements fit alike: placing the group another way
  // would only guess between them.
  bool compared_in_refused_choice(const std::list<PointID>& group) const;
  // Places together the points of each group of missing points that
  // observations among them join, where nothing places them one by one
  // (JointPlacement), in the network's own system only; true when some
  // were. A group is tried again only when its observations reach other
  // known points.
  bool solve_jointly();
  // Whether the points placed so far all lie on one line.
  bool placed_on_one_line() const;
  // Settles a region that nothing could contradict: each of its points,
  // the others where the region puts them, is looked at for a second
  // position that its observations fit as well, and each such position is
  // judged against the region by PositionChoice. False, with the reason,
  // when a choice is refused; the region may come back with a position
  // that fits clearly better, unless it is `adjusted` (a fit with
  // redundancy put it where it is, and only a refusal changes it).
  bool settle_second_positions(PointData& region, std::string& why, bool adjusted);
  // A region that its observations fit exactly whatever arrangement it
  // took (no redundancy) may fit them exactly elsewhere too, with several
  // of its points moved at once: the region is searched jointly
  // (JointPlacement) from starts spread over the network. False, with the
  // reason, where that search finds a second arrangement that fits as well
  // or refuses the choice; a search that ends without a word (cut short)
  // leaves the region as it is.
  bool no_other_arrangement(const PointData& region, std::string& why);
  // One insertion from the seed: the missing points it places in a local
  // system of their own, carried into the network; true when some were.
  bool insert_from(const Observation& seed, bool seed_is_distance);
  // The points split into groups that observations among them join, each
  // in the list's order.
  std::vector<std::list<PointID>> joined_groups(const std::list<PointID>& points) const;
  // The missing points that observations among missing points join to
  // those of the seed: the region an insertion from it builds.
  std::set<PointID> joined_missing(const Observation& seed) const;
  // Whether no direction or angle involves a point of the region.
  bool shaped_by_distances_only(const std::set<PointID>& region) const;
  // Whether the observations of each carried point, the others where they
  // are, hold it in both axes of the plane.
  bool held_in_both_axes(const PointData& carried) const;
  // Where a joint search of a group finds two positions that move only
  // `open` of its points: the others are searched jointly again without the
  // points left open (each part that observations among them join), and
  // placed where their own observations alone fix them, if every part is.
  // A part that has two positions of its own leaves the points they put
  // apart open as well, and the rest is searched again.
  // Any arrangement of the whole group that fits puts them there too: its
  // part is one that their own observations fit. Then the open points have
  // the two positions the search found, the others where they are; they
  // are refused with what a search of them alone says (else `why`) and
  // kept from every later try (another way of placing one point at a time
  // may miss its second position, and no placement can touch them any
  // more). True when placed.
  bool place_beside_open(const std::list<PointID>& group, const std::set<PointID>& open_first,
                         const std::string& why);
  // Once nothing else places: each region whose choice was refused, all
  // its points still missing, is tried by beside_refused_part; true when
  // one was placed in part.
  bool beside_refused_choice();
  // A joint search of `group` alone: where its two positions move only some
  // of its points, the others are placed by place_beside_open. True when
  // placed, else nothing is changed.
  bool beside_refused_part(const std::list<PointID>& group);
  // Whether every arrangement of the whole group weighed so far that fits
  // within the test's bound of the best puts the points of `found` where
  // they are.
  bool agreed_by_every_weighed(const std::list<PointID>& group,
                               const std::vector<PointData>& found) const;
  void note_refusal(const std::list<PointID>& region, const std::string& why);
  // Takes the points out of every refusal noted so far.
  void forget_refusals(const std::set<PointID>& points);
  // Names, with what kept them out, the missing points that no refusal
  // named (a top-level search only).
  void note_unplaced();
  // Writes a solved point into the table and the solved points, and marks
  // its neighbourhood for another try.
  void place(const PointID& point, const LocalPoint& position);
  // Marks the missing points whose try the point's placement may change,
  // and gives them.
  std::set<PointID> mark_neighbours(const PointID& point);
  // The refused choices that a placement touched (a point of theirs, or a
  // neighbour, among `touched`) are open again: only those are fitted
  // anew.
  void reopen_refused(const std::set<PointID>& touched);
  // Every point is tried again in the next pass (after a change of many).
  void mark_all() {
    all_marked_ = true;
    marked_.clear();
  }
  // Sets the point's mark; answers it (true when it was set). Logged while
  // a look runs.
  void set_mark(const PointID& point);
  bool unmark(const PointID& point);
  // Takes the point out of the missing list; the one after it. While a
  // look runs, the look gives it back to its place.
  std::list<PointID>::iterator drop_missing(std::list<PointID>& missing,
                                            std::list<PointID>::iterator point);
  void computational_loop();
  // Takes the missing points with fewer than two observations out of the
  // missing list and returns them.
  std::list<PointID> set_aside_unobserved();
  // Solves the wanted points with the help of every other missing point,
  // then keeps only them: the table and the solved points return to what
  // they were, plus the wanted points that were found; the missing list
  // becomes the wanted points not found.
  void solve_keeping_only(std::list<PointID> wanted);

  class LookAhead;

  PointData& points_;
  ObservationData<Observation>& observations_;
  ObservationList horizontal_;
  int state_ = -1;
  std::list<PointID> missing_;
  PointData solved_;
  int depth_;
  std::unique_ptr<ApproxPoint> approx_;  // over points_ and horizontal_
  // Points to try again; all of them while all_marked_.
  std::set<PointID> marked_;
  bool all_marked_ = true;
  // The last try of each point that gave only a contradicted position: the
  // position and its largest misfit share.
  std::map<PointID, std::pair<LocalPoint, double>> contradicted_;
  // The last try of each point that its observations placed at one of two
  // positions, and no other observation decided.
  struct Undecided {
    LocalPoint first, second;
    bool by_distances;  // the pair came from distances alone
  };
  std::map<PointID, Undecided> undecided_;
  // Each choice refused: the points of its looks, and of those the points
  // that every look placed. Not tried again until a placement touches it.
  struct RefusedChoice {
    std::set<PointID> region, compared;
  };
  std::vector<RefusedChoice> refused_choices_;
  // The points of every refused choice.
  std::set<PointID> choice_refused_;
  // The fits of arrangements settled so far, this search's own or those
  // of the search it shares them with: the looks, the choices, the nested
  // searches and the later passes meet the same ones again.
  SettledFits own_settled_fits_;
  SettledFits* settled_fits_ = &own_settled_fits_;
  // What the local system of an insertion gave, by what it reads: its
  // depth, its seed (by its place among the observations and its value),
  // whether the seed is a distance, the freedom of its handedness and the
  // small-angle limit. It starts from the two seeds alone, with the
  // orientations cleared, over the same observations, so the same key
  // gives the same system; the groups of one pass and the later passes of
  // the loop seed it alike. A top-level calculation owns the record, its
  // nested searches share it, and so may a later top-level search over
  // observations that read the same (`read`: empty where not known).
  struct NestedSystem {
    bool placed = false;
    PointData local;
    std::vector<RefusedRegion> refusals;
  };
  using NestedKey = std::tuple<int, std::size_t, double, bool, bool, double>;
  struct NestedSystems {
    std::map<NestedKey, NestedSystem> systems;
    std::string read;
    std::size_t bytes = 0;
    static constexpr std::size_t most_bytes = std::size_t{64} << 20;
  };
  NestedSystems own_nested_systems_;
  NestedSystems* nested_systems_ = &own_nested_systems_;
  // Whether the record is another top-level search's, kept only while the
  // observations read as they did when it was made.
  bool checks_nested_systems_ = false;
  // Clears the record where this search owns it, or where it is shared
  // over observations that read otherwise: a new calculation may read
  // changed observations.
  void start_nested_systems();
  // The place of the observation among all those of the observation data.
  std::size_t place_among_observations(const Observation& observation) const;
  // The local system of an insertion from `seed`, from the record when it
  // holds it.
  const NestedSystem& nested_system(const Observation& seed, bool seed_is_distance,
                                    bool free_handedness);
  // A system the record has no room for, held until the next.
  NestedSystem scratch_system_;
  // While a look ahead runs: where the points it places were before, and
  // the last tries it changed, as they were.
  PlacedLog* placed_log_ = nullptr;
  MissingLog* missing_log_ = nullptr;
  struct TriesLog {
    std::map<PointID, std::optional<std::pair<LocalPoint, double>>> contradicted;
    std::map<PointID, std::optional<Undecided>> undecided;
  };
  TriesLog* tries_log_ = nullptr;
  // Records a point's last try (none: neither contradicted nor undecided),
  // logged while a look runs.
  void note_try(const PointID& point, std::optional<std::pair<LocalPoint, double>> contradicted,
                std::optional<Undecided> undecided);
  // The stand points of the observation data, taken when a calculation
  // starts (every form of it).
  std::vector<StandPoint*> stand_points_;
  // The crossings the point computations take (any in a look ahead, and
  // once nothing else moves).
  ApproxPoint::Crossing crossing_ = ApproxPoint::Crossing::limited;
  // Points placed so far, and their number when the search last took any
  // crossing.
  long placed_count_ = 0;
  long any_crossing_tried_at_ = -1;
  JointTrials jointly_tried_with_;
  bool free_handedness_ = false;
  // Only the distances of the observation data are searched (a system whose
  // handedness was free at the start).
  const bool distances_only_ = false;
  std::vector<RefusedRegion> refusals_;
  std::vector<PointData> weighed_;
};

}  // namespace local
}  // namespace ZEF_kelo
