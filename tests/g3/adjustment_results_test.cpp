// The g3 adjustment results: the model's document checked value by value
// against the minimal network worked by hand, read back into the text record,
// written again from it; the record's writer and the reader's checks.

#include <gtest/gtest.h>

#include <cmath>
#include <list>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "data_test_support.h"
#include "g3/adjustment_results.h"
#include "g3/data_texts.h"
#include "g3/model.h"
#include "g3/write_observation_xml.h"
#include "g3_fixtures.h"
#include "numerics/geodesy/angle_units.h"

namespace {

using namespace data_test;
using namespace ZEF_kelo;
namespace text = ZEF_kelo::data_text;
using Results = g3::AdjustmentResults;

// A fixed at (4000000, 1000000, 4850000) m, B and C free; vectors A->B
// (100, 50, -20), B->C (30, -60, 10), A->C (129.997, -10, -10), each component
// with variance 4 mm^2. By hand (the x rows alone carry a misclosure of
// -3 mm): x_B = -1, x_C = -2 mm; residuals of rows 1, 4, 7: -1, -1, +1 mm;
// sum of squares 3/4 over 9 - 6 = 3 degrees of freedom, m0^2 = 0.25;
// variances of the adjusted coordinates 0.25 * 4 * 2/3 = 2/3 mm^2.
void build_minimal(g3::Model& m) {
  g3::Point* a = m.get_point("A");
  a->set_xyz(4000000, 1000000, 4850000);
  a->set_fixed_position();
  m.get_point("B")->set_free_position();
  m.get_point("C")->set_free_position();
  // The loop A->B->C adds to (130, -10, -10) against the observed A->C (129.997, -10, -10). So
  // only the x rows miss, by 3 mm, and y and z close exactly.
  g3_test::add_cluster(m, 4.0, g3_test::vector("A", "B", 100, 50, -20),
                       g3_test::vector("B", "C", 30, -60, 10),
                       g3_test::vector("A", "C", 129.997, -10, -10));
}

// Reads a whole results document; the record of its one item.
const Results* only_results(Items& items, const std::string& document, Feed how = Feed::whole) {
  // Runs the reader over the whole document with the chosen feed. An empty message means no parse
  // error; on error the test records a failure and goes on. It returns null unless exactly one
  // item was read and at<> gives it as g3 results, so callers can ASSERT_NE before touching
  // fields. Each caller keeps its Items in scope for as long as it uses the returned record.
  const ParseError e = read(items, document, how);
  EXPECT_EQ(e.message, "") << document;
  if (items.list.size() != 1) return nullptr;
  auto* item = items.at<DataObject::g3_adj_results>(0);
  return item != nullptr ? item->results : nullptr;
}

TEST(G3AdjustmentResults, MinimalModelWrittenReadAndWrittenAgain) {
  g3::Model m;
  build_minimal(m);
  std::ostringstream out;
  m.write_xml_adjustment_results(out);  // adjusts first
  // Asserted after the write, because the adjustment being checked is run by that write.
  ASSERT_TRUE(m.check_adjustment());
  const std::string document = out.str();

  // Every feed must yield the same record. A fresh Items per pass keeps the count at one item, as
  // only_results requires.
  for (Feed how : all_feeds) {
    Items items;
    const Results* r = only_results(items, document, how);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->algorithm, "envelope");
    EXPECT_EQ(r->ell_id, "wgs84");
    EXPECT_EQ(r->ell_a, "6378137.00000");
    // Six parameters are two free points times three coordinates. Nine equations are three vectors
    // times three components. The redundancy below is 9 - 6 = 3.
    EXPECT_EQ(r->parameters, "6");
    EXPECT_EQ(r->equations, "9");
    EXPECT_EQ(r->defect, "0");
    EXPECT_EQ(r->redundancy, "3");
    // Three residuals of 1 mm, each weighted by variance 4: 3 * 1/4 = 0.75. Divided by 3 degrees
    // of freedom, that gives the 0.25 a posteriori variance two lines below.
    EXPECT_EQ(r->sum_of_squares, "7.50000e-01");
    EXPECT_EQ(r->apriori_var, "1.00000e+00");
    EXPECT_EQ(r->aposteriori_var, "2.50000e-01");
    EXPECT_EQ(r->variance_factor, "aposteriori");
    EXPECT_EQ(r->design_m_graph, "connected");
    EXPECT_TRUE(r->rejected.empty());

    ASSERT_EQ(r->points.size(), 3u);
    const Results::Point& a = r->points.front();
    EXPECT_EQ(a.id, "A");
    EXPECT_EQ(a.n_state, "fixed");
    // A fixed point reads back with empty texts for its correction, adjusted value and covariance,
    // not zeros.
    EXPECT_EQ(a.dn, "");
    EXPECT_EQ(a.x_given, "4000000.00000");
    EXPECT_EQ(a.x_adjusted, "");
    EXPECT_EQ(a.cnn, "");
    const Results::Point& b = *std::next(r->points.begin());
    const Results::Point& c = r->points.back();
    EXPECT_EQ(b.id, "B");
    EXPECT_EQ(b.u_state, "free");
    // B's x is 4000000 + 100 - 0.001 m. C's x is 4000000 + 130 - 0.002 m, the hand-worked -1 and
    // -2 mm.
    EXPECT_EQ(b.x_adjusted, "4000099.99900");
    EXPECT_EQ(c.x_adjusted, "4000129.99800");
    EXPECT_EQ(b.x_correction, "-0.00100");
    EXPECT_EQ(b.cxx, "6.6666667e-01");
    EXPECT_EQ(c.czz, "6.6666667e-01");
    // The covariances between axes are written as a zero in the same scientific form, not left
    // empty as for the fixed point.
    EXPECT_EQ(b.cxy, "0.0000000e+00");

    ASSERT_EQ(r->observations.size(), 3u);
    // Each vector takes three rows, so the k-th vector starts at row 3k + 1. Its first residual is
    // the x one; the y residual is zero because y closes exactly.
    const char* ind[] = {"1", "4", "7"};
    const char* residual[] = {"-0.00100", "-0.00100", "0.00100"};
    // Adjusted x components: 100 - 0.001, 30 - 0.001 and 129.997 + 0.001. The given standard
    // deviation is sqrt(4) = 2 mm.
    const char* adjusted[] = {"99.99900", "29.99900", "129.99800"};
    int k = 0;
    for (const Results::Observation& o : r->observations) {
      EXPECT_EQ(o.name, "vector");
      EXPECT_EQ(o.ind, ind[k]);
      EXPECT_EQ(o.res1, residual[k]);
      EXPECT_EQ(o.adj1, adjusted[k]);
      EXPECT_EQ(o.res2, "0.00000");
      EXPECT_EQ(o.stdev_obs1, "2.000");
      ++k;
    }
    // The adjusted A->B is B - A, of variance 2/3 mm^2 on each axis.
    EXPECT_EQ(r->observations.front().c11, "6.6666667e-01");
    // The second id of a vector is its target point.
    EXPECT_EQ(r->observations.front().id2, "B");

    // The record written, read back and written again: the same document.
    std::ostringstream first;
    // Writes the record, reads that text back through the same reader, and writes again. Equal
    // texts show that no field is lost or moved on the way.
    r->write_xml(first);
    Items again;
    const Results* back = only_results(again, first.str());
    ASSERT_NE(back, nullptr);
    std::ostringstream second;
    back->write_xml(second);
    EXPECT_EQ(second.str(), first.str());
    // The data object wrapper must give the same text as write_xml. The const_cast only fits the
    // wrapper's pointer argument.
    EXPECT_EQ(DataObject::g3_adj_results(const_cast<Results*>(back)).xml(), first.str());
  }
}

