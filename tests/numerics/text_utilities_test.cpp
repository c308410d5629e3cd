/*
 * Checks small text helpers against fixed expectations: the number syntax tests, white-space
 * simplifying and trimming, the Comb subset walker, SaveFlags, size_to and XML escaping.
 * StreamText is checked another way: the same pieces go through it and straight into a second
 * stream, and the two outputs must be equal byte for byte.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <locale>
#include <sstream>
#include <string>
#include <vector>

#include "numerics/core/comb.h"
#include "numerics/core/save_flags.h"
#include "numerics/core/size_to.h"
#include "numerics/core/text_scan.h"
#include "numerics/text/stream_text.h"
#include "numerics/text/xml_escape.h"

namespace ZEF_kelo {
namespace {

// A lone sign passes IsInteger but not IsFloat. White space around a number is allowed but not
// inside it, and an exponent needs digits. The twenty-digit case shows that IsInteger judges
// syntax only, not whether the value fits a machine integer.
TEST(TextScan, NumberSyntax) {
  struct Case {
    const char* text;
    bool is_float, is_integer;
  };
  const Case cases[] = {
      {"1.", true, false},
      {".5", true, false},
      {"-3.25e+10", true, false},
      {" 7 ", true, true},
      {"2E-3", true, false},
      {"\t42\n", true, true},
      {"+12", true, true},
      {"-0", true, true},
      {".", false, false},
      {"+", false, true},
      {"-", false, true},
      {"", false, false},
      {"   ", false, false},
      {"1e", false, false},
      {"1e+", false, false},
      {"1.2.3", false, false},
      {"1e5x", false, false},
      {"0x10", false, false},
      {"4 2", false, false},
      {"e5", false, false},
      {".e5", false, false},
      {"1e5", true, false},
      {"12a", false, false},
      {"\xC3\xA9", false, false},
      {"99999999999999999999", true, true},
  };
  for (const Case& c : cases) {
    // The brackets make leading and trailing white space visible in a failure message.
    EXPECT_EQ(IsFloat(std::string(c.text)), c.is_float) << "[" << c.text << "]";
    EXPECT_EQ(IsInteger(std::string(c.text)), c.is_integer) << "[" << c.text << "]";
  }
}

// simplified collapses each run of white space to one space and drops the runs at both ends, so a
// text of only spaces becomes empty.
TEST(TextScan, TrimAndSimplify) {
  struct Case {
    std::string text, simplified;
  };
  const Case cases[] = {
      {"  a \t b\n\nc  ", "a b c"},
      {"     ", ""},
      {"", ""},
      {"A   1", "A 1"},
      {"\xC5\xBE"
       "ab  \xC3\xA9",
       "\xC5\xBE"
       "ab \xC3\xA9"},  // UTF-8 bytes are not white space
  };
  for (const Case& c : cases) EXPECT_EQ(simplified(c.text), c.simplified) << "[" << c.text << "]";

  const std::string text = " \t x y \n";
  auto b = text.begin();
  auto e = text.end();
  // TrimWhiteSpaces moves both iterators inward past white space and keeps the inner space between
  // x and y.
  TrimWhiteSpaces(b, e);
  EXPECT_EQ(std::string(b, e), "x y");
}

// Comb numbers elements from 1 and indexes them c[1]..c[k]. count() stays nonzero while a subset
// is current and falls to 0 after the last one, so 4 over 2 gives the six pairs in lexicographic
// order.
TEST(Comb, LexicographicSubsets) {
  std::vector<std::string> seen;
  for (Comb c(4, 2); c.count(); c.next())
    seen.push_back(std::to_string(c[1]) + std::to_string(c[2]));
  EXPECT_EQ(seen, (std::vector<std::string>{"12", "13", "14", "23", "24", "34"}));

  Comb c(3, 3);
  // For 3 over 3, count() reads 3 on the only subset, one next() exhausts it, and begin() restarts
  // at {1,2,3}.
  EXPECT_EQ(c.count(), 3);
  c.next();
  EXPECT_EQ(c.count(), 0);
  c.begin();
  EXPECT_EQ(c[3], 3);

  // Each (n, k) pair here must give no subset: k above n, both zero, or a negative value. k() then
  // reads 0 and next() leaves the walker empty.
  const int impossible[][2] = {{3, 4}, {0, 0}, {3, -1}, {-2, 1}};
  for (const auto& nk : impossible) {
    Comb none(nk[0], nk[1]);
    EXPECT_EQ(none.count(), 0);
    EXPECT_EQ(none.k(), 0);
    none.next();
    EXPECT_EQ(none.count(), 0);
  }
}

// The guard is built after precision 3 is set, so leaving its scope must undo fixed, showpos and
// precision 9.
TEST(SaveFlags, RestoresPrecisionAndFlags) {
  std::ostringstream out;
  out.precision(3);
  {
    SaveFlags guard(out);
    out << std::fixed << std::setprecision(9) << std::showpos;
  }
  EXPECT_EQ(out.precision(), 3);
  EXPECT_FALSE(out.flags() & std::ios_base::fixed);
  EXPECT_FALSE(out.flags() & std::ios_base::showpos);
}

TEST(SizeTo, TruncatesWithoutCheck) {
  // With a 32-bit int, 2^32 + 5 keeps only its low 32 bits and gives 5; a negative long that fits
  // passes unchanged.
  EXPECT_EQ((size_to<int, unsigned long>((1ul << 32) + 5)), 5);
  EXPECT_EQ((size_to<int, long>(-7)), -7);
}

// The same pieces through StreamText and straight into a stream: numbers,
// integers and padded values on both sides of where StreamText hands its
// text on, a text longer than it holds, and a precision whose numbers it
// cannot hold (left to the stream).
TEST(StreamText, WritesWhatTheStreamWritesAcrossItsPieces) {
  // Both streams get the classic locale and '*' as fill, so decimal points and padding must match
  // exactly.
  std::ostringstream through_text, straight;
  for (std::ostringstream* out : {&through_text, &straight}) {
    out->imbue(std::locale::classic());
    out->fill('*');
  }
  const std::string long_text(100000, 'x');
  {
    // StreamText lives only in this block, so its output is compared after it has been destroyed.
    StreamText text(through_text);
    std::ostream& stream = straight;
    for (int round = 0; round < 4; ++round) {
      text.scientific(7);
      stream << std::scientific << std::setprecision(7);
      for (int k = 0; k < 3000; ++k) {
        // The sign alternates and the decimal exponent runs through -20..19; for example, k = 1
        // gives -(1.5 * 1e-19).
        const double value = (k % 2 ? -1 : 1) * (k + 0.5) * std::pow(10.0, k % 40 - 20);
        const char separator = k % 3 == 0 ? '\n' : ' ';
        text << "<flt>" << value << "</flt>" << separator;
        stream << "<flt>" << value << "</flt>" << separator;
        text.padded(k, 9);
        stream << std::setw(9) << k;
        text.padded(value, 18);
        stream << std::setw(18) << value;
        // At k = 2999 the product is -2999008997, beyond the 32-bit int range.
        text << -1000003L * k;
        stream << -1000003L * k;
      }
      text << long_text;
      stream << long_text;
      // Rounds before the last print 1/3 as 0.333.
      const int precision = round == 3 ? 100000 : 3;
      text.fixed(precision);
      stream << std::fixed << std::setprecision(precision);
      text << 1.0 / 3;
      stream << 1.0 / 3;
    }
  }
  const std::string got = through_text.str(), expected = straight.str();
  // The sizes are asserted first; on a content difference, the message gives the offset and up to
  // 40 characters from there.
  const auto differ = std::mismatch(got.begin(), got.end(), expected.begin(), expected.end());
  ASSERT_EQ(got.size(), expected.size());
  ASSERT_TRUE(differ.first == got.end())
      << "from " << differ.first - got.begin() << ": "
      << got.substr(static_cast<std::size_t>(differ.first - got.begin()), 40);
}

}  // namespace
}  // namespace ZEF_kelo

// Each special character replaced where it stands, at either end, side by
// side and between plain runs; the double quotation mark only in attributes.
TEST(XmlEscape, ContentAndAttributeTexts) {
  using namespace ZEF_kelo;
  struct Case {
    std::string text, content, attribute;
  };
  // Content escaping replaces <, >, & and the carriage return but keeps the double quotation mark;
  // line feed and tab stay as they are.
  const Case cases[] = {
      {"", "", ""},
      {"P12", "P12", "P12"},
      {"<", "&lt;", "&lt;"},
      {"a&b", "a&amp;b", "a&amp;b"},
      {"<>&\"\r", "&lt;&gt;&amp;\"&#13;", "&lt;&gt;&amp;&quot;&#13;"},
      {"\"x\" > y <", "\"x\" &gt; y &lt;", "&quot;x&quot; &gt; y &lt;"},
      {"line\r\nend\t", "line&#13;\nend\t", "line&#13;\nend\t"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(xml_escape_content(c.text), c.content);
    EXPECT_EQ(xml_escape_attribute(c.text), c.attribute);
    // The append forms must add the escaped text after the existing text and leave "head:"
    // untouched.
    std::string appended = "head:";
    append_xml_escaped_content(appended, c.text);
    EXPECT_EQ(appended, "head:" + c.content);
    appended = "head:";
    append_xml_escaped_attribute(appended, c.text);
    EXPECT_EQ(appended, "head:" + c.attribute);
  }
}
