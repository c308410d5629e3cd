/*
 * Tests for the QDF reader, which fills a LocalNetwork from kelo-local documents. Each test feeds
 * a document through qdf_test::read, which builds a QDFparser on the network or uses one given to
 * it, then checks the settings, points, observation clusters and covariance matrices that come
 * out. Equality across networks is judged on qdf_test::dump texts. Reading a document with
 * angles="360" clears the shared flag local::Observation::gons, so the tests that do this set it
 * back to true before they end.
 */
#include "local/qdf_parser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "local/clusters.h"
#include "local/kelo_language.h"
#include "local/local_network.h"
#include "local/observation_kinds.h"
#include "numerics/text/xml_namespaces.h"
#include "qdf_test_support.h"

using namespace ZEF_kelo;
using local::LocalNetwork;
using qdf_test::points_observations;

namespace {

// Used to turn the expected degree and gon values into radians.
constexpr double pi = 3.14159265358979323846;

// One network of every element, with line breaks, multi-byte identifiers
// and entities, so that chunks split all of them.
const std::string every_element = std::string("<?xml version=\"1.0\"?>\n<kelo-local xmlns=\"") +
                                  XMLNS_KELO_LOCAL + R"(" version="2">
<network axes-xy="en" angles="right-handed" epoch="2021.5">
<description>Bridge &amp; tunnel
survey</description>
<parameters sigma-apr="5" conf-pr="0.99" tol-abs="500" sigma-act="apriori" angles="360"
  algorithm="gso" cov-band="2" latitude="50-0-0" ellipsoid="bessel"/>
<points-observations distance-stdev="2 3" direction-stdev="10" angle-stdev="12"
  zenith-angle-stdev="20" azimuth-stdev="30">
<point id="1" x="100" y="200" z="300" fix="xyz"/>
<point id="Žďár" x="150.5" y="250.25" adj="XYz"/>
<point id="C" adj="xy"/>
<obs from="1" orientation="0.5" from_dh="1.5">
  <direction to="Žďár" val="12.3456" extern="d1"/>
  <direction to="C" val="100-30-15.5" stdev="5"/>
  <distance to="C" val="1000" to_dh="1.2"/>
  <angle from="C" bs="1" fs="Žďár" val="50" bs_dh="0.5" fs_dh="0.7"/>
  <s-distance to="C" val="1001" stdev="3"/>
  <z-angle to="C" val="99.5" from_dh="1.6"/>
  <azimuth to="C" val="10"/>
</obs>
<height-differences>
  <dh from="1" to="C" val="1.25" dist="4"/>
  <dh from="C" to="Žďár" val="-0.5" stdev="3" dist="1"/>
</height-differences>
<coordinates extern="gnss">
  <point id="C" x="1" y="2" z="3"/>
  <cov-mat dim="3" band="1">4 1 5 2 6</cov-mat>
</coordinates>
<vectors>
  <vec from="1" to="C" dx="1" dy="2" dz="3" from_dh="0.1" to_dh="0.2"/>
  <cov-mat dim="3" band="2">9 1 2 8 1 7</cov-mat>
</vectors>
</points-observations>
</network>
</kelo-local>
)";

// The same document gives the same network however it is cut into chunks.
TEST(QDFparser, ChunksDoNotMatter) {
  local::set_kelo_language(local::en);
  LocalNetwork whole, lines, bytes;
  qdf_test::read(whole, every_element, qdf_test::Feed::whole);
  // The same text fed line by line and then byte by byte, so line breaks, the multi-byte "Žďár"
  // and the "&amp;" entity are each cut across chunk boundaries.
  qdf_test::read(lines, every_element, qdf_test::Feed::lines);
  qdf_test::read(bytes, every_element, qdf_test::Feed::bytes);
  EXPECT_EQ(qdf_test::dump(whole), qdf_test::dump(lines));
  EXPECT_EQ(qdf_test::dump(whole), qdf_test::dump(bytes));
  // One cluster for each group of observations: the "obs" stand point, the height differences, the
  // coordinates and the vectors.
  EXPECT_EQ(whole.observations.clusters.size(), 4u);
  // The entity comes out decoded and the line break inside the description is kept.
  EXPECT_EQ(whole.description, "Bridge & tunnel\nsurvey");
}

