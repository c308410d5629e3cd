#include "numerics/text/number_format.h"

#include <charconv>
#include <cmath>
#include <string>

namespace ZEF_kelo {

namespace {

// The longest text of a double at a precision: a sign, 309 integer digits
// (fixed notation of the largest double), the point and the decimals; the
// scientific and general forms are shorter.
std::size_t longest_text(int precision) { return 320 + static_cast<std::size_t>(precision); }

std::chars_format chars_format(NumberFormat::Notation notation) {
  switch (notation) {
    case NumberFormat::Notation::fixed:
      return std::chars_format::fixed;
    case NumberFormat::Notation::scientific:
      return std::chars_format::scientific;
    case NumberFormat::Notation::general:
      break;
  }
  return std::chars_format::general;
}

}  // namespace

NumberFormat::NumberFormat(Notation notation, int precision, int width, char fill)
    : notation_(notation), precision_(precision < 0 ? 6 : precision), width_(width), fill_(fill) {}

bool NumberFormat::classic_numbers(const std::locale& locale) {
  const auto& punctuation = std::use_facet<std::numpunct<char>>(locale);
  return punctuation.decimal_point() == '.' && punctuation.grouping().empty();
}

void NumberFormat::append(std::string& text, double value) const {
  const std::size_t start = text.size();
  if (std::isnan(value)) {
    text += std::signbit(value) ? "-nan" : "nan";
  } else if (std::isinf(value)) {
    text += value < 0 ? "-inf" : "inf";
  } else {
    // Short precisions need no allocation.
    char digits[384];
    std::string long_digits;
    const std::size_t room = longest_text(precision_);
    char* first = digits;
    if (room > sizeof digits) {
      long_digits.resize(room);
      first = long_digits.data();
    }
    const auto result =
        std::to_chars(first, first + room, value, chars_format(notation_), precision_);
    text.append(first, result.ptr);
  }
  pad(text, start);
}

void NumberFormat::append(std::string& text, long long value) {
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  text.append(digits, result.ptr);
}

std::string NumberFormat::text(double value) const {
  std::string text;
  append(text, value);
  return text;
}

void NumberFormat::pad(std::string& text, std::size_t start) const {
  const std::size_t length = text.size() - start;
  if (width_ <= 0 || length >= static_cast<std::size_t>(width_)) return;
  text.insert(start, static_cast<std::size_t>(width_) - length, fill_);
}

}  // namespace ZEF_kelo
