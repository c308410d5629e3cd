#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <iomanip>
#include <limits>
#include <locale>
#include <sstream>
#include <string>
#include <vector>

#include "numerics/text/number_format.h"

namespace ZEF_kelo {
namespace {

using Notation = NumberFormat::Notation;

// What a stream with the classic locale writes for the same format: the
// second method the formatter must agree with byte for byte.
std::string stream_text(Notation notation, int precision, int width, char fill, double value) {
  std::ostringstream out;
  out.imbue(std::locale::classic());
  if (notation == Notation::fixed) out.setf(std::ios::fixed, std::ios::floatfield);
  if (notation == Notation::scientific) out.setf(std::ios::scientific, std::ios::floatfield);
  out.precision(precision);
  out << std::setfill(fill) << std::setw(width) << value;
  return out.str();
}

// Values where formatting goes wrong: signed zeros, exact decimal ties
// (0.125 at 2 decimals rounds to the even 0.12), carries through nines,
// the ends of the range, subnormals, the non-finite values, and a spread of
// pseudo-random values over every decade.
std::vector<double> hard_values() {
  std::vector<double> values = {0.0,
                                -0.0,
                                0.125,
                                -0.125,
                                0.375,
                                2.5,
                                3.5,
                                0.5,
                                1.5,
                                1e-7,
                                0.1,
                                1.0 / 3,
                                2.0 / 3,
                                9.9999999,
                                99999.9999995,
                                0.9999999999999999,
                                123456789.125,
                                1e15,
                                1e16,
                                1e17,
                                1e21,
                                1e22,
                                1e23,
                                4.35e-7,
                                1e-5,
                                1e-4,
                                63.66197723675813,
                                DBL_MAX,
                                -DBL_MAX,
                                DBL_MIN,
                                DBL_TRUE_MIN,
                                -4.9406564584124654e-324,
                                2.2250738585072009e-308,
                                std::numeric_limits<double>::infinity(),
                                -std::numeric_limits<double>::infinity(),
                                std::numeric_limits<double>::quiet_NaN(),
                                -std::numeric_limits<double>::quiet_NaN()};
  std::uint64_t state = 88172645463325252u;  // xorshift64: the same table every run
  for (int i = 0; i < 600; ++i) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    const double mantissa = static_cast<double>(state >> 11) / 9007199254740992.0;  // [0, 1)
    const int exponent = static_cast<int>(state % 61) - 30;
    values.push_back((i % 2 ? -1 : 1) * mantissa * std::pow(10.0, exponent));
  }
  return values;
}

TEST(NumberFormat, AgreesWithTheStreamForEveryNotationAndPrecision) {
  const std::vector<double> values = hard_values();
  const int precisions[] = {0, 1, 2, 3, 5, 6, 7, 12, 16, 17, 20, 40, 400};
  for (const Notation notation : {Notation::general, Notation::fixed, Notation::scientific})
    for (const int precision : precisions)
      for (const double value : values) {
        const NumberFormat format(notation, precision);
        ASSERT_EQ(format.text(value), stream_text(notation, precision, 0, ' ', value))
            << "notation " << static_cast<int>(notation) << ", precision " << precision
            << ", value " << std::hexfloat << value;
      }
}

// printf works on the exact binary value: the second method for the
// rounding that the formatter decides in double arithmetic where it can.
std::string printf_text(Notation notation, int precision, double value) {
  char text[400];
  std::snprintf(text, sizeof text, notation == Notation::fixed ? "%.*f" : "%.*e", precision, value);
  return text;
}

// The doubles nearest to decimal ties at every precision the quick rounding
// takes (n + 1/2 units of the last decimal, in the double next to it on
// either side or on it), and values spread over the whole range of each
// form: where arithmetic on the scaled value could round the other way.
TEST(NumberFormat, RoundsNearDecimalTiesAsPrintfDoes) {
  std::uint64_t state = 0x9E3779B97F4A7C15u;
  const auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  for (const Notation notation : {Notation::fixed, Notation::scientific}) {
    for (int precision = 0; precision <= 28; ++precision) {
      const NumberFormat format(notation, precision);
      for (int i = 0; i < 20000; ++i) {
        // A tie: (n + 1/2) 10^-precision in fixed form, or with the
        // precision's significant digits and a random decade in scientific.
        const int digits =
            notation == Notation::fixed ? 1 + static_cast<int>(next() % 15) : precision + 1;
        const double n = std::floor(std::ldexp(static_cast<double>(next() >> 11), -53) *
                                    std::pow(10.0, std::min(digits, 17)));
        const int decade = notation == Notation::fixed
                               ? -precision
                               : static_cast<int>(next() % 41) - 20 - precision;
        const double tie = (n + 0.5) * std::pow(10.0, decade);
        const double sign = next() % 2 ? -1 : 1;
        for (const double value : {std::nextafter(tie, 0.0), tie, std::nextafter(tie, 1e300)})
          ASSERT_EQ(format.text(sign * value), printf_text(notation, precision, sign * value))
              << "precision " << precision << ", value " << std::hexfloat << sign * value;
        // Any double of a random decade.
        const double spread = std::ldexp(static_cast<double>(next() >> 11), -53) *
                              std::pow(10.0, static_cast<int>(next() % 61) - 30);
        ASSERT_EQ(format.text(-spread), printf_text(notation, precision, -spread))
            << "precision " << precision << ", value " << std::hexfloat << -spread;
      }
    }
  }
}

// Each power of ten as a double (read from its text: correctly rounded),
// its neighbours, and the largest values that round up to it: where the
// decimal exponent is one or the other, and where rounding carries into it.
TEST(NumberFormat, PowersOfTenAndTheirNeighboursAsPrintfDoes) {
  for (int exponent = -40; exponent <= 40; ++exponent) {
    const double power = std::strtod(("1e" + std::to_string(exponent)).c_str(), nullptr);
    for (int precision = 0; precision <= 17; ++precision) {
      const double carried = power * (1 - 0.5 * std::pow(10.0, -precision - 1));
      for (const double near : {power, carried})
        for (const double value : {std::nextafter(near, 0.0), near, std::nextafter(near, 1e300)})
          for (const double signed_value : {value, -value})
            for (const Notation notation : {Notation::scientific, Notation::fixed})
              ASSERT_EQ(NumberFormat(notation, precision).text(signed_value),
                        printf_text(notation, precision, signed_value))
                  << "precision " << precision << ", value " << std::hexfloat << signed_value;
    }
  }
}

TEST(NumberFormat, WidthAndFillPadOnTheLeftAsASetwDoes) {
  struct Case {
    Notation notation;
    int precision, width;
    char fill;
    double value;
    const char* expected;  // worked by hand
  };
  const Case cases[] = {
      {Notation::fixed, 6, 14, ' ', -1.5, "     -1.500000"},
      {Notation::scientific, 7, 14, ' ', 1234.5, " 1.2345000e+03"},
      {Notation::scientific, 7, 14, ' ', -1234.5, "-1.2345000e+03"},
      {Notation::fixed, 2, 3, ' ', 12345.678, "12345.68"},  // wider than the field: whole
      {Notation::fixed, 1, 6, '*', 0.25, "***0.2"},
      {Notation::general, 6, 5, ' ', std::numeric_limits<double>::infinity(), "  inf"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NumberFormat(c.notation, c.precision, c.width, c.fill).text(c.value), c.expected);
    EXPECT_EQ(stream_text(c.notation, c.precision, c.width, c.fill, c.value), c.expected);
  }
  for (const double value : hard_values())
    ASSERT_EQ(NumberFormat(Notation::fixed, 6, 17).text(value),
              stream_text(Notation::fixed, 6, 17, ' ', value));
}

TEST(NumberFormat, RoundsDecimalTiesToEvenAsPrintfDoes) {
  struct Case {
    Notation notation;
    int precision;
    double value;
    const char* expected;
  };
  // 0.125, 0.375, 2.5 are exact in binary: true ties. 0.1 is a little above
  // 1/10 in binary, 1.005 a little below 201/200.
  const Case cases[] = {
      {Notation::fixed, 2, 0.125, "0.12"},
      {Notation::fixed, 2, 0.375, "0.38"},
      {Notation::fixed, 0, 2.5, "2"},
      {Notation::fixed, 0, 3.5, "4"},
      {Notation::fixed, 2, 1.005, "1.00"},
      {Notation::fixed, 3, -0.0, "-0.000"},
      {Notation::scientific, 1, 0.125, "1.2e-01"},
      {Notation::general, 0, 0.25, "0.2"},
      {Notation::general, 6, 1e-5, "1e-05"},
      {Notation::general, 17, 0.1, "0.10000000000000001"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(NumberFormat(c.notation, c.precision).text(c.value), c.expected);
}

TEST(NumberFormat, PutWritesWhatTheStreamWouldWithItsOwnFlags) {
  struct Comma : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
  };
  // Plain streams, then streams whose flags, width or locale the formatter
  // leaves to the stream itself.
  const std::vector<void (*)(std::ostream&)> setups = {
      [](std::ostream&) {},
      [](std::ostream& out) { out << std::fixed << std::setprecision(16); },
      [](std::ostream& out) { out << std::scientific << std::setprecision(17); },
      [](std::ostream& out) { out << std::setprecision(17); },
      [](std::ostream& out) { out << std::showpos << std::fixed; },
      [](std::ostream& out) { out << std::uppercase << std::scientific; },
      [](std::ostream& out) { out << std::hexfloat; },
      [](std::ostream& out) { out << std::showpoint; },
      [](std::ostream& out) { out << std::setw(12) << std::setfill('_'); },
      [](std::ostream& out) { out.imbue(std::locale(std::locale::classic(), new Comma)); },
  };
  for (std::size_t k = 0; k < setups.size(); ++k)
    for (const double value : hard_values()) {
      std::ostringstream by_stream, by_put;
      for (std::ostringstream* out : {&by_stream, &by_put}) {
        out->imbue(std::locale::classic());
        setups[k](*out);
      }
      by_stream << value << '|' << value;
      NumberFormat::put(by_put, value) << '|';
      NumberFormat::put(by_put, value);
      ASSERT_EQ(by_put.str(), by_stream.str()) << "setup " << k;
    }
}

TEST(NumberFormat, NegativePrecisionIsTheStreamDefault) {
  EXPECT_EQ(NumberFormat(Notation::fixed, -1).text(0.5), "0.500000");
  EXPECT_EQ(NumberFormat(Notation::fixed, -1).text(0.5),
            stream_text(Notation::fixed, -1, 0, ' ', 0.5));
}

TEST(NumberFormat, IntegersAsADecimalStream) {
  for (const long long value : {0LL, 7LL, -7LL, 1000000LL, static_cast<long long>(INT_MIN),
                                static_cast<long long>(INT_MAX), LLONG_MIN, LLONG_MAX}) {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << value;
    std::string text = "<";
    NumberFormat::append(text, value);
    EXPECT_EQ(text, "<" + out.str());
  }
}

TEST(NumberFormat, ClassicNumbersOnlyWithAPointAndNoGrouping) {
  struct Comma : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
  };
  struct Thousands : std::numpunct<char> {
    std::string do_grouping() const override { return "\3"; }
  };
  EXPECT_TRUE(NumberFormat::classic_numbers(std::locale::classic()));
  EXPECT_FALSE(NumberFormat::classic_numbers(std::locale(std::locale::classic(), new Comma)));
  EXPECT_FALSE(NumberFormat::classic_numbers(std::locale(std::locale::classic(), new Thousands)));
}

}  // namespace
}  // namespace ZEF_kelo
