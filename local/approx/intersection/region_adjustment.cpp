#include "local/approx/intersection/region_adjustment.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <utility>

#include "local/approx/geometry/approx_texts.h"
#include "local/approx/geometry/horizontal_sd.h"
#include "local/approx/geometry/misfit_tolerance.h"
#include "local/approx/intersection/settled_fits.h"
#include "local/approx/observation_index.h"
#include "local/bearing.h"
#include "local/observation_context.h"
#include "local/observation_kinds.h"
#include "numerics/core/exception.h"
#include "numerics/geodesy/angle_units.h"
#include "numerics/geodesy/angles.h"
#include "numerics/lsq/adj_envelope.h"
#include "numerics/lsq/adj_input_data.h"
#include "numerics/sparse/block_diagonal.h"
#include "numerics/sparse/sparse_matrix.h"

namespace ZEF_kelo {
namespace local {

namespace {

using Kind = RegionAdjustment::Part::Kind;

struct Used {
  const Observation* obs;
  Kind kind;
  double sd;             // metres or radians
  int orientation = 0;   // direction: its set's orientation column, from 1
  bool outside = false;  // a line between fixed points, of a set that sights the region
  // A direction read in a set turned by one orientation with others: what
  // its reading gains in the set whose orientation column it takes.
  double shift_rad = 0;
  double value() const { return obs->value() + shift_rad; }
};

// Of each direction set that shares a target the fit does not hold with
// other sets at its station: the set whose orientation column all of them
// take, and the shift of its readings into that set. The two readings of
// the target tie the sets' orientations to one another, as one set read
// them both would.
struct TurnedTogether {
  const void* set;
  double shift_rad;
};

// One row of the linearised equations: coefficients by column, from 1.
struct Row {
  std::vector<std::pair<int, double>> terms;
  double misclosure = 0;
};

// The middle value (the upper one of an even count); 0 for none.
double median(std::vector<double> values) {
  if (values.empty()) return 0;
  const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
  std::nth_element(values.begin(), middle, values.end());
  return *middle;
}

}  // namespace

class RegionAdjustment::Equations {
 public:
  Equations(const PointData& points, const ObservationList& observations, PointData& region,
            const Observation* excluded = nullptr)
      : points_(points), region_(region) {
    for (const auto& [id, point] : region_)
      column_.emplace(id, 2 * static_cast<int>(column_.size()) + 1);
    columns_ = 2 * static_cast<int>(column_.size());
    // The observations between region and fixed points, and the direction
    // sets that sight the region.
    std::vector<Used> candidates;
    std::set<const void*> sighting;
    std::vector<const Observation*> unheld_lines;
    for (const Observation* obs : observations) {
      if (!obs->active() || obs == excluded) continue;
      Used used{obs, Kind::distance, 0};
      if (as_kind<Distance>(obs)) {
        used.kind = Kind::distance;
      } else if (as_kind<Direction>(obs)) {
        used.kind = Kind::direction;
      } else if (as_kind<Angle>(obs)) {
        used.kind = Kind::angle;
      } else {
        continue;
      }
      bool any_free = false;
      if (!ends_known(used, any_free)) {
        if (used.kind == Kind::direction && obs->ptr_cluster() != nullptr &&
            (free(obs->from()) || fixed(obs->from())))
          unheld_lines.push_back(obs);
        continue;
      }
      used.outside = !any_free;
      if (used.outside && used.kind != Kind::direction) continue;
      if (!used.outside && used.kind == Kind::direction) sighting.insert(obs->ptr_cluster());
      candidates.push_back(used);
    }
    const std::map<const void*, TurnedTogether> turned = turned_together(unheld_lines);
    const auto turned_with = [&](const Observation* obs) {
      const auto it = turned.find(obs->ptr_cluster());
      return it != turned.end() ? it->second
                                : TurnedTogether{static_cast<const void*>(obs->ptr_cluster()), 0};
    };
    for (const Used& used : candidates)
      if (used.kind == Kind::direction && sighting.count(used.obs->ptr_cluster()) != 0)
        sighting.insert(turned_with(used.obs).set);
    std::map<const void*, int> set_column;
    for (Used& used : candidates) {
      if (used.kind == Kind::direction && sighting.count(turned_with(used.obs).set) == 0) continue;
      used.sd = horizontal_sd(*used.obs);
      if (used.kind == Kind::direction) {
        const TurnedTogether with = turned_with(used.obs);
        used.shift_rad = with.shift_rad;
        const auto [it, added] = set_column.emplace(with.set, 0);
        if (added) {
          it->second = ++columns_;
          orientation_.emplace_back();
        }
        used.orientation = it->second;
      }
      used_.push_back(used);
    }
    orientation_start_ = 2 * static_cast<int>(column_.size());
  }

