// The third stage of the network: the linearised project equations, the
// test of their absolute terms, the decorrelation, the points whose plane
// position or height cannot be determined, and the hand-over to the solver.
#include <algorithm>
#include <cmath>
#include <new>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "local/clusters.h"
#include "local/local_linearization.h"
#include "local/local_network.h"
#include "local/observation_kinds.h"
#include "local/observation_context.h"
#include "local/test_abs_term_visitor.h"
#include "numerics/lsq/adj.h"
#include "numerics/lsq/adj_base_full.h"
#include "numerics/lsq/adj_envelope.h"
#include "numerics/lsq/dense_solver_memory.h"
#include "numerics/matrix/band_factor.h"
#include "numerics/model/observed_point_groups.h"
#include "numerics/sparse/block_diagonal.h"

namespace ZEF_kelo {
namespace local {

namespace {

// Solves G v = v in place for a segment that is zero before row `first`:
// the zeros stay zeros, so the elimination starts there, and with a
// diagonal G it ends after row `last` (the rest stays zero). Each element
// gets the same arithmetic as a full forward substitution.
void forward_from(const CovMat<>& G, std::vector<double>& v, int first, int last) {
  const int end = G.bandWidth() == 0 ? last : G.dim();
  band_forward_substitution(CovMatRows<double, int, Exception::matvec>(G), first, end,
                            v.data() + first);
}

// The partner columns of each point in the plane: the y unknown of each x
// unknown and the x of each y (0 where a point has only one of them).
struct PlanePartners {
  std::vector<int> y_of_x;
  std::vector<int> x_of_y;

  PlanePartners(const PointData& points, int n)
      : y_of_x(static_cast<std::size_t>(n) + 1, 0), x_of_y(static_cast<std::size_t>(n) + 1, 0) {
    for (const auto& entry : points) {
      const LocalPoint& p = entry.second;
      if (p.index_x() != 0 && p.index_y() != 0) {
        y_of_x[static_cast<std::size_t>(p.index_x())] = p.index_y();
        x_of_y[static_cast<std::size_t>(p.index_y())] = p.index_x();
      }
    }
  }
};

// Decorrelates the columns of the design matrix cluster by cluster: adds the
// sum of squares of each decorrelated column, and at each x unknown the sum
// of products of its x and y columns, and fills the dense matrix where one is
// given. Only the columns that a cluster's rows name are decorrelated: a
// column segment of zeros stays zero, which keeps the work proportional to
// the filled part of the matrix.
class ColumnDecorrelation {
 public:
  ColumnDecorrelation(const SparseMatrix<>& A, PlanePartners partners,
                      std::vector<double>& column_squares, std::vector<double>& xy_products,
                      Mat<>* dense_A)
      : A_(A),
        partners_(std::move(partners)),
        column_squares_(column_squares),
        xy_products_(xy_products),
        dense_A_(dense_A),
        position_(partners_.y_of_x.size(), -1) {}

  // The rows offset+1 .. offset+rows of one cluster, G the Cholesky factor
  // of its covariance.
  void decorrelate(const CovMat<>& G, int offset, int rows);

 private:
  // Rows 1..rows of a cluster's segment that a decorrelated column can fill.
  struct Range {
    int lo, hi;
  };

  void gather_columns(int offset, int rows);
  // The decorrelated segment of the j-th gathered column in v (rows
  // 1..rows, zero outside the range it returns). Only that range is
  // touched, so a long cluster of single rows costs no more than its rows.
  Range segment(const CovMat<>& G, int offset, std::size_t j, std::vector<double>& v) const;
  void take(int offset, int col, const std::vector<double>& v, Range range);
  static void clear(std::vector<double>& v, Range range) {
    std::fill(v.begin() + range.lo, v.begin() + range.hi + 1, 0.0);
  }
  bool gathered(int col) const { return col != 0 && position_[static_cast<std::size_t>(col)] >= 0; }

