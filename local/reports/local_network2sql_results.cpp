// The rows of the ten result tables of the SQL script.

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "local/all_observations_visitor.h"
#include "local/clusters.h"
#include "local/observation_kinds.h"
#include "local/reports/adjustment_statistics.h"
#include "local/reports/covariance_band.h"
#include "local/reports/document_frame.h"
#include "local/reports/local_network2sql.h"
#include "local/reports/observation_summary_counter.h"
#include "local/reports/point_summary.h"
#include "local/reports/sql_values.h"
#include "local/reports/write_xml_visitor.h"
#include "numerics/core/version.h"
#include "numerics/geodesy/angle_units.h"

namespace ZEF_kelo {
namespace local {

namespace {

using sql::Real;

// The kind-dependent values of one adjusted observation (obs_type to adj):
// the same names and value forms as the results document, but the adjusted
// angles are not brought into [0, 400) and every number is a real of the
// script.
class WriteSQLVisitor : public AllObservationsForwarder<WriteSQLVisitor> {
 public:
  // residuals_ refers to the network's residual vector and is not copied, so it reflects the
  // adjustment current when each row is written.
  WriteSQLVisitor(std::ostream& out, LocalNetwork& network)
      : out_(out),
        network_(network),
        residuals_(network.residuals()),
        y_sign_(network.y_sign()),
        confidence_(network.conf_int_coef()) {}

  void setObservationIndex(int i) { index_ = i; }

  // Writes obs_type through adj for the observation at index_, so setObservationIndex must come
  // first. Kinds with a left and right target fill to_id and to_id2; the others leave to_id2 NULL.
  // result_values derives obs and adj from the stored value, the residual, the kind's value form
  // and the y sign.
  template <class Kind>
  void visit_kind(Kind* observation) {
    constexpr const KindNames& kind = names_of<Kind>();
    out_ << sql::text(kind.result) << ", " << sql::text(observation->from().str()) << ", ";
    if constexpr (kind.points == KindPoints::from_left_right)
      out_ << sql::text(observation->bs().str()) << ", " << sql::text(observation->fs().str());
    else
      out_ << sql::text(observation->to().str()) << ", NULL";
    double obs = 0, adj = 0;
    detail::result_values(observation->value(), residuals_(index_), kind.value, y_sign_, obs, adj);
    out_ << ", " << Real{obs} << ", " << Real{adj};
  }

  // Closes the row that observation_rows opened and visit_kind continued, ending with ");". When f
  // is below 0.1, std_resid, err_obs and err_adj are all NULL.
  void write_statistics(const Observation* observation) {
    const int i = index_;
    const bool angular = observation->angular();
    // Angles of a network in degrees: stdev, err_obs and err_adj in arc
    // seconds, like the stdev column beside them and the other documents.
    const double to_seconds = angular ? units::seconds_per_cc(network_.gons()) : 1.0;
    // Signed values in the document's frame, as obs and adj: an observed y
    // or dy is held with the y sign undone here.
    const double sign = written_sign(*observation, y_sign_);
    const double f = network_.obs_control(i);
    out_ << ", " << sql::flag(angular) << ", " << Real{network_.stdev_obs(i) * to_seconds} << ", "
         << Real{network_.wcoef_res(i)} << ", " << Real{f} << ", ";
    if (f < 0.1) {
      out_ << "NULL, NULL, NULL";
    } else {
      const double std_resid = network_.studentized_residual(i);
      out_ << Real{sign * std_resid} << ", ";
      const auto* cluster = observation->ptr_cluster();
      const bool uncorrelated = cluster != nullptr && cluster->covariance_matrix.bandWidth() == 0;
      // The error estimates are written only for a cluster with bandwidth 0, and then only when f
      // is at least 5 or the studentized residual exceeds the confidence coefficient. In every
      // other case both are NULL.
      if (uncorrelated && (f >= 5 || std::abs(std_resid) > confidence_)) {
        const double v = residuals_(i);
        // A weight coefficient of 0 gives an infinity, written NULL.
        const double err_obs = v / (network_.wcoef_res(i) * network_.weight_obs(i));
        // err_adj is err_obs less the residual. Both are scaled to seconds for angles and carry
        // the written sign.
        out_ << Real{err_obs * to_seconds * sign} << ", "
             << Real{(err_obs - v) * to_seconds * sign};
      } else {
        out_ << "NULL, NULL";
      }
    }
    out_ << ");\n";
  }