TEST(QDFparser, SettingsOfTheDocument) {
  local::set_kelo_language(local::en);
  LocalNetwork n;
  qdf_test::read(n, every_element);
  EXPECT_EQ(n.points.axes_orientation.locos, local::LocalCoordinateSystem::EN);
  EXPECT_TRUE(n.points.angle_handedness.right_handed_angles());
  EXPECT_EQ(n.apriori_m_0(), 5.0);
  EXPECT_EQ(n.conf_pr(), 0.99);
  EXPECT_EQ(n.tol_abs(), 500.0);
  EXPECT_TRUE(n.m_0_apriori());
  // angles="360" switches the network to degrees, and it also clears the global gons flag checked
  // next.
  EXPECT_TRUE(n.degrees());
  EXPECT_FALSE(local::Observation::gons);
  EXPECT_EQ(n.algorithm(), "gso");
  EXPECT_EQ(n.adj_covband(), 2);
  ASSERT_TRUE(n.has_epoch());
  EXPECT_EQ(n.epoch(), 2021.5);
  ASSERT_TRUE(n.has_latitude());
  // latitude="50-0-0" is read as degrees-minutes-seconds and stored in radians.
  EXPECT_NEAR(n.latitude(), 50.0 / 180 * pi, 1e-15);  // 50 degrees
  EXPECT_EQ(n.ellipsoid(), "bessel");
  // Restores the shared flag so that later tests start in gons.
  local::Observation::gons = true;
}

TEST(QDFparser, PointsOfTheDocument) {
  local::set_kelo_language(local::en);
  LocalNetwork n;
  qdf_test::read(n, every_element);
  const local::LocalPoint& p1 = n.points.at("1");
  EXPECT_EQ(p1.x(), 100.0);
  EXPECT_EQ(p1.y(), 200.0);
  EXPECT_EQ(p1.z(), 300.0);
  EXPECT_TRUE(p1.fixed_xy() && p1.fixed_z());
  const local::LocalPoint& p2 = n.points.at("Žďár");
  // adj="XYz" gives x and y but no z; the upper-case letters constrain xy, and the lower-case z
  // leaves z free.
  EXPECT_TRUE(p2.test_xy() && !p2.test_z());
  EXPECT_EQ(p2.y(), 250.25);
  EXPECT_TRUE(p2.constrained_xy() && p2.free_z() && !p2.constrained_z());
  // The observed coordinates of C also set its coordinates in the table.
  const local::LocalPoint& c = n.points.at("C");
  // adj="xy" makes C's plane position free and not fixed, with no z to adjust.
  EXPECT_TRUE(c.free_xy() && !c.fixed_xy() && !c.active_z());
  EXPECT_EQ(c.x(), 1.0);
  EXPECT_EQ(c.z(), 3.0);
}

TEST(QDFparser, ObservationsOfAStandPoint) {
  local::set_kelo_language(local::en);
  LocalNetwork n;
  qdf_test::read(n, every_element);
  // The first cluster is the stand point of the "obs" element.
  const auto& s = dynamic_cast<const local::StandPoint&>(*n.observations.clusters[0]);
  EXPECT_EQ(s.station, local::PointID("1"));
  EXPECT_EQ(s.orientation(), 0.5);  // radians as written
  const auto& list = s.observation_list;
  ASSERT_EQ(list.size(), 7u);
  // The test expects the plain decimal values to be read as gons and the d-m-s value as degrees.
  const double rad_per_gon = pi / 200;
  // One cc (0.0001 gon) is 0.324 arc seconds, so a deviation given in arc seconds is multiplied by
  // 1/0.324, about 3.086, to get cc.
  const double cc_per_arc_second = 1 / 0.324;
  const struct {
    double value;
    double sd;  // mm or cc
    double from_dh;
    double to_dh;
  } expected[] = {
      {12.3456 * rad_per_gon, 10, 1.5, 0},
      {(100 + 30 / 60.0 + 15.5 / 3600) / 180 * pi, 5 * cc_per_arc_second, 1.5, 0},
      {1000, 2 + 3 * 1, 1.5, 1.2},  // a + b (D/1000)^1
      {50 * rad_per_gon, 12, 1.5, 0.5},
      {1001, 3, 1.5, 0},
      {99.5 * rad_per_gon, 20, 1.6, 0},
      {10 * rad_per_gon, 30, 1.5, 0},
  };
  for (std::size_t i = 0; i < list.size(); ++i) {
    SCOPED_TRACE(i);
    // Relative tolerances, because the radian values go through a change of units.
    EXPECT_NEAR(list[i]->value(), expected[i].value, 1e-12 * expected[i].value);
    EXPECT_NEAR(list[i]->stdDev(), expected[i].sd, 1e-12 * expected[i].sd);
    EXPECT_EQ(list[i]->from_dh(), expected[i].from_dh);
    EXPECT_EQ(list[i]->to_dh(), expected[i].to_dh);
  }
  EXPECT_EQ(list[0]->get_extern(), "d1");
  const auto& angle = dynamic_cast<const local::Angle&>(*list[3]);
  EXPECT_EQ(angle.from(), local::PointID("C"));
  EXPECT_EQ(angle.bs(), local::PointID("1"));
  EXPECT_EQ(angle.fs(), local::PointID("Žďár"));
  EXPECT_EQ(angle.fs_dh(), 0.7);
  // The stand point has no cov-mat, so its matrix is diagonal.
  EXPECT_EQ(s.covariance_matrix.bandWidth(), 0);
}

