#include "local/approx/intersection/region_adjustment.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "local/approx/intersection/horizontal_sd.h"
#include "local/bearing.h"
#include "local/observation_kinds.h"
#include "numerics/geodesy/angle_units.h"
#include "numerics/geodesy/angles.h"
#include "numerics/lsq/adj_envelope.h"
#include "numerics/lsq/adj_input_data.h"
#include "numerics/sparse/block_diagonal.h"
#include "numerics/sparse/sparse_matrix.h"

namespace ZEF_kelo {
namespace local {

namespace {

enum class Kind { distance, direction, angle };

struct Used {
  const Observation* obs;
  Kind kind;
  double weight;        // 1 / standard deviation (metres or radians)
  int orientation = 0;  // direction: its set's orientation column, from 1
};

// One row of the linearised equations: coefficients by column, from 1.
struct Row {
  std::vector<std::pair<int, double>> terms;
  double misclosure = 0;
};

}  // namespace

class RegionAdjustment::Equations {
 public:
  Equations(const PointData& points, const ObservationList& observations, PointData& region)
      : points_(points), region_(region) {
    for (const auto& [id, point] : region_)
      column_.emplace(id, 2 * static_cast<int>(column_.size()) + 1);
    columns_ = 2 * static_cast<int>(column_.size());
    std::map<const void*, int> set_column;
    for (const Observation* obs : observations) {
      if (!obs->active()) continue;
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
      if (!takes_part(used)) continue;
      used.weight = 1 / horizontal_sd(*obs);
      if (used.kind == Kind::direction) {
        const auto [it, added] = set_column.emplace(obs->ptr_cluster(), 0);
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

  // Each direction set's orientation as the mean, on the circle, of the
  // bearings less the readings at the current positions.
  void start_orientations() {
    std::vector<std::pair<double, double>> sums(orientation_.size());
    for (const Used& u : used_) {
      if (u.kind != Kind::direction) continue;
      const double o = bearing(at(u.obs->from()), at(u.obs->to())) - u.obs->value();
      auto& [s, c] = sums[orientation_index(u)];
      s += std::sin(o);
      c += std::cos(o);
    }
    for (std::size_t k = 0; k < sums.size(); ++k)
      orientation_[k] = std::atan2(sums[k].first, sums[k].second);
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
            u.obs->value() - bearing(from, to) + orientation_[orientation_index(u)], units::two_pi);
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
    for (auto& term : r.terms) term.second *= u.weight;
    r.misclosure *= u.weight;
    return true;
  }

  // The misfit of an observation in metres at the current positions.
  double misfit_m(const Used& u) const {
    Row r;
    if (!row(u, r, false)) return INFINITY;
    const LocalPoint from = at(u.obs->from());
    switch (u.kind) {
      case Kind::distance:
        return std::abs(r.misclosure);
      case Kind::direction:
        return std::abs(r.misclosure) * distance(from, at(u.obs->to()));
      case Kind::angle:
        return std::abs(r.misclosure) *
               (distance(from, at(u.obs->to())) +
                distance(from, at(static_cast<const Angle*>(u.obs)->fs()))) /
               2;
    }
    return INFINITY;
  }

  const std::vector<Used>& used() const { return used_; }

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
  bool takes_part(const Used& u) const {
    std::vector<PointID> ends{u.obs->from(), u.obs->to()};
    if (u.kind == Kind::angle) ends.push_back(static_cast<const Angle*>(u.obs)->fs());
    bool any_free = false;
    for (const PointID& id : ends) {
      if (!free(id) && !fixed(id)) return false;
      any_free = any_free || free(id);
    }
    return any_free;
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
                                   PointData region)
    : points_(points), observations_(observations), region_(std::move(region)) {}

double RegionAdjustment::largest_misfit_m() const {
  PointData start = region_;
  Equations equations(points_, observations_, start);
  equations.start_orientations();
  double largest = 0;
  for (const Used& u : equations.used()) largest = std::max(largest, equations.misfit_m(u));
  return largest;
}

bool RegionAdjustment::calculation() {
  Equations equations(points_, observations_, region_);
  if (region_.empty() || equations.rows() == 0) return false;
  equations.start_orientations();
  double previous = INFINITY;
  const int rows = static_cast<int>(equations.rows());
  const std::vector<double> unit_variances(equations.rows(), 1.0);
  Row row;
  for (int iteration = 0; iteration < max_iterations; ++iteration) {
    AdjInputData input;
    // An angle names its stand point twice: eight terms at most.
    auto matrix = std::make_unique<SparseMatrix<>>(8 * rows, rows, equations.columns());
    Vec<> rhs(rows);
    int r = 0;
    for (const Used& u : equations.used()) {
      if (!equations.row(u, row)) return false;
      matrix->new_row();
      for (const auto& [column, value] : row.terms) matrix->add_element(value, column);
      rhs(++r) = row.misclosure;
    }
    // The rows are already weighted: unit covariance, one diagonal block.
    auto covariance = std::make_unique<BlockDiagonal<>>(1, rows);
    covariance->add_block(rows, 0, unit_variances.data());
    input.set_mat(matrix.release());
    input.set_cov(covariance.release());
    input.set_rhs(std::move(rhs));

    AdjEnvelope<> solver;
    solver.reset(&input);
    if (solver.defect() != 0) return false;
    const double largest = equations.correct(solver.unknowns());
    if (!std::isfinite(largest)) return false;
    if (largest < converged_m) return true;
    if (iteration > 0 && largest > least_shrink * previous) return false;
    previous = largest;
  }
  return false;
}

}  // namespace local
}  // namespace ZEF_kelo
