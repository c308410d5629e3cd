#include "numerics/text/number_format.h"

#include <algorithm>
#include <charconv>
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
// Fixed numbers with more decimals than double arithmetic can decide are
// worked out exactly in integers. to_chars takes some 40 ns a number at a
// fixed precision; the covariance band alone can hold millions of numbers.
class QuickDecimal {
 public:
  // The text at `first` on, its end returned, or nullptr where the rounding
  // is left to to_chars.
  static char* fixed(char* first, double value, int precision) {
    if (precision <= max_exact_power) {
      const double scaled = std::abs(value) * power(precision);
      std::uint64_t digits;
      if (scaled < max_scaled && round(scaled, digits))
        return write_fixed(first, std::signbit(value), 0, digits, precision);
    }
    return fixed_exact(first, value, precision);
  }

  static char* scientific(char* first, double value, int precision) {
    if (precision > max_scientific_precision) return nullptr;
    const double magnitude = std::abs(value);
    std::uint64_t digits = 0;
    int exponent = 0;
    if (magnitude != 0) {
      if (!std::isnormal(magnitude)) return nullptr;
      exponent = decimal_exponent(magnitude);
      const double low = power(precision), high = power(precision + 1);
      double scaled = 0;
      if (!scale(magnitude, precision - exponent, scaled)) return nullptr;
      if (scaled >= high || scaled < low) {  // at a power of ten, or out of the table's range
        exponent += scaled >= high ? 1 : -1;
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
#ifdef __SIZEOF_INT128__
  __extension__ typedef unsigned __int128 Wide;

  // value * 10^precision worked out in integers from the bits of the value
  // (its mantissa times 5^precision, shifted by its binary exponent plus
  // the precision) and rounded half to even: exact, for the many decimals
  // that double arithmetic cannot decide (the observations' 16).
  static char* fixed_exact(char* first, double value, int precision) {
    if (precision > max_power_of_five) return nullptr;
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    const int biased = static_cast<int>(bits >> 52) & 0x7ff;
    if (biased == 0x7ff) return nullptr;  // not finite
    std::uint64_t mantissa = bits & ((std::uint64_t(1) << 52) - 1);
    int exponent = -1074;  // of the subnormals and zero
    if (biased != 0) {
      mantissa |= std::uint64_t(1) << 52;
      exponent = biased - 1075;
    }
    const Wide product = Wide(mantissa) * power_of_five(precision);  // below 2^116
    const int shift = exponent + precision;
    Wide digits = 0;
    if (shift >= 0) {
      if (shift > 126 || (product >> (126 - shift)) != 0) return nullptr;  // more than 38 digits
      digits = product << shift;
    } else if (-shift <= 116) {  // further down the product is below one half
      const int down = -shift;
      digits = product >> down;
      const Wide rest = product - (digits << down), half = Wide(1) << (down - 1);
      if (rest > half || (rest == half && (digits & 1) != 0)) ++digits;
    }
    return write_wide_fixed(first, std::signbit(value), digits, precision);
  }

  static constexpr int max_power_of_five = 27;  // 5^27 is below 2^63

  static std::uint64_t power_of_five(int exponent) {
    static constexpr std::uint64_t powers[max_power_of_five + 1] = {1u,
                                                                    5u,
                                                                    25u,
                                                                    125u,
                                                                    625u,
                                                                    3125u,
                                                                    15625u,
                                                                    78125u,
                                                                    390625u,
                                                                    1953125u,
                                                                    9765625u,
                                                                    48828125u,
                                                                    244140625u,
                                                                    1220703125u,
                                                                    6103515625u,
                                                                    30517578125u,
                                                                    152587890625u,
                                                                    762939453125u,
                                                                    3814697265625u,
                                                                    19073486328125u,
                                                                    95367431640625u,
                                                                    476837158203125u,
                                                                    2384185791015625u,
                                                                    11920928955078125u,
                                                                    59604644775390625u,
                                                                    298023223876953125u,
                                                                    1490116119384765625u,
                                                                    7450580596923828125u};
    return powers[exponent];
  }

  // The digits, up to 38, as a high and a low part below 10^19; no
  // division of 128 bits for the many that fit 64.
  static char* write_wide_fixed(char* first, bool negative, Wide digits, int precision) {
    constexpr std::uint64_t ten_to_19 = 10000000000000000000u;
    if ((digits >> 64) == 0)
      return write_fixed(first, negative, 0, static_cast<std::uint64_t>(digits), precision);
    return write_fixed(first, negative, static_cast<std::uint64_t>(digits / ten_to_19),
                       static_cast<std::uint64_t>(digits % ten_to_19), precision);
  }
#else
  static char* fixed_exact(char*, double, int) { return nullptr; }
#endif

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

  // The decimal exponent of a normal positive value: one up from
  // decimal_exponent_at_most where the value reaches the next power of ten,
  // chosen without a branch (half the values would mispredict it). The
  // powers below one are rounded, so a value within a unit in the last
  // place of one may come out one off, which the scaling then finds.
  static int decimal_exponent(double magnitude) {
    static constexpr double powers[] = {
        1e-22, 1e-21, 1e-20, 1e-19, 1e-18, 1e-17, 1e-16, 1e-15, 1e-14, 1e-13, 1e-12, 1e-11,
        1e-10, 1e-9,  1e-8,  1e-7,  1e-6,  1e-5,  1e-4,  1e-3,  1e-2,  1e-1,  1e0,   1e1,
        1e2,   1e3,   1e4,   1e5,   1e6,   1e7,   1e8,   1e9,   1e10,  1e11,  1e12,  1e13,
        1e14,  1e15,  1e16,  1e17,  1e18,  1e19,  1e20,  1e21,  1e22,  1e23,  1e24,  1e25,
        1e26,  1e27,  1e28,  1e29,  1e30,  1e31,  1e32,  1e33,  1e34,  1e35,  1e36,  1e37};
    constexpr int lowest = -22, count = static_cast<int>(sizeof powers / sizeof powers[0]);
    const int at_most = decimal_exponent_at_most(magnitude);
    const int next = at_most + 1 - lowest;
    if (next < 0 || next >= count) return at_most;
    return at_most + (magnitude >= powers[next] ? 1 : 0);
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
    // Division by a constant is cheaper in 32 bits: a wide value goes by
    // eight digits at a time first.
    for (; value > UINT32_MAX && count >= 8; count -= 8) {
      auto eight = static_cast<std::uint32_t>(value % 100000000u);
      value /= 100000000u;
      end = pairs_before(end, eight, 8);
    }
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
                                               10000000000000000u,
                                               100000000000000000u,
                                               1000000000000000000u,
                                               10000000000000000000u};
    return powers[exponent];
  }
  static constexpr int max_integer_power = 19;

  static int decimal_digits(std::uint64_t value) {
    int count = 1;
    while (count <= max_integer_power && value >= integer_power(count)) ++count;
    return count;
  }

  // The digits high * 10^19 + low (low below 10^19 where high is not 0)
  // with a point before the last `precision` of them and at least one digit
  // before it.
  static char* write_fixed(char* first, bool negative, std::uint64_t high, std::uint64_t low,
                           int precision) {
    char text[48];
    char* const end = text + sizeof text;
    char* p = end;
    if (high != 0) {
      p = digits_before(p, low, 19);
      low = high;
    }
    p = digits_before(p, low, decimal_digits(low));
    while (end - p < precision + 1) *--p = '0';
    const std::size_t whole = static_cast<std::size_t>(end - p - precision);
    char* out = first;
    if (negative) *out++ = '-';
    out = std::copy(p, p + whole, out);
    if (precision > 0) {
      *out++ = '.';
      out = std::copy(p + whole, end, out);
    }
    return out;
  }

  // Writes backwards from the end of the text, which it works out first.
  static char* write_scientific(char* first, bool negative, std::uint64_t digits, int precision,
                                int exponent) {
    std::uint64_t e = static_cast<std::uint64_t>(std::abs(exponent));
    const int exponent_digits = e >= 100 ? 3 : 2;
    char* const end =
        first + (negative ? 1 : 0) + 1 + (precision > 0 ? precision + 1 : 0) + 2 + exponent_digits;
    *first = '-';  // kept only when negative: written at once, not behind a branch
    char* p = digits_before(end, e, exponent_digits);
    *--p = exponent < 0 ? '-' : '+';
    *--p = 'e';
    if (precision > 0) {
      p = digits_before(p, digits, precision);
      *--p = '.';
    }
    *--p = static_cast<char>('0' + digits);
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

std::size_t NumberFormat::max_length() const {
  return std::max(longest_text(precision_), static_cast<std::size_t>(std::max(width_, 0)));
}

char* NumberFormat::write(char* first, double value) const {
  const auto word = [first](const char* text) {
    return std::copy(text, text + std::strlen(text), first);
  };
  char* end;
  if (std::isnan(value))
    end = word(std::signbit(value) ? "-nan" : "nan");
  else if (std::isinf(value))
    end = word(value < 0 ? "-inf" : "inf");
  else
    end = finite_text(first, first + longest_text(precision_), value, notation_, precision_);
  return pad(first, end);
}

void NumberFormat::append(std::string& text, double value) const {
  // Short precisions need no allocation.
  char digits[384];
  std::string long_digits;
  char* first = digits;
  if (max_length() > sizeof digits) {
    long_digits.resize(max_length());
    first = long_digits.data();
  }
  text.append(first, static_cast<std::size_t>(write(first, value) - first));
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
  if (!std::isfinite(value) || format.max_length() > sizeof digits || !plain_stream(out))
    return out << value;
  return out.write(digits, format.write(digits, value) - digits);
}

void NumberFormat::append(std::string& text, long long value) {
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  text.append(digits, static_cast<std::size_t>(result.ptr - digits));
}

std::string NumberFormat::text(double value) const {
  std::string text;
  append(text, value);
  return text;
}

char* NumberFormat::pad(char* first, char* end) const {
  const auto length = end - first;
  if (width_ <= length) return end;
  const auto fill = width_ - length;
  std::memmove(first + fill, first, static_cast<std::size_t>(length));
  std::fill(first, first + fill, fill_);
  return first + width_;
}

}  // namespace ZEF_kelo
