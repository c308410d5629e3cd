/*
 * Finds chains of missing points that each have exactly two observed neighbours, attaches the
 * chains to known points at their ends, and computes them as traverses. The constructor picks the
 * candidates. execute grows a chain from each candidate, get_connecting_points adds the end
 * neighbours and sets type_, and calculate_traverse turns the angles, direction pairs and
 * distances at each vertex into legs for the driver to fit. add_same_points then feeds shared end
 * points back as candidates, and open traverses whose end has become known are refitted.
 */
#include "local/approx/driver/acord_traverse.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "local/approx/geometry/median.h"
#include "local/observation_kinds.h"
#include "numerics/geodesy/angle_units.h"
#include "numerics/geodesy/angles.h"

namespace ZEF_kelo {
namespace local {

namespace {

double one_turn(double angle) { return within_one_turn(angle, units::two_pi); }

// The forward and backward line at a vertex, in one frame: either bearings
// of the network, or the raw directions of one direction set that has no
// orientation. Their difference is the angle at the vertex only when both
// lie in the same frame.
struct Frame {
  bool forward_set = false;
  bool backward_set = false;
  double forward = 0;
  double backward = 0;
};

// Records a line in its frame; the first forward and the first backward line
// count. When both are known, the angle from backward to forward becomes a
// candidate and the frame starts again.
void offer(Frame& frame, bool forward, double value, std::vector<double>& angles) {
  // A second line in the same direction within one frame is ignored, so a repeated observation
  // cannot overwrite the first one.
  if (forward ? frame.forward_set : frame.backward_set) return;
  (forward ? frame.forward : frame.backward) = value;
  (forward ? frame.forward_set : frame.backward_set) = true;
  if (frame.forward_set && frame.backward_set) {
    // The angle turns from the backward line to the forward line. With forward 1.0 rad and
    // backward 5.0 rad, the difference of -4.0 rad is brought into one turn.
    angles.push_back(one_turn(frame.forward - frame.backward));
    // Clearing the frame lets a further forward and backward pair in the same frame give another
    // candidate angle.
    frame = Frame();
  }
}

bool contains(const std::vector<PointID>& chain, const PointID& id) {
  return std::find(chain.begin(), chain.end(), id) != chain.end();
}

}  // namespace

// Only missing points with exactly two distinct observed neighbours can be inner points of a
// traverse; they are chosen once, from the missing set as it stands at construction.
AcordTraverse::AcordTraverse(Acord2* driver) : AcordAlgorithm(driver) {
  for (const PointID& id : acord_->missing_xy())
    if (two_neighbours(id)) candidates_.insert(id);
}

bool AcordTraverse::two_neighbours(const PointID& id) const {
  // Pointers to the distinct neighbours met so far; the third slot is filled just before the walk
  // is cut off.
  const PointID* seen[3];
  int count = 0;
  // False as soon as a third one is met.
  const auto meet = [&](const PointID& neighbour) {
    if (std::none_of(seen, seen + count, [&](const PointID* p) { return *p == neighbour; }))
      seen[count++] = &neighbour;
    return count < 3;
  };
  // Neighbours are counted in both directions of observation, and a point linked both ways counts
  // once.
  const auto from = acord_->obs_from().equal_range(id);
  for (auto it = from.first; it != from.second; ++it)
    if (!meet(it->observation->to())) return false;
  const auto to = acord_->obs_to().equal_range(id);
  for (auto it = to.first; it != to.second; ++it)
    if (!meet(it->observation->from())) return false;
  // A point with one neighbour or none ends a line and is not a traverse point.
  return count == 2;
}

// Every distinct point linked to id by an observation in either direction.
std::set<PointID> AcordTraverse::get_neighbours(const PointID& id) const {
  std::set<PointID> result;
  auto from = acord_->obs_from().equal_range(id);
  for (auto it = from.first; it != from.second; ++it) result.insert(it->observation->to());
  auto to = acord_->obs_to().equal_range(id);
  for (auto it = to.first; it != to.second; ++it) result.insert(it->observation->from());
  return result;
}

bool AcordTraverse::candidateTraversePoint(const PointID& id) {
  // Unlike the constructor's test, this one also consults the point table, so a point that has
  // become known since is excluded.
  return !points_[id].test_xy() && two_neighbours(id);
}

// Depth-first: each candidate neighbour not yet in the chain is appended and erased from
// candidates_, so it cannot join a second chain. The start point stays in candidates_ and is kept
// out only by the contains test.
void AcordTraverse::get_traverse_pts(const PointID& id) {
  for (const PointID& q : get_neighbours(id))
    if (!contains(chain_, q) && candidates_.count(q) != 0) {
      chain_.push_back(q);
      candidates_.erase(q);
      get_traverse_pts(q);
    }
}

// Adds one outside neighbour at each end where there is one. Known at both ends gives
// between_known, known at one end gives open_traverse with the known end first, and known at
// neither end gives not_attached.
Acord2::Traverse_type AcordTraverse::get_connecting_points() {
  type_ = Acord2::not_attached;
  bool last_known = false;
  for (const PointID& q : get_neighbours(chain_.back()))
    if (!contains(chain_, q)) {
      chain_.push_back(q);
      last_known = acord_->known_xy(q);
      break;
    }
  for (const PointID& q : get_neighbours(chain_.front()))
    if (!contains(chain_, q)) {
      chain_.insert(chain_.begin(), q);
      if (acord_->known_xy(q)) {
        type_ = last_known ? Acord2::between_known : Acord2::open_traverse;
      } else if (last_known) {
        // The known point moves to the front, since calculate_traverse starts its coordinates at
        // chain_[0].
        std::reverse(chain_.begin(), chain_.end());
        type_ = Acord2::open_traverse;
      }
      break;
    }
  return type_;
}

// For each vertex but the last, collects candidate angles from the backward to the forward line
// and lengths to the next point. It takes their circular median and median, then carries
// coordinates forward from the first point.
bool AcordTraverse::calculate_traverse() {
  if (type_ == Acord2::not_attached) return false;

  bool initial_valid = false;
  double initial = 0;  // bearing from the first point towards the known point K
  std::vector<double> A;
  std::vector<double> D;

  for (std::size_t i = 0; i < chain_.size(); ++i) {
    if (i + 1 >= chain_.size()) continue;
    const PointID& Ti = chain_[i];
    const PointID& next = chain_[i + 1];
    const PointID* prev = i > 0 ? &chain_[i - 1] : nullptr;
    std::vector<double> angles;
    std::vector<double> lengths;
    Frame bearings;
    std::map<const void*, Frame> raw;  // by direction set

    // A known point K seen from or at the first point gives the initial
    // bearing (from the first point towards K) and the backward line there.
    auto attach = [&](const PointID& K, double bearing_to_K) {
      traverse_points_.emplace_back(K, points_[K]);
      initial = bearing_to_K;
      initial_valid = true;
      offer(bearings, false, bearing_to_K, angles);
    };

    const auto at = acord_->obs_from().equal_range(Ti);
    for (auto it = at.first; it != at.second; ++it) {
      Observation* o = it->observation;
      if (const auto* angle = dynamic_cast<const Angle*>(o)) {
        // An angle measured from next to prev is replaced by its complement to a full turn: 5.0
        // rad becomes 2π minus 5.0, about 1.283 rad.
        if (prev != nullptr && angle->bs() == *prev && angle->fs() == next)
          angles.push_back(angle->value());
        else if (prev != nullptr && angle->fs() == *prev && angle->bs() == next)
          angles.push_back(one_turn(units::two_pi - angle->value()));
      }
      if (acord_->get_dir(o).second) {
        const auto [b, oriented] = acord_->get_bearing(o);
        // Unoriented directions of different sets have unrelated zeros, so each set keeps its own
        // frame and only pairs within one set form an angle.
        Frame& frame = oriented ? bearings : raw[o->ptr_cluster()];
        const double line = oriented ? b : o->value();
        if (o->to() == next)
          offer(frame, true, line, angles);
        else if (prev != nullptr && o->to() == *prev)
          offer(frame, false, line, angles);
        else if (prev == nullptr && oriented && !initial_valid && acord_->known_xy(o->to()))
          attach(o->to(), b);
      }
      // Only lengths towards the next point count; the length back to prev belongs to the previous
      // vertex.
      const auto [l, is_length] = acord_->get_dist(o);
      if (is_length && o->to() == next) lengths.push_back(l);
    }

    const auto aimed = acord_->obs_to().equal_range(Ti);
    for (auto it = aimed.first; it != aimed.second; ++it) {
      Observation* o = it->observation;
      const auto [l, is_length] = acord_->get_dist(o);
      if (is_length && o->from() == next) lengths.push_back(l);
      if (!acord_->get_dir(o).second) continue;
      const auto [b, oriented] = acord_->get_bearing(o);
      if (!oriented) continue;
      // An observation from another station gives the bearing from that station to Ti; adding π
      // gives the line from Ti back to the station, so 0.3 rad becomes about 3.442 rad.
      const double back_to_station = one_turn(b + units::pi);
      if (o->from() == next)
        offer(bearings, true, back_to_station, angles);
      else if (prev != nullptr && o->from() == *prev)
        offer(bearings, false, back_to_station, angles);
      else if (prev == nullptr && !initial_valid && acord_->known_xy(o->from()))
        attach(o->from(), back_to_station);
    }

    if (i == 0 && type_ == Acord2::between_known && angles.empty()) {
      // Only a forward line at the first point: the traverse is computed in
      // a frame of its own and fitted onto both known ends.
      const Frame* forward_only =
          bearings.forward_set && !bearings.backward_set ? &bearings : nullptr;
      for (const auto& [set, frame] : raw)
        if (forward_only == nullptr && frame.forward_set && !frame.backward_set)
          forward_only = &frame;
      if (forward_only != nullptr && !bearings.backward_set) {
        // With initial at 0, the single forward line serves as the bearing of the first leg in the
        // traverse's own frame.
        initial = 0;
        initial_valid = true;
        angles.push_back(one_turn(forward_only->forward));
      }
    }

    // A vertex needs both an angle and a length to place the next point.
    if (!angles.empty() && !lengths.empty()) {
      A.push_back(median_on_circle(angles));
      D.push_back(Acord2::median(lengths));
    } else if (i == 0 && type_ == Acord2::between_known) {
      // Try from the other known end, as an open traverse.
      std::reverse(chain_.begin(), chain_.end());
      // After the reversal the old first point is last. Dropping it leaves an open traverse that
      // runs from the other known end into the missing points.
      chain_.pop_back();
      initial = 0;
      initial_valid = false;
      type_ = Acord2::open_traverse;
      i = static_cast<std::size_t>(-1);  // the loop starts again at 0
    } else if (i == 0) {
      return false;
    } else {
      // A vertex without angle or length ends the traverse there, open.
      type_ = Acord2::open_traverse;
      // Vertex i becomes the last point; i + 1 now equals the size, so the loop ends.
      chain_.resize(i + 1);
    }
  }

  // An open traverse needs an initial bearing towards a known point, while a between_known
  // traverse can be fitted onto its two ends without one.
  if (!initial_valid && type_ != Acord2::between_known) return false;
  if (A.size() != D.size() || A.empty()) return false;

  // chain_[0] is the known end in both attached types, so its coordinates start the legs.
  traverse_points_.emplace_back(chain_[0], points_[chain_[0]]);
  double x = points_[chain_[0]].x();
  double y = points_[chain_[0]].y();
  double b = initial;
  for (std::size_t k = 0; k < A.size() && k + 1 < chain_.size(); ++k) {
    // Each later leg turns off the reverse of the previous one: b minus π is the line back to the
    // previous point, to which the vertex angle is added. With b at 0.5 rad and A[k] at π, b stays
    // 0.5 rad, a straight line.
    b = one_turn(k == 0 ? initial + A[0] : A[k] + b - units::pi);
    // Bearings run from the x axis: b = 0 with D = 100 m moves the point 100 m along x.
    x += D[k] * std::cos(b);
    y += D[k] * std::sin(b);
    traverse_points_.emplace_back(chain_[k + 1], LocalPoint(x, y));
  }
  return acord_->transform_traverse(traverse_points_);
}

// Feeds points shared between the driver's traverses back as candidates. Points that are already
// candidates get this traverse's position again, and open traverses ending at the same point each
// add their end position. The returned set holds those shared ends, which later traverses do not
// add again.
std::set<PointID> AcordTraverse::add_same_points() {
  std::set<PointID> E;
  const auto& list = acord_->traverses();
  for (std::size_t e = 0; e < list.size(); ++e) {
    const auto& [pts, type] = list[e];
    bool marked = false;
    for (const Acord2::Point& q : pts)
      if (acord_->candidates_xy().count(q.id) != 0 && E.count(q.id) == 0) {
        acord_->add_candidate_xy(q.id, q.point);
        marked = true;
      }
    // When the new candidates gave medians, the traverse is refitted before its type decides what
    // is written.
    if (marked && acord_->get_medians()) acord_->transform_traverse_at(e);

    if (type == Acord2::between_known) {
      // A traverse between two known points is written to the table directly.
      acord_->write_traverse(pts);
    } else if (e + 1 < list.size()) {
      bool own_added = false;
      for (std::size_t later = e + 1; later < list.size(); ++later) {
        const auto& [later_pts, later_type] = list[later];
        if (later_type == Acord2::between_known || later_pts.empty() ||
            later_pts.back().id != pts.back().id)
          continue;
        if (!own_added) {
          acord_->add_candidate_xy(pts.back().id, pts.back().point);
          E.insert(pts.back().id);
          own_added = true;
        }
        acord_->add_candidate_xy(later_pts.back().id, later_pts.back().point);
      }
    }
  }
  return E;
}

void AcordTraverse::execute() {
  // The copy records which chain points were candidates at the start, so a failed chain gives back
  // only those and not its attached ends.
  const std::set<PointID> copy = candidates_;
  auto it = candidates_.begin();
  auto restore = [&] {
    for (const PointID& id : chain_)
      if (copy.count(id) != 0) candidates_.insert(id);
  };
  // A traverse needs at least two candidate points, so the search ends when one candidate remains.
  while (candidates_.size() > 1 && it != candidates_.end()) {
    chain_.clear();
    traverse_points_.clear();
    chain_.push_back(*it);
    get_traverse_pts(*it);
    // A chain of fewer than three points is not attached or computed; its points are given back
    // and the next start is tried.
    if (chain_.size() < 3) {
      restore();
      ++it;
      continue;
    }
    get_connecting_points();
    if (calculate_traverse()) {
      acord_->add_traverse(traverse_points_, type_);
      for (const PointID& id : chain_) candidates_.erase(id);
      // Erasing changed the set, so the search starts over from its first candidate.
      it = candidates_.begin();
    } else {
      restore();
      // The start point was never erased, so upper_bound moves past it to the next candidate.
      it = candidates_.upper_bound(*it);
    }
  }

  const std::set<PointID> E = add_same_points();
  // The count is taken after add_same_points, so a drop shows that get_medians placed some missing
  // points.
  const std::size_t missing_before = acord_->missing_xy().size();
  if (!E.empty() && acord_->get_medians() && acord_->missing_xy().size() < missing_before) {
    const auto list = acord_->traverses();
    // pts is a copy, so replacing its last point leaves the driver's list unchanged.
    for (auto [pts, type] : list) {
      if (type == Acord2::between_known || pts.empty()) continue;
      const PointID last = pts.back().id;
      // Only open traverses whose shared end is now known are refitted, with that end taken from
      // the table.
      if (acord_->in_missingXY(last) || E.count(last) == 0) continue;
      pts.back().point = points_[last];
      acord_->refit_and_write(pts);
    }
  }
  acord_->drop_settled_traverses();
}

}  // namespace local
}  // namespace ZEF_kelo
