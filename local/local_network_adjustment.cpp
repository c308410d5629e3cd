// The fourth stage of the network: the adjustment loop with the screening
// of indeterminable points, and the analysis of its results.
#include <cmath>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "local/clusters.h"
#include "local/kelo_language.h"
#include "local/local_network.h"
#include "local/measured_cofactors.h"
#include "local/observation_context.h"
#include "numerics/lsq/adj.h"
#include "numerics/matrix/band_factor.h"
#include "numerics/geodesy/angle_units.h"
#include "numerics/core/exception.h"
#include "numerics/core/matvec_texts.h"
#include "numerics/geodesy/statistics.h"

namespace ZEF_kelo {
namespace local {

namespace {

// A free coordinate whose standard deviation exceeds this many millimetres
// cannot be determined by the observations: its point is taken out.
constexpr double huge_stdev_mm = 10000;

// The observation control in percent, from the cofactor of the observation.
double observation_control(double qbb) { return 100 * std::abs(1 - std::sqrt(qbb)); }

// Whether a solver refused because the rounding of the design matrix may
// move the least norm beyond a unit of an unknown, or a standard deviation
// beyond 1 %.
bool least_norm_below_rounding(const std::string& cause) {
  return cause == MatvecText::chol_least_norm_below_rounding ||
         cause == MatvecText::envelope_least_norm_below_rounding ||
         cause == MatvecText::gso_least_norm_below_rounding ||
         cause == MatvecText::svd_least_norm_below_rounding ||
         cause == MatvecText::chol_cofactors_below_rounding ||
         cause == MatvecText::envelope_cofactors_below_rounding ||
         cause == MatvecText::gso_cofactors_below_rounding ||
         cause == MatvecText::svd_cofactors_below_rounding;
}

// The cluster that holds the solver's row i, the rows of the clusters before
// it in `offset`; null where none does.
template <class Clusters>
auto cluster_of_row(const Clusters& clusters, int i, int& offset)
    -> decltype(clusters.begin()->get()) {
  offset = 0;
  for (const auto& cluster : clusters) {
    if (i <= offset) break;
    const int n = cluster->activeObs();
    if (i <= offset + n) return cluster.get();
    offset += n;
  }
  return nullptr;
}

}  // namespace

void LocalNetwork::vyrovnani_() {
  hold_computed_frame_();
  if (adjusted_) return;
  failure_context_.clear();
  failure_line_ = 0;
  try {
    do {
      project_equations();
      if (unknowns_count_ == 0) throw Exception::string(T_KeLo_No_unknowns_defined);
      if (observations_count_ == 0) throw Exception::string(T_KeLo_No_observations_available);
      if (points_count_ == 0) throw Exception::string(T_KeLo_No_points_available);
      adjusted_ = true;

      // Every removal drops the adjusted flag; the pass still screens the
      // remaining points with the same solution.
      for (auto& entry : points) {
        LocalPoint& p = entry.second;
        if (!p.free_xy() && !p.free_z()) continue;
        auto stdev = [&](int index) {
          return index == 0 ? 0.0 : apriori_m_0_ * std::sqrt(solver_->q_xx(index, index));
        };
        const double sx = stdev(p.index_x());
        const double sy = stdev(p.index_y());
        const double sz = stdev(p.index_z());
        const bool huge_xy = sx > huge_stdev_mm || sy > huge_stdev_mm;
        const bool huge_z = sz > huge_stdev_mm;
        if (huge_xy && huge_z) {
          p.set_unused_xy();
          p.set_unused_z();
          removed(entry.first, rm_huge_cov_xyz);
        } else if (huge_xy) {
          p.set_unused_xy();
          removed(entry.first, rm_huge_cov_xy);
        } else if (huge_z) {
          p.set_unused_z();
          removed(entry.first, rm_huge_cov_z);
        }
      }
    } while (!adjusted_);
    analyse_results_();
  } catch (const std::bad_alloc&) {
    // What a dense solver makes after its matrix, where the memory that
    // was there before it began is taken meanwhile.
    adjusted_ = false;
    if (!dense_solver_()) throw;
    throw Exception::string(too_large_for_dense_solver_());
  } catch (...) {
    // Whatever failed, no result of this adjustment may be read as current.
    adjusted_ = false;
    throw;
  }
}

void LocalNetwork::analyse_results_() {
  const int m = observations_count_;
  residuals_ = solver_->residuals();
  // The envelope solver gives its residuals and VWV as measured; the dense
  // solvers answer for the decorrelated observations: VWV is the sum of
  // their squares, and each cluster's residuals are correlated again
  // (r = G r', G the Cholesky factor of its covariance).
  vwv_ = envelope_solver_ ? solver_->sum_of_squares() : residuals_.dot(residuals_);
  std::vector<double> q(static_cast<std::size_t>(m));
  int offset = 0;
  for (const auto& cluster : observations.clusters) {
    const int n = cluster->activeObs();
    if (n == 0) continue;
    const CovMat<> C = unit_weight_cov_(*cluster);
    CovMat<> G;
    if (!envelope_solver_ || C.bandWidth() > 0) {
      G = C;
      Adj::choldec(G);
    }
    if (!envelope_solver_) band_factor_multiply(G, residuals_.begin() + offset);
    measured_q_bb(*solver_, C, G, offset, q.data() + offset);
    offset += n;
  }

  check_finite_results_();
  const double ratio = m_0() / apriori_m_0_;
  stdev_obs_.reset(m);
  wcoef_res_.reset(m);
  obs_control_.reset(m);
  for (int i = 1; i <= m; ++i) {
    const double qbb = q[static_cast<std::size_t>(i - 1)];
    stdev_obs_(i) = ratio * std::sqrt(qbb) * ptr_obs(i)->stdDev();
    const double w = (1 - qbb) / weight_obs(i);
    wcoef_res_(i) = w >= 0 ? w : 0;  // also for not a number
    obs_control_(i) = observation_control(qbb);
  }
}

void LocalNetwork::check_finite_results_() {
  const bool squares = !std::isfinite(vwv_);
  if (!squares && std::isfinite(m_0())) return;
  int largest = 0;
  for (int i = 1; i <= observations_count_; ++i)
    if (largest == 0 || !(std::abs(rhs(i)) <= std::abs(rhs(largest)))) largest = i;
  throw_not_finite_(squares ? network_not_finite_sum_of_squares : network_not_finite_m0,
                    squares ? network_largest_absolute_term : nullptr,
                    largest == 0 ? nullptr : ptr_obs(largest));
}

const Observation* LocalNetwork::too_large_observed_value_() const {
  for (const Observation* obs : active_obs_) {
    const double in_row_units = obs->value() * (obs->angular() ? units::cc_per_rad : 1000);
    const double weighted = in_row_units * (apriori_m_0_ / obs->stdDev());
    if (!std::isfinite(weighted * weighted)) return obs;
  }
  return nullptr;
}

void LocalNetwork::throw_not_finite_(const char* failure, const char* label,
                                     const Observation* named) {
  if (const Observation* too_large = too_large_observed_value_()) {
    failure_line_ = too_large->input_line();
    throw Exception::string(
        with_context(std::string(failure) + "; " + network_observed_value_too_large, *too_large));
  }
  if (named == nullptr) throw Exception::string(failure);
  failure_line_ = named->input_line();
  const std::string text = label == nullptr ? failure : std::string(failure) + "; " + label;
  throw Exception::string(with_context(text, *named));
}

const Vec<>& LocalNetwork::solve() {
  vyrovnani_();
  return solver_->unknowns();
}

const Vec<>& LocalNetwork::residuals() {
  vyrovnani_();
  return residuals_;
}

double LocalNetwork::trans_VWV() {
  vyrovnani_();
  return vwv_;
}

int LocalNetwork::degrees_of_freedom() {
  vyrovnani_();
  return observations_count_ - unknowns_count_ + solver_->defect();
}

double LocalNetwork::m_0_aposteriori_value() {
  const int dof = degrees_of_freedom();
  return dof > 0 ? std::sqrt(trans_VWV() / dof) : 0;
}

double LocalNetwork::m_0() {
  if (actual_sigma_ == sigma_apriori) return apriori_m_0_;
  if (actual_sigma_ == sigma_aposteriori) return m_0_aposteriori_value();
  throw Exception::string(T_LN_undefined_type_of_actual_sigma);
}

double LocalNetwork::conf_int_coef() {
  const double p = (1 - conf_pr_) / 2;
  if (actual_sigma_ == sigma_apriori) return Normal(p);
  if (actual_sigma_ == sigma_aposteriori) {
    const int dof = degrees_of_freedom();
    return dof > 0 ? Student(p, dof) : 0;
  }
  throw Exception::string(T_LN_undefined_type_of_actual_sigma);
}

double LocalNetwork::unknown_stdev(int i) {
  vyrovnani_();
  return m_0() * std::sqrt(solver_->q_xx(i, i));
}

double LocalNetwork::stdev_res(int i) {
  vyrovnani_();
  return m_0() * std::sqrt(std::abs(wcoef_res(i)));
}

double LocalNetwork::studentized_residual(int i) {
  const double s = stdev_res(i);
  return s > 0 ? residuals()(i) / s : 0;
}

double LocalNetwork::left_out_decrease(int i) {
  vyrovnani_();
  int offset = 0;
  if (const auto* cluster = cluster_of_row(observations.clusters, i, offset)) {
    const CovMat<> C = unit_weight_cov_(*cluster);
    if (correlated_in_cluster(C, i - offset)) {
      CovMat<> G = C;
      Adj::choldec(G);
      return decrease_in_cluster(*solver_, G, offset, residuals_.begin() + offset, i - offset);
    }
  }
  // r^2 / w as the square of r / sqrt(w): an observation with a huge
  // residual and a weight coefficient as huge overflows r^2 alone, while
  // its share of vwv is a plain number.
  const double share = residuals_(i) / std::sqrt(wcoef_res(i));
  return share * share;
}

int LocalNetwork::null_space() {
  for (;;) {
    try {
      vyrovnani_();
      return solver_->defect();
    } catch (const Exception::matvec& e) {
      // A least norm below the rounding of the design matrix: no point is
      // set aside for it, and the solver's text says so whole.
      if (least_norm_below_rounding(e.what())) throw;
      // Only a singular system of equations that are built is mended here.
      if (e.code != Exception::matvec::Singular || !equations_built_) throw;
      // The same points for every solver, read from the null space. Where
      // it finds every point determined and a solver of the normal
      // equations or of Gram-Schmidt still refuses the datum, the solver has
      // lost the digits that decide (its tolerance or the squared
      // condition): no point is set aside for that, nor where the null
      // space itself is in doubt. The singular value solver's own first
      // dependent unknown decides only for it.
      const Undetermined found = undetermined_points_();
      std::vector<SetAside> aside = found.points;
      if (algorithm_ != "svd" && (!found.decided || aside.empty())) {
        if (algorithm_ == "gso") throw Exception::string(network_gram_schmidt_undecided);
        if (!found.decided) throw Exception::string(network_normal_equations_in_doubt);
        // The solver decided the defect and only its cofactors lack the
        // digits: the Gram-Schmidt solver may lack them too.
        const std::string cause = e.what();
        const bool lost_digits = cause == MatvecText::envelope_lost_digits ||
                                 cause == MatvecText::chol_lost_digits ||
                                 cause == MatvecText::envelope_least_norm_lost_digits;
        throw Exception::string(lost_digits ? network_normal_equations_lost_digits
                                            : network_normal_equations_undecided);
      }
      if (aside.empty()) aside = first_dependent_points_();
      if (aside.empty()) return solver_->defect();

      for (const auto& [id, height] : aside) {
        const auto found = points.find(id);
        if (found == points.end()) throw;
        LocalPoint& p = found->second;
        if (height ? !p.active_z() : !p.active_xy()) continue;  // taken out already
        if (height) {
          p.set_unused_z();
          removed(id, rm_singular_z);
        } else {
          p.set_unused_xy();
          removed(id, rm_singular_xy);
        }
      }
    }
  }
}

double LocalNetwork::weight_obs(int i) const {
  const double sigma = ptr_obs(i)->stdDev();
  const double r = apriori_m_0_ / sigma;
  return r * r;
}

double LocalNetwork::obs_control(int i) {
  // Kept only for the adjustment that is current; otherwise the solver
  // answers as it stands.
  if (adjusted_ && i >= 1 && i <= obs_control_.dim()) return obs_control_(i);
  AdjBase<>& solver = solver_checked_();
  int offset = 0;
  if (const auto* cluster = cluster_of_row(observations.clusters, i, offset)) {
    std::vector<double> q(static_cast<std::size_t>(cluster->activeObs()));
    measured_q_bb(solver, unit_weight_cov_(*cluster), offset, q.data());
    return observation_control(q[static_cast<std::size_t>(i - offset - 1)]);
  }
  return observation_control(solver.q_bb(i, i));
}

void LocalNetwork::std_error_ellipse(const PointID& id, double& a_mm, double& b_mm,
                                     double& alpha_rad) {
  hold_computed_frame_();  // alpha counts towards the y the table holds
  const auto found = points.find(id);
  if (found == points.end() || found->second.index_x() == 0 || found->second.index_y() == 0)
    throw Exception::matvec(Exception::matvec::BadDimension,
                            "LocalNetwork::std_error_ellipse: the point has no xy unknowns");
  const int ix = found->second.index_x();
  const int iy = found->second.index_y();
  AdjBase<>& solver = solver_checked_();
  const double qyy = solver.q_xx(iy, iy);
  const double qyx = solver.q_xx(iy, ix);
  const double qxx = solver.q_xx(ix, ix);
  const double dq = qxx - qyy;
  const double h = std::sqrt(dq * dq + 4 * qyx * qyx);
  double e2 = (qyy + qxx - h) / 2;
  if (e2 < 0) e2 = 0;
  const double m = m_0();
  a_mm = m * std::sqrt(e2 + h);
  b_mm = m * std::sqrt(e2);
  if (h == 0) {
    alpha_rad = 0;
  } else {
    alpha_rad = std::atan2(2 * qyx, dq) / 2;
    if (alpha_rad < 0) alpha_rad += units::pi;
  }
}

void LocalNetwork::refine_approx() {
  const Vec<> u = solve();
  for (int i = 1; i <= unknowns_count_; ++i) {
    const neznama_& unknown = unknowns_list_[static_cast<std::size_t>(i - 1)];
    if (unknown.type == 'R') {
      StandPoint* sp = unknown.standpoint;
      const double gon = sp->orientation() * units::gon_per_rad + u(i) / 10000;
      if (!std::isfinite(gon * units::rad_per_gon))
        throw Exception::string(std::string(network_not_finite_orientation) + ": obs from=\"" +
                                sp->station.str() + '"');
      sp->set_orientation(gon * units::rad_per_gon);
      continue;
    }
    if (unknown.type != 'X' && unknown.type != 'Z') continue;  // y goes with x
    const auto found = points.find(unknown.id);
    if (found == points.end()) continue;
    LocalPoint& p = found->second;
    auto finite = [&](double value) {
      if (!std::isfinite(value))
        throw Exception::string(std::string(network_not_finite_coordinates) + ": point id=\"" +
                                unknown.id.str() + '"');
      return value;
    };
    if (unknown.type == 'X')
      p.set_xy(finite(p.x() + u(i) / 1000),
               finite(p.y() + (p.index_y() != 0 ? u(p.index_y()) / 1000 : 0)));
    else
      p.set_z(finite(p.z() + u(i) / 1000));
  }
  ++linearization_iterations_;
  update(update_equations);
}

void LocalNetwork::remove_huge_abs_terms() {
  if (!huge_abs_terms()) return;
  for (int i = 1; i <= observations_count_; ++i)
    if (test_abs_term(i) != 0)
      ptr_obs(i)->set_passive({PassiveReason::huge_absolute_term, NamedPoint::none});
  update(update_observations);
}

}  // namespace local
}  // namespace ZEF_kelo
