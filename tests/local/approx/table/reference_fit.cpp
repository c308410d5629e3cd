/*
 * Fits a generated network by weighted least squares, apart from the step under test. The
 * constructor gives two coordinate unknowns to each moving point that is heard and gathers every
 * reading touching one as a line. Each direction set adds one orientation unknown, placed after
 * all coordinates. misfits turns positions and orientations into residuals divided by their
 * deviations, optionally with derivative rows. orientations supplies each set's zero. settle runs
 * damped Gauss-Newton descent from given positions, while null_space, undetermined and
 * free_directions read the rank of the normal matrix at a position.
 */
#include "reference_fit.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <utility>

#include "tests/numerics/dense_reference.h"

namespace kelo_test {

namespace dense_reference = ZEF_kelo::dense_reference;

namespace {

constexpr double pi = NoiseSource::pi;
// A cc is 1e-4 gon and a gon is pi/200 radian, so this is about 1.571e-6 rad.
constexpr double rad_per_cc = pi / 200 * 1e-4;

// std::remainder rounds the quotient to nearest, so the result lies in [-pi, pi]. For example
// 3.5*pi becomes -0.5*pi, and a residual near a full turn reads small.
double within_half_turn(double rad) { return std::remainder(rad, 2 * pi); }

// Bearing from the x axis toward y, in (-pi, pi].
double bearing_rad(const Positions& at, int from, int to) {
  const std::size_t f = static_cast<std::size_t>(from), t = static_cast<std::size_t>(to);
  return std::atan2(at[t].second - at[f].second, at[t].first - at[f].first);
}

// The eigenvectors of a symmetric matrix (row-major) whose eigenvalues are
// below `floor`, by cyclic Jacobi rotations.
std::vector<std::vector<double>> null_vectors(std::vector<double> S, std::size_t n, double floor) {
  // V collects the same rotations from the identity, so its columns become eigenvectors while S
  // tends to diagonal. S is taken by value and consumed.
  std::vector<double> V(n * n, 0.0);
  for (std::size_t i = 0; i < n; ++i) V[i * n + i] = 1;
  // At most 60 sweeps, stopping once the squared upper off-diagonal sum drops under 1e-30. That
  // absolute limit suits a matrix scaled to unit diagonal, as null_space passes it.
  for (int sweep = 0; sweep < 60; ++sweep) {
    double off = 0;
    for (std::size_t p = 0; p < n; ++p)
      for (std::size_t q = p + 1; q < n; ++q) off += S[p * n + q] * S[p * n + q];
    if (off < 1e-30) break;
    for (std::size_t p = 0; p < n; ++p)
      for (std::size_t q = p + 1; q < n; ++q) {
        const double apq = S[p * n + q];
        // A negligible entry is skipped, since theta divides by it.
        if (std::abs(apq) < 1e-300) continue;
        const double theta = (S[q * n + q] - S[p * n + p]) / (2 * apq);
        // The smaller root of t^2 + 2*theta*t - 1 = 0 is the tangent of a rotation kept within 45
        // degrees. For example theta = 0 gives t = 1, a 45 degree turn.
        const double t = (theta >= 0 ? 1 : -1) / (std::abs(theta) + std::sqrt(theta * theta + 1));
        const double c = 1 / std::sqrt(t * t + 1), s = t * c;
        // Rotating columns and then rows forms J^T S J, which zeroes S[p][q]. V takes only the
        // column rotation.
        for (std::size_t k = 0; k < n; ++k) {  // columns p and q
          const double kp = S[k * n + p], kq = S[k * n + q];
          S[k * n + p] = c * kp - s * kq;
          S[k * n + q] = s * kp + c * kq;
        }
        for (std::size_t k = 0; k < n; ++k) {  // rows p and q
          const double pk = S[p * n + k], qk = S[q * n + k];
          S[p * n + k] = c * pk - s * qk;
          S[q * n + k] = s * pk + c * qk;
        }
        for (std::size_t k = 0; k < n; ++k) {
          const double kp = V[k * n + p], kq = V[k * n + q];
          V[k * n + p] = c * kp - s * kq;
          V[k * n + q] = s * kp + c * kq;
        }
      }
  }
  std::vector<std::vector<double>> result;
  // Diagonal entries below floor select the matching columns of V. Slightly negative eigenvalues
  // from rounding count as well.
  for (std::size_t j = 0; j < n; ++j)
    if (S[j * n + j] < floor) {
      std::vector<double> v(n);
      for (std::size_t k = 0; k < n; ++k) v[k] = V[k * n + j];
      result.push_back(v);
    }
  return result;
}

}  // namespace

// Counts reading ends landing on each point: station and target for directions and distances, and
// station, backsight and foresight for angles. Unknown points with fewer than two are returned.
// For example, a point reached by a single distance counts 1.
std::set<int> observed_once(const NoisyNetwork& net) {
  std::vector<int> readings(net.points.size(), 0);
  const auto count = [&](std::initializer_list<int> ends) {
    for (const int k : ends) ++readings[static_cast<std::size_t>(k)];
  };
  for (const NoisyNetwork::Station& s : net.stations) {
    for (const NoisyNetwork::Reading& r : s.directions) count({s.from, r.to});
    for (const NoisyNetwork::Reading& r : s.distances) count({s.from, r.to});
    for (const NoisyNetwork::AngleReading& a : s.angles) count({s.from, a.bs, a.fs});
  }
  std::set<int> once;
  for (std::size_t k = 0; k < net.points.size(); ++k)
    if (!net.points[k].known && readings[k] < 2) once.insert(static_cast<int>(k));
  return once;
}

// Points in unheard get no slot, and every reading touching one is dropped. Each other moving
// point takes, in ascending order, slot 2i for x and 2i+1 for y. With extent_m > 0 every direction
// and angle deviation becomes 1 and every distance deviation extent_m, a common scale instead of
// the network's stated deviations.
ReferenceFit::ReferenceFit(const NoisyNetwork& net, const std::set<int>& moving,
                           const std::set<int>& unheard, double extent_m)
    : net_(net), slot_(net.points.size(), -1) {
  for (const int k : moving) {
    if (unheard.count(k) != 0) continue;
    slot_[static_cast<std::size_t>(k)] = 2 * unknown_points_;
    ++unknown_points_;
  }
  const auto moves = [&](int k) { return slot_[static_cast<std::size_t>(k)] >= 0; };
  const auto heard = [&](std::initializer_list<int> ends) {
    return std::none_of(ends.begin(), ends.end(), [&](int k) { return unheard.count(k) != 0; });
  };
  const bool common = extent_m > 0;
  const double direction_sd = common ? 1 : net.direction_sd_cc * rad_per_cc;
  const double angle_sd = common ? 1 : net.angle_sd_cc * rad_per_cc;
  for (const NoisyNetwork::Station& s : net.stations) {
    // A direction set joins only if some heard reading in it touches a moving point. All its heard
    // readings then join, even those between fixed points, because they still fix the set's
    // orientation, and the set takes the next orientation index.
    bool set_touched = false;
    for (const NoisyNetwork::Reading& r : s.directions)
      set_touched |= heard({s.from, r.to}) && (moves(s.from) || moves(r.to));
    if (set_touched) {
      for (const NoisyNetwork::Reading& r : s.directions)
        if (heard({s.from, r.to}))
          lines_.push_back(
              {Kind::direction, s.from, r.to, -1, r.value * pi / 200, direction_sd, sets_});
      ++sets_;
    }
    // A distance or angle joins only when it touches a moving point; otherwise it would be a
    // constant in the sum. The distance deviation comes from the reading's own value, converted
    // from mm to m.
    for (const NoisyNetwork::Reading& r : s.distances)
      if (heard({s.from, r.to}) && (moves(s.from) || moves(r.to)))
        lines_.push_back({Kind::distance, s.from, r.to, -1, r.value,
                          common ? extent_m : net.distance_sd_mm_of(r.value) / 1000, -1});
    for (const NoisyNetwork::AngleReading& a : s.angles)
      if (heard({s.from, a.bs, a.fs}) && (moves(s.from) || moves(a.bs) || moves(a.fs)))
        lines_.push_back({Kind::angle, s.from, a.fs, a.bs, a.value * pi / 200, angle_sd, -1});
  }
}

// Each set's zero is the circular mean of bearing minus reading, summed as unit vectors so that
// values near ±pi do not cancel. For example, 179° and -179° average to 180°, not 0°.
std::vector<double> ReferenceFit::orientations(const Positions& at) const {
  std::vector<double> c(static_cast<std::size_t>(sets_), 0.0), s = c;
  for (const Line& l : lines_)
    if (l.kind == Kind::direction) {
      const double zero = bearing_rad(at, l.from, l.to) - l.value;
      c[static_cast<std::size_t>(l.set)] += std::cos(zero);
      s[static_cast<std::size_t>(l.set)] += std::sin(zero);
    }
  std::vector<double> zero(c.size());
  for (std::size_t i = 0; i < c.size(); ++i) zero[i] = std::atan2(s[i], c[i]);
  return zero;
}

std::vector<double> ReferenceFit::misfits(const Positions& at, const std::vector<double>& zero,
                                          std::vector<std::vector<double>>* rows) const {
  // Two unknowns per slotted point, then one per direction set.
  const std::size_t n = static_cast<std::size_t>(2 * unknown_points_ + sets_);
  std::vector<double> v;
  // d(bearing from -> to) / d(coordinates of `to`), and the opposite for `from`.
  const auto add_bearing = [&](std::vector<double>& row, int from, int to, double factor) {
    const std::size_t f = static_cast<std::size_t>(from), t = static_cast<std::size_t>(to);
    const double dx = at[t].first - at[f].first, dy = at[t].second - at[f].second;
    const double l2 = dx * dx + dy * dy;
    for (const auto& [k, sign] : {std::make_pair(t, 1.0), std::make_pair(f, -1.0)})
      if (slot_[k] >= 0) {
        // The derivative of atan2(dy, dx) is -dy/l2 by the target's x and dx/l2 by its y. The
        // station takes the opposite signs.
        row[static_cast<std::size_t>(slot_[k])] += factor * sign * -dy / l2;
        row[static_cast<std::size_t>(slot_[k]) + 1] += factor * sign * dx / l2;
      }
  };
  // The rows are kept from call to call: a fit forms them at every step.
  if (rows != nullptr && rows->size() != lines_.size()) rows->assign(lines_.size(), {});
  v.reserve(lines_.size());
  // Without rows, `row` binds this empty vector, so the division at the end of the loop touches
  // nothing.
  std::vector<double> unused;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    const Line& l = lines_[i];
    std::vector<double>& row = rows != nullptr ? (*rows)[i] : unused;
    if (rows != nullptr) row.assign(n, 0.0);
    double misfit = 0;
    if (l.kind == Kind::distance) {
      const std::size_t f = static_cast<std::size_t>(l.from), t = static_cast<std::size_t>(l.to);
      const double dx = at[t].first - at[f].first, dy = at[t].second - at[f].second;
      const double length = std::hypot(dx, dy);
      // Computed minus observed. Its derivative is the unit vector from `from` toward `to`, which
      // is left out at zero length.
      misfit = length - l.value;
      if (rows != nullptr)
        for (const auto& [k, sign] : {std::make_pair(t, 1.0), std::make_pair(f, -1.0)})
          if (slot_[k] >= 0 && length > 0) {
            row[static_cast<std::size_t>(slot_[k])] += sign * dx / length;
            row[static_cast<std::size_t>(slot_[k]) + 1] += sign * dy / length;
          }
    } else if (l.kind == Kind::direction) {
      const std::size_t set = static_cast<std::size_t>(l.set);
      // The direction residual is bearing minus the set's zero minus the reading, wrapped. Its row
      // takes -1 on that set's orientation unknown.
      misfit = within_half_turn(bearing_rad(at, l.from, l.to) - zero[set] - l.value);
      if (rows != nullptr) {
        add_bearing(row, l.from, l.to, 1);
        row[static_cast<std::size_t>(2 * unknown_points_) + set] = -1;
      }
    } else {
      misfit =
          within_half_turn(bearing_rad(at, l.from, l.to) - bearing_rad(at, l.from, l.bs) - l.value);
      if (rows != nullptr) {
        add_bearing(row, l.from, l.to, 1);
        add_bearing(row, l.from, l.bs, -1);
      }
    }
    // Dividing residual and row by the deviation weights each line, so squares of v sum to the
    // weighted misfit.
    v.push_back(misfit / l.sd);
    for (double& e : row) e /= l.sd;
  }
  return v;
}

