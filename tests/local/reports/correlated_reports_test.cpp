// The statistics of correlated observations, as the results document, the
// XHTML report and the SQL script give them: the same values, those of the
// observations as measured.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <sstream>
#include <string>
#include <vector>

#include "local/kelo_language.h"
#include "local/local_network.h"
#include "local/observation.h"
#include "local/reports/kelo_local_html.h"
#include "local/reports/local_network2sql.h"
#include "local/reports/local_network_adjustment_results.h"
#include "local/reports/local_network_xml.h"
#include "tests/local/reports/html_test_support.h"
#include "tests/local/reports/read_results.h"
#include "tests/local/reports/sql_databases.h"

namespace ZEF_kelo {
namespace {

// One free point P observed by two vectors from known points, the first with
// dx and dy correlated 0.8, under the a priori m0 of 1.
const char* const two_vectors = R"(<?xml version="1.0" encoding="UTF-8"?>
<kelo-local>
<network axes-xy="ne" angles="left-handed">
<parameters sigma-apr="1" conf-pr="0.95" tol-abs="1000" sigma-act="apriori"/>
<points-observations>
<point id="A" x="1000.0000" y="1000.0000" z="100.0000" fix="xyz"/>
<point id="B" x="1200.0000" y="1300.0000" z="110.0000" fix="xyz"/>
<point id="P" x="1100.0000" y="1150.0000" z="105.0000" adj="xyz"/>
<vectors>
  <vec from="A" to="P" dx="100.0030" dy="150.0010" dz="5.0040"/>
  <cov-mat dim="3" band="2">
    4 3.2 0
    4 0
    9
  </cov-mat>
</vectors>
<vectors>
  <vec from="P" to="B" dx="99.9990" dy="149.9960" dz="4.9980"/>
  <cov-mat dim="3" band="2">
    1 0 0
    16 0
    4
  </cov-mat>
</vectors>
</points-observations>
</network>
</kelo-local>
)";

// Worked apart with numpy: A the 6 x 3 design matrix (I over -I), C the
// block-diagonal covariance, Q = (A' C^-1 A)^-1; stdev = sqrt(diag(A Q A')),
// qrr = diag(C - A Q A'), f = 100 |1 - sqrt(diag(A Q A') / diag(C))|,
// standardized residual = |v| / sqrt(qrr).
struct Expected {
  const char* tag;
  double stdev, qrr, f, standardized;
};
const Expected expected[] = {
    {"dx", 0.88158017, 3.2228164, 55.92099137, 0.8062605},
    {"dy", 1.318996, 2.26024955, 34.05020005, 0.54184509},
    {"dz", 1.66410059, 6.23076923, 44.52998038, 0.5547002},
    {"dx", 0.88158017, 0.2228164, 11.84198274, 1.17064511},
    {"dy", 1.318996, 14.26024955, 67.02510002, 1.01015344},
    {"dz", 1.66410059, 1.23076923, 16.79497057, 0.5547002},
};

TEST(CorrelatedReports, ResultsReportAndSqlGiveTheStatisticsAsMeasured) {
  local::set_kelo_language(local::en);
  local::Observation::gons = true;
  for (const char* solver : {"envelope", "cholesky", "gso", "svd"}) {
    SCOPED_TRACE(solver);
    local::LocalNetwork net;
    const std::string html_text = html_test::report_of(net, two_vectors, solver);
    LocalNetworkAdjustmentResults html;
    std::istringstream html_in(html_text);
    html.read_html(html_in);
    std::ostringstream xml_text;
    LocalNetworkXML(&net).write(xml_text);
    LocalNetworkAdjustmentResults xml;
    test_reports::read(xml, xml_text.str());
    std::ostringstream sql;
    local::LocalNetwork2sql(net).write(sql, "vectors");
    const auto db = sql_test::open_sqlite();
    ASSERT_NO_THROW(db->run(sql.str()));
    const sql_test::Rows rows = db->query(
        "select obs_type, stdev, qrr, f, std_resid from zef_kelo_local_adj_observations "
        "order by indx;");

    ASSERT_EQ(xml.obslist.size(), std::size(expected));
    ASSERT_EQ(html.obslist.size(), std::size(expected));
    ASSERT_EQ(rows.size(), std::size(expected));
    for (std::size_t k = 0; k < std::size(expected); ++k) {
      const Expected& e = expected[k];
      SCOPED_TRACE(k + 1);
      const auto& x = xml.obslist[k];
      EXPECT_EQ(x.xml_tag, e.tag);
      EXPECT_NEAR(x.stdev, e.stdev, 1e-7);
      EXPECT_NEAR(x.qrr, e.qrr, 0.0005);  // written with 3 decimals
      EXPECT_NEAR(x.f, e.f, 0.0005);
      EXPECT_NEAR(x.std_residual, e.standardized, 0.0005);
      const sql_test::Row& row = rows[k];
      EXPECT_EQ(row[0], e.tag);
      EXPECT_NEAR(std::stod(row[1]), e.stdev, 1e-7);
      EXPECT_NEAR(std::stod(row[2]), e.qrr, 1e-7);
      EXPECT_NEAR(std::stod(row[3]), e.f, 1e-6);
      EXPECT_NEAR(std::abs(std::stod(row[4])), e.standardized, 1e-7);
      const auto& h = html.obslist[k];
      EXPECT_NEAR(h.stdev, e.stdev, 0.051);  // the report writes 1 decimal
      EXPECT_NEAR(h.f, e.f, 0.051);
      EXPECT_NEAR(h.std_residual, e.standardized, 0.051);
    }
    // The largest standardized residual is that of dx P->B.
    EXPECT_NE(html_text.find("Maximal normalized residual 1.17 "), std::string::npos);
    EXPECT_NE(html_text.find("for observation #4<br/>"), std::string::npos);
  }
}

// ---- The maximal decrease of m0: the adjustment without the observation

// A cluster of observations as the input document gives them: its element,
// one line per observation and their covariance (mm^2, whole).
struct ClusterText {
  const char* element;
  std::vector<std::string> rows;
  std::vector<std::vector<double>> covariance;
};

// Standard deviations sd with the correlation rho^|i - j| between each two
// (positive definite for |rho| < 1).
std::vector<std::vector<double>> correlated(const std::vector<double>& sd, double rho) {
  std::vector<std::vector<double>> c(sd.size(), std::vector<double>(sd.size()));
  for (std::size_t i = 0; i < sd.size(); ++i)
    for (std::size_t j = 0; j < sd.size(); ++j)
      c[i][j] =
          std::pow(rho, std::abs(static_cast<double>(i) - static_cast<double>(j))) * sd[i] * sd[j];
  return c;
}

// The document with its observation `left_out` (from 1, in document order;
// 0: none) left out, and its row and column of the covariance with it: the
// rest of its cluster keep their covariance.
std::string document_without(const std::string& points, const std::vector<ClusterText>& clusters,
                             int left_out) {
  std::ostringstream out;
  out << "<?xml version=\"1.0\"?>\n<kelo-local>\n<network axes-xy=\"ne\" angles=\"left-handed\">\n"
      << "<parameters sigma-apr=\"1\" conf-pr=\"0.95\" tol-abs=\"1000\" "
         "sigma-act=\"aposteriori\"/>\n<points-observations>\n"
      << points;
  out.precision(17);
  int index = 0;
  for (const ClusterText& c : clusters) {
    std::vector<std::size_t> kept;
    for (std::size_t k = 0; k < c.rows.size(); ++k)
      if (++index != left_out) kept.push_back(k);
    if (kept.empty()) continue;
    out << "<" << c.element << ">\n";
    for (const std::size_t k : kept) out << c.rows[k] << "\n";
    out << "<cov-mat dim=\"" << kept.size() << "\" band=\"" << kept.size() - 1 << "\">\n";
    for (std::size_t a = 0; a < kept.size(); ++a) {
      for (std::size_t b = a; b < kept.size(); ++b) out << " " << c.covariance[kept[a]][kept[b]];
      out << "\n";
    }
    out << "</cov-mat>\n</" << c.element << ">\n";
  }
  out << "</points-observations>\n</network>\n</kelo-local>\n";
  return out.str();
}

// Fixed 100, free 101 to 104; a line of five height differences measured
// together (neighbours correlated 0.8) and three measured apart, with
// millimetres of misclosure.
const char* const levelling_points =
    "<point id=\"100\" z=\"250.0000\" fix=\"z\"/>\n<point id=\"101\" z=\"251.2262\" "
    "adj=\"z\"/>\n<point id=\"102\" z=\"249.8798\" adj=\"z\"/>\n<point id=\"103\" "
    "z=\"252.4906\" adj=\"z\"/>\n<point id=\"104\" z=\"250.8944\" adj=\"z\"/>\n";
const std::vector<ClusterText> levelling_clusters = {
    {"height-differences",
     {"<dh from=\"100\" to=\"101\" val=\"1.2283\"/>",
      "<dh from=\"101\" to=\"102\" val=\"-1.3481\"/>",
      "<dh from=\"102\" to=\"103\" val=\"2.6142\"/>",
      "<dh from=\"103\" to=\"100\" val=\"-2.4846\"/>",
      "<dh from=\"101\" to=\"103\" val=\"1.2661\"/>"},
     correlated({2, 2, 2.5, 2, 1.5}, 0.8)},
    {"height-differences",
     {"<dh from=\"102\" to=\"104\" val=\"1.0121\"/>",
      "<dh from=\"104\" to=\"100\" val=\"-0.8950\"/>",
      "<dh from=\"100\" to=\"102\" val=\"-0.1189\"/>"},
     correlated({3, 3, 3}, 0)},
};

// Free heights H1 to H4 observed as coordinates twice, H3 three times: once
// together (each two correlated 0.6^|i - j|), then apart.
const char* const coordinate_points =
    "<point id=\"H1\" z=\"250\" adj=\"z\"/>\n<point id=\"H2\" z=\"251\" adj=\"z\"/>\n"
    "<point id=\"H3\" z=\"249\" adj=\"z\"/>\n<point id=\"H4\" z=\"252\" adj=\"z\"/>\n";
const std::vector<ClusterText> coordinate_clusters = {
    {"coordinates",
     {"<point id=\"H1\" z=\"250.0042\"/>", "<point id=\"H2\" z=\"250.9975\"/>",
      "<point id=\"H3\" z=\"249.0121\"/>", "<point id=\"H4\" z=\"252.0013\"/>"},
     correlated({3, 3, 4, 4}, 0.6)},
    {"coordinates",
     {"<point id=\"H1\" z=\"250.0008\"/>", "<point id=\"H2\" z=\"250.9994\"/>",
      "<point id=\"H3\" z=\"248.9991\"/>", "<point id=\"H4\" z=\"252.0009\"/>"},
     correlated({5, 5, 5, 5}, 0)},
    {"coordinates", {"<point id=\"H3\" z=\"249.0003\"/>"}, correlated({5}, 0)},
};

double decrease_printed(const std::string& report) {
  const std::string text = "Maximal decrease of m0''/m0 on elimination of one observation: ";
  const std::size_t at = report.find(text);
  EXPECT_NE(at, std::string::npos) << report;
  return at == std::string::npos ? NAN : std::stod(report.substr(at + text.size()));
}

int maximal_observation(const std::string& report) {
  const std::string text = " % for observation #";
  const std::size_t at = report.find(text);
  EXPECT_NE(at, std::string::npos) << report;
  return at == std::string::npos ? 0 : std::stoi(report.substr(at + text.size()));
}

// Leaving an observation out lowers [pvv] by exactly what the network
// says, for each observation: the document without it, adjusted apart. The
// report's maximal decrease of m0 is then that of the document without its
// observation of the largest studentized residual: sqrt([pvv]'' / (dof - 1))
// over the a priori m0 of 1. That observation lies in a correlated cluster,
// where r^2 / qrr is far from the decrease.
TEST(CorrelatedReports, MaximalDecreaseOfM0IsThatOfTheAdjustmentWithoutTheObservation) {
  local::set_kelo_language(local::en);
  local::Observation::gons = true;
  struct Case {
    const char* name;
    const char* points;
    const std::vector<ClusterText>& clusters;
  };
  const Case cases[] = {
      {"levelling", levelling_points, levelling_clusters},
      {"heights observed as coordinates", coordinate_points, coordinate_clusters}};
  for (const Case& c : cases)
    for (const char* solver : {"envelope", "cholesky", "gso", "svd"}) {
      SCOPED_TRACE(std::string(c.name) + ", " + solver);
      local::LocalNetwork net;
      const std::string report =
          html_test::report_of(net, document_without(c.points, c.clusters, 0), solver);
      const double vwv = net.trans_VWV();
      const int dof = net.degrees_of_freedom();
      std::vector<double> left_out_vwv(static_cast<std::size_t>(net.sum_observations()) + 1);
      for (int k = 1; k <= net.sum_observations(); ++k) {
        local::LocalNetwork without;
        html_test::report_of(without, document_without(c.points, c.clusters, k), solver);
        ASSERT_EQ(without.degrees_of_freedom(), dof - 1) << k;
        left_out_vwv[static_cast<std::size_t>(k)] = without.trans_VWV();
        EXPECT_NEAR(net.left_out_decrease(k), vwv - without.trans_VWV(), 1e-9 * vwv) << k;
      }
      const int imax = maximal_observation(report);
      ASSERT_GE(imax, 1);
      ASSERT_LE(imax, static_cast<int>(c.clusters[0].rows.size()))
          << "not in the correlated cluster";
      const double expected = std::sqrt(left_out_vwv[static_cast<std::size_t>(imax)] / (dof - 1));
      EXPECT_NEAR(decrease_printed(report), expected, 0.0005 + 1e-9);
      // What r^2 / qrr would give there is another figure.
      const double r = net.residuals()(imax), w = net.wcoef_res(imax);
      EXPECT_GT(std::abs(std::sqrt(std::abs(vwv - r * r / w) / (dof - 1)) - expected), 0.01);
    }
}

// P1 is observed once, in the first cluster, correlated with the others:
// its y has the largest studentized residual, and its residual cofactor is
// not zero, yet without its x or y the rest leave P1 undetermined. No
// adjustment without it exists, so no decrease of m0 is written (r^2 / qrr
// would give 0.516). Leaving out any other observation keeps every unknown.
TEST(CorrelatedReports, NoDecreaseOfM0WhereLeavingTheObservationOutLeavesAPointUndetermined) {
  local::set_kelo_language(local::en);
  local::Observation::gons = true;
  const char* const document = R"(<?xml version="1.0"?>
<kelo-local>
<network axes-xy="ne" angles="left-handed">
<parameters sigma-apr="1" conf-pr="0.95" tol-abs="1000" sigma-act="aposteriori"/>
<points-observations>
<point id="P0" x="923.933" y="762.906" adj="xy"/>
<point id="P1" x="287.096" y="193.445" adj="xy"/>
<point id="P2" x="387.544" y="387.358" adj="xy"/>
<point id="P3" x="552.679" y="29.729" adj="xy"/>
<coordinates>
<point id="P0" x="923.9291" y="762.9052"/>
<point id="P1" x="287.0968" y="193.4389"/>
<point id="P2" x="387.5465" y="387.3580"/>
<point id="P3" x="552.6788" y="29.7274"/>
<cov-mat dim="8" band="1">
24.604 8.63561
19.0878 4.98922
8.21266 5.25067
21.1408 9.82848
28.7758 11.0007
26.4844 6.71399
10.7188 2.81746
4.66385
</cov-mat>
</coordinates>
<coordinates>
<point id="P0" x="923.9320" y="762.9073"/>
<point id="P2" x="387.5424" y="387.3621"/>
<point id="P3" x="552.6787" y="29.7309"/>
<cov-mat dim="6" band="4">
29.5431 10.7164 1.5191 0.984727 0.295571
29.5694 4.1916 2.71712 0.815556 0.41523
4.51977 2.92985 0.879408 0.44774
14.4468 4.33629 2.20777
9.90064 5.04079
19.5224
</cov-mat>
</coordinates>
</points-observations>
</network>
</kelo-local>
)";
  for (const char* solver : {"envelope", "cholesky", "gso", "svd"}) {
    SCOPED_TRACE(solver);
    local::LocalNetwork net;
    const std::string report = html_test::report_of(net, document, solver);
    ASSERT_EQ(net.sum_observations(), 14);
    EXPECT_EQ(maximal_observation(report), 4);
    EXPECT_GT(net.wcoef_res(4), 1e-4);
    EXPECT_EQ(report.find("Maximal decrease"), std::string::npos);
    for (int k = 1; k <= net.sum_observations(); ++k) {
      const double decrease = net.left_out_decrease(k);
      if (k == 3 || k == 4)
        EXPECT_TRUE(std::isnan(decrease)) << k << ": " << decrease;
      else
        EXPECT_GE(decrease, 0) << k;
    }
  }
}

}  // namespace
}  // namespace ZEF_kelo