// Terrestrial observations and points with a height, a geoid undulation and
// a deflection of the vertical: the model's document reads back whole, and
// the record writes every element again. F fixed at 45 deg, 10 deg, 100 m;
// T 300 m north, 100 m east and 10 m up of F in F's horizon, S 200 m east;
// every observed value agrees with that geometry to a few millimetres (the
// earth's curvature over 316 m raises T by about 8 mm).
TEST(G3AdjustmentResults, TerrestrialObservationsReadBackAndWriteAgain) {
  // Radians per degree, for set_blh and the angular observations below.
  constexpr double deg = units::pi / 180;
  g3::Model m;
  g3::Point* f = m.get_point("F");
  f->set_blh(45 * deg, 10 * deg, 100);
  // Passes F's own cartesian coordinates, computed from the latitude, longitude and height, back
  // through set_xyz.
  f->set_xyz(f->X(), f->Y(), f->Z());
  f->set_fixed_position();
  // Only the latitude part of the deflection is set, so dl reads back as 0.00000 below.
  f->db.set_init_value(1e-6);
  // Places a free point at north, east and up offsets from F in F's horizon, turned into cartesian
  // differences by F's transforms.
  const auto place = [f, &m](const char* name, double n, double e, double u) {
    g3::Point* p = m.get_point(name);
    p->set_xyz(f->X() + f->x_transform(n, e, u), f->Y() + f->y_transform(n, e, u),
               f->Z() + f->z_transform(n, e, u));
    p->set_free_position();
    return p;
  };
  g3::Point* t = place("T", 300, 100, 10);
  place("S", 0, 200, 0);
  t->set_height(70);
  // S gets no geoid undulation; only F and T carry the value 40 checked below.
  for (g3::Point* p : {f, t}) p->set_geoid(40);
  // The horizontal distance is sqrt(300^2 + 100^2) = 316.228 m. T's azimuth is atan(100/300) =
  // 18.43 deg and S is due east, so the angle from T to S is 90 - 18.43 = 71.57 deg. The zenith
  // angle puts 10 m of rise over that horizontal distance.
  const double horizontal = std::hypot(300.0, 100.0);
  g3_test::add_cluster(
      m, 1.0, g3_test::from_to<g3::Distance>("F", "T", std::hypot(horizontal, 10.0)),
      g3_test::angle("F", "T", "S", 90 * deg - std::atan2(100.0, 300.0)),
      g3_test::from_to<g3::ZenithAngle>("F", "T", std::atan2(horizontal, 10.0)),
      g3_test::from_to<g3::Azimuth>("F", "T", std::atan2(100.0, 300.0)),
      g3_test::height("T", 70.008), g3_test::from_to<g3::HeightDiff>("F", "T", 10.008));
  std::ostringstream out;
  m.write_xml_adjustment_results(out);
  // With nothing rejected, all six observations must appear under the adjusted observations.
  ASSERT_TRUE(m.rejected_obs.empty());

  for (Feed how : all_feeds) {
    Items items;
    const Results* r = only_results(items, out.str(), how);
    ASSERT_NE(r, nullptr);
    // The record keeps the cluster's order of observations, one element name per kind.
    const char* names[] = {"distance", "angle", "zenith-angle", "azimuth", "height", "height-diff"};
    ASSERT_EQ(r->observations.size(), 6u);
    int k = 0;
    for (const Results::Observation& o : r->observations) {
      EXPECT_EQ(o.name, names[k]);
      ++k;
    }
    const Results::Observation& height = *std::next(r->observations.begin(), 4);
    EXPECT_EQ(height.id1, "T");
    EXPECT_EQ(height.ind, "5");  // one row each before it
    EXPECT_EQ(height.obs1, "70.00800");
    const Results::Observation& hdiff = r->observations.back();
    EXPECT_EQ(hdiff.id1, "F");
    EXPECT_EQ(hdiff.id2, "T");
    EXPECT_EQ(hdiff.obs1, "10.00800");
    // The standard deviation 1.000 is the square root of the cluster's variance 1.0.
    EXPECT_EQ(hdiff.stdev_obs1, "1.000");
    // sqrt(300^2 + 100^2 + 10^2) = sqrt(100100) = 316.38584 m
    EXPECT_EQ(r->observations.front().obs1, "316.38584");

    ASSERT_EQ(r->points.size(), 3u);
    const Results::Point& fp = r->points.front();
    EXPECT_EQ(fp.id, "F");
    EXPECT_EQ(fp.geoid, "40.00000");
    // 1e-6 rad is 0.206265 arc seconds.
    EXPECT_EQ(fp.db, "0.20626");
    EXPECT_EQ(fp.dl, "0.00000");
    const Results::Point& tp = *std::next(r->points.begin());
    EXPECT_EQ(tp.id, "T");
    EXPECT_EQ(tp.height_given, "70.00000");
    // Only its presence is checked, since the adjusted height depends on the whole adjustment.
    EXPECT_FALSE(tp.height_adjusted.empty());
    EXPECT_EQ(tp.geoid, "40.00000");

    std::ostringstream first;
    r->write_xml(first);
    // Each element of these kinds must be written, and none may fall back to the "not implemented"
    // comment that RecordWriter shows for an unknown kind.
    for (const char* element : {"<angle>", "<zenith-angle>", "<azimuth>", "<height>",
                                "<height-diff>", "<height-given>", "<geoid>", "<db>", "<dl>"})
      EXPECT_NE(first.str().find(element), std::string::npos) << element;
    EXPECT_EQ(first.str().find("not implemented"), std::string::npos);
    Items again;
    const Results* back = only_results(again, first.str());
    ASSERT_NE(back, nullptr);
    std::ostringstream second;
    back->write_xml(second);
    EXPECT_EQ(second.str(), first.str());
  }
}

