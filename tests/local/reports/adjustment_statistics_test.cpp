#include "local/reports/adjustment_statistics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>

#include "local/kelo_language.h"
#include "local/local_network.h"
#include "local/observation.h"
#include "local/reports/kelo_local_html.h"
#include "local/reports/local_network2sql.h"
#include "local/reports/local_network_adjustment_results.h"
#include "local/reports/local_network_xml.h"
#include "tests/local/reports/html_test_support.h"
#include "tests/local/reports/read_results.h"
#include "tests/local/reports/report_networks.h"
#include "tests/local/reports/results_fixtures.h"
#include "tests/local/reports/sql_databases.h"

namespace ZEF_kelo {
namespace {

using local::AdjustmentStatistics;
using local::LocalNetwork;

constexpr double pi = 3.141592653589793;

// The bounds of m0'/m0: sqrt(chi2 / f) at both tails of (1 - P) / 2, with
// the chi-square quantiles of the published tables (f = 2 in closed form,
// chi2 = -2 ln(tail)). Goldstein's approximation keeps four digits.
TEST(AdjustmentStatistics, BoundsOfTheStandardDeviationTestAreChiSquareQuantiles) {
  struct Case {
    int f;
    double p, chi2_lower, chi2_upper;
  } cases[] = {
      {1, 0.95, 0.000982069, 5.023886},
      {2, 0.95, -2 * std::log(0.975), -2 * std::log(0.025)},  // 0.050636, 7.377759
      {2, 0.99, -2 * std::log(0.995), -2 * std::log(0.005)},  // 0.010025, 10.596635
      {10, 0.95, 3.246973, 20.483177},
      {10, 0.99, 2.155856, 25.188180},
      {30, 0.95, 16.790772, 46.979242},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "f " << c.f << " P " << c.p);
    const double lower = std::sqrt(c.chi2_lower / c.f), upper = std::sqrt(c.chi2_upper / c.f);
    for (const bool apriori : {true, false}) {
      const AdjustmentStatistics s(2.0, 2.0, c.f, apriori, c.p);
      EXPECT_TRUE(s.m0_tested());
      EXPECT_EQ(s.m0_ratio(), 1.0);
      EXPECT_NEAR(s.m0_lower(), lower, 2e-4 * lower);
      EXPECT_NEAR(s.m0_upper(), upper, 2e-4 * upper);
      EXPECT_TRUE(s.m0_passed());
    }
    // Just outside either bound fails, whichever m0 the network uses.
    for (const double m0_aposteriori : {0.99 * lower, 1.01 * upper}) {
      EXPECT_FALSE(AdjustmentStatistics(1.0, m0_aposteriori, c.f, true, c.p).m0_passed());
      EXPECT_FALSE(AdjustmentStatistics(1.0, m0_aposteriori, c.f, false, c.p).m0_passed());
    }
  }
  // Without redundancy: no test, bounds 0, not passed; the ratio of m0' = 0.
  const AdjustmentStatistics none(2.0, 0.0, 0, false, 0.95);
  EXPECT_FALSE(none.m0_tested());
  EXPECT_EQ(none.m0_ratio(), 0.0);
  EXPECT_EQ(none.m0_lower(), 0.0);
  EXPECT_EQ(none.m0_upper(), 0.0);
  EXPECT_FALSE(none.m0_passed());
}

// k of the confidence ellipse: with the a priori m0 the chi-square(2)
// quantile, k = sqrt(-2 ln(1 - P)); with m0' twice Fisher's F(2, f) from
// the published F tables (F(2, 1; 0.95) = 199.5, F(2, 5; 0.95) = 5.786135,
// F(2, 10; 0.95) = 4.102821, F(2, 20; 0.99) = 5.848932).
TEST(AdjustmentStatistics, EllipseCoefficientFromChiSquareOrFisher) {
  struct Case {
    bool apriori;
    int f;
    double p, k;
  } cases[] = {
      {true, 0, 0.95, 2.447747},       // sqrt(-2 ln 0.05)
      {true, 7, 0.99, 3.034854},       // sqrt(-2 ln 0.01), whatever f
      {true, 3, 0.6826895, 1.515173},  // sqrt(-2 ln 0.3173105)
      {false, 1, 0.95, std::sqrt(2 * 199.5)},
      {false, 5, 0.95, std::sqrt(2 * 5.786135)},
      {false, 10, 0.95, std::sqrt(2 * 4.102821)},
      {false, 20, 0.99, std::sqrt(2 * 5.848932)},
      {false, 0, 0.95, 0.0},  // no redundancy, no estimate
  };
  for (const Case& c : cases) {
    const double k = AdjustmentStatistics(1.0, 1.0, c.f, c.apriori, c.p).ellipse_coefficient();
    EXPECT_NEAR(k, c.k, 1e-6 * c.k + 1e-12) << c.apriori << " f " << c.f << " P " << c.p;
  }
}

// A shift along an axis of the confidence ellipse by that semi-axis is
// g = 1; a = 4 along 30 degrees from x, b = 2. The shift (0, 2) has the
// components u = 2 sin 30 = 1 and w = 2 cos 30 = sqrt(3), so
// g = sqrt(1/16 + 3/4) = 0.9013878.
TEST(AdjustmentStatistics, ShiftAgainstTheConfidenceEllipse) {
  const double alpha = pi / 6;
  struct Case {
    double dx, dy, a, b, g;
  } cases[] = {
      {4 * std::cos(alpha), 4 * std::sin(alpha), 4, 2, 1},   // along a
      {-2 * std::sin(alpha), 2 * std::cos(alpha), 4, 2, 1},  // along b
      {-2 * std::cos(alpha), -2 * std::sin(alpha), 4, 2, 0.5},
      {0, 2, 4, 2, std::sqrt(0.8125)},
      {0, 2, 4, 4e-4, 0},  // b below a x 1e-4: no area, no test
      {1, 1, 0, 0, 0},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(AdjustmentStatistics::shift_g(c.dx, c.dy, c.a, c.b, alpha), c.g, 1e-12)
        << c.dx << ' ' << c.dy << ' ' << c.a << ' ' << c.b;
}

// The three documents of one adjusted network.
struct Documents {
  LocalNetworkAdjustmentResults xml, html;
  sql_test::Rows sql;               // one row of the standard deviation table
  sql_test::Rows sql_observations;  // stdev, err_obs, err_adj by index
  std::string xml_text, html_text;
};

Documents documents_of(const std::string& input) {
  LocalNetwork net;
  Documents d;
  d.html_text = html_test::report_of(net, input, "envelope");
  std::istringstream html(d.html_text);
  d.html.read_html(html);
  std::ostringstream xml;
  LocalNetworkXML(&net).write(xml);
  d.xml_text = xml.str();
  test_reports::read(d.xml, d.xml_text);
  std::ostringstream sql;
  local::LocalNetwork2sql(net).write(sql, "statistics");
  auto db = sql_test::open_sqlite();
  db->run(sql.str());
  d.sql =
      db->query("select ratio, rlower, rupper, passed from zef_kelo_local_adj_standard_deviation;");
  d.sql_observations = db->query(
      "select stdev, err_obs, err_adj from zef_kelo_local_adj_observations order by indx;");
  return d;
}

// The m0 test as each document gives it: the results document, the XHTML
// report and the SQL script make it whenever there is redundancy, with
// either m0 in use, and agree on ratio, bounds and verdict. By hand, for
// the height difference measured three times (1 mm each, 2 degrees of
// freedom, interval sqrt(-2 ln 0.975 / 2) = 0.159 to
// sqrt(-2 ln 0.025 / 2) = 1.921):
// - 1.000, 1.001, 1.002: residuals 1, 0, -1 mm, m0' = sqrt(2 / 2) = 1: passed;
// - 1.000, 1.003, 1.005: m0' = sqrt(12.6667 / 2) = 2.517: failed.
TEST(AdjustmentStatistics, ThreeDocumentsMakeTheSameTest) {
  local::set_kelo_language(local::en);
  local::Observation::gons = true;
  const auto levelling = [](const char* sigma_act, const char* second, const char* third) {
    std::string input = report_networks::repeated_levelling(sigma_act);
    input.replace(input.find("1.003"), 5, second);
    input.replace(input.find("1.005"), 5, third);
    return input;
  };
  struct Case {
    const char* name;
    std::string input;
    bool tested;
    const char *ratio, *lower, *upper;  // as the documents round them
    bool passed;
  } cases[] = {
      {"a priori, agreeing", levelling("apriori", "1.001", "1.002"), true, "1.000", "0.159",
       "1.921", true},
      {"a posteriori, agreeing", levelling("aposteriori", "1.001", "1.002"), true, "1.000", "0.159",
       "1.921", true},
      {"a priori, disagreeing", levelling("apriori", "1.003", "1.005"), true, "2.517", "0.159",
       "1.921", false},
      {"a posteriori, disagreeing", levelling("aposteriori", "1.003", "1.005"), true, "2.517",
       "0.159", "1.921", false},
      {"no redundancy", report_networks::no_redundancy, false, "0.000", "0.000", "0.000", false},
  };
  const auto rounded = [](double x) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", x);
    return std::string(text);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Documents d = documents_of(c.input);
    const auto& xml = d.xml.standard_deviation;
    // The results document keeps its form without a test: ratio 1.
    EXPECT_EQ(rounded(xml.ratio), c.tested ? c.ratio : "1.000");
    EXPECT_EQ(rounded(xml.lower), c.lower);
    EXPECT_EQ(rounded(xml.upper), c.upper);
    EXPECT_EQ(xml.passed, c.passed);
    EXPECT_EQ(d.xml_text.find("no test for apriori") == std::string::npos, c.tested);

    // The report has no test table without a test.
    EXPECT_EQ(d.html_text.find("standard_deviation_2") != std::string::npos, c.tested);
    if (c.tested) {
      const auto& html = d.html.standard_deviation;
      EXPECT_EQ(rounded(html.ratio), c.ratio);
      EXPECT_EQ(rounded(html.lower), c.lower);
      EXPECT_EQ(rounded(html.upper), c.upper);
      EXPECT_EQ(html.passed, c.passed);
    }

    ASSERT_EQ(d.sql.size(), 1u);
    const auto& row = d.sql[0];
    EXPECT_EQ(rounded(std::stod(row[0])), c.ratio);
    EXPECT_EQ(rounded(std::stod(row[1])), c.lower);
    EXPECT_EQ(rounded(std::stod(row[2])), c.upper);
    EXPECT_EQ(row[3], c.passed ? "1" : "0");
  }
}

// The same network in gons and in degrees adjusts alike; in degrees every
// angular standard deviation and estimated error (the azimuth's too) is
// 0.324 times its value in cc, in the results document, the report and the
// SQL script alike.
TEST(AdjustmentStatistics, AnglesOfANetworkInDegreesInArcSecondsInEveryDocument) {
  local::set_kelo_language(local::en);
  local::Observation::gons = true;
  results_fixtures::PlaneSettings in_gons = report_networks::mirrored_degrees();
  in_gons.parameters.clear();
  const Documents g = documents_of(results_fixtures::plane_document(in_gons));
  const Documents d =
      documents_of(results_fixtures::plane_document(report_networks::mirrored_degrees()));
  ASSERT_EQ(g.xml.obslist.size(), d.xml.obslist.size());
  ASSERT_EQ(d.html.obslist.size(), d.xml.obslist.size());
  ASSERT_EQ(d.sql_observations.size(), d.xml.obslist.size());
  int angles_with_errors = 0;
  bool azimuth = false;
  for (std::size_t k = 0; k < d.xml.obslist.size(); ++k) {
    const auto &in_cc = g.xml.obslist[k], &o = d.xml.obslist[k];
    SCOPED_TRACE(o.xml_tag);
    const bool angular = o.xml_tag == "direction" || o.xml_tag == "angle" ||
                         o.xml_tag == "zenith-angle" || o.xml_tag == "azimuth";
    azimuth = azimuth || o.xml_tag == "azimuth";
    const double f = angular ? 0.324 : 1;
    EXPECT_NEAR(o.stdev, f * in_cc.stdev, 1e-9 * in_cc.stdev);
    EXPECT_NEAR(d.html.obslist[k].stdev, o.stdev, 0.051);
    const sql_test::Row& row = d.sql_observations[k];
    EXPECT_NEAR(std::stod(row[0]), o.stdev, 1e-9 * o.stdev);
    ASSERT_EQ(o.err_obs.empty(), in_cc.err_obs.empty());
    if (o.err_obs.empty()) {
      EXPECT_EQ(row[1], sql_test::null_value);
      continue;
    }
    if (angular) ++angles_with_errors;
    // The documents round the errors to 0.001.
    EXPECT_NEAR(std::stod(o.err_obs), f * std::stod(in_cc.err_obs), 0.0011);
    EXPECT_NEAR(std::stod(o.err_adj), f * std::stod(in_cc.err_adj), 0.0011);
    EXPECT_NEAR(std::stod(row[1]), std::stod(o.err_obs), 0.0006);
    EXPECT_NEAR(std::stod(row[2]), std::stod(o.err_adj), 0.0006);
    // The report gives a y's errors in the document's frame, the others in
    // the internal one: the sign may differ in a mirrored frame.
    EXPECT_NEAR(std::abs(std::stod(d.html.obslist[k].err_obs)), std::abs(std::stod(o.err_obs)),
                0.051);
  }
  EXPECT_TRUE(azimuth);
  EXPECT_GT(angles_with_errors, 2);
}

}  // namespace
}  // namespace ZEF_kelo
