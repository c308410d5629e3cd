#include "numerics/geodesy/angles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <locale>
#include <string>

#include "numerics/geodesy/angle_units.h"

namespace ZEF_kelo {
namespace {

constexpr double pi = 3.141592653589793;

double gon_of(double degrees, double minutes, double seconds) {
  return (degrees + minutes / 60 + seconds / 3600) / 0.9;
}

double rad_of(double degrees) { return degrees * pi / 180; }

TEST(Angles, GonsToDegreeTexts) {
  // One gon is 0.9 degree: -12.3456 gon = 11.11104 deg = 11 deg 6.6624 min
  // = 11-06-39.744; 123.4567 gon = 111.11103 deg = 111-06-39.708;
  // -150.5 gon = 135.45 deg = 135-27-00; -5 gon = 4.5 deg = 4-30-00.
  struct Case {
    double gon;
    int mode;
    int decimals;
    const char* expected;
  };
  const Case cases[] = {
      {50, 0, 2, " 45-00-00.00"},
      {-12.3456, 0, 2, " 11-06-39.74"},
      {12.3456, 0, 2, " 11-06-39.74"},
      {-12.3456, 1, 2, "- 11-06-39.74"},
      {12.3456, 1, 2, "  11-06-39.74"},
      {-12.3456, 2, 2, " -11-06-39.74"},
      {-12.3456, 3, 2, "-11-06-39.74"},
      {12.3456, 3, 2, "11-06-39.74"},
      {-12.3456, 9, 2, " 11-06-39.74"},  // unknown modes write no sign
      {-150.5, 2, 1, "-135-27-00.0"},
      {-5, 2, 3, "  -4-30-00.000"},
      {123.4567, 3, 0, "111-06-040"},  // no decimals: the field stays three wide
      // Seconds that round to 60 are carried into the minutes and degrees.
      {gon_of(10, 30, 59.999), 0, 2, " 10-31-00.00"},
      {gon_of(10, 59, 59.9996), 0, 3, " 11-00-00.000"},
      {-gon_of(10, 59, 59.9996), 2, 3, " -11-00-00.000"},
      {gon_of(10, 30, 59.994), 0, 2, " 10-30-59.99"},
      // 1e20 gon = 9e19 deg, both exact doubles: no whole-number overflow.
      {1e20, 0, 2, "90000000000000000000-00-00.00"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(gon2deg(c.gon, c.mode, c.decimals), c.expected)
        << c.gon << " mode " << c.mode << " decimals " << c.decimals;
}

TEST(Angles, LatitudeAndLongitudeTexts) {
  struct Case {
    double degrees;
    int decimals;
    const char* expected;
  };
  const Case cases[] = {
      {50.5, 3, "  50-30-00.000"},
      {-5.25, 2, "  -5-15-00.00"},
      {-50.25, 2, " -50-15-00.00"},
      {-150.25, 1, "-150-15-00.0"},
      {50 + 59 / 60.0 + 59.9999 / 3600, 3, "  51-00-00.000"},
      // Four degree digits fill the field: the sign goes in front, no digit
      // is overwritten.
      {-1000.5, 1, "-1000-30-00.0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(latitude(rad_of(c.degrees), c.decimals), c.expected) << c.degrees;
    EXPECT_EQ(longitude(rad_of(c.degrees), c.decimals), c.expected) << c.degrees;
  }
  const std::string nan_text = latitude(std::numeric_limits<double>::quiet_NaN(), 2);
  EXPECT_NE(nan_text.find("nan"), std::string::npos) << nan_text;
}

TEST(Angles, DegreeTextsToGons) {
  // 12-30-15: (12 / 360 + 30 / 21600 + 15 / 1296000) * 400
  //         = 13.3333... + 0.5555... + 0.0046296... = 13.893518518518519
  const double g12_30_15 = 13.893518518518519;
  struct Case {
    const char* text;
    bool accepted;
    double gon;
  };
  const Case cases[] = {
      {"12-30-15", true, g12_30_15},
      {"-12-30-15", true, -g12_30_15},
      {"  +12-30-15  ", true, g12_30_15},
      {"\t- 12-30-15\n", true, -g12_30_15},  // blank between sign and degrees
      {"12-30-15.5", true, g12_30_15 + 0.5 / 3240},
      {"12-30-1.5e1", true, g12_30_15},
      {"0-75-90", true, 75 / 54.0 + 90 / 3240.0},  // minutes and seconds not capped
      {"0-0-0", true, 0},
      {"", false, 0},
      {"   ", false, 0},
      {"-", false, 0},
      {"+ ", false, 0},
      {"12-30", false, 0},
      {"12-30-15x", false, 0},
      {"12-30-15 5", false, 0},
      {"12-30-15-", false, 0},
      {"12 -30-15", false, 0},
      {"12- 30-15", false, 0},
      {"12--30-15", false, 0},
      {"12-30-", false, 0},
      {"12-30--15", false, 0},
      {"12-+30-15", false, 0},
      {"--12-30-15", false, 0},
      {"12.5-30-15", false, 0},
      {"1 2-30-15", false, 0},
      {"12-30-.5", false, 0},
      {"99999999999-0-0", false, 0},  // degrees beyond an int
      {"12-30-1e999", false, 0},      // seconds beyond a double
  };
  const double untouched = 123.25;
  for (const Case& c : cases) {
    double gon = untouched;
    EXPECT_EQ(deg2gon(c.text, gon), c.accepted) << '[' << c.text << ']';
    if (c.accepted) {
      EXPECT_NEAR(gon, c.gon, 1e-12) << '[' << c.text << ']';
    } else {
      EXPECT_EQ(gon, untouched) << '[' << c.text << ']';
    }
  }
  double zero = 1;
  ASSERT_TRUE(deg2gon("-0-0-0", zero));
  EXPECT_EQ(zero, 0.0);
  EXPECT_FALSE(std::signbit(zero));
}

// A host locale with a decimal comma and grouped thousands.
struct CommaDecimals : std::numpunct<char> {
  char do_decimal_point() const override { return ','; }
  char do_thousands_sep() const override { return '.'; }
  std::string do_grouping() const override { return "\3"; }
};

TEST(Angles, TextsIgnoreTheHostLocale) {
  const std::locale previous =
      std::locale::global(std::locale(std::locale::classic(), new CommaDecimals));
  const std::string text = gon2deg(-1150.5, 2, 2);  // 1035.45 deg
  const std::string lat = latitude(rad_of(-1000.5), 1);
  double gon = 0;
  const bool read = deg2gon("1035-27-00.00", gon);
  std::locale::global(previous);
  EXPECT_EQ(text, "-1035-27-00.00");
  EXPECT_EQ(lat, "-1000-30-00.0");
  EXPECT_TRUE(read);
  EXPECT_NEAR(gon, 1150.5, 1e-12);
}

TEST(Angles, NumericDegreesMinutesSeconds) {
  // ddd.mmss: 10.3 is 10 deg 30 min; a negative value is read as the full
  // circle minus its absolute value. 0.29 and 730.3 are stored a little below
  // their decimal value, yet mean 29 and 30 minutes, not 28 min 99.99 s.
  struct ToRad {
    double dms;
    double degrees;
  };
  const ToRad to_rad[] = {
      {10.3, 10.5},
      {-10.3, 349.5},
      {730.3, 10.5},
      {0.29, 29 / 60.0},
      {45.1530, 45 + 15 / 60.0 + 30 / 3600.0},
      {0, 0},
      {-1e-18, 0},
  };
  for (const ToRad& c : to_rad) EXPECT_NEAR(dms2rad(c.dms), rad_of(c.degrees), 1e-12) << c.dms;

  struct ToDms {
    double degrees;
    double dms;
  };
  const ToDms to_dms[] = {
      {10.5, 10.3},
      {-10.5, 349.3},
      {370.5, 10.3},
      {45.25, 45.15},
      {0, 0},
      {-1e-16, 0},
      {12 + 34 / 60.0 + 56.7 / 3600, 12.34567},
  };
  for (const ToDms& c : to_dms) EXPECT_NEAR(rad2dms(rad_of(c.degrees)), c.dms, 1e-10) << c.degrees;

  // Very many turns still land in range and do not hang; no number stays none.
  const double far = dms2rad(1e300);
  EXPECT_GE(far, 0);
  EXPECT_LT(far, 2 * pi);
  const double far_dms = rad2dms(-1e300);
  EXPECT_GE(far_dms, 0);
  EXPECT_LT(far_dms, 360);
  EXPECT_TRUE(std::isnan(dms2rad(std::numeric_limits<double>::infinity())));
  EXPECT_TRUE(std::isnan(rad2dms(std::numeric_limits<double>::quiet_NaN())));
}

}  // namespace
}  // namespace ZEF_kelo

namespace ZEF_kelo {
namespace {

TEST(Angles, WithinHalfTurn) {
  struct Case {
    double angle, turn, folded;
  };
  const Case cases[] = {
      {3999998, 4000000, -2},  // 399.9998 gon in cc is 2 cc short of the circle
      {-3999998, 4000000, 2},
      {2000000, 4000000, 2000000},   // the upper end belongs to the range
      {-2000000, 4000000, 2000000},  // the lower end does not
      {123, 4000000, 123},
      // the last doubles inside either end come back as they are
      {std::nextafter(2000000.0, 0.0), 4000000, std::nextafter(2000000.0, 0.0)},
      {std::nextafter(-2000000.0, 0.0), 4000000, std::nextafter(-2000000.0, 0.0)},
      {4e6 * 1e9 + 5, 4000000, 5},  // a billion turns away: one exact step, no loop
      {7, 2, 1},                    // -1 is the excluded lower end
      {-7, 2, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(within_half_turn(c.angle, c.turn), c.folded) << c.angle;
  EXPECT_TRUE(std::isnan(within_half_turn(std::numeric_limits<double>::infinity(), 400)));
  EXPECT_TRUE(std::isnan(within_half_turn(std::nan(""), 400)));
}

TEST(Angles, WithinOneTurn) {
  struct Case {
    double angle, turn, folded;
  };
  const Case cases[] = {
      {401, 400, 1},
      {-1, 400, 399},
      {400, 400, 0},
      {-0.0, 400, 0},
      {-1e-20, 400, 0},  // 400 - 1e-20 rounds to 400, which is outside the
                         // range
      {4e15 + 5, 400, 5},
      {-7, 2, 1},
  };
  for (const Case& c : cases) {
    const double folded = within_one_turn(c.angle, c.turn);
    EXPECT_EQ(folded, c.folded) << c.angle;
    EXPECT_FALSE(std::signbit(folded)) << c.angle;
  }
  EXPECT_TRUE(std::isnan(within_one_turn(std::numeric_limits<double>::infinity(), 400)));
}

}  // namespace
}  // namespace ZEF_kelo

namespace ZEF_kelo {
namespace {

// Each factor against the circle in the units it joins: 2 pi radians, 400
// gons, 360 degrees, 4e6 cc, 1296000 arc seconds.
TEST(AngleUnits, FactorsAgreeWithTheCircle) {
  const double circle_rad = 2 * 3.141592653589793;
  struct Case {
    const char* factor;
    double value, units_per_circle, per_units_per_circle;
  } cases[] = {
      {"gon_per_rad", units::gon_per_rad, 400, circle_rad},
      {"rad_per_gon", units::rad_per_gon, circle_rad, 400},
      {"cc_per_rad", units::cc_per_rad, 4e6, circle_rad},
      {"deg_per_rad", units::deg_per_rad, 360, circle_rad},
      {"deg_per_gon", units::deg_per_gon, 360, 400},
      {"arc_seconds_per_rad", units::arc_seconds_per_rad, 1296000, circle_rad},
      {"rad_per_arc_second", units::rad_per_arc_second, circle_rad, 1296000},
      {"arc_seconds_per_cc", units::arc_seconds_per_cc, 1296000, 4e6},
      {"cc_per_arc_second", units::cc_per_arc_second, 4e6, 1296000},
      {"seconds_per_cc(degrees)", units::seconds_per_cc(false), 1296000, 4e6},
      {"seconds_per_cc(gons)", units::seconds_per_cc(true), 4e6, 4e6},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(c.value, c.units_per_circle / c.per_units_per_circle, 1e-15 * c.value) << c.factor;
  // The data document reader's factor is 1/0.324 to five digits.
  EXPECT_NEAR(units::cc_per_arc_second_rounded, 4e6 / 1296000, 5e-5);
}

}  // namespace
}  // namespace ZEF_kelo