  const SparseMatrix<>& A_;
  const PlanePartners partners_;
  std::vector<double>& column_squares_;
  std::vector<double>& xy_products_;
  Mat<>* dense_A_;  // borrowed; null unless a dense solver is used
  // Per column its place among the gathered columns, -1 for none.
  std::vector<int> position_;
  // The columns that the cluster's rows name, with the first and last row
  // that names each.
  std::vector<int> columns_, first_, last_;
  std::vector<double> vx_, vy_;
};

void ColumnDecorrelation::gather_columns(int offset, int rows) {
  columns_.clear();
  first_.clear();
  last_.clear();
  for (int r = 1; r <= rows; ++r)
    for (const int* c = A_.ibegin(offset + r); c != A_.iend(offset + r); ++c) {
      int& at = position_[static_cast<std::size_t>(*c)];
      if (at < 0) {
        at = static_cast<int>(columns_.size());
        columns_.push_back(*c);
        first_.push_back(r);
        last_.push_back(r);
      } else {
        last_[static_cast<std::size_t>(at)] = r;
      }
    }
}

ColumnDecorrelation::Range ColumnDecorrelation::segment(const CovMat<>& G, int offset,
                                                        std::size_t j,
                                                        std::vector<double>& v) const {
  const int col = columns_[j];
  for (int r = first_[j]; r <= last_[j]; ++r) {
    const int* c = A_.ibegin(offset + r);
    for (const double* a = A_.begin(offset + r); a != A_.end(offset + r); ++a, ++c)
      if (*c == col) v[static_cast<std::size_t>(r)] = *a;
  }
  forward_from(G, v, first_[j], last_[j]);
  const int rows = static_cast<int>(v.size()) - 1;
  return Range{first_[j], G.bandWidth() == 0 ? last_[j] : rows};
}

void ColumnDecorrelation::take(int offset, int col, const std::vector<double>& v, Range range) {
  double sum = 0;
  for (int r = range.lo; r <= range.hi; ++r) {
    const double e = v[static_cast<std::size_t>(r)];
    sum += e * e;
    if (dense_A_ != nullptr && e != 0) (*dense_A_)(offset + r, col) = e;
  }
  column_squares_[static_cast<std::size_t>(col)] += sum;
}

void ColumnDecorrelation::decorrelate(const CovMat<>& G, int offset, int rows) {
  gather_columns(offset, rows);
  vx_.assign(static_cast<std::size_t>(rows) + 1, 0.0);
  vy_.assign(static_cast<std::size_t>(rows) + 1, 0.0);
  for (std::size_t j = 0; j < columns_.size(); ++j) {
    const int col = columns_[j];
    if (gathered(partners_.x_of_y[static_cast<std::size_t>(col)])) continue;  // with its x
    const Range rx = segment(G, offset, j, vx_);
    take(offset, col, vx_, rx);
    const int partner_y = partners_.y_of_x[static_cast<std::size_t>(col)];
    if (gathered(partner_y)) {
      const auto at = static_cast<std::size_t>(position_[static_cast<std::size_t>(partner_y)]);
      const Range ry = segment(G, offset, at, vy_);
      take(offset, partner_y, vy_, ry);
      double product = 0;
      for (int r = std::max(rx.lo, ry.lo); r <= std::min(rx.hi, ry.hi); ++r)
        product += vx_[static_cast<std::size_t>(r)] * vy_[static_cast<std::size_t>(r)];
      xy_products_[static_cast<std::size_t>(col)] += product;
      clear(vy_, ry);
    }
    clear(vx_, rx);
  }
  for (int col : columns_) position_[static_cast<std::size_t>(col)] = -1;
}

// The absolute terms of one cluster's rows decorrelated in place.
void decorrelate_rhs(const CovMat<>& G, int offset, int rows, Vec<>& rhs) {
  Vec<> b(rows);
  for (int r = 1; r <= rows; ++r) b(r) = rhs(offset + r);
  Adj::forwardSubstitution(G, b);
  for (int r = 1; r <= rows; ++r) rhs(offset + r) = b(r);
}

// The points an observation names: from, the target when it has one, and
// the fore sight of an angle.
void named_points(const Observation& obs, std::vector<PointID>& ids) {
  ids.push_back(obs.from());
  if (!(obs.to() == PointID())) ids.push_back(obs.to());
  if (const Angle* angle = as_kind<Angle>(&obs)) ids.push_back(angle->fs());
}

// One observation's row into the linearisation's row buffer. False when a
// number of the row is not finite; a row that the linearisation refuses
// throws Exception::string, which the caller names.
bool linearise(Observation* obs, LocalLinearization& linearization) {
  obs->accept(&linearization);
  bool finite = std::isfinite(linearization.rhs);
  for (int k = 0; k < linearization.size; ++k)
    finite = finite && std::isfinite(linearization.coeff[k]);
  return finite;
}

}  // namespace

CovMat<> LocalNetwork::unit_weight_cov_(const Cluster<Observation>& cluster) const {
  CovMat<> C = cluster.activeCov();
  const double f = 1 / (apriori_m_0_ * apriori_m_0_);
  for (double* e = C.begin(); e != C.begin() + C.size(); ++e) *e *= f;
  return C;
}

std::unique_ptr<BlockDiagonal<>> LocalNetwork::unit_weight_covariance_() const {
  std::vector<CovMat<>> blocks;
  int values = 0;
  for (const auto& cluster : observations.clusters) {
    if (cluster->activeObs() == 0) continue;
    blocks.push_back(unit_weight_cov_(*cluster));
    values += BlockDiagonal<>::band_size(blocks.back().dim(), blocks.back().bandWidth());
  }
  auto covariance = std::make_unique<BlockDiagonal<>>(static_cast<int>(blocks.size()), values);
  for (const CovMat<>& C : blocks) covariance->add_block(C.dim(), C.bandWidth(), C.begin());
  return covariance;
}

const SparseMatrix<>* LocalNetwork::design_matrix_() const {
  return sparse_ ? sparse_.get() : input_data_.mat();
}

void LocalNetwork::project_equations() {
  hold_computed_frame_();
  if (equations_built_) return;
  failure_context_.clear();
  failure_line_ = 0;
  for (;;) {
    if (!observations_revised_) revision_observations();
    build_equations_();
    prepareProjectEquations();
    if (!singular_coords()) break;
    // The removal dropped every stage: both revisions run again.
  }
  hand_over_to_solver_();
  equations_built_ = true;
  update(update_adjustment);
}

void LocalNetwork::build_equations_() {
  // Numbers of unused points are cleared too: they name no unknown now.
  for (auto& entry : points) {
    LocalPoint& p = entry.second;
    p.index_x() = p.index_y() = p.index_z() = 0;
  }
  for (auto& cluster : observations.clusters)
    if (auto* sp = dynamic_cast<StandPoint*>(cluster.get())) sp->index_orientation(0);

  const int m = observations_count_;
  LocalLinearization linearization(points, apriori_m_0_);
  SparseMatrix<> rows(LocalLinearization::max_terms * m, m, 0);
  rhs_.reset(m);
  unknowns_count_ = 0;
  for (int i = 1; i <= m; ++i) {
    Observation* obs = active_obs_[static_cast<std::size_t>(i - 1)];
    bool finite = false;
    try {
      finite = linearise(obs, linearization);
    } catch (const Exception::string& e) {
      refuse_row_(e.text, *obs, linearization);
    }
    if (!finite) throw_not_finite_(network_not_finite_row, nullptr, obs);
    rhs_(i) = linearization.rhs;
    rows.new_row();
    for (int k = 0; k < linearization.size; ++k)
      rows.add_element(linearization.coeff[k], linearization.index[k]);
  }
  unknowns_count_ = linearization.unknowns();
  const int n = unknowns_count_;

  sparse_ = rows.replicate(rows.nonzeroes(), m, n);
  connected_ = observations_join_points<PointID>(observations, named_points);

  unknowns_list_.assign(static_cast<std::size_t>(n), neznama_());
  for (auto& cluster : observations.clusters) {
    auto* sp = dynamic_cast<StandPoint*>(cluster.get());
    if (sp == nullptr || !sp->test_orientation() || sp->index_orientation() == 0) continue;
    const auto station = points.find(sp->station);
    if (station == points.end() || !station->second.active_xy()) continue;
    unknowns_list_[static_cast<std::size_t>(sp->index_orientation() - 1)] = {sp->station, 'R', sp};
  }
  for (const auto& entry : points) {
    const LocalPoint& p = entry.second;
    auto set = [&](int index, char type) {
      if (index != 0)
        unknowns_list_[static_cast<std::size_t>(index - 1)] = {entry.first, type, nullptr};
    };
    if (p.active_xy()) {
      set(p.index_x(), 'X');
      set(p.index_y(), 'Y');
    }
    if (p.active_z()) set(p.index_z(), 'Z');
  }

  huge_abs_terms_ = false;
  for (int i = 1; i <= m && !huge_abs_terms_; ++i) huge_abs_terms_ = test_abs_term(i) != 0;
}

void LocalNetwork::refuse_row_(const std::string& text, const Observation& obs,
                               const LocalLinearization& linearization) {
  const Observation* named = &obs;
  const LocalPoint* const* line = linearization.zero_line();
  if (line[0] != nullptr) {
    const auto at = [&](const PointID& id) {
      const auto found = points.find(id);
      return found == points.end() ? nullptr : &found->second;
    };
    for (const Observation* o : active_obs_) {
      if (dynamic_cast<const Distance*>(o) == nullptr) continue;
      const LocalPoint* a = at(o->from());
      const LocalPoint* b = at(o->to());
      if ((a == line[0] && b == line[1]) || (a == line[1] && b == line[0])) {
        named = o;
        break;
      }
    }
  }
  failure_line_ = named->input_line();
  throw Exception::string(with_context(text, *named));
}

void LocalNetwork::prepareProjectEquations() {
  const int m = observations_count_;
  const int n = unknowns_count_;
  const bool dense = dense_solver_();
  if (dense) {
    // Refused before the matrix is made: a problem whose arrays an index
    // cannot reach, or whose matrix and the solver's arrays made after it
    // the memory cannot hold together.
    const std::string too_large = too_large_for_dense_solver_();
    if (!AdjBaseFull<>::fits(m, n) || !memory_available(dense_solver_bytes(dense_kind_(), m, n)))
      throw Exception::string(too_large);
    try {
      dense_A_.reset(m, n);
    } catch (const std::bad_alloc&) {
      throw Exception::string(too_large);
    }
    dense_A_.set_zero();
    dense_rhs_ = rhs_;
  } else {
    // The envelope solver decorrelates its own input.
    dense_A_.reset(0, 0);
    dense_rhs_.reset(0);
  }
  column_squares_.assign(static_cast<std::size_t>(n) + 1, 0.0);
  xy_products_.assign(static_cast<std::size_t>(n) + 1, 0.0);

  // Each cluster owns as many consecutive rows as it has active
  // observations.
  ColumnDecorrelation columns(*sparse_, PlanePartners(points, n), column_squares_, xy_products_,
                              dense ? &dense_A_ : nullptr);
  int offset = 0;
  for (const auto& cluster : observations.clusters) {
    const int rows = cluster->activeObs();
    if (rows == 0) continue;
    const CovMat<> G = cluster_cholesky_(*cluster);
    columns.decorrelate(G, offset, rows);
    if (dense) decorrelate_rhs(G, offset, rows, dense_rhs_);
    offset += rows;
  }
}

std::string LocalNetwork::too_large_for_dense_solver_() const {
  return std::string(network_too_large_for_dense_solver) + ": " +
         std::to_string(observations_count_) + " observations, " + std::to_string(unknowns_count_) +
         " unknowns";
}

DenseSolver LocalNetwork::dense_kind_() const {
  if (algorithm_ == "gso") return DenseSolver::gso;
  if (algorithm_ == "svd") return DenseSolver::svd;
  return DenseSolver::cholesky;
}

CovMat<> LocalNetwork::cluster_cholesky_(const Cluster<Observation>& cluster) {
  // The solver's text names no observation; the network says which. A
  // failure of sigma-apr names the line where sigma-apr stands.
  const auto fail = [&](int code, const char* text) {
    for (const auto& obs : cluster.observation_list)
      if (obs->active()) {
        failure_context_ = observation_context(*obs);
        failure_line_ = obs->input_line();
        break;
      }
    if (text == network_sigma_apr_out_of_scale && apriori_m_0_line_ != 0)
      failure_line_ = apriori_m_0_line_;
    throw Exception::matvec(code, text);
  };
  // The covariance is divided by the square of sigma-apr: a square that
  // underflows or overflows leaves nothing to divide by, and a covariance
  // that is positive definite until divided fails for sigma-apr too.
  const double square = apriori_m_0_ * apriori_m_0_;
  if (!std::isnormal(square))
    fail(Exception::matvec::NotPositiveDefinite, network_sigma_apr_out_of_scale);
  CovMat<> G = unit_weight_cov_(cluster);
  try {
    Adj::choldec(G);
  } catch (const Exception::matvec& e) {
    CovMat<> own = cluster.activeCov();
    bool own_fails = false;
    try {
      own.cholDec();
    } catch (const Exception::matvec&) {
      own_fails = true;
    }
    fail(e.code, own_fails ? e.description : network_sigma_apr_out_of_scale);
  }
  return G;
}

bool LocalNetwork::singular_coords() {
  bool any = false;
  for (auto& entry : points) {
    LocalPoint& p = entry.second;
    // A height to adjust that no active observation reaches has no unknown:
    // kept, it would be reported as adjusted with no value, or as fixed.
    if (p.free_z() && p.index_z() == 0) {
      p.set_unused_z();
      removed(entry.first, rm_singular_z);
      any = true;
    }
    if (p.fixed_xy() || !p.active_xy()) continue;
    const int ix = p.index_x();
    const int iy = p.index_y();
    bool singular = ix == 0 || iy == 0;
    if (!singular) {
      const double sxx = column_squares_[static_cast<std::size_t>(ix)];
      const double syy = column_squares_[static_cast<std::size_t>(iy)];
      const double sxy = xy_products_[static_cast<std::size_t>(ix)];
      const double M = std::max(sxx, syy);
      const double mn = std::min(sxx, syy);
      // With one column zero and the other not the measure is 0 / 0: not a
      // number, and the point stays.
      const double c = M == 0 ? 0 : 1 - std::abs(sxy) / std::sqrt(M * mn);
      singular = c < 1e-12;
    }
    if (singular) {
      p.set_unused_xy();
      removed(entry.first, rm_singular_xy);
      any = true;
    }
  }
  return any;
}

void LocalNetwork::hand_over_to_solver_() {
  if (!solver_) throw Exception::string(network_unknown_algorithm);

  if (envelope_solver_) {
    input_data_.set_mat(sparse_.release());
    input_data_.set_cov(unit_weight_covariance_().release());
    input_data_.set_rhs(rhs_);
    static_cast<AdjEnvelope<>&>(*solver_).reset(&input_data_);
  } else {
    static_cast<AdjBaseFull<>&>(*solver_).reset(dense_A_, dense_rhs_);
  }

  constrained_.clear();
  for (const auto& entry : points) {
    const LocalPoint& p = entry.second;
    if (p.constrained_xy() && p.index_x() != 0) {
      constrained_.push_back(p.index_y());
      constrained_.push_back(p.index_x());
    }
    if (p.constrained_z() && p.index_z() != 0) constrained_.push_back(p.index_z());
  }
  solver_->min_x(static_cast<int>(constrained_.size()),
                 constrained_.empty() ? nullptr : constrained_.data());
}

double LocalNetwork::test_abs_term(int i) {
  hold_computed_frame_();
  Observation* obs = ptr_obs(i);
  if (rhs_.dim() < i) return 0;
  const auto from = points.find(obs->from());
  const auto to = points.find(obs->to());
  const LocalPoint* a = from == points.end() ? nullptr : &from->second;
  const LocalPoint* b = to == points.end() ? nullptr : &to->second;
  // An observed coordinate has no target; any other kind needs both points.
  const bool coordinate = obs->to() == PointID();
  if (a == nullptr || (b == nullptr && !coordinate)) return 0;
  TestAbsTermVisitor test(rhs_, tol_abs_mm_);
  test.setIndex(i);
  test.setFromTo(a, b);
  obs->accept(&test);
  return test.value();
}

bool LocalNetwork::huge_abs_terms() {
  project_equations();
  return huge_abs_terms_;
}

void LocalNetwork::project_equations(std::ostream& out) {
  project_equations();
  const SparseMatrix<>& A = *design_matrix_();
  out << std::endl << unknowns_count_ << ' ' << observations_count_ << std::endl << std::endl;
  for (int i = 1; i <= observations_count_; ++i) {
    out << A.size(i) << ' ';
    for (const int* c = A.ibegin(i); c != A.iend(i); ++c) out << *c << ' ';
    out << std::endl;
    out << weight_obs(i) << ' ' << rhs(i) << ' ';
    for (const double* a = A.begin(i); a != A.end(i); ++a) out << *a << ' ';
    out << std::endl;
  }
}

void LocalNetwork::project_equations(Mat<>& A, Vec<>& b, Vec<>& w) {
  project_equations();
  const SparseMatrix<>& S = *design_matrix_();
  const int m = observations_count_;
  A.reset(m, unknowns_count_);
  A.set_zero();
  b.reset(m);
  w.reset(m);
  for (int i = 1; i <= m; ++i) {
    for (const auto a : S.row(i)) A(i, a.column) = a.value;
    b(i) = rhs(i);
    w(i) = weight_obs(i);
  }
}

}  // namespace local
}  // namespace ZEF_kelo
