#include "local/approx/intersection/joint_fit.h"

#include <algorithm>
#include <cmath>

#include "local/observation_kinds.h"
#include "numerics/geodesy/angle_units.h"
#include "numerics/geodesy/angles.h"

namespace ZEF_kelo {
namespace local {

namespace {

using Kind = RegionAdjustment::Part::Kind;

// The Cholesky factor of a (n x n, row-major) in its lower triangle, with
// the reciprocal of its diagonal; false where a is not positive definite.
bool factor(std::vector<double>& matrix, std::size_t n) {
  double* const a = matrix.data();
  for (std::size_t j = 0; j < n; ++j) {
    const double* const row_j = a + j * n;
    double d = row_j[j];
    for (std::size_t k = 0; k < j; ++k) d -= row_j[k] * row_j[k];
    if (!(d > 0)) return false;
    // The diagonal keeps its reciprocal: the solutions multiply by it.
    d = 1 / std::sqrt(d);
    a[j * n + j] = d;
    for (std::size_t i = j + 1; i < n; ++i) {
      double* const row_i = a + i * n;
      double s = row_i[j];
      for (std::size_t k = 0; k < j; ++k) s -= row_i[k] * row_j[k];
      row_i[j] = s * d;
    }
  }
  return true;
}

// Solves a x = b in place, a given by its factor.
void solve(const std::vector<double>& matrix, std::vector<double>& vector, std::size_t n) {
  const double* const a = matrix.data();
  double* const b = vector.data();
  for (std::size_t i = 0; i < n; ++i) {
    const double* const row_i = a + i * n;
    double s = b[i];
    for (std::size_t k = 0; k < i; ++k) s -= row_i[k] * b[k];
    b[i] = s * row_i[i];
  }
  for (std::size_t i = n; i-- > 0;) {
    double s = b[i];
    for (std::size_t k = i + 1; k < n; ++k) s -= a[k * n + i] * b[k];
    b[i] = s * a[i * n + i];
  }
}

double squares(const std::vector<double>& values) {
  double sum = 0;
  for (const double e : values) sum += e * e;
  return sum;
}

double median(std::vector<double> values) {
  const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
  std::nth_element(values.begin(), middle, values.end());
  return *middle;
}

}  // namespace

JointFit::JointFit(const PointData& points, const std::vector<RegionAdjustment::Part>& parts,
                   const std::vector<PointID>& region)
    : ids_(region) {
  for (const RegionAdjustment::Part& part : parts)
    if (part.set >= 0) sets_ = std::max(sets_, static_cast<std::size_t>(part.set) + 1);
  columns_ = 2 * ids_.size() + sets_;
  xy_.assign(columns_, 0.0);
  std::vector<PointID> fixed;
  const auto end_of = [&](const PointID& id) -> EndPoint {
    const auto it = std::find(ids_.begin(), ids_.end(), id);
    if (it != ids_.end()) return 2 * static_cast<std::size_t>(it - ids_.begin());
    const auto known = std::find(fixed.begin(), fixed.end(), id);
    if (known != fixed.end()) return columns_ + 2 * static_cast<std::size_t>(known - fixed.begin());
    fixed.push_back(id);
    const LocalPoint& p = points.at(id);
    xy_.push_back(p.x());
    xy_.push_back(p.y());
    return xy_.size() - 2;
  };
  for (const RegionAdjustment::Part& part : parts) {
    const Observation& obs = *part.observation;
    Line line{};
    line.kind = part.kind;
    line.value = obs.value() + part.shift_rad;
    line.weight = 1 / part.sd;
    line.set = part.set;
    line.outside = part.outside;
    line.from = end_of(obs.from());
    line.to = end_of(obs.to());
    if (part.kind == Kind::angle) line.fs = end_of(static_cast<const Angle&>(obs).fs());
    lines_.push_back(line);
  }
  jacobian_.resize(lines_.size());
  for (std::size_t r = 0; r < lines_.size(); ++r) lay_out(lines_[r], jacobian_[r]);
}

void JointFit::lay_out(Line& line, Row& row) const {
  // The columns of the derivatives, in the order evaluate() forms them.
  std::size_t columns[most_terms];
  bool has_column[most_terms];
  const auto add = [&](EndPoint end) {
    has_column[line.terms] = has_column[line.terms + 1] = unknown(end);
    columns[line.terms] = end;
    columns[line.terms + 1] = end + 1;
    line.terms += 2;
  };
  line.terms = 0;
  add(line.from);
  if (line.kind == Kind::angle) add(line.fs);
  add(line.to);
  if (line.kind == Kind::direction) {
    has_column[line.terms] = true;
    columns[line.terms++] = 2 * ids_.size() + static_cast<std::size_t>(line.set);
  }
  row.count = 0;
  for (std::size_t t = 0; t < line.terms; ++t)
    if (has_column[t] &&
        std::find(row.column, row.column + row.count, columns[t]) == row.column + row.count)
      row.column[row.count++] = columns[t];
  std::sort(row.column, row.column + row.count);
  for (std::size_t t = 0; t < line.terms; ++t) {
    line.entry[t] = -1;
    line.enters[t] = false;
    if (!has_column[t]) continue;
    line.entry[t] =
        static_cast<int>(std::find(row.column, row.column + row.count, columns[t]) - row.column);
    line.enters[t] = true;
    for (std::size_t earlier = 0; earlier < t; ++earlier)
      if (has_column[earlier] && columns[earlier] == columns[t]) line.enters[t] = false;
  }
}

PointData JointFit::region() const {
  PointData region;
  for (std::size_t k = 0; k < ids_.size(); ++k)
    region.emplace(ids_[k], LocalPoint(xy_[2 * k], xy_[2 * k + 1]));
  return region;
}

void JointFit::start_orientations() {
  // As a RegionAdjustment starts them: each set's orientation the mean, on
  // the circle, of bearing less reading over its lines between fixed
  // points where it has some, else over all its lines.
  std::vector<double> s(sets_, 0.0), c(sets_, 0.0);
  std::vector<bool> outside(sets_, false);
  for (const Line& line : lines_)
    if (line.set >= 0 && line.outside) outside[static_cast<std::size_t>(line.set)] = true;
  for (const Line& line : lines_) {
    if (line.set < 0) continue;
    const auto k = static_cast<std::size_t>(line.set);
    if (outside[k] && !line.outside) continue;
    const Plane from = at(line.from), to = at(line.to);
    const double o = std::atan2(to.y - from.y, to.x - from.x) - line.value;
    s[k] += std::sin(o);
    c[k] += std::cos(o);
  }
  for (std::size_t k = 0; k < sets_; ++k) xy_[2 * ids_.size() + k] = std::atan2(s[k], c[k]);
}

namespace {

// An angle brought by whole turns into [-pi, pi].
double wrapped(double angle) {
  return angle - units::two_pi * std::nearbyint(angle / units::two_pi);
}

double length(double dx, double dy) { return std::sqrt(dx * dx + dy * dy); }

}  // namespace

bool JointFit::evaluate(std::vector<double>* misclosures, bool rows) {
  if (misclosures != nullptr) misclosures->resize(lines_.size());
  for (std::size_t r = 0; r < lines_.size(); ++r) {
    const Line& line = lines_[r];
    const double w = line.weight;
    // The derivatives, weighted, in the order lay_out() placed them.
    double d[most_terms] = {};
    const Plane from = at(line.from);
    const Plane to = at(line.to);
    const double dx = to.x - from.x, dy = to.y - from.y;
    double misclosure = 0;
    switch (line.kind) {
      case Kind::distance: {
        const double s = length(dx, dy);
        if (s == 0) return false;
        if (rows) {
          d[0] = -dx / s * w;
          d[1] = -dy / s * w;
          d[2] = dx / s * w;
          d[3] = dy / s * w;
        }
        if (misclosures != nullptr) misclosure = line.value - s;
        break;
      }
      case Kind::direction: {
        // The bearing runs from +x towards +y.
        const double s2 = dx * dx + dy * dy;
        if (s2 == 0) return false;
        if (rows) {
          d[0] = dy / s2 * w;
          d[1] = -dx / s2 * w;
          d[2] = -dy / s2 * w;
          d[3] = dx / s2 * w;
          d[4] = -w;
        }
        if (misclosures != nullptr) {
          const double orientation = xy_[2 * ids_.size() + static_cast<std::size_t>(line.set)];
          misclosure = wrapped(line.value - std::atan2(dy, dx) + orientation);
        }
        break;
      }
      case Kind::angle: {
        // From the backsight `to` to the foresight `fs`.
        const Plane fs = at(line.fs);
        const double fx = fs.x - from.x, fy = fs.y - from.y;
        const double t2 = dx * dx + dy * dy, f2 = fx * fx + fy * fy;
        if (t2 == 0 || f2 == 0) return false;
        if (rows) {
          d[0] = (fy / f2 - dy / t2) * w;
          d[1] = (-fx / f2 + dx / t2) * w;
          d[2] = -fy / f2 * w;
          d[3] = fx / f2 * w;
          d[4] = dy / t2 * w;
          d[5] = -dx / t2 * w;
        }
        if (misclosures != nullptr)
          misclosure = wrapped(line.value - std::atan2(dx * fy - dy * fx, dx * fx + dy * fy));
        break;
      }
    }
    if (rows) {
      Row& row = jacobian_[r];
      for (std::size_t t = 0; t < line.terms; ++t) {
        if (line.entry[t] < 0) continue;
        double& entry = row.value[line.entry[t]];
        entry = line.enters[t] ? d[t] : entry + d[t];
      }
    }
    if (misclosures != nullptr) (*misclosures)[r] = misclosure * w;
  }
  return true;
}

double JointFit::sight_m(const Line& line) const {
  const Plane from = at(line.from), to = at(line.to);
  const double sight = length(to.x - from.x, to.y - from.y);
  if (line.kind != Kind::angle) return sight;
  const Plane fs = at(line.fs);
  return std::min(sight, length(fs.x - from.x, fs.y - from.y));
}

bool JointFit::collapsed() const {
  for (std::size_t k = 0; k < lines_.size(); ++k)
    if (!(sight_m(lines_[k]) > collapsed_share * start_sights_[k])) return true;
  return false;
}

void JointFit::normals(const std::vector<double>& misclosures, std::vector<double>& normal,
                       std::vector<double>& rhs) const {
  const std::size_t n = columns_;
  normal.assign(n * n, 0.0);
  rhs.assign(n, 0.0);
  // The upper triangle, mirrored: a row's columns ascend, and each product
  // is the same either way round.
  for (std::size_t r = 0; r < misclosures.size(); ++r) {
    const Row& row = jacobian_[r];
    for (std::size_t a = 0; a < row.count; ++a) {
      const double ra = row.value[a];
      if (ra == 0) continue;
      const std::size_t i = row.column[a];
      rhs[i] += ra * misclosures[r];
      double* const normal_i = normal.data() + i * n;
      for (std::size_t b = a; b < row.count; ++b)
        if (row.value[b] != 0) normal_i[row.column[b]] += ra * row.value[b];
    }
  }
  for (std::size_t i = 1; i < n; ++i)
    for (std::size_t j = 0; j < i; ++j) normal[i * n + j] = normal[j * n + i];
}

void JointFit::accelerate(const std::vector<double>& factored, std::vector<double>& velocity) {
  // The second derivative of the misclosures along the step, by a finite
  // difference over a tenth of it; the correction of the step for it
  // solves the same damped equations (Transtrum's geodesic acceleration):
  // a step along a curved valley follows its bend.
  const std::size_t n = columns_;
  std::vector<double>& start = accelerated_from_;
  start = xy_;
  for (std::size_t i = 0; i < n; ++i) xy_[i] += acceleration_step * velocity[i];
  const bool formed = evaluate(&ahead_, false);
  xy_.swap(start);
  if (!formed) return;
  std::vector<double>& acceleration = acceleration_;
  acceleration.assign(n, 0.0);
  for (std::size_t r = 0; r < lines_.size(); ++r) {
    const Row& row = jacobian_[r];
    double along = 0;
    for (std::size_t k = 0; k < row.count; ++k) along += row.value[k] * velocity[row.column[k]];
    const double bend =
        2 / acceleration_step * ((current_[r] - ahead_[r]) / acceleration_step - along);
    for (std::size_t k = 0; k < row.count; ++k) acceleration[row.column[k]] -= row.value[k] * bend;
  }
  solve(factored, acceleration, n);
  // Only where the bend is small beside the step does the correction
  // improve it.
  double v2 = 0, a2 = 0;
  for (std::size_t i = 0; i < n; ++i) {
    v2 += normal_[i * n + i] * velocity[i] * velocity[i];
    a2 += normal_[i * n + i] * acceleration[i] * acceleration[i];
  }
  if (!(2 * std::sqrt(a2) <= most_bend * std::sqrt(v2))) return;
  for (std::size_t i = 0; i < n; ++i) velocity[i] += acceleration[i] / 2;
}

JointFit::End JointFit::fit(const PointData& start, int most_iterations) {
  for (std::size_t k = 0; k < ids_.size(); ++k) {
    const LocalPoint& p = start.at(ids_[k]);
    xy_[2 * k] = p.x();
    xy_[2 * k + 1] = p.y();
  }
  start_orientations();
  iterations_ = 0;
  determined_ = false;
  sum_ = INFINITY;
  end_ = End::collapsed;
  // A start on a point of its own observations is no position.
  if (lines_.empty() || !evaluate(&current_, false)) return end_;
  sum_ = squares(current_);
  start_sights_.clear();
  for (const Line& line : lines_) start_sights_.push_back(sight_m(line));
  typical_sight_m_ = median(start_sights_);
  // Marquardt's damping: each unknown held to its place by a share of its
  // own weight, whatever its unit; eased or raised by how well the sum
  // followed the linear model (Nielsen's rule), so that a curved valley is
  // crossed in few steps.
  damping_ = least_damping;
  raise_ = 2;
  formed_ = false;
  end_ = iterate(most_iterations);
  return end_;
}

JointFit::End JointFit::resume(int more_iterations) {
  if (end_ == End::unsettled) end_ = iterate(iterations_ + more_iterations);
  return end_;
}

JointFit::End JointFit::iterate(int last_iteration) {
  std::vector<double>& misclosures = misclosures_;
  std::vector<double>& normal = normal_;
  std::vector<double>& rhs = rhs_;
  std::vector<double>& damped = damped_;
  std::vector<double>& step = step_;
  std::vector<double>& before = before_;
  double damping = damping_, raise = raise_;
  bool formed = formed_;
  const double typical_sight_m = typical_sight_m_;
  const std::size_t n = columns_;
  End end = End::unsettled;
  for (; iterations_ < last_iteration && end == End::unsettled; ++iterations_) {
    if (!formed) {
      // The misclosures here are those of the step that led here.
      if (!evaluate(nullptr, true)) return End::collapsed;
      normals(current_, normal, rhs);
      formed = true;
    }
    damped = normal;
    for (std::size_t i = 0; i < n; ++i) damped[i * n + i] *= 1 + damping;
    before = xy_;
    double after = INFINITY, largest = 0, predicted = 0;
    if (factor(damped, n)) {
      step = rhs;
      solve(damped, step, n);
      for (std::size_t i = 0; i < n; ++i)
        predicted += step[i] * (rhs[i] + damping * normal[i * n + i] * step[i]);
      accelerate(damped, step);
      for (std::size_t i = 0; i < n; ++i) xy_[i] += step[i];
      for (std::size_t i = 0; i < 2 * ids_.size(); ++i)
        largest = std::max(largest, std::abs(step[i]));
      if (evaluate(&misclosures, false)) after = squares(misclosures);
    }
    const bool small = largest <= converged_share * typical_sight_m;
    if (!(after <= sum_)) {
      xy_ = before;
      damping *= raise;
      raise *= 2;
      // No step, however short, lowers the sum, or the steps are down to
      // rounding: it has settled.
      if (damping > most_damping || (small && largest > 0)) end = End::settled;
      continue;
    }
    if (collapsed()) return End::collapsed;
    const double fall = sum_ > 0 ? (sum_ - after) / sum_ : 0;
    const double gain = predicted > 0 ? (sum_ - after) / predicted : 0;
    sum_ = after;
    current_.swap(misclosures);
    formed = false;
    const double overshoot = 2 * gain - 1;
    damping *= std::max(1.0 / 3, 1 - overshoot * overshoot * overshoot);
    raise = 2;
    if (small || fall <= settled_share) end = End::settled;
  }
  damping_ = damping;
  raise_ = raise;
  formed_ = formed;
  if (end != End::settled) return end;
  // Determined where it settled: the normal equations, scaled to a unit
  // diagonal (whatever the units of the unknowns), have no eigenvalue
  // near zero, which a factor less `free_pivot` on the diagonal shows.
  if (!evaluate(&misclosures, true)) return End::collapsed;
  normals(misclosures, normal, rhs);
  std::vector<double> scale(n);
  for (std::size_t i = 0; i < n; ++i) {
    if (!(normal[i * n + i] > 0)) return end;
    scale[i] = 1 / std::sqrt(normal[i * n + i]);
  }
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < n; ++j) normal[i * n + j] *= scale[i] * scale[j];
  for (std::size_t i = 0; i < n; ++i) normal[i * n + i] -= free_pivot;
  determined_ = factor(normal, n);
  return end;
}

bool JointFit::loosely_held(const PointData& at, double tolerance_m, PointData& plus,
                            PointData& minus) {
  // The positions move here: no fit is left to resume.
  end_ = End::collapsed;
  for (std::size_t k = 0; k < ids_.size(); ++k) {
    const LocalPoint& p = at.at(ids_[k]);
    xy_[2 * k] = p.x();
    xy_[2 * k + 1] = p.y();
  }
  start_orientations();
  if (lines_.empty() || !evaluate(&misclosures_, true)) return false;
  const std::size_t n = columns_;
  normals(misclosures_, normal_, rhs_);
  std::vector<double> factored = normal_;
  if (!factor(factored, n)) return false;
  // Inverse iteration: each solve magnifies the least-held direction by the
  // ratio of the eigenvalues. The start is no symmetric vector, which a
  // symmetric figure could hold orthogonal to that direction.
  std::vector<double> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = 1 + 0.618 * static_cast<double>(i % 7);
  const auto normalise = [&] {
    double norm = 0;
    for (const double e : v) norm += e * e;
    norm = std::sqrt(norm);
    if (!(norm > 0) || !std::isfinite(norm)) return false;
    for (double& e : v) e /= norm;
    return true;
  };
  if (!normalise()) return false;
  for (int k = 0; k < inverse_iterations; ++k) {
    solve(factored, v, n);
    if (!normalise()) return false;
  }
  // One standard deviation along it: (s v)' N (s v) = 1.
  double held = 0;
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < n; ++j) held += v[i] * normal_[i * n + j] * v[j];
  if (!(held > 0)) return false;
  double largest = 0;
  for (std::size_t i = 0; i < 2 * ids_.size(); ++i) largest = std::max(largest, std::abs(v[i]));
  double shift_m = largest / std::sqrt(held);
  if (!(shift_m > loose_tolerances * tolerance_m)) return false;
  std::vector<double> sights;
  for (const Line& line : lines_) sights.push_back(sight_m(line));
  shift_m = std::min(shift_m, most_shift_share * median(sights));
  const double scale = shift_m / largest;
  plus.clear();
  minus.clear();
  for (std::size_t k = 0; k < ids_.size(); ++k) {
    const double dx = scale * v[2 * k], dy = scale * v[2 * k + 1];
    plus.emplace(ids_[k], LocalPoint(xy_[2 * k] + dx, xy_[2 * k + 1] + dy));
    minus.emplace(ids_[k], LocalPoint(xy_[2 * k] - dx, xy_[2 * k + 1] - dy));
  }
  return true;
}

}  // namespace local
}  // namespace ZEF_kelo