// Variances of a direction of 10: in cc squared for gons, and from arc
// seconds for a degrees-minutes-seconds value.
TEST(QDFparser, VarianceOfDirections) {
  local::set_kelo_language(local::en);
  LocalNetwork n;
  qdf_test::read(
      n, points_observations("<obs from=\"A\"><direction to=\"B\" val=\"0-0-10\" stdev=\"10\"/>"
                             "<direction to=\"C\" val=\"10\" stdev=\"10\"/></obs>"));
  const auto& C = n.observations.clusters[0]->covariance_matrix;
  // 10 arc seconds is 10/0.324 ≈ 30.86 cc, so the variance is about 952.6 cc².
  EXPECT_NEAR(C(1, 1), (10 / 0.324) * (10 / 0.324), 1e-10);
  EXPECT_EQ(C(2, 2), 100.0);
}

// A correlated direction set in degrees: the row of the d-m-s direction is
// scaled into cc, the distance's stays in millimetres.
TEST(QDFparser, CovarianceOfMixedUnits) {
  local::set_kelo_language(local::en);
  LocalNetwork n;
  qdf_test::read(n, points_observations("<obs from=\"A\"><direction to=\"B\" val=\"10-0-0\"/>"
                                        "<distance to=\"B\" val=\"100\"/>"
                                        "<cov-mat dim=\"2\" band=\"1\">4 0.5 9</cov-mat></obs>"));
  const auto& C = n.observations.clusters[0]->covariance_matrix;
  const double f = 1 / 0.324;
  // The d-m-s direction's row and column are scaled by f: its variance by f², about 38.10 from 4,
  // and the covariance with the distance by f once, about 1.543 from 0.5.
  EXPECT_NEAR(C(1, 1), 4 * f * f, 1e-12);
  EXPECT_NEAR(C(1, 2), 0.5 * f, 1e-12);
  EXPECT_EQ(C(2, 2), 9.0);
}

// (dim, band, elements) -> the whole symmetric matrix, row by row.
TEST(QDFparser, CovarianceMatrixOfTheText) {
  local::set_kelo_language(local::en);
  const struct {
    int dim;
    const char* band;
    const char* elements;
    std::vector<double> full;
  } cases[] = {
      {1, "0", " 2.5 ", {2.5}},
      {3, "0", "1\n2\t3", {1, 0, 0, 0, 2, 0, 0, 0, 3}},
      {3, "1", "4 1 5 2 6", {4, 1, 0, 1, 5, 2, 0, 2, 6}},
      {3, "2", "9 1 2 8 1 7", {9, 1, 2, 1, 8, 1, 2, 1, 7}},
      {4, "1", "4 1 4 1 4 1 4", {4, 1, 0, 0, 1, 4, 1, 0, 0, 1, 4, 1, 0, 0, 1, 4}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.elements);
    std::string dhs;
    // One height difference per dimension, so the cluster's observations match the dim of its
    // cov-mat.
    for (int i = 0; i < c.dim; ++i) dhs += "<dh from=\"A\" to=\"B\" val=\"1\"/>";
    LocalNetwork n;
    qdf_test::read(n, points_observations("<height-differences>" + dhs + "<cov-mat dim=\"" +
                                          std::to_string(c.dim) + "\" band=\"" + c.band + "\">" +
                                          c.elements + "</cov-mat></height-differences>"));
    const auto& C = n.observations.clusters[0]->covariance_matrix;
    ASSERT_EQ(C.dim(), c.dim);
    // The matrix is indexed from 1; the expected full matrix is row-major, so (r, s) is at (r - 1)
    // × dim + s - 1.
    for (int r = 1; r <= c.dim; ++r)
      for (int s = 1; s <= c.dim; ++s)
        EXPECT_EQ(C(r, s), c.full[static_cast<std::size_t>((r - 1) * c.dim + s - 1)]);
  }
}

