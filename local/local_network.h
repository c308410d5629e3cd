#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "local/clusters.h"
#include "local/local_network_errors.h"
#include "local/observation.h"
#include "local/point_data.h"
#include "local/point_id.h"
#include "numerics/lsq/adj_base.h"
#include "numerics/lsq/adj_input_data.h"
#include "numerics/lsq/dense_solver_memory.h"
#include "numerics/matrix/cov_mat.h"
#include "numerics/matrix/mat.h"
#include "numerics/model/observation_data.h"
#include "numerics/sparse/block_diagonal.h"
#include "numerics/sparse/sparse_matrix.h"
#include "numerics/matrix/vec.h"

namespace ZEF_kelo {
namespace local {

class LocalLinearization;

// One local adjustment: the point table, the observation data, the settings,
// the solver and every result. It computes lazily in four stages (revision of
// points, revision of observations, project equations, adjustment); a query
// runs the stages it needs, and whatever changes what a stage rests on drops
// that stage and all later ones.
//
// Units inside the equations and results: corrections and residuals of
// lengths and coordinates in millimetres, of angles and orientations in cc
// (1/10000 gon). Rows, unknowns and result vectors are numbered from 1; row i
// is the i-th active observation in the order of the observation data.
class LocalNetwork {
 public:
  // Why a point left the adjustment; the values are printed by the reports.
  enum rm_points : int {
    rm_missing_xyz = 0,
    rm_missing_xy = 1,
    rm_missing_z = 2,
    rm_singular_xy = 3,
    rm_singular_z = 4,
    rm_huge_cov_xyz = 5,
    rm_huge_cov_xy = 6,
    rm_huge_cov_z = 7,
  };

  // The first stage that update() drops: that stage and all after it.
  // Any value outside 0-3 drops everything, as 0 does.
  enum Update : int {
    update_points = 0,        // revision of points and everything after
    update_observations = 1,  // revision of observations and after
    update_equations = 2,     // project equations and the adjustment
    update_adjustment = 3,    // the adjustment only
  };

  // One unknown of the project equations: its point (for an orientation the
  // station of the stand point), its kind X, Y, Z or R (0 while unset) and,
  // for R only, the stand point, borrowed from the observation data.
  struct neznama_ {
    PointID id;
    char type = 0;
    StandPoint* standpoint = nullptr;
  };

  LocalNetwork();
  LocalNetwork(const LocalNetwork&) = delete;
  LocalNetwork& operator=(const LocalNetwork&) = delete;
  virtual ~LocalNetwork();

  PointData points;
  ObservationData<Observation> observations;
  std::string description;
  std::vector<PointID> removed_points;     // in order of removal, never cleared
  std::vector<rm_points> removed_reasons;  // one per removed point

  // ---- settings: storing a value drops no stage ----

  // A priori standard deviation m0: weights are (m0 / sigma) squared.
  double apriori_m_0() const { return apriori_m_0_; }
  void apriori_m_0(double m0) { apriori_m_0(m0, 0); }
  // The same, read from the input document on line `input_line` (0: from
  // no document), which a failure that blames m0 names.
  void apriori_m_0(double m0, int input_line) {
    apriori_m_0_ = m0;
    apriori_m_0_line_ = input_line;
  }

  // Confidence probability; a value outside 0 < p < 1 throws
  // Exception::string with T_LN_undefined_confidence_level and keeps the old.
  double conf_pr() const { return conf_pr_; }
  void conf_pr(double p);

  // Tolerance of the absolute terms, in millimetres.
  double tol_abs() const { return tol_abs_mm_; }
  void tol_abs(double tol_mm) { tol_abs_mm_ = tol_mm; }

  // Which standard deviation the results use: a priori or a posteriori.
  void set_m_0_apriori() { actual_sigma_ = sigma_apriori; }
  void set_m_0_aposteriori() { actual_sigma_ = sigma_aposteriori; }
  bool m_0_apriori() const { return actual_sigma_ == sigma_apriori; }
  bool m_0_aposteriori() const { return actual_sigma_ == sigma_aposteriori; }

  // Band of the covariance of adjusted unknowns to report, -1 the full
  // matrix; values below -1 are stored as -1.
  int adj_covband() const { return adj_covband_; }
  void set_adj_covband(int band) { adj_covband_ = band < -1 ? -1 : band; }

  // Stored for the host, which decides whether to refine and solve again;
  // negative values are stored as 0. linearization_iterations counts the
  // calls of refine_approx, so that the reports say what happened.
  int max_linearization_iterations() const { return max_linearization_iterations_; }
  void set_max_linearization_iterations(int n) { max_linearization_iterations_ = n < 0 ? 0 : n; }
  int linearization_iterations() const { return linearization_iterations_; }

