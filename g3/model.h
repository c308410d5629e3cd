#pragma once

#include <list>
#include <memory>
#include <ostream>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "g3/observation.h"
#include "g3/point.h"
#include "g3/rounded_variance.h"
#include "g3/set_aside.h"
#include "numerics/geodesy/e_3.h"
#include "numerics/geodesy/ellipsoid.h"
#include "numerics/lsq/adj.h"
#include "numerics/lsq/adj_input_data.h"
#include "numerics/matrix/vec.h"
#include "numerics/model/model.h"
#include "numerics/model/point_base.h"
#include "numerics/sparse/sparse_matrix.h"

namespace ZEF_kelo {
namespace g3 {

// The global three-dimensional model: its points, and through the generic
// base (obs) its clusters of observations. It adjusts in five lazy stages,
// each running the one before it when that is not done:
//   1 init          approximate positions and heights from the observations
//   2 parameters    the states of the N, E, U unknowns of every point
//   3 observations  the revision: usable observations, unknowns, counts
//   4 linearization the project equations handed to the solver front adj
//   5 adjustment    the corrections of the parameters and the figures
// Changing points, observations or settings drops no stage by itself: call
// reset() or reset_parameters() after a change.
class Model : public ZEF_kelo::Model<Observation> {
 public:
  // An observation that left the adjustment, with the right-hand sides
  // (millimetres or cc) of its rows, or for a line of sight along the
  // vertical the horizontal distance (millimetres) of the target from the
  // stand point's vertical line.
  struct Rejected {
    // A right-hand side beyond tol_abs.
    static constexpr int rhs = 0;
    // The target lies on the vertical line of the stand point, where the
    // bearing of an angle, azimuth or zenith angle has no derivative.
    static constexpr int no_horizontal_distance = 1;

    int criterion = rhs;
    Observation* observation = nullptr;  // borrowed: its cluster owns it
    double data[3] = {0, 0, 0};          // one per component
  };

  Model();
  virtual ~Model();

  // The point of that name, made and put in when there is none; never null.
  // The model keeps owning it.
  Point* get_point(const std::string& name);

  // Settings, only stored: they drop no stage. Each throws
  // Exception::string for a value that the usable_ test refuses.
  void set_tol_abs(double mm);
  void set_apriori_sd(double sd);
  // A rejection limit is a number not below 0 (infinity rejects nothing).
  static bool usable_tol_abs(double mm) { return mm >= 0; }
  // The covariances are divided by the square of the a priori standard
  // deviation: it must be a positive normal number.
  static bool usable_apriori_sd(double sd);
  void set_conf_level(double level) { conf_level = level; }
  void set_angular_units_gons() { angular_gons = true; }
  void set_angular_units_degrees() { angular_gons = false; }

  // Stage control: state_ is the number of the last stage done (0..5).
  void next_state_(int s) { state_ = s + 1; }
  void reset() { state_ = 0; }
  void reset_parameters() {
    if (state_ > 1) state_ = 1;
  }
  bool check_init() const { return state_ > 0; }
  bool check_parameters() const { return state_ > 1; }
  bool check_observations() const { return state_ > 2; }
  bool check_linearization() const { return state_ > 3; }
  bool check_adjustment() const { return state_ > 4; }

  void update_init();
  void update_parameters();
  void update_observations();
  void update_linearization();
  // Adds the solution to the corrections once: a model already adjusted
  // returns at once.
  void update_adjustment();

  // Makes the observation inactive and lists it in set_aside_obs.
  void set_aside(Observation* obs, SetAsideReason reason);

  // Lists p among the unknowns; a free or constrained p gets the next
  // unknown number, any other a mark (index 1, index() still 0).
  void update_index(Parameter& p);

  // Whether the observation can enter the adjustment (a failed test makes
  // it inactive); a usable one is listed and counted.
  bool revision(Distance* obs);
  bool revision(ZenithAngle* obs);
  bool revision(Azimuth* obs);
  bool revision(HeightDiff* obs);
  bool revision(Height* obs);
  bool revision(Angle* obs);
  bool revision(Vector* obs);
  bool revision(XYZ* obs);

  // The rows of the observation in the current pass's project equations:
  // coefficients in mm (cc per mm for angles), right-hand sides in mm or cc.
  void linearization(Distance* obs);
  void linearization(ZenithAngle* obs);
  void linearization(Azimuth* obs);
  void linearization(HeightDiff* obs);
  void linearization(Height* obs);
  void linearization(Angle* obs);
  void linearization(Vector* obs);
  void linearization(XYZ* obs);

