/*
 * Checks the XHTML report reader by adjusting test networks, writing both the report and the
 * results document, and reading each into the same record type. The two records must agree field
 * by field, at the precision the report prints. Networks are run across languages, solvers, a
 * mirrored frame, angles in degrees, odd identifiers, two parts and no redundancy. Further tests
 * cover the mirrored twin's geometry, a negative degree value, reading a second report into a used
 * record, the line of an unknown label, entities, and malformed input. both_of sets the global
 * language and units, adjusts through html_test::report_of, reads both texts, and then restores
 * English.
 */
#include "local/reports/html_parser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>

#include "local/kelo_language.h"
#include "local/reports/kelo_local_html.h"
#include "local/reports/local_network_xml.h"
#include "local/reports/results_texts.h"
#include "tests/local/reports/html_test_support.h"
#include "tests/local/reports/report_networks.h"
#include "tests/local/reports/results_fixtures.h"

namespace ZEF_kelo {
namespace {

using namespace results_fixtures;
using namespace report_networks;
using local::LocalNetwork;
using Record = LocalNetworkAdjustmentResults;

// Reads a report into a fresh record; a parser exception reaches the caller, which the error tests
// rely on.
Record read_html(const std::string& report) {
  Record r;
  std::istringstream in(report);
  r.read_html(in);
  return r;
}

// The report and the results document of one network, and the two records
// read from them.
struct Both {
  std::string report;
  Record html, xml;
};

// The language and Observation::gons are process-wide settings, so they are set before the network
// is read; the language is reset to English on return so later cases start from English, while
// gons stays true.
Both both_of(const std::string& input, const char* solver, local::kelo_language language) {
  local::set_kelo_language(language);
  local::Observation::gons = true;
  LocalNetwork net;
  Both b;
  b.report = html_test::report_of(net, input, solver);
  std::ostringstream xml;
  LocalNetworkXML(&net).write(xml);
  // The HTML record comes from the report text and the XML record from the results document
  // written from the same adjusted network, so any difference lies in writing or reading.
  b.html = read_html(b.report);
  std::istringstream in(xml.str());
  b.xml.read_xml(in);
  local::set_kelo_language(local::en);
  return b;
}

// Wraps the difference into [-200, 200] gon so that values on either side of zero compare close:
// 399.9999 minus 0.0001 gives 399.9998, and the remainder by 400 gives -0.0002.
double gon_difference(double a, double b) { return std::remainder(a - b, 400.0); }

// The two records agree field by field at the precision the report prints
// (angles in degrees to 0.01", that is 3.1e-6 gon; standard deviations to
// 0.1 mm, cc or arc second).
void expect_same_record(const Record& h, const Record& x, bool degrees = false) {
  EXPECT_EQ(h.description, x.description);
  const auto& hc = h.coordinates_summary;
  const auto& xc = x.coordinates_summary;
  // The three count groups are reached through pointers to members, so one set of checks serves
  // adjusted, constrained and fixed points.
  for (auto part : {&Record::CoordinatesSummary::adjusted, &Record::CoordinatesSummary::constrained,
                    &Record::CoordinatesSummary::fixed}) {
    EXPECT_EQ((hc.*part).xyz, (xc.*part).xyz);
    EXPECT_EQ((hc.*part).xy, (xc.*part).xy);
    EXPECT_EQ((hc.*part).z, (xc.*part).z);
  }
  const auto& ho = h.observations_summary;
  const auto& xo = x.observations_summary;
  EXPECT_EQ((std::vector<int>{ho.distances, ho.directions, ho.angles, ho.xyz_coords, ho.h_diffs,
                              ho.z_angles, ho.s_dists, ho.vectors}),
            (std::vector<int>{xo.distances, xo.directions, xo.angles, xo.xyz_coords, xo.h_diffs,
                              xo.z_angles, xo.s_dists, xo.vectors}));
  EXPECT_EQ(ho.azimuths, 0);  // the report's azimuth row is not read

  const auto& he = h.project_equations;
  const auto& xe = x.project_equations;
  EXPECT_EQ(he.equations, xe.equations);
  EXPECT_EQ(he.unknowns, xe.unknowns);
  EXPECT_EQ(he.degrees_of_freedom, xe.degrees_of_freedom);
  EXPECT_EQ(he.defect, xe.defect);
  EXPECT_EQ(he.connected_network, xe.connected_network);
  // The relative tolerance follows the size of the sum; the added 1e-12 lets a zero sum, as in a
  // network without redundancy, still compare equal.
  EXPECT_NEAR(he.sum_of_squares, xe.sum_of_squares, 1e-5 * xe.sum_of_squares + 1e-12);

  const auto& hs = h.standard_deviation;
  const auto& xs = x.standard_deviation;
  EXPECT_NEAR(hs.apriori, xs.apriori, 0.005);
  EXPECT_NEAR(hs.aposteriori, xs.aposteriori, 0.005);
  EXPECT_EQ(hs.using_aposteriori, xs.using_aposteriori);
  EXPECT_NEAR(hs.probability, xs.probability, 0.005);
  EXPECT_NEAR(hs.confidence_scale, xs.confidence_scale, 5e-4);
  if (xe.degrees_of_freedom > 0) {  // both test it, with either m0 in use
    EXPECT_NEAR(hs.ratio, xs.ratio, 5e-4);
    EXPECT_NEAR(hs.lower, xs.lower, 5e-4);
    EXPECT_NEAR(hs.upper, xs.upper, 5e-4);
    EXPECT_EQ(hs.passed, xs.passed);
  }

  // The ASSERT inside the lambda returns only from the lambda, so a size mismatch skips that one
  // list and the remaining checks still run. Fixed points get the looser xy tolerance of 5.1e-4; z
  // is always held to 5.1e-6.
  auto same_points = [](const std::vector<Record::Point>& a, const std::vector<Record::Point>& b,
                        double xy_tolerance) {
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t k = 0; k < a.size(); ++k) {
      SCOPED_TRACE(b[k].id);
      EXPECT_EQ(a[k].id, b[k].id);
      EXPECT_EQ(a[k].hxy, b[k].hxy);
      EXPECT_EQ(a[k].hz, b[k].hz);
      EXPECT_NEAR(a[k].x, b[k].x, xy_tolerance);
      EXPECT_NEAR(a[k].y, b[k].y, xy_tolerance);
      EXPECT_NEAR(a[k].z, b[k].z, 5.1e-6);
      EXPECT_EQ(a[k].cxy, b[k].cxy);
      EXPECT_EQ(a[k].cz, b[k].cz);
      EXPECT_EQ(a[k].indx, b[k].indx);
      EXPECT_EQ(a[k].indy, b[k].indy);
      EXPECT_EQ(a[k].indz, b[k].indz);
    }
  };
  same_points(h.fixed, x.fixed, 5.1e-4);
  same_points(h.approximate, x.approximate, 5.1e-6);
  same_points(h.adjusted, x.adjusted, 5.1e-6);

