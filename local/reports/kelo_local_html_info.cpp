/*
 * Builds the info section of the report. It writes the network description, the coordinate and
 * observation counts, and the equation counts. Then come the sum of squares and the standard
 * deviation the analysis uses. When AdjustmentStatistics reports that m0 was tested, it adds the
 * m0 test, the ratios by kind and the maximal studentized residual. All helpers append, in
 * document order, to the one string of the part. If the null-space check or trans_VWV throws a
 * matvec exception, singular_network writes the free network text instead, and nothing after it is
 * built.
 */
#include <cmath>
#include <ios>
#include <sstream>

#include "local/kelo_language.h"
#include "local/observation_kinds.h"
#include "local/reports/adjustment_statistics.h"
#include "local/reports/html_cells.h"
#include "local/reports/kelo_local_html.h"
#include "local/reports/observation_summary_counter.h"
#include "local/reports/write_visitor.h"
#include "numerics/geodesy/statistics.h"

namespace ZEF_kelo {
namespace local {

using namespace html;

namespace {

// The paragraph of a plain-text description: each line break becomes
// "<br/>", at most two in a row, none before the first line and none for
// the line ends at its end.
std::string description_paragraph(const std::string& text) {
  // Newlines at the end are dropped first, so they give no break.
  std::string::size_type n = text.size();
  while (n > 0 && text[n - 1] == '\n') --n;
  std::string out = "<p id='description'>";
  std::string line;
  // Starting at 2 suppresses breaks before the first line. Each other character resets the count.
  // For example, "a\n\n\n\nb" gives "a<br/>\n<br/>\nb": the third and fourth newlines add nothing.
  int breaks = 2;
  for (std::string::size_type i = 0; i < n; ++i) {
    if (text[i] != '\n') {
      line += text[i];
      breaks = 0;
      continue;
    }
    out += htmlEscape(line);
    line.clear();
    if (breaks < 2) out += "<br/>\n";
    ++breaks;
  }
  return out + htmlEscape(line) + "</p>\n";
}

using PointTest = bool (LocalPoint::*)() const;

// Counts of one row of the coordinates summary: xyz, xy, z.
struct CoordinateCounts {
  int xyz = 0, xy = 0, z = 0;
};

// The member-function pointers let one loop serve the adjusted, constrained and fixed rows.
// Inactive points are skipped, and a point passing neither test is counted nowhere.
CoordinateCounts count_points(const PointData& points, PointTest xy, PointTest z) {
  CoordinateCounts c;
  for (const auto& entry : points) {
    const LocalPoint& p = entry.second;
    if (!p.active()) continue;
    const bool has_xy = (p.*xy)(), has_z = (p.*z)();
    if (has_xy && has_z)
      ++c.xyz;
    else if (has_xy)
      ++c.xy;
    else if (has_z)
      ++c.z;
  }
  return c;
}

void count_row(std::string& out, const char* label, const CoordinateCounts& c) {
  out += "<tr>";
  append_td_left(out, label, 0, 3);
  append_td_right_int(out, c.xyz, 3, 3);
  append_td_right_int(out, c.xy, 3, 3);
  append_td_right_int(out, c.z, 3, 3);
  out += "</tr>\n";
}

// A row of a label and a count, then what follows it.
void labelled_count(std::string& out, const char* label, int count, const char* rest) {
  append_td_left(out, label, 0, 2);
  append_td_right_int(out, count, 0, 8);
  out += rest;
}

void coordinates_summary(std::string& out, const LocalNetwork& net) {
  const CoordinateCounts adjusted =
      count_points(net.points, &LocalPoint::free_xy, &LocalPoint::free_z);
  const CoordinateCounts constrained =
      count_points(net.points, &LocalPoint::constrained_xy, &LocalPoint::constrained_z);
  const CoordinateCounts fixed =
      count_points(net.points, &LocalPoint::fixed_xy, &LocalPoint::fixed_z);
  // The total is adjusted plus fixed; the constrained counts are not added into it.
  const CoordinateCounts total{adjusted.xyz + fixed.xyz, adjusted.xy + fixed.xy,
                               adjusted.z + fixed.z};
  out += "<table id='coordinates_summary'>\n";
  out += std::string("<tr><th align='left'>") + T_KeLo_gpar1_coordinates +
         "</th><th>xyz</th><th>xy</th><th>z</th></tr>\n";
  count_row(out, T_KeLo_gpar1_adjusted_coordinates, adjusted);
  count_row(out, T_KeLo_gpar1_constrained_coordinates, constrained);
  count_row(out, T_KeLo_gpar1_fixed_coordinates, fixed);
  count_row(out, T_KeLo_gpar1_total, total);
  out += "</table>\n";
}

// The observations by kind, the orientations beside the directions.
void observations_summary(std::string& out, LocalNetwork& net, int observations, int unknowns) {
  // Unknowns of type 'R' are counted here and shown beside the directions.
  int bearings = 0;
  for (int i = 1; i <= unknowns; ++i)
    if (net.unknown_type(i) == 'R') ++bearings;
  ObservationSummaryCounter count;
  // The counter visits every observation. With no observations at all, no table is written.
  for (int i = 1; i <= observations; ++i) net.ptr_obs(i)->accept(&count);
  if (observations == 0) return;

  out += "<table id='observations_summary'>\n";
  const char* const two_empty = "<td/><td/></tr>\n";
  if (count.directions != 0) {
    out += "<tr id='count_dir'>";
    labelled_count(out, T_KeLo_gpar1_directions, count.directions, "");
    append_td_left(out, T_KeLo_gpar2_bearings, 0, 2);
    append_td_right_int(out, bearings, 0, 0);
    out += "</tr>\n";
  }
  const struct {
    const char* id;
    const char* label;
    int count;
  } rows[] = {
      {"count_ang", T_KeLo_gpar1_angles, count.angles},
      {"count_dist", T_KeLo_gpar1_distances, count.distances},
      {"count_coord", T_KeLo_gpar1_observed_coords, count.xyz_coords()},
      {"count_level", T_KeLo_gpar1_leveling_diffs, count.h_diffs},
      {"count_zang", T_KeLo_gpar1_z_angles, count.z_angles},
      {"count_sdist", T_KeLo_gpar1_s_dists, count.s_dists},
      {"count_vect", "Coordinate differences", count.vectors},
      {"count_azim", "Azimuths", count.azimuths},
  };
  // The total row is left out only when exactly one kind row was written, since it would repeat
  // that row's count.
  int kinds = count.directions != 0 ? 1 : 0;
  for (const auto& row : rows) {
    if (row.count == 0) continue;
    ++kinds;
    out += std::string("<tr id='") + row.id + "'>";
    labelled_count(out, row.label, row.count, two_empty);
  }
  if (kinds != 1) {
    out += "<tr id='count_total'>";
    labelled_count(out, T_KeLo_gpar1_obs_total, observations, two_empty);
  }
  out += "</table>\n";
}

// Equations, unknowns, redundancy and defect; returns the redundancy.
int project_equations_table(std::string& out, LocalNetwork& net, int observations, int unknowns,
                            int defect) {
  out += "<table id='project_equations'>\n<tr";
  // The row's id tells whether the network is connected.
  out += net.connected_network() ? " id='connected_network'" : " id='disconnected_network'";
  out += std::string("><td>") + T_KeLo_gpar1_equations + "</td>";
  append_td_right_int(out, observations, 2, 8);
  append_td_left(out, T_KeLo_gpar2_number_of_unknowns, 0, 0);
  append_td_right_int(out, unknowns, 2, 0);
  out += "</tr>\n";
  const int dof = net.degrees_of_freedom();
  out += "<tr>";
  append_td_left(out, T_KeLo_gpar1_redundancy, 0, 0);
  append_td_right_int(out, dof, 2, 8);
  append_td_left(out, T_KeLo_gpar2_network_defect, 0, 0);
  append_td_right_int(out, defect, 2, 0);
  out += "</tr>\n</table>\n";
  return dof;
}

void sum_of_squares_table(std::string& out, LocalNetwork& net, int dof, double vwv) {
  out += "<table id='sum_of_squares'>\n";
  out += "<tr>";
  append_td_left(out, T_KeLo_m0_apriori, 0, 0);
  append_td_right_num(out, "F", 2, 2, 8, net.apriori_m_0());
  out += "<td>&nbsp;</td><td>&nbsp;</td></tr>\n";
  out += "<tr>";
  append_td_left(out, T_KeLo_m0_empirical, 0, 0);
  // Empirical m0 is sqrt(vwv / dof), and 0 without redundancy. For example, vwv 8 and dof 2 give
  // 2.00.
  append_td_right_num(out, "F", 2, 2, 8, dof > 0 ? std::sqrt(vwv / dof) : 0.0);
  append_td_left(out, "[pvv]", 5, 2);
  append_td_right_num(out, "E", 5, 0, 0, vwv);
  out += "</tr>\n";
  out += "</table>\n";
}

// Which standard deviation the analysis works with, at what confidence.
void standard_deviation_table(std::string& out, LocalNetwork& net) {
  out += "<table id='standard_deviation'>\n";
  out += "<tr>";
  append_td_left(out, T_KeLo_During_statistical_analysis_we_work, 0, 0);
  out += "</tr>";
  out += net.m_0_aposteriori() ? "<tr id='a_posteriori'>" : "<tr id='a_priori'>";
  append_td_left(out,
                 net.m_0_aposteriori() ? T_KeLo_statan_with_empirical_standard_deviation
                                       : T_KeLo_statan_with_apriori_standard_deviation,
                 3, 0);
  append_td_right(out, numText("F", 2, net.m_0()), 0, 0);
  out += "</tr>\n";
  out += "<tr>";
  append_td_left(out, T_KeLo_statan_with_confidence_level, 3, 0);
  append_td_right(out, numText("F", 0, 100 * net.conf_pr()), 0, 0);
  out += "<td>%</td></tr>\n";
  out += "</table>\n";
}

// The root of a sum of squares over a sum of weight coefficients, the sum
// of squares kept as scale^2 * sum: residuals of 1e154 mm and more, weighted
// by coefficients as large, give a plain ratio whose squares overflow.
class RootMeanSquare {
 public:
  // scale_ is the largest absolute residual so far, and sum_ holds the squares of residuals
  // divided by it. For example, adding 3 then 4 gives sum 1 at scale 3, then 1 + 0.5625 = 1.5625
  // at scale 4. With weights summing to 2, that is 4 * sqrt(1.5625 / 2) = 3.536 = sqrt((9 + 16) /
  // 2). A zero residual adds only its weight.
  void add(double residual, double weight_coefficient) {
    const double a = std::abs(residual);
    if (a > scale_) {
      const double shrink = scale_ / a;
      sum_ = 1 + sum_ * shrink * shrink;
      scale_ = a;
    } else if (a > 0) {
      const double part = a / scale_;
      sum_ += part * part;
    }
    weights_ += weight_coefficient;
    present_ = true;
  }
  bool present() const { return present_; }
  // A kind whose weight coefficients sum to 0 has no redundancy and so no
  // ratio: that is not a number, as is any that still overflows.
  double root() const { return scale_ * std::sqrt(sum_ / weights_); }