// The given standard deviation of an observation comes from its own
// components of the cluster, also after a vector of three.
TEST(G3AdjustmentResults, StandardDeviationAtTheObservationsComponents) {
  g3::Model m;
  g3::Point* a = m.get_point("A");
  a->set_xyz(4000000, 1000000, 4850000);
  a->set_fixed_position();
  m.get_point("B")->set_free_position();
  g3::ObsCluster* c = g3_test::add_cluster(m, 4.0, g3_test::vector("A", "B", 100, 50, -20),
                                           g3_test::from_to<g3::Distance>("A", "B", 113.578));
  c->covariance_matrix(4, 4) = 9;
  std::ostringstream out;
  m.write_xml_adjustment_results(out);
  Items items;
  const Results* r = only_results(items, out.str());
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(r->observations.size(), 2u);
  // The vector's third component keeps the cluster's variance 4, a standard deviation of 2 mm. The
  // distance takes sqrt(9) = 3 mm from its own row.
  EXPECT_EQ(r->observations.front().stdev_obs3, "2.000");
  EXPECT_EQ(r->observations.back().name, "distance");
  EXPECT_EQ(r->observations.back().ind, "4");
  EXPECT_EQ(r->observations.back().stdev_obs1, "3.000");

  // A rejected distance first keeps its covariance row: variances 1, then
  // 4, 4, 4 for the vector and 9 for the other distance (|(100, 50, -20)|
  // = 113.578 m, so 50 m is rejected beyond tol-abs).
  g3::Model again;
  again.get_point("A")->set_xyz(4000000, 1000000, 4850000);
  again.get_point("A")->set_fixed_position();
  again.get_point("B")->set_free_position();
  // Rows: distance 50 at 1, the vector at 2 to 4, distance 113.578 at 5.
  g3::ObsCluster* d = g3_test::add_cluster(again, 4.0, g3_test::from_to<g3::Distance>("A", "B", 50),
                                           g3_test::vector("A", "B", 100, 50, -20),
                                           g3_test::from_to<g3::Distance>("A", "B", 113.578));
  d->covariance_matrix(1, 1) = 1;
  d->covariance_matrix(5, 5) = 9;
  std::ostringstream written;
  again.write_xml_adjustment_results(written);
  Items read_again;
  const Results* rr = only_results(read_again, written.str());
  ASSERT_NE(rr, nullptr);
  // Only the 50 m distance is rejected. Its row stays in the matrix, so the vector still reads 2
  // mm and the second distance still reads 3 mm.
  ASSERT_EQ(rr->rejected.size(), 1u);
  ASSERT_EQ(rr->observations.size(), 2u);
  EXPECT_EQ(rr->observations.front().stdev_obs1, "2.000");
  EXPECT_EQ(rr->observations.front().stdev_obs3, "2.000");
  EXPECT_EQ(rr->observations.back().stdev_obs1, "3.000");
}

