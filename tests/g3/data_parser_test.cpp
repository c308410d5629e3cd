// The frame of the data-document reader: root, text items, the envelope,
// errors and their lines, and text split anywhere by the XML parser.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "g3/data_texts.h"
#include "data_test_support.h"

namespace {

using namespace data_test;
namespace text = ZEF_kelo::data_text;

// Each case is a document that breaks one rule of the reader, paired with the message and the line
// it must report. Every case runs under every way of feeding the parser.
TEST(DataParser, FrameErrorsWithTheirLines) {
  struct Case {
    const char* document;
    std::string message;
    int line;
  };
  // These are the children that the root accepts, in the order that bad_context lists them for an
  // element misplaced directly under the root.
  const std::vector<std::string> root_children = {"adj-input-data", "g3-adjustment-results",
                                                  "g3-model", "text"};
  const Case cases[] = {
      {"<zef-kelo-data version=\"1\"/>", text::no_attributes("zef-kelo-data"), 1},
      {"<g3-model/>", text::bad_context("g3-model", {"zef-kelo-data"}), 1},
      {"<data/>", text::unknown_tag("data"), 1},
      {"<zef-kelo-data>\n<point/></zef-kelo-data>", text::bad_context("point", root_children), 2},
      {"<zef-kelo-data>\n\n x </zef-kelo-data>", text::illegal_text, 3},
      {"<zef-kelo-data><text a=\"1\"/></zef-kelo-data>", text::no_attributes("text"), 1},
      {"<zef-kelo-data><text>a<id/></text></zef-kelo-data>", text::bad_context("id", {}), 1},
      {"<zef-kelo-data><text>a<foo/></text></zef-kelo-data>", text::unknown_tag("foo"), 1},
      // Only the first error counts.
      {"<zef-kelo-data>\n<text><id/></text>\n<foo/></zef-kelo-data>", text::bad_context("id", {}),
       2},
  };
  // An error raised by the reader's own rules carries code -1, while errors from the XML parser
  // carry a positive code.
  for (const Case& c : cases) {
    for (Feed how : all_feeds) {
      const ParseError e = read_error(c.document, how);
      EXPECT_EQ(e.message, c.message) << c.document;
      EXPECT_EQ(e.line, c.line) << c.document;
      EXPECT_EQ(e.code, -1) << c.document;
    }
  }
}

// The root's namespace is not checked, and text made only of whitespace inside the root is not
// illegal text.
TEST(DataParser, EmptyRootAnyNamespace) {
  for (const char* document :
       {"<zef-kelo-data/>", "<zef-kelo-data xmlns=\"anything at all\">\n \t\n</zef-kelo-data>"}) {
    Items items;
    EXPECT_EQ(read(items, document).message, "");
    EXPECT_TRUE(items.list.empty());
  }
}

TEST(DataParser, TextItemsInDocumentOrder) {
  Items items;
  // data_document keeps everything on one line, so the three items come back in document order.
  ASSERT_EQ(read(items, data_document("<text>abc</text><text/>\n<text>x y</text>")).message, "");
  ASSERT_EQ(items.list.size(), 3u);
  // The reader puts one blank ahead of an element's text.
  EXPECT_EQ(items.at<DataObject::Text>(0)->text, " abc");
  // An empty element gets no leading blank: the blank comes only with text.
  EXPECT_EQ(items.at<DataObject::Text>(1)->text, "");
  EXPECT_EQ(items.at<DataObject::Text>(2)->text, " x y");
}

// expat hands text over in pieces (at entities, line ends and chunk ends):
// the pieces of one element join without anything between them.
TEST(DataParser, TextSplitAnywhereReadsTheSame) {
  // The entity, the character reference and the line end make the parser deliver this text in
  // several pieces, and each feed splits it differently as well.
  const std::string document = data_document("<text>A&amp;B &lt;\nC&#x41;</text>");
  for (Feed how : all_feeds) {
    Items items;
    ASSERT_EQ(read(items, document, how).message, "");
    ASSERT_EQ(items.list.size(), 1u);
    // The &#x41; reference reads as A, and the line end is kept in the text.
    EXPECT_EQ(items.at<DataObject::Text>(0)->text, " A&B <\nCA");
  }
}

TEST(DataParser, EnvelopeAndTextItemWriteAndReadBack) {
  const std::string head = DataObject::Base::xml_begin();
  EXPECT_EQ(head.substr(0, 23), "<?xml version=\"1.0\" ?>\n");
  EXPECT_EQ(head.substr(head.size() - 2), "\n\n");
  EXPECT_EQ(DataObject::Base::xml_end(), "\n</zef-kelo-data>\n");
  // A Text with no content writes nothing at all, not even an empty element.
  EXPECT_EQ(DataObject::Text("").xml(), "");
  EXPECT_EQ(DataObject::Text("a<b&c>").xml(), "\n<text>a&lt;b&amp;c&gt;</text>\n");

  Items empty;
  EXPECT_EQ(read(empty, head + DataObject::Base::xml_end()).message, "");
  EXPECT_TRUE(empty.list.empty());

  const DataObject::Text written("a<b&c> d");
  for (Feed how : all_feeds) {
    Items items;
    ASSERT_EQ(read(items, head + written.xml() + DataObject::Base::xml_end(), how).message, "");
    ASSERT_EQ(items.list.size(), 1u);
    // Reading back adds the blank, so the expected text is the written text with a blank ahead of
    // it.
    EXPECT_EQ(items.at<DataObject::Text>(0)->text, " " + written.text);
  }
}

// Items completed before the error stay in the list: the failed read does not remove them.
TEST(DataParser, ItemsBeforeAnErrorStay) {
  Items items;
  const ParseError e = read(items, data_document("<text>a</text><text>b</text><foo/>"));
  EXPECT_EQ(e.message, text::unknown_tag("foo"));
  EXPECT_EQ(items.list.size(), 2u);
}

// The text element is never closed, so the XML parser reports the error with its own positive
// code.
TEST(DataParser, MalformedXmlFailsInTheXmlParser) {
  const ParseError e = read_error("<zef-kelo-data><text></zef-kelo-data>");
  EXPECT_NE(e.message, "");
  EXPECT_GT(e.code, 0);
}

}  // namespace
