#include "g3/model.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <new>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "g3/error_texts.h"
#include "g3/observation_context.h"
#include "numerics/geodesy/angle_units.h"
#include "numerics/lsq/adj.h"
#include "numerics/lsq/adj_base_full.h"
#include "numerics/lsq/dense_solver_memory.h"
#include "numerics/lsq/homogenization.h"
#include "numerics/model/observed_point_groups.h"
#include "numerics/sparse/block_diagonal.h"
#include "numerics/sparse/integer_list.h"

namespace ZEF_kelo {
namespace g3 {

namespace {

// The dense solver of a solver number other than the envelope's.
DenseSolver dense_kind(int algorithm) {
  if (algorithm == Adj::gso) return DenseSolver::gso;
  if (algorithm == Adj::svd) return DenseSolver::svd;
  return DenseSolver::cholesky;
}

// Visits every observation with the model's revision of its kind.
class Revision : public WithObservationKinds<ForwardingVisitor, Revision> {
 public:
  explicit Revision(Model* m) : model(m) {}
  template <class T>
  void visit_kind(T* obs) {
    model->revision(obs);
  }

 private:
  Model* model;
};

// Visits every observation with the model's linearisation of its kind.
class Linearization : public WithObservationKinds<ForwardingVisitor, Linearization> {
 public:
  explicit Linearization(Model* m) : model(m) {}
  template <class T>
  void visit_kind(T* obs) {
    model->linearization(obs);
  }

