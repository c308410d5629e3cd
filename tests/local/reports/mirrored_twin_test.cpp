// A network whose axes and angles turn opposite ways is held inside the
// library with every y, observed y and dy negated. Its documents must not
// show that, nor whether the host took its y back before writing them: the
// same network with axes and angles turning the same way (its twin) writes
// the same signed values of x, y, dx and dy, and in each document an
// estimated error less the error after the adjustment is the row's own
// residual, adjusted less observed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "local/kelo_language.h"
#include "local/local_network.h"
#include "local/observation.h"
#include "local/qdf_parser.h"
#include "local/reports/format.h"
#include "local/reports/kelo_local_html.h"
#include "local/reports/kelo_local_svg.h"
#include "local/reports/local_network2sql.h"
#include "local/reports/local_network_adjustment_results.h"
#include "local/reports/local_network_vexmat.h"
#include "local/reports/local_network_xml.h"
#include "local/reports/qdf2yaml.h"
#include "tests/local/qdf_test_support.h"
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

// Where the host calls remove_inconsistency() and return_inconsistency()
// around the adjustment; the network needs neither. A host that takes its y
// back does so after the adjustment and again before each document (and
// each part of the XHTML report), as one that reads its points in between.
enum class HostCalls { none, remove_before, remove_after, return_after, return_then_remove };

struct Sequence {
  HostCalls calls;
  const char* name;
};

void PrintTo(const Sequence& sequence, std::ostream* out) { *out << sequence.name; }

const Sequence sequences[] = {
    {HostCalls::none, "NeverCalled"},
    {HostCalls::remove_before, "RemovedBeforeAdjusting"},
    {HostCalls::remove_after, "RemovedAfterAdjusting"},
    {HostCalls::return_after, "ReturnedAfterAdjusting"},
    {HostCalls::return_then_remove, "ReturnedAndRemovedAgain"},
};

struct Documents {
  double y_sign = 0;
  std::string results, xhtml, sql, svg, vexmat, updated, yaml;
};

// Every document of one twin, written as a host writes them.
Documents documents_of(const char* angles, HostCalls calls) {
  LocalNetwork net;
  local::QDFparser parser(net);
  qdf_test::read(parser, twin_document(angles));
  net.set_algorithm("envelope");
  if (calls == HostCalls::remove_before) net.remove_inconsistency();
  net.solve();
  Documents d;
  d.y_sign = net.y_sign();
  const auto host = [&net, calls]() -> LocalNetwork& {
    if (calls == HostCalls::remove_after) net.remove_inconsistency();
    if (calls == HostCalls::return_after || calls == HostCalls::return_then_remove)
      net.return_inconsistency();
    if (calls == HostCalls::return_then_remove) net.remove_inconsistency();
    return net;
  };
  // The report part by part, as a host that reads its points in between.
  local::KeloLocalHTML html(&net);
  using Html = local::KeloLocalHTML;
  for (const auto part :
       {&Html::htmlBegin, &Html::htmlTerms, &Html::htmlInfo, &Html::htmlUnknowns,
        &Html::htmlObservations, &Html::htmlResiduals, &Html::htmlRejected, &Html::htmlEnd}) {
    host();
    (html.*part)();
  }
  d.xhtml = html.str();
  std::ostringstream results, sql, vexmat, yaml;
  LocalNetworkXML(&host()).write(results);
  local::LocalNetwork2sql(host()).write(sql, angles);
  d.svg = local::KeloLocalSVG(&host()).string();
  LocalNetworkVexmat(&host()).write(vexmat);
  d.updated = host().updated_xml();
  host();
  local::Qdf2yaml(parser, yaml).run();
  d.results = results.str();
  d.sql = sql.str();
  d.vexmat = vexmat.str();
  d.yaml = yaml.str();
  return d;
}

class MirroredTwin : public ::testing::TestWithParam<Sequence> {
 protected:
  void SetUp() override {
    local::set_kelo_language(local::en);
    local::Observation::gons = true;
    local::Format::coord_p(3);
    local::Format::gon_p(4);
    local::Format::stdev_p(1);
    mirrored = documents_of("left-handed", GetParam().calls);
    twin = documents_of("right-handed", GetParam().calls);
    ASSERT_EQ(mirrored.y_sign, -1);
    ASSERT_EQ(twin.y_sign, 1);
  }
  Documents mirrored, twin;
};

bool mirrored_kind(const std::string& tag) { return tag == "coordinate-y" || tag == "dy"; }