  int columns() const { return columns_; }
  std::size_t rows() const { return used_.size(); }

  // The sets that lines to a target the fit does not hold tie together,
  // each set met through the sets before it.
  static std::map<const void*, TurnedTogether> turned_together(
      const std::vector<const Observation*>& unheld_lines) {
    std::map<std::pair<PointID, PointID>, std::vector<const Observation*>> by_sight;
    std::map<const void*, std::vector<const Observation*>> by_set;
    for (const Observation* line : unheld_lines) {
      by_sight[{line->from(), line->to()}].push_back(line);
      by_set[line->ptr_cluster()].push_back(line);
    }
    std::map<const void*, TurnedTogether> turned;
    for (const auto& [head, head_lines] : by_set) {
      if (turned.count(head) != 0) continue;
      std::vector<const Observation*> reached;
      const auto reach = [&, head = head](const void* set, double shift_rad) {
        if (!turned.emplace(set, TurnedTogether{head, shift_rad}).second) return;
        const std::vector<const Observation*>& lines = by_set.at(set);
        reached.insert(reached.end(), lines.begin(), lines.end());
      };
      reach(head, 0);
      for (std::size_t k = 0; k < reached.size(); ++k) {
        const Observation* line = reached[k];
        const double line_shift = turned.at(line->ptr_cluster()).shift_rad;
        // One target's bearing: the orientation plus the reading, in either set.
        for (const Observation* other : by_sight.at({line->from(), line->to()}))
          reach(other->ptr_cluster(), line_shift + line->value() - other->value());
      }
    }
    return turned;
  }

  // The observations that can contradict the region, less its unknowns. A
  // direction set's lines to fixed points beyond the first only fix its
  // orientation once more and check one another, never the region: they
  // do not count.
  int redundancy() const {
    std::map<int, int> outside_lines;  // by orientation column
    for (const Used& u : used_)
      if (u.outside) ++outside_lines[u.orientation];
    int only_orienting = 0;
    for (const auto& [column, lines] : outside_lines) only_orienting += lines - 1;
    return static_cast<int>(used_.size()) - only_orienting - columns_;
  }

  // Each direction set's orientation as the mean, on the circle, of the
  // bearings less the readings at the current positions: of its lines
  // between fixed points where it has some, so that its lines into the
  // region are checked against them, else of all its lines.
  void start_orientations() {
    struct Sum {
      double s = 0, c = 0;
      bool outside = false;
    };
    std::vector<Sum> sums(orientation_.size());
    for (const Used& u : used_)
      if (u.kind == Kind::direction && u.outside) sums[orientation_index(u)].outside = true;
    for (const Used& u : used_) {
      if (u.kind != Kind::direction) continue;
      Sum& sum = sums[orientation_index(u)];
      if (sum.outside && !u.outside) continue;
      const double o = bearing(at(u.obs->from()), at(u.obs->to())) - u.value();
      sum.s += std::sin(o);
      sum.c += std::cos(o);
    }
    for (std::size_t k = 0; k < sums.size(); ++k)
      orientation_[k] = std::atan2(sums[k].s, sums[k].c);
  }