 private:
  std::ostream& out_;
  LocalNetwork& network_;
  const Vec<>& residuals_;
  int index_ = 0;
  double y_sign_;
  double confidence_;
};

// Each count is prefixed by a comma, so the values list continues after the id. The order xyz, xy,
// z matches the column groups adj_*, con_* and fix_*.
std::ostream& operator<<(std::ostream& out, const PointClassCounts& c) {
  return out << ", " << c.xyz << ", " << c.xy << ", " << c.z;
}

// NULL is written when the part is neither fixed, constrained nor free.
const char* state_text(bool fixed, bool constrained, bool free) {
  return fixed ? "'fixed'" : constrained ? "'constrained'" : free ? "'adjusted'" : "NULL";
}

// Unlike the configuration row, the algorithm here is NULL only when its text is empty.
void general_parameters_row(std::ostream& out, LocalNetwork& net, const std::string& id) {
  const PointData& points = net.points;
  out << "insert into zef_kelo_local_adj_network_general_parameters "
      << "(conf_id, klversion, algorithm, compiler, epoch, axes, angles) "
      << "values (" << id << ", " << sql::text(ZEF_kelo_version()) << ", "
      << (net.algorithm().empty() ? std::string("NULL") : sql::text(net.algorithm())) << ", "
      << sql::text(ZEF_kelo_compiler()) << ", ";
  if (net.has_epoch())
    out << Real{net.epoch()};
  else
    out << "NULL";
  out << ", " << sql::text(axes_tag(points.axes_orientation.locos)) << ", "
      << sql::text(angles_tag(points.angle_handedness)) << ");\n";
}

void summary_rows(std::ostream& out, LocalNetwork& net, const std::string& id) {
  const PointSummary summary(net.points);
  out << "insert into zef_kelo_local_adj_coordinates_summary "
      << "(conf_id, adj_xyz, adj_xy, adj_z, con_xyz, con_xy, con_z, fix_xyz, fix_xy, fix_z) "
      << "values (" << id << summary.adjusted << summary.constrained << summary.fixed << " );\n";

  const int observations = net.sum_observations();
  ObservationSummaryCounter count;
  // Observations are counted by visiting each index from 1 to the number of observations.
  for (int i = 1; i <= observations; ++i) net.ptr_obs(i)->accept(&count);
  out << "insert into zef_kelo_local_adj_observations_summary "
      << "(conf_id, distances, directions, angles, xyz_coords, h_diffs, z_angles, s_dists, "
         "vectors, azimuths) "
      << "values (" << id << ", " << count.distances << ", " << count.directions << ", "
      << count.angles << ", " << count.x_coords << ", " << count.h_diffs << ", " << count.z_angles
      << ", " << count.s_dists << ", " << count.vectors << ", " << count.azimuths << ");\n";
}

// The project equations and the test of the standard deviation.
void statistics_rows(std::ostream& out, LocalNetwork& net, const std::string& id) {
  // aposteriori is the square root of the weighted sum of squares over the degrees of freedom, and
  // 0 when there are none. For example, a sum of 8 with f = 2 gives 2.
  const int f = net.degrees_of_freedom();
  out << "insert into zef_kelo_local_adj_project_equations "
      << "(conf_id, equations, unknowns, deg_freedom, defect, sum_squares, connected) "
      << "values (" << id << ", " << net.sum_observations() << ", " << net.sum_unknowns() << ", "
      << f << ", " << net.null_space() << ", " << Real{net.trans_VWV()} << ", "
      << sql::flag(net.connected_network()) << ");\n";

  const AdjustmentStatistics statistics = AdjustmentStatistics::of(net);
  out << "insert into zef_kelo_local_adj_standard_deviation "
      << "(conf_id, apriori, aposteriori, used, probability, ratio, rlower, rupper, passed, "
         "conf_scale) "
      << "values (" << id << ", " << Real{net.apriori_m_0()} << ", "
      << Real{f >= 1 ? std::sqrt(net.trans_VWV() / f) : 0.0} << ", "
      << (net.m_0_aposteriori() ? "'aposteriori'" : "'apriori'") << ", " << Real{net.conf_pr()}
      << ", " << Real{statistics.m0_ratio()} << ", " << Real{statistics.m0_lower()} << ", "
      << Real{statistics.m0_upper()} << ", " << sql::flag(statistics.m0_passed()) << ", "
      << Real{net.conf_int_coef()} << ");\n";
}

// The adjusted, fixed and approximate coordinates of every active point;
// d: the corrections (mm).
void coordinate_rows(std::ostream& out, LocalNetwork& net, const std::string& id, const Vec<>& d) {
  // Corrections in d are in millimetres, so they are divided by 1000. An x of 100 m with d = 5
  // gives 100.005. The y value and its correction carry the y sign together.
  const double s = net.y_sign();
  const Real null{std::nan("")};
  for (const auto& [point_id, p] : net.points) {
    if (!p.active()) continue;
    const bool xy_unknown = p.free_xy() && p.index_x() != 0;
    const bool z_unknown = p.free_z() && p.index_z() != 0;
    // indx is the unknown index of x, else of z, else 0 for a point with no unknown.
    const int indx = xy_unknown ? p.index_x() : z_unknown ? p.index_z() : 0;
    out << "insert into zef_kelo_local_adj_coordinates "
        << "(conf_id, indx, id, x, y, z, txy, tz, x_approx, y_approx, z_approx) "
        << "values (" << id << ", " << indx << ", " << sql::text(point_id.str()) << ", ";
    if (p.fixed_xy())
      out << Real{p.x()} << ", " << Real{s * p.y()};
    else if (xy_unknown)
      out << Real{p.x() + d(p.index_x()) / 1000} << ", "
          << Real{s * (p.y() + d(p.index_y()) / 1000)};
    else
      out << null << ", " << null;
    out << ", ";
    if (p.fixed_z())
      out << Real{p.z()};
    else if (z_unknown)
      out << Real{p.z() + d(p.index_z()) / 1000};
    else
      out << null;
    out << ", " << state_text(p.fixed_xy(), p.constrained_xy(), p.free_xy()) << ", "
        << state_text(p.fixed_z(), p.constrained_z(), p.free_z()) << ", ";
    // Approximate coordinates are written only for free parts, the others are NULL.
    if (p.free_xy())
      out << Real{p.x_0()} << ", " << Real{s * p.y_0()};
    else
      out << null << ", " << null;
    out << ", " << (p.free_z() ? Real{p.z_0()} : null) << ");\n";
  }
}

// The orientation shifts; returns the order of the unknowns in the
// covariance band: coordinates by point, then orientations.
std::vector<int> orientation_rows(std::ostream& out, LocalNetwork& net, const std::string& id,
                                  const Vec<>& d) {
  const double s = net.y_sign();
  std::vector<int> order;
  // Points come first, in the order of the point table, with x and y or z only when they have
  // unknowns. Orientation unknowns follow in index order. covariance_rows numbers its rows in this
  // order.
  for (const auto& entry : net.points) {
    const LocalPoint& p = entry.second;
    if (p.active_xy() && p.index_x() != 0) {
      order.push_back(p.index_x());
      order.push_back(p.index_y());
    }
    if (p.active_z() && p.index_z() != 0) order.push_back(p.index_z());
  }
  const int unknowns = net.sum_unknowns();
  for (int i = 1; i <= unknowns; ++i) {
    if (net.unknown_type(i) != 'R') continue;
    const StandPoint* stand_point = net.unknown_standpoint(i);
    order.push_back(stand_point->index_orientation());
    // The orientation is turned from radians to gons with the y sign. d holds cc, and 10000 cc
    // make a gon, so a correction of 25 adds 0.0025.
    const double approx = s * stand_point->orientation() * units::gon_per_rad;
    out << "insert into zef_kelo_local_adj_orientation_shifts "
        << "(conf_id, indx, id, approx, adj) "
        << "values (" << id << ", " << i << ", " << sql::text(net.unknown_pointid(i).str()) << ", "
        << Real{approx} << ", " << Real{approx + s * d(i) / 10000} << ");\n";
  }
  return order;
}

void covariance_rows(std::ostream& out, LocalNetwork& net, const std::string& id,
                     const std::vector<int>& order) {
  const int n = static_cast<int>(order.size());
  // Row r of the band belongs to unknown L(r) of the adjustment. The second table records that map
  // so the original index can be found again.
  CovarianceBand cov(net, order, net.adj_covband());
  auto L = [&](int k) { return order[static_cast<std::size_t>(k - 1)]; };
  for (int r = 1; r <= n; ++r)
    for (int c = r; c <= std::min(n, r + cov.band()); ++c)
      // Written in the frame of the adjusted coordinates.
      out << "insert into zef_kelo_local_adj_covmat "
          << "(conf_id, rind, cind, val) "
          << "values (" << id << ", " << r << ", " << c << ", " << Real{cov(r, c)} << ");\n";
  for (int r = 1; r <= n; ++r)
    out << "insert into zef_kelo_local_adj_original_indexes "
        << "(conf_id, indx, adj_indx) "
        << "values (" << id << ", " << r << ", " << L(r) << ");\n";
}

// Each row is opened here and finished by the visitor and write_statistics. Setting the index
// before accept is what makes both read the residual and statistics of observation i.
void observation_rows(std::ostream& out, LocalNetwork& net, const std::string& id) {
  const int observations = net.sum_observations();
  WriteSQLVisitor visitor(out, net);
  for (int i = 1; i <= observations; ++i) {
    Observation* obs = net.ptr_obs(i);
    out << "insert into zef_kelo_local_adj_observations "
        << "(conf_id, indx, obs_type, from_id, to_id, to_id2, obs, adj, "
        << "angular, stdev, qrr, f, std_resid, err_obs, err_adj) "
        << "values (" << id << ", " << i << ", ";
    visitor.setObservationIndex(i);
    obs->accept(&visitor);
    visitor.write_statistics(obs);
  }
}

}  // namespace

// The corrections are taken once from net.solve() and shared by the coordinate and orientation
// rows. orientation_rows must run before covariance_rows, because it builds the order of the
// unknowns.
void LocalNetwork2sql::write_results(std::ostream& out) const {
  LocalNetwork& net = network_;
  const std::string id = cnfg();
  const Vec<>& d = net.solve();  // mm; cc for orientations

  general_parameters_row(out, net, id);
  summary_rows(out, net, id);
  statistics_rows(out, net, id);
  coordinate_rows(out, net, id, d);
  const std::vector<int> order = orientation_rows(out, net, id, d);
  covariance_rows(out, net, id, order);
  observation_rows(out, net, id);
}

}  // namespace local
}  // namespace ZEF_kelo
