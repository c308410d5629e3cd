#include "local/reports/qdf2yaml.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "local/clusters.h"
#include "local/kelo_language.h"
#include "local/observation_kinds.h"
#include "local/reports/yaml_scalar.h"
#include "numerics/geodesy/angle_units.h"
#include "numerics/geodesy/angles.h"
#include "tests/local/qdf_test_support.h"
#include "tests/local/reports/results_fixtures.h"
#include "tests/local/reports/yaml_tree.h"

namespace ZEF_kelo {
namespace {

using local::LocalNetwork;
using yaml_test::Node;

double number(const Node& node) {
  EXPECT_TRUE(node.plain) << node.text;
  char* end = nullptr;
  const double value = std::strtod(node.text.c_str(), &end);
  EXPECT_EQ(*end, '\0') << node.text;
  return value;
}

std::vector<double> numbers(const std::string& text) {
  std::istringstream in(text);
  std::vector<double> values;
  for (double v; in >> v;) values.push_back(v);
  return values;
}

// The YAML of a document as the reader has read it, parsed back by libyaml.
struct Written {
  LocalNetwork net;
  std::string text;
  Node tree;
};

void write(Written& w, const std::string& document) {
  local::QDFparser parser(w.net);
  qdf_test::read(parser, document);
  std::ostringstream out;
  local::Qdf2yaml(parser, out).run();
  w.text = out.str();
  try {
    w.tree = yaml_test::parse(w.text);
  } catch (const std::exception& e) {
    ADD_FAILURE() << e.what() << "\n" << w.text;
  }
}

std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Points, observations and covariances read back as the network holds them.
void expect_matches(const Written& w) {
  const Node& points = w.tree["points"];
  ASSERT_EQ(points.items.size(), w.net.points.size());
  auto p = w.net.points.begin();
  for (const Node& item : points.items) {
    const local::LocalPoint& point = p->second;
    EXPECT_FALSE(item["id"].plain);
    EXPECT_EQ(item["id"].text, p->first.str());
    if (point.test_xy()) {
      EXPECT_NEAR(number(item["x"]), point.x(), 5e-6);
      EXPECT_NEAR(number(item["y"]), point.y(), 5e-6);
    }
    if (point.test_z()) {
      EXPECT_NEAR(number(item["z"]), point.z(), 5e-6);
    }
    ++p;
  }
  const Node& observations = w.tree["observations"];
  ASSERT_EQ(observations.items.size(), w.net.observations.clusters.size());
  for (std::size_t k = 0; k < observations.items.size(); ++k) {
    const auto& cluster = *w.net.observations.clusters[k];
    const Node& item = observations.items[k];
    // The covariance item, where one is written, holds the active band.
    const Node* body = item.has("from") ? &item["obs"] : &item.entries.at(0).second;
    for (const Node& entry : body->items) {
      if (!entry.has("cov-mat")) continue;
      const Node& cov = entry["cov-mat"];
      const auto C = cluster.activeCov();
      EXPECT_EQ(number(cov["dim"]), C.dim());
      EXPECT_EQ(number(cov["band"]), C.bandWidth());
      std::vector<double> expected;
      for (int r = 1; r <= C.dim(); ++r)
        for (int c = r; c <= std::min(C.dim(), r + C.bandWidth()); ++c) expected.push_back(C(r, c));
      const std::vector<double> values = numbers(cov["upper-part"].text);
      ASSERT_EQ(values.size(), expected.size());
      for (std::size_t i = 0; i < values.size(); ++i) EXPECT_NEAR(values[i], expected[i], 5e-6);
    }
  }
}

TEST(Qdf2yaml, ExampleNetworksParseAndHoldTheNetworksValues) {
  local::set_kelo_language(local::en);
  for (const char* example : {"plane", "free", "levelling"}) {
    SCOPED_TRACE(example);
    Written w;
    write(w, read_file(std::string(KELO_EXAMPLES_DIR) + "/" + example + ".xml"));
    expect_matches(w);
  }
  Written w;
  write(w, results_fixtures::plane_document(results_fixtures::PlaneSettings()));
  expect_matches(w);
  // Observed coordinates are correlated: their cluster has its covariance
  // item after the point.
  const Node& coordinates = w.tree["observations"].items.at(4)["coordinates"];
  ASSERT_EQ(coordinates.items.size(), 2u);
  EXPECT_EQ(coordinates.items[0]["id"].text, "P");
  EXPECT_NEAR(number(coordinates.items[0]["y"]), 29.997, 1e-12);
  EXPECT_EQ(numbers(coordinates.items[1]["cov-mat"]["upper-part"].text),
            std::vector<double>({4, 1, 4}));
  // The uncorrelated stand point with all standard deviations has none.
  const Node& from_a = w.tree["observations"].items.at(0);
  EXPECT_EQ(from_a["obs"].items.size(), 7u);
  // The fixture writes hypot(60, 30) + 0.002 with six decimals.
  EXPECT_NEAR(number(from_a["obs"].items[3]["val"]), 67.084039, 1e-10);
  EXPECT_NEAR(number(from_a["obs"].items[3]["stdev"]), 2, 1e-10);
}

// Identifiers that a plain scalar would turn into a number, a comment, a
// mapping, a boolean, null, an alias or a syntax error read back as texts.
TEST(Qdf2yaml, IdentifiersAndTextsReadBackAsTheSameTexts) {
  local::set_kelo_language(local::en);
  const std::vector<std::string> ids = {
      "007",     "#1",   "a: b", "yes", "it's", "- x", "[a]", "{b}",  "*ref",
      "&anchor", "!tag", "%dir", "@x",  "null", "~",   "1e3", "x #y", "\xC5\x99\xC3\xAD\xC5\xA1"};
  std::string inner;
  for (std::size_t k = 0; k < ids.size(); ++k) {
    std::string escaped;
    for (const char c : ids[k]) escaped += c == '&' ? std::string("&amp;") : std::string(1, c);
    inner += "<point id=\"" + escaped + "\" x=\"" + std::to_string(k) + "\" y=\"1\" fix=\"xy\"/>";
  }
  Written w;
  write(w,
        "<kelo-local><network><description>Free text: with #, ' and [brackets] "
        "-----\n second paragraph ---- kept</description><points-observations>" +
            inner +
            "<obs from=\"007\"><distance to=\"a: b\" val=\"10\" stdev=\"1\"/></obs>"
            "</points-observations></network></kelo-local>");
  std::vector<std::string> read;
  for (const Node& p : w.tree["points"].items) {
    EXPECT_FALSE(p["id"].plain) << p["id"].text;
    read.push_back(p["id"].text);
  }
  std::vector<std::string> expected;
  for (const auto& [id, p] : w.net.points) expected.push_back(id.str());
  EXPECT_EQ(read, expected);
  EXPECT_EQ(read.size(), ids.size());
  const Node& stand = w.tree["observations"].items.at(0);
  EXPECT_EQ(stand["from"].text, "007");
  EXPECT_EQ(stand["obs"].items.at(0)["to"].text, "a: b");
  // The hyphen line joins the paragraphs with a comma; four hyphens are a
  // word.
  EXPECT_EQ(w.tree["description"].text,
            "Free text: with #, ' and [brackets], second paragraph ---- kept");
}

// Every default reads back as the same double; a negative angle in degrees
// keeps its sign.
TEST(Qdf2yaml, DefaultsKeepEveryDigitAndAnglesTheirSign) {
  local::set_kelo_language(local::en);
  Written w;
  write(w,
        "<kelo-local><network epoch=\"2017.12345\" axes-xy=\"en\" angles=\"right-handed\">"
        "<parameters sigma-apr=\"2.123456789\" conf-pr=\"0.9512345\" tol-abs=\"1234.56789\" "
        "sigma-act=\"apriori\" algorithm=\"svd\" angles=\"360\"/>"
        "<points-observations distance-stdev=\"3.1234567 2.7654321 1.5\" "
        "direction-stdev=\"12.3456789\" zenith-angle-stdev=\"0.000012345\">"
        "<point id=\"1\" x=\"0\" y=\"0\" fix=\"xy\"/>"
        "<obs from=\"1\"><direction to=\"2\" val=\"10-20-30.5\"/></obs>"
        "</points-observations></network></kelo-local>");
  const Node& d = w.tree["defaults"];
  EXPECT_EQ(number(d["epoch"]), 2017.12345);
  EXPECT_EQ(number(d["sigma-apr"]), 2.123456789);
  EXPECT_EQ(number(d["conf-pr"]), 0.9512345);
  EXPECT_EQ(number(d["tol-abs"]), 1234.56789);
  EXPECT_EQ(d["sigma-act"].text, "apriori");
  EXPECT_EQ(d["algorithm"].text, "svd");
  EXPECT_EQ(number(d["angular"]), 360);
  EXPECT_EQ(d["axes-xy"].text, "en");
  EXPECT_EQ(d["angles"].text, "right-handed");
  EXPECT_EQ(numbers(d["distance-stdev"].text), std::vector<double>({3.1234567, 2.7654321, 1.5}));
  EXPECT_EQ(number(d["direction-stdev"]), 12.3456789);
  EXPECT_EQ(number(d["zenith-angle-stdev"]), 0.000012345);

  // 10-20-30.5 as read, then the same angle made negative by a host.
  auto* direction = w.net.observations.clusters.at(0)->observation_list.at(0).get();
  auto value_of = [&](const Written& written) {
    const Node& val = written.tree["observations"].items.at(0)["obs"].items.at(0)["val"];
    EXPECT_FALSE(val.plain) << "a text of degrees is quoted";
    double gon = 0;
    EXPECT_TRUE(deg2gon(val.text, gon)) << val.text;
    return gon;
  };
  const double gon = (10 + 20 / 60.0 + 30.5 / 3600) / 0.9;
  EXPECT_NEAR(value_of(w), gon, 1e-9);
  direction->set_value(-direction->value());
  local::QDFparser parser(w.net);  // a reader over the same network
  std::ostringstream out;
  local::Qdf2yaml(parser, out).run();
  Written negative;
  negative.tree = yaml_test::parse(out.str());
  EXPECT_NEAR(value_of(negative), -gon, 1e-9);
}

std::string utf8(char32_t c) {
  std::string s;
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xC0 | (c >> 6));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    s += static_cast<char>(0xE0 | (c >> 12));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (c >> 18));
    s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  }
  return s;
}