// A rejected observation keeps readable values: fixed notation, not 4e+06.
TEST(G3AdjustmentResults, RejectedObservationsReadBack) {
  g3::Model m;
  build_minimal(m);
  // 2 m off in z: beyond the 1000 mm limit.
  g3_test::add_cluster(m, 4.0, g3_test::xyz("B", 4000099.999, 1000050, 4849982));
  std::ostringstream out;
  m.write_xml_adjustment_results(out);
  ASSERT_EQ(m.rejected_obs.size(), 1u);
  Items items;
  const Results* r = only_results(items, out.str());
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(r->rejected.size(), 1u);
  const Results::Observation& x = r->rejected.front();
  EXPECT_EQ(x.name, "xyz");
  // The reason for the rejection is read into ind.
  EXPECT_EQ(x.ind, "rhs");
  EXPECT_EQ(x.id1, "B");
  // Coordinates of millions are written with five decimals, not in exponent form.
  EXPECT_EQ(x.obs1, "4000099.99900");
  EXPECT_EQ(x.obs3, "4849982.00000");
  // Right-hand sides (observed - computed, mm) at B = A + (100, 50, -20).
  EXPECT_EQ(x.res1, "-1.00000");
  EXPECT_EQ(x.res2, "0.00000");
  EXPECT_EQ(x.res3, "2000.00000");
}

// The observation writer uses the reader's names hdiff and zenith, not height-diff and
// zenith-angle as in the adjusted list. It escapes "<" in an id. A height difference gets five
// decimals and a zenith angle ten.
TEST(G3AdjustmentResults, SingleObservationsUnderTheReadersNames) {
  auto hdiff = g3_test::from_to<g3::HeightDiff>("A<1", "B", 1.25);
  auto zenith = g3_test::from_to<g3::ZenithAngle>("A", "B", 1.5);
  std::ostringstream out;
  g3::WriteObservationXML writer(out);
  hdiff->accept(&writer);
  zenith->accept(&writer);
  EXPECT_EQ(out.str(),
            "<hdiff> <from>A&lt;1</from> <to>B</to>\n        <val>1.25000</val>\n        </hdiff>\n"
            "<zenith> <from>A</from> <to>B</to>\n        <val>1.5000000000</val>\n"
            "        </zenith>\n");
}

