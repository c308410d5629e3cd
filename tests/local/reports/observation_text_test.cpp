#include <gtest/gtest.h>

#include <ios>
#include <sstream>
#include <string>
#include <vector>

#include "local/kelo_language.h"
#include "local/local_network.h"
#include "local/reports/format.h"
#include "local/reports/test_linearization_write_visitor.h"
#include "local/reports/text_helpers.h"
#include "local/reports/write_visitor.h"
#include "numerics/geodesy/angles.h"
#include "tests/local/qdf_test_support.h"

namespace ZEF_kelo {
namespace {

using local::LocalNetwork;
using local::Observation;

// One observation of each written kind, in this order: distance, slope
// distance, direction, zenith angle, azimuth, angle, the two height
// differences (with and without a levelling-line length), observed x, y and
// z, and a vector.
const char* const every_kind = R"(<kelo-local><network><points-observations>
<point id="A" x="0" y="0" z="0" fix="xyz"/><point id="B" x="100" y="0" z="1" adj="xyz"/>
<point id="Ž1" x="50" y="50" z="2" adj="xyz"/>
<obs from="A">
 <distance to="B" val="123.4567" stdev="2.34"/>
 <s-distance to="B" val="123.4" stdev="2"/>
 <direction to="B" val="100.1234" stdev="10"/>
 <z-angle to="B" val="99.5" stdev="20"/>
 <azimuth to="B" val="50.25" stdev="15"/>
 <angle bs="B" fs="Ž1" val="50" stdev="10"/>
</obs>
<height-differences><dh from="A" to="B" val="1.2345" stdev="1" dist="1.26"/>
 <dh from="B" to="Ž1" val="-0.5" stdev="1"/></height-differences>
<coordinates><point id="B" x="100.0004" y="0.001" z="1.002"/>
 <cov-mat dim="3" band="0">1 1 1</cov-mat></coordinates>
<vectors><vec from="A" to="B" dx="100.003" dy="0.002" dz="1.001"/>
 <cov-mat dim="3" band="0">1 1 1</cov-mat></vectors>
</points-observations></network></kelo-local>)";

std::vector<Observation*> observations_of(LocalNetwork& net) {
  std::vector<Observation*> list;
  for (Observation* obs : net.observations) list.push_back(obs);
  return list;
}

std::string written(Observation* obs, bool with_from) {
  std::ostringstream out;
  out.setf(std::ios::fixed, std::ios::floatfield);
  local::WriteVisitor<std::ostringstream> visitor(out, with_from);
  obs->accept(&visitor);
  return out.str();
}

TEST(WriteVisitor, EveryKindAsItsInputElement) {
  local::set_kelo_language(local::en);
  local::Observation::gons = true;
  LocalNetwork net;
  qdf_test::read(net, every_kind);
  const std::vector<Observation*> obs = observations_of(net);
  ASSERT_EQ(obs.size(), 14u);
  const std::vector<std::string> with_from = {
      R"(<distance from="A" to="B" val="123.457" stdev="2.3" />)",
      R"(<s-distance from="A" to="B" val="123.400" stdev="2.0" />)",
      R"(<direction from="A" to="B" val="100.1234" stdev="10.0" />)",
      R"(<z-angle from="A" to="B" val="99.5000" stdev="20.0" />)",
      R"(<azimuth from="A" to="B" val="50.2500" stdev="15.0" />)",
      R"(<angle from="A" bs="B" fs="Ž1" val="50.0000" stdev="10.0" />)",
      // dist with the precision of the stdev written just before it
      R"(<dh from="A" to="B" val="1.234" stdev="1.0" dist="1.3" />)",
      R"(<dh from="B" to="Ž1" val="-0.500" stdev="1.0" />)", "<!-- B x = 100.000 --!>",
      "<!-- B y = 0.001 --!>", "<!-- B z = 1.002 --!>",
      "<!-- from='A' to='B' diff x = 100.003 --!>", "<!-- from='A' to='B' diff y = 0.002 --!>",
      "<!-- from='A' to='B' diff z = 1.001 --!>"};
  for (std::size_t k = 0; k < obs.size(); ++k) {
    EXPECT_EQ(written(obs[k], true), with_from[k]);
    // Without the flag only the height differences keep their from.
    std::string without = with_from[k];
    if (k < 6) without.erase(without.find(" from=\"A\""), 9);
    EXPECT_EQ(written(obs[k], false), without);
  }

  // Five decimals of lengths from now on, until set back.
  EXPECT_EQ(local::Format::coord_p(5), 3);
  EXPECT_EQ(written(obs[0], true), R"(<distance from="A" to="B" val="123.45670" stdev="2.3" />)");
  EXPECT_EQ(local::Format::coord_p(3), 5);

  // In degrees (the process-wide unit) angles as d-m-s texts, their
  // standard deviations in arc seconds: 10 cc = 3.24".
  net.set_degrees();
  EXPECT_EQ(written(obs[2], true), R"(<direction from="A" to="B" val=")" + gon2deg(100.1234, 2, 4) +
                                       R"(" stdev="3.2" />)");
  net.set_gons();
}

