#include "numerics/geodesy/angles.h"

#include "numerics/geodesy/angle_units.h"
#include "numerics/core/text_scan.h"

#include <cmath>
#include <cstdlib>
#include <iomanip>
#include <locale>
#include <sstream>

namespace ZEF_kelo {

namespace {

using units::deg_per_gon;

// Degrees, minutes and the text of the seconds of an absolute angle. The
// whole degrees and minutes stay doubles: an angle of any size (or not a
// number at all) must not reach an int conversion.
struct Sexagesimal {
  bool negative;
  double degrees;
  double minutes;
  std::string seconds;  // fixed notation, zero-padded to two integer digits
};

// Documents write numbers with a decimal point and no digit grouping,
// whatever locale the host has chosen.
std::ostringstream classic_stream() {
  std::ostringstream out;
  out.imbue(std::locale::classic());
  return out;
}

std::string seconds_text(double seconds, int decimals) {
  std::ostringstream out = classic_stream();
  out << std::fixed << std::setprecision(decimals) << std::setfill('0') << std::setw(decimals + 3)
      << seconds;
  return out.str();
}

Sexagesimal split(double angle, double deg_per_unit, int decimals) {
  Sexagesimal parts{angle < 0, 0, 0, ""};
  const double deg = std::fabs(angle) * deg_per_unit;
  parts.degrees = std::trunc(deg);
  const double min = (deg - parts.degrees) * 60;
  parts.minutes = std::trunc(min);
  const double sec = (min - parts.minutes) * 60;
  parts.seconds = seconds_text(sec, decimals);
  // Seconds that round to 60 at the chosen decimals are carried, so that a
  // text never shows 60 seconds or 60 minutes.
  if (std::strtod(parts.seconds.c_str(), nullptr) >= 60) {
    parts.seconds = seconds_text(0, decimals);
    parts.minutes += 1;
  }
  if (parts.minutes >= 60) {
    parts.minutes -= 60;
    parts.degrees += 1;
  }
  return parts;
}

// Writes whole numbers held in doubles without a decimal point.
std::ostream& whole(std::ostream& out, double value, int width, char fill) {
  return out << std::fixed << std::setprecision(0) << std::setfill(fill) << std::setw(width)
             << value;
}

// "-" takes the last blank in front of the degree digits (positions 2, 1, 0);
// when the degrees fill the whole field it goes in front of them.
void put_sign(std::string& text) {
  for (std::string::size_type i = 3; i-- > 0;) {
    if (i < text.size() && text[i] == ' ') {
      text[i] = '-';
      return;
    }
  }
  text.insert(0, 1, '-');
}

std::string minutes_and_seconds(const Sexagesimal& parts) {
  std::ostringstream out = classic_stream();
  out << '-';
  whole(out, parts.minutes, 2, '0') << '-' << parts.seconds;
  return out.str();
}

// Most decimal fractions are not exact in binary: 0.29 is stored a little
// below, so its minute digits come out as 28 and its second digits as
// 99.99999... A second count within a microsecond of the full minute (60
// seconds, or 100 where the digits are read) therefore moves into the
// minutes, leaving a tiny remainder.
void carry_full_minute(double& minutes, double& seconds, double full_minute) {
  if (seconds >= full_minute - 1e-6) {
    minutes += 1;
    seconds -= full_minute;
  }
}

}  // namespace

double within_one_turn(double angle, double turn) {
  double folded = std::fmod(angle, turn) + 0.0;
  if (folded < 0) folded += turn;
  return folded >= turn ? 0 : folded;
}

double within_half_turn(double angle, double turn) {
  // Inside the half turn already, the remainder would give the angle back:
  // doubling is exact, so the test is too, and most angles a fit reads skip
  // the library call.
  if (std::fabs(angle) * 2 < turn) return angle;
  const double folded = std::remainder(angle, turn);
  return folded == -turn / 2 ? turn / 2 : folded;
}

std::string gon2deg(double angle_gon, int sign_mode, int decimals) {
  const Sexagesimal parts = split(angle_gon, deg_per_gon, decimals);
  std::ostringstream out = classic_stream();
  if (sign_mode == 1 || sign_mode == 2) out << ' ';
  if (sign_mode == 3) {
    if (parts.negative) out << '-';
    whole(out, parts.degrees, 0, ' ');
  } else {
    whole(out, parts.degrees, 3, ' ');
  }
  std::string text = out.str() + minutes_and_seconds(parts);
  if (parts.negative) {
    if (sign_mode == 1) text[0] = '-';
    if (sign_mode == 2) put_sign(text);
  }
  return text;
}

bool deg2gon(std::string text, double& angle_gon) {
  auto begin = text.begin();
  auto end = text.end();
  TrimWhiteSpaces(begin, end);
  if (begin == end) return false;
  const bool negative = *begin == '-';
  if (*begin == '-' || *begin == '+') ++begin;
  if (begin == end) return false;

  std::istringstream in(std::string(begin, end));
  in.imbue(std::locale::classic());
  // A separator is a dash directly followed by a digit.
  const auto separator = [&in] {
    if (in.get() != '-') return false;
    const int next = in.peek();
    return next >= '0' && next <= '9';
  };
  int degrees = 0;
  int minutes = 0;
  double seconds = 0;
  if (!(in >> degrees) || !separator() || !(in >> minutes) || !separator() || !(in >> seconds))
    return false;
  if (in.peek() != std::char_traits<char>::eof()) return false;
  if (degrees < 0 || minutes < 0 || seconds < 0) return false;

  double gon = (degrees / 360.0 + minutes / 21600.0 + seconds / 1296000.0) * 400;
  if (gon != 0 && negative) gon = -gon;  // "-0-0-0" gives 0, not -0
  angle_gon = gon;
  return true;
}

std::string latitude(double angle_rad, int decimals) {
  const Sexagesimal parts = split(angle_rad, units::deg_per_rad, decimals);
  std::ostringstream out = classic_stream();
  whole(out, parts.degrees, 4, ' ');
  std::string text = out.str() + minutes_and_seconds(parts);
  if (parts.negative) put_sign(text);
  return text;
}

std::string longitude(double angle_rad, int decimals) { return latitude(angle_rad, decimals); }

double dms2rad(double dms) {
  const double value = std::fabs(dms);
  const double degrees = std::trunc(value);
  const double hundredths = (value - degrees) * 100;
  double minutes = std::trunc(hundredths);
  double seconds = (hundredths - minutes) * 100;
  carry_full_minute(minutes, seconds, 100);
  const double sign = dms < 0 ? -1 : 1;
  const double angle = sign * (degrees / 180 + minutes / 10800 + seconds / 648000) * units::pi;
  return within_one_turn(angle, units::two_pi);
}

double rad2dms(double angle_rad) {
  const double value = within_one_turn(angle_rad * units::deg_per_rad, 360);
  const double degrees = std::trunc(value);
  const double sixtieths = (value - degrees) * 60;
  double minutes = std::trunc(sixtieths);
  double seconds = (sixtieths - minutes) * 60;
  carry_full_minute(minutes, seconds, 60);
  return degrees + minutes / 100 + seconds / 10000;
}

}  // namespace ZEF_kelo
