#pragma once

#include <string>
#include <string_view>

namespace ZEF_kelo {
namespace local {
namespace html {

// The cells and numbers of the XHTML report. Every text that reaches a cell
// through tdLeft or tdRight is escaped; the markup around it is not.

// n copies of "&nbsp;"; empty for n <= 0.
std::string nbsp(int n);
// "<", ">", "&" and the double quotation mark as entities; the apostrophe
// stays, as the report quotes its attributes with it only in fixed markup.
std::string htmlEscape(const std::string& text);
std::string tdLeft(const std::string& text, int before, int after);
std::string tdRight(const std::string& text, int before, int after);
std::string intText(int n);
std::string tdRightInt(int n, int before, int after);
// format "F" (or "f"): fixed with precision decimals; "E" (or "e"):
// scientific with precision digits after the point.
std::string numText(const char* format, int precision, double x);
std::string tdRightNum(const char* format, int precision, int before, int after, double x);

// The same cells appended to the report's text: a report of a large network
// has millions of cells, and a string made for each took longer than the
// text itself.
void append_nbsp(std::string& out, int n);
void append_td_left(std::string& out, std::string_view text, int before, int after);
void append_td_right(std::string& out, std::string_view text, int before, int after);
void append_td_right_int(std::string& out, int n, int before, int after);
void append_num(std::string& out, const char* format, int precision, double x);
void append_td_right_num(std::string& out, const char* format, int precision, int before, int after,
                         double x);

}  // namespace html
}  // namespace local
}  // namespace ZEF_kelo