TEST(G3AdjustmentResults, RecordWriter) {
  // Shared text of every written record: the document head and the opening element, then the
  // closing element and the document end.
  const std::string head = DataObject::Base::xml_begin() + "<g3-adjustment-results>\n\n";
  const std::string tail = "</g3-adjustment-results>\n" + DataObject::Base::xml_end();
  Results empty;
  std::ostringstream out;
  empty.write_xml(out);
  // An empty record still writes the statistics, results and adjusted observations sections, but
  // no rejected section.
  EXPECT_EQ(out.str(), head +
                           "<adjustment-statistics>\n</adjustment-statistics>\n\n"
                           "<adjustment-results>\n\n</adjustment-results>\n\n"
                           "<adjusted-observations>\n\n</adjusted-observations>\n\n" +
                           tail);

  Results r;
  r.ell_b = "6356752.31425";
  Results::Point p;
  p.id = "P&1";
  p.n_state = "fixed";
  p.e_state = "free";
  p.u_state = "unused";
  p.dn = "12.5";
  r.points.push_back(p);
  Results::Observation angle;
  angle.name = "angle";
  angle.ind = "rhs";
  angle.id1 = "A";
  angle.id2 = "B";
  angle.id3 = "C";
  angle.obs1 = "1.25";
  angle.res1 = "3";
  // A rejected observation goes first in its own section. Its ind becomes the reason element and
  // its res1 a flt element, and an angle's three ids become from, left and right.
  r.rejected.push_back(angle);
  Results::Observation unknown;
  unknown.name = "hobs";
  // A kind the writer does not know is written as a comment naming it, not as an element.
  r.observations.push_back(unknown);
  std::ostringstream written;
  r.write_xml(written);
  EXPECT_EQ(written.str(),
            head +
                "<rejected-observations>\n\n<rejected> \t<reason>rhs</reason>\n\t<angle>\n"
                "\t<from>A</from>\n\t<left>B</left>\n\t<right>C</right>\n\t<val>1.25</val>\n"
                "\t</angle>\n\t<flt>3</flt>\n</rejected>\n\n</rejected-observations>\n\n"
                "<adjustment-statistics>\n\t<ellipsoid>\n\t<b>6356752.31425</b>\n\t</ellipsoid>\n"
                "</adjustment-statistics>\n\n"
                "<adjustment-results>\n\n<point>\t<id>P&amp;1</id>\n\t<n-fixed/>\t<dn>12.5</dn>\n"
                "\t<e-free/>\n\t<u-unused/>\n\t</point>\n\n</adjustment-results>\n\n"
                "<adjusted-observations>\n<!-- observation type 'hobs' not implemented -->\n"
                "\n</adjusted-observations>\n\n" +
                tail);
  // The rejected angle reads back with all three targets.
  Items items;
  const Results* back = only_results(items, written.str());
  ASSERT_NE(back, nullptr);
  ASSERT_EQ(back->rejected.size(), 1u);
  EXPECT_EQ(back->rejected.front().id3, "C");
  // The id written escaped as P&amp;1 reads back unescaped.
  EXPECT_EQ(back->points.front().id, "P&1");
  std::ostringstream again;
  r.write_xml(again);
  // A second write of the same record gives the same text.
  EXPECT_EQ(again.str(), written.str());
}

