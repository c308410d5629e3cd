#include "numerics/text/code_pages.h"
#include "numerics/text/out_stream.h"
#include "numerics/text/utf8.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace ZEF_kelo {
namespace {

using Converter = char* (*)(char*);

std::string convert(Converter converter, const std::string& utf8) {
  // Exactly the text and its zero, so that the address sanitizer sees any
  // read past the end.
  std::vector<char> buffer(utf8.c_str(), utf8.c_str() + utf8.size() + 1);
  return converter(buffer.data());
}

// UTF-8 of a code point up to U+FFFF, written out by the rules of the
// encoding rather than by the library's decoder.
std::string utf8_of(int code_point) {
  std::string s;
  if (code_point < 0x80) {
    s += static_cast<char>(code_point);
  } else if (code_point < 0x800) {
    s += static_cast<char>(0xC0 | (code_point >> 6));
    s += static_cast<char>(0x80 | (code_point & 0x3F));
  } else {
    s += static_cast<char>(0xE0 | (code_point >> 12));
    s += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (code_point & 0x3F));
  }
  return s;
}

TEST(CodePages, WordsAndSignsToSingleBytes) {
  // Expected bytes from the published code charts of each code page.
  struct Case {
    const char* name;
    Converter converter;
    const char* utf8;
    const char* expected;
  };
  const Case cases[] = {
      {"Czech cp-1250", utf8_cp1250, "Žluťoučký",
       "\x8E"
       "lu\x9D"
       "ou\xE8"
       "k\xFD"},
      {"Czech latin-2", utf8_iso_8859_2, "Žluťoučký",
       "\xAE"
       "lu\xBB"
       "ou\xE8"
       "k\xFD"},
      {"Polish cp-1250", utf8_cp1250, "Łódź",
       "\xA3\xF3"
       "d\x9F"},
      {"Polish latin-2", utf8_iso_8859_2, "Łódź",
       "\xA3\xF3"
       "d\xBC"},
      {"Russian cp-1251", utf8_cp1251, "Привет", "\xCF\xF0\xE8\xE2\xE5\xF2"},
      {"Ukrainian cp-1251", utf8_cp1251, "Їжак, Ёё", "\xAF\xE6\xE0\xEA, \xA8\xB8"},
      {"euro cp-1250", utf8_cp1250, "5 €", "5 \x80"},
      {"euro cp-1251", utf8_cp1251, "5 €", "5 \x88"},
      // Latin-2 has no euro sign: its low 8 bits (U+20AC) stand in.
      {"euro latin-2", utf8_iso_8859_2, "5 €", "5 \xAC"},
      {"U+0080 cp-1251", utf8_cp1251, "\xC2\x80", "\x80"},
      {"low bits", utf8_ascii, "é€", "\xE9\xAC"},
      // U+0100 has zero low bits; writing them would end the text here.
      {"no early end", utf8_cp1250, "Āb", "?b"},
      // Four-byte sequences are not decoded: each byte stands alone, F0 and
      // 80 give zero bits and become "?", 9F and 98 shift to '>' and '0'.
      {"four bytes", utf8_ascii,
       "a\xF0\x9F\x98\x80"
       "b",
       "a?>0?b"},
  };
  for (const Case& c : cases) EXPECT_EQ(convert(c.converter, c.utf8), c.expected) << c.name;
}

TEST(CodePages, CutSequencesStopAtTheEnd) {
  // A lead byte or an unfinished sequence as the last bytes: the converter
  // stops at the zero and writes "?" for what was cut.
  struct Case {
    const char* utf8;
    const char* expected;
  };
  const Case cases[] = {
      {"\xC3", "?"}, {"a\xC5", "a?"}, {"\xE2\x82", "?"}, {"ab\xE2", "ab?"}, {"\xE2", "?"},
  };
  for (const Case& c : cases) {
    for (Converter converter : {utf8_cp1250, utf8_cp1251, utf8_iso_8859_2, utf8_ascii})
      EXPECT_EQ(convert(converter, c.utf8), c.expected) << c.utf8;
  }
  const char last_lead[] = {'\xC3', '\0'};
  int code_point = 0;
  EXPECT_EQ(Utf8Decode(code_point, last_lead), 1);  // the zero is not consumed
  const char cut_three[] = {'\xE2', '\x82', '\0'};
  EXPECT_EQ(Utf8Decode(code_point, cut_three), 2);
  EXPECT_EQ(code_point, '?');
  const char euro[] = {'\xE2', '\x82', '\xAC', '\0'};
  EXPECT_EQ(Utf8Decode(code_point, euro), 3);
  EXPECT_EQ(code_point, 0x20AC);
}