  // The row of an observation at the current positions, weighted unless
  // asked not to; false when two of its points coincide.
  bool row(const Used& u, Row& r, bool weighted = true) const {
    r.terms.clear();
    const LocalPoint from = at(u.obs->from());
    const LocalPoint to = at(u.obs->to());
    switch (u.kind) {
      case Kind::distance: {
        const double s = distance(from, to);
        if (s == 0) return false;
        const double cx = (to.x() - from.x()) / s, cy = (to.y() - from.y()) / s;
        add(r, u.obs->from(), -cx, -cy);
        add(r, u.obs->to(), cx, cy);
        r.misclosure = u.obs->value() - s;
        break;
      }
      case Kind::direction: {
        if (!bearing_terms(r, u.obs->from(), from, u.obs->to(), to, 1)) return false;
        r.terms.emplace_back(u.orientation, -1.0);
        // The observed and the computed value may lie on either side of
        // the zero.
        r.misclosure = within_half_turn(
            u.value() - bearing(from, to) + orientation_[orientation_index(u)], units::two_pi);
        break;
      }
      case Kind::angle: {
        const PointID& fs_id = static_cast<const Angle*>(u.obs)->fs();
        const LocalPoint fs = at(fs_id);
        if (!bearing_terms(r, u.obs->from(), from, fs_id, fs, 1) ||
            !bearing_terms(r, u.obs->from(), from, u.obs->to(), to, -1))
          return false;
        r.misclosure =
            within_half_turn(u.obs->value() - bearing(from, fs) + bearing(from, to), units::two_pi);
        break;
      }
    }
    if (!weighted) return true;
    for (auto& term : r.terms) term.second /= u.sd;
    r.misclosure /= u.sd;
    return true;
  }

  // The misfit of an observation in metres at the current positions, and
  // its tolerance, both at the distance of its target: the observation's
  // MisfitTolerance, as a point's fit holds it.
  RegionAdjustment::Misfit misfit(const Used& u) const {
    RegionAdjustment::Misfit result;
    result.observation = u.obs;
    const double lever = u.kind == Kind::distance ? 1 : sight_m(u);
    double tolerance = 0;
    switch (u.kind) {
      case Kind::distance:
        tolerance = MisfitTolerance::distance_m(u.sd, sight_m(u));
        break;
      case Kind::direction:
        tolerance = MisfitTolerance::direction_rad(u.sd);
        break;
      case Kind::angle:
        tolerance = MisfitTolerance::angle_rad(u.sd, at(u.obs->from()), at(u.obs->to()),
                                               at(static_cast<const Angle*>(u.obs)->fs()));
        break;
    }
    result.tolerance_m = tolerance * lever;
    Row r;
    result.misfit_m = row(u, r, false) ? std::abs(r.misclosure) * lever : INFINITY;
    return result;
  }

  // The length of an observation's sight at the current positions (an
  // angle's mean one).
  double sight_m(const Used& u) const {
    const LocalPoint from = at(u.obs->from());
    const double to = distance(from, at(u.obs->to()));
    if (u.kind != Kind::angle) return to;
    return (to + distance(from, at(static_cast<const Angle*>(u.obs)->fs()))) / 2;
  }

  // The sum of the squared weighted misclosures at the current positions.
  double sum_of_squares() const {
    double sum = 0;
    Row r;
    for (const Used& u : used_) {
      if (!row(u, r)) return INFINITY;
      sum += r.misclosure * r.misclosure;
    }
    return sum;
  }

  // Each orientation moved to where it best fits its set's lines at the
  // current positions: the sum is quadratic in it.
  void fit_orientations() {
    std::vector<std::pair<double, double>> sums(orientation_.size(), {0.0, 0.0});
    Row r;
    for (const Used& u : used_) {
      if (u.kind != Kind::direction || !row(u, r)) continue;
      std::pair<double, double>& sum = sums[orientation_index(u)];
      sum.first += r.misclosure / u.sd;
      sum.second += 1 / (u.sd * u.sd);
    }
    for (std::size_t k = 0; k < sums.size(); ++k)
      if (sums[k].second > 0) orientation_[k] -= sums[k].first / sums[k].second;
  }

