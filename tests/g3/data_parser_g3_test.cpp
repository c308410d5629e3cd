// The g3-model element read into a g3::Model: points, defaults, observations
// and covariances with their units, the checks with their messages, and the
// writer's element read back to the same model.

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "data_test_support.h"
#include "g3/data_object_g3_model.h"
#include "g3/data_texts.h"
#include "g3/model.h"
#include "g3/obs_cluster.h"
#include "g3_fixtures.h"
#include "numerics/geodesy/angle_units.h"
#include "numerics/geodesy/angles.h"

namespace {

using namespace data_test;
using namespace ZEF_kelo;
namespace text = ZEF_kelo::data_text;
// The one constant shared by every angle check below.
constexpr double pi = units::pi;

std::string model_document(const std::string& inner) {
  return data_document("<g3-model>\n" + inner + "\n</g3-model>");
}

// Points A and B in cartesian form, given to every ReadCluster.
const std::string two_points =
    "<point><id>A</id><x>4000000</x><y>1000000</y><z>4850000</z></point>"
    "<point><id>B</id><x>4000100</x><y>1000050</y><z>4849980</z></point>";

// The covariance of the first cluster of the model read from `inner`.
struct ReadCluster {
  // items owns the model read in; cluster points into it, so a ReadCluster must outlive any use of
  // its cluster.
  Items items;
  const g3::ObsCluster* cluster = nullptr;
  // If reading fails, the EXPECT records the failure and cluster stays null. Callers therefore
  // check cluster with ASSERT_NE before using it.
  explicit ReadCluster(const std::string& inner, Feed how = Feed::whole) {
    EXPECT_EQ(read(items, model_document(two_points + inner), how).message, "");
    const g3::Model* m = only_model(items);
    // The dynamic_cast gives null when the first cluster is not an ObsCluster.
    if (m != nullptr && !m->obs.clusters.empty())
      cluster = dynamic_cast<const g3::ObsCluster*>(m->obs.clusters[0].get());
  }
  template <class Kind>
  const Kind& obs(std::size_t k) const {
    // at throws on an index past the end, and a dynamic_cast to a reference throws std::bad_cast
    // on a different kind. gtest reports either exception as a test failure.
    return dynamic_cast<const Kind&>(*cluster->observation_list.at(k));
  }
  // Indexes are 1-based, as in covariance_matrix itself.
  double cov(int i, int j) const { return cluster->covariance_matrix(i, j); }
};

TEST(DataParserG3, EmptyModelAndDefaultsCarriedOver) {
  Items empty;
  ASSERT_EQ(read(empty, data_document("<g3-model/>")).message, "");
  ASSERT_NE(only_model(empty), nullptr);
  // begin equal to end means the model has no points.
  EXPECT_EQ(only_model(empty)->points->begin(), only_model(empty)->points->end());
  EXPECT_TRUE(only_model(empty)->obs.clusters.empty());

  // A default state set in the first model applies to the points of the second.
  Items two;
  // The first model only sets default states, fixed n and e and free u. P in the second model has
  // no state of its own and takes those defaults.
  ASSERT_EQ(read(two, data_document("<g3-model><fixed><n/><e/></fixed><free><u/></free></g3-model>"
                                    "<g3-model><point><id>P</id></point></g3-model>"))
                .message,
            "");
  ASSERT_EQ(two.list.size(), 2u);
  const g3::Point* p = two.at<DataObject::g3_model>(1)->model->points->find("P");
  ASSERT_NE(p, nullptr);
  // Fixed n and e give a fixed horizontal position; free u gives a free height.
  EXPECT_TRUE(p->fixed_horizontal_position());
  EXPECT_TRUE(p->free_height());
}

TEST(DataParserG3, PointsInBothForms) {
  Items items;
  ASSERT_EQ(read(items, model_document("<point><id>G</id><b>50-0-0</b><l>-15-30-0</l><h>250.5</h>"
                                       "<height>200</height><geoid>50.5</geoid>"
                                       "<db>1</db><dl>-2</dl><free><n/><e/><u/></free></point>"
                                       "<point><id>X</id><x>1</x><y>2</y><z>3</z></point>"))
                .message,
            "");
  const g3::Model& m = *only_model(items);
  const g3::Point& g = *m.points->find("G");
  // 180 / 50 = 3.6, so 50 degrees is pi / 3.6 radians.
  EXPECT_NEAR(g.B(), pi / 3.6, 1e-15);  // 50 degrees
  // The minus sign of -15-30-0 applies to the whole value, giving -15.5 degrees rather than -15 +
  // 0.5.
  EXPECT_NEAR(g.L(), -15.5 * pi / 180, 1e-15);
  EXPECT_EQ(g.H(), 250.5);
  EXPECT_TRUE(g.has_position());
  // A point given by b, l and h has a position but no cartesian coordinates.
  EXPECT_FALSE(g.has_xyz());
  EXPECT_EQ(g.height(), 200);
  EXPECT_EQ(g.geoid(), 50.5);
  // db and dl are read in arc seconds; 180 * 3600 = 648000 seconds make pi radians.
  EXPECT_NEAR(g.db(), pi / 648000, 1e-20);  // one arc second
  EXPECT_NEAR(g.dl(), -2 * pi / 648000, 1e-20);
  EXPECT_TRUE(g.free_position());
  const g3::Point& x = *m.points->find("X");
  EXPECT_TRUE(x.has_xyz());
  EXPECT_EQ(x.Z(), 3);
}

TEST(DataParserG3, ObservationsAndTheirCovariances) {
  {
    // A stdev of 2 is stored as the variance 4 on the diagonal.
    ReadCluster c(
        "<obs><distance><from>A</from><to>B</to><val>100</val><stdev>2</stdev>"
        "</distance></obs>");
    ASSERT_NE(c.cluster, nullptr);
    EXPECT_EQ(c.obs<g3::Distance>(0).obs(), 100);
    EXPECT_EQ(c.cov(1, 1), 4);
  }
  {
    // A zenith angle in degrees: its standard deviation is in arc seconds,
    // scaled to cc by 3.0864; in gons it is in cc already.
    ReadCluster c(
        "<obs><zenith><from>A</from><to>B</to><val>90-0-0</val><stdev>1</stdev></zenith>"
        "<zenith><from>A</from><to>B</to><val>100</val><stdev>1</stdev></zenith>"
        "<azimuth><from>A</from><to>B</to><val>50</val><variance>9</variance></azimuth>"
        "</obs>");
    ASSERT_NE(c.cluster, nullptr);
    // 90-0-0 in degrees and 100 in gons are both pi / 2; an azimuth of 50 gons is pi / 4.
    EXPECT_NEAR(c.obs<g3::ZenithAngle>(0).obs(), pi / 2, 1e-15);
    EXPECT_NEAR(c.obs<g3::ZenithAngle>(1).obs(), pi / 2, 1e-15);
    EXPECT_NEAR(c.obs<g3::Azimuth>(2).obs(), pi / 4, 1e-15);
    // One cc is 0.324 arc seconds, so 1 arc second is 1 / 0.324 = 3.0864 cc, stored as its square.
    EXPECT_NEAR(c.cov(1, 1), 3.0864 * 3.0864, 1e-12);
    EXPECT_EQ(c.cov(2, 2), 1);
    EXPECT_EQ(c.cov(3, 3), 9);
    // With no cov-mat in the cluster, every observation has its own variance and the matrix is
    // diagonal, band 0.
    EXPECT_EQ(c.cluster->covariance_matrix.bandWidth(), 0);
  }
  {
    // Heights of instrument and targets belong to their own observation.
    ReadCluster c(
        "<obs><angle><from>A</from><left>B</left><right>C</right><val>50</val>"
        "<left-dh>1.5</left-dh><stdev>1</stdev><right-dh>2</right-dh></angle>"
        "<distance><from>A</from><to>B</to><val>1</val><stdev>1</stdev></distance></obs>");
    ASSERT_NE(c.cluster, nullptr);
    const auto& a = c.obs<g3::Angle>(0);
    EXPECT_EQ(a.from_dh, 0);
    EXPECT_EQ(a.left_dh, 1.5);
    EXPECT_EQ(a.right_dh, 2);
    EXPECT_EQ(c.obs<g3::Distance>(1).from_dh, 0);
    EXPECT_EQ(c.obs<g3::Distance>(1).to_dh, 0);
  }
  {
    // A vector with its full 3 x 3 covariance, then a height difference and
    // a height: blocks go on the diagonal in document order.
    ReadCluster c(
        "<obs><cov-mat><dim>3</dim><band>2</band><flt>4</flt><flt>1</flt><flt>0.5</flt>"
        "<flt>5</flt><flt>2</flt><flt>6</flt></cov-mat>"
        "<vector><from>A</from><to>B</to><dx>100</dx><dy>50</dy><dz>-20</dz>"
        "<from-dh>1.25</from-dh></vector>"
        "<hdiff><from>A</from><to>B</to><val>-1.5</val><variance>2</variance></hdiff>"
        "<height><id>B</id><val>312.25</val><stdev>3</stdev></height>"
        "<xyz><id>B</id><x>1</x><y>2</y><z>3</z></xyz>"
        "<cov-mat><dim>3</dim><band>0</band><flt>1</flt><flt>1</flt><flt>1</flt></cov-mat>"
        "</obs>");
    ASSERT_NE(c.cluster, nullptr);
    EXPECT_EQ(c.obs<g3::Vector>(0).dz(), -20);
    EXPECT_EQ(c.obs<g3::Vector>(0).from_dh, 1.25);
    EXPECT_EQ(c.obs<g3::HeightDiff>(1).obs(), -1.5);
    EXPECT_EQ(c.obs<g3::Height>(2).obs(), 312.25);
    EXPECT_EQ(c.obs<g3::XYZ>(3).y(), 2);
    // 8 = 3 for the vector + 1 for the hdiff + 1 for the height + 3 for the xyz.
    EXPECT_EQ(c.cluster->covariance_matrix.dim(), 8);
    // The band width is that of the widest block. Outside the blocks the matrix is zero, as cov(3,
    // 4) shows between the vector and the hdiff.
    EXPECT_EQ(c.cluster->covariance_matrix.bandWidth(), 2);
    EXPECT_EQ(c.cov(1, 3), 0.5);
    EXPECT_EQ(c.cov(2, 3), 2);
    EXPECT_EQ(c.cov(3, 4), 0);
    EXPECT_EQ(c.cov(4, 4), 2);
    // The height's stdev of 3 becomes the variance 9 at row 5.
    EXPECT_EQ(c.cov(5, 5), 9);
    EXPECT_EQ(c.cov(8, 8), 1);
  }
}

// A number split by the ends of chunks still reads whole.
TEST(DataParserG3, NumbersSplitAnywhereReadWhole) {
  // The value has line breaks around it and several digits, so some Feed splits it across chunks;
  // 2.5 squared is exactly 6.25.
  for (Feed how : all_feeds) {
    ReadCluster c(
        "<obs><distance><from>A</from><to>B</to><val>\n123.4567\n</val>"
        "<stdev>2.5</stdev><from-dh>1.625</from-dh></distance></obs>",
        how);
    ASSERT_NE(c.cluster, nullptr);
    EXPECT_EQ(c.obs<g3::Distance>(0).obs(), 123.4567);
    EXPECT_EQ(c.obs<g3::Distance>(0).from_dh, 1.625);
    EXPECT_EQ(c.cov(1, 1), 6.25);
  }
}

// Both angular-unit elements are given, and the later, gons, is the one in effect.
TEST(DataParserG3, ConstantsAndEllipsoid) {
  Items items;
  ASSERT_EQ(read(items, model_document("<constants><apriori-standard-deviation>2"
                                       "</apriori-standard-deviation><confidence-level>0.9"
                                       "</confidence-level><tol-abs>500</tol-abs>"
                                       "<angular-units-degrees/><angular-units-gons/>"
                                       "<ellipsoid><a>6378000</a><inv-f>300</inv-f></ellipsoid>"
                                       "</constants>"))
                .message,
            "");
  const g3::Model& m = *only_model(items);
  EXPECT_EQ(m.apriori_sd, 2);
  EXPECT_EQ(m.conf_level, 0.9);
  EXPECT_EQ(m.tol_abs, 500);
  EXPECT_TRUE(m.angular_gons);
  // An ellipsoid given by a and inv-f has id 0, and its b is a(1 - 1 / inv-f).
  EXPECT_EQ(m.ell.id, 0);
  EXPECT_EQ(m.ell.a(), 6378000);
  EXPECT_NEAR(m.ell.b(), 6378000 * (1 - 1.0 / 300), 1e-6);

  Items named;
  ASSERT_EQ(read(named, model_document("<constants><ellipsoid><id>bessel</id></ellipsoid>"
                                       "</constants>"))
                .message,
            "");
  // A named ellipsoid is stored with the id that ellipsoid() gives for that name.
  EXPECT_EQ(only_model(named)->ell.id, ellipsoid("bessel"));
}

TEST(DataParserG3, MalformedElements) {
  const std::string dist = "<distance><from>A</from><to>B</to><val>1</val></distance>";
  struct Case {
    std::string inner;
    std::string message;
  };
  // What an obs element takes between its observations.
  const std::vector<std::string> obs_children = {
      "angle", "azimuth", "cov-mat", "distance", "hdiff", "height", "vector", "xyz", "zenith"};
  const Case cases[] = {
      {"<constants><apriori-standard-deviation>0</apriori-standard-deviation></constants>",
       text::bad_apriori_sd},
      {"<constants><confidence-level>x</confidence-level></constants>", text::bad_conf_level},
      {"<constants><tol-abs>1 2</tol-abs></constants>", text::bad_tol_abs},
      {"<constants><ellipsoid><id>nowhere</id></ellipsoid></constants>", text::bad_ellipsoid_id},
      {"<constants><ellipsoid><a>1</a><b>x</b></ellipsoid></constants>", text::bad_ellipsoid_ab},
      {"<constants><ellipsoid><a>1</a><inv-f></inv-f></ellipsoid></constants>",
       text::bad_ellipsoid_af},
      {"<point><id>A B</id></point>", text::bad_point_id},
      {"<point><id>A</id><b>50</b><l>1-0-0</l><h>1</h></point>", text::bad_point_b},
      {"<point><id>A</id><b>50-0-0</b><l>1</l><h>1</h></point>", text::bad_point_l},
      // Beyond the pole, and many turns of longitude (a seconds value read
      // by the degree text as it stands): 90-0-1 and 13-45-53499303.
      {"<point><id>A</id><b>90-0-1</b><l>1-0-0</l><h>1</h></point>", text::bad_point_b},
      {"<point><id>A</id><b>-90-0-1</b><l>1-0-0</l><h>1</h></point>", text::bad_point_b},
      {"<point><id>A</id><b>50-0-0</b><l>13-45-53499303</l><h>1</h></point>", text::bad_point_l},
      {"<point><id>A</id><b>50-0-0</b><l>-360-0-1</l><h>1</h></point>", text::bad_point_l},
      // Trailing text after a number is refused.
      {"<point><id>A</id><b>50-0-0</b><l>1-0-0</l><h>1,5</h></point>", text::bad_point_h},
      {"<point><id>A</id><x>4850000,5</x><y>1</y><z>1</z></point>", text::bad_point_xyz},
      {"<point><id>A</id><height>1 m</height></point>", text::bad_point_height},
      {"<point><id>A</id><geoid>1x</geoid></point>", text::bad_point_geoid},
      {"<point><id>A</id><db>1</db><dl>2 3</dl></point>", text::bad_point_dbdl},
      {"<point><id>A</id><fixed><n/></fixed><free><e/></free></point>", text::no_common_status},
      {"<fixed><n/></fixed><point><id>A</id></point>", text::no_common_status},
      {"<obs><distance><from>A</from><to>B</to><val>1m</val></distance></obs>", text::bad_distance},
      {"<obs><zenith><from>A</from><to>B</to><val>1-x</val></zenith></obs>", text::bad_zenith},
      {"<obs><azimuth><from>A</from><to>B</to><val/></azimuth></obs>", text::bad_azimuth},
      {"<obs><vector><from>A</from><to>B</to><dx>1</dx><dy>2</dy><dz>z</dz></vector></obs>",
       std::string(text::bad_vector) + " A B 1 2 z"},
      {"<obs><xyz><id>A</id><x>1</x><y>2</y><z>3 4</z></xyz></obs>", text::bad_xyz},
      {"<obs><hdiff><from>A</from><to>B</to><val>1 2</val></hdiff></obs>", text::bad_hdiff},
      {"<obs><height><id>A</id><val>h</val></height></obs>", text::bad_height},
      {"<obs><angle><from>A</from><left>B</left><right>C</right><val>x</val></angle></obs>",
       text::bad_angle},
      {"<obs><distance><from>A</from><to>B</to><val>1</val><stdev>1 1</stdev></distance></obs>",
       text::bad_stdev},
      {"<obs><distance><from>A</from><to>B</to><val>1</val><variance/></distance></obs>",
       text::bad_variance},
      {"<obs><distance><from>A</from><to>B</to><val>1</val><from-dh>a</from-dh></distance></obs>",
       text::bad_from_dh},
      {"<obs><distance><from>A</from><to>B</to><val>1</val><to-dh>a</to-dh></distance></obs>",
       text::bad_to_dh},
      {"<obs><angle><from>A</from><left>B</left><right>C</right><val>1</val><left-dh>a</left-dh>"
       "</angle></obs>",
       text::bad_left_dh},
      {"<obs><angle><from>A</from><left>B</left><right>C</right><val>1</val><right-dh>a"
       "</right-dh></angle></obs>",
       text::bad_right_dh},
      {"<obs>" + dist + "<cov-mat><dim>0</dim><band>0</band></cov-mat></obs>", text::bad_cov_mat},
      {"<obs>" + dist + "<cov-mat><dim>2</dim><band>2</band><flt>1</flt></cov-mat></obs>",
       text::bad_cov_mat},
      {"<obs>" + dist + "<cov-mat><dim>-1</dim><band>0</band></cov-mat></obs>", text::bad_cov_mat},
      {"<obs>" + dist +
           "<cov-mat><dim>2</dim><band>1</band><flt>1</flt><flt>1</flt></cov-mat></obs>",
       text::cov_mat_missing},
      {"<obs>" + dist +
           "<cov-mat><dim>2</dim><band>1</band><flt>1</flt><flt>1</flt><flt>1</flt>"
           "<flt>1</flt></cov-mat></obs>",
       text::cov_mat_redundant},
      // A dimension that no memory could hold is refused by its values.
      {"<obs>" + dist +
           "<cov-mat><dim>2000000000</dim><band>1999999999</band><flt>1</flt>"
           "</cov-mat></obs>",
       text::cov_mat_missing},
      {"<obs>" + dist + "<cov-mat><dim>1</dim><band>0</band><flt>x</flt></cov-mat></obs>",
       text::bad_cov_mat},
      {"<obs></obs>", text::no_observations},
      {"<obs>" + dist + "</obs>", text::bad_cov_dimension},
      {"<obs>" + dist + "<variance>1</variance><variance>1</variance></obs>",
       text::bad_context("variance", obs_children)},
      {"<obs>" + dist + "<cov-mat><dim>1</dim><band>0</band><flt>0</flt></cov-mat></obs>",
       text::bad_variances},
      // A negative deviation is refused as a zero one, where its square
      // would pass for a positive variance.
      {"<obs><distance><from>A</from><to>B</to><val>1</val><stdev>0</stdev></distance></obs>",
       text::bad_variances},
      {"<obs><distance><from>A</from><to>B</to><val>1</val><stdev>-3</stdev></distance></obs>",
       text::bad_variances},
      {"<obs><distance><from>A</from><to>B</to><val>1</val><stdev>-0</stdev></distance></obs>",
       text::bad_variances},
      {"<obs><zenith><from>A</from><to>B</to><val>90-0-0</val><stdev>-1</stdev></zenith></obs>",
       text::bad_variances},
      {"<obs><distance><from>A</from><to>B</to><val>1</val><variance>-9</variance></distance>"
       "</obs>",
       text::bad_variances},
      // A child out of its order names the one that its place takes.
      {"<obs><distance><from>A</from><to>B</to><stdev>3</stdev></distance></obs>",
       text::bad_context("stdev", {"val"})},
      {"<obs><vector><from>A</from><dx>1</dx></vector></obs>", text::bad_context("dx", {"to"})},
      {"<cov/>", text::unknown_tag("cov")},
      // Quoted input is cut to 80 characters and "...".
      {"<obs><vector><from>A</from><to>B</to><dx>1</dx><dy>2</dy><dz>" + std::string(1000, '7') +
           "z</dz></vector></obs>",
       std::string(text::bad_vector) + " A B 1 2 " + std::string(71, '7') + "..."},
      {"<" + std::string(1000, 'q') + "/>", "### unknown tag <" + std::string(80, 'q') + "...>"},
      {"<point><id>A</id><hobs/></point>",
       text::bad_context("hobs",
                         {"b", "constr", "db", "fixed", "free", "geoid", "height", "unused", "x"})},
  };
  // Every case is read through every Feed: chunking must change neither the message nor its line.
  for (const Case& c : cases) {
    for (Feed how : all_feeds) {
      const ParseError e = read_error(model_document(c.inner), how);
      EXPECT_EQ(e.message, c.message) << c.inner;
      EXPECT_EQ(e.line, 2) << c.inner;
    }
  }
  // Ending before the required children: the element, the children that
  // it needs next and its line are named, on whichever line of the model it
  // ends.
  const struct {
    std::string inner;
    const char* element;
    const char* expected;
    int line;
  } early[] = {
      {"<constants><ellipsoid><a>1</a></ellipsoid></constants>", "ellipsoid", "<b> or <inv-f>", 2},
      {"<obs><distance><from>A</from></distance></obs>", "distance", "<to>", 2},
      {"<obs><distance><from>A</from><to>B</to></distance></obs>", "distance", "<val>", 2},
      {"<point><id>A</id><x>1</x><y>2</y>\n</point>", "point", "<z>", 3},
      {"<point></point>", "point", "<id>", 2},
      {"<point></point><foo/><point/>", "point", "<id>", 2},
  };
  // The early-end message is checked twice: once as composed from the texts, and once spelled out,
  // so that a change to either text shows.
  for (const auto& c : early)
    for (Feed how : all_feeds) {
      const ParseError e = read_error(model_document(c.inner), how);
      EXPECT_EQ(e.message, text::ends_early(c.element) + text::expected_begin + c.expected)
          << c.inner;
      EXPECT_EQ(e.message, std::string("### element <") + c.element +
                               "> ends before its required children; expected " + c.expected);
      EXPECT_EQ(e.line, c.line) << c.inner;
      // Early-end errors carry code -1, as in the adj-input tests.
      EXPECT_EQ(e.code, -1) << c.inner;
    }
}

// A model with every observation kind, a correlated cluster and points in
// both coordinate forms. The observations need not agree with the points:
// only the two models' results are compared.
void build_every_kind(g3::Model& m) {
  using namespace g3_test;
  m.set_tol_abs(1e12);
  m.set_apriori_sd(2);
  m.set_conf_level(0.9);
  // A has the geoid only; B adds a height; C is given in geodetic form; D has a db start value; E
  // is constrained. Together they put every point form and state into the written document.
  g3::Point* a = m.get_point("A");
  a->set_xyz(4000000, 1000000, 4850000);
  a->set_geoid(45.25);
  a->set_fixed_position();
  // The & must be escaped as &amp; when written, which the test checks at its end.
  g3::Point* b = m.get_point("B&1");  // escaped on the way out
  b->set_xyz(4000100.125, 1000050.5, 4849980.75);
  b->set_geoid(45.5);
  b->set_height(312.5);
  b->set_free_position();
  g3::Point* c = m.get_point("C");
  double b_gon = 0, l_gon = 0;
  ASSERT_TRUE(deg2gon("49-50-20.5", b_gon));
  ASSERT_TRUE(deg2gon("14-7-30.25", l_gon));
  // deg2gon turns the degree text into gons, and rad_per_gon then turns gons into radians for
  // set_blh.
  c->set_blh(b_gon * units::rad_per_gon, l_gon * units::rad_per_gon, 312.75);
  c->set_free_horizontal_position();
  c->set_fixed_height();
  g3::Point* d = m.get_point("D");
  d->set_xyz(4000050, 999900, 4850040);
  d->set_free_position();
  // A nonzero db start value, so that it too appears in the written model.
  d->db.set_init_value(1e-5);
  // Constrained, but touched by no observation: written and read, not adjusted.
  m.get_point("E")->set_constr_position();

  // from_dh is set through dist before the pointer is moved into the cluster.
  auto dist = from_to<g3::Distance>("A", "B&1", 113.5);
  dist->from_dh = 1.5;
  add_cluster(m, 4.0, std::move(dist),
              from_to<g3::ZenithAngle>("A", "B&1", 100.5 * units::rad_per_gon),
              from_to<g3::Azimuth>("A", "C", 250.1234 * units::rad_per_gon),
              angle("A", "B&1", "D", 99.8765 * units::rad_per_gon),
              from_to<g3::HeightDiff>("A", "B&1", -20.125), height("B&1", 312.5));
  // Three three-component observations, so the cluster's covariance has 9 rows.
  g3::ObsCluster* vectors =
      add_cluster(m, 4.0, vector("A", "B&1", 100, 50, -20), vector("B&1", "D", -50, -150.5, 60),
                  xyz("D", 4000050, 999900, 4850040));
  // Correlate the components of the first vector.
  vectors->covariance_matrix.reset(9, 2);
  // set_zero clears the band after reset, so that only the entries set below are nonzero.
  vectors->covariance_matrix.set_zero();
  // Diagonal values 5 to 13, one per row.
  for (int i = 1; i <= 9; ++i) vectors->covariance_matrix(i, i) = 4 + i;
  // All three off-diagonal entries lie within the first vector's rows 1 to 3 and within band 2.
  vectors->covariance_matrix(1, 2) = 1;
  vectors->covariance_matrix(1, 3) = 0.5;
  vectors->covariance_matrix(2, 3) = -0.25;
  // update follows the change to the matrix, as in add_vector of the correlated-vector test.
  vectors->update();
}

TEST(DataParserG3, WrittenModelReadsBackToTheSameModel) {
  g3::Model built;
  build_every_kind(built);
  // first is written before built is adjusted, and back is written before its own adjustment too.
  // The two documents therefore show the same unadjusted state.
  const std::string first = DataObject::g3_model(&built).xml();
  built.update_adjustment();
  for (Feed how : all_feeds) {
    Items items;
    ASSERT_EQ(read(items, DataObject::Base::xml_begin() + first + DataObject::Base::xml_end(), how)
                  .message,
              "")
        << first;
    g3::Model* back = only_model(items);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(DataObject::g3_model(back).xml(), first);

    back->update_adjustment();
    EXPECT_EQ(back->dm_rows, built.dm_rows);
    EXPECT_EQ(back->dm_cols, built.dm_cols);
    // rtr is compared relative to its size, within 1e-9 of it.
    EXPECT_NEAR(back->adj->rtr(), built.adj->rtr(), 1e-9 * built.adj->rtr());
    // E is left out: it is touched by no observation, so it is written and read but not adjusted.
    for (const char* name : {"A", "B&1", "C", "D"}) {
      const g3::Point& p = *back->points->find(name);
      const g3::Point& q = *built.points->find(name);
      EXPECT_NEAR(p.X(), q.X(), 1e-9) << name;
      EXPECT_NEAR(p.Y(), q.Y(), 1e-9) << name;
      EXPECT_NEAR(p.Z(), q.Z(), 1e-9) << name;
      // cmp_state checks that the N, E and U states agree.
      EXPECT_TRUE(p.N.cmp_state(q.N) && p.E.cmp_state(q.E) && p.U.cmp_state(q.U)) << name;
    }
  }
  // The escaped id in the written document.
  EXPECT_NE(first.find("<id>B&amp;1</id>"), std::string::npos);
}

TEST(DataParserG3, EmptyModelWritesItsConstantsOnly) {
  // A null model writes nothing.
  EXPECT_EQ(DataObject::g3_model(nullptr).xml(), "");
  g3::Model m;
  std::ostringstream out;
  // The stream's precision is set to 3, yet the confidence level is written with 17 significant
  // digits (0.94999999999999996).
  out.precision(3);
  m.write_xml(out);
  EXPECT_EQ(
      out.str(),
      "<g3-model>\n\n<constants>\n  <apriori-standard-deviation>1</apriori-standard-deviation>"
      "\n  <confidence-level>0.94999999999999996</confidence-level>\n  <tol-abs>1000</tol-abs>"
      "\n  <angular-units-gons/>\n  <ellipsoid><id>wgs84</id></ellipsoid>\n</constants>\n\n"
      "\n</g3-model>\n");
  // The writer leaves the stream's precision as it found it, at 3.
  EXPECT_EQ(out.precision(), 3);
}

}  // namespace