  ASSERT_EQ(h.orientations.size(), x.orientations.size());
  for (std::size_t k = 0; k < h.orientations.size(); ++k) {
    EXPECT_EQ(h.orientations[k].id, x.orientations[k].id);
    EXPECT_EQ(h.orientations[k].index, x.orientations[k].index);
    EXPECT_NEAR(gon_difference(h.orientations[k].approx, x.orientations[k].approx), 0, 3.2e-6);
    EXPECT_NEAR(gon_difference(h.orientations[k].adj, x.orientations[k].adj), 0, 3.2e-6);
  }

  EXPECT_EQ(h.original_index, x.original_index);
  ASSERT_EQ(h.cov.dim(), x.cov.dim());
  // Only the diagonal is read back from the report, so the HTML covariance has band width 0 and
  // only variances are compared below.
  EXPECT_EQ(h.cov.bandWidth(), 0);
  // An orientation in degrees is read from arc seconds to 0.1".
  const double orientation_stdev = degrees ? 0.051 / 0.324 : 0.051;
  // Indices past the coordinates are taken as orientation unknowns and get the orientation
  // tolerance.
  const int coordinates = x.cov.dim() - static_cast<int>(x.orientations.size());
  for (int i = 1; i <= x.cov.dim(); ++i)
    EXPECT_NEAR(std::sqrt(h.cov(i, i)), std::sqrt(x.cov(i, i)),
                i > coordinates ? orientation_stdev : 0.051)
        << i;