TEST(TestLinearizationWriteVisitor, LabelsValuesAndPrecisions) {
  local::set_kelo_language(local::en);
  LocalNetwork net;
  qdf_test::read(net, every_kind);
  const std::vector<Observation*> obs = observations_of(net);
  struct Case {
    std::size_t k;
    bool degrees;
    std::string text;
    double dms, value;
    std::streamsize precision;
  } cases[] = {
      {0, false, " dist. ", 0, 123.4567, 5},
      {1, true, " slope ", 0, 123.4, 5},
      {2, false, " dir.  ", 0, 100.1234, 6},
      {2, true, " dir.  ", 1, 100.1234, 6},
      {4, false, " azim. ", 0, 50.25, 6},
      {4, true, " azim. ", 1, 50.25, 6},
      // the second target right-aligned in 4 + 2 + 2 x 12 = 30 characters,
      // counted in UTF-8 characters: "Ž1" is two
      {5, false, "\n" + std::string(28, ' ') + "Ž1 angle ", 0, 50, 6},
      {6, false, "", 0, 0, 2},  // height difference: nothing
      {3, false, "", 0, 0, 2},  // zenith angle: nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.k);
    if (c.degrees)
      net.set_degrees();
    else
      net.set_gons();
    std::ostringstream out;
    out.precision(2);
    local::TestLinearizationWriteVisitor<std::ostringstream> visitor(out, &net);
    obs[c.k]->accept(&visitor);
    EXPECT_EQ(out.str(), c.text);
    EXPECT_EQ(visitor.getDms(), c.dms);
    EXPECT_NEAR(visitor.getMer(), c.value, 1e-9);
    EXPECT_EQ(out.precision(), c.precision);
  }
  net.set_gons();
}

TEST(TextHelpers, WidthsInUtf8CharactersAndCommentLines) {
  struct Case {
    std::string text;
    int width;
    std::string underlined, padded;
  } cases[] = {
      {"", 3, "", "   "},
      {"ab", 5, "--", "ab   "},
      {"Žluť", 6, "----", "Žluť  "},      // two-byte characters count once
      {"€1", 3, "--", "€1 "},             // a three-byte character
      {"abcdef", 3, "------", "abcdef"},  // never cut
      {"ab", -1, "--", "ab"},
      // sequences cut short by the end of the text: each counts as one
      // character and nothing beyond the text is read
      {"ab\xC5", 5, "---", "ab\xC5  "},
      {"a\xE2\x82", 4, "--", "a\xE2\x82  "},
      {"\xF0\x9F", 2, "-", "\xF0\x9F "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(local::underline(c.text, '-'), c.underlined);
    EXPECT_EQ(local::set_width(c.text, c.width), c.padded);
  }

  struct Skip {
    const char* text;
    int next;  // the next character, -1 for the end
  } skips[] = {
      {"# one\n# two\n\n   12", '1'}, {"# only\n#comments", -1}, {"12", '1'}, {"", -1},
      {"  \n# x\n  #y\n z", 'z'},
  };
  for (const Skip& s : skips) {
    std::istringstream in(s.text);
    local::SkipComments(in);
    EXPECT_EQ(in.peek(), s.next == -1 ? std::char_traits<char>::eof() : s.next) << s.text;
  }
}

}  // namespace
}  // namespace ZEF_kelo