double ReferenceFit::sum_at(const Positions& at) const {
  double sum = 0;
  // The zeros are recomputed from the positions as circular means, not solved for. This sum can
  // therefore exceed the one settle reaches at the same points.
  for (const double v : misfits(at, orientations(at), nullptr)) sum += v * v;
  return sum;
}

ReferenceFit::NullSpace ReferenceFit::null_space(const Positions& at) const {
  const std::size_t n = static_cast<std::size_t>(2 * unknown_points_ + sets_);
  std::vector<std::vector<double>> rows;
  misfits(at, orientations(at), &rows);
  // The normal matrix J^T J from the weighted rows. A zero entry skips a whole row of the product.
  std::vector<double> N(n * n, 0.0);
  for (const std::vector<double>& row : rows)
    for (std::size_t a = 0; a < n; ++a)
      if (row[a] != 0)
        for (std::size_t b = 0; b < n; ++b) N[a * n + b] += row[a] * row[b];
  // Each unknown in units of its own weight: the test does not depend on
  // metres against radians or on the size of the network.
  std::vector<double> scale(n);
  NullSpace result;
  for (std::size_t a = 0; a < n; ++a) {
    scale[a] = N[a * n + a] > 0 ? 1 / std::sqrt(N[a * n + a]) : 0;
    // An unknown that no line touches has a zero diagonal. It is listed as unobserved and its
    // diagonal set to 1, so it yields no null vector of its own.
    if (N[a * n + a] == 0) result.unobserved.insert(a);
  }
  for (std::size_t a = 0; a < n; ++a)
    for (std::size_t b = 0; b < n; ++b) N[a * n + b] *= scale[a] * scale[b];
  for (const std::size_t a : result.unobserved) N[a * n + a] = 1;
  // Eigenvalues under 1e-10 of the unit-diagonal matrix count as free. For example, a point held
  // by one distance leaves its swing about the station free.
  result.vectors = null_vectors(N, n, 1e-10);
  return result;
}