  // Covariances (mm^2) of unknowns i, j and of adjusted observation rows i,
  // j, scaled by the variance factor; after the adjustment. A variance
  // (i == j) is never below zero: one that rounding left below zero is 0,
  // one further below (rounded_variance) throws Exception::string naming
  // its point or observation. An adjusted observation's variance is rounded
  // as the larger of the scale below and the terms it is summed from
  // (Adj::q_bb_terms), the latter where the solver holds the least norm to
  // its rounding (Adj::held_part_outlasts).
  double cov_xx(int i, int j);
  double cov_bb(int i, int j);
  // The scale of the rounding of those variances: the largest variance of
  // the unknowns, of the adjusted observations.
  double unknowns_variance_scale();
  double observations_variance_scale();

  // The points whose position the observations leave undetermined, in name
  // order: those that a motion of the null space of the weighted design
  // matrix moves while every constrained unknown (the datum of a free
  // network) stays in place; the same whatever the solver. None without a
  // defect. Runs the adjustment when needed (g3/model_undetermined_points.cpp).
  std::vector<const Point*> undetermined_points();

  bool graph_is_connected() const { return connected; }

  // After a failed adjustment, the observation whose cluster the solver
  // refused (as observation_context names it); empty when the failure
  // concerns no single observation or the last adjustment succeeded.
  const std::string& failure_context() const { return failure_context_; }

  // The g3-model element of the data document: constants, points, clusters
  // (g3/model_write_xml.cpp).
  void write_xml(std::ostream& out) const;

  // The adjustment results as a whole data document holding one
  // g3-adjustment-results element, adjusting first when the model is not
  // adjusted yet (g3/model_write_results.cpp). The parts follow; rows count
  // from 1. A number of a point or an observation that is not finite (a
  // covariance that overflows when scaled by the variance factor, say)
  // throws Exception::string naming it; the stream is then left as it was.
  void write_xml_adjustment_results(std::ostream& out);
  // The g3-adjustment-results element alone, for a document that holds the
  // results of several models; after such an exception the stream holds
  // the part written before it, which is no whole element.
  void write_xml_adjustment_results_element(std::ostream& out);
  void write_xml_rejected_observations(std::ostream& out);
  void write_xml_adjustment_results_statistics(std::ostream& out);
  void write_xml_adjustment_results_points(std::ostream& out);
  void write_xml_adjustment_results_observations(std::ostream& out);
  void write_xml_adjusted(std::ostream& out, const Angle* obs, int row);
  void write_xml_adjusted(std::ostream& out, const Azimuth* obs, int row);
  void write_xml_adjusted(std::ostream& out, const Distance* obs, int row);
  void write_xml_adjusted(std::ostream& out, const Height* obs, int row);
  void write_xml_adjusted(std::ostream& out, const HeightDiff* obs, int row);
  void write_xml_adjusted(std::ostream& out, const Vector* obs, int row);
  void write_xml_adjusted(std::ostream& out, const XYZ* obs, int row);
  void write_xml_adjusted(std::ostream& out, const ZenithAngle* obs, int row);
  // The given and the adjusted standard deviation (mm) of component k
  // (from 0) of an observation whose first row is `row`.
  void write_xml_adjusted_stdev(const char* prefix, std::ostream& out, const Observation* obs,
                                int k, int row);
  void write_xml_adjusted_cov_xyz(std::ostream& out, const Observation* obs, int row);

  // The project equations of the latest linearisation (run when needed).
  void write_xml_adjustment_input_data(std::ostream& out);
  // Owned by the model; null before the first linearisation.
  const AdjInputData* adj_input() const { return adj_input_.get(); }

  // Geometry; values of parameters include their corrections.
  E_3 vector(const Point& from, const Point& to) const;
  E_3 normal(const Point& p) const;    // the ellipsoid normal
  E_3 vertical(const Point& p) const;  // the plumb line, with the deflections
  E_3 instrument(const Point& p, double dh) const;

  // Every point put in gets this model as its common data.
  const std::unique_ptr<PointBase<Point>> points;
  Ellipsoid ell;  // wgs84 at construction

