/*
 * Builds the HTML points section of an adjusted local network: fixed points, adjusted coordinates,
 * orientations, heights and error ellipses. htmlUnknowns restarts the section's buffer and stops
 * if the network is not adjusted. Otherwise it scans the unknown types to choose the tables and
 * hands one Unknowns snapshot to every table writer. Corrections in that snapshot are in mm, or cc
 * for orientations, and are turned into metres by /1000 and into gons by /10000. Rows are keyed by
 * 1-based unknown indices, where an index of 0 means the point has no such unknown.
 */
#include <cmath>
#include <string>
#include <string_view>
#include <utility>

#include "local/kelo_language.h"
#include "local/reports/adjustment_statistics.h"
#include "local/reports/html_cells.h"
#include "local/reports/kelo_local_html.h"
#include "numerics/geodesy/angle_units.h"
#include "numerics/geodesy/angles.h"
#include "numerics/text/xml_escape.h"

namespace ZEF_kelo {
namespace local {

using namespace html;

namespace {

constexpr double sqrt2 = 1.4142135623730951;

// Orientations of the report lie in [0, 400] gons.
double normalised_gon(double g) {
  // Shifts by one period only: -10 becomes 390 and 410 becomes 10. The orientations and sums
  // passed in stay within that reach.
  if (g < 0) g += 400;
  if (g > 400) g -= 400;
  return g;
}

// The heading and the two header rows of the coordinates and the heights
// tables.
void value_table_head(std::string& out, const char* heading, const char* id) {
  // The head has eight columns, the deviation header spanning two. Coordinate and height rows must
  // fill exactly eight cells to line up under it.
  out += std::string("<h3>") + heading + "</h3>\n<table id='" + id + "'>\n";
  out += std::string("<tr><th>i</th><th>") + T_KeLo_point + "</th><th></th><th>" +
         T_HTML_approximate + "</th><th>" + T_HTML_correction + "</th><th>" + T_HTML_adjusted +
         "</th><th colspan='2'>" + T_HTML_stddev_confi + "</th></tr>\n" +
         "<tr><th></th><th></th><th></th><th>" + T_HTML_value + "</th><th>" + T_HTML_m +
         "</th><th>" + T_HTML_value + "</th><th colspan='2'>" + T_HTML_mm + "</th></tr>\n";
}

// The point's name, or an empty cell under a row of the same name.
void name_cell(std::string& out, const PointID& id, std::string& last) {
  // last carries the previous row's name between calls. Callers start it empty for each table.
  std::string name = id.str();
  if (name != last)
    append_td_right(out, name, 0, 0);
  else
    out += "<td></td>";
  last = std::move(name);
}

// A cell of the error ellipse table; values of 1000 and more in scientific
// notation.
void ellipse_cell(std::string& out, double v, int blanks) {
  // Values below 1000 use the F format; larger ones switch to E so the column stays narrow.
  append_td_right_num(out, v < 1000 ? "F" : "E", 1, blanks, blanks, v);
}

// The adjusted values of one network, as the tables of points show them.
struct Unknowns {
  // The sign is read after the results: reading them holds the network in
  // their frame.
  explicit Unknowns(LocalNetwork& network)
      : net(network), xs(network.solve()), ys(network.y_sign()), coef(network.conf_int_coef()) {}

  // The cells of one value row of a coordinate: approximate a0, adjusted
  // a1, both in the network's frame.
  void value_cells(std::string& out, double a0, double a1, int index) const {
    // Example: a0 = 100.00000 and a1 = 100.01234 give a correction cell of 0.01234. s is shown
    // once as it is and once scaled by the confidence coefficient.
    const double s = net.unknown_stdev(index);
    append_td_right_num(out, "F", 5, 2, 2, a0);
    append_td_right_num(out, "F", 5, 2, 2, a1 - a0);
    append_td_right_num(out, "F", 5, 2, 2, a1);
    append_td_right_num(out, "F", 1, 2, 2, s);
    append_td_right_num(out, "F", 1, 2, 6, s * coef);
  }