// The characters that end a line in YAML (line feed, carriage return,
// U+0085, U+2028, U+2029) or that a YAML stream may not hold (C0 and C1
// controls, DEL, U+FFFE, U+FFFF), with some that may stand as they are.
std::vector<char32_t> awkward_characters() {
  std::vector<char32_t> all;
  for (char32_t c = 0; c <= 0xA0; ++c) all.push_back(c);
  for (const char32_t c : {U'\u2028', U'\u2029', U'\uFEFF', U'\uFFFD', char32_t{0xFFFE},
                           char32_t{0xFFFF}, U'\U0001F600'})
    all.push_back(c);
  return all;
}

// Every character, between other text, with the quotes and the backslash
// that a double-quoted scalar escapes, reads back exactly, as the one
// value of its key.
TEST(Qdf2yaml, EveryCharacterReadsBackExactlyThroughLibyaml) {
  for (const char32_t c : awkward_characters()) {
    for (const std::string& text : {"hello" + utf8(c) + "injected: true",
                                    utf8(c) + "'\"\\" + utf8(c), utf8(c) + " # x " + utf8(c)}) {
      SCOPED_TRACE(testing::Message() << "U+" << std::hex << static_cast<unsigned>(c));
      const std::string yaml = "key: " + local::yaml_scalar(text) + "\nnext: 1\n";
      try {
        const Node tree = yaml_test::parse(yaml);
        ASSERT_EQ(tree.entries.size(), 2u) << yaml;
        EXPECT_EQ(tree["key"].text, text) << yaml;
        EXPECT_FALSE(tree["key"].plain);
      } catch (const std::exception& e) {
        ADD_FAILURE() << e.what() << "\n" << yaml;
      }
    }
  }
  // Printable texts keep the single quotes of identifiers.
  EXPECT_EQ(local::yaml_scalar("a\tb 'c' \xC5\x99"), "'a\tb ''c'' \xC5\x99'");
}

