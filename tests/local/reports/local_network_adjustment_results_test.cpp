/*
 * Tests the reader that fills a LocalNetworkAdjustmentResults record from an XML results document.
 * One test reads a complete fixture and checks every field; another feeds documents cut short at a
 * fault and checks the thrown parser exception's text, code and, where given, line. Further tests
 * cover a document that holds only an error record, the order and content freedoms the reader
 * accepts, and end tags that arrive after an error. Each test parses a string with the shared read
 * helper into a fresh record; root supplies the opening root tag that most documents start from.
 */
#include "local/reports/local_network_adjustment_results.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "local/reports/results_texts.h"
#include "tests/data/results_network.h"
#include "tests/local/reports/read_results.h"

namespace ZEF_kelo {
namespace {

using test_reports::read;
using test_reports::root;
using Data = LocalNetworkAdjustmentResultsData;

TEST(ResultsReader, ReadsEveryFieldOfAResultsDocument) {
  LocalNetworkAdjustmentResults r;
  read(r, test_data::results_network_document());

  // An invalid error record marks an ordinary results document; the error-document test below
  // shows the valid case.
  EXPECT_FALSE(r.xmlerror.isValid());
  // Whole content, entities resolved, inner line end and blanks kept.
  EXPECT_EQ(r.description, "Network <North> & \"South\"\n  second line ");

  const Data::NetworkGeneralParameters& g = r.network_general_parameters;
  EXPECT_EQ(g.version, "2.15");
  EXPECT_EQ(g.algorithm, "envelope");
  EXPECT_EQ(g.compiler, "GNU 13.2.0");
  EXPECT_EQ(g.axes_xy, "ne");
  EXPECT_EQ(g.angles, "left-handed");
  EXPECT_EQ(g.epoch, "2021.5000000");
  EXPECT_EQ(g.latitude, "55.1234567");
  EXPECT_EQ(g.ellipsoid, "wgs84");

  const Data::CoordinatesSummary& c = r.coordinates_summary;
  // The nine counts are gathered into one vector in the order adjusted, constrained, fixed, each
  // as xyz, xy, z, so a mismatch reports all of them at once.
  EXPECT_EQ(
      (std::vector<int>{c.adjusted.xyz, c.adjusted.xy, c.adjusted.z, c.constrained.xyz,
                        c.constrained.xy, c.constrained.z, c.fixed.xyz, c.fixed.xy, c.fixed.z}),
      (std::vector<int>{1, 1, 1, 0, 1, 0, 1, 1, 0}));
  const Data::ObservationsSummary& o = r.observations_summary;
  // The second count is 2 because the fixture holds two direction observations, matching the first
  // two tags checked further down.
  EXPECT_EQ((std::vector<int>{o.distances, o.directions, o.angles, o.xyz_coords, o.h_diffs,
                              o.z_angles, o.s_dists, o.vectors, o.azimuths}),
            (std::vector<int>{1, 2, 1, 1, 1, 1, 1, 1, 1}));

  const Data::ProjectEquations& p = r.project_equations;
  EXPECT_EQ(p.equations, 12);
  EXPECT_EQ(p.unknowns, 7);
  // The degrees of freedom are the equations minus the unknowns: 12 - 7 = 5.
  EXPECT_EQ(p.degrees_of_freedom, 5);
  EXPECT_EQ(p.defect, 0);
  EXPECT_DOUBLE_EQ(p.sum_of_squares, 720.0);
  EXPECT_TRUE(p.connected_network);

  const Data::StandardDeviation& s = r.standard_deviation;
  EXPECT_DOUBLE_EQ(s.apriori, 10.0);
  EXPECT_DOUBLE_EQ(s.aposteriori, 12.0);
  EXPECT_TRUE(s.using_aposteriori);
  EXPECT_DOUBLE_EQ(s.probability, 0.95);
  // The ratio is aposteriori over apriori: 12 / 10 = 1.2.
  EXPECT_DOUBLE_EQ(s.ratio, 1.2);
  EXPECT_DOUBLE_EQ(s.lower, 0.408);
  EXPECT_DOUBLE_EQ(s.upper, 1.602);
  EXPECT_TRUE(s.passed);
  EXPECT_DOUBLE_EQ(s.confidence_scale, 2.5705818);

  ASSERT_EQ(r.fixed.size(), 2u);
  // This id holds XML special characters, so it checks that entities in element text are resolved.
  // The same id reappears as the from point of obslist[4].
  EXPECT_EQ(r.fixed[1].id, "P<&\"1");
  EXPECT_DOUBLE_EQ(r.fixed[1].z, 310.0);
  EXPECT_TRUE(r.fixed[1].hxy && r.fixed[1].hz);
  EXPECT_FALSE(r.fixed[0].hz || r.fixed[0].cxy);
  // An index of 0 means the coordinate is not numbered as an unknown, as for every fixed point.
  EXPECT_EQ(r.fixed[0].indx, 0);
  ASSERT_EQ(r.approximate.size(), 3u);
  EXPECT_EQ(r.approximate[0].id, "C 1");
  EXPECT_EQ(r.approximate[2].indz, 0);  // numbered only in the adjusted list

  // Unknowns numbered in document order: xyz, xy, z, then the orientation.
  struct Expected {
    const char* id;
    bool hxy, hz, cxy, cz;
    int indx, indy, indz;
  };
  // Each row lists id, the four flags and the indices. Numbering follows document order: C 1 has
  // xy and z and takes 1, 2, 3; D has only xy and takes 4, 5; E has only z and takes 6. The
  // orientation of A then takes 7, as checked below.
  const Expected adjusted[] = {{"C 1", true, true, false, false, 1, 2, 3},
                               {"D", true, false, true, false, 4, 5, 0},
                               {"E", false, true, false, true, 0, 0, 6}};
  ASSERT_EQ(r.adjusted.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    const Data::Point& pt = r.adjusted[static_cast<std::size_t>(i)];
    const Expected& e = adjusted[i];
    // The trace names the point in every failure message from this iteration.
    SCOPED_TRACE(e.id);
    EXPECT_EQ(pt.id, e.id);
    EXPECT_EQ((std::vector<bool>{pt.hxy, pt.hz, pt.cxy, pt.cz}),
              (std::vector<bool>{e.hxy, e.hz, e.cxy, e.cz}));
    EXPECT_EQ((std::vector<int>{pt.indx, pt.indy, pt.indz}),
              (std::vector<int>{e.indx, e.indy, e.indz}));
  }
  EXPECT_DOUBLE_EQ(r.adjusted[0].y, 2049.9985);
  EXPECT_DOUBLE_EQ(r.adjusted[1].x, 1199.999);

  ASSERT_EQ(r.orientations.size(), 1u);
  EXPECT_EQ(r.orientations[0].id, "A");
  EXPECT_DOUBLE_EQ(r.orientations[0].approx, 45.1234);
  EXPECT_DOUBLE_EQ(r.orientations[0].adj, 45.1239);
  EXPECT_EQ(r.orientations[0].index, 7);

  // Band 1 stored by rows: (i, i) = 10 i and (i, i + 1) = i + 0.5.
  ASSERT_EQ(r.cov.dim(), 7);
  ASSERT_EQ(r.cov.bandWidth(), 1);
  // A const reference makes the element reads below go through the const accessor only.
  const CovMat<>& cov = r.cov;
  for (int i = 1; i <= 7; ++i) {
    EXPECT_DOUBLE_EQ(cov(i, i), 10.0 * i);
    if (i < 7) {
      // cov(i + 1, i) reads the element below the diagonal, e.g. cov(2, 1) = 1.5, so the band
      // stored by rows also answers symmetric reads.
      EXPECT_DOUBLE_EQ(cov(i + 1, i), i + 0.5);
    }
  }
  // (1, 3) lies outside band 1 and reads as zero.
  EXPECT_DOUBLE_EQ(cov(1, 3), 0.0);
  // Position 0 holds -1; positions 1 to 7 hold one entry per unknown, in the order written in the
  // document.
  EXPECT_EQ(r.original_index, (std::vector<int>{-1, 3, 4, 5, 1, 2, 6, 7}));

  ASSERT_EQ(r.obslist.size(), 12u);
  std::vector<std::string> tags;
  // Only the XML tag is collected, so the comparison below checks the count and order of
  // observation kinds in one go.
  for (const Data::Observation& ob : r.obslist) tags.push_back(ob.xml_tag);
  EXPECT_EQ(tags, (std::vector<std::string>{"direction", "direction", "distance", "angle",
                                            "height-diff", "slope-distance", "zenith-angle",
                                            "coordinate-x", "dx", "dy", "dz", "azimuth"}));
  const Data::Observation& d = r.obslist[0];
  EXPECT_EQ(d.from, "A");
  EXPECT_EQ(d.to, "C 1");
  EXPECT_DOUBLE_EQ(d.adj, 399.9999);
  EXPECT_DOUBLE_EQ(d.std_residual, 0.3);
  // The error fields are kept as the text written, with its three decimals, not as numbers.
  EXPECT_EQ(d.err_obs, "-4.000");
  EXPECT_EQ(d.err_adj, "-2.000");
  // The observed direction lies just above zero and the adjusted one just below 400 gon; the
  // residual wraps round the full circle, so -0.0002 gon comes out as -2.0.
  EXPECT_NEAR(d.residual(), -2.0, 1e-6);  // across the zero direction: -0.0002 gon
  const Data::Observation& angle = r.obslist[3];
  EXPECT_EQ(angle.from, "C 1");
  // An angle has no target point; it names its left and right points instead.
  EXPECT_EQ(angle.to, "");
  EXPECT_EQ(angle.left, "A");
  EXPECT_EQ(angle.right, "D");
  EXPECT_DOUBLE_EQ(angle.f, 0.05);
  // A residual that is not written reads as 0.
  EXPECT_DOUBLE_EQ(angle.std_residual, 0.0);  // none written
  EXPECT_EQ(r.obslist[4].from, "P<&\"1");
  // A coordinate observation stores its point's id in from.
  EXPECT_EQ(r.obslist[7].from, "D");  // the id of a coordinate
  EXPECT_DOUBLE_EQ(r.obslist[7].stdev, 0.5);
  EXPECT_DOUBLE_EQ(r.obslist[7].qrr, 0.01);
}

// A malformed document fails with the first error recorded, code -1 for the
// reader's own errors and expat's code for syntax errors.
TEST(ResultsReader, MalformedDocumentsFailWithTheirMessage) {
  // Each prefix below extends the one before it, so every case document is well formed up to its
  // fault. None is closed, because the error is thrown as soon as the chunk holding the fault is
  // read.
  const std::string R = root();
  const std::string end = "</kelo-local-adjustment>\n";
  const std::string head = R + "<description/>\n<network-general-parameters/>\n";
  const std::string coords = head + "<network-processing-summary/>\n<coordinates>\n";
  const std::string obs = head +
                          "<network-processing-summary/>\n<coordinates/>\n<observations>\n"
                          "<distance><from>A</from><to>B</to><obs>1</obs><adj>1</adj>"
                          "<stdev>1</stdev><qrr>1</qrr>";
  const std::string points = coords + "<fixed/><approximate/><adjusted/>";
  const std::string cov = points + "<orientation-shifts/>\n<cov-mat>";
  // The summaries before the one under test, cut short.
  const std::string equations = head +
                                "<network-processing-summary><coordinates-summary/>"
                                "<observations-summary/><project-equations>";
  struct Case {
    const char* what;
    std::string document;
    std::string message;
    // The line is checked only where the case gives one; the other faults lie in documents built
    // from the shared prefixes.
    int line;  // 0: not checked
  };
  // The huge-namespace case checks that a 100000-character value is quoted as only its first 80
  // characters followed by "...", which keeps the message bounded.
  const Case cases[] = {
      {"wrong namespace", "<kelo-local-adjustment xmlns=\"http://example.org/x\"/>",
       std::string(ResultsText::bad_namespace) + "\"http://example.org/x\"", 1},
      // Quoted input is cut to 80 characters and "...".
      {"huge namespace", "<kelo-local-adjustment xmlns=\"" + std::string(100'000, 'n') + "\"/>",
       std::string(ResultsText::bad_namespace) + '"' + std::string(80, 'n') + "...\"", 1},
      {"other root attribute", "<kelo-local-adjustment version=\"1\"/>",
       ResultsText::unknown_attribute, 1},
      {"unknown element", coords + "<fixed><Point/>", ResultsText::unknown_tag, 6},
      {"element out of order",
       head + "<network-processing-summary><coordinates-summary/><observations-summary>\n"
              "<distances>1</distances><angles>0</angles>",
       std::string(ResultsText::illegal_context) + "angles>", 5},
      {"general parameter not known", R + "<description/><network-general-parameters a=\"1\"/>",
       ResultsText::unknown_attribute, 0},
      {"x without y", coords + "<fixed>\n<point> <id>A</id> <x>1</x> </point>" + "</fixed>",
       ResultsText::point_xy, 0},
      {"X with y", coords + "<fixed><point> <id>A</id> <X>1</X> <y>2</y> </point>",
       ResultsText::point_XY, 0},
      {"stray text", coords + "<fixed>x<point/>", ResultsText::bad_data, 0},
      {"text in an empty element",
       equations + "<equations>1</equations><unknowns>1</unknowns>"
                   "<degrees-of-freedom>0</degrees-of-freedom><defect>0</defect>"
                   "<sum-of-squares>0</sum-of-squares><connected-network>yes</connected-network>",
       ResultsText::bad_data, 0},
      {"bad used",
       equations + "</project-equations><standard-deviation><apriori>1</apriori>"
                   "<aposteriori>1</aposteriori><used>a priori</used>",
       ResultsText::bad_used, 0},
      {"integer syntax", equations + "<equations>1.5</equations>", ResultsText::integer_syntax, 0},
      {"integer beyond int", equations + "<equations>99999999999</equations>",
       ResultsText::integer_syntax, 0},
      {"float syntax", coords + "<fixed><point><id>A</id><x>1,5</x>", ResultsText::float_syntax, 0},
      {"float beyond double", coords + "<fixed><point><id>A</id><x>1e999</x>",
       ResultsText::float_syntax, 0},
      {"orientation without adj",
       points + "<orientation-shifts><orientation><id>A</id><approx>1</approx></orientation>",
       ResultsText::missing_orientation, 0},
      {"too few flt", cov + "<dim>2</dim><band>1</band><flt>1</flt><flt>2</flt></cov-mat>",
       ResultsText::bad_cov_count, 0},
      {"negative dim", cov + "<dim>-1</dim><band>0</band>", ResultsText::bad_cov_dim, 0},
      {"negative band", cov + "<dim>2</dim><band>-1</band>", ResultsText::bad_cov_band, 0},
      {"band beyond dim - 1", cov + "<dim>2</dim><band>2</band>", ResultsText::bad_cov_band, 0},
      {"band of an empty matrix", cov + "<dim>0</dim><band>1</band>", ResultsText::bad_cov_band, 0},
      // 2147483647 x 3 - 3 values exceed the index range of the matrix.
      {"band too large", cov + "<dim>2147483647</dim><band>2</band>", ResultsText::cov_too_large,
       0},
      {"observation ending after qrr", obs + "</distance>", ResultsText::observation_incomplete, 0},
      {"err-obs without err-adj",
       obs + "<f>1</f><std-residual>1</std-residual><err-obs>1</err-obs></distance>",
       ResultsText::observation_incomplete, 0},
      {"error with another attribute", R + "<error category=\"c\" kind=\"k\"/>",
       ResultsText::bad_error_attribute, 0},
      {"error without category", R + "<error/>", ResultsText::missing_category, 0},
      {"element after error", R + "<error category=\"c\"/><description/>",
       std::string(ResultsText::illegal_context) + "description>", 0},
  };
  // Every case parses into its own fresh record, so no state from an earlier case can hide or
  // cause an error.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LocalNetworkAdjustmentResults r;
    try {
      // The documents stop after their fault: the recorded error is thrown
      // once the chunk that holds it has been read.
      read(r, c.document);
      // This is reached only when read returns without throwing.
      ADD_FAILURE() << "no error";
    } catch (const Exception::parser& e) {
      EXPECT_EQ(e.text, c.message);
      EXPECT_EQ(e.error, -1);
      // A line of 0 means the case does not check where the fault lies.
      if (c.line != 0) {
        EXPECT_EQ(e.line, c.line);
      }
    }
  }

  // expat's own message and code for a document that is not well formed.
  LocalNetworkAdjustmentResults r;
  try {
    // A closing error tag inside a description is a syntax fault that expat reports before the
    // reader's own checks see it.
    read(r, R + "<description></error>" + end);
    ADD_FAILURE() << "no error";
  } catch (const Exception::parser& e) {
    EXPECT_EQ(e.text, "mismatched tag");
    // expat reports its own code, which is positive, unlike the reader's -1.
    EXPECT_GT(e.error, 0);
  }
}

TEST(ResultsReader, ErrorDocumentFillsOnlyTheErrorRecord) {
  LocalNetworkAdjustmentResults r;
  // Entities are resolved in the category attribute as well as in description text. The blanks
  // inside a description are kept, unlike the blanks around point ids.
  read(r, "<?xml version=\"1.0\"?>\n" + root() +
              "\n<error category=\"input &amp; &quot;data&quot;\">\n"
              "<description> first &lt;line&gt; </description>\n"
              "<lineNumber>17</lineNumber>\n"
              "<description>second</description>\n"
              "</error>\n\n</kelo-local-adjustment>\n");
  EXPECT_TRUE(r.xmlerror.isValid());
  EXPECT_EQ(r.xmlerror.getCategory(), "input & \"data\"");
  // Each description element adds one entry, in document order.
  EXPECT_EQ(r.xmlerror.description, (std::vector<std::string>{" first <line> ", "second"}));
  ASSERT_TRUE(r.xmlerror.hasLineNumber());
  EXPECT_EQ(r.xmlerror.lineNumber, 17);
  // An error document leaves the results fields untouched, so they stay empty.
  EXPECT_TRUE(r.description.empty());
  EXPECT_TRUE(r.obslist.empty());
}

TEST(ResultsReader, FreedomsOfTheElementOrder) {
  const std::string R = root();
  const std::string coords =
      R + "<description/><network-general-parameters/><network-processing-summary/><coordinates>";

  {  // A root without attributes; a summary cut short keeps the other counts.
    LocalNetworkAdjustmentResults r;
    // This value is set before reading to show that counts missing from the document keep their
    // prior value instead of being reset.
    r.coordinates_summary.fixed.xy = 9;
    // The root carries no namespace attribute, and that is accepted.
    read(r,
         "<kelo-local-adjustment><description/><network-general-parameters/>"
         "<network-processing-summary><coordinates-summary><coordinates-summary-adjusted>"
         "<count-xyz>4</count-xyz></coordinates-summary-adjusted></coordinates-summary>"
         "</network-processing-summary></kelo-local-adjustment>");
    EXPECT_EQ(r.coordinates_summary.adjusted.xyz, 4);
    EXPECT_EQ(r.coordinates_summary.fixed.xy, 9);
  }
  {  // An empty point takes the identifier read last (none before it).
    LocalNetworkAdjustmentResults r;
    read(r, coords +
                "<fixed><point/><point><id> B 2 </id></point><point/></fixed></coordinates>"
                "</kelo-local-adjustment>");
    ASSERT_EQ(r.fixed.size(), 3u);
    // The first empty point has no id read before it, so its id is empty. The third empty point
    // repeats "B 2", because the id read last carries over.
    EXPECT_EQ(r.fixed[0].id, "");
    EXPECT_EQ(r.fixed[1].id, "B 2");  // surrounding blanks only are dropped
    EXPECT_EQ(r.fixed[2].id, "B 2");
    // A point with no coordinates read has neither its xy nor its z flag set.
    EXPECT_FALSE(r.fixed[2].hxy || r.fixed[2].hz);
  }
  {  // Values beyond the band are ignored; the first ones are kept.
    LocalNetworkAdjustmentResults r;
    // Dimension 2 with band 0 needs 2 values, 1.5 and 2.5. The reader ignores 3.5 and "not read",
    // and "not read" raises no float syntax error, so values past the count are never parsed.
    read(r, coords +
                "<fixed/><approximate/><adjusted/><orientation-shifts/>"
                "<cov-mat><dim>2</dim><band>0</band>"
                "<flt>1.5</flt><flt>2.5</flt><flt>3.5</flt><flt>not read</flt></cov-mat>"
                "</coordinates></kelo-local-adjustment>");
    ASSERT_EQ(r.cov.dim(), 2);
    EXPECT_EQ(r.cov.bandWidth(), 0);
    EXPECT_DOUBLE_EQ(r.cov(1, 1), 1.5);
    EXPECT_DOUBLE_EQ(r.cov(2, 2), 2.5);
  }
  {  // An empty covariance element and an empty band are accepted.
    LocalNetworkAdjustmentResults r;
    // Dimension 0 with band 0 needs no values and passes. A band of 1 on dimension 0 is refused in
    // the malformed cases.
    read(r, coords +
                "<fixed/><approximate/><adjusted/><orientation-shifts/>"
                "<cov-mat><dim>0</dim><band>0</band></cov-mat>"
                "</coordinates></kelo-local-adjustment>");
    EXPECT_EQ(r.cov.dim(), 0);
  }
  {  // Used a priori.
    LocalNetworkAdjustmentResults r;
    // "apriori" with blanks around it is accepted, unlike "a priori" in the malformed cases. The
    // failed element clears passed.
    read(r, R + "<description/><network-general-parameters/><network-processing-summary>"
                "<coordinates-summary/><observations-summary/><project-equations/>"
                "<standard-deviation><apriori>1</apriori><aposteriori>1</aposteriori>"
                "<used> apriori </used><probability>0.9</probability><ratio>1</ratio>"
                "<lower>0</lower><upper>0</upper><failed/></standard-deviation>"
                "</network-processing-summary></kelo-local-adjustment>");
    EXPECT_FALSE(r.standard_deviation.using_aposteriori);
    EXPECT_FALSE(r.standard_deviation.passed);
  }
}

// After the first error every start tag is refused and end tags still run the
// handlers left open, out of their place: nothing may be stored outside the
// record's storage (the sanitizer build checks that).
TEST(ResultsReader, EndTagsAfterAnErrorStaySafe) {
  // Every case starts from a copy of the complete fixture, so each one breaks it at a single
  // place.
  std::string doc = test_data::results_network_document();
  struct Case {
    const char* what;
    // Each fault sits where end tags will later close handlers that are still open: before the
    // point list, inside a point, inside the band, and inside an observation.
    const char* after;  // the error is put right after this text
    const char* insert;
  };
  const Case cases[] = {
      {"before the points", "<coordinates>\n", "<bogus/>"},
      {"inside a point", "<id>C 1</id>", "<bogus/>"},
      {"inside the band", "<band>1</band>", "<bogus></bogus>"},
      {"inside an observation", "<qrr>0.500</qrr>", "x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string broken = doc;
    // The first occurrence of the anchor is used. The assert stops the case if the fixture lacks
    // that anchor.
    const std::size_t at = broken.find(c.after);
    ASSERT_NE(at, std::string::npos);
    // The fault goes directly after the anchor text, so the parse reaches it in the middle of that
    // element.
    broken.insert(at + std::string(c.after).size(), c.insert);
    LocalNetworkAdjustmentResults r;
    // The test needs only the throw; stores outside the record's storage are caught by the
    // sanitizer build, not by these checks.
    EXPECT_THROW(read(r, broken), Exception::parser);
  }
}

}  // namespace
}  // namespace ZEF_kelo