TEST(CodePages, MapsAndConvertersAgree) {
  using Fill = void (*)(int*);
  struct Case {
    const char* name;
    Fill fill;
    Converter converter;
    int identity_below;  // bytes below this are their own code point
    int byte;            // one byte from the published chart ...
    int code_point;      // ... and its character
  };
  const Case cases[] = {
      {"cp-1250", cp1250_unicode, utf8_cp1250, 128, 0x8E, 0x017D},             // Ž
      {"cp-1251", cp1251_unicode, utf8_cp1251, 128, 0xC0, 0x0410},             // А
      {"iso-8859-2", iso_8859_2_unicode, utf8_iso_8859_2, 161, 0xA1, 0x0104},  // Ą
      {"ascii", ascii, utf8_ascii, 256, 0xFF, 0x00FF},
  };
  for (const Case& c : cases) {
    std::vector<int> map(256, -1);
    c.fill(map.data());
    EXPECT_EQ(map[static_cast<std::size_t>(c.byte)], c.code_point) << c.name;
    for (int byte = 1; byte < 256; ++byte) {
      if (byte < c.identity_below) {
        EXPECT_EQ(map[static_cast<std::size_t>(byte)], byte) << c.name << " byte " << byte;
      }
      // Whatever a byte reads as, writing that character gives the byte back.
      const std::string back = convert(c.converter, utf8_of(map[static_cast<std::size_t>(byte)]));
      ASSERT_EQ(back.size(), 1u) << c.name << " byte " << byte;
      EXPECT_EQ(static_cast<unsigned char>(back[0]), byte) << c.name << " byte " << byte;
    }
  }
  // The deliberate departures from the plain charts.
  int cp1250[256];
  cp1250_unicode(cp1250);
  EXPECT_EQ(cp1250[0x80], 0x20AC);
  EXPECT_EQ(cp1250[0x98], 0x98);
  int cp1251[256];
  cp1251_unicode(cp1251);
  EXPECT_EQ(cp1251[0x98], 0xFFFD);
}

TEST(OutStream, RecodesByMode) {
  struct Case {
    int mode;
    const char* utf8;
    const char* expected;
  };
  const Case cases[] = {
      {OutStream::iso_8859_2, "Žluťoučký",
       "\xAE"
       "lu\xBB"
       "ou\xE8"
       "k\xFD"},
      {OutStream::iso_8859_2_ascii, "Žluťoučký kůň", "Zlutoucky kun"},
      {OutStream::iso_8859_2_ascii, "Łódź, Ąą", "Lodz, Aa"},
      // no-break space, section sign, degree sign become blanks
      {OutStream::iso_8859_2_ascii, "a\u00A0b§c°", "a b c "},
      {OutStream::iso_8859_2_ascii, "5×3÷2 ¤ Straße", "5x3/2 $ Strase"},
      {OutStream::cp_1250, "Žluťoučký",
       "\x8E"
       "lu\x9D"
       "ou\xE8"
       "k\xFD"},
      {OutStream::cp_1251, "Привет", "\xCF\xF0\xE8\xE2\xE5\xF2"},
      {7, "Žluťoučký", "Žluťoučký"},
  };
  std::ostringstream sink;
  OutStream out(&sink);
  EXPECT_EQ(out.stream(), &sink);
  EXPECT_EQ(out.encoding(), OutStream::utf_8);
  for (const Case& c : cases) {
    out.set_encoding(c.mode);
    const char* recoded = out.recode(c.utf8);
    EXPECT_EQ(std::string(recoded), c.expected) << "mode " << c.mode;
    EXPECT_NE(recoded, c.utf8);
  }
  // UTF-8 mode hands back the caller's own text.
  out.set_encoding(OutStream::utf_8);
  const char* text = "Žluťoučký";
  EXPECT_EQ(out.recode(text), text);
}

TEST(Utf8, LengthAndPaddingInCodePoints) {
  struct Case {
    std::string text;
    int length;
    unsigned long width;
    std::string left;
    std::string right;
  };
  const Case cases[] = {
      {"é", 1, 3, "..é", "é.."},
      {"Žluťoučký", 9, 11, "..Žluťoučký", "Žluťoučký.."},
      {"測量網", 3, 5, "..測量網", "測量網.."},
      {"a😀", 2, 3, ".a😀", "a😀."},
      {"abcd", 4, 2, "abcd", "abcd"},  // already wider: unchanged
      {"", 0, 2, "..", ".."},
      // A lead byte as the last byte still counts as one step.
      {"a\xE2", 2, 2, "a\xE2", "a\xE2"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Utf8::length(c.text), c.length) << c.text;
    EXPECT_EQ(Utf8::leftPad(c.text, c.width, '.'), c.left) << c.text;
    EXPECT_EQ(Utf8::rightPad(c.text, c.width, '.'), c.right) << c.text;
  }
  EXPECT_EQ(Utf8::rightPad("é", 3, ' '), "é  ");
  EXPECT_EQ(Utf8::rightPad("é", 3, ' ').size(), 4u);
}

// A quoted value keeps 80 code points and then "...", cut between
// sequences, whatever its size.
TEST(Utf8, ExcerptOfAQuotedValue) {
  const std::string a79(79, 'a'), a80(80, 'a');
  std::string survey;  // 100 three-byte code points
  for (int i = 0; i < 100; ++i) survey += "測";
  struct Case {
    std::string text;
    std::string excerpt;
  };
  const Case cases[] = {
      {"", ""},
      {a80, a80},
      {a80 + "b", a80 + "..."},
      {a79 + "測", a79 + "測"},
      {a79 + "測x", a79 + "測..."},
      {a80 + "測", a80 + "..."},
      {survey, survey.substr(0, 80 * 3) + "..."},
      {std::string(1'000'000, '7'), std::string(80, '7') + "..."},
  };
  for (const Case& c : cases) EXPECT_EQ(Utf8::excerpt(c.text), c.excerpt) << c.text.size();
}

}  // namespace
}  // namespace ZEF_kelo