  // The solver by name, compared exactly: "gso", "svd", "cholesky"; any
  // other name chooses the envelope solver and is stored as "envelope".
  // Drops every stage.
  void set_algorithm(const std::string& name);
  std::string algorithm() const { return algorithm_; }
  bool has_algorithm() const { return has_algorithm_; }

  // Epoch and latitude (radians) mean something only while given.
  void set_epoch(double epoch) {
    epoch_ = epoch;
    has_epoch_ = true;
  }
  double epoch() const { return epoch_; }
  bool has_epoch() const { return has_epoch_; }
  void set_latitude(double latitude_rad) {
    latitude_rad_ = latitude_rad;
    has_latitude_ = true;
  }
  double latitude() const { return latitude_rad_; }
  bool has_latitude() const { return has_latitude_; }

  // A name that the ellipsoid catalogue does not know is stored as "wgs84".
  void set_ellipsoid(const std::string& name);
  std::string ellipsoid() const { return ellipsoid_; }
  bool has_ellipsoid() const { return has_ellipsoid_; }

  // The angle unit of the network; also sets the process-wide unit of
  // observation texts (Observation::gons), so the last call wins for all
  // networks.
  void set_gons();
  void set_degrees();
  bool gons() const { return gons_; }
  bool degrees() const { return !gons_; }

  // Forgets whether algorithm, epoch, latitude and ellipsoid were given;
  // keeps their values and the solver.
  void clear_nullable_data();
  bool correction_to_ellipsoid() const { return has_latitude_ || has_ellipsoid_; }

  // ---- stages ----

  void update(Update level);
  // Records a point whose coordinates the caller has already set unused, and
  // drops every stage.
  void removed(const PointID& id, rm_points reason);
  bool is_adjusted() const { return adjusted_; }
  // The observation (named as observation_context names it) that the last
  // failed stage was working on, where its exception could not carry the
  // name itself (the solver's fixed texts); empty otherwise. Read it after
  // catching the failure.
  const std::string& failure_context() const { return failure_context_; }
  // The input line of the observation that the last failure named, in its
  // text or in failure_context; 0 when it named none or the observation
  // came from no document.
  int failure_line() const { return failure_line_; }

  void revision_points();
  void revision_observations();
  void project_equations();
  // The corrections of the unknowns (millimetres; cc for orientations);
  // runs the adjustment when needed.
  const Vec<>& solve();

  // ---- counts ----

  int sum_points();        // runs the revision of points when needed
  int sum_observations();  // runs the project equations when needed
  int sum_unknowns();      // runs the project equations when needed
  // Observations set passive or never used, of the last revision.
  const std::vector<Observation*>& sum_rejected_observations() const { return rejected_obs_; }

  // Why a point left the adjustment: the catalogue's text (T_LN_rm_...) in
  // the language chosen last; empty for a value outside the enumeration.
  static const char* removal_reason(rm_points reason);
  // Why an observation of sum_rejected_observations() left the adjustment:
  // the text of the cause recorded where it was set passive
  // (passive_cause_text). The same in every language, like the point
  // identifiers it quotes.
  std::string rejection_reason(const Observation& observation) const;

  // ---- queries on the project equations (they do not build them) ----

  // A row or unknown number outside the equations built is refused with
  // Exception::matvec (bad dimension).

  // The observation of row i, borrowed from the observation data.
  Observation* ptr_obs(int i) const;
  // Absolute term of row i as linearised, millimetres or cc.
  double rhs(int i) const;
  char unknown_type(int i) const { return unknown(i).type; }
  PointID unknown_pointid(int i) const { return unknown(i).id; }
  // The stand point of an orientation unknown (borrowed), null otherwise.
  StandPoint* unknown_standpoint(int i) const { return unknown(i).standpoint; }
  int min_n() const { return static_cast<int>(constrained_.size()); }
  bool connected_network() const { return connected_; }
  // The envelope solver's input data, owned by the network; null while
  // another solver is chosen or no equations were handed to it.
  const AdjInputData* getAdjInputData() const;

  // The absolute term of row i when its displacement exceeds tol_abs, else 0.
  double test_abs_term(int i);
  // Builds the equations when needed.
  bool huge_abs_terms();
  // Both exports build the equations when needed and give the rows as
  // linearised (not decorrelated).
  void project_equations(std::ostream& out);
  void project_equations(Mat<>& A, Vec<>& b, Vec<>& w);

  // ---- queries on the solver (call them on an adjusted network) ----