  std::list<Rejected> rejected_obs;
  // Every observation that the revision or the linearisation set aside
  // since the last init, rejected_obs among them, in the order met.
  std::vector<SetAside> set_aside_obs;
  // The observations that the last revision found usable, in row order, and
  // the parameters it listed, in indexing order; both borrowed.
  const std::unique_ptr<std::list<Observation*>> active_obs;
  const std::unique_ptr<std::list<Parameter*>> unknowns;

  int dm_rows = 0, dm_cols = 0, dm_nonzeros = 0;  // equations, unknowns, elements

  // The solver front; the host may choose its algorithm.
  const std::unique_ptr<Adj> adj;

  int redundancy = 0;
  int use_aposteriori = 1;  // 0: the a priori standard deviation is used
  double aposteriori_sd = 0, actual_sd = 0, variance_factor = 0;
  bool connected = false;  // the design-matrix graph of the latest pass
  double apriori_sd = 1.0;
  double conf_level = 0.95;  // stored only
  double tol_abs = 1000.0;   // rejection limit of a right-hand side, mm
  bool angular_gons = true;  // stored only

 private:
  // Filling the current pass: its matrix (owned by the pass until handed
  // over), its right-hand side and the next row.
  void new_row() { design_matrix_->new_row(); }
  void add_element(double value, const Parameter& p) {
    if (p.index() == 0) return;
    check_finite(value);
    design_matrix_->add_element(value, static_cast<int>(p.index()));
  }
  void add_rhs(double value) {
    check_finite(value);
    rhs_(++rhs_row_) = value;
  }
  // The given standard deviation of component k of the observation.
  double given_stdev(const Observation* obs, int k) const;
  // Throws the not-finite error naming the observation being linearised.
  void check_finite(double value) const;
  // The first active observation with a component whose observed value, in
  // the units of its row (mm, cc) and weighted as in the sum of squares, has
  // a square beyond the largest double; null when there is none.
  const Observation* too_large_observed_value() const;
  // Throws the failure of a number that is not finite: naming the
  // observation with too large an observed value when there is one, else
  // `named` after the label (none when null), else nothing.
  [[noreturn]] void throw_not_finite(const char* failure, const char* label,
                                     const Observation* named) const;
  // Throws when the sum of squares or a result is not a finite number.
  void check_finite_results() const;
  // Names the first active observation of the first cluster whose
  // covariance is not positive definite, after the solver failed.
  void find_failed_cluster();
  // Coefficients of a point's N, E (and U) by the element rule.
  void add_neu(const Point& p, double n, double e, double u, bool with_u = true);
  void add_u(const Point& p, double u);
  // Coefficients of a point's N, E, U for the derivative d of the
  // observation by its geocentric X, Y, Z.
  void add_xyz_derivative(Point& p, const E_3& d);
  // Appends the observation to rejected_obs and drops it from the pass.
  void reject(Observation* obs, int criterion, const double* data);

  // Whether the rows of a distance, vector or coordinates exceed tol_abs.
  bool rejected_by_tol(Observation* obs, const double* rhs);

  // Rejects the observation when the horizontal distance (metres) of its
  // target from the stand point's vertical line is too small for the
  // bearing to have a derivative.
  bool on_vertical(Observation* obs, double horizontal_m);
  // Revision of a zenith angle or azimuth, whose target must not lie on the
  // vertical line of the stand point.
  template <class T>
  bool revise_line_of_sight(T* obs, int stand_height_elements);

  // Counting for the revision.
  void accept_row(Observation* obs, int elements);
  static int elements(const Point& p, int horizontal, int height);

  int state_ = 0;
  std::string failure_context_;
  // The variance scales of the latest adjustment, found at their first use;
  // below zero while not found.
  double unknowns_variance_scale_ = -1, observations_variance_scale_ = -1;
  // The observation whose rows are being added, for the messages.
  const Observation* linearized_ = nullptr;
  // While the adjusted observations are written: the first covariance row
  // of each in its cluster, found in one pass over each cluster.
  std::unordered_map<const Observation*, std::pair<const Cluster<Observation>*, int>> first_rows_;
  SparseMatrix<>* design_matrix_ = nullptr;
  Vec<> rhs_;
  int rhs_row_ = 0;
  // The input that adj was given last; replaced only after adj has taken
  // the next one.
  std::unique_ptr<AdjInputData> adj_input_;
};

}  // namespace g3
}  // namespace ZEF_kelo