  void value_row(std::string& out, char letter, bool constrained, double a0, double a1,
                 int index) const {
    out += "<tr>";
    append_td_right_int(out, index, 0, 0);
    // A constrained unknown shows its letter in upper case ('x' becomes 'X') plus a star in the
    // next cell. This assumes a lower-case letter.
    const char shown = constrained ? static_cast<char>(letter - 'a' + 'A') : letter;
    append_td_right(out, std::string_view(&shown, 1), 0, 0);
    append_td_right(out, constrained ? "*" : "", 0, 0);
    value_cells(out, a0, a1, index);
    out += "</tr>\n";
  }

  // Members initialise in declaration order, so xs (solve) runs before y_sign as the constructor's
  // comment requires. Reordering these fields would break that.
  LocalNetwork& net;
  const Vec<>& xs;  // corrections, mm; cc for orientations
  const double ys;
  const double coef;
};

// A first pass decides which columns exist. Without any fixed point nothing is written, not even
// the heading.
void fixed_points_table(std::string& out, const LocalNetwork& net) {
  bool any_fixed_xy = false, any_fixed_z = false;
  for (const auto& entry : net.points) {
    any_fixed_xy = any_fixed_xy || entry.second.fixed_xy();
    any_fixed_z = any_fixed_z || entry.second.fixed_z();
  }
  if (!any_fixed_xy && !any_fixed_z) return;
  // y is multiplied by the sign to show it in the user's frame rather than the network's internal
  // one.
  const double ys = net.y_sign();
  out += std::string("<h3>") + T_KeLo_Review_of_fixed_points + "</h3>\n";
  out += std::string("<table id='fixed_points'>\n<tr><th>") + T_KeLo_point;
  append_nbsp(out, 3);
  out += "</th>";
  if (any_fixed_xy) out += "<th>x</th><th>y</th>";
  if (any_fixed_z) out += "<th>z</th>";
  out += "</tr>\n";
  for (const auto& [id, p] : net.points) {
    if (!p.fixed_xy() && !p.fixed_z()) continue;
    out += "<tr>";
    append_td_right(out, id.str(), 0, 3);
    if (p.fixed_xy()) {
      append_td_right_num(out, "F", 3, 0, 3, p.x());
      append_td_right_num(out, "F", 3, 0, 3, ys * p.y());
    }
    if (p.fixed_z()) {
      // A height-only point in a table that has x and y columns gets two empty cells, so z stays
      // under its header.
      if (any_fixed_xy && !p.fixed_xy()) out += "<td></td><td></td>";
      append_td_right_num(out, "F", 5, 0, 0, p.z());
    }
    out += "</tr>\n";
  }
  out += "</table>\n";
}

void adjusted_coordinates_table(std::string& out, const Unknowns& u) {
  value_table_head(out, T_KeLo_adjunk_Review_of_unknowns_coordidantes, "adjusted_coordinates");
  std::string last;
  for (const auto& [id, p] : u.net.points) {
    // A point is listed only if it is free and actually has an unknown index.
    const bool xy = p.free_xy() && p.index_x() != 0;
    const bool z = p.free_z() && p.index_z() != 0;
    if (!xy && !z) continue;
    // A row with just the name (eight cells) precedes the x, y and z rows of each point.
    out += "<tr><td></td>";
    name_cell(out, id, last);
    out += "<td></td><td></td><td></td><td></td><td></td></tr>";
    if (xy) {
      const int ix = p.index_x(), iy = p.index_y();
      // The correction is in mm, so /1000 adds it to the coordinate in metres.
      u.value_row(out, 'x', p.constrained_xy(), p.x_0(), p.x() + u.xs(ix) / 1000, ix);
      // The sign applies to both approximate and adjusted y, and so to their difference shown as
      // the correction.
      u.value_row(out, 'y', p.constrained_xy(), u.ys * p.y_0(), u.ys * (p.y() + u.xs(iy) / 1000),
                  iy);
    }
    if (z) {
      const int iz = p.index_z();
      u.value_row(out, 'z', p.constrained_z(), p.z_0(), p.z() + u.xs(iz) / 1000, iz);
    }
    out += "<tr><td></td><td></td><td></td><td></td><td></td><td></td><td></td><td></td></tr>";
  }
  out += "</table>\n";
}

void orientations_table(std::string& out, const Unknowns& u) {
  LocalNetwork& net = u.net;
  const bool gons = net.gons();
  // f converts the standard deviation into the table's second unit (cc or arc seconds, by gons()).
  const double f = units::seconds_per_cc(gons);
  out += std::string("<h3>") + T_KeLo_adjunk_Review_of_unknowns_bearings + "</h3>\n";
  out += std::string("<table id='adjusted_orientations'><tr><th>i</th><th>") + T_KeLo_point +
         "</th><th>" + T_HTML_approximate + "</th><th>" + T_HTML_correction + "</th><th>" +
         T_HTML_adjusted + "</th><th colspan='2'>" + T_HTML_stddev_confi + "</th></tr>\n";
  const char* value = gons ? T_HTML_value_g : T_HTML_value_d;
  out += std::string("<tr><th colspan='2'></th><th>") + value + "</th><th>" +
         (gons ? T_HTML_g : T_HTML_d) + "</th><th>" + value + "</th><th colspan='2'>" +
         (gons ? T_HTML_cc : T_HTML_ss) + "</th></tr>\n";
  const int nu = net.sum_unknowns();
  // Orientation unknowns are found by type 'R' among all unknowns 1..nu.
  for (int i = 1; i <= nu; ++i) {
    if (net.unknown_type(i) != 'R') continue;
    // The orientation is stored in radians. It is turned into gons and mirrored by the sign before
    // normalising.
    const double o =
        normalised_gon(u.ys * net.unknown_standpoint(i)->orientation() * units::gon_per_rad);
    // xs holds cc; 1 g = 10000 cc, so 25 cc becomes 0.0025 g.
    const double c = u.ys * u.xs(i) / 10000;
    // Normalising after the addition wraps results past 400: 399.9990 + 0.0025 becomes 0.0015.
    const double a = normalised_gon(o + c);
    const double s = f * net.unknown_stdev(i);
    out += "<tr>";
    append_td_right_int(out, i, 0, 2);
    append_td_right(out, net.unknown_pointid(i).str(), 0, 0);
    if (gons) {
      append_td_right_num(out, "F", 6, 4, 2, o);
      append_td_right_num(out, "F", 6, 2, 2, c);
      append_td_right_num(out, "F", 6, 2, 2, a);
    } else {
      append_td_right(out, gon2deg(o, 0, 2), 4, 2);
      append_td_right(out, gon2deg(c, 2, 2), 2, 2);
      append_td_right(out, gon2deg(a, 0, 2), 2, 2);
    }
    append_td_right_num(out, "F", 1, 2, 2, s);
    append_td_right_num(out, "F", 1, 2, 6, s * u.coef);
    out += "</tr>\n";
  }
  out += "</table>\n";
}

void adjusted_heights_table(std::string& out, const Unknowns& u) {
  value_table_head(out, T_KeLo_adjunk_Review_of_unknowns_heights, "adjusted_heights");
  std::string last;
  for (const auto& [id, p] : u.net.points) {
    // Every point with a z unknown is listed, with no free_z test unlike the coordinate table.
    const int iz = p.index_z();
    if (iz == 0) continue;
    out += "<tr>";
    append_td_right_int(out, iz, 0, 0);
    name_cell(out, id, last);
    append_td_right(out, p.constrained_z() ? "*" : "", 0, 0);
    u.value_cells(out, p.z_0(), p.z() + u.xs(iz) / 1000, iz);
    out += "</tr>\n";
  }
  out += "</table>\n";
}

void error_ellipses_table(std::string& out, const Unknowns& u) {
  LocalNetwork& net = u.net;
  const double k = AdjustmentStatistics::of(net).ellipse_coefficient();
  out += std::string("<h3>") + T_KeLo_errell_review_of_mean_errors_and_error_ellipses +
         "</h3>\n<table id='error_ellipses'>\n";
  out += std::string("<tr><th>") + T_KeLo_point + "</th><th>" + T_HTML_mp + "</th><th>" +
         T_HTML_mxy + "</th><th colspan='3'>" + T_HTML_mean_error_ellipse +
         "</th><th colspan='2'>" + T_HTML_confidence + "</th><th>g</th></tr>\n";
  out += std::string("<tr><th></th><th>[mm]</th><th>[mm]</th><th colspan='2'>a [mm] b</th>") +
         "<th>alpha " + (net.gons() ? "[g]" : "[d]") +
         "</th><th colspan='2'>a' [mm] b'</th><th></th></tr>\n";

  // mp_max starts below any root, so the first listed point always sets it.
  double mp_max = -1, mp_sum = 0;
  int points = 0;
  std::string mp_max_id;
  for (const auto& [id, p] : net.points) {
    if (!p.free_xy() || p.index_x() == 0) continue;
    out += "<tr>";
    append_td_right(out, id.str(), 3, 3);
    const double sx = net.unknown_stdev(p.index_x()), sy = net.unknown_stdev(p.index_y());
    // Example: sx = 3 and sy = 4 give mp = 5 and mxy = 5/√2 ≈ 3.54.
    const double mp = std::sqrt(sy * sy + sx * sx);
    ellipse_cell(out, mp, 3);
    mp_sum += mp;
    if (mp > mp_max) {
      mp_max = mp;
      mp_max_id = id.str();
    }
    ++points;
    ellipse_cell(out, mp / sqrt2, 3);

    double a = 0, b = 0, alpha = 0;
    net.std_error_ellipse(id, a, b, alpha);
    // The ellipse is computed in the network's internal frame; in a
    // mirrored frame its major axis turns the other way round.
    const double shown_alpha = u.ys < 0 && alpha > 0 ? units::pi - alpha : alpha;
    ellipse_cell(out, a, 3);
    ellipse_cell(out, b, 3);
    ellipse_cell(out, shown_alpha * units::gon_per_rad * (net.degrees() ? units::deg_per_gon : 1.0),
                 3);
    // Confidence axes and g are written only for mp between 0.001 and 1000. Other rows end after
    // alpha, with fewer cells.
    if (mp < 1000 && mp > 0.001) {
      const double ak = a * k, bk = b * k;
      ellipse_cell(out, ak, 3);
      ellipse_cell(out, bk, 3);
      // g in the internal frame, where shift and ellipse agree.
      ellipse_cell(
          out, AdjustmentStatistics::shift_g(u.xs(p.index_x()), u.xs(p.index_y()), ak, bk, alpha),
          0);
    }
    out += "</tr>\n";
  }
  out += "</table>\n";
  // The maximum and average summary appears only with more than four points.
  if (points > 4) {
    out += std::string("<p>") + T_KeLo_adjunk_mean_position_error_maximal;
    append_num(out, "F", 1, mp_max);
    out += T_KeLo_adjunk_mean_position_error_on_point;
    append_xml_escaped_attribute(out, mp_max_id);
    out += std::string("<br/>") + T_KeLo_adjunk_mean_position_error_average;
    append_num(out, "F", 1, mp_sum / points);
    out += " mm</p>\n";
  }
}

}  // namespace

void KeloLocalHTML::htmlUnknowns() {
  std::string& out = restart(unknowns);
  LocalNetwork& net = *network_;
  if (!net.is_adjusted()) return;
  out += std::string("<h2>") + T_HTML_points + "</h2>\n";

  // Building Unknowns once solves the network once for all the tables.
  const Unknowns u(net);
  bool has_x = false, has_z = false, has_r = false;
  const int nu = net.sum_unknowns();
  for (int i = 1; i <= nu; ++i) {
    const char t = net.unknown_type(i);
    has_x = has_x || t == 'X';
    has_z = has_z || t == 'Z';
    has_r = has_r || t == 'R';
  }

  fixed_points_table(out, net);
  if (has_x) adjusted_coordinates_table(out, u);
  if (has_r) orientations_table(out, u);
  // When coordinate unknowns exist, the coordinate table already carries the z rows, so heights
  // get their own table only without them.
  if (has_z && !has_x) adjusted_heights_table(out, u);
  if (has_x) error_ellipses_table(out, u);
}

}  // namespace local
}  // namespace ZEF_kelo