 private:
  Model* model;
};

// The first active observation of the cluster, named for a message.
std::string first_active(const Cluster<Observation>& cluster) {
  for (const auto& o : cluster.observation_list)
    if (o->active()) return observation_context(*o);
  return "";
}

void set_state_as(Parameter& target, const Parameter& a, const Parameter& b) {
  // Fixed wins, then constrained, then free (constrained mixed with free
  // counts as free); anything else, fixed mixed with free say, is unused.
  if (a.fixed() && b.fixed())
    target.set_fixed();
  else if (a.constr() && b.constr())
    target.set_constr();
  else if (a.free() && b.free())
    target.set_free();
  else
    target.set_unused();
}

}  // namespace

Model::Model()
    : points(std::make_unique<PointBase<Point>>()),
      active_obs(std::make_unique<std::list<Observation*>>()),
      unknowns(std::make_unique<std::list<Parameter*>>()),
      adj(std::make_unique<Adj>()) {
  points->set_common_data(this);
  set(&ell, ellipsoid_wgs84);
}

Model::~Model() = default;

Point* Model::get_point(const std::string& name) {
  if (Point* p = points->find(name)) return p;
  auto made = std::make_unique<Point>(name);
  Point* p = made.get();
  points->put(p);
  made.release();  // the table owns it now
  return p;
}

bool Model::usable_apriori_sd(double sd) { return sd > 0 && std::isnormal(sd * sd); }

void Model::set_apriori_sd(double sd) {
  if (!usable_apriori_sd(sd)) throw Exception::string(error_text::bad_apriori_sd);
  apriori_sd = sd;
}

void Model::set_tol_abs(double mm) {
  if (!usable_tol_abs(mm)) throw Exception::string(error_text::bad_tol_abs);
  tol_abs = mm;
}

void Model::update_parameters() {
  if (!check_init()) update_init();
  for (Point* p : *points) {
    p->N.set_index(0);
    p->E.set_index(0);
    p->U.set_index(0);
    const Linear n = p->N;
    set_state_as(p->N, n, p->E);
    p->E.set_state(p->N);
  }
  next_state_(1);
}

void Model::update_index(Parameter& p) {
  if (p.has_index()) return;
  if (p.free())
    p.set_index(static_cast<unsigned long>(++dm_cols));
  else
    p.set_index(1);
  unknowns->push_back(&p);
}

void Model::update_observations() {
  if (!check_parameters()) update_parameters();
  unknowns->clear();
  active_obs->clear();
  dm_nonzeros = dm_cols = dm_rows = 0;
  Revision revision(this);
  for (Observation* o : obs) o->accept(&revision);
  for (auto& cluster : obs.clusters) cluster->update();
  next_state_(2);
}

void Model::update_linearization() {
  // A pass that rejects an observation drops the state to 1; the next pass
  // revises again without it.
  std::unique_ptr<SparseMatrix<>> matrix;
  do {
    if (!check_observations()) update_observations();
    design_matrix_ = nullptr;
    matrix = std::make_unique<SparseMatrix<>>(dm_nonzeros, dm_rows, dm_cols);
    design_matrix_ = matrix.get();
    rhs_.reset(dm_rows);
    rhs_row_ = 0;
    Linearization linearization(this);
    for (Observation* o : *active_obs) {
      linearized_ = o;
      try {
        o->accept(&linearization);
      } catch (...) {
        design_matrix_ = nullptr;
        linearized_ = nullptr;
        throw;
      }
    }
    linearized_ = nullptr;
  } while (!check_observations());
  design_matrix_ = nullptr;

  if (dm_rows == 0 || dm_cols == 0 || dm_nonzeros == 0)
    throw Exception::string(error_text::no_parameters);

  auto input = std::make_unique<AdjInputData>();
  connected = observations_join_points<std::string>(obs, named_points);
  input->set_mat(matrix.release());
  input->set_rhs(rhs_);

  int constrained = 0;
  for (const Parameter* p : *unknowns)
    if (p->constr()) ++constrained;
  if (constrained > 0) {
    auto minx = std::make_unique<IntegerList<>>(constrained);
    int* next = minx->begin();
    for (const Parameter* p : *unknowns)
      if (p->constr()) *next++ = static_cast<int>(p->index());
    input->set_minx(minx.release());
  }

  int blocks = 0, nonz = 0;
  for (const auto& cluster : obs.clusters)
    if (cluster->activeNonz() != 0) {
      ++blocks;
      nonz += cluster->activeNonz();
    }
  auto cov = std::make_unique<BlockDiagonal<>>(blocks, nonz);
  const double apriori_variance = apriori_sd * apriori_sd;
  for (const auto& cluster : obs.clusters) {
    if (cluster->activeNonz() == 0) continue;
    Cluster<Observation>::Covariance c = cluster->activeCov();
    // A variance that the division carries below the normal numbers has
    // lost its digits: the solvers would take the rounding left of it for
    // the observation's weight.
    std::vector<bool> positive(static_cast<std::size_t>(c.dim()));
    for (int i = 1; i <= c.dim(); ++i) positive[static_cast<std::size_t>(i - 1)] = c(i, i) > 0;
    c /= apriori_variance;
    for (const double* v = c.begin(); v != c.end(); ++v)
      if (!std::isfinite(*v))
        throw Exception::string(std::string(error_text::not_finite_covariance) + ": " +
                                first_active(*cluster));
    for (int i = 1; i <= c.dim(); ++i)
      if (positive[static_cast<std::size_t>(i - 1)] && !std::isnormal(c(i, i)))
        throw Exception::string(std::string(error_text::apriori_sd_out_of_scale) + ": " +
                                first_active(*cluster));
    if (c.dim() != 0) cov->add_block(c.dim(), c.bandWidth(), c.begin());
  }
  input->set_cov(cov.release());

  // adj lets go of the previous input before it is freed.
  adj->set(input.get());
  adj_input_ = std::move(input);
  next_state_(3);
}

void Model::update_adjustment() {
  if (check_adjustment()) return;
  failure_context_.clear();
  if (!check_linearization()) update_linearization();
  if (dm_rows == 0 || dm_cols == 0) throw Exception::string(error_text::no_parameters);
  // A dense solver's design matrix is refused before it is made, and so is
  // one that the memory cannot hold.
  const std::string too_large = std::string(error_text::too_large_for_dense_solver) + ": " +
                                std::to_string(dm_rows) + " observations, " +
                                std::to_string(dm_cols) + " unknowns";
  if (adj->get_algorithm() != Adj::envelope &&
      (!AdjBaseFull<>::fits(dm_rows, dm_cols) ||
       !memory_available(dense_solver_bytes(dense_kind(adj->get_algorithm()), dm_rows, dm_cols))))
    throw Exception::string(too_large);

  // The solution first: a solver failure leaves every correction as it was.
  try {
    adj->x();
  } catch (const Exception::matvec& e) {
    find_failed_cluster();
    // The solver's own text names no observation: the cluster's does.
    if (e.code != Exception::matvec::NotPositiveDefinite || failure_context_.empty()) throw;
    const std::string named = std::move(failure_context_);
    failure_context_.clear();
    throw Exception::string(std::string(error_text::covariance_not_positive_definite) + ": " +
                            named);
  } catch (const Exception::base&) {
    find_failed_cluster();
    throw;
  } catch (const std::bad_alloc&) {
    if (adj->get_algorithm() == Adj::envelope) throw;
    throw Exception::string(too_large);
  }
  check_finite_results();
  const Vec<>& x = adj->x();
  for (Point* p : *points) {
    p->height.set_state(p->U);
    if (p->free_height() && p->U.index() != 0) {
      p->height.set_index(p->U.index());
      p->height.add_correction(x(static_cast<int>(p->U.index())));
    }
  }
  for (Parameter* p : *unknowns)
    if (const unsigned long i = p->index()) p->add_correction(x(static_cast<int>(i)));

  // The geocentric position follows the adjusted N, E, U at once, so that a
  // model adjusted again linearises at the adjusted position, whether or
  // not its results were written in between.
  for (Point* p : *points) {
    if (!p->has_position()) continue;
    const double n = p->N(), e = p->E(), u = p->U();
    p->X.set_correction(p->x_transform(n, e, u));
    p->Y.set_correction(p->y_transform(n, e, u));
    p->Z.set_correction(p->z_transform(n, e, u));
    if (n == 0 && e == 0 && u == 0) {
      p->B.set_correction(0), p->L.set_correction(0), p->H.set_correction(0);
      continue;
    }
    double b, l, h;
    ell.xyz2blh(p->X(), p->Y(), p->Z(), b, l, h);
    p->B.set_correction(b - p->B.init_value());
    p->L.set_correction(l - p->L.init_value());
    p->H.set_correction(h - p->H.init_value());
  }

  redundancy = dm_rows - dm_cols + adj->defect();
  aposteriori_sd = redundancy != 0 ? std::sqrt(adj->rtr() / redundancy) : 0;
  actual_sd = use_aposteriori != 0 ? aposteriori_sd : apriori_sd;
  variance_factor = actual_sd * actual_sd;
  unknowns_variance_scale_ = observations_variance_scale_ = -1;
  next_state_(4);
}

void Model::check_finite(double value) const {
  if (std::isfinite(value)) return;
  throw_not_finite(error_text::not_finite_row, nullptr, linearized_);
}

namespace {

// The observed values of an observation's components in the units of its
// rows: millimetres, and cc for the angular kinds.
class ObservedInRowUnits : public WithObservationKinds<ForwardingVisitor, ObservedInRowUnits> {
 public:
  template <class Kind>
  void visit_kind(Kind* obs) {
    constexpr double mm_per_m = 1000;
    if constexpr (std::is_same_v<Kind, Vector>) {
      set({obs->dx(), obs->dy(), obs->dz()}, mm_per_m);
    } else if constexpr (std::is_same_v<Kind, XYZ>) {
      set({obs->x(), obs->y(), obs->z()}, mm_per_m);
    } else {
      constexpr bool angular = std::is_same_v<Kind, Angle> || std::is_same_v<Kind, Azimuth> ||
                               std::is_same_v<Kind, ZenithAngle>;
      set({obs->obs()}, angular ? units::cc_per_rad : mm_per_m);
    }
  }