  double qxx(int i, int j);
  // qxx of each pair in turn, values[k] for pairs[k]: the numbers of those
  // calls. The envelope solver works out together those it cannot read
  // directly (a band of covariances in the document's order lies far
  // outside it) and answers without a call per pair; part_ends (one past
  // each part's last pair) splits the pairs into the parts among which it
  // weighs how to work each one out, see AdjEnvelope::announced_q_xx.
  void qxx(const std::vector<std::pair<int, int>>& pairs, const std::vector<std::size_t>& part_ends,
           std::vector<double>& values);
  bool lindep(int i);
  double cond();

  // ---- results; these run the adjustment when needed ----

  const Vec<>& residuals();  // mm or cc, in the space of the observations
  double trans_VWV();
  int degrees_of_freedom();
  double m_0_aposteriori_value();
  double m_0();  // the standard deviation in use
  double conf_int_coef();
  double unknown_stdev(int i);
  double stdev_res(int i);
  double studentized_residual(int i);
  // The decrease of trans_VWV() when observation i is left out and the rest
  // of its cluster keep their covariance: r^2 / wcoef_res for an observation
  // correlated with no other, (P v)_i^2 / (P Q_vv P)_ii in a correlated
  // cluster of weight matrix P; not a number where no decrease can be told.
  double left_out_decrease(int i);
  // The network defect. A singular system takes out the points that an
  // undetermined motion moves while every datum coordinate stays in place
  // (each point's xy or height, as the motion moves it) and tries again.
  int null_space();

  // ---- results read without running the adjustment ----

  double weight_obs(int i) const;  // (m0 / sigma)^2, m0 a priori
  double stdev_obs(int i) const;
  double wcoef_res(int i) const;
  double obs_control(int i);
  // Semi-axes in millimetres, bearing of the major axis in radians from x
  // towards y, in [0, pi).
  void std_error_ellipse(const PointID& id, double& a_mm, double& b_mm, double& alpha_rad);
  // Moves the approximate values by the corrections, counts one more
  // linearisation iteration and drops the equations.
  void refine_approx();
  // Sets passive every observation whose absolute term is too large.
  void remove_huge_abs_terms();

  // ---- text tables of the reports ----

  static int maxw_id() { return 12; }
  static int maxw_obs() { return 4; }

  // ---- handedness of coordinates and angles ----

  // Bearings, orientations and azimuths hold only where the angles turn the
  // way the axes do. The network brings an inconsistent frame into its
  // mirror image itself when it revises its points (the first stage of any
  // query), and holds it so: every y, observed y and dy then carries the
  // sign that y_sign() undoes. The approximate step (Acord2) works in such a
  // frame whichever way the network is held.
  bool consistent() const;
  // The sign that gives the document's own y from a y the point table holds
  // now (and from an observed y or dy): -1 while it holds the mirror image.
  // The reports write the document's frame with it.
  double y_sign() const { return points.held_mirrored() ? -1.0 : 1.0; }
  // Holds an inconsistent network in its mirror image; nothing when it is
  // held so already, so a host may call it at any time, also twice.
  void remove_inconsistency();
  // Gives the host the y of its input back. The stages stay valid, and
  // whatever reads them together with the point table (every stage, every
  // result that runs the adjustment, qxx, std_error_ellipse, test_abs_term,
  // refine_approx and so every report) holds the network in its mirror image
  // again first: call it again after them to read the y of the input.
  void return_inconsistency();

  // ---- the input document written back (local_network_updated_xml.cpp) ----

  std::string updated_xml() const;
  void updated_xml_covmat(std::string& out, const CovMat<>& C, bool always) const;
  std::string angular_fmt(const Observation* observation, int sign_mode, int decimals) const;

 private:
  enum ActualSigma : int { sigma_apriori = 0, sigma_aposteriori = 1 };