TEST(QDFparser, ClustersWithCovarianceMatrices) {
  local::set_kelo_language(local::en);
  LocalNetwork n;
  qdf_test::read(n, every_element);
  const auto& clusters = n.observations.clusters;

  // Height differences: sd m0 sqrt(dist) = 5 * 2 without stdev.
  const auto& h = dynamic_cast<const local::HeightDifferences&>(*clusters[1]);
  ASSERT_EQ(h.observation_list.size(), 2u);
  const auto& dh = dynamic_cast<const local::H_Diff&>(*h.observation_list[0]);
  EXPECT_EQ(dh.value(), 1.25);
  EXPECT_EQ(dh.dist(), 4.0);
  // No stdev is given, so the deviation is 5 × sqrt(4) = 10 and the variance is 100; the next dh
  // states stdev 3, giving 9.
  EXPECT_EQ(h.covariance_matrix(1, 1), 100.0);
  EXPECT_EQ(h.covariance_matrix(2, 2), 9.0);

  // Coordinates: X, Y and Z of C with the matrix of the document.
  const auto& c = dynamic_cast<const local::Coordinates&>(*clusters[2]);
  EXPECT_EQ(c.get_extern(), "gnss");
  ASSERT_EQ(c.observation_list.size(), 3u);
  EXPECT_NE(dynamic_cast<const local::X*>(c.observation_list[0].get()), nullptr);
  EXPECT_NE(dynamic_cast<const local::Y*>(c.observation_list[1].get()), nullptr);
  EXPECT_NE(dynamic_cast<const local::Z*>(c.observation_list[2].get()), nullptr);
  EXPECT_EQ(c.observation_list[1]->value(), 2.0);
  // The band-1 matrix "4 1 5 2 6" gives (2,3) = 2, while (1,3) lies outside the band and is 0.
  EXPECT_EQ(c.covariance_matrix(2, 3), 2.0);
  EXPECT_EQ(c.covariance_matrix(1, 3), 0.0);

  // Vectors: dx, dy, dz with the heights of the vector.
  const auto& v = dynamic_cast<const local::Vectors&>(*clusters[3]);
  ASSERT_EQ(v.observation_list.size(), 3u);
  EXPECT_NE(dynamic_cast<const local::Ydiff*>(v.observation_list[1].get()), nullptr);
  for (const auto& obs : v.observation_list) {
    EXPECT_EQ(obs->from(), local::PointID("1"));
    EXPECT_EQ(obs->to(), local::PointID("C"));
    EXPECT_EQ(obs->from_dh(), 0.1);
    EXPECT_EQ(obs->to_dh(), 0.2);
  }
  EXPECT_EQ(v.observation_list[2]->value(), 3.0);
  // The band-2 matrix "9 1 2 8 1 7" reaches (1,3) = 2 and ends with (3,3) = 7.
  EXPECT_EQ(v.covariance_matrix(1, 3), 2.0);
  EXPECT_EQ(v.covariance_matrix(3, 3), 7.0);
}