  double value[3] = {};

 private:
  void set(std::initializer_list<double> observed, double factor) {
    int k = 0;
    for (double v : observed) value[k++] = v * factor;
  }
};

}  // namespace

const Observation* Model::too_large_observed_value() const {
  for (const Observation* o : *active_obs) {
    if (!o->active()) continue;
    const ObservedInRowUnits observed = visit_reading<ObservedInRowUnits>(*o);
    for (int k = 0; k < o->dimension(); ++k) {
      const double weighted = observed.value[k] * (apriori_sd / o->stdDev(k));
      if (!std::isfinite(weighted * weighted)) return o;
    }
  }
  return nullptr;
}

void Model::throw_not_finite(const char* failure, const char* label,
                             const Observation* named) const {
  if (const Observation* too_large = too_large_observed_value())
    throw Exception::string(with_context(
        std::string(failure) + "; " + error_text::observed_value_too_large, *too_large));
  if (named == nullptr) throw Exception::string(failure);
  const std::string text = label == nullptr ? failure : std::string(failure) + "; " + label;
  throw Exception::string(with_context(text, *named));
}

void Model::check_finite_results() const {
  const double rtr = adj->rtr();
  if (!std::isfinite(rtr)) {
    // The row of the largest absolute term names its observation.
    const Vec<>& rhs = adj_input_->rhs();
    int largest = 1, row = 1;
    const Observation* named = nullptr;
    for (Observation* o : *active_obs)
      for (int k = 0; k < o->dimension(); ++k, ++row)
        if (named == nullptr || !(std::abs(rhs(row)) <= std::abs(rhs(largest)))) {
          largest = row;
          named = o;
        }
    throw_not_finite(error_text::not_finite_sum_of_squares, error_text::largest_absolute_term,
                     named);
  }
  const Vec<>& x = adj->x();
  for (const Point* p : *points)
    for (const Parameter* neu : {&p->N, &p->E, &p->U})
      if (neu->index() != 0 && !std::isfinite(x(static_cast<int>(neu->index()))))
        throw Exception::string(with_context(error_text::not_finite_result, *p));
}

void Model::find_failed_cluster() {
  // The blocks of the covariance follow the clusters with active rows.
  std::vector<const Cluster<Observation>*> blocks;
  for (const auto& cluster : obs.clusters)
    if (cluster->activeNonz() != 0) blocks.push_back(cluster.get());
  const BlockDiagonal<>& cov = *adj_input_->cov();
  int failed = cov.replicate()->cholDec(covariance_pivot_share);
  // The dense solvers factorise each block by itself.
  for (int b = 1; failed == 0 && b <= cov.blocks(); ++b) {
    CovMat<> g(cov.dim(b), cov.width(b));
    std::copy(cov.begin(b), cov.end(b), g.begin());
    try {
      Adj::choldec(g);
    } catch (const Exception::matvec&) {
      failed = b;
    }
  }
  if (failed > 0 && static_cast<std::size_t>(failed) <= blocks.size())
    failure_context_ = first_active(*blocks[static_cast<std::size_t>(failed - 1)]);
}

namespace {

// The largest variance of a cofactor matrix of dimension n times the
// variance factor (0 when none lies above 0), found once: `cached` is below
// zero while it is not found.
double largest_variance(double& cached, int n, double factor, Adj& adj,
                        double (Adj::*cofactor)(int, int)) {
  if (cached < 0) {
    cached = 0;
    for (int i = 1; i <= n; ++i) cached = std::max(cached, factor * (adj.*cofactor)(i, i));
  }
  return cached;
}

}  // namespace

double Model::unknowns_variance_scale() {
  return largest_variance(unknowns_variance_scale_, dm_cols, variance_factor, *adj, &Adj::q_xx);
}

double Model::observations_variance_scale() {
  return largest_variance(observations_variance_scale_, dm_rows, variance_factor, *adj, &Adj::q_bb);
}

double Model::cov_xx(int i, int j) {
  const double c = variance_factor * adj->q_xx(i, j);
  if (i != j) return c;
  if (const std::optional<double> v = rounded_variance(c, unknowns_variance_scale())) return *v;
  for (const Point* p : *points)
    for (const Parameter* neu : {&p->N, &p->E, &p->U})
      if (neu->index() == static_cast<unsigned long>(i))
        throw Exception::string(with_context(error_text::negative_variance, *p));
  throw Exception::string(error_text::negative_variance);
}

double Model::cov_bb(int i, int j) {
  const double c = variance_factor * adj->q_bb(i, j);
  if (i != j) return c;
  // The terms of a_i' Q a_i may be far larger than any adjusted
  // observation's variance (an observation between points the datum leaves
  // loose): its rounding is then that of its own terms, where the least
  // norm holds those points to their rounding. Where the solver cannot
  // promise that, the variance below the band stays the sign of a result
  // off by more than its digits.
  std::optional<double> v = rounded_variance(c, observations_variance_scale());
  if (!v && adj->held_part_outlasts())
    v = rounded_variance(c, variance_factor * adj->q_bb_terms(i));
  if (v) return *v;
  int row = 1;
  for (const Observation* o : *active_obs) {
    row += o->dimension();
    if (i < row) throw Exception::string(with_context(error_text::negative_variance, *o));
  }
  throw Exception::string(error_text::negative_variance);
}

void Model::write_xml_adjustment_input_data(std::ostream& out) {
  if (!check_linearization()) update_linearization();
  adj_input_->write_xml(out);
}

E_3 Model::vector(const Point& from, const Point& to) const {
  return E_3(to.X() - from.X(), to.Y() - from.Y(), to.Z() - from.Z());
}

E_3 Model::normal(const Point& p) const {
  const double b = p.B(), l = p.L();
  return E_3(std::cos(b) * std::cos(l), std::cos(b) * std::sin(l), std::sin(b));
}

E_3 Model::vertical(const Point& p) const {
  const double b = p.B() + p.db(), l = p.L() + p.dl();
  return E_3(std::cos(b) * std::cos(l), std::cos(b) * std::sin(l), std::sin(b));
}

E_3 Model::instrument(const Point& p, double dh) const {
  E_3 v = vertical(p);
  v *= dh;
  v += E_3(p.X(), p.Y(), p.Z());
  return v;
}

}  // namespace g3
}  // namespace ZEF_kelo
