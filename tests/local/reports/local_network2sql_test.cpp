#include "local/reports/local_network2sql.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "local/clusters.h"
#include "local/kelo_language.h"
#include "local/observation.h"
#include "local/observation_kinds.h"
#include "local/reports/document_frame.h"
#include "numerics/text/single_quoted.h"
#include "numerics/core/exception.h"
#include "numerics/geodesy/angle_units.h"
#include "tests/local/qdf_test_support.h"
#include "tests/local/reports/results_fixtures.h"
#include "tests/local/reports/sql_databases.h"

namespace ZEF_kelo {
namespace {

using local::LocalNetwork;
using local::LocalNetwork2sql;
using sql_test::Database;
using sql_test::null_value;
using sql_test::Rows;

double real(const std::string& text) {
  EXPECT_NE(text, null_value);
  return std::strtod(text.c_str(), nullptr);
}
int integer(const std::string& text) { return std::atoi(text.c_str()); }

// Reads a document into the network, as a host does: the internal frame,
// a solver, the adjustment.
void adjust(LocalNetwork& net, const std::string& document, bool run = true) {
  std::istringstream in(document);
  LocalNetwork2sql(net).readQdf(in);
  if (!net.has_algorithm()) net.set_algorithm("envelope");
  net.remove_inconsistency();
  if (run) net.null_space();
}

std::string script(LocalNetwork& net, const std::string& name, bool with_delete = true) {
  LocalNetwork2sql writer(net);
  writer.setDelete(with_delete);
  std::ostringstream out;
  writer.write(out, name);
  return out.str();
}

std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string hex(const std::string& text) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (const char byte : text) {
    const auto c = static_cast<unsigned char>(byte);
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// A database program, shown in test names by its name.
struct Engine {
  const char* name;
  std::function<std::unique_ptr<Database>()> open;
};
void PrintTo(const Engine& engine, std::ostream* out) { *out << engine.name; }

class SqlScript : public ::testing::TestWithParam<Engine> {
 protected:
  void SetUp() override {
    local::set_kelo_language(local::en);
    local::Observation::gons = true;
    db = GetParam().open();
  }
  // conf_id of the configuration, as a condition.
  std::string of(const std::string& name) {
    const Rows r = db->query("select conf_id from zef_kelo_local_configurations where conf_name=" +
                             single_quoted(name) + ";");
    EXPECT_EQ(r.size(), 1u) << name;
    return r.empty() ? "-1" : r[0][0];
  }
  std::unique_ptr<Database> db;
};

// Every table, row by row, as the database holds it.
std::string dump(Database& db) {
  static const char* tables[] = {"configurations",
                                 "descriptions",
                                 "points",
                                 "clusters",
                                 "covmat",
                                 "obs",
                                 "coordinates",
                                 "vectors",
                                 "adj_network_general_parameters",
                                 "adj_coordinates_summary",
                                 "adj_observations_summary",
                                 "adj_project_equations",
                                 "adj_standard_deviation",
                                 "adj_coordinates",
                                 "adj_orientation_shifts",
                                 "adj_covmat",
                                 "adj_original_indexes",
                                 "adj_observations"};
  // One query: each table's rows after a row naming the table.
  std::string select;
  for (const char* t : tables)
    select += std::string("select '") + t + "'; select * from zef_kelo_local_" + t +
              " order by 1, 2, 3;\n";
  std::string all;
  for (const auto& row : db.query(select)) {
    for (const auto& v : row) all += v + "|";
    all += "\n";
  }
  return all;
}

// The input and result tables hold what the network's own queries give, in
// the frame of the document.
void expect_tables_match(Database& db, LocalNetwork& net, const std::string& conf) {
  const double s = net.y_sign();
  const std::string where = " where conf_id=" + conf;

  const Rows points = db.query("select id, x, y, z from zef_kelo_local_points" + where + ";");
  ASSERT_EQ(points.size(), net.points.size());
  for (const auto& row : points) {
    const local::LocalPoint& p = net.points.at(row[0]);
    if (p.test_xy()) {
      EXPECT_EQ(real(row[1]), p.x()) << row[0];
      EXPECT_EQ(real(row[2]), s * p.y()) << row[0];
    }
    if (p.test_z()) {
      EXPECT_EQ(real(row[3]), p.z()) << row[0];
    }
  }

  const auto& clusters = net.observations.clusters;
  EXPECT_EQ(db.query("select * from zef_kelo_local_clusters" + where + ";").size(),
            clusters.size());
  for (const auto& row :
       db.query("select ccluster, rind, cind, val from zef_kelo_local_covmat" + where + ";")) {
    const auto& c = *clusters.at(static_cast<std::size_t>(integer(row[0]) - 1));
    const int r = integer(row[1]), k = integer(row[2]);
    const double sign =
        local::written_sign(*c.observation_list.at(static_cast<std::size_t>(r - 1)), s) *
        local::written_sign(*c.observation_list.at(static_cast<std::size_t>(k - 1)), s);
    EXPECT_EQ(real(row[3]), sign * c.covariance_matrix(r, k));
  }
  if (!net.is_adjusted()) return;

  const Vec<>& d = net.solve();
  for (const auto& row :
       db.query("select id, x, y, z from zef_kelo_local_adj_coordinates" + where + ";")) {
    const local::LocalPoint& p = net.points.at(row[0]);
    if (p.free_xy() && p.index_x() != 0) {
      EXPECT_EQ(real(row[1]), p.x() + d(p.index_x()) / 1000);
      EXPECT_EQ(real(row[2]), s * (p.y() + d(p.index_y()) / 1000));
    }
    if (p.fixed_xy()) {
      EXPECT_EQ(real(row[1]), p.x());
      EXPECT_EQ(real(row[2]), s * p.y());
    }
  }

  // The covariance band of the unknowns, in the order of original_indexes.
  std::map<int, int> order;
  for (const auto& row :
       db.query("select indx, adj_indx from zef_kelo_local_adj_original_indexes" + where + ";"))
    order[integer(row[0])] = integer(row[1]);
  const int n = net.sum_unknowns();
  ASSERT_EQ(static_cast<int>(order.size()), n);
  const Rows cov = db.query("select rind, cind, val from zef_kelo_local_adj_covmat" + where + ";");
  EXPECT_EQ(static_cast<int>(cov.size()), n * (n + 1) / 2);  // band -1: the whole triangle
  const double m0 = net.m_0();
  for (const auto& row : cov) {
    const int i = order.at(integer(row[0])), j = order.at(integer(row[1]));
    const double sign = local::written_sign(net, i) * local::written_sign(net, j);
    EXPECT_EQ(real(row[2]), sign * m0 * m0 * net.qxx(i, j));
  }

  const Rows obs = db.query("select indx, obs, adj, stdev from zef_kelo_local_adj_observations" +
                            where + " order by indx;");
  ASSERT_EQ(static_cast<int>(obs.size()), net.sum_observations());
  const Vec<>& v = net.residuals();
  for (const auto& row : obs) {
    const int i = integer(row[0]);
    const local::Observation* o = net.ptr_obs(i);
    const double sign = local::written_sign(*o, s);
    const double observed = o->angular() ? o->value() * units::gon_per_rad : sign * o->value();
    EXPECT_EQ(real(row[1]), observed);
    EXPECT_NEAR(real(row[2]),
                o->angular() ? observed + v(i) / 10000 : sign * (o->value() + v(i) / 1000),
                1e-12 * std::abs(observed));
    EXPECT_EQ(real(row[3]), net.stdev_obs(i));
  }
}

TEST_P(SqlScript, ExampleNetworksLoadAndReadBackAsTheNetworkHoldsThem) {
  for (const char* example : {"plane", "free", "levelling"}) {
    SCOPED_TRACE(example);
    LocalNetwork net;
    adjust(net, read_file(std::string(KELO_EXAMPLES_DIR) + "/" + example + ".xml"));
    ASSERT_NO_THROW(db->run(script(net, example)));
    expect_tables_match(*db, net, of(example));
  }
  // The fixture holds every kind of cluster, an angle and heights.
  LocalNetwork net;
  adjust(net, results_fixtures::plane_document(results_fixtures::PlaneSettings()));
  ASSERT_NO_THROW(db->run(script(net, "all kinds")));
  expect_tables_match(*db, net, of("all kinds"));
  const Rows kinds =
      db->query("select tag, count(*) from zef_kelo_local_obs group by tag order by tag;");
  EXPECT_EQ(kinds.size(), 7u);  // angle, azimuth, dh, direction, distance, s-distance, z-angle
  EXPECT_EQ(db->query("select * from zef_kelo_local_coordinates;").size(), 1u);
  EXPECT_EQ(db->query("select * from zef_kelo_local_vectors;").size(), 1u);
  // The observed point counts once (x and y), the vector once; 15 rows.
  EXPECT_EQ(db->query("select distances, directions, angles, xyz_coords, h_diffs, z_angles, "
                      "s_dists, vectors, azimuths from zef_kelo_local_adj_observations_summary "
                      "where conf_id=" +
                      of("all kinds") + ";"),
            Rows({{"2", "3", "1", "1", "1", "1", "1", "1", "1"}}));
}

// The network in a frame of the other handedness holds its y with the other
// sign; every table, input and results alike, holds the document's y.
TEST_P(SqlScript, MirroredNetworkIsWrittenInTheFrameOfItsDocument) {
  results_fixtures::PlaneSettings mirrored;
  mirrored.y_sign = -1;
  mirrored.axes = "nw";
  LocalNetwork net;
  adjust(net, results_fixtures::plane_document(mirrored));
  ASSERT_EQ(net.y_sign(), -1);
  ASSERT_NO_THROW(db->run(script(net, "mirrored")));
  expect_tables_match(*db, net, of("mirrored"));
  // B is fixed at y = -100 in the document.
  const Rows b = db->query(
      "select p.y, a.y from zef_kelo_local_points p join zef_kelo_local_adj_coordinates a "
      "on a.conf_id = p.conf_id and a.id = p.id where p.id = 'B';");
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(real(b[0][0]), -100.0);
  EXPECT_EQ(real(b[0][1]), -100.0);
  // The observed y of P as the document gives it, and the dy of the vector.
  EXPECT_EQ(real(db->query("select y from zef_kelo_local_coordinates;").at(0)[0]), -29.997);
  EXPECT_EQ(real(db->query("select dy from zef_kelo_local_vectors;").at(0)[0]), -30.002);
  // The x-y covariance of the observed point is +1 in the document.
  EXPECT_EQ(real(db->query("select val from zef_kelo_local_covmat c join zef_kelo_local_clusters k "
                           "on k.conf_id = c.conf_id and k.ccluster = c.ccluster "
                           "where k.tag = 'coordinates' and rind = 1 and cind = 2;")
                     .at(0)[0]),
            -1.0);
}

TEST_P(SqlScript, RunningTheScriptAgainLeavesTheSameRowsBesideOtherConfigurations) {
  LocalNetwork plane, levelling;
  adjust(plane, read_file(std::string(KELO_EXAMPLES_DIR) + "/plane.xml"));
  adjust(levelling, read_file(std::string(KELO_EXAMPLES_DIR) + "/levelling.xml"));
  ASSERT_NO_THROW(db->run(script(plane, "first")));
  ASSERT_NO_THROW(db->run(script(levelling, "second")));
  const std::string once = dump(*db);
  ASSERT_NO_THROW(db->run(script(levelling, "second")));
  EXPECT_EQ(dump(*db), once);
  EXPECT_EQ(of("first"), "1");
  EXPECT_EQ(of("second"), "2");
  expect_tables_match(*db, plane, "1");
  expect_tables_match(*db, levelling, "2");

  // Again, the first: it takes a new conf_id and the second stays as it was.
  ASSERT_NO_THROW(db->run(script(plane, "first")));
  EXPECT_EQ(of("first"), "3");
  expect_tables_match(*db, plane, "3");
  expect_tables_match(*db, levelling, "2");
  EXPECT_EQ(db->query("select count(*) from zef_kelo_local_points;")[0][0],
            std::to_string(plane.points.size() + levelling.points.size()));

  // Without the DELETE part a second run is refused by the unique name, and
  // the transaction leaves nothing behind.
  const std::string before = dump(*db);
  EXPECT_THROW(db->run(script(plane, "first", false)), std::runtime_error);
  EXPECT_EQ(dump(*db), before);
}

// The test of the a posteriori standard deviation as the script stores
// it, against values worked by hand. The height difference 100 -> 101 is
// measured three times with 1 mm, sigma-apr 1: the adjusted difference is the
// mean, f = 3 - 1 = 2 and pvv the sum of the squared deviations from the
// mean (mm^2). With two degrees of freedom chi-square has the closed form
// P(chi2 > x) = exp(-x / 2): the quantile of upper tail p is -2 ln p, and the
// bounds sqrt(chi2 / f) of the ratio m0' / m0 are sqrt(-ln(1 - tail)) and
// sqrt(-ln tail), tail = (1 - conf_pr) / 2.
TEST_P(SqlScript, TestOfTheStandardDeviationAgainstValuesWorkedByHand) {
  struct Case {
    const char* name;
    const char* values[3];
    const char* conf_pr;
    double probability, m0, lower, upper;
    const char* passed;
  };
  const Case cases[] = {
      // Mean 1.0026667: v = 2.6667, -0.3333, -2.3333 mm, pvv = 12.6667,
      // m0' = sqrt(12.6667 / 2) = 2.5166115; tail 0.025: lower = sqrt(-ln 0.975)
      // = 0.1591157, upper = sqrt(-ln 0.025) = 1.9206456; the ratio lies above.
      {"spread", {"1.000", "1.003", "1.005"}, "0.95", 0.95, 2.5166115, 0.1591157, 1.9206456, "0"},
      // Mean 1.001: v = 1, 0, -1 mm, pvv = 2, m0' = 1; tail 0.05:
      // lower = sqrt(-ln 0.95) = 0.2264802, upper = sqrt(-ln 0.05) = 1.7308184.
      {"close", {"1.000", "1.001", "1.002"}, "0.90", 0.90, 1.0, 0.2264802, 1.7308184, "1"},
  };
  for (const Case& c : cases) {
    std::string document =
        std::string(R"(<kelo-local><network><parameters sigma-apr="1" sigma-act="aposteriori" )") +
        "conf-pr=\"" + c.conf_pr +
        R"("/><points-observations><point id="100" z="10" fix="z"/>)"
        R"(<point id="101" z="11.01" adj="z"/><height-differences>)";
    for (const char* value : c.values)
      document += std::string(R"(<dh from="100" to="101" val=")") + value + R"(" stdev="1"/>)";
    document += "</height-differences></points-observations></network></kelo-local>";
    LocalNetwork net;
    adjust(net, document);
    ASSERT_NO_THROW(db->run(script(net, c.name))) << c.name;
    const Rows rows = db->query(
        "select apriori, aposteriori, used, probability, ratio, rlower, rupper, passed "
        "from zef_kelo_local_adj_standard_deviation where conf_id=" +
        of(c.name) + ";");
    ASSERT_EQ(rows.size(), 1u) << c.name;
    const auto& row = rows[0];
    EXPECT_EQ(real(row[0]), 1.0) << c.name;
    EXPECT_NEAR(real(row[1]), c.m0, 1e-7) << c.name;
    EXPECT_EQ(row[2], "aposteriori") << c.name;
    EXPECT_NEAR(real(row[3]), c.probability, 1e-15) << c.name;
    EXPECT_NEAR(real(row[4]), c.m0, 1e-7) << c.name;
    EXPECT_NEAR(real(row[5]), c.lower, 1e-7) << c.name;
    EXPECT_NEAR(real(row[6]), c.upper, 1e-7) << c.name;
    EXPECT_EQ(row[7], c.passed) << c.name;
  }
}

// Texts that would break out of a literal or a comment in a careless
// script, and characters of several bytes, come back byte for byte.
TEST_P(SqlScript, HostileTextsRoundTripExactly) {
  const std::string hostile[] = {
      "x'); DROP TABLE zef_kelo_local_points; --",
      "x\\'); DROP TABLE zef_kelo_local_points; --",
      "back\\slash\\",
      "open /* comment",
      "close */ comment",
      "\xC5\x99\xC3\xAD\xC5\xA1\xE2\x80\x94\xF0\x9F\x93\x90",  // ríš, an em dash and a ruler
  };
  int k = 0;
  for (const std::string& id : hostile) {
    SCOPED_TRACE(id);
    const std::string name = id + "\nsecond line /*";
    LocalNetwork net;
    net.points[id] = local::LocalPoint(1, 2);
    net.points[id].set_fixed_xy();
    // 999 bytes of ASCII, then characters of two and four bytes across the
    // 1000-byte boundary: a piece must end between characters.
    net.description = std::string(static_cast<std::size_t>(999 - k % 3), 'a') +
                      "\xC5\x99\xF0\x9F\x93\x90" + id + "\n*/ " + std::string(1500, '\'');
    ++k;
    ASSERT_NO_THROW(db->run(script(net, name)));
    const std::string conf = of(name);
    const Rows points =
        db->query("select id from zef_kelo_local_points where conf_id=" + conf + ";");
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(hex(points[0][0]), hex(id));
    std::string description;
    for (const auto& row : db->query("select text from zef_kelo_local_descriptions where conf_id=" +
                                     conf + " order by indx;")) {
      EXPECT_LE(row[0].size(), 1000u);
      description += row[0];
    }
    EXPECT_EQ(hex(description), hex(net.description));
  }
  // Nothing was dropped on the way.
  EXPECT_EQ(db->query("select count(*) from zef_kelo_local_points;")[0][0], "6");
}

// A standard deviation of 0 makes ratios and weights infinite: no database
// reads "inf" or "nan", so they are NULL.
TEST_P(SqlScript, NumbersThatAreNotFiniteAreNull) {
  LocalNetwork net;
  adjust(net, read_file(std::string(KELO_EXAMPLES_DIR) + "/plane.xml"));
  net.apriori_m_0(0.0);  // only stored: the adjustment stands
  const std::string text = script(net, "degenerate");
  EXPECT_EQ(text.find("inf"), std::string::npos);
  EXPECT_EQ(text.find("nan"), std::string::npos);
  ASSERT_NO_THROW(db->run(text));
  const Rows r = db->query("select ratio, apriori from zef_kelo_local_adj_standard_deviation;");
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0][0], null_value);
  EXPECT_EQ(real(r[0][1]), 0.0);
}

INSTANTIATE_TEST_SUITE_P(Databases, SqlScript,
                         ::testing::Values(Engine{"SQLite", sql_test::open_sqlite},
                                           Engine{"PostgreSQL", sql_test::open_postgres}),
                         [](const auto& info) { return std::string(info.param.name); });

// The text of the script itself, where no database can tell.
TEST(SqlScriptText, FrameAndHeaderComment) {
  local::set_kelo_language(local::en);
  LocalNetwork net;
  net.points["1"] = local::LocalPoint(1000.5, 10);
  net.points["1"].set_fixed_xy();
  const std::string with = script(net, "a*/b/*c");
  // Both comment marks broken; the comment ends only at its own " */".
  EXPECT_EQ(with.substr(0, with.find("begin;")),
            "/* generated by LocalNetwork2sql, configuration: a* /b/ *c\n */\n");
  // Coordinates of points in fixed notation, 17 decimals.
  EXPECT_NE(with.find("'1', 1000.50000000000000000, 10.00000000000000000, 'fixed');"),
            std::string::npos);
  EXPECT_NE(with.find("DELETE FROM zef_kelo_local_covmat         WHERE conf_id = (select new_id "
                      "from (select conf_id as new_id from zef_kelo_local_configurations where "
                      "conf_name='a*/b/*c')x);\n"),
            std::string::npos);
  LocalNetwork2sql writer(net);
  writer.setDelete(false);
  std::ostringstream out;
  writer.write(out, "n");
  EXPECT_EQ(out.str().find("DELETE"), std::string::npos);
  EXPECT_NE(out.str().find("begin;\n\ninsert into zef_kelo_local_configurations"),
            std::string::npos);
  EXPECT_EQ(out.str().substr(out.str().size() - 9), "\ncommit;\n");  // not adjusted: no results
  EXPECT_EQ(out.str().find("adj_"), std::string::npos);
  EXPECT_EQ(writer.cnfg(),
            "(select new_id from (select conf_id as new_id from zef_kelo_local_configurations "
            "where conf_name='n')x)");
}

// A cluster of a kind the script has no rows for stops the script there,
// without "commit;", so that no database takes half a configuration.
class OtherCluster : public local::ClusterKind<OtherCluster> {
 public:
  explicit OtherCluster(const ObservationData<local::Observation>* owner) : ClusterKind(owner) {}
};

TEST(SqlScriptText, AClusterOfAnUnknownKindStopsTheScript) {
  LocalNetwork net;
  adjust(net, results_fixtures::levelling_document(), false);
  net.observations.clusters.push_back(std::make_unique<OtherCluster>(&net.observations));
  LocalNetwork2sql writer(net);
  std::ostringstream out;
  try {
    writer.write(out, "x");
    ADD_FAILURE() << "no exception";
  } catch (const Exception::string& e) {
    EXPECT_STREQ(e.what(), local::sql_unknown_cluster_type);
  }
  EXPECT_NE(out.str().find("'height-differences'"), std::string::npos);
  EXPECT_EQ(out.str().find("commit;"), std::string::npos);
}

TEST(SqlScriptText, ReadingAStreamThatFailsEndsWithTheParserError) {
  LocalNetwork net;
  std::ifstream missing("/nonexistent/network.xml");
  EXPECT_THROW(LocalNetwork2sql(net).readQdf(missing), Exception::parser);
  // The last line without a newline is the final chunk.
  LocalNetwork read;
  std::istringstream in(
      "<kelo-local><network><points-observations>\n<point id=\"7\" x=\"1\" "
      "y=\"2\" fix=\"xy\"/></points-observations></network></kelo-local>");
  LocalNetwork2sql(read).readQdf(in);
  EXPECT_EQ(read.points.count("7"), 1u);
}

}  // namespace
}  // namespace ZEF_kelo
