// The writers of large documents format their numbers without the stream
// (NumberFormat through StreamText) when the stream's numbers are the
// classic ones, and through the stream itself otherwise. These tests write
// whole documents both ways and ask for the same bytes: a stream whose
// numpunct facet groups digits by CHAR_MAX writes numbers exactly as the
// classic locale does (a group of CHAR_MAX digits is no grouping at all),
// but it is not classic to StreamText, so every number of that document
// goes through the stream as it did before the formatter existed.

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <fstream>
#include <iterator>
#include <locale>
#include <sstream>
#include <string>
#include <vector>

#include "local/approx/acord2.h"
#include "local/kelo_language.h"
#include "local/local_network.h"
#include "local/qdf_parser.h"
#include "local/reports/kelo_local_svg.h"
#include "local/reports/local_network2sql.h"
#include "local/reports/local_network_vexmat.h"
#include "local/reports/local_network_xml.h"
#include "local/reports/qdf2yaml.h"
#include "tests/local/reports/report_networks.h"
#include "tests/local/reports/results_fixtures.h"

namespace ZEF_kelo {
namespace {

using local::LocalNetwork;

struct UngroupedDigits : std::numpunct<char> {
  std::string do_grouping() const override { return std::string(1, CHAR_MAX); }
};

std::string example(const std::string& name) {
  std::ifstream in(std::string(KELO_EXAMPLES_DIR) + "/" + name + ".xml", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// An n x n grid 100 m apart, two points fixed, directions and distances to
// the neighbours on the right and above; the points 3 cm off, so that the
// numbers have all their digits. cov_band < -1 leaves the parameter out.
std::string grid(int n, int cov_band) {
  std::string d = "<kelo-local><network><parameters";
  if (cov_band >= -1) d += " cov-band=\"" + std::to_string(cov_band) + "\"";
  d += "/><points-observations distance-stdev=\"2\" direction-stdev=\"10\">\n";
  auto id = [](int i, int j) { return std::to_string(100 * i + j + 1); };
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      const bool fixed = i == 0 && j < 2;
      const double off = fixed ? 0 : 0.03 * std::sin(7.0 * i + 3.0 * j);
      d += "<point id=\"" + id(i, j) + "\" x=\"" + results_fixtures::number(100 * i + off) +
           "\" y=\"" + results_fixtures::number(100 * j - off) + "\" " + (fixed ? "fix" : "adj") +
           "=\"xy\"/>\n";
    }
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      if (i + 1 == n && j + 1 == n) continue;  // nothing to the right or above
      d += "<obs from=\"" + id(i, j) + "\">";
      if (i + 1 < n)
        d += "<direction to=\"" + id(i + 1, j) + "\" val=\"0\"/><distance to=\"" + id(i + 1, j) +
             "\" val=\"100\"/>";
      if (j + 1 < n)
        d += "<direction to=\"" + id(i, j + 1) + "\" val=\"100\"/><distance to=\"" + id(i, j + 1) +
             "\" val=\"100\"/>";
      d += "</obs>\n";
    }
  return d + "</points-observations></network></kelo-local>\n";
}

void adjust(LocalNetwork& network, const std::string& document) {
  local::QDFparser parser(network);
  parser.xml_parse(document.data(), static_cast<int>(document.size()), 1);
  local::Acord2(network.points, network.observations).execute();
  if (!network.has_algorithm()) network.set_algorithm("envelope");
  network.remove_inconsistency();
}

// The document once with the classic locale and once through the stream.
template <class Write>
void expect_same_both_ways(const std::string& what, Write write) {
  std::ostringstream classic, through_stream;
  classic.imbue(std::locale::classic());
  through_stream.imbue(std::locale(std::locale::classic(), new UngroupedDigits));
  write(classic);
  write(through_stream);
  EXPECT_FALSE(classic.str().empty()) << what;
  EXPECT_TRUE(classic.str() == through_stream.str()) << what << ": the documents differ";
}

struct Case {
  std::string name, document;
};

const std::vector<Case>& networks() {
  static const std::vector<Case> cases = {
      {"free", example("free")},
      {"levelling", example("levelling")},
      {"levelling-approx", example("levelling-approx")},
      {"plane", example("plane")},
      {"plane-approx", example("plane-approx")},
      {"vectors-approx", example("vectors-approx")},
      {"mirrored degrees", results_fixtures::plane_document(report_networks::mirrored_degrees())},
      {"grid, full band", grid(5, -2)},
      {"grid, band 1", grid(6, 1)},
  };
  return cases;
}

// The results document, the SQL script and the reports that write numbers
// through StreamText (the XHTML report builds its text apart from any stream).
TEST(StreamPathIdentity, EveryDocumentOfExamplesAndGrids) {
  local::set_kelo_language(local::en);
  for (const Case& c : networks()) {
    LocalNetwork network;
    adjust(network, c.document);
    expect_same_both_ways(c.name + ", results",
                          [&](std::ostream& out) { LocalNetworkXML(&network).write(out); });
    expect_same_both_ways(c.name + ", sql", [&](std::ostream& out) {
      local::LocalNetwork2sql(network).write(out, "identity");
    });
    expect_same_both_ways(c.name + ", svg",
                          [&](std::ostream& out) { local::KeloLocalSVG(&network).draw(out); });
    expect_same_both_ways(c.name + ", vexmat",
                          [&](std::ostream& out) { LocalNetworkVexmat(&network).write(out); });
    expect_same_both_ways(c.name + ", yaml", [&](std::ostream& out) {
      LocalNetwork input;
      local::QDFparser parser(input);
      parser.xml_parse(c.document.data(), static_cast<int>(c.document.size()), 1);
      local::Qdf2yaml(parser, out).run();
    });
  }
}

}  // namespace
}  // namespace ZEF_kelo
