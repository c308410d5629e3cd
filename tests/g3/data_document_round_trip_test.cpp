// Items that the data-document reader accepts must read back as they were
// after they are written: the documents below (found by fuzzing) did not.

#include <gtest/gtest.h>

#include <string>

#include "data_test_support.h"
#include "g3/adjustment_results.h"

namespace {

using namespace data_test;
using Results = ZEF_kelo::g3::AdjustmentResults;

const char head[] = "<zef-kelo-data>";
const char tail[] = "</zef-kelo-data>";

// A document of one text element, read, written and read again: the text
// comes back with the one blank more that the reader puts ahead of a text.
TEST(DataDocumentRoundTrip, TextsReadBackAsWritten) {
  struct Case {
    const char* content;  // of the text element
    const char* text;     // as read
  };
  const Case cases[] = {
      {"a&#13;b", " a\rb"},  // a carriage return is no line end of the document
      {"&#13;&#10;", " \r\n"},
      {"x&#13;", " x\r"},
  };
  for (const Case& c : cases) {
    Items first;
    ASSERT_EQ(read(first, std::string(head) + "<text>" + c.content + "</text>" + tail).message, "");
    ASSERT_EQ(first.list.size(), 1u);
    const auto* text = first.at<DataObject::Text>(0);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text, c.text) << c.content;
    Items again;
    const std::string written =
        DataObject::Base::xml_begin() + text->xml() + DataObject::Base::xml_end();
    ASSERT_EQ(read(again, written).message, "") << written;
    ASSERT_EQ(again.list.size(), 1u);
    EXPECT_EQ(again.at<DataObject::Text>(0)->text, std::string(" ") + c.text) << written;
  }
}

// Adjustment results read, written by the record's writer and read again give
// the same record.
TEST(DataDocumentRoundTrip, AdjustmentResultsReadBackAsWritten) {
  const std::string empty_parts =
      "<adjustment-statistics/><adjustment-results/><adjusted-observations/>";
  // A rejected entry without an observation element has no name; it was
  // written as an element without a name, which is no document.
  const std::string unnamed =
      std::string(head) +
      "<g3-adjustment-results><rejected-observations><rejected><reason>rhs</reason>"
      "<flt>1</flt></rejected></rejected-observations>" +
      empty_parts + "</g3-adjustment-results>" + tail;
  // A carriage return inside a value.
  const std::string carriage_return =
      std::string(head) +
      "<g3-adjustment-results><adjustment-statistics><algorithm>a&#13;b</algorithm>"
      "</adjustment-statistics><adjustment-results/><adjusted-observations/>"
      "</g3-adjustment-results>" +
      tail;
  for (const std::string& document : {unnamed, carriage_return}) {
    Items first;
    ASSERT_EQ(read(first, document).message, "") << document;
    ASSERT_EQ(first.list.size(), 1u);
    const Results* r = first.at<DataObject::g3_adj_results>(0)->results;
    Items again;
    const std::string written = first.at<DataObject::g3_adj_results>(0)->xml();
    ASSERT_EQ(read(again, written).message, "") << written;
    ASSERT_EQ(again.list.size(), 1u);
    const Results* r2 = again.at<DataObject::g3_adj_results>(0)->results;
    EXPECT_EQ(r2->algorithm, r->algorithm);
    ASSERT_EQ(r2->rejected.size(), r->rejected.size());
    if (!r->rejected.empty()) {
      EXPECT_EQ(r2->rejected.front().name, "");
      EXPECT_EQ(r2->rejected.front().ind, "rhs");
      EXPECT_EQ(r2->rejected.front().res1, "1");
    }
    EXPECT_EQ(again.at<DataObject::g3_adj_results>(0)->xml(), written);
  }
}

// A model read, written and read again writes the same document: every
// number reads back to the same double.
TEST(DataDocumentRoundTrip, ModelsReadBackAsWritten) {
  // Angles in gons, turned into radians by the reader and back into gons by
  // the writer, one unit in the last place off for 96.492965855137214.
  const std::string observations[] = {
      "<zenith><from>A</from><to>B</to><val>96.492965855137214</val></zenith>",
      "<azimuth><from>A</from><to>B</to><val>159.15494309189535</val></azimuth>",
      "<angle><from>A</from><left>B</left><right>C</right><val>76.394372684109754</val>"
      "</angle>",
      "<zenith><from>A</from><to>B</to><val>12-34-56.789</val></zenith>",
  };
  for (const std::string& observation : observations) {
    const std::string document =
        std::string(head) +
        "<g3-model><point><id>A</id><x>1</x><y>2</y><z>3</z></point>"
        "<obs>" +
        observation + "<cov-mat><dim>1</dim><band>0</band><flt>4</flt></cov-mat></obs></g3-model>" +
        tail;
    Items first;
    ASSERT_EQ(read(first, document).message, "") << document;
    ASSERT_EQ(first.list.size(), 1u);
    const std::string written = DataObject::Base::xml_begin() +
                                first.at<DataObject::g3_model>(0)->xml() +
                                DataObject::Base::xml_end();
    Items again;
    ASSERT_EQ(read(again, written).message, "") << written;
    ASSERT_EQ(again.list.size(), 1u);
    EXPECT_EQ(again.at<DataObject::g3_model>(0)->xml(), first.at<DataObject::g3_model>(0)->xml());
  }
}

}  // namespace
