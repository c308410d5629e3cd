#include "numerics/text/base_parser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <stdexcept>
#include <string>

namespace ZEF_kelo {
namespace {

// A reader that logs every event: "<name a=v>", "[text]" (adjacent pieces of
// text joined), "</name>". Elements named "bad" record an error, elements
// named after a handler ("start", "text", "end") make that handler throw.
class LogReader : public BaseParser<Exception::parser> {
 public:
  LogReader() { state = 1; }

  int startElement(const char* name, const char** attributes) override {
    const std::string n = name;
    if (n == "start") throw std::runtime_error("thrown by startElement");
    in_text_ = false;
    log += "<" + n;
    for (const char** a = attributes; *a != nullptr; a += 2)
      log += std::string(" ") + a[0] + "=" + a[1];
    log += ">";
    if (n == "bad") return error("bad element " + std::to_string(++bad_count_));
    return 0;
  }
  int endElement(const char* name) override {
    if (std::string(name) == "end")
      throw Exception::matvec(Exception::matvec::NotSupported, "thrown by endElement");
    in_text_ = false;
    log += "</" + std::string(name) + ">";
    return 0;
  }
  int characterDataHandler(const char* text, int length) override {
    const std::string t(text, static_cast<std::size_t>(length));
    if (t == "!") throw 42;  // not even an std::exception
    if (in_text_) log.pop_back();  // the closing bracket of the previous piece
    log += (in_text_ ? "" : "[") + t + "]";
    in_text_ = true;
    return 0;
  }

  std::string log;