  ASSERT_EQ(h.obslist.size(), x.obslist.size());
  for (std::size_t k = 0; k < x.obslist.size(); ++k) {
    const auto &a = h.obslist[k], &b = x.obslist[k];
    SCOPED_TRACE(b.xml_tag + " " + std::to_string(k + 1));
    EXPECT_EQ(a.xml_tag, b.xml_tag);
    EXPECT_EQ(a.from, b.from);
    EXPECT_EQ(a.to, b.to);
    EXPECT_EQ(a.left, b.left);
    EXPECT_EQ(a.right, b.right);
    // Angular values are compared modulo 400 gon through gon_difference; all other values are
    // compared directly.
    const bool angular = b.xml_tag == "direction" || b.xml_tag == "angle" ||
                         b.xml_tag == "zenith-angle" || b.xml_tag == "azimuth";
    if (angular) {
      EXPECT_NEAR(gon_difference(a.obs, b.obs), 0, 3.2e-6);
      EXPECT_NEAR(gon_difference(a.adj, b.adj), 0, 3.2e-6);
    } else {
      EXPECT_NEAR(a.obs, b.obs, 5.1e-6);
      EXPECT_NEAR(a.adj, b.adj, 5.1e-6);
    }
    // The report prints f and the standardized residual to one decimal, hence the half-unit
    // tolerance of 0.051.
    EXPECT_NEAR(a.f, b.f, 0.051);
    EXPECT_NEAR(a.std_residual, b.std_residual, 0.051);
    EXPECT_EQ(a.err_obs.empty(), b.err_obs.empty());
    // Both give every angle's errors in arc seconds in a network in
    // degrees; a y's with the internal sign.
    if (!b.err_obs.empty()) {
      EXPECT_NEAR(std::abs(std::stod(a.err_obs)), std::abs(std::stod(b.err_obs)), 0.051);
      EXPECT_NEAR(std::abs(std::stod(a.err_adj)), std::abs(std::stod(b.err_adj)), 0.051);
    }
  }
}

// Standard deviations: both documents give arc seconds for every angle of a
// network in degrees, the azimuth too.
void expect_same_stdevs(const Record& h, const Record& x) {
  // Pairs observations by index in the results document's order, at the report's one-decimal
  // precision.
  for (std::size_t k = 0; k < x.obslist.size(); ++k)
    EXPECT_NEAR(h.obslist[k].stdev, x.obslist[k].stdev, 0.051) << k;
}

TEST(HtmlParser, RoundTripAgreesWithTheResultsDocumentInEveryLanguage) {
  // The input is XML, so these entities decode to &, < and quotes; together with the non-ASCII
  // letters and trailing blank, they test that the report escapes identifiers and the reader
  // restores them.
  Names hostile;
  hostile.a = "A&amp;1";
  hostile.b = "B&lt;2&gt;";
  hostile.c = "Čáp ";
  hostile.p = "P&quot;&amp;&amp;ž";
  hostile.description = "Net &lt;1&gt;\n&amp; &quot;q&quot;";
  // Turning y over and using the nw axes gives the mirrored frame whose geometry the
  // MirroredNetwork test compares with its twin.
  PlaneSettings mirrored;
  mirrored.y_sign = -1;
  mirrored.axes = "nw";
  struct Case {
    const char* name;
    std::string input;
    const char* solver;
    local::kelo_language language;
    bool degrees;
  } cases[] = {
      {"plane", plane_document(PlaneSettings()), "envelope", local::en, false},
      {"levelling", levelling_document(), "cholesky", local::cs, false},
      {"degrees, mirrored", plane_document(mirrored_degrees()), "svd", local::zh, true},
      {"mirrored", plane_document(mirrored), "envelope", local::hu, false},
      {"identifiers with &, <, \", blanks and non-ASCII", plane_document(PlaneSettings(), hostile),
       "gso", local::ru, false},
      {"two parts", two_parts, "gso", local::fr, false},
      {"no redundancy", no_redundancy, "envelope", local::uk, false},
  };
  // Each case must pass the XHTML validator, match the results document field by field, and match
  // its observation standard deviations.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Both b = both_of(c.input, c.solver, c.language);
    html_test::expect_valid_xhtml(b.report, c.name);
    expect_same_record(b.html, b.xml, c.degrees);
    expect_same_stdevs(b.html, b.xml);
  }
  // Every language's labels read back, for every kind of the plane network.
  for (int language = local::en; language <= local::zh; ++language) {
    // Iterates over the enumerator values from en to zh, treating every integer between them as a
    // language.
    SCOPED_TRACE(language);
    const Both b = both_of(plane_document(PlaneSettings()), "envelope",
                           static_cast<local::kelo_language>(language));
    html_test::expect_valid_xhtml(b.report, "language " + std::to_string(language));
    expect_same_record(b.html, b.xml);
  }
}