// Every field of the record that its writer writes, filled with a value of
// its own, comes back from the reader in the same field: a value that the
// writer put under another element, or forgot, shows here by name.
TEST(G3AdjustmentResults, RecordReadsBackFieldByField) {
  using P = Results::Point;
  using O = Results::Observation;
  // Numbers in the form the reader accepts: a distinct decimal per field.
  int next = 0;
  // Gives 1.25, 2.25, 3.25 and so on, each value once, so a value read into another field fails by
  // name.
  const auto number = [&next] { return std::to_string(++next) + ".25"; };

  Results r;
  r.algorithm = "gso";
  r.ell_caption = "World Geodetic System 1984";
  r.ell_id = "wgs84";
  r.ell_a = number(), r.ell_b = number();
  r.parameters = "6", r.equations = "9", r.defect = "1", r.redundancy = "4";
  r.sum_of_squares = number(), r.apriori_var = number(), r.aposteriori_var = number();
  r.variance_factor = "aposteriori", r.design_m_graph = "disconnected";

  std::string P::*const point_numbers[] = {&P::dn,
                                           &P::de,
                                           &P::du,
                                           &P::cnn,
                                           &P::cne,
                                           &P::cnu,
                                           &P::cee,
                                           &P::ceu,
                                           &P::cuu,
                                           &P::x_given,
                                           &P::x_correction,
                                           &P::x_adjusted,
                                           &P::y_given,
                                           &P::y_correction,
                                           &P::y_adjusted,
                                           &P::z_given,
                                           &P::z_correction,
                                           &P::z_adjusted,
                                           &P::cxx,
                                           &P::cxy,
                                           &P::cxz,
                                           &P::cyy,
                                           &P::cyz,
                                           &P::czz,
                                           &P::b_given,
                                           &P::b_correction,
                                           &P::b_adjusted,
                                           &P::l_given,
                                           &P::l_correction,
                                           &P::l_adjusted,
                                           &P::h_given,
                                           &P::h_correction,
                                           &P::h_adjusted,
                                           &P::height_given,
                                           &P::height_correction,
                                           &P::height_adjusted,
                                           &P::geoid,
                                           &P::db,
                                           &P::dl};
  const char* const states[] = {"fixed", "free", "constr", "unused"};
  for (int k = 0; k < 4; ++k) {
    P p;
    // The "<" in the id goes through escaping on write and back on read.
    p.id = "P<" + std::to_string(k);
    // The states rotate over the four points, so each axis gets each of the four states once. The
    // ids 3k + 1 to 3k + 3 differ across points.
    p.n_state = states[k], p.e_state = states[(k + 1) % 4], p.u_state = states[(k + 2) % 4];
    p.n_ind = std::to_string(3 * k + 1), p.e_ind = std::to_string(3 * k + 2);
    p.u_ind = std::to_string(3 * k + 3);
    for (std::string P::*field : point_numbers) p.*field = number();
    r.points.push_back(p);
  }

  // The fields that each kind carries in each list.
  std::string O::*const ids[] = {&O::id1, &O::id2, &O::id3};
  std::string O::*const observed[] = {&O::obs1, &O::obs2, &O::obs3};
  std::string O::*const rows[] = {&O::res1, &O::res2, &O::res3};
  std::string O::*const adjusted_values[] = {
      &O::obs1,       &O::obs2,       &O::obs3,       &O::res1,       &O::res2,
      &O::res3,       &O::adj1,       &O::adj2,       &O::adj3,       &O::stdev_obs1,
      &O::stdev_obs2, &O::stdev_obs3, &O::stdev_adj1, &O::stdev_adj2, &O::stdev_adj3,
      &O::c11,        &O::c12,        &O::c13,        &O::c22,        &O::c23,
      &O::c33};
  struct Kind {
    const char* name;
    int points, components;
  };
  // The reader's names for rejected kinds. points is how many ids each kind carries, and
  // components is how many observed values and residuals.
  const Kind rejected_kinds[] = {{"distance", 2, 1}, {"zenith", 2, 1}, {"azimuth", 2, 1},
                                 {"hdiff", 2, 1},    {"height", 1, 1}, {"angle", 3, 1},
                                 {"vector", 2, 3},   {"xyz", 1, 3}};
  for (const Kind& kind : rejected_kinds) {
    O o;
    o.name = kind.name;
    // The three-point angle takes the reason vertical and all others rhs, so both reasons are read
    // back.
    o.ind = kind.points == 3 ? "vertical" : "rhs";
    // The ids contain "&" to pass escaping as well.
    for (int k = 0; k < kind.points; ++k) o.*ids[k] = std::string(kind.name) + "&" + char('A' + k);
    for (int k = 0; k < kind.components; ++k) {
      o.*observed[k] = number();
      o.*rows[k] = number();
    }
    r.rejected.push_back(o);
  }
  // The adjusted list uses the names height-diff, not hdiff, and has no zenith or angle entry
  // here.
  const Kind adjusted_kinds[] = {
      {"distance", 2, 1}, {"height-diff", 2, 1}, {"height", 1, 1}, {"vector", 2, 3}, {"xyz", 1, 3}};
  for (const Kind& kind : adjusted_kinds) {
    O o;
    o.name = kind.name;
    // Counted before the push, so the rows are 1 to 5 in list order.
    o.ind = std::to_string(r.observations.size() + 1);
    for (int k = 0; k < kind.points; ++k) o.*ids[k] = std::string(kind.name) + "'" + char('A' + k);
    // Vectors and coordinates carry all the values, the others the first
    // of each group.
    for (std::string O::*field : adjusted_values)
      if (kind.components == 3 || field == &O::obs1 || field == &O::res1 || field == &O::adj1 ||
          field == &O::stdev_obs1 || field == &O::stdev_adj1)
        o.*field = number();
    r.observations.push_back(o);
  }

  std::ostringstream written;
  r.write_xml(written);
  for (Feed how : all_feeds) {
    Items items;
    const Results* back = only_results(items, written.str(), how);
    ASSERT_NE(back, nullptr);
    std::string Results::*const statistics[] = {
        &Results::algorithm,       &Results::ell_caption,   &Results::ell_id,
        &Results::ell_a,           &Results::ell_b,         &Results::parameters,
        &Results::equations,       &Results::defect,        &Results::redundancy,
        &Results::sum_of_squares,  &Results::apriori_var,   &Results::aposteriori_var,
        &Results::variance_factor, &Results::design_m_graph};
    // Each statistic must match its source field by field.
    for (std::string Results::*field : statistics) EXPECT_EQ(back->*field, r.*field);

    std::string P::*const point_texts[] = {&P::id,    &P::n_state, &P::e_state, &P::u_state,
                                           &P::n_ind, &P::e_ind,   &P::u_ind};
    ASSERT_EQ(back->points.size(), r.points.size());
    for (auto got = back->points.cbegin(), want = r.points.cbegin(); want != r.points.cend();
         ++got, ++want) {
      // Point texts and every numeric field must come back in the same field; the point's id names
      // a failure.
      for (std::string P::*field : point_texts) EXPECT_EQ((*got).*field, (*want).*field);
      for (std::string P::*field : point_numbers)
        EXPECT_EQ((*got).*field, (*want).*field) << want->id;
    }

    std::string O::*const observation_fields[] = {
        &O::name,       &O::ind,        &O::id1,        &O::id2,        &O::id3,
        &O::obs1,       &O::obs2,       &O::obs3,       &O::res1,       &O::res2,
        &O::res3,       &O::adj1,       &O::adj2,       &O::adj3,       &O::stdev_obs1,
        &O::stdev_obs2, &O::stdev_obs3, &O::stdev_adj1, &O::stdev_adj2, &O::stdev_adj3,
        &O::c11,        &O::c12,        &O::c13,        &O::c22,        &O::c23,
        &O::c33};
    // Pairs each list read back with its source, so both lists go through one comparison loop.
    const std::pair<const std::list<O>*, const std::list<O>*> lists[] = {
        {&back->rejected, &r.rejected}, {&back->observations, &r.observations}};
    for (const auto& [got_list, want_list] : lists) {
      // Size is asserted first, so the iterator walk below never runs past the shorter list.
      ASSERT_EQ(got_list->size(), want_list->size());
      for (auto got = got_list->begin(), want = want_list->begin(); want != want_list->end();
           ++got, ++want)
        for (std::string O::*field : observation_fields)
          EXPECT_EQ((*got).*field, (*want).*field) << want->name;
    }
  }
}

