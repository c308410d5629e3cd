#include <cmath>

#include "local/kelo_language.h"
#include "local/reports/adjustment_statistics.h"
#include "local/reports/html_cells.h"
#include "local/reports/kelo_local_html.h"
#include "numerics/geodesy/angle_units.h"
#include "numerics/geodesy/angles.h"

namespace ZEF_kelo {
namespace local {

using namespace html;

namespace {

constexpr double arc_seconds_per_cc = 0.324;
constexpr double sqrt2 = 1.4142135623730951;

// Orientations of the report lie in [0, 400] gons.
double normalised_gon(double g) {
  if (g < 0) g += 400;
  if (g > 400) g -= 400;
  return g;
}

// The two header rows of the coordinates and the heights tables.
std::string value_header() {
  return std::string("<tr><th>i</th><th>") + T_KeLo_point + "</th><th></th><th>" +
         T_HTML_approximate + "</th><th>" + T_HTML_correction + "</th><th>" + T_HTML_adjusted +
         "</th><th colspan='2'>" + T_HTML_stddev_confi + "</th></tr>\n" +
         "<tr><th></th><th></th><th></th><th>" + T_HTML_value + "</th><th>" + T_HTML_m +
         "</th><th>" + T_HTML_value + "</th><th colspan='2'>" + T_HTML_mm + "</th></tr>\n";
}

// A cell of the error ellipse table; values of 1000 and more in scientific
// notation.
std::string ellipse_cell(double v, int blanks) {
  return tdRightNum(v < 1000 ? "F" : "E", 1, blanks, blanks, v);
}

}  // namespace

void KeloLocalHTML::htmlUnknowns() {
  std::string& out = restart(unknowns);
  LocalNetwork& net = *network_;
  if (!net.is_adjusted()) return;
  out += std::string("<h2>") + T_HTML_points + "</h2>\n";

  const double ys = net.y_sign();
  const Vec<>& xs = net.solve();
  const double coef = net.conf_int_coef();
  const int nu = net.sum_unknowns();
  bool has_x = false, has_z = false, has_r = false;
  for (int i = 1; i <= nu; ++i) {
    const char t = net.unknown_type(i);
    has_x = has_x || t == 'X';
    has_z = has_z || t == 'Z';
    has_r = has_r || t == 'R';
  }

  // Fixed points.
  bool any_fixed_xy = false, any_fixed_z = false;
  for (const auto& entry : net.points) {
    any_fixed_xy = any_fixed_xy || entry.second.fixed_xy();
    any_fixed_z = any_fixed_z || entry.second.fixed_z();
  }
  if (any_fixed_xy || any_fixed_z) {
    out += std::string("<h3>") + T_KeLo_Review_of_fixed_points + "</h3>\n";
    out += std::string("<table id='fixed_points'>\n<tr><th>") + T_KeLo_point + nbsp(3) + "</th>";
    if (any_fixed_xy) out += "<th>x</th><th>y</th>";
    if (any_fixed_z) out += "<th>z</th>";
    out += "</tr>\n";
    for (const auto& [id, p] : net.points) {
      if (!p.fixed_xy() && !p.fixed_z()) continue;
      out += "<tr>" + tdRight(id.str(), 0, 3);
      if (p.fixed_xy())
        out += tdRightNum("F", 3, 0, 3, p.x()) + tdRightNum("F", 3, 0, 3, ys * p.y());
      if (p.fixed_z()) {
        if (any_fixed_xy && !p.fixed_xy()) out += "<td></td><td></td>";
        out += tdRightNum("F", 5, 0, 0, p.z());
      }
      out += "</tr>\n";
    }
    out += "</table>\n";
  }

  // One value row of a coordinate: approximate a0, adjusted a1, both in the
  // network's frame.
  const auto value_cells = [&](double a0, double a1, int index) {
    const double s = net.unknown_stdev(index);
    return tdRightNum("F", 5, 2, 2, a0) + tdRightNum("F", 5, 2, 2, a1 - a0) +
           tdRightNum("F", 5, 2, 2, a1) + tdRightNum("F", 1, 2, 2, s) +
           tdRightNum("F", 1, 2, 6, s * coef);
  };
  const auto mark_cells = [](char letter, bool constrained) {
    const char shown = constrained ? static_cast<char>(letter - 'a' + 'A') : letter;
    return tdRight(std::string(1, shown), 0, 0) + tdRight(constrained ? "*" : "", 0, 0);
  };
  const auto value_row = [&](char letter, bool constrained, double a0, double a1, int index) {
    return "<tr>" + tdRightInt(index, 0, 0) + mark_cells(letter, constrained) +
           value_cells(a0, a1, index) + "</tr>\n";
  };

  if (has_x) {
    out += std::string("<h3>") + T_KeLo_adjunk_Review_of_unknowns_coordidantes + "</h3>\n";
    out += "<table id='adjusted_coordinates'>\n" + value_header();
    std::string last;
    for (const auto& [id, p] : net.points) {
      const bool xy = p.free_xy() && p.index_x() != 0;
      const bool z = p.free_z() && p.index_z() != 0;
      if (!xy && !z) continue;
      const std::string name = id.str();
      out += "<tr><td></td>" + (name != last ? tdRight(name, 0, 0) : std::string("<td></td>")) +
             "<td></td><td></td><td></td><td></td><td></td></tr>";
      last = name;
      if (xy) {
        const int ix = p.index_x(), iy = p.index_y();
        out += value_row('x', p.constrained_xy(), p.x_0(), p.x() + xs(ix) / 1000, ix);
        out += value_row('y', p.constrained_xy(), ys * p.y_0(), ys * (p.y() + xs(iy) / 1000), iy);
      }
      if (z) {
        const int iz = p.index_z();
        out += value_row('z', p.constrained_z(), p.z_0(), p.z() + xs(iz) / 1000, iz);
      }
      out += "<tr><td></td><td></td><td></td><td></td><td></td><td></td><td></td><td></td></tr>";
    }
    out += "</table>\n";
  }

  if (has_r) {
    const bool gons = net.gons();
    const double f = gons ? 1.0 : arc_seconds_per_cc;
    out += std::string("<h3>") + T_KeLo_adjunk_Review_of_unknowns_bearings + "</h3>\n";
    out += std::string("<table id='adjusted_orientations'><tr><th>i</th><th>") + T_KeLo_point +
           "</th><th>" + T_HTML_approximate + "</th><th>" + T_HTML_correction + "</th><th>" +
           T_HTML_adjusted + "</th><th colspan='2'>" + T_HTML_stddev_confi + "</th></tr>\n";
    const char* value = gons ? T_HTML_value_g : T_HTML_value_d;
    out += std::string("<tr><th colspan='2'></th><th>") + value + "</th><th>" +
           (gons ? T_HTML_g : T_HTML_d) + "</th><th>" + value + "</th><th colspan='2'>" +
           (gons ? T_HTML_cc : T_HTML_ss) + "</th></tr>\n";
    for (int i = 1; i <= nu; ++i) {
      if (net.unknown_type(i) != 'R') continue;
      const double o =
          normalised_gon(ys * net.unknown_standpoint(i)->orientation() * units::gon_per_rad);
      const double c = ys * xs(i) / 10000;
      const double a = normalised_gon(o + c);
      const double s = f * net.unknown_stdev(i);
      out += "<tr>" + tdRightInt(i, 0, 2) + tdRight(net.unknown_pointid(i).str(), 0, 0);
      if (gons)
        out +=
            tdRightNum("F", 6, 4, 2, o) + tdRightNum("F", 6, 2, 2, c) + tdRightNum("F", 6, 2, 2, a);
      else
        out += tdRight(gon2deg(o, 0, 2), 4, 2) + tdRight(gon2deg(c, 2, 2), 2, 2) +
               tdRight(gon2deg(a, 0, 2), 2, 2);
      out += tdRightNum("F", 1, 2, 2, s) + tdRightNum("F", 1, 2, 6, s * coef) + "</tr>\n";
    }
    out += "</table>\n";
  }

  if (has_z && !has_x) {
    out += std::string("<h3>") + T_KeLo_adjunk_Review_of_unknowns_heights + "</h3>\n";
    out += "<table id='adjusted_heights'>\n" + value_header();
    std::string last;
    for (const auto& [id, p] : net.points) {
      const int iz = p.index_z();
      if (iz == 0) continue;
      const std::string name = id.str();
      out += "<tr>" + tdRightInt(iz, 0, 0) +
             (name != last ? tdRight(name, 0, 0) : std::string("<td></td>"));
      last = name;
      out += tdRight(p.constrained_z() ? "*" : "", 0, 0) +
             value_cells(p.z_0(), p.z() + xs(iz) / 1000, iz) + "</tr>\n";
    }
    out += "</table>\n";
  }

  if (!has_x) return;

  const double k = AdjustmentStatistics::of(net).ellipse_coefficient();
  out += std::string("<h3>") + T_KeLo_errell_review_of_mean_errors_and_error_ellipses +
         "</h3>\n<table id='error_ellipses'>\n";
  out += std::string("<tr><th>") + T_KeLo_point + "</th><th>" + T_HTML_mp + "</th><th>" +
         T_HTML_mxy + "</th><th colspan='3'>" + T_HTML_mean_error_ellipse +
         "</th><th colspan='2'>" + T_HTML_confidence + "</th><th>g</th></tr>\n";
  out += std::string("<tr><th></th><th>[mm]</th><th>[mm]</th><th colspan='2'>a [mm] b</th>") +
         "<th>alpha " + (net.gons() ? "[g]" : "[d]") +
         "</th><th colspan='2'>a' [mm] b'</th><th></th></tr>\n";

  double mp_max = -1, mp_sum = 0;
  int points = 0;
  std::string mp_max_id;
  for (const auto& [id, p] : net.points) {
    if (!p.free_xy() || p.index_x() == 0) continue;
    out += "<tr>" + tdRight(id.str(), 3, 3);
    const double sx = net.unknown_stdev(p.index_x()), sy = net.unknown_stdev(p.index_y());
    const double mp = std::sqrt(sy * sy + sx * sx);
    out += ellipse_cell(mp, 3);
    mp_sum += mp;
    if (mp > mp_max) {
      mp_max = mp;
      mp_max_id = id.str();
    }
    ++points;
    out += ellipse_cell(mp / sqrt2, 3);

    double a = 0, b = 0, alpha = 0;
    net.std_error_ellipse(id, a, b, alpha);
    // The ellipse is computed in the network's internal frame; in a
    // mirrored frame its major axis turns the other way round.
    const double shown_alpha = ys < 0 && alpha > 0 ? units::pi - alpha : alpha;
    out += ellipse_cell(a, 3) + ellipse_cell(b, 3);
    out += ellipse_cell(shown_alpha * units::gon_per_rad * (net.degrees() ? 0.9 : 1.0), 3);
    if (mp < 1000 && mp > 0.001) {
      const double ak = a * k, bk = b * k;
      out += ellipse_cell(ak, 3) + ellipse_cell(bk, 3);
      // g in the internal frame, where shift and ellipse agree.
      out += ellipse_cell(
          AdjustmentStatistics::shift_g(xs(p.index_x()), xs(p.index_y()), ak, bk, alpha), 0);
    }
    out += "</tr>\n";
  }
  out += "</table>\n";
  if (points > 4)
    out += std::string("<p>") + T_KeLo_adjunk_mean_position_error_maximal +
           numText("F", 1, mp_max) + T_KeLo_adjunk_mean_position_error_on_point +
           htmlEscape(mp_max_id) + "<br/>" + T_KeLo_adjunk_mean_position_error_average +
           numText("F", 1, mp_sum / points) + " mm</p>\n";
}

}  // namespace local
}  // namespace ZEF_kelo
