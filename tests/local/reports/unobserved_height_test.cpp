// A height to adjust that no observation reaches is set aside like a plane
// position that nothing determines: every document then counts the point as
// adjusted in xy only and lists it so, and none calls its height fixed or
// adjusted.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "local/kelo_language.h"
#include "local/local_network.h"
#include "local/observation.h"
#include "local/reports/local_network2sql.h"
#include "local/reports/local_network_adjustment_results.h"
#include "local/reports/local_network_vexmat.h"
#include "local/reports/local_network_xml.h"
#include "tests/data/unobserved_height.h"
#include "tests/local/qdf_test_support.h"
#include "tests/local/reports/html_test_support.h"
#include "tests/local/reports/read_results.h"
#include "tests/local/reports/sql_databases.h"

namespace ZEF_kelo {
namespace {

using local::LocalNetwork;

using Counts = std::array<int, 3>;                 // points counted as xyz, as xy, as z
using Parts = std::map<std::string, std::string>;  // point: "xyz", "xy" or "z"

// What one document says of the points: the counts of its summary and the
// parts of each point that its lists hold as adjusted and as fixed.
struct Listing {
  Counts adjusted{}, constrained{}, fixed{};
  Parts adjusted_parts, fixed_parts;
};

std::string parts_text(bool xy, bool z) { return std::string(xy ? "xy" : "") + (z ? "z" : ""); }

Counts counts_of(const Parts& parts) {
  Counts counts{};
  for (const auto& entry : parts) {
    if (entry.second == "xyz") ++counts[0];
    if (entry.second == "xy") ++counts[1];
    if (entry.second == "z") ++counts[2];
  }
  return counts;
}

// A document agrees with itself when its summary counts what its lists hold.
void expect_counts_match_lists(const Listing& listing) {
  EXPECT_EQ(listing.adjusted, counts_of(listing.adjusted_parts));
  EXPECT_EQ(listing.fixed, counts_of(listing.fixed_parts));
}

Counts counts_of(const LocalNetworkAdjustmentResultsData::CoordinateCounts& c) {
  return {c.xyz, c.xy, c.z};
}

// The results document and the XHTML report read into the same record.
Listing listing_of(const LocalNetworkAdjustmentResultsData& results) {
  Listing listing;
  const auto& summary = results.coordinates_summary;
  listing.adjusted = counts_of(summary.adjusted);
  listing.constrained = counts_of(summary.constrained);
  listing.fixed = counts_of(summary.fixed);
  for (const auto& p : results.adjusted) listing.adjusted_parts[p.id] = parts_text(p.hxy, p.hz);
  for (const auto& p : results.fixed) listing.fixed_parts[p.id] = parts_text(p.hxy, p.hz);
  return listing;
}

// The script's summary and its adjusted coordinates; a part stated fixed,
// adjusted or constrained must come with its value.
Listing listing_of(sql_test::Database& db, const std::string& conf_name) {
  using sql_test::null_value;
  const std::string conf =
      "(select conf_id from zef_kelo_local_configurations where conf_name='" + conf_name + "')";
  Listing listing;
  const sql_test::Rows summary = db.query(
      "select adj_xyz, adj_xy, adj_z, con_xyz, con_xy, con_z, fix_xyz, fix_xy, fix_z "
      "from zef_kelo_local_adj_coordinates_summary where conf_id = " +
      conf + ";");
  EXPECT_EQ(summary.size(), 1u);
  if (summary.size() != 1 || summary[0].size() != 9) return listing;
  Counts* counts[] = {&listing.adjusted, &listing.constrained, &listing.fixed};
  for (std::size_t k = 0; k < 9; ++k) (*counts[k / 3])[k % 3] = std::stoi(summary[0][k]);

  for (const sql_test::Row& row :
       db.query("select id, x, y, z, txy, tz from zef_kelo_local_adj_coordinates where conf_id = " +
                conf + " order by id;")) {
    SCOPED_TRACE(row[0]);
    const bool xy_stated = row[4] != null_value, z_stated = row[5] != null_value;
    if (xy_stated) {
      EXPECT_NE(row[1], null_value);
      EXPECT_NE(row[2], null_value);
    }
    if (z_stated) {
      EXPECT_NE(row[3], null_value);
    }
    const bool fixed_xy = row[4] == "fixed", fixed_z = row[5] == "fixed";
    const std::string adjusted = parts_text(xy_stated && !fixed_xy, z_stated && !fixed_z);
    const std::string fixed = parts_text(fixed_xy, fixed_z);
    if (!adjusted.empty()) listing.adjusted_parts[row[0]] = adjusted;
    if (!fixed.empty()) listing.fixed_parts[row[0]] = fixed;
  }
  return listing;
}

void expect_listing(const Listing& listing, const Listing& expected) {
  EXPECT_EQ(listing.adjusted, expected.adjusted);
  EXPECT_EQ(listing.constrained, expected.constrained);
  EXPECT_EQ(listing.fixed, expected.fixed);
  EXPECT_EQ(listing.adjusted_parts, expected.adjusted_parts);
  EXPECT_EQ(listing.fixed_parts, expected.fixed_parts);
  expect_counts_match_lists(listing);
}

struct Case {
  const char* name;
  std::string document;
  std::vector<std::string> set_aside;  // points whose height is taken out, in order
};

std::vector<Case> cases() {
  return {
      {"point adjusted in xyz", kelo_test::unobserved_height, {"P"}},
      {"and a height no observation names", kelo_test::unobserved_height_and_point(), {"P", "Q"}}};
}

// Both documents list the same by hand: the three fixed positions A, B, C
// and P adjusted in xy, determined by its three distances; neither P's
// height nor Q is adjusted or fixed anywhere.
Listing expected_listing() {
  Listing expected;
  expected.adjusted = {0, 1, 0};
  expected.fixed = {0, 3, 0};
  expected.adjusted_parts = {{"P", "xy"}};
  expected.fixed_parts = {{"A", "xy"}, {"B", "xy"}, {"C", "xy"}};
  return expected;
}

class UnobservedHeight : public ::testing::Test {
 protected:
  void SetUp() override {
    local::set_kelo_language(local::en);
    local::Observation::gons = true;
  }
};

TEST_F(UnobservedHeight, IsSetAsideAndEveryDocumentCountsAndListsThePointAlike) {
  const Listing expected = expected_listing();
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    LocalNetwork net;
    const std::string xhtml = html_test::report_of(net, c.document, "envelope");

    std::vector<std::pair<std::string, LocalNetwork::rm_points>> removed, expected_removed;
    for (std::size_t k = 0; k < net.removed_points.size(); ++k)
      removed.emplace_back(net.removed_points[k].str(), net.removed_reasons.at(k));
    for (const std::string& id : c.set_aside)
      expected_removed.emplace_back(id, LocalNetwork::rm_singular_z);
    EXPECT_EQ(removed, expected_removed);
    EXPECT_STREQ(LocalNetwork::removal_reason(LocalNetwork::rm_singular_z),
                 "singular coordiante z");
    const local::LocalPoint& p = net.points.at("P");
    EXPECT_TRUE(p.free_xy());
    EXPECT_FALSE(p.active_z());
    EXPECT_EQ(p.z(), 123.4);  // kept, only not adjusted
    EXPECT_EQ(net.sum_unknowns(), 2);
    EXPECT_EQ(net.sum_points(), 4);  // A, B, C and P in xy

    {
      SCOPED_TRACE("results document");
      std::ostringstream document;
      LocalNetworkXML(&net).write(document);
      LocalNetworkAdjustmentResults results;
      test_reports::read(results, document.str());
      expect_listing(listing_of(results), expected);
      EXPECT_EQ(results.project_equations.unknowns, 2);
    }
    {
      SCOPED_TRACE("XHTML report");
      html_test::expect_valid_xhtml(xhtml, c.name);
      LocalNetworkAdjustmentResults results;
      std::istringstream in(xhtml);
      results.read_html(in);
      expect_listing(listing_of(results), expected);
      // The points set aside, each with its reason (the cell ends in one
      // blank).
      const auto tables = html_test::tables_of(xhtml);
      std::vector<std::vector<std::string>> rejected, expected_rejected;
      if (tables.count("rejected_points") == 1)
        for (const html_test::Row& row : tables.at("rejected_points"))
          rejected.push_back(row.cells);
      for (const std::string& id : c.set_aside)
        expected_rejected.push_back({id + " ", "singular z"});
      EXPECT_EQ(rejected, expected_rejected);
      EXPECT_EQ(tables.count("adjusted_heights"), 0u);
    }
    std::ostringstream sql;
    local::LocalNetwork2sql(net).write(sql, "unobserved");
    for (const auto open : {sql_test::open_sqlite, sql_test::open_postgres}) {
      const auto db = open();
      SCOPED_TRACE(db->name());
      ASSERT_NO_THROW(db->run(sql.str()));
      expect_listing(listing_of(*db, "unobserved"), expected);
      // The input as the network holds it: P adjusted in xy, its height a
      // value with no state.
      const sql_test::Rows points =
          db->query("select id, txy, tz from zef_kelo_local_points where id = 'P';");
      ASSERT_EQ(points.size(), 1u);
      EXPECT_EQ(points[0][1], "adjusted");
      EXPECT_EQ(points[0][2], sql_test::null_value);
    }
    {
      SCOPED_TRACE("Vexmat script");
      std::ostringstream script;
      LocalNetworkVexmat(&net).write(script);
      EXPECT_NE(script.str().find("adjusted_xyz    = 0;\nadjusted_xy     = 1;\n"
                                  "adjusted_z      = 0;\n"),
                std::string::npos)
          << script.str();
      EXPECT_NE(script.str().find("Points = {\n   'P'\n};"), std::string::npos);
    }
  }
}

// Written back as an input document the network keeps P's height as a value
// that takes no part, so the document adjusts again to the same lists with
// nothing left to set aside.
TEST_F(UnobservedHeight, UpdatedInputKeepsTheHeightOutOfTheAdjustment) {
  const Listing expected = expected_listing();
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    LocalNetwork first;
    html_test::report_of(first, c.document, "envelope");
    const std::string updated = first.updated_xml();
    EXPECT_NE(
        updated.find(R"(<point id="P" x="50.000000" y="50.000000" z="123.400000" adj="xy" />)"),
        std::string::npos)
        << updated;

    LocalNetwork again;
    html_test::report_of(again, updated, "envelope");
    EXPECT_TRUE(again.removed_points.empty());
    const local::LocalPoint& p = again.points.at("P");
    EXPECT_TRUE(p.test_z());
    EXPECT_EQ(p.z(), 123.4);
    EXPECT_FALSE(p.active_z());
    std::ostringstream document;
    LocalNetworkXML(&again).write(document);
    LocalNetworkAdjustmentResults results;
    test_reports::read(results, document.str());
    expect_listing(listing_of(results), expected);
  }
}

}  // namespace
}  // namespace ZEF_kelo
