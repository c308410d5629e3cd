#include "numerics/text/xml_escape.h"

namespace ZEF_kelo {

namespace {

void append_escaped(std::string& out, std::string_view text, bool attribute) {
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '\r':
        // A line end in the document reads as a line feed: a carriage
        // return reads back only as a character reference.
        out += "&#13;";
        break;
      case '"':
        if (attribute) {
          out += "&quot;";
          break;
        }
        out += c;
        break;
      default:
        out += c;
    }
  }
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
void append_xml_escaped_attribute(std::string& out, std::string_view text) {
  append_escaped(out, text, true);
}

}  // namespace ZEF_kelo