  const neznama_& unknown(int i) const;
  // The stages and the results are computed in the frame where bearings
  // hold; after return_inconsistency() the point table is brought back
  // into it before anything reads them together.
  void hold_computed_frame_() { remove_inconsistency(); }
  void build_equations_();
  void prepareProjectEquations();
  bool singular_coords();
  void hand_over_to_solver_();
  // The design matrix as linearised, wherever it is held; null before the
  // first build.
  const SparseMatrix<>* design_matrix_() const;
  // The covariance of a cluster's active observations divided by the a
  // priori m0 squared: the scale of unit weight.
  CovMat<> unit_weight_cov_(const Cluster<Observation>& cluster) const;
  // The Cholesky factor of that covariance; a refusal records the cluster's
  // first active observation as the failure context.
  CovMat<> cluster_cholesky_(const Cluster<Observation>& cluster);
  bool dense_solver_() const { return solver_ && !envelope_solver_; }
  // Which dense solver is chosen (read while one is).
  DenseSolver dense_kind_() const;
  // The refusal of a network too large for the dense solver chosen, with
  // the numbers of observations and unknowns.
  std::string too_large_for_dense_solver_() const;
  void vyrovnani_();
  void analyse_results_();
  // Refuses a sum of squares or an m0 that is not finite, naming the
  // observation of the largest absolute term, the likeliest cause.
  void check_finite_results_();
  // The first active observation whose observed value, in the units of its
  // row (mm, cc) and weighted as in the sum of squares, has a square beyond
  // the largest double; null when there is none.
  const Observation* too_large_observed_value_() const;
  // Throws the failure of a number that is not finite: naming the
  // observation with too large an observed value when there is one, else
  // `named` after the label (none when null), else nothing.
  [[noreturn]] void throw_not_finite_(const char* failure, const char* label,
                                      const Observation* named);
  // Throws the text of a row that the linearisation refused, naming the
  // observation concerned: for a line of no length in the plane, the first
  // active distance along it, whose length is the one that is zero, else
  // the observation of the row.
  [[noreturn]] void refuse_row_(const std::string& text, const Observation& obs,
                                const LocalLinearization& linearization);
  AdjBase<>& solver_checked_();

  // A point to set aside, and whether its height (else its plane position).
  using SetAside = std::pair<PointID, bool>;
  // The points that the null space of the decorrelated design matrix moves
  // once the datum's columns are held, each named once, in the unknowns'
  // order; empty where it moves none. The same whatever the solver.
  // `decided` false: the normal equations that propose the motions lost
  // the digits that decide them, and the points are what they propose.
  struct Undetermined {
    std::vector<SetAside> points;
    bool decided = true;
  };
  Undetermined undetermined_points_() const;
  // The points of the unknowns that the solver marks dependent: all of
  // them without a datum, else the first.
  std::vector<SetAside> first_dependent_points_();
  // The covariance of every cluster with active observations at unit
  // weight, block by block in the order of the rows.
  std::unique_ptr<BlockDiagonal<>> unit_weight_covariance_() const;

  // settings
  double apriori_m_0_ = 10;
  int apriori_m_0_line_ = 0;
  double conf_pr_ = 0.95;
  double tol_abs_mm_ = 1000;
  int actual_sigma_ = sigma_aposteriori;
  int adj_covband_ = -1;
  int max_linearization_iterations_ = 5;
  int linearization_iterations_ = 0;
  std::string algorithm_;
  bool has_algorithm_ = false;
  double epoch_ = 0;
  bool has_epoch_ = false;
  double latitude_rad_ = 0;
  bool has_latitude_ = false;
  std::string ellipsoid_;
  bool has_ellipsoid_ = false;
  bool gons_ = true;

  // solver and its input
  std::unique_ptr<AdjBase<>> solver_;
  bool envelope_solver_ = false;
  AdjInputData input_data_;

  // stages
  bool points_revised_ = false;
  bool observations_revised_ = false;
  bool equations_built_ = false;
  bool adjusted_ = false;

  int points_count_ = 0;
  int observations_count_ = 0;
  int unknowns_count_ = 0;
  std::vector<Observation*> active_obs_;  // borrowed, in row order
  std::vector<Observation*> rejected_obs_;
  std::vector<PointID> set_aside_points_;
  std::vector<neznama_> unknowns_list_;

  // equations
  std::unique_ptr<SparseMatrix<>> sparse_;  // held while a dense solver is used
  Mat<> dense_A_;                           // decorrelated; built for the dense solvers only
  Vec<> dense_rhs_;                         // decorrelated
  Vec<> rhs_;                               // as linearised
  bool connected_ = false;
  bool huge_abs_terms_ = false;
  std::vector<int> constrained_;
  // Of the decorrelated design matrix, for the test of singular points: the
  // sum of squares of each column and, at the x unknown of each point, the
  // sum of products of its x and y columns (indexes are unknown numbers).
  std::vector<double> column_squares_;
  std::vector<double> xy_products_;

  // results
  Vec<> residuals_;
  Vec<> stdev_obs_;
  Vec<> wcoef_res_;
  // Of the observation control, taken from q_bb with the two above: each
  // q_bb costs a walk of the envelope.
  Vec<> obs_control_;
  double vwv_ = 0;

  std::string failure_context_;
  int failure_line_ = 0;
};

}  // namespace local
}  // namespace ZEF_kelo