 private:
  double scale_ = 0, sum_ = 0, weights_ = 0;
  bool present_ = false;
};

// The rows of the m0 ratios of distances and of directions with angles. A
// ratio that is not a finite number (a kind without redundancy) is left out,
// as if its kind were not there.
void partial_m0_ratios(std::string& out, LocalNetwork& net, int observations) {
  const double apriori = net.apriori_m_0();
  const Vec<>& v = net.residuals();
  RootMeanSquare distances, angular;
  bool has_directions = false, has_angles = false;
  for (int i = 1; i <= observations; ++i) {
    const Observation* obs = net.ptr_obs(i);
    const double w = net.wcoef_res(i);
    const int kind = obs->kind_index();
    if (kind == kind_index<Distance>) {
      distances.add(v(i), w);
    } else if (kind == kind_index<Direction>) {
      angular.add(v(i), w);
      has_directions = true;
    } else if (kind == kind_index<Angle>) {
      angular.add(v(i), w);
      has_angles = true;
    }
  }
  // Both roots are taken as ratios to the a priori m0.
  const double md = distances.root() / apriori, mra = angular.root() / apriori;
  const int has_distances = distances.present() && std::isfinite(md) ? 1 : 0;
  // 1 means directions only, 2 angles only and 3 both; the value picks the label below.
  const int angular_kinds =
      angular.present() && std::isfinite(mra) ? (has_directions ? 1 : 0) + (has_angles ? 2 : 0) : 0;
  // Rows appear only when at least two kinds are present. Distances with directions give 2, and
  // directions with angles give 3, shown as one combined row. Directions alone give 1 and no row.
  if (has_distances + angular_kinds > 1) {
    if (has_distances) {
      out += "<tr>";
      append_td_left(out, T_KeLo_m0_distances, 0, 0);
      out += "<td></td>";
      append_td_left(out, numText("F", 3, md), 0, 0);
      out += "</tr>\n";
    }
    if (angular_kinds != 0) {
      const char* label = angular_kinds == 1   ? T_KeLo_m0_directions
                          : angular_kinds == 2 ? T_KeLo_m0_angles
                                               : T_KeLo_m0_dirs_angs;
      out += std::string("<tr><td>") + label + "</td><td colspan='1'></td>";
      append_td_left(out, numText("F", 3, mra), 0, 0);
      out += "</tr>";
    }
  }
}

// The test of the a posteriori against the a priori standard deviation.
void m0_test_table(std::string& out, LocalNetwork& net, const AdjustmentStatistics& statistics,
                   int observations) {
  const double conf_pr = net.conf_pr();
  const bool passed = statistics.m0_passed();
  out += std::string("<table id='standard_deviation_2'><tr><td>") +
         T_KeLo_Ratio_empirical_to_apriori + "</td><td></td>";
  append_td_left(out, numText("F", 3, statistics.m0_ratio()), 0, 0);
  out += "</tr>\n";
  // The row id tells whether the confidence interval (m0_lower, m0_upper) contains the ratio.
  out += std::string("<tr id=") + (passed ? "'test_m0_passed'" : "'test_m0_failed'") + "><td>" +
         numText("F", 0, 100 * conf_pr) + " % " + T_KeLo_interval + " " +
         (passed ? T_KeLo_interval_contains : T_KeLo_interval_doesnt_contain) + "</td>" +
         "<td>&nbsp;(</td><td>" + numText("F", 3, statistics.m0_lower()) + "</td><td>,&nbsp;</td>" +
         "<td>" + numText("F", 3, statistics.m0_upper()) + "</td><td>)</td></tr>\n";
  // The ratios by kind go into this same table, between the test row and the confidence
  // coefficient row.
  partial_m0_ratios(out, net, observations);
  out += "<tr id='confidence_scale'>";
  append_td_left(out, "Confidence coefficient:", 0, 0);
  out += "<td></td><td align='left'>" + numText("F", 3, net.conf_int_coef()) +
         "</td><td>&nbsp;</td><td>&nbsp;</td><td>&nbsp;</td></tr>\n";
  out += "</table>\n";
}

}  // namespace

void KeloLocalHTML::htmlInfo() {
  std::string& out = restart(info);
  LocalNetwork& net = *network_;
  if (!net.is_adjusted()) return;

  if (!net.description.empty()) {
    out += std::string("<h2>") + T_KeLo_network_description + "</h2>\n";
    // Always as text: a description is input, never markup of the report.
    out += description_paragraph(net.description);
  }

  out += "<!-- output angular format -->";
  out += net.gons() ? "<h2 id='angles400'>" : "<h2 id='angles360'>";
  out += std::string(T_KeLo_General_solution_parameters) + "</h2>";

  coordinates_summary(out, net);
  const int unknowns = net.sum_unknowns();
  const int observations = net.sum_observations();
  observations_summary(out, net, observations, unknowns);
  // A disconnected network gets its own one-cell table before the equation counts.
  if (!net.connected_network()) {
    out += "<table><tr>";
    append_td_left(out, T_KeLo_network_not_connected, 0, 0);
    out += "</tr></table>\n";
  }

  // A network whose defect its constrained coordinates cannot take up gets
  // the free network text in place of the statistics, so that the report
  // stays whole.
  int defect = 0;
  try {
    defect = net.null_space();
    // Too few constrained points are turned into the same exception type the solver throws, so
    // both cases reach singular_network.
    if (net.min_n() < defect)
      throw Exception::matvec(Exception::matvec::Singular, T_KeLo_not_enough_constrained_points);
    // trans_VWV is called inside the try so that a singular solution lands in the handler. Its
    // value is taken again below.
    net.trans_VWV();
  } catch (const Exception::matvec&) {
    singular_network(out, defect);
    return;
  }

  const int dof = project_equations_table(out, net, observations, unknowns, defect);
  const double vwv = net.trans_VWV();
  sum_of_squares_table(out, net, dof, vwv);
  standard_deviation_table(out, net);

  const AdjustmentStatistics statistics = AdjustmentStatistics::of(net);
  if (!statistics.m0_tested()) return;
  m0_test_table(out, net, statistics, observations);
  // Two-sided significance: a confidence of 0.95 gives alpha 0.025.
  max_residual(out, dof, vwv, (1 - net.conf_pr()) / 2);
}

void KeloLocalHTML::max_residual(std::string& out, int dof, double vwv, double alpha) {
  LocalNetwork& net = *network_;
  const int observations = net.sum_observations();
  double vmax = 0;
  int imax = 0;
  for (int i = 1; i <= observations; ++i) {
    // Observations with a residual weight coefficient of 1e-4 or less are not searched. Neither is
    // one whose coefficient is not a number, through the negated test.
    if (!(net.wcoef_res(i) > 1e-4)) continue;
    const double v = std::abs(net.studentized_residual(i));
    if (v > vmax) {
      vmax = v;
      imax = i;
    }
  }
  double crit = 0;
  // With the a priori m0 the critical value is the normal quantile. Otherwise a Student t with dof
  // - 1 degrees of freedom is turned into the bound sqrt(dof t² / (dof - 1 + t²)). For example,
  // dof 10 and t 2 give sqrt(40 / 13) = 1.754.
  if (net.m_0_apriori()) {
    crit = Normal(alpha);
  } else {
    const double t = Student(alpha, dof - 1);
    crit = std::sqrt(dof * t * t / (dof - 1 + t * t));
  }
  if (dof > 1 && imax > 0 && net.m_0_aposteriori()) {
    // The sum of squares left when the observation is left out: within a
    // correlated cluster the rest keep their covariance.
    const double d = std::sqrt(std::abs((vwv - net.left_out_decrease(imax)) / (dof - 1)));
    // Left out, like a ratio by kind, where it is still not a number.
    if (std::isfinite(d / net.apriori_m_0()))
      out += std::string("<p>") + T_KeLo_Maximal_decrease_of_m0 +
             numText("F", 3, d / net.apriori_m_0()) + "</p>";
  }
  // When no observation passed the weight test, no paragraph names a maximum.
  if (imax == 0) return;

  out += std::string("<p id='max_decrease'>") +
         (net.m_0_apriori() ? T_KeLo_Maximal_normalized_residual
                            : T_KeLo_genpar_Maximal_studentized_residual) +
         numText("F", 2, vmax) +
         (vmax > crit ? T_KeLo_genpar_exceeds : T_KeLo_genpar_doesnt_exceed) +
         T_KeLo_genpar_critical_value + numText("F", 2, crit) + "<br/>" +
         T_KeLo_genpar_on_significance_level + numText("F", 0, 100 * (1 - net.conf_pr())) +
         T_KeLo_genpar_for_observation_ind + intText(imax) + "<br/>";
  std::ostringstream s;
  // The classic locale and fixed notation keep a '.' decimal point and 4 decimals, whatever the
  // host's locale.
  s.imbue(std::locale::classic());
  s.setf(std::ios::fixed, std::ios::floatfield);
  s.precision(4);
  WriteVisitor<std::ostringstream> element(s, true, net.y_sign());
  net.ptr_obs(imax)->accept(&element);
  // The observation's text comes from the input, so it is escaped.
  out += htmlEscape(s.str()) + "</p>\n";
}

void KeloLocalHTML::singular_network(std::string& out, int defect) {
  LocalNetwork& net = *network_;
  out += std::string("<h3>") + T_KeLo_Free_network + "</h3>\n";
  out += std::string("<p>") + T_KeLo_Free_network_defect_is + intText(defect) + ". " +
         T_KeLo_Given_network_configuration_can_not_be_adjusted + ".\n";
  // The reason is added only when the constrained points are fewer than the defect.
  if (net.min_n() < defect) out += std::string(T_KeLo_not_enough_constrained_points) + ".";
  out += std::string("</p><h4>") + T_KeLo_detected_singular_variables + "</h4>";

  std::string rows;
  const int unknowns = net.sum_unknowns();
  // Each unknown is asked in turn whether it is linearly dependent. A failing query counts as not
  // dependent.
  for (int i = 1; i <= unknowns; ++i) {
    bool dependent = false;
    try {
      dependent = net.lindep(i);
    } catch (const Exception::matvec&) {
      // A solver that cannot tell names no unknown.
    }
    if (!dependent) continue;
    // Each row gives the unknown's index, its type letter and its point.
    rows += "<tr>" + tdRightInt(i, 2, 2) + tdRight(std::string(1, net.unknown_type(i)), 0, 2) +
            tdRight(net.unknown_pointid(i).str(), 0, 0) + "</tr>\n";
  }
  // A table needs at least one row.
  if (!rows.empty())
    out += std::string("<table><caption id='caption'>") + T_KeLo_index_type_point + "</caption>\n" +
           rows + "</table>\n";
}

}  // namespace local
}  // namespace ZEF_kelo