  // The rise of the sum of the squared misclosures that the equations,
  // linearised at the current positions, give for the region moved to
  // `other` (the same points), each orientation turned as best fits the
  // move. Infinite where a row cannot be formed.
  double linear_rise(const PointData& other) const {
    std::vector<double> move(static_cast<std::size_t>(columns_) + 1, 0.0);
    for (const auto& [id, column] : column_) {
      const LocalPoint& from = region_.at(id);
      const LocalPoint& to = other.at(id);
      move[static_cast<std::size_t>(column)] = to.x() - from.x();
      move[static_cast<std::size_t>(column) + 1] = to.y() - from.y();
    }
    // Of each orientation column: the sums of its coefficient times the
    // rows' change, and of its coefficient squared.
    std::map<int, std::pair<double, double>> turned;
    double rise = 0;
    Row r;
    for (const Used& u : used_) {
      if (!row(u, r)) return INFINITY;
      double change = 0;
      for (const auto& [column, value] : r.terms)
        if (column <= orientation_start_) change += value * move[static_cast<std::size_t>(column)];
      rise += change * change;
      for (const auto& [column, value] : r.terms)
        if (column > orientation_start_) {
          std::pair<double, double>& sums = turned[column];
          sums.first += value * change;
          sums.second += value * value;
        }
    }
    for (const auto& [column, sums] : turned) rise -= sums.first * sums.first / sums.second;
    return std::max(rise, 0.0);
  }

  // The length of each observation's sight at the current positions (an
  // angle's shorter one), in the order of used().
  std::vector<double> sights_m() const {
    std::vector<double> sights;
    sights.reserve(used_.size());
    for (const Used& u : used_) {
      const LocalPoint from = at(u.obs->from());
      double sight = distance(from, at(u.obs->to()));
      if (u.kind == Kind::angle)
        sight = std::min(sight, distance(from, at(static_cast<const Angle*>(u.obs)->fs())));
      sights.push_back(sight);
    }
    return sights;
  }

  // The observation that misfits by the largest share of its tolerance;
  // where asked, the median tolerance too (what a sound figure may miss
  // by at a point), from the same misfits.
  RegionAdjustment::Misfit worst(double* typical_tolerance_m = nullptr) const {
    RegionAdjustment::Misfit result;
    std::vector<double> tolerances;
    if (typical_tolerance_m != nullptr) tolerances.reserve(used_.size());
    for (const Used& u : used_) {
      const RegionAdjustment::Misfit m = misfit(u);
      if (result.observation == nullptr || m.share() > result.share()) result = m;
      if (typical_tolerance_m != nullptr) tolerances.push_back(m.tolerance_m);
    }
    if (typical_tolerance_m != nullptr) *typical_tolerance_m = median(std::move(tolerances));
    return result;
  }

  const std::vector<Used>& used() const { return used_; }

  // The misfit of an observation that takes part; none (no observation)
  // for one that does not.
  RegionAdjustment::Misfit misfit_of(const Observation& obs) const {
    for (const Used& u : used_)
      if (u.obs == &obs) return misfit(u);
    return {};
  }

  std::vector<RegionAdjustment::Part> parts() const {
    std::vector<RegionAdjustment::Part> parts;
    parts.reserve(used_.size());
    for (const Used& u : used_)
      parts.push_back({u.obs, u.kind, u.sd,
                       u.kind == Kind::direction ? static_cast<int>(orientation_index(u)) : -1,
                       u.outside, u.shift_rad});
    return parts;
  }

  // Everything a fit of these equations from the current positions reads,
  // byte for byte: two fits with the same key end alike. An end of an
  // observation is its region point's column, or a fixed point's position.
  std::string fit_key() const {
    std::string key;
    key.reserve(32 * region_.size() + 96 * used_.size());
    const auto put = [&key](const auto& value) {
      key.append(reinterpret_cast<const char*>(&value), sizeof value);
    };
    put(region_.size());
    for (const auto& [id, p] : region_) {
      const std::string name = id.str();
      put(name.size());
      key += name;
      put(p.x());
      put(p.y());
    }
    const auto put_end = [&](const PointID& id) {
      const auto column = column_.find(id);
      if (column != column_.end()) {
        put(column->second);
        return;
      }
      put(0);
      const LocalPoint& p = points_.at(id);
      put(p.x());
      put(p.y());
    };
    put(used_.size());
    for (const Used& u : used_) {
      put(u.obs);
      put(u.kind);
      put(u.sd);
      put(u.orientation);
      put(u.outside);
      put(u.value());
      put_end(u.obs->from());
      put_end(u.obs->to());
      if (u.kind == Kind::angle) put_end(static_cast<const Angle*>(u.obs)->fs());
    }
    return key;
  }

