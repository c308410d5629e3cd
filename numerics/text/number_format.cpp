#include "numerics/text/number_format.h"

#include <charconv>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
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

// The rounding of a fixed or scientific number decided in double
// arithmetic where it cannot be in doubt. The value is scaled by an exact
// power of ten in one correctly rounded operation, which puts the scaled
// value within a few units in its last place of the exact product; only a
// fraction that close to one half could round either way, and those (with
// every value the scaling would not keep exact enough) are left to
// to_chars, which rounds the exact binary value half to even as printf does.
// to_chars takes some 40 ns a number at a fixed precision; the covariance
// band alone can hold millions of numbers.
class QuickDecimal {
 public:
  // The text at `first` on, its end returned, or nullptr where the rounding
  // is left to to_chars.
  static char* fixed(char* first, double value, int precision) {
    if (precision > max_exact_power) return nullptr;
    const double scaled = std::abs(value) * power(precision);
    std::uint64_t digits;
    if (!(scaled < max_scaled) || !round(scaled, digits)) return nullptr;
    return write_fixed(first, std::signbit(value), digits, precision);
  }

  static char* scientific(char* first, double value, int precision) {
    if (precision > max_scientific_precision) return nullptr;
    const double magnitude = std::abs(value);
    std::uint64_t digits = 0;
    int exponent = 0;
    if (magnitude != 0) {
      if (!std::isnormal(magnitude)) return nullptr;
      exponent = decimal_exponent_at_most(magnitude);
      const double low = power(precision), high = power(precision + 1);
      double scaled = 0;
      if (!scale(magnitude, precision - exponent, scaled)) return nullptr;
      if (scaled >= high) {
        ++exponent;
        if (!scale(magnitude, precision - exponent, scaled)) return nullptr;
      }
      if (!(scaled >= low && scaled < high) || !round(scaled, digits)) return nullptr;
      if (digits == static_cast<std::uint64_t>(high)) {  // 9.99..95 carried to 10.00..0
        digits /= 10;
        ++exponent;
      }
    }
    return write_scientific(first, std::signbit(value), digits, precision, exponent);
  }

 private:
  static constexpr int max_exact_power = 22;  // 10^22 is the largest exact in a double
  static constexpr int max_scientific_precision = 13;
  static constexpr double max_scaled = 1e15;

