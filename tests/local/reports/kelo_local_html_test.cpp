#include "local/reports/kelo_local_html.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "local/kelo_language.h"
#include "local/reports/html_cells.h"
#include "local/test_linearization.h"
#include "numerics/geodesy/angles.h"
#include "tests/local/reports/html_test_support.h"
#include "tests/local/reports/report_networks.h"
#include "tests/local/reports/results_fixtures.h"

namespace ZEF_kelo {
namespace {

using namespace results_fixtures;
using namespace report_networks;
using html_test::number;
using html_test::Row;
using html_test::Table;
using local::KeloLocalHTML;
using local::LocalNetwork;

const std::string frame_begin =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\"\n"
    "  \"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\">\n"
    "<html xmlns='http://www.w3.org/1999/xhtml' xml:lang='en' lang='en'>\n"
    "<head>\n"
    "<style type='text/css'>\n"
    "  table { border:0; margin:0.2em 0; }\n"
    "  th    { white-space:nowrap; }\n"
    "</style>\n"
    "<meta content=\"text/html; charset=UTF-8\" http-equiv=\"Content-Type\" />\n"
    "<title>ZEF Kelo</title></head>\n<body>\n<h1>ZEF Kelo</h1>\n";
const std::string frame_end = "</body>\n</html>\n";

// The frame byte for byte, and what the frame and the parts keep between
// builds.
TEST(XhtmlReport, FrameAndParts) {
  local::set_kelo_language(local::en);
  LocalNetwork unadjusted;
  qdf_test::read(unadjusted, levelling_document());
  KeloLocalHTML html(&unadjusted);
  EXPECT_EQ(html.str(), "");  // nothing before exec
  html.exec();
  EXPECT_EQ(html.str(), frame_begin + frame_end);  // no section of a network not adjusted
  html_test::expect_valid_xhtml(html.str(), "frame");

  // A new title shows after the next build of the frame; a heading wins
  // over the title in h1 only.
  html.set_title("Net");
  EXPECT_EQ(html.html_begin(), frame_begin);
  html.set_heading("Levelling of 2026");
  html.htmlBegin();
  EXPECT_NE(
      html.html_begin().find("<title>Net</title></head>\n<body>\n<h1>Levelling of 2026</h1>\n"),
      std::string::npos);

  LocalNetwork adjusted;
  qdf_test::read(adjusted, levelling_document());
  adjusted.set_algorithm("envelope");
  adjusted.solve();
  html.set_local_network(&adjusted);
  html.exec();
  const std::string whole = html.str();
  const std::string unknowns = html.html_unknowns();
  EXPECT_NE(unknowns.find("adjusted_heights"), std::string::npos);
  html.set_active(KeloLocalHTML::unknowns, false);
  EXPECT_EQ(html.html_unknowns(), "");
  std::ostringstream out;
  html.html(out);
  EXPECT_EQ(out.str(), html.str());
  EXPECT_EQ(out.str().size(), whole.size() - unknowns.size());
  EXPECT_EQ(out.str().find("adjusted_heights"), std::string::npos);
  html.set_all_parts_active();
  EXPECT_EQ(html.str(), whole);
  // Switching the network empties the sections and makes them active; the
  // frame stays as built.
  html.set_local_network(&unadjusted);
  EXPECT_EQ(html.str(), html.html_begin() + frame_end);
}

// write() hands the large parts to the stream in pieces while it builds
// them: the same text as exec() and html(), also with a part switched off.
TEST(XhtmlReport, WrittenInPiecesAsBuiltWhole) {
  local::set_kelo_language(local::en);
  // A levelling line of 400 heights, each difference measured twice: the
  // observation tables are several pieces long.
  std::string document =
      R"(<kelo-local><network><parameters/><points-observations><point id="0" z="0" fix="z"/>)";
  for (int i = 1; i < 400; ++i)
    document +=
        "<point id=\"" + std::to_string(i) + "\" z=\"" + std::to_string(i) + "\" adj=\"z\"/>";
  document += "<height-differences>";
  for (int i = 1; i < 400; ++i)
    for (const char* value : {"1.002", "0.999"})
      document += "<dh from=\"" + std::to_string(i - 1) + "\" to=\"" + std::to_string(i) +
                  "\" val=\"" + value + "\" stdev=\"1\"/>";
  document += "</height-differences></points-observations></network></kelo-local>";
  LocalNetwork net;
  qdf_test::read(net, document);
  net.set_algorithm("envelope");
  net.solve();

  KeloLocalHTML whole(&net);
  whole.exec();
  ASSERT_GT(whole.html_observations().size(), std::size_t{4} << 16);
  for (const bool active : {true, false}) {
    whole.set_active(KeloLocalHTML::observations, active);
    std::ostringstream built, written;
    whole.html(built);
    KeloLocalHTML pieces(&net);
    pieces.set_active(KeloLocalHTML::observations, active);
    pieces.write(written);
    EXPECT_TRUE(written.str() == built.str()) << "observations active: " << active;
    EXPECT_EQ(pieces.str(), "");
  }
}

TEST(XhtmlReport, CellsEscapeTheirText) {
  using namespace local::html;
  EXPECT_EQ(tdLeft("a<b>&\"c'", 1, 2),
            "<td align='left'>&nbsp;a&lt;b&gt;&amp;&quot;c'&nbsp;&nbsp;</td>");
  EXPECT_EQ(tdRightInt(-12, 0, 0), "<td align='right'>-12</td>");
  EXPECT_EQ(nbsp(0), "");
  EXPECT_EQ(nbsp(-1), "");
  struct Case {
    const char* format;
    int precision;
    double x;
    const char* text;
  } cases[] = {{"F", 0, 95.0, "95"},
               {"E", 5, 1234.5, "1.23450e+03"},
               {"f", 3, -0.0004, "-0.000"},
               {"F", 2, 2.0 / 3, "0.67"},
               {"e", 2, 1.5e-120, "1.50e-120"}};
  for (const Case& c : cases) EXPECT_EQ(numText(c.format, c.precision, c.x), c.text);
}

// A description is input: always text, never markup of the report.
TEST(XhtmlReport, DescriptionIsEscapedText) {
  local::set_kelo_language(local::en);
  struct Case {
    std::string description;  // as the input document gives it
    std::string paragraph;
  } cases[] = {
      {"A\n\n\nB\n\n", "<p id='description'>A<br/>\n<br/>\nB</p>\n"},
      {"\n\nA", "<p id='description'>A</p>\n"},
      {"a&lt;b &amp; c", "<p id='description'>a&lt;b &amp; c</p>\n"},
      {"&lt;script&gt;alert(1)&lt;/script&gt;&lt;p&gt;",
       "<p id='description'>&lt;script&gt;alert(1)&lt;/script&gt;&lt;p&gt;</p>\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.description);
    LocalNetwork net;
    std::string input = levelling_document();
    input.replace(input.find("Levelling"), 9, c.description);
    const std::string report = html_test::report_of(net, input, "envelope");
    EXPECT_NE(report.find("<h2>Network description</h2>\n" + c.paragraph), std::string::npos);
    EXPECT_EQ(report.find("<script"), std::string::npos);
    html_test::expect_valid_xhtml(report, c.description);
  }
}

// The rows with td cells: without the header rows.
Table data_rows(const Table& table) {
  Table rows;
  for (const Row& row : table)
    if (!row.cells.empty()) rows.push_back(row);
  return rows;
}

std::set<std::string> ids_of(const std::map<std::string, Table>& tables) {
  std::set<std::string> ids;
  for (const auto& t : tables) ids.insert(t.first);
  return ids;
}

// Every cell of the adjusted observations table against the network.
void expect_observations_match(const Table& table, LocalNetwork& net) {
  const double f = net.gons() ? 1 : 0.324;
  const double s = net.y_sign();
  int i = 0, rows = 0;
  for (const Row& row : table) {
    if (!row.cells.empty() && !row.cells[0].empty()) i = std::stoi(row.cells[0]);
    if (row.cells.size() != 8) continue;  // the first row of an angle
    ++rows;
    const local::Observation* obs = net.ptr_obs(i);
    const double v = net.residuals()(i);
    SCOPED_TRACE(i);
    if (obs->angular()) {
      double observed = 0, adjusted = 0;
      const double gon = obs->value() * 200 / PI;
      if (net.gons()) {
        observed = number(row.cells[4]);
        adjusted = number(row.cells[5]);
      } else {
        ASSERT_TRUE(deg2gon(row.cells[4], observed)) << row.cells[4];
        ASSERT_TRUE(deg2gon(row.cells[5], adjusted)) << row.cells[5];
      }
      const double tolerance = net.gons() ? 5e-7 : 0.005 / 3600 / 0.9;
      EXPECT_NEAR(observed, gon, tolerance);
      EXPECT_NEAR(std::remainder(adjusted - gon - v / 10000, 400), 0, tolerance);
    } else {
      const bool mirrored = row.cells[3].find('y') != std::string::npos;
      const double sign = mirrored ? s : 1;
      EXPECT_NEAR(number(row.cells[4]), sign * obs->value(), 5.1e-6);
      EXPECT_NEAR(number(row.cells[5]), sign * (obs->value() + v / 1000), 5.1e-6);
    }
    const double stdev = net.stdev_obs(i) * (obs->angular() ? f : 1);
    EXPECT_NEAR(number(row.cells[6]), stdev, 0.05);
    EXPECT_NEAR(number(row.cells[7]), stdev * net.conf_int_coef(), 0.05);
  }
  EXPECT_EQ(rows, net.sum_observations());
}

// Each section on the small networks: the tables exactly as their conditions
// say, and the cells that hold the network's own results.
TEST(XhtmlReport, SectionsOfTheTestNetworks) {
  const std::set<std::string> always = {
      "coordinates_summary", "observations_summary",  "project_equations", "sum_of_squares",
      "standard_deviation",  "adjusted_observations", "residuals"};
  auto with = [&](std::set<std::string> more) {
    more.insert(always.begin(), always.end());
    return more;
  };
  const std::set<std::string> plane =
      with({"standard_deviation_2", "fixed_points", "adjusted_coordinates", "adjusted_orientations",
            "error_ellipses"});
  struct Case {
    const char* name;
    std::string input;
    const char* solver;
    std::set<std::string> tables;  // besides the linearisation tables
  } cases[] = {
      {"plane with orientations", plane_document(PlaneSettings()), "envelope", plane},
      {"levelling only", levelling_document(), "cholesky",
       with({"standard_deviation_2", "fixed_points", "adjusted_heights", "outlying_observations"})},
      {"degrees with mirrored y", plane_document(mirrored_degrees()), "svd", plane},
      // two parts, each with a constrained height: disconnected, defect 2
      {"free network in two parts", two_parts, "gso",
       with({"", "standard_deviation_2", "adjusted_heights"})},
      {"no redundancy", no_redundancy, "envelope", with({"fixed_points", "adjusted_heights"})},
      // the solvers refuse a defect that the constrained coordinates
      // cannot take up: never adjusted, the report is the frame alone
      {"singular free network", free_plane, "svd", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    local::set_kelo_language(local::en);
    local::Observation::gons = true;
    LocalNetwork net;
    std::string report;
    try {
      report = html_test::report_of(net, c.input, c.solver);
    } catch (const Exception::matvec&) {
      ASSERT_TRUE(c.tables.empty()) << "the network must adjust";
      KeloLocalHTML html(&net);
      html.exec();
      report = html.str();
      EXPECT_EQ(report, frame_begin + frame_end);
    }
    html_test::expect_valid_xhtml(report, c.name);
    auto tables = html_test::tables_of(report);
    if (c.tables.empty()) {
      EXPECT_TRUE(tables.empty());
      continue;
    }
    const bool failed = local::TestLinearization(&net, 0.15, 5e-4);
    EXPECT_EQ(tables.count("linearization_errors"), failed ? 1u : 0u);
    EXPECT_EQ(tables.count("linearization_iterations"), failed ? 1u : 0u);
    tables.erase("linearization_errors");
    tables.erase("linearization_iterations");
    EXPECT_EQ(ids_of(tables), c.tables);

    const Table& equations = tables["project_equations"];
    ASSERT_EQ(equations.size(), 2u);
    EXPECT_EQ(equations[0].id,
              net.connected_network() ? "connected_network" : "disconnected_network");
    EXPECT_EQ(std::stoi(equations[0].cells[1]), net.sum_observations());
    EXPECT_EQ(std::stoi(equations[0].cells[3]), net.sum_unknowns());
    EXPECT_EQ(std::stoi(equations[1].cells[1]), net.degrees_of_freedom());
    EXPECT_EQ(std::stoi(equations[1].cells[3]), net.null_space());
    const Table& squares = tables["sum_of_squares"];
    EXPECT_NEAR(number(squares[1].cells[3]), net.trans_VWV(), 1e-5 * net.trans_VWV() + 1e-12);
    EXPECT_NEAR(number(squares[1].cells[1]), net.m_0_aposteriori_value(), 0.005);
    expect_observations_match(tables["adjusted_observations"], net);
    EXPECT_EQ(report.find("<h2 id='angles360'>") != std::string::npos, net.degrees());
    if (net.degrees_of_freedom() == 0) {
      EXPECT_EQ(number(squares[1].cells[1]), 0);
      EXPECT_EQ(report.find("max_decrease"), std::string::npos);
    }
  }
}

// The linearisation section tells how often the host refined the network.
TEST(XhtmlReport, LinearizationIterationsAndErrors) {
  local::set_kelo_language(local::en);
  LocalNetwork net;
  html_test::report_of(net, levelling_document(), "envelope");
  KeloLocalHTML html(&net);
  html.exec();
  EXPECT_EQ(html.html_terms(), "");  // no iteration, nothing to list
  net.refine_approx();
  net.refine_approx();
  net.solve();
  html.exec();
  EXPECT_EQ(html.html_terms(),
            "<h2>Linearization</h2>\n<table id='linearization_iterations'>\n"
            "<tr><td>Number of linearization iterations: </td><td>2</td></tr></table>\n");
  html_test::expect_valid_xhtml(html.str(), "after refine_approx");

  // In the plane network the slope distance leaves a difference: a linear
  // observation has an empty [cc] cell, and no observed coordinate is ever
  // listed.
  LocalNetwork plane;
  const std::string report =
      html_test::report_of(plane, plane_document(PlaneSettings()), "envelope");
  auto tables = html_test::tables_of(report);
  ASSERT_EQ(tables.count("linearization_errors"), 1u);
  int listed = 0;
  for (const Row& row : tables["linearization_errors"]) {
    if (row.cells.empty()) continue;
    ++listed;
    const int i = std::stoi(row.cells[0]);
    const local::Observation* obs = plane.ptr_obs(i);
    EXPECT_EQ(dynamic_cast<const local::Coordinates*>(obs->ptr_cluster()), nullptr);
    if (!obs->angular()) {
      EXPECT_EQ(row.cells[6], "");
    }
    EXPECT_GE(std::abs(number(row.cells[7])), 5e-4);
    EXPECT_NEAR(number(row.cells[5]), plane.residuals()(i), 5e-4);
  }
  EXPECT_GT(listed, 0);
}

// Three height differences 100 -> 101 of 1.000, 1.003 and 1.005 m, 1 mm
// each: the mean 1.0026667, residuals +2.6667, -0.3333, -2.3333 mm,
// [pvv] = 12.6667 with 2 degrees of freedom; each residual's weight
// coefficient is 2/3. By hand:
//   m0' = sqrt(12.6667 / 2) = 2.5166, ratio to m0 = 1: 2.517;
//   interval sqrt(chi2(0.975; 2) / 2) = sqrt(0.050636 / 2) = 0.159,
//            sqrt(chi2(0.025; 2) / 2) = sqrt(7.377759 / 2) = 1.921: failed;
//   a priori: normalized residuals 2.6667 / sqrt(2/3) = 3.27 (observation
//   1), critical value N(0.025) = 1.96, confidence coefficient 1.960;
//   a posteriori: 3.27 / 2.5166 = 1.30, critical value with
//   t = t(0.025; 1) = 12.706: sqrt(2 t^2 / (1 + t^2)) = 1.41, confidence
//   coefficient t(0.025; 2) = 4.303; without observation 1 the other two
//   give [pvv] = 12.6667 - 2.6667^2 / (2/3) = 2 and m0'' = 1.414.
TEST(XhtmlReport, StatisticsOfARepeatedHeightDifference) {
  local::set_kelo_language(local::en);
  struct Case {
    const char* sigma_act;
    const char* a_row;
    const char* confidence;
    std::string max_paragraph;
  } cases[] = {
      {"apriori", "a_priori", "1.960",
       "<p id='max_decrease'>Maximal normalized residual 3.27 exceeds critical value 1.96<br/>"},
      {"aposteriori", "a_posteriori", "4.303",
       "<p>Maximal decrease of m0''/m0 on elimination of one observation: 1.414</p>"
       "<p id='max_decrease'>Maximal studentized residual 1.30 does not exceed critical value "
       "1.41<br/>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sigma_act);
    LocalNetwork net;
    const std::string report =
        html_test::report_of(net, repeated_levelling(c.sigma_act), "envelope");
    html_test::expect_valid_xhtml(report, c.sigma_act);
    auto tables = html_test::tables_of(report);
    EXPECT_EQ(tables["sum_of_squares"][1].cells[1], "  2.52        ");
    EXPECT_EQ(tables["sum_of_squares"][1].cells[3], "1.26667e+01");
    EXPECT_EQ(tables["standard_deviation"][1].id, c.a_row);
    const Table& test = tables["standard_deviation_2"];
    ASSERT_EQ(test.size(), 3u);  // no ratios by kind for height differences
    EXPECT_EQ(test[0].cells[2], "2.517");
    EXPECT_EQ(test[1].id, "test_m0_failed");
    EXPECT_EQ(test[1].cells[2], "0.159");
    EXPECT_EQ(test[1].cells[4], "1.921");
    EXPECT_EQ(test[2].id, "confidence_scale");
    EXPECT_EQ(test[2].cells[2], c.confidence);
    EXPECT_NE(report.find(c.max_paragraph +
                          "on significance level 5 % for observation #1<br/>"
                          "&lt;dh from=&quot;100&quot; to=&quot;101&quot; val=&quot;1.000&quot; "
                          "stdev=&quot;1.0&quot; /&gt;</p>\n"),
              std::string::npos)
        << report;
  }
}

// One free point P observed twice in x and y, each time with the
// covariance [[4, 1], [1, 2]] mm^2: (60.008, 30.002) and (60.002, 30.000).
// The host takes the approximate coordinates from the second; P comes to
// the mean, a shift of dx = 3, dy = 1 mm, with the cofactors
// [[2, 0.5], [0.5, 1]]. By hand:
//   eigenvalues 1.5 +- sqrt(0.5): 2.20711 and 0.79289, so a = 1.48563 m0,
//   b = 0.89045 m0; tan 2 alpha = 2 x 0.5 / (2 - 1): alpha = 22.5 deg,
//   25 gon; mp = sqrt(2 + 1) m0 = 1.73205 m0, mxy = mp / sqrt 2;
//   residuals -(3, 1) and (3, 1) mm, each 16/7 with the inverse
//   [[2, -1], [-1, 4]] / 7: [pvv] = 32/7 with 2 degrees of freedom,
//   m0' = sqrt(16/7) = 1.511858;
//   a priori (m0 = 1): k = sqrt(-2 ln 0.05) = 2.447747;
//   a posteriori: k = sqrt(2 F(2, 2; 0.95)) = sqrt(2 x 19) = 6.164414;
//   g: u = 3 cos 22.5 + 1 sin 22.5 = 3.154322 along a, w = 1 cos 22.5 -
//   3 sin 22.5 = -0.224171 along b, g = sqrt((u / ka)^2 + (w / kb)^2).
TEST(XhtmlReport, ErrorEllipseOfAHandWorkedPoint) {
  local::set_kelo_language(local::en);
  const auto document = [](const char* sigma_act, const char* angles) {
    const std::string observed = "<cov-mat dim=\"2\" band=\"1\">4 1 2</cov-mat></coordinates>\n";
    return std::string("<kelo-local><network axes-xy=\"ne\" angles=\"left-handed\">\n") +
           "<parameters sigma-apr=\"1\" conf-pr=\"0.95\" sigma-act=\"" + sigma_act +
           "\" angles=\"" + angles +
           "\"/>\n<points-observations>\n<point id=\"P\" x=\"60\" y=\"30\" adj=\"xy\"/>\n" +
           "<coordinates><point id=\"P\" x=\"60.008\" y=\"30.002\"/>" + observed +
           "<coordinates><point id=\"P\" x=\"60.002\" y=\"30\"/>" + observed +
           "</points-observations></network></kelo-local>\n";
  };
  const double u = 3.154322, w = -0.224171;
  // The bearing of the major axis is 25 gon, written in the network's unit:
  // one gon is 0.9 degree, so 22.5 degrees in a network in degrees.
  struct Case {
    const char* sigma_act;
    const char* angles;
    double m0, k, alpha;
  } cases[] = {{"apriori", "400", 1.0, 2.447747, 25.0},
               {"aposteriori", "400", 1.511858, 6.164414, 25.0},
               {"apriori", "360", 1.0, 2.447747, 22.5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.sigma_act) + ", angles " + c.angles);
    LocalNetwork net;
    const std::string report =
        html_test::report_of(net, document(c.sigma_act, c.angles), "envelope");
    html_test::expect_valid_xhtml(report, c.sigma_act);
    auto tables = html_test::tables_of(report);
    const Table shift = data_rows(tables["adjusted_coordinates"]);
    ASSERT_EQ(shift.size(), 4u);  // naming, x, y, spacer
    EXPECT_EQ(shift[1].cells[4], "  0.00300  ");
    EXPECT_EQ(shift[2].cells[4], "  0.00100  ");
    const Table rows = data_rows(tables["error_ellipses"]);
    ASSERT_EQ(rows.size(), 1u);
    const std::vector<std::string>& cell = rows[0].cells;
    ASSERT_EQ(cell.size(), 9u);
    const double a = 1.48563 * c.m0, b = 0.89045 * c.m0, mp = 1.73205 * c.m0;
    const double g = std::hypot(u / (c.k * a), w / (c.k * b));
    const double expected[] = {mp, mp / std::sqrt(2.0), a, b, c.alpha, c.k * a, c.k * b, g};
    for (std::size_t i = 0; i < 8; ++i)  // one decimal in the report
      EXPECT_NEAR(number(cell[i + 1]), expected[i], 0.05 + 1e-9) << i + 1;
  }
}

// The m0 ratios of distances and of directions with angles: the square root
// of the sum of squared residuals over the sum of their weight coefficients,
// divided by the a priori m0.
TEST(XhtmlReport, RatiosOfTheStandardDeviationByKind) {
  local::set_kelo_language(local::en);
  LocalNetwork net;
  const std::string report = html_test::report_of(net, plane_document(PlaneSettings()), "envelope");
  double sd = 0, wd = 0, sa = 0, wa = 0;
  for (int i = 1; i <= net.sum_observations(); ++i) {
    const local::Observation* obs = net.ptr_obs(i);
    const double r = net.residuals()(i), w = net.wcoef_res(i);
    if (dynamic_cast<const local::Distance*>(obs)) sd += r * r, wd += w;
    if (dynamic_cast<const local::Direction*>(obs) || dynamic_cast<const local::Angle*>(obs))
      sa += r * r, wa += w;
  }
  auto tables = html_test::tables_of(report);
  const Table& test = tables["standard_deviation_2"];
  ASSERT_EQ(test.size(), 5u);
  EXPECT_EQ(test[2].cells[0], "m0'/m0 (distances): ");
  EXPECT_NEAR(number(test[2].cells[2]), std::sqrt(sd / wd) / 10, 5e-4);
  EXPECT_EQ(test[3].cells[0], "m0'/m0 (directions/angles): ");
  EXPECT_NEAR(number(test[3].cells[2]), std::sqrt(sa / wa) / 10, 5e-4);
}

// A distance 5e151 m long whose standard deviation grows with it (3 mm + 2
// mm/km: 1e149 mm) and a tol-abs that lets it in: its residual (5e154 mm)
// squared overflows, while the ratios are plain numbers. Its weight is
// next to nothing, so it takes its whole misclosure and m0'/m0 of the
// distances is the misclosure in its own standard deviations, 5e154 / 1e149;
// the m0 left on eliminating it is that of the network without it.
TEST(XhtmlReport, RatiosOfAHugeResidualAreNumbers) {
  local::set_kelo_language(local::en);
  auto with = [](std::string d, const std::string& from, const std::string& to) {
    d.replace(d.find(from), from.size(), to);
    return d;
  };
  std::string document =
      with(plane_document(PlaneSettings()), "tol-abs=\"1000\"", "tol-abs=\"1e308\"");
  document = with(document, "distance-stdev=\"2\"", "distance-stdev=\"3 2 1\"");
  const std::string huge = "<obs from=\"B\"><distance to=\"P\" val=\"5e151\"/></obs>\n";
  LocalNetwork net, twin;
  const std::string report = html_test::report_of(
      net, with(document, "<height-differences>", huge + "<height-differences>"), "envelope");
  const std::string twin_report = html_test::report_of(twin, document, "envelope");
  html_test::expect_valid_xhtml(report, "huge residual");
  for (const char* not_a_number : {"inf", "nan"})
    EXPECT_EQ(report.find(not_a_number), std::string::npos) << report;

  auto tables = html_test::tables_of(report);
  const Table& test = tables["standard_deviation_2"];
  ASSERT_GE(test.size(), 3u);
  EXPECT_EQ(test[2].cells[0], "m0'/m0 (distances): ");
  EXPECT_NEAR(number(test[2].cells[2]), 5e154 / 1e149, 1);

  const std::string decrease = "Maximal decrease of m0''/m0 on elimination of one observation: ";
  const std::size_t at = report.find(decrease);
  ASSERT_NE(at, std::string::npos) << report;
  EXPECT_NEAR(number(report.substr(at + decrease.size())),
              number(html_test::tables_of(twin_report)["standard_deviation_2"][0].cells[2]),
              1.5e-3);
}

// The outliers of the repeated height difference (normalized residuals 3.27,
// 0.41 and 2.86 against 1.96, see above) listed from the largest down; a
// point without its height and the observation that needs it set aside.
TEST(XhtmlReport, OutliersAndRejections) {
  local::set_kelo_language(local::en);
  std::string input = repeated_levelling("apriori");
  input.replace(input.find("<height-differences>"), 20,
                "<point id=\"1&amp;&lt;2\" adj=\"z\"/><height-differences>"
                "<dh from=\"101\" to=\"1&amp;&lt;2\" val=\"1\" stdev=\"1\"/>");
  LocalNetwork net;
  const std::string report = html_test::report_of(net, input, "envelope");
  html_test::expect_valid_xhtml(report, "outliers and rejections");
  auto tables = html_test::tables_of(report);
  const Table outlying = data_rows(tables["outlying_observations"]);
  ASSERT_EQ(outlying.size(), 2u);
  EXPECT_EQ(outlying[0].cells[0], "1");
  EXPECT_EQ(outlying[0].cells[8], " mc");  // the maximum, beyond the critical value
  EXPECT_EQ(outlying[1].cells[0], "3");
  EXPECT_EQ(outlying[1].cells[8], " c ");
  EXPECT_EQ(data_rows(tables["residuals"])[1].cells[8], "");  // observation 2 is no outlier

  const Table& points = tables["rejected_points"];
  ASSERT_EQ(points.size(), 1u);
  EXPECT_EQ(points[0].cells[0], "1&<2 ");
  EXPECT_EQ(points[0].cells[1], "missing z");
  const Table& observations = tables["rejected_observations"];
  ASSERT_EQ(observations.size(), 1u);
  EXPECT_EQ(observations[0].cells[0],
            "<dh from=\"101\" to=\"1&<2\" val=\"1.000\" stdev=\"1.0\" />");

  // A removed point without its reason has no row: no table without rows.
  LocalNetwork lone;
  html_test::report_of(lone, levelling_document(), "envelope");
  lone.removed_points.push_back(local::PointID("X"));
  KeloLocalHTML html(&lone);
  html.exec();
  EXPECT_EQ(html.html_rejected(), "<h2>Rejected</h2>\n");
  html_test::expect_valid_xhtml(html.str(), "a point without its reason");
}

}  // namespace
}  // namespace ZEF_kelo
