/*
 * Tests of the errors from the XML reader of local networks, covering the message text, the line
 * reported, and which error wins. Every case goes through `qdf_test::read_error`, which reads a
 * document and returns the first error's message and line. The message is empty when the document
 * reads without error. English is set before the checks that compare literal texts. Out-of-range
 * numbers, huge inputs and oversized matrices are included to check that each is refused with a
 * readable message.
 */
#include <gtest/gtest.h>

#include <string>

#include "local/kelo_language.h"
#include "local/local_network.h"
#include "local/qdf_parser.h"
#include "numerics/core/exception.h"
#include "numerics/text/xml_namespaces.h"
#include "qdf_test_support.h"

using namespace ZEF_kelo;
using qdf_test::points_observations;

namespace {

// One failing document with its expected English message and the line number counted from 1.
struct Case {
  const char* what;
  std::string document;
  std::string message;
  int line;
};

// One document per family of errors; messages in English, the line of the
// tag that caused the error.
TEST(QDFparserErrors, MessageAndLine) {
  local::set_kelo_language(local::en);
  // Angles in the documents below are read with gons switched on for every case.
  local::Observation::gons = true;
  // `po` wraps a body in the elements up to `points-observations`, keeping the body on the
  // document's first line.
  const auto po = points_observations;
  const std::string obs_a = "<obs from=\"A\">";
  // A long piece of input and the 80 characters of it that a message quotes.
  const std::string huge(100'000, '7'), quoted = std::string(80, '7') + "...";
  const std::string huge_name(100'000, 'q'), quoted_name = std::string(80, 'q') + "...";
  const Case cases[] = {
      // The document and its elements.
      {"root", "<foo/>", "document must start with tag <kelo-local>", 1},
      {"no network", "<kelo-local>\n<points/>\n</kelo-local>", "missing tag <network>", 2},
      {"after network", "<kelo-local><network>\n\n<point/></network></kelo-local>",
       "illegal_tag <point> after tag <network>", 3},
      {"after points-observations", po("<description/>"),
       "illegal_tag <description> after tag <points-observations>", 1},
      {"after obs", po(obs_a + "<dh/></obs>"), "illegal_tag <dh> after tag <obs>", 1},
      {"inside point", po("<point id=\"A\">\n<x/></point>"), "illegal_tag <x>", 2},
      {"inside vectors", po("<vectors><foo/></vectors>"), "illegal_tag <foo>", 1},
      {"inside parameters",
       "<kelo-local><network><parameters><a/></parameters></network></kelo-local>",
       "illegal_tag <a>", 1},
      {"text in point", po("<point id=\"A\">\n 12 </point>"), "illegal text", 2},
      {"namespace", "<kelo-local xmlns=\"urn:other\"/>", "bad namespace xmlns=\"urn:other\"", 1},
      {"root attribute", "<kelo-local lang=\"en\"/>",
       "undefined attribute of tag <kelo-local>: lang = en", 1},
      {"malformed", "<kelo-local>\n<network>\n</kelo-local>", "mismatched tag", 3},

      // Network and parameters.
      {"axes", "<kelo-local><network axes-xy=\"xy\"/></kelo-local>",
       "illegal value of the attribute: axes-xy = xy", 1},
      {"handedness", "<kelo-local><network angles=\"left\"/></kelo-local>",
       "illegal value of the attribute: angles = left", 1},
      {"epoch", "<kelo-local><network epoch=\"2020a\"/></kelo-local>",
       "error on reading attribute 'epoch' of tag <kelo-local>: epoch = 2020a", 1},
      {"network attribute", "<kelo-local><network id=\"1\"/></kelo-local>",
       "undefined attribute of tag <kelo-local>: id = 1", 1},
      {"sigma-apr 0", "<kelo-local><network><parameters sigma-apr=\"0\"/></network></kelo-local>",
       "error on reading of standard deviation", 1},
      {"conf-pr", "<kelo-local><network><parameters conf-pr=\"-0.5\"/></network></kelo-local>",
       "error on reading of confidence probability", 1},
      {"tol-abs", "<kelo-local><network><parameters tol-abs=\"x\"/></network></kelo-local>",
       "error on reading of tolerance for identification of outlying absolute terms", 1},
      {"sigma-act", "<kelo-local><network><parameters sigma-act=\"both\"/></network></kelo-local>",
       "wrong type of standard deviation", 1},
      {"angular", "<kelo-local><network><parameters angular=\"100\"/></network></kelo-local>",
       "bad network configuration - unknown parameter: angular = 100", 1},
      {"cov-band", "<kelo-local><network><parameters cov-band=\"1.5\"/></network></kelo-local>",
       "illegal value of the attribute: cov-band = 1.5", 1},
      {"latitude", "<kelo-local><network><parameters latitude=\"north\"/></network></kelo-local>",
       "illegal value of the attribute: latitude = north", 1},
      {"parameter", "<kelo-local><network><parameters m0=\"1\"/></network></kelo-local>",
       "bad network configuration - unknown parameter: m0 = 1", 1},
      {"distance-stdev",
       "<kelo-local><network><points-observations distance-stdev=\"1 2 3 4\"/>"
       "</network></kelo-local>",
       "bad attribute distance-stdev: 1 2 3 4", 1},
      {"direction-stdev",
       "<kelo-local><network><points-observations direction-stdev=\"-2\"/>"
       "</network></kelo-local>",
       "bad attribute direction-stdev: -2", 1},
      {"zenith-angle-stdev",
       "<kelo-local><network><points-observations "
       "zenith-angle-stdev=\"a\"/></network></kelo-local>",
       "bad attribute angle-stdev: a", 1},

      // Points.
      {"x missing", po("<point id=\"A\" y=\"1\"/>"), "coordinate x is not defined", 1},
      {"y missing", po("<point id=\"A\" x=\"1\"/>"), "coordinate y is not defined", 1},
      {"id missing", po("<point id=\"A\" x=\"1\" y=\"2\"/>\n<point x=\"1\" y=\"2\"/>"),
       "missing point ID", 2},
      {"bad x", po("<point id=\"A\" x=\"1,5\" y=\"2\"/>"), "bad coordinate x: 1,5", 1},
      {"bad y", po("<point id=\"A\" x=\"1\" y=\"nan\"/>"), "bad coordinate y: nan", 1},
      {"bad z", po("<point id=\"A\" z=\"1e999\"/>"), "bad height: 1e999", 1},
      {"adj", po("<point id=\"A\" adj=\"xz\"/>"), "undefined point type: xz", 1},
      {"fix", po("<point id=\"A\" fix=\"XYZZ\"/>"), "undefined point type: XYZZ", 1},
      {"point attribute", po("<point id=\"A\" h=\"1\"/>"), "undefined attribute of <point>: h = 1",
       1},

      // Observations of "obs".
      {"obs attribute", po("<obs station=\"A\"/>"), "undefined attribute of <obs>: station = A", 1},
      {"orientation", po("<obs from=\"A\" orientation=\"1-0-0\"/>"), "bad orientation angle: 1-0-0",
       1},
      {"direction attribute", po(obs_a + "<direction from=\"A\" to=\"B\" val=\"1\"/></obs>"),
       "undefined attribute of <direction>: from = A", 1},
      {"station", po("<obs><distance to=\"B\" val=\"1\"/></obs>"), "missing standpoint ID", 1},
      {"target", po(obs_a + "<direction val=\"1\"/></obs>"), "missing forepoint ID", 1},
      {"value", po(obs_a + "<direction to=\"B\" val=\"\"/></obs>"), "missing observed value", 1},
      {"nan direction", po(obs_a + "<direction to=\"B\" val=\"nan\"/></obs>"), "bad direction: nan",
       1},
      {"inf distance", po(obs_a + "<distance to=\"B\" val=\"inf\"/></obs>"), "bad distance: inf",
       1},
      {"overflowing seconds", po(obs_a + "<z-angle to=\"B\" val=\"0-0-1e999\"/></obs>"),
       "bad zenith angle: 0-0-1e999", 1},
      {"left target", po(obs_a + "<angle fs=\"C\" val=\"1\"/></obs>"), "missing left forepoint ID",
       1},
      {"right target", po(obs_a + "<angle bs=\"B\" val=\"1\"/></obs>"),
       "missing right forepoint ID", 1},
      {"stdev", po(obs_a + "<distance to=\"B\" val=\"10\" stdev=\"-3\"/></obs>"),
       "illegal standard deviation", 1},
      {"height", po(obs_a + "<s-distance to=\"B\" val=\"10\" to_dh=\"1.6m\"/></obs>"),
       "bad instrument/reflector height: 1.6m", 1},
      {"zero distance", po(obs_a + "<distance to=\"B\" val=\"0\"/></obs>"),
       "zero or negative distance", 1},
      {"angle at its target", po(obs_a + "<angle bs=\"B\" fs=\"A\" val=\"1\"/></obs>"),
       "station and target are identical", 1},

      // Clusters and covariance matrices.
      {"empty obs", po(obs_a + "\n</obs>"), "variance-covariance matrix is not positive definite",
       2},
      {"zero variance first",
       po(obs_a + "<distance to=\"B\" val=\"10\" stdev=\"0\"/><distance to=\"C\" val=\"10\" "
                  "stdev=\"5\"/></obs>"),
       "variance-covariance matrix is not positive definite", 1},
      {"zero variance later",
       po(obs_a + "<distance to=\"B\" val=\"10\" stdev=\"5\"/><distance to=\"C\" val=\"10\" "
                  "stdev=\"0\"/></obs>"),
       "variance-covariance matrix is not positive definite", 1},
      {"dh without deviation",
       po("<height-differences><dh from=\"A\" to=\"B\" val=\"1\"/>\n"
          "</height-differences>"),
       "variance-covariance matrix is not positive definite", 2},
      {"overflowing variance", po(obs_a + "<distance to=\"B\" val=\"10\" stdev=\"1e200\"/></obs>"),
       "variance-covariance matrix is not positive definite", 1},
      {"dh attribute",
       po("<height-differences><dh from=\"A\" to=\"B\" val=\"1\" d=\"2\"/>"
          "</height-differences>"),
       "undefined attribute of <height-differences>: d = 2", 1},
      {"dh from", po("<height-differences><dh to=\"B\" val=\"1\"/></height-differences>"),
       "missing point ID (attribute from=\"...\")", 1},
      {"dh dist",
       po("<height-differences><dh from=\"A\" to=\"B\" val=\"1\" dist=\"-1\"/>"
          "</height-differences>"),
       "bad distance: -1", 1},
      {"missing cov-mat of coordinates",
       po("<coordinates><point id=\"A\" x=\"1\" y=\"2\"/>\n</coordinates>"),
       "coordinates without covariance matrix", 2},
      {"missing cov-mat of vectors",
       po("<vectors><vec from=\"A\" to=\"B\" dx=\"1\" dy=\"2\" dz=\"3\"/></vectors>"),
       "vectors without covariance matrix", 1},
      {"vector data", po("<vectors><vec from=\"A\" to=\"B\" dx=\"1\" dy=\"2\"/></vectors>"),
       "bad vector data", 1},
      {"coordinates point", po("<coordinates><point id=\"A\" fix=\"xy\"/></coordinates>"),
       "tag <point /> must define coordinates xy and/or z inside tag <coordinates>", 1},
      {"coordinates dimension",
       po("<coordinates><point id=\"A\" x=\"1\" y=\"2\" z=\"3\"/><cov-mat dim=\"2\" band=\"0\">"
          "1 1</cov-mat>\n</coordinates>"),
       "covariance matrix dimension differs from the number of coordinates", 2},
      {"vectors dimension",
       po("<vectors><vec from=\"A\" to=\"B\" dx=\"1\" dy=\"2\" dz=\"3\"/><cov-mat dim=\"4\" "
          "band=\"0\">1 1 1 1</cov-mat></vectors>"),
       "covariance matrix dimension differs from the number of vectors", 1},
      // A matrix of another size than its cluster is refused before it is
      // scaled or read.
      {"obs dimension",
       po(obs_a + "<direction to=\"B\" val=\"0-0-10\" stdev=\"10\"/><cov-mat dim=\"3\" band=\"0\">"
                  "1 1 1</cov-mat>\n</obs>"),
       "bad dimension of covariance matrix: dim = 3", 2},
      {"after cov-mat", po(obs_a + "<cov-mat dim=\"1\" band=\"0\">1</cov-mat>\n<distance/></obs>"),
       "observations can not come after covariance matrix", 2},
      {"cov-mat attribute", po(obs_a + "<cov-mat dim=\"1\" band=\"0\" n=\"1\"/></obs>"),
       "undefined attribute of <cov-mat>: n = 1", 1},
      {"cov-mat dim missing", po(obs_a + "<cov-mat band=\"0\"/></obs>"),
       "missing dimension of covariance matrix", 1},
      {"cov-mat band missing", po(obs_a + "<cov-mat dim=\"1\"/></obs>"),
       "missing band-width of covariance matrix", 1},
      {"negative dim", po(obs_a + "<cov-mat dim=\"-2\" band=\"0\"/></obs>"),
       "bad dimension of covariance matrix: band = 0", 1},
      {"zero dim", po(obs_a + "<cov-mat band=\"0\" dim=\"0\"/></obs>"),
       "bad dimension of covariance matrix: dim = 0", 1},
      {"band of dim", po(obs_a + "<cov-mat dim=\"2\" band=\"2\"/></obs>"),
       "missing band-width of covariance matrix: band = 2", 1},
      {"negative band", po(obs_a + "<cov-mat dim=\"2\" band=\"-1\"/></obs>"),
       "missing band-width of covariance matrix: band = -1", 1},
      // A huge matrix is refused by its text, before anything is allocated.
      {"huge dim",
       po("<height-differences><dh from=\"A\" to=\"B\" val=\"1\"/><cov-mat "
          "dim=\"2000000000\" band=\"1999999999\">1</cov-mat></height-differences>"),
       "bad dimension of covariance matrix: dim = 2000000000", 1},
      {"bad element",
       po("<height-differences><dh from=\"A\" to=\"B\" val=\"1\"/><cov-mat dim=\"1\""
          " band=\"0\">1e</cov-mat></height-differences>"),
       "bad covariance matrix element: ", 1},

      // Quoted input is cut to a readable length.
      {"huge x", po("<point id=\"A\" x=\"" + huge + ",5\" y=\"2\"/>"),
       "bad coordinate x: " + quoted, 1},
      {"huge distance", po(obs_a + "<distance to=\"B\" val=\"" + huge + "m\"/></obs>"),
       "bad distance: " + quoted, 1},
      {"huge attribute", po("<point id=\"A\" " + huge_name + "=\"" + huge + "\"/>"),
       "undefined attribute of <point>: " + quoted_name + " = " + quoted, 1},
      {"huge tag", po("<" + huge_name + "/>"),
       "illegal_tag <" + quoted_name + "> after tag <points-observations>", 1},
      {"huge namespace", "<kelo-local xmlns=\"" + huge + "\"/>",
       "bad namespace xmlns=\"" + quoted + "\"", 1},
  };
  // Each case is traced by name and reads into a fresh network through `read_error`.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const qdf_test::ParseError e = qdf_test::read_error(c.document);
    EXPECT_EQ(e.message, c.message);
    EXPECT_EQ(e.line, c.line);
  }
}

// A covariance matrix of dimension 3 and band 1 holds five numbers.
TEST(QDFparserErrors, NumberOfCovarianceElements) {
  local::set_kelo_language(local::en);
  const std::string dh = "<dh from=\"A\" to=\"B\" val=\"1\"/>";
  const struct {
    const char* elements;
    const char* message;
  } cases[] = {
      {"4 1 5 2", "bad dimension of covariance matrix - not enough elements"},
      {"4 1 5 2 6 7", "bad dimension of covariance matrix - too many elements"},
      {"4 1 5 x 6", "bad covariance matrix element: "},
      {"4 1 5 2 6", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.elements);
    const std::string document = points_observations("<height-differences>" + dh + dh + dh +
                                                     "<cov-mat dim=\"3\" band=\"1\">" + c.elements +
                                                     "</cov-mat></height-differences>");
    EXPECT_EQ(qdf_test::read_error(document).message, c.message);
  }
}

// The catalogue's language at the time of the error words the message.
TEST(QDFparserErrors, MessageInTheChosenLanguage) {
  // The expected text is taken from the catalogue after Czech is chosen, so the check holds
  // whatever the Czech wording is.
  local::set_kelo_language(local::cs);
  const std::string expected = local::T_QDF_missing_point_ID;
  EXPECT_EQ(qdf_test::read_error(points_observations("<point x=\"1\" y=\"2\"/>")).message,
            expected);
  // English is set back for the tests that follow.
  local::set_kelo_language(local::en);
}

// The network refuses a confidence of 1 or more with its own exception,
// which leaves the handler through the reader base, not through expat;
// the network keeps its former value.
TEST(QDFparserErrors, ExceptionOfAHandler) {
  local::set_kelo_language(local::en);
  local::LocalNetwork network;
  const std::string document =
      "<kelo-local><network><parameters conf-pr=\"1\"/></network></kelo-local>";
  // The refusal must arrive as `Exception::string` with the network's text; an `Exception::parser`
  // here would mean the reader reworded it.
  try {
    qdf_test::read(network, document);
    ADD_FAILURE() << "a confidence of 1 was accepted";
  } catch (const Exception::parser& e) {
    ADD_FAILURE() << "a parser error: " << e.text;
  } catch (const Exception::string& e) {
    EXPECT_EQ(e.text, "undefined confidence level");
  }
  // The refused value is not stored, so the network keeps its 0.95 confidence.
  EXPECT_EQ(network.conf_pr(), 0.95);
}

// Only the first error counts, even when later elements are wrong too.
TEST(QDFparserErrors, FirstErrorStands) {
  local::set_kelo_language(local::en);
  const qdf_test::ParseError e =
      qdf_test::read_error(points_observations("<point id=\"A\" y=\"1\"/>\n<point/>\n<foo/>"));
  EXPECT_EQ(e.message, "coordinate x is not defined");
  EXPECT_EQ(e.line, 1);
}

}  // namespace