  const std::vector<double>& orientations() const { return orientation_; }
  void set_orientations(const std::vector<double>& orientations) { orientation_ = orientations; }

  // Applies the corrections; the largest change of a coordinate (metres).
  double correct(const Vec<>& x) {
    double largest = 0;
    for (const auto& [id, c] : column_) {
      LocalPoint& p = region_.at(id);
      p.set_xy(p.x() + x(c), p.y() + x(c + 1));
      largest = std::max({largest, std::abs(x(c)), std::abs(x(c + 1))});
    }
    for (std::size_t k = 0; k < orientation_.size(); ++k)
      orientation_[k] += x(orientation_start_ + static_cast<int>(k) + 1);
    return largest;
  }

 private:
  bool free(const PointID& id) const { return column_.count(id) != 0; }
  bool fixed(const PointID& id) const {
    const auto it = points_.find(id);
    return !free(id) && it != points_.end() && it->second.test_xy();
  }
  // Whether every end of the observation is a region point or a fixed one;
  // any_free tells whether one is a region point.
  bool ends_known(const Used& u, bool& any_free) const {
    any_free = false;
    for (const PointID* id : observation_points(*u.obs)) {
      if (id == nullptr) continue;
      if (!free(*id) && !fixed(*id)) return false;
      any_free = any_free || free(*id);
    }
    return true;
  }
  LocalPoint at(const PointID& id) const {
    const auto it = region_.find(id);
    return it != region_.end() ? it->second : points_.at(id);
  }
  std::size_t orientation_index(const Used& u) const {
    return static_cast<std::size_t>(u.orientation - orientation_start_ - 1);
  }
  void add(Row& r, const PointID& id, double cx, double cy) const {
    const auto it = column_.find(id);
    if (it == column_.end()) return;
    r.terms.emplace_back(it->second, cx);
    r.terms.emplace_back(it->second + 1, cy);
  }
  // The partial derivatives of the bearing a -> b, times sign.
  bool bearing_terms(Row& r, const PointID& a_id, const LocalPoint& a, const PointID& b_id,
                     const LocalPoint& b, double sign) const {
    const double dx = b.x() - a.x(), dy = b.y() - a.y();
    const double s2 = dx * dx + dy * dy;
    if (s2 == 0) return false;
    add(r, a_id, sign * dy / s2, -sign * dx / s2);
    add(r, b_id, -sign * dy / s2, sign * dx / s2);
    return true;
  }