 private:
  bool in_text_ = false;
  int bad_count_ = 0;
};

int feed_whole(LogReader& r, const std::string& doc) {
  return r.xml_parse(doc.data(), static_cast<int>(doc.size()), 1);
}

// Each line with its newline, then an empty final chunk.
void feed_lines(LogReader& r, const std::string& doc) {
  for (std::size_t begin = 0; begin < doc.size();) {
    const std::size_t end = std::min(doc.find('\n', begin), doc.size() - 1) + 1;
    r.xml_parse(doc.data() + begin, static_cast<int>(end - begin), 0);
    begin = end;
  }
  r.xml_parse("", 0, 1);
}

void feed_bytes(LogReader& r, const std::string& doc) {
  for (const char& c : doc) r.xml_parse(&c, 1, 0);
  r.xml_parse(nullptr, 0, 1);
}

const char* const document = R"(<?xml version="1.0"?>
<!DOCTYPE root>
<root version="1.0" xmlns="http://example.org/software/kelo/kelo-local">
  <!-- comments and instructions reach no handler -->
  <?target data?>
  <p id="A &amp; B">x &lt; 1</p><empty/>
</root>
)";

TEST(BaseParser, SameEventsWholePerLineAndPerByte) {
  // By hand: the white space between elements is text as well.
  const std::string expected =
      "<root version=1.0 xmlns=http://example.org/software/kelo/kelo-local>"
      "[\n  \n  \n  ]<p id=A & B>[x < 1]</p><empty></empty>[\n]</root>";
  LogReader whole, lines, bytes;
  EXPECT_EQ(feed_whole(whole, document), 1);
  feed_lines(lines, document);
  feed_bytes(bytes, document);
  EXPECT_EQ(whole.log, expected);
  EXPECT_EQ(lines.log, expected);
  EXPECT_EQ(bytes.log, expected);
  EXPECT_EQ(whole.errorCode, 0);
  EXPECT_EQ(whole.state, 1);
}

TEST(BaseParser, ErrorsCarryTextLineAndCode) {
  // Codes are expat's: 3 no element found, 7 mismatched tag.
  struct Error {
    const char* message;
    int line;
    int code;
  };
  struct Case {
    const char* doc;
    Error whole;      // fed in one chunk
    Error in_pieces;  // fed per line or per byte
  };
  const Case cases[] = {
      // Only the first handler error counts, with its own line.
      {"<root>\n<a/>\n<bad/>\n<bad/>\n</root>\n",
       {"bad element 1", 3, -1},
       {"bad element 1", 3, -1}},
      // An XML error later in the same chunk replaces it; in pieces the
      // handler's error ends the chunk of line 2 before the XML error is fed.
      {"<root>\n<bad/>\n<a>\n</b>\n</root>\n", {"mismatched tag", 4, 7}, {"bad element 1", 2, -1}},
      {"<root>\n<a/>\n", {"no element found", 3, 3}, {"no element found", 3, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.doc);
    for (int mode = 0; mode < 3; ++mode) {
      const Error& expected = mode == 0 ? c.whole : c.in_pieces;
      LogReader r;
      try {
        if (mode == 0) feed_whole(r, c.doc);
        if (mode == 1) feed_lines(r, c.doc);
        if (mode == 2) feed_bytes(r, c.doc);
        ADD_FAILURE() << "no exception, mode " << mode;
      } catch (const Exception::parser& e) {
        EXPECT_STREQ(e.what(), expected.message);
        EXPECT_EQ(e.line, expected.line);
        EXPECT_EQ(e.error, expected.code);
        EXPECT_EQ(r.errorMessage, expected.message);
        EXPECT_EQ(r.errorLine, expected.line);
        EXPECT_EQ(r.errorCode, expected.code);
      }
    }
  }
}

TEST(BaseParser, HandlerErrorSurfacesAtTheEndOfItsChunkAndStays) {
  LogReader r;
  const std::string chunks[] = {"<root>\n<a/>", "<bad/>\n<x/>", "</root>"};
  EXPECT_EQ(r.xml_parse(chunks[0].data(), static_cast<int>(chunks[0].size()), 0), 1);
  for (int i = 1; i < 3; ++i) {
    try {
      r.xml_parse(chunks[i].data(), static_cast<int>(chunks[i].size()), i == 2);
      ADD_FAILURE() << "chunk " << i << " parsed";
    } catch (const Exception::parser& e) {
      EXPECT_STREQ(e.what(), "bad element 1");
      EXPECT_EQ(e.line, 2);
      EXPECT_EQ(e.error, -1);
    }
  }
  // Recording does not stop expat: the rest of the chunk still arrives.
  EXPECT_EQ(r.log, "<root>[\n]<a></a><bad></bad>[\n]<x></x></root>");
  EXPECT_EQ(r.state, 0);
}

TEST(BaseParser, HandlerExceptionReachesTheCallerUnchanged) {
  // Each case makes one handler throw; the caller must get that very object,
  // and no event after the throw may reach the reader.
  enum Kind { runtime_error, matvec, int_42 };
  struct Case {
    const char* doc;
    Kind thrown;
    const char* log;
  };
  const Case cases[] = {
      {"<root>\n<a/>\n<start/>\n<a/>\n</root>", runtime_error, "<root>[\n]<a></a>[\n]"},
      {"<root>\n<a/>\n<end></end>\n<a/>\n</root>", matvec, "<root>[\n]<a></a>[\n]<end>"},
      {"<root>\n<a/>\n<p>!</p>\n<a/>\n</root>", int_42, "<root>[\n]<a></a>[\n]<p>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.doc);
    for (int mode = 0; mode < 3; ++mode) {
      auto r = std::make_unique<LogReader>();
      try {
        if (mode == 0) feed_whole(*r, c.doc);
        if (mode == 1) feed_lines(*r, c.doc);
        if (mode == 2) feed_bytes(*r, c.doc);
        ADD_FAILURE() << "nothing thrown, mode " << mode;
      } catch (const std::runtime_error& e) {
        EXPECT_EQ(c.thrown, runtime_error);
        EXPECT_STREQ(e.what(), "thrown by startElement");
      } catch (const Exception::matvec& e) {
        EXPECT_EQ(c.thrown, matvec);
        EXPECT_EQ(e.code, Exception::matvec::NotSupported);
        EXPECT_STREQ(e.what(), "thrown by endElement");
      } catch (int e) {
        EXPECT_EQ(c.thrown, int_42);
        EXPECT_EQ(e, 42);
      }
      EXPECT_EQ(r->log, c.log) << "mode " << mode;
      // The parse stays stopped: even the text that would complete the
      // document fails, as an ordinary parser error.
      EXPECT_THROW(r->xml_parse("<a/>\n</root>", 12, 1), Exception::parser);
      r.reset();  // and the reader goes away cleanly
    }
  }
}

// Bytes above 127 in documents that declare a single-byte encoding, and the
// code points (as UTF-8) that the published code pages give them.
TEST(BaseParser, DeclaredSingleByteEncodings) {
  struct Case {
    const char* encoding;
    std::string bytes;
    std::string text;
  };
  const Case cases[] = {
      {"cp-1250", "\x8A\x9E\xB9\x80", u8"\u0160\u017E\u0105\u20AC"},  // Š ž ą €
      {"windows-1250", "\x8A\x9E\xB9\x81", u8"\u0160\u017E\u0105\u0081"},
      {"cp-1251", "\xC0\xFF\xA8\x98", u8"\u0410\u044F\u0401\uFFFD"},  // А я Ё, 0x98 undefined
      {"windows-1251", "\xC0\xFF\xA8", u8"\u0410\u044F\u0401"},
      {"iso-8859-2", "\xA9\xB1\xFF\x80", u8"\u0160\u0105\u02D9\u0080"},  // Š ą ˙
      // Names compare exactly; anything else reads bytes as code points.
      {"Windows-1250", "\x8A\x9E\xB9", u8"\u008A\u009E\u00B9"},
      {"ISO-8859-2-x", "\xA9\xB1\xFF", u8"\u00A9\u00B1\u00FF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.encoding);
    const std::string doc = std::string("<?xml version=\"1.0\" encoding=\"") + c.encoding +
                            "\"?>\n<t a=\"" + c.bytes + "\">" + c.bytes + "</t>";
    LogReader r;
    ASSERT_EQ(feed_whole(r, doc), 1);
    EXPECT_EQ(r.log, "<t a=" + c.text + ">[" + c.text + "]</t>");
  }
}

TEST(CoreParser, NumberConversions) {
  const int no = 99;  // a failed conversion leaves the value as it was
  struct Case {
    const char* text;
    bool is_double;
    double as_double;
    int as_integer;  // no when refused
    int as_index;    // no when refused
  };
  const Case cases[] = {
      {"12", true, 12, 12, 12},
      {" 12\t\n", true, 12, 12, 12},
      {"+12", true, 12, 12, no},
      {"-7", true, -7, -7, no},
      {"12.0", true, 12, no, no},
      {"1.", true, 1, no, no},
      {".5", true, 0.5, no, no},
      {"-3.25e+2", true, -325, no, no},
      {"1e3", true, 1000, no, no},
      {"+", false, 0, 0, no},  // a lone sign is an integer 0
      {"-", false, 0, 0, no},
      {"", false, 0, no, no},
      {"   ", false, 0, no, no},
      {"1 2", false, 0, no, no},
      {"12a", false, 0, no, no},
      {"0x10", false, 0, no, no},
      {"1e999", false, 0, no, no},  // beyond double
      {"1e-400", true, 0, no, no},  // below the least double: 0, as strtod gives
      {"4e-320", true, 4e-320, no, no},
      {"nan", false, 0, no, no},
      {"-inf", false, 0, no, no},
      // The edges of int, and digit strings beyond it.
      {"2147483647", true, 2147483647.0, INT_MAX, INT_MAX},
      {"-2147483648", true, -2147483648.0, INT_MIN, no},
      {"2147483648", true, 2147483648.0, no, no},
      {"-2147483649", true, -2147483649.0, no, no},
      {"99999999999999999999", true, 1e20, no, no},
      {"000000000000000000042", true, 42, 42, 42},
  };
  LogReader r;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    double d = no;
    int i = no, k = no;
    EXPECT_EQ(r.toDouble(c.text, d), c.is_double);
    EXPECT_EQ(d, c.is_double ? c.as_double : no);
    EXPECT_EQ(r.toInteger(c.text, i), c.as_integer != no);
    EXPECT_EQ(i, c.as_integer);
    EXPECT_EQ(r.toIndex(c.text, k), c.as_index != no);
    EXPECT_EQ(k, c.as_index);
  }
}

}  // namespace
}  // namespace ZEF_kelo
