#pragma once

#include <string>

namespace ZEF_kelo {

// Angles inside the models are in radians, most documents give gons (400 to
// the circle); documents and reports may also use sexagesimal texts of
// degrees, minutes and seconds separated by dashes, e.g. "12-30-15.25".

// An angle brought by whole turns into (-turn/2, turn/2], so that a
// difference near a full circle counts as the small angle it is. The
// remainder is exact and takes one step whatever the size of the angle; an
// angle that is not finite gives NaN.
double within_half_turn(double angle, double turn);

// An angle brought by whole turns into [0, turn). The remainder is exact; a
// tiny negative angle, whose remainder plus one turn rounds to the turn
// itself, gives 0, and so does a negative zero; an angle that is not finite
// gives NaN.
double within_one_turn(double angle, double turn);

// The text of an angle given in gons, with `decimals` decimals of the
// seconds. Sign modes: 0 no sign at all (a negative angle is written as its
// absolute value); 1 a leading column that holds "-" or a blank; 2 "-" just
// in front of the degree digits, within the same width; 3 "-" and the
// degrees without a field width. Any other mode acts as 0.
std::string gon2deg(double angle_gon, int sign_mode, int decimals);

// Reads a text "[sign] degrees-minutes-seconds" (white space around it, and
// between the sign and the degrees, allowed) and stores the angle in gons.
// Returns false, leaving `angle_gon` untouched, for any other text.
bool deg2gon(std::string text, double& angle_gon);

// The text of a latitude or longitude given in radians: degrees in a field of
// four, "-" in front of the degree digits for a negative angle, no
// hemisphere letter.
std::string latitude(double angle_rad, int decimals);
std::string longitude(double angle_rad, int decimals);

// Conversions of the numeric notation ddd.mmss (degrees, then minutes and
// seconds as decimal digits) from and to radians in [0, 2 pi).
double dms2rad(double dms);
double rad2dms(double angle_rad);

}  // namespace ZEF_kelo
