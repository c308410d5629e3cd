// Data documents of the global model that read without error but hold absurd
// values or observations that cannot enter the adjustment: each ends with
// an error that names the observation, or is set aside with its reason.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "g3/data_texts.h"
#include "g3/error_texts.h"
#include "g3/model.h"
#include "g3/rounded_variance.h"
#include "g3/set_aside.h"
#include "numerics/core/exception.h"
#include "tests/expect_throw.h"
#include "tests/g3/data_test_support.h"

namespace ZEF_kelo {
namespace {

using data_test::Items;
using data_test::only_model;
using data_test::read;

// A fixed at the given position, B free near it, the vector A-B (4 mm^2 per
// component) and the further observations `obs` in their own obs element.
std::string model_document(
    const std::string& obs, const std::string& constants = "",
    const std::string& a_xyz = "<x>4000000</x><y>1000000</y><z>4850000</z>") {
  return "<zef-kelo-data><g3-model>\n" + constants + "<point><id>A</id>" + a_xyz +
         "<fixed><n/><e/><u/></fixed></point>\n"
         "<point><id>B</id><x>4000100</x><y>1000050</y><z>4849980</z>"
         "<free><n/><e/><u/></free></point>\n"
         "<obs><vector><from>A</from><to>B</to><dx>100</dx><dy>50</dy><dz>-20</dz></vector>"
         "<cov-mat><dim>3</dim><band>0</band><flt>4</flt><flt>4</flt><flt>4</flt></cov-mat></obs>\n"
         "<obs>" +
         obs + "</obs>\n</g3-model></zef-kelo-data>";
}

// A distance A-B; with `stdev` empty its cluster gives the covariance.
std::string distance(const std::string& value, const std::string& stdev = "2") {
  return "<distance><from>A</from><to>B</to><val>" + value + "</val>" +
         (stdev.empty() ? "" : "<stdev>" + stdev + "</stdev>") + "</distance>";
}

// The results document of the only model of `document`, adjusted by the
// solver; the model stays in `items`.
std::string results_of(Items& items, const std::string& document, Adj::algorithm solver) {
  EXPECT_EQ(read(items, document).message, "");
  g3::Model* m = only_model(items);
  if (m == nullptr) {
    ADD_FAILURE() << "no model in\n" << document;
    return "";
  }
  m->adj->set_algorithm(solver);
  std::ostringstream out;
  m->write_xml_adjustment_results(out);
  return out.str();
}

// Absurd but readable numbers must not run through the solver into results
// that are not numbers: each ends the adjustment with the text that names
// the observation, whatever the solver.
TEST(G3HostileInput, NonFiniteNumbersEndTheAdjustment) {
  const std::string row = std::string(g3::error_text::not_finite_row) + ": ";
  const std::string result = std::string(g3::error_text::not_finite_result) + ": ";
  // An observed value too large for any finite sum of squares is named in
  // place of the row that failed.
  const std::string too_large = std::string("; ") + g3::error_text::observed_value_too_large + ": ";
  const std::string row_too_large = g3::error_text::not_finite_row + too_large;
  const std::string squares_too_large = g3::error_text::not_finite_sum_of_squares + too_large;
  // B without a position: the vector from A places it 1e307 m away, and
  // the vector B-C fails with an infinite absolute term (1e307 m - 1e307 m
  // is 0 for A-B, (1e307 m + 80 m) * 1000 is not finite for B-C).
  const std::string b_placed_by_a =
      "<zef-kelo-data><g3-model>\n<point><id>A</id><x>4000000</x><y>1000000</y><z>4850000</z>"
      "<fixed><n/><e/><u/></fixed></point>\n<point><id>B</id><free><n/><e/><u/></free></point>"
      "<point><id>C</id><x>4000080</x><y>1000040</y><z>4849990</z><free><n/><e/><u/></free>"
      "</point>\n<obs><vector><from>A</from><to>B</to><dx>1e307</dx><dy>50</dy><dz>-20</dz>"
      "</vector><vector><from>B</from><to>C</to><dx>-20</dx><dy>-10</dy><dz>10</dz></vector>"
      "<vector><from>A</from><to>C</to><dx>80</dx><dy>40</dy><dz>-10</dz></vector>"
      "<cov-mat><dim>9</dim><band>0</band><flt>4</flt><flt>4</flt><flt>4</flt><flt>4</flt>"
      "<flt>4</flt><flt>4</flt><flt>4</flt><flt>4</flt><flt>4</flt></cov-mat></obs>\n"
      "</g3-model></zef-kelo-data>";
  struct Case {
    const char* name;
    std::string document;
    std::string text;
    // Refused by the writer after the adjustment, not by the adjustment.
    bool adjusted = false;
  };
  const Case cases[] = {
      // (1e307 m - 112 m) * 1000 mm/m overflows the right-hand side.
      {"distance 1e307", model_document(distance("1e307")),
       row_too_large + R"(distance from="A" to="B")"},
      {"vector dx 1e307",
       model_document("<vector><from>A</from><to>B</to><dx>1e307</dx><dy>50</dy><dz>-20</dz>"
                      "</vector><cov-mat><dim>3</dim><band>0</band><flt>4</flt><flt>4</flt>"
                      "<flt>4</flt></cov-mat>"),
       row_too_large + R"(vector from="A" to="B")"},
      {"vector dx 1e307 placing B", b_placed_by_a, row_too_large + R"(vector from="A" to="B")"},
      // A at 1e300 m: the vector's right-hand sides (1e303 mm) are finite
      // and rejected beyond tol-abs; the squared components of A-B overflow,
      // and so does the distance computed from them.
      {"point at 1e300",
       model_document(distance("112"), "", "<x>1e300</x><y>1e300</y><z>1e300</z>"),
       row + R"(distance from="A" to="B")"},
      // A right-hand side of 1e303 mm stays below tol-abs and is finite; its
      // square (1e606 / 4) is not.
      {"tol-abs 1e308, distance 1e300",
       model_document(distance("1e300"), "<constants><tol-abs>1e308</tol-abs></constants>"),
       squares_too_large + R"(distance from="A" to="B")"},
      // A misclosure m = 4.5e154 mm along A-B, shared by the vector (4 mm^2)
      // and the distance (9 mm^2) as 4m/13 and 9m/13: the sum of squares
      // m^2 / 13 = 1.56e308 and the unknowns are finite, but the variance of
      // B along the line, m0^2 * 36/13 with redundancy 1, is not.
      {"tol-abs 1e308, distance 4.5e151",
       model_document(distance("4.5e151", "3"), "<constants><tol-abs>1e308</tol-abs></constants>"),
       result + R"(point id="B")", true},
      // Two vectors A-B, 4 and 100 mm^2 in dx, that disagree by m = 1.3e155
      // mm in dx, with redundancy 3: the sum of squares m^2 / 104 = 1.63e308,
      // the variance of B in X (m0^2 times 4 * 100 / 104) is m^2 * 400 /
      // (3 * 104^2) = 2.1e308.
      {"tol-abs 1e308, vector dx 1.3e152",
       model_document("<vector><from>A</from><to>B</to><dx>1.3e152</dx><dy>50</dy><dz>-20</dz>"
                      "</vector><cov-mat><dim>3</dim><band>0</band><flt>100</flt><flt>100</flt>"
                      "<flt>100</flt></cov-mat>",
                      "<constants><tol-abs>1e308</tol-abs></constants>"),
       result + R"(point id="B")", true},
  };
  for (const Case& c : cases)
    for (Adj::algorithm solver : {Adj::envelope, Adj::gso, Adj::svd, Adj::cholesky}) {
      SCOPED_TRACE(std::string(c.name) + ", solver " + std::to_string(solver));
      Items items;
      ASSERT_EQ(read(items, c.document).message, "");
      g3::Model* m = only_model(items);
      ASSERT_NE(m, nullptr);
      m->adj->set_algorithm(solver);
      std::ostringstream out;
      try {
        m->write_xml_adjustment_results(out);
        ADD_FAILURE() << "adjusted:\n" << out.str();
      } catch (const Exception::string& e) {
        EXPECT_EQ(e.text, c.text);
      }
      EXPECT_EQ(out.str(), "");
      EXPECT_EQ(m->check_adjustment(), c.adjusted);
    }
}

// Every observation that leaves the adjustment is listed once with its
// reason, in the order met; a line of sight along the vertical is rejected
// with its own reason and the horizontal distance of its target.
TEST(G3HostileInput, ObservationsSetAsideCarryTheirReason) {
  // T lies 0.5 micrometres north of B's vertical line, 10 m above B: B's
  // frame at latitude b, longitude l has north (-sin b cos l, -sin b sin l,
  // cos b) and up (cos b cos l, cos b sin l, sin b).
  Items base;
  ASSERT_EQ(read(base, model_document(distance("112"))).message, "");
  const g3::Point& b = *only_model(base)->points->find("B");
  const double sb = std::sin(b.B()), cb = std::cos(b.B()), sl = std::sin(b.L()),
               cl = std::cos(b.L());
  const double north = 5e-7, up = 10;
  std::ostringstream t;
  t.precision(17);
  t << "<point><id>T</id><x>" << b.X() - north * sb * cl + up * cb * cl << "</x><y>"
    << b.Y() - north * sb * sl + up * cb * sl << "</y><z>" << b.Z() + north * cb + up * sb
    << "</z><free><n/><e/><u/></free></point>";

  const std::string obs =
      distance("111.8", "") +  // |(100, 50, -20)| = 113.58 m: 1780 mm beyond tol-abs
      "<distance><from>A</from><to>X</to><val>5</val></distance>"
      "<height><id>B</id><val>300</val></height>"
      "<zenith><from>B</from><to>T</to><val>0</val></zenith>"
      "<cov-mat><dim>4</dim><band>0</band><flt>4</flt><flt>4</flt><flt>4</flt><flt>4</flt>"
      "</cov-mat>";
  std::string document = model_document(obs);
  document.insert(document.find("<obs>"), t.str());
  Items items;
  ASSERT_EQ(read(items, document).message, "");
  g3::Model& m = *only_model(items);
  std::ostringstream out;
  m.write_xml_adjustment_results(out);

  struct Expected {
    const char* kind;
    g3::SetAsideReason reason;
    const char* text;
  };
  const Expected expected[] = {
      {"distance A-X", g3::SetAsideReason::unknown_point,
       "a point it names is missing, unused or has no position"},
      {"height B", g3::SetAsideReason::no_geoid, "a point it names has no geoid undulation"},
      {"zenith B-T", g3::SetAsideReason::vertical,
       "its line of sight runs along the vertical of the stand point"},
      {"distance A-B", g3::SetAsideReason::tol_abs, "its absolute term exceeds tol-abs"},
  };
  const auto& list = m.obs.clusters[1]->observation_list;
  const g3::Observation* observation[] = {list[1].get(), list[2].get(), list[3].get(),
                                          list[0].get()};
  ASSERT_EQ(m.set_aside_obs.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(expected[i].kind);
    EXPECT_EQ(m.set_aside_obs[i].observation, observation[i]);
    EXPECT_EQ(m.set_aside_obs[i].reason, expected[i].reason);
    EXPECT_STREQ(g3::set_aside_text(expected[i].reason), expected[i].text);
  }

  // The zenith angle: 0.0005 mm from the vertical (to the rounding of
  // geocentric coordinates, 1e-9 m); the distance: 111.8 m - 113.58 m.
  ASSERT_EQ(m.rejected_obs.size(), 2u);
  EXPECT_EQ(m.rejected_obs.front().criterion, g3::Model::Rejected::no_horizontal_distance);
  EXPECT_NEAR(m.rejected_obs.front().data[0], 0.0005, 1e-5);
  EXPECT_EQ(m.rejected_obs.back().criterion, g3::Model::Rejected::rhs);
  EXPECT_NEAR(m.rejected_obs.back().data[0],
              (111.8 - std::sqrt(100 * 100 + 50 * 50 + 20 * 20)) * 1000, 1e-3);
  const std::string text = out.str();
  EXPECT_NE(text.find("<reason>vertical</reason>\n<zenith> <from>B</from> <to>T</to>"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("<flt>0.00050</flt>"), std::string::npos) << text;
  EXPECT_EQ(text.find("unknown"), std::string::npos);
}

// A fixed; B and C free, placed by the vectors A-B and A-C and adjusted with
// B-C, whose dz disagrees by 4 mm (4 mm^2 per component): the adjustment
// moves B and C. B has a geoid undulation and deflections of the vertical
// (10" and -5"), so that its plumb line leaves its ellipsoid normal. The
// observations `obs` follow in their own obs element.
std::string network_with(const std::string& obs) {
  return "<zef-kelo-data><g3-model>\n"
         "<point><id>A</id><x>4000000</x><y>1000000</y><z>4850000</z>"
         "<fixed><n/><e/><u/></fixed></point>\n"
         "<point><id>B</id><x>4000100</x><y>1000050</y><z>4849980</z><geoid>45</geoid>"
         "<db>10</db><dl>-5</dl><free><n/><e/><u/></free></point>\n"
         "<point><id>C</id><x>4000130</x><y>999990</y><z>4849990</z>"
         "<free><n/><e/><u/></free></point>\n"
         "<obs><vector><from>A</from><to>B</to><dx>100</dx><dy>50</dy><dz>-20</dz></vector>"
         "<vector><from>A</from><to>C</to><dx>130</dx><dy>-10</dy><dz>-10</dz></vector>"
         "<vector><from>B</from><to>C</to><dx>30</dx><dy>-60</dy><dz>10.004</dz></vector>"
         "<cov-mat><dim>9</dim><band>0</band><flt>4</flt><flt>4</flt><flt>4</flt><flt>4</flt>"
         "<flt>4</flt><flt>4</flt><flt>4</flt><flt>4</flt><flt>4</flt></cov-mat></obs>\n" +
         (obs.empty() ? "" : "<obs>" + obs + "</obs>\n") + "</g3-model></zef-kelo-data>";
}

// An observation from a point to itself moves no point. A vector or a
// height difference depends on the point's position by the difference of
// two equal derivatives: its row holds zeros, and its whole misclosure is
// its residual. A distance, zenith angle, azimuth or angle has no meaning
// between a point and itself (a length or a bearing along a line of no
// length or along the vertical): it is set aside with its reason. Heights
// and observed coordinates name one point only.
TEST(G3HostileInput, AnObservationFromAPointToItselfMovesNoPoint) {
  const std::string cov3 =
      "<cov-mat><dim>3</dim><band>0</band><flt>4</flt><flt>4</flt><flt>4</flt></cov-mat>";
  struct Case {
    const char* name;
    std::string obs;
    bool set_aside;
    // Kept: the residuals (mm) of its rows, computed minus observed, and
    // what it adds to the sum of squares; its computed value is 0, as both
    // ends are one point at one height.
    double residual[3];
    double added_squares;
  };
  const Case cases[] = {
      // Residual -100 mm, variance 4 mm^2: 100^2 / 4.
      {"vector B-B",
       "<vector><from>B</from><to>B</to><dx>0.1</dx><dy>0</dy><dz>0</dz></vector>" + cov3,
       false,
       {-100, 0, 0},
       2500},
      // Residual -200 mm, variance 2^2 mm^2: 200^2 / 4.
      {"hdiff B-B",
       "<hdiff><from>B</from><to>B</to><val>0.2</val><stdev>2</stdev></hdiff>",
       false,
       {-200, 0, 0},
       10000},
      {"distance B-B raised",
       "<distance><from>B</from><to>B</to><val>1.5</val><stdev>2</stdev><to-dh>1.5</to-dh>"
       "</distance>",
       true,
       {},
       0},
      {"distance B-B",
       "<distance><from>B</from><to>B</to><val>0.001</val><stdev>2</stdev></distance>",
       true,
       {},
       0},
      // The plumb line leaves the normal by 11": the target 1.5 m up it lies
      // 0.08 mm off the stand point's vertical line in its frame.
      {"zenith B-B raised",
       "<zenith><from>B</from><to>B</to><val>0</val><stdev>10</stdev><to-dh>1.5</to-dh></zenith>",
       true,
       {},
       0},
      {"azimuth B-B",
       "<azimuth><from>B</from><to>B</to><val>50</val><stdev>10</stdev><to-dh>1.5</to-dh>"
       "</azimuth>",
       true,
       {},
       0},
      {"angle at B from B",
       "<angle><from>B</from><left>B</left><right>C</right><val>50</val><stdev>10</stdev></angle>",
       true,
       {},
       0},
      {"angle at B to B",
       "<angle><from>B</from><left>C</left><right>B</right><val>50</val><stdev>10</stdev></angle>",
       true,
       {},
       0},
      {"angle at A from B to B",
       "<angle><from>A</from><left>B</left><right>B</right><val>0</val><stdev>10</stdev></angle>",
       true,
       {},
       0},
  };
  for (Adj::algorithm solver : {Adj::envelope, Adj::gso, Adj::svd, Adj::cholesky}) {
    Items without_it;
    results_of(without_it, network_with(""), solver);
    g3::Model& reference = *only_model(without_it);
    // The misclosure of 4 mm moves C's Z by about 4/3 mm from where the
    // vector A-C placed it: the reference moves.
    EXPECT_GT(std::abs(reference.points->find("C")->Z.correction()), 1e-3);

    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", solver " + std::to_string(solver));
      Items items;
      results_of(items, network_with(c.obs), solver);
      g3::Model& m = *only_model(items);
      for (const char* name : {"A", "B", "C"}) {
        const g3::Point& p = *m.points->find(name);
        const g3::Point& q = *reference.points->find(name);
        EXPECT_NEAR(p.X(), q.X(), 1e-9) << name;
        EXPECT_NEAR(p.Y(), q.Y(), 1e-9) << name;
        EXPECT_NEAR(p.Z(), q.Z(), 1e-9) << name;
      }
      const g3::Observation& obs = *m.obs.clusters[1]->observation_list[0];
      if (c.set_aside) {
        ASSERT_EQ(m.set_aside_obs.size(), 1u);
        EXPECT_EQ(m.set_aside_obs[0].observation, &obs);
        EXPECT_EQ(m.set_aside_obs[0].reason, g3::SetAsideReason::same_point);
        EXPECT_EQ(m.dm_rows, 9);
        EXPECT_NEAR(m.adj->rtr(), reference.adj->rtr(), 1e-9);
        continue;
      }
      EXPECT_TRUE(m.set_aside_obs.empty());
      ASSERT_EQ(m.dm_rows, 9 + obs.dimension());
      const SparseMatrix<>& a = *m.adj_input()->mat();
      for (int k = 0; k < obs.dimension(); ++k) {
        // Duplicated columns count as their sum.
        std::vector<double> sum(static_cast<std::size_t>(m.dm_cols) + 1, 0.0);
        for (const auto e : a.row(10 + k)) sum[static_cast<std::size_t>(e.column)] += e.value;
        for (double coefficient : sum) EXPECT_EQ(coefficient, 0.0) << "row " << 10 + k;
        EXPECT_NEAR(m.adj->r()(10 + k), c.residual[k], 1e-9) << "row " << 10 + k;
      }
      EXPECT_NEAR(m.adj->rtr(), reference.adj->rtr() + c.added_squares, 1e-6);
    }
  }
}

// The network of a vector A-B that places B exactly and a vector B-B that
// observes 0.1 m in dx (4 mm^2 per component). B stays where A-B puts it,
// at X 4000300; the B-B vector computes 0, so its dx residual is -100 mm,
// and the sum of squares 100^2 / 4 = 2500 over 6 - 3 = 3 degrees of
// freedom: m0 = sqrt(2500 / 3) = 28.868 mm, so that A-B's adjusted dx has
// the deviation 2 m0 = 57.735 mm. The B-B vector's adjusted value is 0 and
// its row says nothing of B: its adjusted deviation is 0.
TEST(G3HostileInput, AVectorFromAPointToItselfIsAllResidual) {
  const std::string document =
      "<?xml version=\"1.0\"?>\n<zef-kelo-data>\n<g3-model>\n"
      "<point><id>A</id><x>4000000</x><y>1000000</y><z>4850000</z>"
      "<fixed><n/><e/><u/></fixed></point>\n"
      "<point><id>B</id><x>4000300</x><y>1000000</y><z>4850000</z>"
      "<free><n/><e/><u/></free></point>\n"
      "<obs><vector><from>A</from><to>B</to><dx>300</dx><dy>0</dy><dz>0</dz></vector>\n"
      "<cov-mat><dim>3</dim><band>0</band><flt>4</flt><flt>4</flt><flt>4</flt></cov-mat></obs>\n"
      "<obs><vector><from>B</from><to>B</to><dx>0.1</dx><dy>0</dy><dz>0</dz></vector>\n"
      "<cov-mat><dim>3</dim><band>0</band><flt>4</flt><flt>4</flt><flt>4</flt></cov-mat></obs>\n"
      "</g3-model>\n</zef-kelo-data>\n";
  for (Adj::algorithm solver : {Adj::envelope, Adj::gso, Adj::svd, Adj::cholesky}) {
    SCOPED_TRACE("solver " + std::to_string(solver));
    Items items;
    const std::string text = results_of(items, document, solver);
    g3::Model& m = *only_model(items);
    EXPECT_NEAR(m.adj->rtr(), 2500, 1e-6);
    EXPECT_EQ(m.redundancy, 3);
    const g3::Point& b = *m.points->find("B");
    EXPECT_NEAR(b.X(), 4000300, 1e-9);
    EXPECT_NEAR(b.Y(), 1000000, 1e-9);
    EXPECT_NEAR(b.Z(), 4850000, 1e-9);
    for (const char* written : {"<sum-of-squares>        2.50000e+03 </sum-of-squares>",
                                "<x-adjusted  >      4000300.00000 </x-adjusted>",
                                "<dx-residual>      0.00000 </dx-residual>\n"
                                "        <dx-adjusted>    300.00000 </dx-adjusted>",
                                "<dx-stdev-adj>  57.735 </dx-stdev-adj>",
                                "<dx-residual>     -0.10000 </dx-residual>\n"
                                "        <dx-adjusted>      0.00000 </dx-adjusted>",
                                "<dx-stdev-adj>   0.000 </dx-stdev-adj>"})
      EXPECT_NE(text.find(written), std::string::npos) << written << "\n" << text;
  }
}

// A covariance that no solver can decompose ends the adjustment with a text
// that names the first observation of its cluster, whatever the solver.
TEST(G3HostileInput, ACovarianceNotPositiveDefiniteNamesItsCluster) {
  const std::string text = std::string(g3::error_text::covariance_not_positive_definite) + ": ";
  struct Case {
    const char* name;
    std::string obs;
    std::string named;
  };
  const Case cases[] = {
      // Correlation 2 between two distances: indefinite.
      {"correlation 2",
       distance("113.58", "") +
           "<distance><from>B</from><to>A</to><val>113.58</val></distance>"
           "<cov-mat><dim>2</dim><band>1</band><flt>1</flt><flt>2</flt><flt>1</flt></cov-mat>",
       R"(distance from="A" to="B")"},
      // Every element 1e-300 mm^2: rank 1, whatever the scale.
      {"vector of 1e-300 throughout",
       "<vector><from>A</from><to>B</to><dx>100</dx><dy>50</dy><dz>-20</dz></vector>"
       "<cov-mat><dim>3</dim><band>2</band><flt>1e-300</flt><flt>1e-300</flt><flt>1e-300</flt>"
       "<flt>1e-300</flt><flt>1e-300</flt><flt>1e-300</flt></cov-mat>",
       R"(vector from="A" to="B")"},
  };
  for (const Case& c : cases)
    for (Adj::algorithm solver : {Adj::envelope, Adj::gso, Adj::svd, Adj::cholesky}) {
      SCOPED_TRACE(std::string(c.name) + ", solver " + std::to_string(solver));
      Items items;
      ASSERT_EQ(read(items, model_document(c.obs)).message, "");
      g3::Model& m = *only_model(items);
      m.adj->set_algorithm(solver);
      std::ostringstream out;
      expect_throw<Exception::string>([&] { m.write_xml_adjustment_results(out); }, text + c.named);
      EXPECT_EQ(m.failure_context(), "");
      EXPECT_FALSE(m.check_adjustment());
    }
}

// A variance that division by the a priori variance carries below the
// normal numbers (1e-300 mm^2 / 1e16 mm^2 is 1e-316) has lost its digits:
// the adjustment ends with a text that names its cluster, whatever the
// solver. 1e-300 / 1e6 (1e-306) is still normal and adjusts.
TEST(G3HostileInput, AVarianceThatUnderflowsOnceDividedNamesItsCluster) {
  const std::string text = std::string(g3::error_text::apriori_sd_out_of_scale) + ": ";
  const std::string tiny_vector =
      "<vector><from>A</from><to>B</to><dx>100.01</dx><dy>50</dy><dz>-20</dz></vector>"
      "<cov-mat><dim>3</dim><band>0</band><flt>4</flt><flt>1e-300</flt><flt>4</flt></cov-mat>";
  const auto constants = [](const char* sd) {
    return std::string("<constants><apriori-standard-deviation>") + sd +
           "</apriori-standard-deviation></constants>";
  };
  for (Adj::algorithm solver : {Adj::envelope, Adj::gso, Adj::svd, Adj::cholesky}) {
    SCOPED_TRACE("solver " + std::to_string(solver));
    Items items;
    ASSERT_EQ(read(items, model_document(tiny_vector, constants("1e8"))).message, "");
    g3::Model& m = *only_model(items);
    m.adj->set_algorithm(solver);
    std::ostringstream out;
    expect_throw<Exception::string>([&] { m.write_xml_adjustment_results(out); },
                                    text + R"(vector from="A" to="B")");
    EXPECT_FALSE(m.check_adjustment());

    Items normal;
    ASSERT_EQ(read(normal, model_document(tiny_vector, constants("1e3"))).message, "");
    g3::Model& n = *only_model(normal);
    n.adj->set_algorithm(solver);
    std::ostringstream written;
    EXPECT_NO_THROW(n.write_xml_adjustment_results(written));
  }
}

// A failure that concerns no single observation leaves no context.
TEST(G3HostileInput, NothingToAdjustNamesNoObservation) {
  Items none;
  ASSERT_EQ(read(none,
                 "<zef-kelo-data><g3-model><point><id>A</id></point></g3-model>"
                 "</zef-kelo-data>")
                .message,
            "");
  EXPECT_THROW(only_model(none)->update_adjustment(), Exception::string);
  EXPECT_EQ(only_model(none)->failure_context(), "");
}

// Constants that make the arithmetic meaningless are refused: by the model's
// setters, and by the reader with the line of the element.
TEST(G3HostileInput, MeaninglessConstantsAreRefused) {
  const double inf = std::numeric_limits<double>::infinity(),
               nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double value;
    bool sd_usable, tol_usable;
  };
  // 1e-160 squared (1e-320) is below the least normal number 2.2e-308,
  // 1e155 squared above the largest 1.8e308; 1e-150 and 1e150 are inside.
  const Case cases[] = {{1, true, true},       {1e-150, true, true},  {1e150, true, true},
                        {1e-160, false, true}, {1e-200, false, true}, {1e155, false, true},
                        {0, false, true},      {-1, false, false},    {inf, false, true},
                        {nan, false, false},   {-inf, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    g3::Model m;
    EXPECT_EQ(g3::Model::usable_apriori_sd(c.value), c.sd_usable);
    EXPECT_EQ(g3::Model::usable_tol_abs(c.value), c.tol_usable);
    if (c.sd_usable) {
      m.set_apriori_sd(c.value);
      EXPECT_EQ(m.apriori_sd, c.value);
    } else {
      EXPECT_THROW(m.set_apriori_sd(c.value), Exception::string);
      EXPECT_EQ(m.apriori_sd, 1.0);
    }
    if (c.tol_usable) {
      m.set_tol_abs(c.value);
      EXPECT_EQ(m.tol_abs, c.value);
    } else {
      EXPECT_THROW(m.set_tol_abs(c.value), Exception::string);
      EXPECT_EQ(m.tol_abs, 1000.0);
    }
  }

  const struct {
    const char* constants;
    const char* message;
  } documents[] = {
      {"<apriori-standard-deviation>1e-200</apriori-standard-deviation>",
       data_text::bad_apriori_sd},
      {"<apriori-standard-deviation>1e200</apriori-standard-deviation>", data_text::bad_apriori_sd},
      {"<tol-abs>-1</tol-abs>", data_text::bad_tol_abs},
  };
  for (const auto& d : documents) {
    Items items;
    const data_test::ParseError e =
        read(items, model_document(distance("112"),
                                   std::string("<constants>\n") + d.constants + "</constants>\n"));
    EXPECT_EQ(e.message, d.message) << d.constants;
    EXPECT_EQ(e.line, 3) << d.constants;
  }
}

// P 1000 m straight above A in geocentric Z, measured from A by two
// distances (3 mm) only: its position across the line is undetermined (the
// defect 2), and the minimum-norm solution has no variance there, which
// rounding may leave below zero. Along the line the variance is that of the
// mean of the two, 9/2 mm^2, times m0^2 = (2.5^2 + 2.5^2) / 9 with
// redundancy 2 - 3 + 2 = 1: 6.25 mm^2. A free network whose constrained
// points take up its defect leaves nothing undetermined.
TEST(G3HostileInput, ADefectLeavesNoNegativeVariance) {
  const std::string defect =
      "<zef-kelo-data><g3-model>\n"
      "<point><id>A</id><x>4000000</x><y>1000000</y><z>4850000</z>"
      "<fixed><n/><e/><u/></fixed></point>\n"
      "<point><id>P</id><x>4000000</x><y>1000000</y><z>4851000</z>"
      "<free><n/><e/><u/></free></point>\n"
      "<obs><distance><from>A</from><to>P</to><val>1000.003</val><stdev>3</stdev></distance>"
      "<distance><from>A</from><to>P</to><val>999.998</val><stdev>3</stdev></distance></obs>\n"
      "</g3-model></zef-kelo-data>";
  for (Adj::algorithm solver : {Adj::envelope, Adj::gso, Adj::svd, Adj::cholesky}) {
    SCOPED_TRACE("solver " + std::to_string(solver));
    Items items;
    ASSERT_EQ(read(items, defect).message, "");
    g3::Model& m = *only_model(items);
    m.adj->set_algorithm(solver);
    std::ostringstream out;
    m.write_xml_adjustment_results(out);
    EXPECT_EQ(m.adj->defect(), 2);
    const std::vector<const g3::Point*> undetermined = m.undetermined_points();
    ASSERT_EQ(undetermined.size(), 1u);
    EXPECT_EQ(undetermined[0]->name, "P");

    const g3::Point& p = *m.points->find("P");
    EXPECT_NEAR(p.czz, 6.25, 1e-9);
    const std::string text = out.str();
    for (const char* variance : {"cnn", "cee", "cuu", "cxx", "cyy", "czz", "stdev-adj"}) {
      const std::string tag = std::string("<") + variance + ">";
      int seen = 0;
      for (auto at = text.find(tag); at != std::string::npos; at = text.find(tag, at + 1), ++seen)
        EXPECT_GE(std::stod(text.substr(at + tag.size())), 0.0) << variance;
      EXPECT_GT(seen, 0) << variance;
    }
    for (int i = 1; i <= m.dm_cols; ++i) EXPECT_GE(m.cov_xx(i, i), 0.0);
  }

  // Two constrained points and the vector between them: defect 3, taken up
  // by the minimum-norm condition over the constrained points.
  const std::string free_network =
      "<zef-kelo-data><g3-model>\n"
      "<point><id>A</id><x>4000000</x><y>1000000</y><z>4850000</z>"
      "<constr><n/><e/><u/></constr></point>\n"
      "<point><id>B</id><x>4000100</x><y>1000050</y><z>4849980</z>"
      "<constr><n/><e/><u/></constr></point>\n"
      "<obs><vector><from>A</from><to>B</to><dx>100.002</dx><dy>50.001</dy><dz>-20</dz></vector>"
      "<cov-mat><dim>3</dim><band>0</band><flt>4</flt><flt>4</flt><flt>4</flt></cov-mat></obs>\n"
      "</g3-model></zef-kelo-data>";
  Items items;
  ASSERT_EQ(read(items, free_network).message, "");
  g3::Model& m = *only_model(items);
  m.update_adjustment();
  EXPECT_EQ(m.adj->defect(), 3);
  EXPECT_TRUE(m.undetermined_points().empty());
}

// The rule of a variance that rounding moved below zero. The band is the
// square root of the machine epsilon times the scale, 2^-26 * 10 mm^2 =
// 1.49e-7 mm^2 for a scale of 10 mm^2, the share below which the solvers
// count a pivot as zero.
TEST(G3HostileInput, OnlyRoundingBelowZeroIsAZeroVariance) {
  const double inf = std::numeric_limits<double>::infinity(),
               nan = std::numeric_limits<double>::quiet_NaN();
  const double band = std::sqrt(std::numeric_limits<double>::epsilon()) * 10;
  struct Case {
    const char* name;
    double variance, scale;
    std::optional<double> expected;  // nullopt: refused
  };
  const Case cases[] = {
      {"positive", 3.5, 10, 3.5},
      {"positive below the band", 1e-300, 10, 1e-300},
      {"zero", 0.0, 10, 0.0},
      {"negative zero", -0.0, 10, 0.0},
      {"just inside the band", -0.99 * band, 10, 0.0},
      {"at the band", -band, 10, 0.0},
      {"just outside the band", -1.01 * band, 10, std::nullopt},
      {"a fault of -5 mm^2", -5, 10, std::nullopt},
      // A minimum-norm solution's undetermined direction, as the solvers
      // leave it.
      {"rounding of a defect", -8.85e-16, 3.65, 0.0},
      // Nothing above zero in the matrix: no rounding to forgive.
      {"a scale of zero", -1e-300, 0, std::nullopt},
      // The writer refuses what is not a finite number.
      {"not a number", nan, 10, nan},
      {"infinite", inf, 10, inf},
      {"an infinite scale", -1, inf, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<double> v = g3::rounded_variance(c.variance, c.scale);
    ASSERT_EQ(v.has_value(), c.expected.has_value());
    if (!v) continue;
    if (std::isnan(*c.expected)) {
      EXPECT_TRUE(std::isnan(*v));
    } else {
      EXPECT_EQ(*v, *c.expected);
      EXPECT_FALSE(std::signbit(*v));
    }
  }
}

// A variance far below zero ends the writing with the point or observation
// that holds it, the stream untouched, as a number that is not finite does.
// A variance factor below zero (a fault that no solver gives) makes every
// variance of the minimal network A-B (4 mm^2) negative.
TEST(G3HostileInput, AVarianceFarBelowZeroEndsTheWriting) {
  const std::string negative = std::string(g3::error_text::negative_variance) + ": ";
  Items items;
  ASSERT_EQ(read(items, model_document(distance("113.58"))).message, "");
  g3::Model& m = *only_model(items);
  m.update_adjustment();
  m.variance_factor = -1;
  std::ostringstream out;
  try {
    m.write_xml_adjustment_results(out);
    ADD_FAILURE() << out.str();
  } catch (const Exception::string& e) {
    EXPECT_EQ(e.text, negative + R"(point id="B")");
  }
  EXPECT_EQ(out.str(), "");
  // B's unknowns are 1 to 3; rows 1 to 3 the vector's, row 4 the distance's.
  const auto refused = [](const std::function<void()>& call) {
    try {
      call();
    } catch (const Exception::string& e) {
      return e.text;
    }
    return std::string();
  };
  EXPECT_EQ(refused([&m] { m.cov_xx(3, 3); }), negative + R"(point id="B")");
  EXPECT_EQ(refused([&m] { m.cov_bb(3, 3); }), negative + R"(vector from="A" to="B")");
  EXPECT_EQ(refused([&m] { m.cov_bb(4, 4); }), negative + R"(distance from="A" to="B")");
  // A covariance may have either sign.
  EXPECT_EQ(m.cov_xx(1, 2), -m.adj->q_xx(1, 2));

  // A point's geocentric variances, from the local ones that a host set: at
  // latitude and longitude 0, X is up, Y east and Z north.
  g3::Point& p = *m.points->find("B");
  p.set_blh(0, 0, 0);
  p.cne = p.cnu = p.ceu = 0;
  p.cuu = 1000, p.cee = 10;
  p.cnn = -1e-9;  // within 1.5e-8 * 1000 mm^2
  p.set_cov_xyz();
  EXPECT_EQ(p.czz, 0.0);
  EXPECT_EQ(p.cxx, 1000.0);
  EXPECT_EQ(p.cyy, 10.0);
  p.cnn = -1e-4;
  EXPECT_EQ(refused([&p] { p.set_cov_xyz(); }), negative + R"(point id="B")");
}

}  // namespace
}  // namespace ZEF_kelo