std::string results_document(const std::string& inner) {
  return data_document("<g3-adjustment-results>\n" + inner + "\n</g3-adjustment-results>");
}
const std::string empty_parts =
    "<adjustment-statistics/><adjustment-results/><adjusted-observations/>";

TEST(G3AdjustmentResults, ReaderStoresTextsAsGiven) {
  // dn after the U state is not a child there: the context message, without
  // the dozens of values that the place takes.
  Items items2;
  // dn is not a child once the U state has been read. The message names the element alone, without
  // the many children that place allows.
  EXPECT_EQ(read(items2, results_document("<adjustment-statistics/><adjustment-results><point>"
                                          "<id>P</id><n-free/><e-free/><u-fixed/><dn>1</dn>"
                                          "</point></adjustment-results><adjusted-observations/>"))
                .message,
            text::bad_context("dn"));

  Items ok;
  // The reader keeps texts as given: spaces around a value are cut, and a b-given in degrees,
  // minutes and seconds stays text. Text before the first child joins the first id. A repeated ind
  // keeps the last one. A fourth flt overwrites the third residual.
  const Results* s = only_results(
      ok, results_document("<rejected-observations><rejected><reason>rhs</reason>"
                           "<distance>w<from>A</from><to>B</to><val>1</val></distance>"
                           "<flt>1</flt><flt>2</flt><flt>3</flt><flt>4</flt></rejected>"
                           "</rejected-observations><adjustment-statistics>"
                           "<parameters> 12 </parameters></adjustment-statistics>"
                           "<adjustment-results><point><id>P</id><n-free/><dn> 12.5 </dn>"
                           "<ind>1</ind><ind>2</ind><e-free/><u-fixed/><ind>9</ind>"
                           "<b-given> 45-30-00.1234567 </b-given></point></adjustment-results>"
                           "<adjusted-observations/>"));
  ASSERT_NE(s, nullptr);
  const Results::Observation& x = s->rejected.front();
  EXPECT_EQ(x.id1, "w A");  // text before the first child joins it
  EXPECT_EQ(x.res1, "1");
  EXPECT_EQ(x.res2, "2");
  EXPECT_EQ(x.res3, "4");
  EXPECT_EQ(s->parameters, "12");
  const Results::Point& p = s->points.front();
  EXPECT_EQ(p.dn, "12.5");
  EXPECT_EQ(p.n_ind, "2");
  EXPECT_EQ(p.u_ind, "9");
  EXPECT_EQ(p.e_state, "free");
  EXPECT_EQ(p.b_given, "45-30-00.1234567");

  Items two;
  // Two results elements in one document become two items, read without error.
  ASSERT_EQ(read(two, data_document("<g3-adjustment-results>" + empty_parts +
                                    "</g3-adjustment-results><g3-adjustment-results>" +
                                    empty_parts + "</g3-adjustment-results>"))
                .message,
            "");
  EXPECT_EQ(two.list.size(), 2u);
}

