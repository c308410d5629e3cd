// The statistics of correlated observations, as the results document, the
// XHTML report and the SQL script give them: the same values, those of the
// observations as measured.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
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

}  // namespace
}  // namespace ZEF_kelo
