/*
 * Builds the observations, residuals and rejected sections. A base visitor writes each row's
 * common cells. Then accept() dispatches back to it by kind, and it calls writeAngular or
 * writeLinear, which the two derived visitors fill. One fills adjusted values with standard
 * deviations; the other fills control, residuals, studentized residuals and estimated errors. The
 * residuals visitor finds the maximum and the outliers in its constructor, before any row is
 * written. A second residuals visitor takes over the first's maximum to write the outlier table.
 * The builders call spill() after each row so that write() can stream large tables.
 */
#include <algorithm>
#include <cmath>
#include <ios>
#include <sstream>
#include <vector>

#include "local/all_observations_visitor.h"
#include "local/kelo_language.h"
#include "local/observation_kinds.h"
#include "local/reports/html_cells.h"
#include "local/reports/kelo_local_html.h"
#include "local/reports/write_visitor.h"
#include "numerics/geodesy/angle_units.h"
#include "numerics/geodesy/angles.h"

namespace ZEF_kelo {
namespace local {

using namespace html;

namespace {

// Why a point left the adjustment, by LocalNetwork::rm_points.
constexpr const char* removal_reasons[] = {"missing xyz", "missing xy", "missing z",
                                           "singular xy", "singular z", "huge cov xyz",
                                           "huge cov xy", "huge cov z"};

// The text of an angle in degrees; a negative value keeps its sign.
std::string degrees_text(double gon) { return gon < 0 ? gon2deg(gon, 2, 2) : gon2deg(gon, 0, 2); }

// The rows of the observation tables: index, stand point (only when it
// changes), target, kind, then the cells of the derived table.
class HtmlAdjustedObservationsBaseVisitor
    : public AllObservationsForwarder<HtmlAdjustedObservationsBaseVisitor> {
 public:
  // conf_int_coef serves both as the confidence factor for standard deviations and as the critical
  // value for studentized residuals.
  HtmlAdjustedObservationsBaseVisitor(std::string* out, LocalNetwork* network)
      : out_(out), network_(network), confidence_(network->conf_int_coef()) {}

  void writeRow(int i) {
    observation_ = network_->ptr_obs(i);
    index_ = i;
    *out_ += "<tr>";
    append_td_right_int(*out_, i, 0, 0);
    const PointID& from = observation_->from();
    // The stand point is printed only when it changes. Each visitor keeps its own last stand
    // point, so the outlier table starts afresh.
    if (from != last_standpoint_)
      append_td_right(*out_, from.str(), 2, 2);
    else
      *out_ += "<td></td>";
    last_standpoint_ = from;
    append_td_right(*out_, observation_->to().str(), 2, 2);
    observation_->accept(this);
  }

  template <class Kind>
  void visit_kind(Kind* observation) {
    // Kinds with a left and a right target put the fs() point on a continuation row, under the
    // target column.
    if constexpr (names_of<Kind>().points == KindPoints::from_left_right)
      *out_ += "</tr>\n<tr><td></td><td></td>" + tdRight(observation->fs().str(), 2, 2);
    *out_ += tdLeft(*names_of<Kind>().label, 0, 0);
    // Observed y and dy are held with the internal sign of y.
    y_sign_ = names_of<Kind>().mirrored() ? network_->y_sign() : 1.0;
    if (observation->angular())
      writeAngular();
    else
      writeLinear();
  }

  virtual void writeAngular() = 0;
  virtual void writeLinear() = 0;

 protected:
  // cc into arc seconds for angles of a network in degrees.
  double angle_factor() const { return units::seconds_per_cc(network_->gons()); }
  double residual() const { return network_->residuals()(index_); }

  std::string* out_;
  LocalNetwork* network_;
  Observation* observation_ = nullptr;  // borrowed from the network
  PointID last_standpoint_;
  int index_ = 0;
  double confidence_;
  double y_sign_ = 1;
};

class HtmlAdjustedObservationsVisitor : public HtmlAdjustedObservationsBaseVisitor {
 public:
  HtmlAdjustedObservationsVisitor(std::string* out, LocalNetwork* network)
      : HtmlAdjustedObservationsBaseVisitor(out, network) {
    const bool gons = network->gons();
    *out += std::string("<tr><th>i</th><th>") + T_KeLo_standpoint + nbsp(2) + "</th><th>" +
            T_KeLo_target + nbsp(2) + "</th><th></th><th>" + T_HTML_observed + "</th><th>" +
            T_HTML_adjusted + "</th><th colspan='2'>" + T_HTML_stddev_confi + "</th></tr>\n";
    *out += std::string("<tr><th colspan='4'></th><th>") + T_HTML_value + "</th><th>" +
            (gons ? T_HTML_mg : T_HTML_md) + "</th><th colspan='2'>" +
            (gons ? T_HTML_mmcc : T_HTML_mmss) + "</th></tr>";
  }

