#include "numerics/text/xml_escape.h"

namespace ZEF_kelo {

namespace {

// The reference of a character the text may not hold as it is, or none.
const char* reference(char c, bool attribute) {
  switch (c) {
    case '&':
      return "&amp;";
    case '<':
      return "&lt;";
    case '>':
      return "&gt;";
    case '\r':
      // A line end in the document reads as a line feed: a carriage return
      // reads back only as a character reference.
      return "&#13;";
    case '"':
      return attribute ? "&quot;" : nullptr;
    default:
      return nullptr;
  }
}

// Runs of plain characters are appended whole: most texts have no
// character to escape.
void append_escaped(std::string& out, std::string_view text, bool attribute) {
  std::size_t plain = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char* escaped = reference(text[i], attribute);
    if (escaped == nullptr) continue;
    out.append(text.data() + plain, i - plain);
    out += escaped;
    plain = i + 1;
  }
  out.append(text.data() + plain, text.size() - plain);
}

std::string escaped(const std::string& text, bool attribute) {
  std::string out;
  out.reserve(text.size());
  append_escaped(out, text, attribute);
  return out;
}

}  // namespace

std::string xml_escape_content(const std::string& text) { return escaped(text, false); }
std::string xml_escape_attribute(const std::string& text) { return escaped(text, true); }
void append_xml_escaped_content(std::string& out, std::string_view text) {
  append_escaped(out, text, false);
}
void append_xml_escaped_attribute(std::string& out, std::string_view text) {
  append_escaped(out, text, true);
}

}  // namespace ZEF_kelo
