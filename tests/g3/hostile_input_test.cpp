// Data documents of the global model that read without error but hold absurd
// values or observations that cannot enter the adjustment: each ends with
// an error that names the observation, or is set aside with its reason.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "g3/data_texts.h"
#include "g3/error_texts.h"
#include "g3/model.h"
#include "g3/set_aside.h"
#include "numerics/core/exception.h"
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

// A covariance that the solver refuses carries the solver's text; the model
// names the first observation of the cluster that holds it.
TEST(G3HostileInput, FailureContextNamesTheCluster) {
  // Correlation 2 between two distances: not positive definite.
  const std::string obs =
      distance("113.58", "") +
      "<distance><from>B</from><to>A</to><val>113.58</val></distance>"
      "<cov-mat><dim>2</dim><band>1</band><flt>1</flt><flt>2</flt><flt>1</flt></cov-mat>";
  Items items;
  ASSERT_EQ(read(items, model_document(obs)).message, "");
  g3::Model& m = *only_model(items);
  std::ostringstream out;
  EXPECT_THROW(m.write_xml_adjustment_results(out), Exception::matvec);
  EXPECT_EQ(m.failure_context(), R"(distance from="A" to="B")");

  // Nothing to adjust concerns no single observation.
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

}  // namespace
}  // namespace ZEF_kelo