  static double power(int exponent) {
    static constexpr double powers[max_exact_power + 1] = {
        1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
        1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    return powers[exponent];
  }

  // The decimal exponent of a normal positive value, or one below it: the
  // floor of (e - 1) log10(2) for the binary exponent e of [2^(e-1), 2^e).
  static int decimal_exponent_at_most(double magnitude) {
    std::uint64_t bits;
    std::memcpy(&bits, &magnitude, sizeof bits);
    const int e = static_cast<int>(bits >> 52) - 1022;
    // 78913 / 2^18 is log10(2) to within 1e-7: exact floors for |e - 1| < 1100.
    const int k = e - 1;
    return k >= 0 ? (k * 78913) >> 18 : -((-k * 78913 + (1 << 18) - 1) >> 18);
  }

  // magnitude * 10^exponent in one rounding, where the power is exact.
  static bool scale(double magnitude, int exponent, double& scaled) {
    if (exponent > max_exact_power || exponent < -max_exact_power) return false;
    scaled = exponent >= 0 ? magnitude * power(exponent) : magnitude / power(-exponent);
    return true;
  }

  // The scaled value (below 1e15) rounded to an integer, unless its
  // fraction lies within the scaling's error of one half.
  static bool round(double scaled, std::uint64_t& digits) {
    const std::uint64_t whole = static_cast<std::uint64_t>(scaled);
    const double fraction = scaled - static_cast<double>(whole);  // exact
    const double error = scaled * 0x1p-50;  // a few units in the last place, generously
    if (std::abs(fraction - 0.5) <= error) return false;
    digits = whole + (fraction > 0.5 ? 1 : 0);
    return true;
  }

  // Writes the count lowest decimal digits of value backwards, ending at
  // end, two at a time; value keeps the digits above them.
  static char* digits_before(char* end, std::uint64_t& value, int count) {
    // Most numbers fit 32 bits, whose division by a constant is cheaper.
    if (value > UINT32_MAX) return pairs_before(end, value, count);
    auto small = static_cast<std::uint32_t>(value);
    end = pairs_before(end, small, count);
    value = small;
    return end;
  }

  template <class Unsigned>
  static char* pairs_before(char* end, Unsigned& value, int count) {
    static constexpr char pairs[] =
        "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
        "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
        "8081828384858687888990919293949596979899";
    for (; count >= 2; count -= 2) {
      const std::size_t pair = static_cast<std::size_t>(value % 100) * 2;
      value /= 100;
      *--end = pairs[pair + 1];
      *--end = pairs[pair];
    }
    if (count == 1) {
      *--end = static_cast<char>('0' + value % 10);
      value /= 10;
    }
    return end;
  }

  static std::uint64_t integer_power(int exponent) {
    static constexpr std::uint64_t powers[] = {1u,
                                               10u,
                                               100u,
                                               1000u,
                                               10000u,
                                               100000u,
                                               1000000u,
                                               10000000u,
                                               100000000u,
                                               1000000000u,
                                               10000000000u,
                                               100000000000u,
                                               1000000000000u,
                                               10000000000000u,
                                               100000000000000u,
                                               1000000000000000u,
                                               10000000000000000u};
    return powers[exponent];
  }
  static constexpr int max_integer_power = 16;

  static int decimal_digits(std::uint64_t value) {  // value below 10^16
    int count = 1;
    while (count < max_integer_power && value >= integer_power(count)) ++count;
    return count;
  }

  // Both write backwards from the end of the text, which they work out first.
  static char* write_fixed(char* first, bool negative, std::uint64_t digits, int precision) {
    // digits is below 10^15: no whole part past that many decimals.
    const std::uint64_t whole =
        precision > max_integer_power ? 0 : digits / integer_power(precision);
    char* const end =
        first + (negative ? 1 : 0) + decimal_digits(whole) + (precision > 0 ? precision + 1 : 0);
    char* p = end;
    if (precision > 0) {
      p = digits_before(p, digits, precision);
      *--p = '.';
    }
    do {
      p = digits_before(p, digits, 1);
    } while (digits != 0);
    if (negative) *--p = '-';
    return end;
  }

  static char* write_scientific(char* first, bool negative, std::uint64_t digits, int precision,
                                int exponent) {
    std::uint64_t e = static_cast<std::uint64_t>(std::abs(exponent));
    const int exponent_digits = e >= 100 ? 3 : 2;
    char* const end =
        first + (negative ? 1 : 0) + 1 + (precision > 0 ? precision + 1 : 0) + 2 + exponent_digits;
    char* p = digits_before(end, e, exponent_digits);
    *--p = exponent < 0 ? '-' : '+';
    *--p = 'e';
    if (precision > 0) {
      p = digits_before(p, digits, precision);
      *--p = '.';
    }
    *--p = static_cast<char>('0' + digits);
    if (negative) *--p = '-';
    return end;
  }
};

// The text of a finite value, written from first on (room enough for
// longest_text(precision)).
char* finite_text(char* first, char* last, double value, NumberFormat::Notation notation,
                  int precision) {
  char* quick = nullptr;
  if (notation == NumberFormat::Notation::fixed)
    quick = QuickDecimal::fixed(first, value, precision);
  else if (notation == NumberFormat::Notation::scientific)
    quick = QuickDecimal::scientific(first, value, precision);
  if (quick != nullptr) return quick;
  return std::to_chars(first, last, value, chars_format(notation), precision).ptr;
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
    text.append(first, finite_text(first, first + room, value, notation_, precision_));
  }
  pad(text, start);
}

bool NumberFormat::plain_stream(const std::ostream& out) {
  const std::ios::fmtflags flags = out.flags();
  return classic_numbers(out.getloc()) && out.width() == 0 &&
         (flags & (std::ios::showpos | std::ios::showpoint | std::ios::uppercase | std::ios::oct |
                   std::ios::hex)) == 0 &&
         (flags & std::ios::floatfield) != std::ios::floatfield;
}

NumberFormat NumberFormat::of(const std::ostream& out) {
  const std::ios::fmtflags field = out.flags() & std::ios::floatfield;
  const Notation notation = field == std::ios::fixed        ? Notation::fixed
                            : field == std::ios::scientific ? Notation::scientific
                                                            : Notation::general;
  return NumberFormat(notation, static_cast<int>(out.precision()));
}

std::ostream& NumberFormat::put(std::ostream& out, double value) {
  const NumberFormat format = of(out);
  char digits[384];
  if (!std::isfinite(value) || longest_text(format.precision_) > sizeof digits ||
      !plain_stream(out))
    return out << value;
  const char* end =
      finite_text(digits, digits + sizeof digits, value, format.notation_, format.precision_);
  return out.write(digits, end - digits);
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