// The mirrored network is its twin with y, orientations and ellipse
// azimuths turned the other way; the test value g does not change.
TEST(HtmlParser, MirroredNetworkReportsItsTwinsGeometry) {
  PlaneSettings mirrored;
  mirrored.y_sign = -1;
  mirrored.axes = "nw";
  const Both t = both_of(plane_document(PlaneSettings()), "envelope", local::en);
  const Both m = both_of(plane_document(mirrored), "envelope", local::en);
  for (const auto list : {&Record::fixed, &Record::approximate, &Record::adjusted}) {
    ASSERT_EQ((m.html.*list).size(), (t.html.*list).size());
    for (std::size_t k = 0; k < (t.html.*list).size(); ++k) {
      EXPECT_NEAR((m.html.*list)[k].x, (t.html.*list)[k].x, 2e-5);
      // In the mirrored frame x is unchanged and y changes sign, within 2e-5 of the printed
      // values.
      EXPECT_NEAR((m.html.*list)[k].y, -(t.html.*list)[k].y, 2e-5);
    }
  }
  ASSERT_EQ(m.html.orientations.size(), 1u);
  // The only orientation turns the other way, so the mirrored value plus the twin's must be a
  // multiple of 400 gon.
  EXPECT_NEAR(gon_difference(m.html.orientations[0].adj, -t.html.orientations[0].adj), 0, 2e-6);
  for (std::size_t k = 0; k < t.html.obslist.size(); ++k) {
    const auto &a = m.html.obslist[k], &b = t.html.obslist[k];
    // Only y coordinates and dy components change sign; every other observed value must be equal
    // in the two frames.
    const double sign = b.xml_tag == "coordinate-y" || b.xml_tag == "dy" ? -1 : 1;
    EXPECT_NEAR(a.obs, sign * b.obs, 2e-5) << b.xml_tag;
  }
  auto twin = html_test::tables_of(t.report)["error_ellipses"];
  auto mirror = html_test::tables_of(m.report)["error_ellipses"];
  ASSERT_EQ(twin.size(), 3u);
  ASSERT_EQ(mirror.size(), 3u);
  const auto& a = twin[2].cells;
  const auto& b = mirror[2].cells;
  ASSERT_EQ(a.size(), 9u);
  // alpha [g] of the major axis, a line: 200 - alpha in the mirrored frame
  EXPECT_NEAR(html_test::number(b[5]), 200 - html_test::number(a[5]), 0.1001);
  EXPECT_EQ(b[8], a[8]);  // g
  EXPECT_GT(html_test::number(a[8]), 0);
}