std::set<int> ReferenceFit::undetermined(const Positions& at) const {
  const NullSpace free = null_space(at);
  std::set<int> result;
  // Maps an unknown index to the point whose slot holds it, both 2i and 2i+1 to that point.
  // Orientation indices map to -1.
  const auto owner = [&](std::size_t unknown) {
    for (std::size_t k = 0; k < slot_.size(); ++k)
      if (slot_[k] >= 0 && unknown / 2 == static_cast<std::size_t>(slot_[k]) / 2 &&
          unknown < static_cast<std::size_t>(2 * unknown_points_))
        return static_cast<int>(k);
    return -1;
  };
  for (const std::size_t a : free.unobserved)
    if (owner(a) >= 0) result.insert(owner(a));
  for (const std::vector<double>& v : free.vectors)
    for (std::size_t a = 0; a < static_cast<std::size_t>(2 * unknown_points_); ++a)
      if (std::abs(v[a]) > 1e-3) result.insert(owner(a));
  return result;
}

std::size_t ReferenceFit::free_directions(const Positions& at) const {
  const NullSpace free = null_space(at);
  // Unobserved unknowns plus null vectors: the count of directions the fit cannot fix at `at`.
  return free.unobserved.size() + free.vectors.size();
}

Settled ReferenceFit::settle(const Positions& start) const {
  const std::size_t n = static_cast<std::size_t>(2 * unknown_points_ + sets_);
  // The largest absolute start coordinate is the scale against which a vanishing step is judged.
  double extent = 0;
  for (const auto& p : start) extent = std::max({extent, std::abs(p.first), std::abs(p.second)});
  Positions at = start;
  std::vector<double> zero = orientations(at);
  const auto sum_of = [](const std::vector<double>& v) {
    double s = 0;
    for (const double e : v) s += e * e;
    return s;
  };
  Settled result;
  result.redundancy = redundancy();
  // Damping starts at 1e-3 and carries over from iteration to iteration.
  double sum = sum_of(misfits(at, zero, nullptr)), lambda = 1e-3;
  std::vector<std::vector<double>> rows;
  for (int step = 0; step < 150 && !result.converged; ++step) {
    const std::vector<double> v = misfits(at, zero, &rows);
    std::vector<double> N(n * n, 0.0), g(n, 0.0);
    // N = J^T J and g = -J^T v, so solving (N + damping) d = g gives the step.
    for (std::size_t i = 0; i < rows.size(); ++i)
      for (std::size_t a = 0; a < n; ++a) {
        if (rows[i][a] == 0) continue;
        g[a] -= rows[i][a] * v[i];
        for (std::size_t b = 0; b < n; ++b) N[a * n + b] += rows[i][a] * rows[i][b];
      }
    // The step `d` times `share` tried: taken where the sum comes to no more
    // than `bound`.
    const auto take = [&](const std::vector<double>& d, double share, double damping,
                          double bound) {
      Positions tried = at;
      std::vector<double> tried_zero = zero;
      double largest_m = 0, largest_rad = 0;
      for (std::size_t k = 0; k < slot_.size(); ++k)
        if (slot_[k] >= 0) {
          const std::size_t s = static_cast<std::size_t>(slot_[k]);
          tried[k].first += share * d[s];
          tried[k].second += share * d[s + 1];
          largest_m = std::max({largest_m, std::abs(share * d[s]), std::abs(share * d[s + 1])});
        }
      for (std::size_t j = 0; j < tried_zero.size(); ++j) {
        const double turn = share * d[static_cast<std::size_t>(2 * unknown_points_) + j];
        tried_zero[j] += turn;
        largest_rad = std::max(largest_rad, std::abs(turn));
      }
      const double tried_sum = sum_of(misfits(tried, tried_zero, nullptr));
      // The negated comparison also rejects a NaN sum.
      if (!(tried_sum <= bound)) return false;
      // Settled: the step vanishes against the network's size, or an almost
      // undamped step no longer lowers the sum.
      result.converged = (largest_m <= 1e-10 * extent && largest_rad <= 1e-12) ||
                         (damping <= 1e-2 && sum - tried_sum <= 1e-14 * sum + 1e-24);
      at = tried;
      zero = tried_zero;
      sum = tried_sum;
      return true;
    };
    // Damped by `damping` times each unknown's own diagonal (Marquardt), or
    // by the largest one alike (Levenberg), which holds back a point free
    // on a circle however little its observations weigh.
    const auto step_of = [&](double damping, bool alike) {
      dense_reference::Matrix A(n, std::vector<double>(n));
      double largest = 1e-12;
      for (std::size_t a = 0; a < n; ++a) {
        for (std::size_t b = 0; b < n; ++b) A[a][b] = N[a * n + b];
        largest = std::max(largest, N[a * n + a]);
      }
      for (std::size_t a = 0; a < n; ++a)
        A[a][a] += damping * (alike ? largest : std::max(N[a * n + a], 1e-12));
      return dense_reference::solve(std::move(A), g);
    };
    // A zero pivot leaves the step without a finite entry.
    const auto finite = [](const std::vector<double>& d) {
      return std::all_of(d.begin(), d.end(), [](double e) { return std::isfinite(e); });
    };
    bool took = false;
    // Damping grows tenfold until a finite step does not raise the sum, giving up at 1e14. On
    // success it is divided by 100 (floor 1e-12), and the loop's own *10 still runs once. For
    // example, success at 1e-3 leaves 1e-4 for the next iteration.
    for (; lambda < 1e14 && !took; lambda *= 10) {
      const std::vector<double> d = step_of(lambda, false);
      if (finite(d) && take(d, 1, lambda, sum)) {
        took = true;
        lambda = std::max(lambda / 100, 1e-12);
      }
    }
    // Where a point is left free (on a circle about the one point it is
    // measured from), the damping of its own small diagonal lets every step
    // swing it far along its circle, and none lowers the sum; a shortened
    // Gauss-Newton step, the free point held back, may still go down: no
    // minimum, where that lowers the sum beyond rounding.
    if (!took) {
      const std::vector<double> d = step_of(1e-12, true);
      // Shares halve from 0.5 down to 1e-12, and each must cut the sum by a relative 1e-10 plus
      // 1e-24.
      for (double share = 0.5; finite(d) && share > 1e-12 && !took; share /= 2)
        took = take(d, share, lambda, (1 - 1e-10) * sum - 1e-24);
      if (took) {
        // A descent exists, so the point is no minimum. Damping resets and iteration goes on.
        result.converged = false;
        lambda = 1e-3;
      }
    }
    // No damping lowers the sum: the start is a minimum to rounding.
    if (!took) result.converged = true;
  }
  // After 150 iterations without settling, converged stays false and the last positions and sum
  // are returned.
  result.at = at;
  result.sum = sum;
  return result;
}

// Index-aligned with net.points. The fit holds known points at these entries, since it never moves
// them.
Positions true_positions(const NoisyNetwork& net) {
  Positions at;
  for (const NoisyNetwork::Point& p : net.points) at.emplace_back(p.x_m, p.y_m);
  return at;
}

// Largest displacement of any point between two position lists indexed alike. `b` needs at least
// as many entries as `a`.
double largest_distance_m(const Positions& a, const Positions& b) {
  double largest = 0;
  for (std::size_t k = 0; k < a.size(); ++k)
    largest = std::max(largest, std::hypot(a[k].first - b[k].first, a[k].second - b[k].second));
  return largest;
}

}  // namespace kelo_test
