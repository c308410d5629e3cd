// A network whose axes and angles turn opposite ways is held inside the
// library with every y, observed y and dy negated. Its documents must not
// show that: the same network with axes and angles turning the same way (its
// twin) writes the same signed values of x, y, dx and dy, and in each
// document an estimated error less the error after the adjustment is the
// row's own residual, adjusted less observed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>

#include "local/kelo_language.h"
#include "local/local_network.h"
#include "local/observation.h"
#include "local/reports/format.h"
#include "local/reports/local_network2sql.h"
#include "local/reports/local_network_adjustment_results.h"
#include "local/reports/local_network_xml.h"
#include "tests/local/reports/html_test_support.h"
#include "tests/local/reports/read_results.h"
#include "tests/local/reports/sql_databases.h"

namespace ZEF_kelo {
namespace {

using local::LocalNetwork;

// A(0, 0), B(100, 0), C(0, 100) fixed, P free near (50, 50): three distances
// to P, the observed x, y of P and the vector A-P, uncorrelated, each with
// millimetres of noise; the observed y of P is 30 mm off. No angle is
// observed, so the handedness of the angles changes nothing but the frame
// the library holds the network in: both twins adjust to the same numbers.
std::string twin_document(const char* angles) {
  return std::string(R"(<?xml version="1.0"?>
<kelo-local><network axes-xy="en" angles=")") +
         angles + R"(">
<parameters sigma-apr="10" conf-pr="0.95" tol-abs="1000" sigma-act="apriori"/>
<points-observations distance-stdev="2">
<point id="A" x="0" y="0" z="0" fix="xyz"/>
<point id="B" x="100" y="0" fix="xy"/>
<point id="C" x="0" y="100" fix="xy"/>
<point id="P" x="50" y="50" z="1" adj="xyz"/>
<obs from="A"><distance to="P" val="70.7100"/></obs>
<obs from="B"><distance to="P" val="70.7114"/></obs>
<obs from="C"><distance to="P" val="70.7109"/></obs>
<coordinates><point id="P" x="50.004" y="50.030"/><cov-mat dim="2" band="0">25 25</cov-mat></coordinates>
<vectors><vec from="A" to="P" dx="50.003" dy="49.992" dz="1.001"/><cov-mat dim="3" band="0">9 9 9</cov-mat></vectors>
</points-observations></network></kelo-local>
)";
}

struct Documents {
  double y_sign = 0;
  std::string results, xhtml, sql;
};

// The three documents of one twin, written as a host writes them.
Documents documents_of(const char* angles) {
  LocalNetwork net;
  Documents d;
  d.xhtml = html_test::report_of(net, twin_document(angles), "envelope");
  d.y_sign = net.y_sign();
  std::ostringstream results, sql;
  LocalNetworkXML(&net).write(results);
  local::LocalNetwork2sql(net).write(sql, angles);
  d.results = results.str();
  d.sql = sql.str();
  return d;
}

class MirroredTwin : public ::testing::Test {
 protected:
  void SetUp() override {
    local::set_kelo_language(local::en);
    local::Observation::gons = true;
    local::Format::coord_p(3);
    local::Format::gon_p(4);
    local::Format::stdev_p(1);
    mirrored = documents_of("left-handed");
    twin = documents_of("right-handed");
    ASSERT_EQ(mirrored.y_sign, -1);
    ASSERT_EQ(twin.y_sign, 1);
  }
  Documents mirrored, twin;
};

bool mirrored_kind(const std::string& tag) { return tag == "coordinate-y" || tag == "dy"; }

TEST_F(MirroredTwin, ResultsDocumentsAgreeInEverySignedValue) {
  LocalNetworkAdjustmentResults m, t;
  test_reports::read(m, mirrored.results);
  test_reports::read(t, twin.results);
  ASSERT_EQ(m.adjusted.size(), t.adjusted.size());
  for (std::size_t k = 0; k < t.adjusted.size(); ++k) {
    EXPECT_NEAR(m.adjusted[k].x, t.adjusted[k].x, 1e-9);
    EXPECT_NEAR(m.adjusted[k].y, t.adjusted[k].y, 1e-9);
  }
  ASSERT_EQ(m.cov.dim(), t.cov.dim());
  for (int i = 1; i <= t.cov.dim(); ++i)
    for (int j = i; j <= t.cov.dim(); ++j) EXPECT_NEAR(m.cov(i, j), t.cov(i, j), 1e-6);
  // Seven digits: the same text, a covariance of zero (y with z) included,
  // which the mirrored network holds as -0.
  auto cov_text = [](const std::string& document) {
    const auto begin = document.find("<cov-mat>"), end = document.find("</cov-mat>");
    return begin == std::string::npos ? std::string() : document.substr(begin, end - begin);
  };
  EXPECT_EQ(cov_text(mirrored.results), cov_text(twin.results));
  EXPECT_NE(cov_text(twin.results).find("<flt>0.0000000e+00</flt>"), std::string::npos);

  ASSERT_EQ(m.obslist.size(), t.obslist.size());
  int signed_errors = 0;
  for (std::size_t k = 0; k < t.obslist.size(); ++k) {
    const auto &a = m.obslist[k], &b = t.obslist[k];
    SCOPED_TRACE(b.xml_tag);
    EXPECT_NEAR(a.obs, b.obs, 1e-9);
    EXPECT_NEAR(a.adj, b.adj, 1e-9);
    ASSERT_EQ(a.err_obs.empty(), b.err_obs.empty());
    if (b.err_obs.empty()) continue;
    const double e_obs = std::atof(a.err_obs.c_str()), e_adj = std::atof(a.err_adj.c_str());
    // Three decimals each; the twin's texts may differ in the last one.
    EXPECT_NEAR(e_obs, std::atof(b.err_obs.c_str()), 0.0011);
    EXPECT_NEAR(e_adj, std::atof(b.err_adj.c_str()), 0.0011);
    // e-obs less e-adj is the residual v (mm) = 1000 (adj - obs).
    EXPECT_NEAR(e_obs - e_adj, 1000 * (a.adj - a.obs), 0.0011);
    if (mirrored_kind(b.xml_tag)) ++signed_errors;
  }
  // The y of P (observed 50.030, adjusted about 50.000: e-obs about -32 mm)
  // and the dy of the vector.
  EXPECT_EQ(signed_errors, 2);
}

// The reports hold the same text: every value, the observation named beside
// the largest residual and the residual table alike.
TEST_F(MirroredTwin, XhtmlReportsAreEqual) {
  std::istringstream m(mirrored.xhtml), t(twin.xhtml);
  std::string m_line, t_line;
  for (int line = 1; std::getline(m, m_line); ++line) {
    ASSERT_TRUE(std::getline(t, t_line)) << "the twin's report ends at line " << line;
    EXPECT_EQ(m_line, t_line) << "line " << line;
  }
  EXPECT_FALSE(std::getline(t, t_line)) << "the twin's report is longer";
  const auto tables = html_test::tables_of(mirrored.xhtml);
  const html_test::Table& residuals = tables.at("residuals");
  int rows_with_errors = 0;
  for (const html_test::Row& row : residuals) {
    // i, stand point, target, kind, f, note, r, |r'|, mark, e-obs, e-adj
    if (row.cells.size() < 11 || row.cells[9].empty()) continue;
    ++rows_with_errors;
    const double r = std::atof(row.cells[6].c_str());
    const double e_obs = std::atof(row.cells[9].c_str()), e_adj = std::atof(row.cells[10].c_str());
    EXPECT_NEAR(e_obs - e_adj, r, 0.15) << row.cells[3];  // one decimal each, r three
  }
  EXPECT_GT(rows_with_errors, 0);
  EXPECT_NE(mirrored.xhtml.find("P y = 50.030"), std::string::npos);
}

// Loaded into each database program the script is meant for.
TEST_F(MirroredTwin, SqlRowsAgreeInEverySignedValue) {
  for (const auto open : {sql_test::open_sqlite, sql_test::open_postgres}) {
    const auto db = open();
    SCOPED_TRACE(db->name());
    ASSERT_NO_THROW(db->run(mirrored.sql));
    ASSERT_NO_THROW(db->run(twin.sql));
    auto conf = [](const char* name) {
      return std::string("(select conf_id from zef_kelo_local_configurations where conf_name='") +
             name + "')";
    };
    const sql_test::Rows rows = db->query(
        "select m.obs_type, m.obs, t.obs, m.adj, t.adj, m.std_resid, t.std_resid, m.err_obs, "
        "t.err_obs, m.err_adj, t.err_adj from zef_kelo_local_adj_observations m "
        "join zef_kelo_local_adj_observations t on t.indx = m.indx "
        "where m.conf_id = " +
        conf("left-handed") + " and t.conf_id = " + conf("right-handed") + " order by m.indx;");
    ASSERT_EQ(rows.size(), 8u);
    int signed_errors = 0;
    for (const sql_test::Row& row : rows) {
      SCOPED_TRACE(row[0]);
      ASSERT_EQ(row.size(), 11u);
      for (std::size_t c = 1; c < 11; c += 2) {
        ASSERT_EQ(row[c] == sql_test::null_value, row[c + 1] == sql_test::null_value) << c;
        if (row[c] == sql_test::null_value) continue;
        const double a = std::atof(row[c].c_str()), b = std::atof(row[c + 1].c_str());
        EXPECT_NEAR(a, b, 1e-9 * (1 + std::abs(b))) << c;
      }
      if (row[7] == sql_test::null_value) continue;
      const double v = 1000 * (std::atof(row[3].c_str()) - std::atof(row[1].c_str()));
      EXPECT_NEAR(std::atof(row[7].c_str()) - std::atof(row[9].c_str()), v, 1e-6);
      // The studentized residual has the sign of the residual.
      EXPECT_GT(std::atof(row[5].c_str()) * v, 0);
      if (mirrored_kind(row[0])) ++signed_errors;
    }
    EXPECT_EQ(signed_errors, 2);
  }
}

}  // namespace
}  // namespace ZEF_kelo
