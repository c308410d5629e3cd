/*
 * Thin UTF-8 wrappers: widths and underlines count code points through Utf8, not bytes.
 */
#include "local/reports/text_helpers.h"

#include "numerics/text/utf8.h"

namespace ZEF_kelo {
namespace local {

std::string underline(std::string text, char c) {
  return std::string(static_cast<std::string::size_type>(Utf8::length(text)), c);
}

std::string set_width(std::string text, int width) {
  return Utf8::rightPad(text, width > 0 ? static_cast<unsigned long>(width) : 0);
}

std::istream& SkipComments(std::istream& in) {
  char c = 0;
  // in >> c skips white space first. After a '#', the rest of that line, newline included, is
  // discarded.
  while (in >> c) {
    if (c != '#') {
      in.putback(c);
      break;
    }
    while (in.get(c) && c != '\n') {
    }
  }
  return in;
}

}  // namespace local
}  // namespace ZEF_kelo
