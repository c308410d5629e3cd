#include "local/reports/html_cells.h"

#include <ios>
#include <locale>
#include <sstream>

#include "numerics/text/xml_escape.h"

namespace ZEF_kelo {
namespace local {
namespace html {

namespace {

std::string td(const char* start, const std::string& text, int before, int after) {
  return start + nbsp(before) + htmlEscape(text) + nbsp(after) + "</td>";
}

}  // namespace

std::string nbsp(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "&nbsp;";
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
  std::ostringstream out;
  out.imbue(std::locale::classic());
  const char f = format[0];
  if (f == 'F' || f == 'f') out.setf(std::ios::fixed, std::ios::floatfield);
  if (f == 'E' || f == 'e') out.setf(std::ios::scientific, std::ios::floatfield);
  out.precision(precision);
  out << x;
  return out.str();
}

std::string tdRightNum(const char* format, int precision, int before, int after, double x) {
  return tdRight(numText(format, precision, x), before, after);
}

}  // namespace html
}  // namespace local
}  // namespace ZEF_kelo