// The reader's constructor writes its defaults over whatever the network
// held; a "parameters" element overrides them.
TEST(QDFparser, DefaultsAndOverrides) {
  local::set_kelo_language(local::en);
  LocalNetwork n;
  // Values unlike the defaults, so the checks below show that the constructor overwrote them.
  n.apriori_m_0(3);
  n.conf_pr(0.5);
  n.tol_abs(7);
  n.set_m_0_apriori();
  {
    // The parser lives only in this block; the read below builds its own parser on the same
    // network.
    local::QDFparser parser(n);
    EXPECT_EQ(n.apriori_m_0(), 10.0);
    EXPECT_EQ(n.conf_pr(), 0.95);
    EXPECT_EQ(n.tol_abs(), 1000.0);
    EXPECT_TRUE(n.m_0_aposteriori());
    EXPECT_EQ(parser.implicit_stdev_distance_c(), 1.0);
    EXPECT_EQ(&parser.local_network(), &n);
  }
  // Uses the older root element, with only a parameters element.
  qdf_test::read(n,
                 "<kelo-xml><network><parameters sigma-apr=\"2.5\" conf-pr=\"0.9\" "
                 "tol-abs=\"300\" sigma-act=\"apriori\" angular=\"400\" cov-band=\"-7\"/>"
                 "</network></kelo-xml>");
  EXPECT_EQ(n.apriori_m_0(), 2.5);
  EXPECT_EQ(n.conf_pr(), 0.9);
  EXPECT_EQ(n.tol_abs(), 300.0);
  EXPECT_TRUE(n.m_0_apriori());
  EXPECT_TRUE(n.gons());
  // A negative cov-band is stored as -1.
  EXPECT_EQ(n.adj_covband(), -1);
  // No algorithm attribute, so none is recorded.
  EXPECT_FALSE(n.has_algorithm());
}

// The older root reads exactly like the current one.
TEST(QDFparser, OlderRoot) {
  local::set_kelo_language(local::en);
  // Both reads start from gons, so their dumps can agree.
  local::Observation::gons = true;
  std::string older = every_element;
  // Replaces the first opening tag and the first closing tag; the slash at tag[1] picks which
  // replacement is used.
  for (const char* tag : {"<kelo-local", "</kelo-local"}) {
    const std::size_t at = older.find(tag);
    older.replace(at, std::string(tag).size(), tag[1] == '/' ? "</kelo-xml" : "<kelo-xml");
  }
  LocalNetwork current, old;
  qdf_test::read(current, every_element);
  qdf_test::read(old, older);
  EXPECT_EQ(qdf_test::dump(current), qdf_test::dump(old));
  // The document sets degrees and clears the shared flag, so it is set back.
  local::Observation::gons = true;
}

// The implicit deviations of the last "points-observations", each set
// afresh: one not given goes back to 0 (c to 1).
TEST(QDFparser, ImplicitDeviations) {
  local::set_kelo_language(local::en);
  LocalNetwork n;
  // The parser is built here so its implicit deviations can be queried after the read.
  local::QDFparser parser(n);
  qdf_test::read(parser,
                 "<kelo-local><network><points-observations direction-stdev=\"4\" "
                 "azimuth-stdev=\"8\"/><points-observations distance-stdev=\" 1 2 0.5 \" "
                 "angle-stdev=\"6\"/></network></kelo-local>");
  // The spaces around " 1 2 0.5 " are skipped.
  EXPECT_EQ(parser.implicit_stdev_distance_a(), 1.0);
  EXPECT_EQ(parser.implicit_stdev_distance_b(), 2.0);
  EXPECT_EQ(parser.implicit_stdev_distance_c(), 0.5);
  // 1 + 2 sqrt(4000 / 1000) = 5 mm.
  EXPECT_EQ(parser.implicit_stdev_distance(4000), 5.0);
  EXPECT_EQ(parser.implicit_stdev_angle(), 6.0);
  // Given only in the first points-observations, so the second one resets it to 0.
  EXPECT_EQ(parser.implicit_stdev_direction(), 0.0);
  EXPECT_EQ(parser.implicit_stdev_zangle(), 0.0);
  EXPECT_EQ(parser.implicit_stdev_azimuth(), 0.0);
}

TEST(QDFparser, ElementCodes) {
  // Both root names map to the same element code.
  EXPECT_EQ(local::QDFparser::tag("kelo-local"), 1);
  EXPECT_EQ(local::QDFparser::tag("kelo-xml"), 1);
  EXPECT_EQ(local::QDFparser::tag("cov-mat"), 8);
  EXPECT_EQ(local::QDFparser::tag("azimuth"), 19);
  // The capitalised name is not recognised and gives 0, so names are matched case-sensitively.
  EXPECT_EQ(local::QDFparser::tag("Point"), 0);
}

}  // namespace