  void writeAngular() override {
    // The value is held in radians and turned into gon, while the residual in cc is divided by
    // 10000. The sum is wrapped into [0, 400). For example, 399.9999 plus 5 cc gives 400.0004,
    // shown as 0.0004.
    const double v = observation_->value() * units::gon_per_rad;
    double a = v + residual() / 10000;
    if (a < 0) a += 400;
    if (a >= 400) a -= 400;
    if (network_->gons()) {
      append_td_right_num(*out_, "F", 6, 2, 2, v);
      append_td_right_num(*out_, "F", 6, 2, 2, a);
    } else {
      append_td_right(*out_, degrees_text(v), 2, 2);
      append_td_right(*out_, degrees_text(a), 2, 2);
    }
    standard_deviation(angle_factor());
  }

  void writeLinear() override {
    const double v = y_sign_ * observation_->value();
    // The residual is in millimetres, hence / 1000. The y sign applies to the value and the
    // residual alike.
    const double a = v + y_sign_ * residual() / 1000;
    append_td_right_num(*out_, "F", 5, 2, 2, v);
    append_td_right_num(*out_, "F", 5, 2, 2, a);
    standard_deviation(1.0);
  }

 private:
  void standard_deviation(double f) {
    // f turns cc into arc seconds for degree networks. The second cell is the standard deviation
    // times the confidence coefficient.
    const double s = f * network_->stdev_obs(index_);
    append_td_right_num(*out_, "F", 1, 2, 2, s);
    append_td_right_num(*out_, "F", 1, 2, 2, s * confidence_);
    *out_ += "</tr>\n";
  }
};

class HtmlAdjustedResidualsVisitor : public HtmlAdjustedObservationsBaseVisitor {
 public:
  // With a list: finds the maximal studentized residual and fills the list
  // with the outlying observations, the largest first (equal ones in their
  // order). Without one: marks max_index as the maximum.
  HtmlAdjustedResidualsVisitor(std::string* out, LocalNetwork* network, std::vector<int>* outliers,
                               int max_index = 0)
      : HtmlAdjustedObservationsBaseVisitor(out, network),
        max_index_(max_index),
        outliers_(outliers) {
    const char* unit = network->gons() ? T_HTML_mmcc : T_HTML_mmss;
    *out += std::string("<tr><th>i</th><th>") + T_KeLo_standpoint + nbsp(2) + "</th><th>" +
            T_KeLo_target + nbsp(2) + "</th><th></th><th>" + T_HTML_f_proc + "</th><th></th><th>" +
            T_HTML_r + "</th><th>" + T_HTML_rstud + "</th><th></th><th colspan='2'>" +
            T_HTML_e_obs_adj + "</th></tr>\n";
    *out += std::string("<tr><th colspan='6'></th><th>") + unit +
            "</th><th colspan='2'></th><th colspan='2'>" + unit + "</th></tr>";
    findOutliers();
  }

  int max_index() const { return max_index_; }

  void writeAngular() override { writeResidualRow(angle_factor()); }
  void writeLinear() override { writeResidualRow(y_sign_); }

 private:
  void findOutliers() {
    if (outliers_ == nullptr) return;
    outliers_->clear();
    // The maximum starts at observation 1, so it names observation 1 even when no observation
    // passes the control test.
    max_index_ = 1;
    double max = 0;
    const int n = network_->sum_observations();
    for (int i = 1; i <= n; ++i) {
      // Observations with control under 0.1 take no part in the search, just as their rows get no
      // studentized residual.
      if (network_->obs_control(i) < 0.1) continue;
      const double v = std::abs(network_->studentized_residual(i));
      if (v > max) {
        max = v;
        max_index_ = i;
      }
      if (v > confidence_) outliers_->push_back(i);
    }
    // A stable sort by descending absolute studentized residual keeps equal ones in index order.
    std::stable_sort(outliers_->begin(), outliers_->end(), [this](int a, int b) {
      return std::abs(network_->studentized_residual(a)) >
             std::abs(network_->studentized_residual(b));
    });
  }

