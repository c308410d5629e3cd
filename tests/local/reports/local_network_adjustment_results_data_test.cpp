/*
 * Tests the record types that hold adjustment results: how an observation turns its observed and
 * adjusted values into a residual, what init resets and keeps, and what clear empties in a point
 * and an observation. The residual cases build a Data::Observation field by field, with no network
 * behind it. The init test fills a LocalNetworkAdjustmentResults, calls first the base class's
 * init and then the object's own, and checks the same kept and reset fields after each. Only the
 * error record tells the two calls apart.
 */
#include "local/reports/local_network_adjustment_results_data.h"

#include <gtest/gtest.h>

#include "local/reports/local_network_adjustment_results.h"

namespace ZEF_kelo {
namespace {

using Data = LocalNetworkAdjustmentResultsData;

// Residuals in mm (1 m = 1000 mm) and cc (1 gon = 10000 cc); angular
// differences taken in (-200, 200] gons.
TEST(ResultRecord, ResidualInMillimetresOrCc) {
  // The tag alone decides the units, so the expected residual is in mm for lengths and in cc for
  // angular tags.
  struct Case {
    const char* xml_tag;
    double obs, adj, residual;
  };
  // For the last angle case, 700.0001 - 100 = 600.0001 gon lies outside (-200, 200], and taking
  // 400 off twice gives -199.9999 gon, that is -1999999 cc.
  const Case cases[] = {
      {"distance", 100.000, 100.002, 2},   {"dz", 0.5, 0.4999, -0.1},
      {"direction", 0.0001, 399.9999, -2},  // -0.0002 gon across zero
      {"direction", 399.9999, 0.0001, 2},   // +0.0002 gon across zero
      {"azimuth", 10, 10.0001, 1},          // 0.0001 gon
      {"azimuth", 399.9999, 0.0001, 2},    {"zenith-angle", 100, 100.0003, 3},
      {"angle", 0, 200, 2000000},          // 200 gon stays +200
      {"angle", 200, 0, 2000000},          // -200 gon becomes +200
      {"angle", 100, 700.0001, -1999999},  // 600.0001 -> -199.9999 gon
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.xml_tag) + " " + std::to_string(c.obs));
    Data::Observation o;
    o.xml_tag = c.xml_tag;
    o.obs = c.obs;
    o.adj = c.adj;
    // The 1e-4 tolerance, in mm or cc, absorbs rounding from differences such as 0.0001 -
    // 399.9999.
    EXPECT_NEAR(o.residual(), c.residual, 1e-4);
  }
}

TEST(ResultRecord, InitResetsAllButTheListsOfTheAdjustment) {
  LocalNetworkAdjustmentResults r;
  EXPECT_EQ(r.coordinates_summary.adjusted.xyz, 0);
  EXPECT_TRUE(r.project_equations.connected_network);
  EXPECT_TRUE(r.standard_deviation.using_aposteriori);
  EXPECT_FALSE(r.standard_deviation.passed);
  EXPECT_FALSE(r.xmlerror.isValid());
  EXPECT_EQ(r.cov.dim(), 0);
  EXPECT_TRUE(r.fixed.empty() && r.orientations.empty() && r.obslist.empty());

  // Sets at least one field in every part of the record, both the parts init clears and the lists
  // of the adjustment it keeps.
  auto fill = [](LocalNetworkAdjustmentResults& x) {
    x.xmlerror.setCategory("c");
    x.xmlerror.setLineNumber(3);
    x.description = "d";
    x.network_general_parameters.ellipsoid = "wgs84";
    x.coordinates_summary.fixed.z = 2;
    x.observations_summary.azimuths = 4;
    x.project_equations.connected_network = false;
    x.project_equations.sum_of_squares = 5;
    x.standard_deviation.using_aposteriori = false;
    x.standard_deviation.passed = true;
    x.fixed.resize(1);
    x.approximate.resize(1);
    x.adjusted.resize(1);
    x.orientations.resize(2);
    x.cov.reset(3, 1);
    x.original_index = {-1, 1, 2, 3};
    x.obslist.resize(4);
  };
  // The lists keep the sizes fill gave them while the summaries return to their constructed
  // values.
  auto expect_reset_kept = [](const LocalNetworkAdjustmentResults& x) {
    EXPECT_TRUE(x.description.empty());
    EXPECT_TRUE(x.network_general_parameters.ellipsoid.empty());
    EXPECT_EQ(x.coordinates_summary.fixed.z, 0);
    EXPECT_EQ(x.observations_summary.azimuths, 0);
    EXPECT_TRUE(x.project_equations.connected_network);
    EXPECT_EQ(x.project_equations.sum_of_squares, 0);
    EXPECT_TRUE(x.standard_deviation.using_aposteriori);
    EXPECT_FALSE(x.standard_deviation.passed);
    EXPECT_TRUE(x.fixed.empty() && x.approximate.empty() && x.adjusted.empty());
    EXPECT_EQ(x.orientations.size(), 2u);
    EXPECT_EQ(x.cov.dim(), 3);
    EXPECT_EQ(x.original_index.size(), 4u);
    EXPECT_EQ(x.obslist.size(), 4u);
  };

  fill(r);
  // Calling the base class's init by qualified name also clears the error record that fill set.
  r.LocalNetworkAdjustmentResultsData::init();
  expect_reset_kept(r);
  EXPECT_FALSE(r.xmlerror.isValid());
  EXPECT_TRUE(r.xmlerror.getCategory().empty());

  fill(r);
  r.init();  // the error record that was read stays
  expect_reset_kept(r);
  EXPECT_TRUE(r.xmlerror.isValid());
  EXPECT_EQ(r.xmlerror.getCategory(), "c");
  EXPECT_EQ(r.xmlerror.lineNumber, 3);
}

TEST(ResultRecord, ClearOfPointAndObservation) {
  Data::Point p;
  p.id = "P";
  p.x = p.y = p.z = 1;
  p.hxy = p.hz = p.cxy = p.cz = true;
  p.indx = p.indy = p.indz = 1;
  // Clear keeps the id and returns every coordinate, flag and index to zero or false.
  p.clear();
  EXPECT_EQ(p.id, "P");
  EXPECT_TRUE(p.x == 0 && p.y == 0 && p.z == 0);
  EXPECT_FALSE(p.hxy || p.hz || p.cxy || p.cz);
  EXPECT_TRUE(p.indx == 0 && p.indy == 0 && p.indz == 0);

  Data::Observation o;
  o.xml_tag = o.from = o.to = o.left = o.right = o.err_obs = o.err_adj = "t";
  o.obs = o.adj = o.stdev = o.qrr = o.f = o.std_residual = 1;
  o.clear();
  EXPECT_TRUE(o.xml_tag.empty() && o.from.empty() && o.to.empty() && o.left.empty() &&
              o.right.empty() && o.err_obs.empty() && o.err_adj.empty());
  EXPECT_TRUE(o.obs == 0 && o.adj == 0 && o.stdev == 0 && o.qrr == 0 && o.f == 0 &&
              o.std_residual == 0);
}

}  // namespace
}  // namespace ZEF_kelo
