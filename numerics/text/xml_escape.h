#pragma once

#include <string>
#include <string_view>

namespace ZEF_kelo {

// Texts that come from the input or from messages go into the result
// documents through these, so that a "<" in a point identifier or a message
// cannot break the document. Element content escapes the ampersand, both
// angle brackets and the carriage return; an attribute value (always written
// in double quotation marks) also the double quotation mark.
std::string xml_escape_content(const std::string& text);
std::string xml_escape_attribute(const std::string& text);
// Append the escaped text to out, without a string of its own.
void append_xml_escaped_content(std::string& out, std::string_view text);
void append_xml_escaped_attribute(std::string& out, std::string_view text);

}  // namespace ZEF_kelo