  void writeResidualRow(double g) {
    const int i = index_;
    const double c = network_->obs_control(i);
    append_td_right_num(*out_, "F", 1, 2, 0, c);
    // Under 0.1 the row is marked as without control and ends after the residual. Under 5 it is
    // marked as weakly controlled.
    if (c < 0.1)
      *out_ += std::string("<td>") + T_KeLo_resobs_no_control + "</td>";
    else if (c < 5)
      *out_ += std::string("<td>") + T_KeLo_resobs_weak_control + "</td>";
    else
      *out_ += "<td></td>";
    const double r = residual();
    append_td_right_num(*out_, "F", 3, 2, 2, r * g);
    if (c < 0.1) {
      *out_ += "</tr>\n";
      return;
    }
    const double v = std::abs(network_->studentized_residual(i));
    append_td_right_num(*out_, "F", 1, 2, 0, v);
    // The maximum is marked whether or not it exceeds the critical value. Other observations are
    // marked only when they exceed it.
    if (i == max_index_)
      *out_ += std::string("<td>") +
               (v > confidence_ ? T_KeLo_resobs_mc_max_critical : T_KeLo_resobs_mc_max) + "</td>";
    else if (v > confidence_)
      *out_ += std::string("<td>") + T_KeLo_resobs_mc_critical + "</td>";
    else
      *out_ += "<td></td>";
    const auto* cluster = observation_->ptr_cluster();
    const bool uncorrelated = cluster != nullptr && cluster->covariance_matrix.bandWidth() == 0;
    // A weight coefficient of 0 leaves no estimate of the error: empty cells
    // rather than an infinity.
    const double denominator = network_->wcoef_res(i) * network_->weight_obs(i);
    // The estimated error is shown only for an uncorrelated cluster, only when control is at least
    // 5 or the observation is an outlier, and only when the denominator is positive. For example,
    // r 2, coefficient 0.5 and weight 1 give e = 4 and e - r = 2.
    if (uncorrelated && (c >= 5 || v > confidence_) && denominator > 0) {
      const double e = r / denominator;
      append_td_right_num(*out_, "F", 1, 2, 1, e * g);
      append_td_right_num(*out_, "F", 1, 1, 2, (e - r) * g);
    } else {
      *out_ += "<td></td><td></td>";
    }
    *out_ += "</tr>\n";
  }

  int max_index_;
  std::vector<int>* outliers_;  // owned by the caller
};

}  // namespace

void KeloLocalHTML::htmlObservations() {
  std::string& out = restart(observations);
  LocalNetwork& net = *network_;
  if (!net.is_adjusted()) return;
  out += std::string("<h2>") + T_HTML_observations + "</h2>\n<h3>" + T_HTML_adjusted_observations +
         "</h3>\n<table id='adjusted_observations'>\n";
  HtmlAdjustedObservationsVisitor rows(&out, network_);
  const int n = net.sum_observations();
  for (int i = 1; i <= n; ++i) {
    rows.writeRow(i);
    // Each row may hand the table so far to write()'s stream; outside write() this does nothing.
    spill(observations);
  }
  out += "</table>\n";
}

void KeloLocalHTML::htmlResiduals() {
  std::string& out = restart(residuals);
  LocalNetwork& net = *network_;
  if (!net.is_adjusted()) return;
  out += std::string("<h3>") + T_KeLo_resobs_Review_of_residuals_analysis_obs +
         "</h3>\n<table id='residuals'>\n";
  std::vector<int> outliers;
  HtmlAdjustedResidualsVisitor rows(&out, network_, &outliers);
  const int n = net.sum_observations();
  for (int i = 1; i <= n; ++i) {
    rows.writeRow(i);
    spill(residuals);
  }
  out += "</table>\n";
  if (outliers.empty()) return;

  out += std::string("<h3>") + T_KeLo_resobs_Outlying_observations +
         "</h3>\n<table id='outlying_observations'>\n";
  // A null list skips the search, and the first visitor's maximum is marked again in the outlier
  // rows.
  HtmlAdjustedResidualsVisitor outlying(&out, network_, nullptr, rows.max_index());
  for (const int i : outliers) outlying.writeRow(i);
  out += "</table>";
}

void KeloLocalHTML::htmlRejected() {
  std::string& out = restart(rejected);
  LocalNetwork& net = *network_;
  if (!net.is_adjusted()) return;
  const std::vector<Observation*>& observations = net.sum_rejected_observations();
  if (net.removed_points.empty() && observations.empty()) return;
  out += std::string("<h2>") + T_HTML_rejected + "</h2>\n";

  // Only whole pairs of point and reason; a table needs at least one row.
  const std::size_t pairs = std::min(net.removed_points.size(), net.removed_reasons.size());
  if (pairs > 0) {
    out += std::string("<h3>") + T_HTML_points + "</h3>\n<table id='rejected_points'>\n";
    for (std::size_t k = 0; k < pairs; ++k) {
      const int reason = net.removed_reasons[k];
      const bool known = reason >= 0 && reason < static_cast<int>(std::size(removal_reasons));
      out += "<tr>";
      append_td_right(out, net.removed_points[k].str(), 0, 1);
      append_td_left(out, known ? removal_reasons[reason] : "", 0, 0);
      out += "</tr>\n";
    }
    out += "</table>\n";
  }
  if (!observations.empty()) {
    out +=
        std::string("<h3>") + T_HTML_observations + "</h3>\n<table id='rejected_observations'>\n";
    for (Observation* obs : observations) {
      // A fresh stream with the classic locale for each observation keeps every row's text
      // separate and its decimal point '.'.
      std::ostringstream s;
      s.imbue(std::locale::classic());
      s.setf(std::ios::fixed, std::ios::floatfield);
      WriteVisitor<std::ostringstream> element(s, true, net.y_sign());
      obs->accept(&element);
      out += "<tr>";
      append_td_left(out, s.str(), 0, 0);
      out += "</tr>\n";
    }
    out += "</table>\n";
  }
}

}  // namespace local
}  // namespace ZEF_kelo