// Identifiers and the description of an input document holding such
// characters (as character references) give a document that libyaml reads
// with the same texts and no key beyond the writer's own.
TEST(Qdf2yaml, LineEndsAndControlsInTextsInjectNothing) {
  local::set_kelo_language(local::en);
  const std::vector<std::string> references = {"&#x2028;", "&#x2029;", "&#x85;", "&#x81;",
                                               "&#x9F;",   "&#x7F;",   "&#xA;",  "&#xD;",
                                               "&#x9;",    "&#xFEFF;"};
  std::string inner, description = "hello";
  for (std::size_t k = 0; k < references.size(); ++k) {
    inner += "<point id=\"p" + references[k] + "injected: true\" x=\"" + std::to_string(k) +
             "\" y=\"1\" fix=\"xy\"/>";
    description += references[k] + "injected: true";
  }
  Written w;
  write(w, "<kelo-local><network><description>" + description +
               "</description><points-observations>" + inner +
               "<obs from=\"p&#x2028;injected: true\"><distance to=\"p&#x81;injected: true\" "
               "val=\"10\" stdev=\"1\"/></obs></points-observations></network></kelo-local>");
  std::vector<std::string> keys;
  for (const auto& entry : w.tree.entries) keys.push_back(entry.first);
  EXPECT_EQ(keys, std::vector<std::string>({"description", "defaults", "points", "observations"}));
  std::vector<std::string> read, expected;
  for (const Node& p : w.tree["points"].items) {
    EXPECT_EQ(p.entries.size(), 4u) << p["id"].text;  // id, x, y, fix
    read.push_back(p["id"].text);
  }
  for (const auto& [id, p] : w.net.points) expected.push_back(id.str());
  EXPECT_EQ(read, expected);
  // The reader takes a line feed, carriage return or tab in an identifier
  // as white space: those three are one point, the seven others stay apart.
  EXPECT_EQ(read.size(), 8u);
  const Node& stand = w.tree["observations"].items.at(0);
  EXPECT_EQ(stand["from"].text, "p" + utf8(0x2028) + "injected: true");
  EXPECT_EQ(stand["obs"].items.at(0)["to"].text, "p" + utf8(0x81) + "injected: true");
  // The words of the description, one blank apart; the line feed, carriage
  // return and tab were white space between words.
  std::string words = "hello";
  for (const char32_t c : {char32_t{0x2028}, char32_t{0x2029}, char32_t{0x85}, char32_t{0x81},
                           char32_t{0x9F}, char32_t{0x7F}})
    words += utf8(c) + "injected: true";
  words += " injected: true injected: true injected: true" + utf8(0xFEFF) + "injected: true";
  EXPECT_EQ(w.tree["description"].text, words);

  // A control that no input document can carry, set by a host.
  w.net.description =
      "a\x01"
      "b c\x1B";
  local::QDFparser parser(w.net);
  std::ostringstream out;
  local::Qdf2yaml(parser, out).run();
  EXPECT_EQ(yaml_test::parse(out.str())["description"].text,
            "a\x01"
            "b c\x1B");
}

}  // namespace
}  // namespace ZEF_kelo
