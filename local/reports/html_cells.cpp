#include "local/reports/html_cells.h"

#include <algorithm>
#include <string_view>

#include "numerics/text/number_format.h"
#include "numerics/text/xml_escape.h"

namespace ZEF_kelo {
namespace local {
namespace html {

namespace {

constexpr std::string_view blank = "&nbsp;";

void append_nbsp(std::string& s, int n) {
  for (int i = 0; i < n; ++i) s += blank;
}

std::string td(std::string_view start, const std::string& text, int before, int after) {
  std::string cell;
  cell.reserve(start.size() + text.size() +
               blank.size() * static_cast<std::size_t>(std::max(before, 0) + std::max(after, 0)) +
               5);
  cell += start;
  append_nbsp(cell, before);
  cell += htmlEscape(text);
  append_nbsp(cell, after);
  return cell += "</td>";
}

}  // namespace

std::string nbsp(int n) {
  std::string s;
  append_nbsp(s, n);
  return s;
}

std::string htmlEscape(const std::string& text) { return xml_escape_attribute(text); }

std::string tdLeft(const std::string& text, int before, int after) {
  return td("<td align='left'>", text, before, after);
}

std::string tdRight(const std::string& text, int before, int after) {
  return td("<td align='right'>", text, before, after);
}

std::string intText(int n) { return std::to_string(n); }

std::string tdRightInt(int n, int before, int after) { return tdRight(intText(n), before, after); }

std::string numText(const char* format, int precision, double x) {
  using Notation = NumberFormat::Notation;
  const char f = format[0];
  const Notation notation = f == 'F' || f == 'f'   ? Notation::fixed
                            : f == 'E' || f == 'e' ? Notation::scientific
                                                   : Notation::general;
  return NumberFormat(notation, precision).text(x);
}

std::string tdRightNum(const char* format, int precision, int before, int after, double x) {
  return tdRight(numText(format, precision, x), before, after);
}

}  // namespace html
}  // namespace local
}  // namespace ZEF_kelo