TEST_P(MirroredTwin, ResultsDocumentsAgreeInEverySignedValue) {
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
TEST_P(MirroredTwin, XhtmlReportsAreEqual) {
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
TEST_P(MirroredTwin, SqlRowsAgreeInEverySignedValue) {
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

// The numbers of a text, in the order they stand, every other character
// taken as a separator.
std::vector<double> numbers_in(const std::string& text) {
  std::vector<double> found;
  for (std::size_t at = 0; at < text.size();) {
    const auto next = text.find_first_of("0123456789", at);
    if (next == std::string::npos) break;
    std::size_t start = next;
    if (start > at && (text[start - 1] == '.' || text[start - 1] == '-')) --start;
    if (start > at && text[start] == '.' && text[start - 1] == '-') --start;
    std::size_t length = 0;
    found.push_back(std::stod(text.substr(start), &length));
    at = start + length;
  }
  return found;
}

// The turns of a drawing's ellipses in degrees, taken out of its text.
std::vector<double> take_rotations(std::string& svg) {
  std::vector<double> degrees;
  for (auto at = svg.find("rotate("); at != std::string::npos; at = svg.find("rotate(", at)) {
    at += 7;
    std::size_t length = 0;
    degrees.push_back(std::stod(svg.substr(at), &length));
    svg.erase(at, length);
  }
  return degrees;
}

// The same drawing: points, lines and ellipses in the document's own frame.
// An ellipse turned by half a turn is the same ellipse.
TEST_P(MirroredTwin, DrawingsAreEqual) {
  std::string m_svg = mirrored.svg, t_svg = twin.svg;
  const std::vector<double> m_deg = take_rotations(m_svg), t_deg = take_rotations(t_svg);
  ASSERT_EQ(t_deg.size(), 1u) << "the ellipse of P";
  ASSERT_EQ(m_deg.size(), t_deg.size());
  EXPECT_NEAR(std::remainder(m_deg[0] - t_deg[0], 180), 0, 1e-9);
  const std::vector<double> m = numbers_in(m_svg), t = numbers_in(t_svg);
  ASSERT_EQ(m.size(), t.size());
  for (std::size_t k = 0; k < t.size(); ++k)
    EXPECT_NEAR(m[k], t[k], 1e-9 * (1 + std::abs(t[k]))) << "number " << k;
}

// The rows of "NAME = [" ... "];" of a Vexmat script, as one list.
std::vector<double> vexmat_matrix(const std::string& script, const std::string& name) {
  const auto start = script.find("\n" + name + " = [");
  if (start == std::string::npos) {
    ADD_FAILURE() << "no matrix " << name;
    return {};
  }
  const auto begin = script.find('\n', start + 1);
  return numbers_in(script.substr(begin, script.find("];", begin) - begin));
}

// The adjusted coordinates in the document's frame; the approximate ones,
// like the equations, in the frame that the network computes in, where the
// mirrored twin holds y negated.
TEST_P(MirroredTwin, VexmatScriptsAgree) {
  const std::vector<double> m = vexmat_matrix(mirrored.vexmat, "XYZ"),
                            t = vexmat_matrix(twin.vexmat, "XYZ");
  const std::vector<double> m0 = vexmat_matrix(mirrored.vexmat, "XYZ_0"),
                            t0 = vexmat_matrix(twin.vexmat, "XYZ_0");
  // One row, of P: x, y and z.
  ASSERT_EQ(t.size(), 3u);
  ASSERT_EQ(m.size(), t.size());
  ASSERT_EQ(m0.size(), t0.size());
  for (std::size_t k = 0; k < t.size(); ++k) {
    EXPECT_NEAR(m[k], t[k], 2e-6) << "XYZ " << k;
    EXPECT_NEAR(m0[k], k == 1 ? -t0[k] : t0[k], 1e-9) << "XYZ_0 " << k;
  }
  EXPECT_NEAR(t[1], 50, 0.01);
}

// The input written back, as the updated document and as YAML: the same
// text but for the sense of the angles.
TEST_P(MirroredTwin, InputWrittenBackIsEqual) {
  const auto twin_text = [](std::string text, const std::string& from, const std::string& to) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + 1))
      text.replace(at, from.size(), to);
    return text;
  };
  EXPECT_EQ(twin_text(mirrored.updated, "\"left-handed\"", "\"right-handed\""), twin.updated);
  EXPECT_EQ(twin_text(mirrored.yaml, "left-handed", "right-handed"), twin.yaml);
  EXPECT_NE(twin.updated.find("y=\"50.030000\""), std::string::npos) << twin.updated;
}

INSTANTIATE_TEST_SUITE_P(HostCalls, MirroredTwin, ::testing::ValuesIn(sequences),
                         [](const ::testing::TestParamInfo<Sequence>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace ZEF_kelo
