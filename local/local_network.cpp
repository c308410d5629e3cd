/*
 * Implements the settings, stage bookkeeping, index-checked queries and solver access of
 * LocalNetwork. Each setter that changes what a stage rests on calls update(), which clears the
 * flag of the stage it names and of every later stage, so the next query rebuilds from there. The
 * row and unknown queries build nothing: they check a 1-based index against what was last built.
 * The covariance queries first bring the point table back into the frame where bearings hold, then
 * ask the chosen solver, which must already exist.
 */
#include "local/local_network.h"

#include "local/consistent_frame.h"
#include "local/kelo_language.h"
#include "local/observation_kinds.h"
#include "numerics/lsq/adj_chol_dec.h"
#include "numerics/lsq/adj_envelope.h"
#include "numerics/lsq/adj_gso.h"
#include "numerics/lsq/adj_svd.h"
#include "numerics/geodesy/ellipsoid.h"
#include "numerics/core/exception.h"

namespace ZEF_kelo {
namespace local {

namespace {

const char* const bad_row = "LocalNetwork: row number outside the project equations";
const char* const bad_unknown = "LocalNetwork: unknown number outside the project equations";

// Only 1..n passes, so while nothing is built (n 0) every index is refused; with n 3, both 0 and 4
// throw.
void check_index(int i, int n, const char* text) {
  if (i < 1 || i > n) throw Exception::matvec(Exception::matvec::BadDimension, text);
}

}  // namespace

LocalNetwork::LocalNetwork() = default;
LocalNetwork::~LocalNetwork() = default;

void LocalNetwork::conf_pr(double p) {
  // Written so that NaN is refused too.
  if (!(p > 0 && p < 1)) throw Exception::string(T_LN_undefined_confidence_level);
  conf_pr_ = p;
}

void LocalNetwork::set_algorithm(const std::string& name) {
  std::unique_ptr<AdjBase<>> solver;
  if (name == "gso") {
    solver = std::make_unique<AdjGSO<>>();
  } else if (name == "svd") {
    solver = std::make_unique<AdjSVD<>>();
  } else if (name == "cholesky") {
    solver = std::make_unique<AdjCholDec<>>();
  } else {
    solver = std::make_unique<AdjEnvelope<>>();
  }
  // The envelope solver is recognised by its dynamic type, so any unrecognised name, "GSO" in
  // capitals included, is stored as "envelope".
  envelope_solver_ = dynamic_cast<AdjEnvelope<>*>(solver.get()) != nullptr;
  algorithm_ = envelope_solver_ ? "envelope" : name;
  has_algorithm_ = true;
  solver_ = std::move(solver);
  // The input of an earlier envelope solver describes equations that are no
  // longer built; nobody may read them as the current ones.
  AdjInputData empty;
  // Swapping with a local empty object clears input_data_ even when the new solver is the envelope
  // solver again.
  input_data_.swap(&empty);
  // A new solver drops every stage, so the next query builds the equations again for it.
  update(update_points);
}

void LocalNetwork::set_ellipsoid(const std::string& name) {
  ellipsoid_ = ZEF_kelo::ellipsoid(name.c_str()) != ellipsoid_none ? name : std::string("wgs84");
  has_ellipsoid_ = true;
}

void LocalNetwork::set_gons() {
  gons_ = true;
  Observation::gons = true;
}

void LocalNetwork::set_degrees() {
  gons_ = false;
  Observation::gons = false;
}

void LocalNetwork::clear_nullable_data() {
  has_algorithm_ = false;
  has_epoch_ = false;
  has_latitude_ = false;
  has_ellipsoid_ = false;
}

void LocalNetwork::update(Update level) {
  switch (level) {
    case update_adjustment:
      adjusted_ = false;
      break;
    case update_equations:
      equations_built_ = adjusted_ = false;
      break;
    case update_observations:
      observations_revised_ = equations_built_ = adjusted_ = false;
      break;
    // update_points and any value outside the enumeration both land here and clear all four flags.
    default:
      points_revised_ = observations_revised_ = equations_built_ = adjusted_ = false;
      break;
  }
}

void LocalNetwork::removed(const PointID& id, rm_points reason) {
  removed_points.push_back(id);
  removed_reasons.push_back(reason);
  update(update_points);
}

int LocalNetwork::sum_points() {
  // The revision runs first so that the count is never taken from a stale revision.
  revision_points();
  return points_count_;
}

int LocalNetwork::sum_observations() {
  project_equations();
  return observations_count_;
}

int LocalNetwork::sum_unknowns() {
  project_equations();
  return unknowns_count_;
}

Observation* LocalNetwork::ptr_obs(int i) const {
  check_index(i, static_cast<int>(active_obs_.size()), bad_row);
  // Rows are numbered from 1 and the vector from 0, so row i is element i - 1.
  return active_obs_[static_cast<std::size_t>(i - 1)];
}

double LocalNetwork::rhs(int i) const {
  check_index(i, rhs_.dim(), bad_row);
  return rhs_(i);
}

const LocalNetwork::neznama_& LocalNetwork::unknown(int i) const {
  check_index(i, static_cast<int>(unknowns_list_.size()), bad_unknown);
  return unknowns_list_[static_cast<std::size_t>(i - 1)];
}

double LocalNetwork::stdev_obs(int i) const {
  check_index(i, stdev_obs_.dim(), bad_row);
  return stdev_obs_(i);
}

double LocalNetwork::wcoef_res(int i) const {
  check_index(i, wcoef_res_.dim(), bad_row);
  return wcoef_res_(i);
}

const AdjInputData* LocalNetwork::getAdjInputData() const {
  // Null also after set_algorithm() has cleared the input, until equations are handed over again.
  if (!envelope_solver_ || input_data_.mat() == nullptr) return nullptr;
  return &input_data_;
}

AdjBase<>& LocalNetwork::solver_checked_() {
  if (!solver_) throw Exception::string(network_unknown_algorithm);
  return *solver_;
}

// A covariance of a y with an x or a z changes sign with the frame: it is
// given for the frame that the point table holds as it returns.
double LocalNetwork::qxx(int i, int j) {
  // The sign of a y covariance depends on the frame held, so the frame is restored before the
  // solver is read.
  hold_computed_frame_();
  return solver_checked_().q_xx(i, j);
}
void LocalNetwork::qxx(const std::vector<std::pair<int, int>>& pairs,
                       const std::vector<std::size_t>& part_ends, std::vector<double>& values) {
  hold_computed_frame_();
  AdjBase<>& solver = solver_checked_();
  // The envelope solver answers the whole batch using part_ends. The dense solvers ignore
  // part_ends and answer one q_xx call per pair.
  if (envelope_solver_) {
    static_cast<AdjEnvelope<>&>(solver).announced_q_xx(pairs, part_ends, values);
    return;
  }
  values.resize(pairs.size());
  for (std::size_t k = 0; k < pairs.size(); ++k)
    values[k] = solver.q_xx(pairs[k].first, pairs[k].second);
}
bool LocalNetwork::lindep(int i) { return solver_checked_().lindep(i); }
double LocalNetwork::cond() { return solver_checked_().cond(); }

bool LocalNetwork::consistent() const { return consistent_frame(points); }

void LocalNetwork::remove_inconsistency() {
  // Mirrors only while the bearings fail to hold, so a second call finds them holding and changes
  // nothing.
  if (!bearings_hold(points)) change_y_signs(points, observations);
}

void LocalNetwork::return_inconsistency() {
  // Acts only while the mirror image is held, so calling it twice does not mirror the network back
  // again.
  if (points.held_mirrored()) change_y_signs(points, observations);
}

}  // namespace local
}  // namespace ZEF_kelo