// A negative observed angle keeps its sign in degrees and reads back.
TEST(HtmlParser, NegativeDegreeValueKeepsItsSign) {
  local::set_kelo_language(local::en);
  LocalNetwork net;
  // The network is read and made consistent by hand, rather than through report_of, so the
  // direction can be changed before solve.
  qdf_test::read(net, plane_document(mirrored_degrees()));
  net.set_algorithm("envelope");
  net.remove_inconsistency();
  // The direction to C, 399.9998 gon, given as the same direction -0.0002.
  local::Observation* to_c = nullptr;
  for (local::Observation* obs : net.observations)
    if (dynamic_cast<local::Direction*>(obs) && obs->to().str() == "C") to_c = obs;
  ASSERT_NE(to_c, nullptr);
  // The value is stored in radians: -0.0002 gon is -0.00018 degrees, or -0.648 arc seconds, which
  // the report prints as -0-00-00.65.
  to_c->set_value(-0.0002 * PI / 200);
  net.solve();
  local::KeloLocalHTML html(&net);
  html.exec();
  const std::string report = html.str();
  html_test::expect_valid_xhtml(report);
  const auto table = html_test::tables_of(report)["adjusted_observations"];
  const std::string observed = table[3].cells[4];  // the second observation
  EXPECT_NE(observed.find("-0-00-00.65"), std::string::npos) << observed;
  const Record r = read_html(report);
  ASSERT_GE(r.obslist.size(), 2u);
  // Read back, the value returns to gon, within the 3.2e-6 gon that 0.01 arc seconds allows.
  EXPECT_NEAR(r.obslist[1].obs, -0.0002, 3.2e-6);
}

// A second report read into the same record leaves nothing of the first.
TEST(HtmlParser, ReadingAgainStartsAfresh) {
  const Both plane = both_of(plane_document(PlaneSettings()), "envelope", local::en);
  const Both level = both_of(levelling_document(), "envelope", local::en);
  // The plane report leaves one orientation in the record, and an error category is set, so the
  // second read shows what is replaced and what is kept.
  Record r = read_html(plane.report);
  ASSERT_EQ(r.orientations.size(), 1u);
  r.xmlerror.setCategory("kept");
  std::istringstream in(level.report);
  r.read_html(in);
  expect_same_record(r, level.xml);
  EXPECT_TRUE(r.orientations.empty());
  // Reading again clears the results but leaves the error object's category as set.
  EXPECT_EQ(r.xmlerror.getCategory(), "kept");
}

TEST(HtmlParser, UnknownObservationLabelFailsWithItsLine) {
  const Both plane = both_of(plane_document(PlaneSettings()), "envelope", local::en);
  std::string report = plane.report;
  // The label cell is 29 characters long, and so is its replacement, so every later offset and
  // line number stays the same.
  const auto at = report.find("<td align='left'> dist. </td>");
  ASSERT_NE(at, std::string::npos);
  report.replace(at, 29, "<td align='left'> bogus </td>");
  // The expected line is one plus the number of newlines before the changed cell, which is the
  // line the parser must report.
  const int line = 1 + static_cast<int>(std::count(
                           report.begin(), report.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
  try {
    read_html(report);
    FAIL() << "no exception";
  } catch (const Exception::parser& e) {
    // The message names the unknown label, and the error code is 0.
    EXPECT_EQ(e.text, std::string(ResultsText::unknown_observation_type) + "\"bogus\" in ");
    EXPECT_EQ(e.error, 0);
    EXPECT_EQ(e.line, line);
  }
}

TEST(HtmlParser, EntitiesAndDocumentsWithoutTables) {
  // An empty report leaves the record as a fresh one.
  const Record empty = read_html("<html/>");
  EXPECT_TRUE(empty.obslist.empty());
  EXPECT_EQ(empty.cov.dim(), 0);
  EXPECT_EQ(empty.project_equations.unknowns, 0);
  // "&nbsp;" and "&minus;" before a number: a blank and a minus sign.
  const Record r = read_html(
      "<html><table id='sum_of_squares'><tr><td>a</td><td>&nbsp;&minus;1.5</td></tr></table>"
      "<p id='description'>one<br/>\ntwo &amp; three</p></html>");
  EXPECT_EQ(r.standard_deviation.apriori, -1.5);
  EXPECT_EQ(r.description, "one\ntwo & three");
  // Not well-formed: the XML parser's error.
  EXPECT_THROW(read_html("<html><table></html>"), Exception::parser);
  // More unknowns announced than the report has bytes.
  EXPECT_THROW(read_html("<html><table id='project_equations'><tr><td/><td>1</td><td/>"
                         "<td>99999999</td></tr></table></html>"),
               Exception::parser);
}

}  // namespace
}  // namespace ZEF_kelo
