// kelo-adjust run as a program on data documents of the global model that
// cannot be adjusted: the exit status, the error document naming the model
// and the observation, and the observations set aside on standard error.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/tools/kelo-adjust/program_run.h"

namespace {

using G3Run = kelo_test::ProgramRun;

// Runs kelo-adjust on the document in a folder of its own.
G3Run adjust(const std::string& document) { return kelo_test::run_kelo_adjust(document); }

// A fixed at the given position, B free near it, the vector A-B and the
// further observations `obs` in their own obs element; one element per line.
std::string model(const std::string& obs, const std::string& a_xyz =
                                              "<x>4000000</x>"
                                              "<y>1000000</y><z>4850000</z>") {
  return "<g3-model>\n<point><id>A</id>" + a_xyz +
         "<fixed><n/><e/><u/></fixed></point>\n"
         "<point><id>B</id><x>4000100</x><y>1000050</y><z>4849980</z>"
         "<free><n/><e/><u/></free></point>\n"
         "<obs><vector><from>A</from><to>B</to><dx>100</dx><dy>50</dy><dz>-20</dz></vector>\n"
         "<cov-mat><dim>3</dim><band>0</band><flt>4</flt><flt>4</flt><flt>4</flt></cov-mat></obs>\n"
         "<obs>" +
         obs + "</obs>\n</g3-model>\n";
}

const std::string sound = model(
    "<distance><from>A</from><to>B</to><val>113.58</val><stdev>2</stdev></distance>"
    "<distance><from>A</from><to>X</to><val>5</val><stdev>2</stdev></distance>");

// The model with a tol-abs that rejects nothing finite, on its first line.
std::string with_tol_abs_1e308(std::string model) {
  return model.insert(model.find('\n'), "<constants><tol-abs>1e308</tol-abs></constants>");
}

std::string document(const std::string& models) {
  return "<?xml version=\"1.0\"?>\n<zef-kelo-data>\n" + models + "</zef-kelo-data>\n";
}

// The text of an error document's description as standard error has it.
std::string unescaped(std::string text) {
  const std::pair<const char*, const char*> entities[] = {
      {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&amp;", "&"}};
  for (const auto& [entity, character] : entities)
    for (std::size_t at = text.find(entity); at != std::string::npos;
         at = text.find(entity, at + 1))
      text.replace(at, std::string(entity).size(), character);
  return text;
}

bool holds_non_finite(const std::string& text) {
  return text.find("nan") != std::string::npos || text.find("inf") != std::string::npos;
}

TEST(KeloAdjustG3, ErrorsNameTheModelAndTheObservation) {
  struct Case {
    const char* name;
    std::string document;
    const char* category;
    // The descriptions of the error document, in order.
    std::vector<std::string> descriptions;
    int line;  // of the error document; 0: none
  };
  const std::string second = "while working on: g3-model 2 at line 10";
  // A reader's error names the model that it is in, as the adjustment does.
  const std::string first = "while working on: g3-model 1 at line 3";
  const Case cases[] = {
      // The second model begins on line 10 (the first takes lines 3 to 9).
      {"distance 1e307",
       document(sound + model("<distance><from>A</from><to>B</to><val>1e307</val><stdev>2</stdev>"
                              "</distance>")),
       "adjustment",
       {"absolute term or coefficient of the project equation is not a finite number; observed "
        "value too large: distance from=\"A\" to=\"B\"",
        second},
       0},
      {"vector 1e307",
       document(sound + model("<vector><from>A</from><to>B</to><dx>1e307</dx><dy>50</dy>"
                              "<dz>-20</dz></vector><cov-mat><dim>3</dim><band>0</band>"
                              "<flt>4</flt><flt>4</flt><flt>4</flt></cov-mat>")),
       "adjustment",
       {"absolute term or coefficient of the project equation is not a finite number; observed "
        "value too large: vector from=\"A\" to=\"B\"",
        second},
       0},
      {"point at 1e300",
       document(sound +
                model("<distance><from>A</from><to>B</to><val>112</val><stdev>2</stdev></distance>",
                      "<x>1e300</x><y>1e300</y><z>1e300</z>")),
       "adjustment",
       {"absolute term or coefficient of the project equation is not a finite number: distance "
        "from=\"A\" to=\"B\"",
        second},
       0},
      // Finite unknowns and sum of squares, a covariance of B that is not
      // (the misclosure 4.5e154 mm, worked in the g3 hostile-input tests).
      {"covariance 1e308",
       document(sound + with_tol_abs_1e308(model("<distance><from>A</from><to>B</to>"
                                                 "<val>4.5e151</val><stdev>3</stdev></distance>"))),
       "adjustment",
       {"result is not a finite number: point id=\"B\"", second},
       0},
      {"not positive definite",
       document(sound + model("<distance><from>A</from><to>B</to><val>113.58</val></distance>"
                              "<distance><from>B</from><to>A</to><val>113.58</val></distance>"
                              "<cov-mat><dim>2</dim><band>1</band><flt>1</flt><flt>2</flt>"
                              "<flt>1</flt></cov-mat>")),
       "adjustment",
       {"covariance is not positive definite: distance from=\"A\" to=\"B\"", second},
       0},
      {"nothing to adjust",
       document(sound + "<g3-model>\n<point><id>A</id></point>\n</g3-model>\n"),
       "adjustment",
       {"No parameters and/or observations", second},
       0},
      {"distance without val",
       document("<g3-model>\n<obs><distance><from>A</from><to>B</to>\n</distance>"
                "</obs></g3-model>"),
       "input",
       {"element &lt;distance&gt; ends before its required children; expected &lt;val&gt;", first},
       5},
      {"point without z",
       document("<g3-model>\n<point><id>A</id><x>1</x><y>2</y></point></g3-model>"),
       "input",
       {"element &lt;point&gt; ends before its required children; expected &lt;z&gt;", first},
       4},
      {"apriori sd 1e-200",
       document("<g3-model>\n<constants>\n<apriori-standard-deviation>1e-200"
                "</apriori-standard-deviation></constants></g3-model>"),
       "input",
       {"bad &lt;apriori-standard-deviation&gt;", first},
       5},
      {"negative tol-abs",
       document("<g3-model>\n<constants><tol-abs>-1</tol-abs></constants></g3-model>"),
       "input",
       {"bad &lt;tol-abs&gt;", first},
       4},
      // Refused as a zero one is, where the obs element ends.
      {"negative stdev",
       document(sound + model("<distance><from>A</from><to>B</to><val>113.58</val>\n"
                              "<stdev>-3</stdev></distance>\n")),
       "input",
       {"zero or negative variance", second},
       17},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const G3Run run = adjust(c.document);
    EXPECT_EQ(run.status, 1) << run.errors;
    EXPECT_FALSE(holds_non_finite(run.output)) << run.output;
    // The reader's own "### " form goes: the program's name, the file and
    // the line stand before its texts.
    EXPECT_EQ(run.output.find("###"), std::string::npos) << run.output;
    EXPECT_EQ(run.errors.find("###"), std::string::npos) << run.errors;
    EXPECT_NE(run.output.find(std::string("<error category=\"") + c.category + "\">"),
              std::string::npos)
        << run.output;
    std::string descriptions;
    for (const std::string& d : c.descriptions)
      descriptions += "<description>" + d + "</description>\n";
    EXPECT_NE(run.output.find(descriptions), std::string::npos) << run.output;
    const bool has_line = run.output.find("<lineNumber>") != std::string::npos;
    EXPECT_EQ(has_line, c.line != 0) << run.output;
    if (c.line != 0) {
      EXPECT_NE(run.output.find("<lineNumber>" + std::to_string(c.line) + "</lineNumber>"),
                std::string::npos)
          << run.output;
      // Standard error places it as FILE:LINE, as every message of the
      // program, and names the model.
      EXPECT_NE(run.errors.find("kelo-adjust: in.xml:" + std::to_string(c.line) + ": " +
                                unescaped(c.descriptions.front()) + "\n"),
                std::string::npos)
          << run.errors;
      EXPECT_NE(run.errors.find("kelo-adjust: " + c.descriptions.back() + "\n"), std::string::npos)
          << run.errors;
    }
  }
}

// The observations set aside, each with its model and reason, whether the
// models are adjusted or one of them fails.
TEST(KeloAdjustG3, ListsTheObservationsSetAside) {
  const std::string set_aside =
      "kelo-adjust: set aside: g3-model 1 at line 3: distance from=\"A\" to=\"X\": a point it "
      "names is missing, unused or has no position\n";
  const G3Run run = adjust(document(sound));
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(run.errors, set_aside);
  EXPECT_FALSE(holds_non_finite(run.output)) << run.output;

  const std::string rejected = model(
      "<distance><from>A</from><to>B</to><val>111.8</val></distance>"
      "<height><id>B</id><val>300</val></height>"
      "<cov-mat><dim>2</dim><band>0</band><flt>4</flt><flt>4</flt></cov-mat>");
  const G3Run two = adjust(document(sound + rejected));
  EXPECT_EQ(two.status, 0) << two.errors;
  EXPECT_EQ(two.errors,
            set_aside +
                "kelo-adjust: set aside: g3-model 2 at line 10: height id=\"B\": a point it "
                "names has no geoid undulation\n"
                "kelo-adjust: set aside: g3-model 2 at line 10: distance from=\"A\" to=\"B\": its "
                "absolute term exceeds tol-abs\n");

  const G3Run failed = adjust(
      document(sound + model("<distance><from>A</from><to>B</to><val>1e307</val><stdev>2</stdev>"
                             "</distance>")));
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(failed.errors.find(set_aside), 0u) << failed.errors;
}

// A free point that two distances from a fixed one leave undetermined
// across their line: the results are written, with no negative variance,
// and standard error names the defect and the point.
TEST(KeloAdjustG3, SaysWhichPointsADefectLeavesUndetermined) {
  const G3Run run = adjust(document(
      "<g3-model>\n"
      "<point><id>A</id><x>4000000</x><y>1000000</y><z>4850000</z><fixed><n/><e/><u/></fixed>"
      "</point>\n"
      "<point><id>P</id><x>4000000</x><y>1000000</y><z>4851000</z><free><n/><e/><u/></free>"
      "</point>\n"
      "<obs><distance><from>A</from><to>P</to><val>1000.003</val><stdev>3</stdev></distance>"
      "<distance><from>A</from><to>P</to><val>999.998</val><stdev>3</stdev></distance></obs>\n"
      "</g3-model>\n"));
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(run.errors,
            "kelo-adjust: g3-model 1 at line 3: the model has a defect of 2; the observations "
            "leave undetermined: point id=\"P\"\n");
  EXPECT_NE(run.output.find("<defect>        2 </defect>"), std::string::npos) << run.output;
  EXPECT_FALSE(holds_non_finite(run.output)) << run.output;
  for (const char* variance : {"<cxx> ", "<cyy> ", "<czz> ", "<cnn> ", "<cee> ", "<cuu> "})
    EXPECT_EQ(run.output.find(std::string(variance) + "-"), std::string::npos) << run.output;
}

}  // namespace