TEST(G3AdjustmentResults, MalformedResultsElements) {
  struct Case {
    std::string inner;
    std::string message;
  };
  const std::string point_head = "<adjustment-statistics/><adjustment-results><point><id>P</id>";
  // Each case breaks one rule. Comma decimals and internal spaces are bad floats, and "12.0" is a
  // bad integer. Sections must come in order: rejected observations before the statistics, then
  // the results. Attributes and text are refused. hobs is a known tag in the wrong place, but
  // slope-distance is unknown. A height has no from, only its listed children.
  const Case cases[] = {
      {point_head + "<n-free/><dn>12,5</dn><e-free/><u-free/></point></adjustment-results>"
                    "<adjusted-observations/>",
       text::bad_float},
      {"<adjustment-statistics><parameters>12.0</parameters></adjustment-statistics>"
       "<adjustment-results/><adjusted-observations/>",
       text::bad_integer},
      {"<adjustment-statistics/><rejected-observations/>",
       text::bad_context("rejected-observations", {"adjustment-results"})},
      {"<adjustment-results/>",
       text::bad_context("adjustment-results", {"adjustment-statistics", "rejected-observations"})},
      {"<adjustment-statistics a=\"1\"/>", text::no_attributes("adjustment-statistics")},
      {"<adjustment-statistics>x</adjustment-statistics>", text::illegal_text},
      {"<adjustment-statistics/><adjustment-results/><adjusted-observations><hobs/>"
       "</adjusted-observations>",
       text::bad_context("hobs", {"angle", "azimuth", "distance", "height", "height-diff", "vector",
                                  "xyz", "zenith-angle"})},
      {"<adjustment-statistics/><adjustment-results/><adjusted-observations><slope-distance/>"
       "</adjusted-observations>",
       text::unknown_tag("slope-distance")},
      {"<adjustment-statistics/><adjustment-results/><adjusted-observations><height>"
       "<observed>70,5</observed></height></adjusted-observations>",
       text::bad_float},
      {"<adjustment-statistics/><adjustment-results/><adjusted-observations><zenith-angle>"
       "<ind>1.0</ind></zenith-angle></adjusted-observations>",
       text::bad_integer},
      {"<adjustment-statistics/><adjustment-results/><adjusted-observations><height>"
       "<from>A</from></height></adjusted-observations>",
       text::bad_context(
           "from", {"adjusted", "id", "ind", "observed", "residual", "stdev-adj", "stdev-obs"})},
      {point_head + "<n-free/><e-free/><u-free/><geoid>1x</geoid></point></adjustment-results>",
       text::bad_float},
      {point_head + "<n-free/><e-free/><u-free/><height-given>7 0</height-given></point>"
                    "</adjustment-results>",
       text::bad_float},
  };
  for (const Case& c : cases)
    for (Feed how : all_feeds) {
      const ParseError e = read_error(results_document(c.inner), how);
      EXPECT_EQ(e.message, c.message) << c.inner;
      EXPECT_EQ(e.line, 2) << c.inner;
    }
  // Ending before the required children names the element and the children
  // that it needs next: after the E state, its values or the U state.
  const struct {
    std::string inner;
    const char* element;
    std::vector<std::string> expected;
    int line;
  } early[] = {
      {"<adjustment-statistics/><adjustment-results/>",
       "g3-adjustment-results",
       {"adjusted-observations"},
       3},
      {point_head + "<n-free/><e-free/></point></adjustment-results><adjusted-observations/>",
       "point",
       {"de", "ind", "u-constr", "u-fixed", "u-free", "u-unused"},
       2}};
  for (const auto& c : early) {
    const ParseError e = read_error(results_document(c.inner));
    EXPECT_EQ(e.message, text::ends_early(c.element, c.expected)) << c.inner;
    EXPECT_EQ(e.line, c.line) << c.inner;
    EXPECT_EQ(e.code, -1) << c.inner;
  }
}

// A value split by the ends of chunks reads whole and passes its check.
TEST(G3AdjustmentResults, ValuesSplitAnywhereReadWhole) {
  // The newlines around the sum of squares are cut, and values split by chunk ends under any feed
  // read whole.
  for (Feed how : all_feeds) {
    Items items;
    const Results* r = only_results(
        items,
        results_document("<adjustment-statistics><sum-of-squares>\n7.50000e-01\n</sum-of-squares>"
                         "</adjustment-statistics><adjustment-results/><adjusted-observations>"
                         "<distance><observed>113.57800</observed></distance>"
                         "</adjusted-observations>"),
        how);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->sum_of_squares, "7.50000e-01");
    EXPECT_EQ(r->observations.front().obs1, "113.57800");
  }
}

}  // namespace