  const PointData& points_;
  PointData& region_;
  std::map<PointID, int> column_;  // of x; y follows
  std::vector<Used> used_;
  std::vector<double> orientation_;
  int orientation_start_ = 0;
  int columns_ = 0;
};

RegionAdjustment::RegionAdjustment(const PointData& points, const ObservationList& observations,
                                   PointData region, const Observation* left_out,
                                   SettledFits* settled_fits)
    : points_(points),
      observations_(observations),
      settled_fits_(settled_fits),
      left_out_(left_out),
      start_(region),
      region_(std::move(region)),
      equations_(std::make_unique<Equations>(points_, observations_, region_, left_out)) {
  equations_->start_orientations();
  worst_at_start_ = equations_->worst(&typical_tolerance_m_);
  redundancy_ = equations_->redundancy();
  typical_sight_m_ = median(equations_->sights_m());
}

RegionAdjustment::~RegionAdjustment() = default;

RegionAdjustment::Step RegionAdjustment::step(const Equations& equations, double damping,
                                              Vec<>& x) const {
  const int rows = static_cast<int>(equations.rows());
  const int columns = equations.columns();
  const int damped_rows = damping > 0 ? columns : 0;
  AdjInputData input;
  // An angle names its stand point twice: eight terms at most.
  auto matrix =
      std::make_unique<SparseMatrix<>>(8 * rows + damped_rows, rows + damped_rows, columns);
  Vec<> rhs(rows + damped_rows);
  std::vector<double> diagonal(static_cast<std::size_t>(columns) + 1, 0.0);
  int r = 0;
  Row row;
  for (const Used& u : equations.used()) {
    if (!equations.row(u, row)) return Step::unformed;
    matrix->new_row();
    for (const auto& [column, value] : row.terms) {
      matrix->add_element(value, column);
      diagonal[static_cast<std::size_t>(column)] += value * value;
    }
    rhs(++r) = row.misclosure;
  }
  // Marquardt's rows: each unknown held to its place by the damping's share
  // of its own weight, whatever its unit.
  for (int c = 1; c <= damped_rows; ++c) {
    matrix->new_row();
    matrix->add_element(std::sqrt(damping * diagonal[static_cast<std::size_t>(c)]), c);
    rhs(++r) = 0;
  }
  // The rows are already weighted: unit covariance, one diagonal block.
  const std::vector<double> unit_variances(static_cast<std::size_t>(r), 1.0);
  auto covariance = std::make_unique<BlockDiagonal<>>(1, r);
  covariance->add_block(r, 0, unit_variances.data());
  input.set_mat(matrix.release());
  input.set_cov(covariance.release());
  input.set_rhs(std::move(rhs));

  // A region's own system may leave a motion only weakly held (a point set
  // by nearly parallel lines); dropping it costs a step, not a result: the
  // iteration and the fit of the region judge what the steps reach.
  AdjEnvelope<> solver(DroppedMotionCheck::none);
  solver.reset(&input);
  try {
    if (solver.defect() != 0) return Step::undetermined;
    x = solver.unknowns();
  } catch (const Exception::matvec& e) {
    // The envelope refuses where its pivots cannot tell whether the region
    // has a defect: to the step the region is then as undetermined as one
    // that has.
    if (e.code != Exception::matvec::Singular) throw;
    return Step::undetermined;
  }
  return Step::solved;
}

bool RegionAdjustment::adjust(Equations& equations, Misfit& worst) {
  // The equations read region_: each adjustment starts where the first did.
  region_ = start_;
  if (region_.empty() || equations.rows() == 0) return false;
  equations.start_orientations();
  double previous = INFINITY;
  Vec<> x;
  for (int iteration = 0; iteration < max_iterations; ++iteration) {
    if (step(equations, 0, x) != Step::solved) return false;
    const double largest = equations.correct(x);
    if (!std::isfinite(largest)) return false;
    if (largest < converged_m) {
      worst = equations.worst();
      return true;
    }
    if (iteration > 0 && largest > least_shrink * previous) return false;
    previous = largest;
  }
  return false;
}

bool RegionAdjustment::settle() {
  bool ran_to_end = false;
  if (settled_fits_ == nullptr || start_.empty() || equations_->rows() == 0)
    return settle_from_start(ran_to_end);
  region_ = start_;
  std::string key = equations_->fit_key();
  if (const SettledFits::Fit* fit = settled_fits_->find(key)) {
    region_ = fit->region;
    equations_->set_orientations(fit->orientations);
    sum_of_squares_ = fit->sum_of_squares;
    falling_share_ = fit->falling_share;
    determined_ = fit->determined;
    collapsed_ = fit->collapsed;
    if (fit->worst) worst_at_solution_ = *fit->worst;
    return fit->settled;
  }
  SettledFits::Fit fit;
  fit.settled = settle_from_start(ran_to_end);
  fit.region = region_;
  fit.orientations = equations_->orientations();
  fit.sum_of_squares = sum_of_squares_;
  fit.falling_share = falling_share_;
  fit.determined = determined_;
  fit.collapsed = collapsed_;
  if (ran_to_end) fit.worst = worst_at_solution_;
  const bool settled = fit.settled;
  settled_fits_->keep(std::move(key), std::move(fit));
  return settled;
}

bool RegionAdjustment::settle_from_start(bool& ran_to_end) {
  ran_to_end = false;
  region_ = start_;
  sum_of_squares_ = INFINITY;
  falling_share_ = INFINITY;
  determined_ = false;
  collapsed_ = false;
  Equations& equations = *equations_;
  if (region_.empty() || equations.rows() == 0) return false;
  equations.start_orientations();
  double sum = equations.sum_of_squares();
  // Gauss-Newton while it lowers the sum; where a step would raise it, or
  // the equations leave the region undetermined where it stands, the step
  // is damped (Levenberg-Marquardt) until it does not.
  double damping = 0;
  bool settled = false;
  const std::vector<double> start_sights = equations.sights_m();
  // Converged on the network's own scale: a comparison of two fits needs
  // their sums to the digits that tell them apart, also on a 2 m survey.
  const double typical_sight_m = typical_sight_m_;
  const int iterations = static_cast<int>(
      std::clamp(max_damped_rows / static_cast<double>(equations.rows()),
                 static_cast<double>(max_iterations), static_cast<double>(max_damped_iterations)));
  Vec<> x;
  for (int iteration = 0; iteration < iterations && !settled; ++iteration) {
    const Step done = step(equations, damping, x);
    if (done == Step::unformed) return false;
    const PointData before = region_;
    const std::vector<double> orientations = equations.orientations();
    const double largest = done == Step::solved ? equations.correct(x) : INFINITY;
    const double after = equations.sum_of_squares();
    if (!std::isfinite(largest) || !(after <= sum)) {
      region_ = before;
      equations.set_orientations(orientations);
      damping = damping == 0 ? least_damping : damping * 10;
      // No step, however short, lowers the sum: it has settled.
      settled = damping > most_damping;
      continue;
    }
    // A sum that no longer falls has settled too: far from the observations
    // (a wrong start) Gauss-Newton converges slowly, long after the sum,
    // which is all a comparison reads, has found its value.
    falling_share_ = (sum - after) / sum;
    sum = after;
    // A fit that closes a sight, a station running onto its target, lowers
    // the sum only because that sight stops meaning anything: no position
    // is there.
    const std::vector<double> sights = equations.sights_m();
    for (std::size_t k = 0; k < sights.size(); ++k)
      if (!(sights[k] > collapsed_share * start_sights[k])) {
        collapsed_ = true;
        sum_of_squares_ = sum;
        return false;
      }
    // Once a step has failed, the damping only eases off: dropped at once,
    // every other step would be a full one that fails again.
    damping /= 10;
    settled = largest <= converged_share * typical_sight_m || falling_share_ <= settled_share;
  }
  sum_of_squares_ = sum;
  worst_at_solution_ = equations.worst();
  determined_ = step(equations, 0, x) == Step::solved;
  ran_to_end = true;
  return settled;
}

std::vector<RegionAdjustment::Part> RegionAdjustment::parts() const { return equations_->parts(); }

double RegionAdjustment::linear_rise_to(const PointData& other) const {
  return equations_->linear_rise(other);
}

double RegionAdjustment::sum_at(const PointData& positions) const {
  PointData at = positions;
  Equations equations(points_, observations_, at, left_out_);
  equations.start_orientations();
  equations.fit_orientations();
  return equations.sum_of_squares();
}

RegionAdjustment::Misfit RegionAdjustment::misfit_of(const Observation& observation) const {
  return equations_->misfit_of(observation);
}

bool RegionAdjustment::determined() {
  Misfit worst;
  return adjust(*equations_, worst);
}

bool RegionAdjustment::calculation() {
  why_.clear();
  // Without an observation beyond those that fix it, any solution fits
  // exactly: one of two positions of a point as well as the other.
  if (redundancy_ < 1) {
    why_ = approx_text::region_unchecked;
    return false;
  }
  Misfit worst;
  if (!adjust(*equations_, worst)) {
    why_ = approx_text::region_not_settled;
    return false;
  }
  if (worst.share() <= 1) return true;
  // One blunder is left out when the rest can still show a misfit: counted
  // anew, since a direction set's only line into the region takes the
  // whole set with it.
  const Misfit first = worst;
  Equations without(points_, observations_, region_, first.observation);
  if (without.redundancy() >= 1 && adjust(without, worst) && worst.share() <= 1) return true;
  char numbers[96];
  std::snprintf(numbers, sizeof numbers, approx_text::region_contradicted_by, first.misfit_m,
                first.tolerance_m);
  why_ = approx_text::region_contradicted + observation_context(*first.observation) + numbers;
  return false;
}

}  // namespace local
}  // namespace ZEF_kelo
