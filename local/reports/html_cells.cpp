/*
 * Builds the table cells and number texts of the XHTML report. Each cell is an opening td with its
 * alignment, a run of padding, the text, another run of padding, then the closing tag. The append
 * functions write straight into the report's text and do the work. The string functions build a
 * fresh string through them, or through number_format for bare numbers. Text cells pass through
 * attribute escaping, while number cells are written by NumberFormat without it.
 */
#include "local/reports/html_cells.h"

#include <algorithm>
#include <string_view>

#include "numerics/text/number_format.h"
#include "numerics/text/xml_escape.h"

namespace ZEF_kelo {
namespace local {
namespace html {

namespace {

// The padding entity; the report reader turns each one back into a plain space before it parses.
constexpr std::string_view blank = "&nbsp;";
constexpr std::string_view left_cell = "<td align='left'>", right_cell = "<td align='right'>";

// Only the first character of format picks the notation: "F" or "f" gives fixed, "E" or "e"
// scientific, and any other, an empty text included, general. For example ("E", 3) gives
// scientific with 3 as the precision.
NumberFormat number_format(const char* format, int precision) {
  using Notation = NumberFormat::Notation;
  const char f = format[0];
  const Notation notation = f == 'F' || f == 'f'   ? Notation::fixed
                            : f == 'E' || f == 'e' ? Notation::scientific
                                                   : Notation::general;
  return NumberFormat(notation, precision);
}

// A number's text needs no escaping: digits, sign, point, exponent, or
// "nan" and "inf".
template <class AppendText>
void append_td(std::string& out, std::string_view start, int before, int after,
               AppendText append_text) {
  // Padding goes inside the cell on both sides of the text; a count of zero or less adds none,
  // since the loop in append_nbsp does not run.
  out += start;
  append_nbsp(out, before);
  append_text();
  append_nbsp(out, after);
  out += "</td>";
}

}  // namespace

void append_nbsp(std::string& out, int n) {
  for (int i = 0; i < n; ++i) out += blank;
}

void append_td_left(std::string& out, std::string_view text, int before, int after) {
  append_td(out, left_cell, before, after, [&] { append_xml_escaped_attribute(out, text); });
}

void append_td_right(std::string& out, std::string_view text, int before, int after) {
  append_td(out, right_cell, before, after, [&] { append_xml_escaped_attribute(out, text); });
}

void append_td_right_int(std::string& out, int n, int before, int after) {
  append_td(out, right_cell, before, after,
            [&] { NumberFormat::append(out, static_cast<long long>(n)); });
}

void append_num(std::string& out, const char* format, int precision, double x) {
  number_format(format, precision).append(out, x);
}

void append_td_right_num(std::string& out, const char* format, int precision, int before, int after,
                         double x) {
  append_td(out, right_cell, before, after, [&] { append_num(out, format, precision, x); });
}

std::string nbsp(int n) {
  std::string s;
  append_nbsp(s, n);
  return s;
}

std::string htmlEscape(const std::string& text) { return xml_escape_attribute(text); }

std::string tdLeft(const std::string& text, int before, int after) {
  std::string cell;
  append_td_left(cell, text, before, after);
  return cell;
}

std::string tdRight(const std::string& text, int before, int after) {
  std::string cell;
  append_td_right(cell, text, before, after);
  return cell;
}

// Uses std::to_string, whereas append_td_right_int writes through NumberFormat.
std::string intText(int n) { return std::to_string(n); }

// The digits go through tdRight and so through the same escaping as any text.
std::string tdRightInt(int n, int before, int after) { return tdRight(intText(n), before, after); }

std::string numText(const char* format, int precision, double x) {
  return number_format(format, precision).text(x);
}

std::string tdRightNum(const char* format, int precision, int before, int after, double x) {
  return tdRight(numText(format, precision, x), before, after);
}

}  // namespace html
}  // namespace local
}  // namespace ZEF_kelo
