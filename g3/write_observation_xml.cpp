/*
 * Each visit writes one observation as an element. begin opens the tag, and id adds the escaped
 * identifiers on the same line. length and angle put each number on an indented line of its own,
 * and offset adds an instrument or target height only in the model form. end closes the element on
 * an indented line and ends it with a newline. form_, fixed at construction, decides for every
 * number whether it follows the stream's format or the fixed decimals of the rejected form.
 */
#include "g3/write_observation_xml.h"

#include <cmath>
#include <iomanip>
#include <limits>

#include "numerics/core/save_flags.h"
#include "numerics/geodesy/angle_units.h"
#include "numerics/text/xml_escape.h"

namespace ZEF_kelo {
namespace g3 {

namespace {

// Enough decimals to read a rejected value back: 10 micrometres, and
// 1e-10 rad (0.00002 arc seconds).
constexpr int metre_decimals = 5;
constexpr int radian_decimals = 10;
constexpr char indent[] = "        ";

// The gons that the reader, which multiplies them by rad_per_gon, takes back
// to exactly these radians: the product of the conversions both ways can be
// one unit in the last place off, so the neighbours are tried too. The
// nearest value when there is none.
double gons_reading_back(double radians) {
  const double nearest = radians * units::gon_per_rad;
  double below = nearest, above = nearest;
  // Step 0 tries the nearest value itself, and steps 1 to 3 try one, two and three units in the
  // last place above and below it. The value four units away is reached but never tried.
  for (int step = 0; step < 4; ++step) {
    if (above * units::rad_per_gon == radians) return above;
    if (below * units::rad_per_gon == radians) return below;
    above = std::nextafter(above, std::numeric_limits<double>::infinity());
    below = std::nextafter(below, -std::numeric_limits<double>::infinity());
  }
  return nearest;
}

}  // namespace

void WriteObservationXML::begin(const char* name) { out_ << "<" << name << ">"; }

void WriteObservationXML::id(const char* tag, const std::string& value) {
  out_ << " <" << tag << ">" << xml_escape_content(value) << "</" << tag << ">";
}

void WriteObservationXML::length(const char* tag, double metres) {
  SaveFlags saved(out_);
  // Only the rejected form forces fixed decimals. The model form writes the metres in whatever
  // format the stream already has.
  if (form_ == Form::rejected) out_ << std::fixed << std::setprecision(metre_decimals);
  out_ << "\n" << indent << "<" << tag << ">" << metres << "</" << tag << ">";
}

void WriteObservationXML::angle(const char* tag, double radians) {
  SaveFlags saved(out_);
  double value = radians;
  // The rejected form writes the radians as held, with ten fixed decimals. The model form writes
  // gons chosen to multiply back to the same radians.
  if (form_ == Form::rejected)
    out_ << std::fixed << std::setprecision(radian_decimals);
  else
    value = gons_reading_back(radians);
  out_ << "\n" << indent << "<" << tag << ">" << value << "</" << tag << ">";
}

void WriteObservationXML::offset(const char* tag, double metres) {
  // A height of zero is not written at all, and the rejected form writes none of these heights.
  if (form_ == Form::model && metres != 0) length(tag, metres);
}

void WriteObservationXML::end(const char* name) { out_ << "\n" << indent << "</" << name << ">\n"; }

template <class Kind>
void WriteObservationXML::from_to(const char* name, Kind* obs, bool angular) {
  begin(name);
  id("from", obs->from);
  id("to", obs->to);
  // The visits pass true for zenith angles and azimuths and false for distances.
  if (angular)
    angle("val", obs->obs());
  else
    length("val", obs->obs());
  offset("from-dh", obs->from_dh);
  offset("to-dh", obs->to_dh);
  end(name);
}

void WriteObservationXML::visit(Distance* obs) { from_to("distance", obs, false); }
void WriteObservationXML::visit(ZenithAngle* obs) { from_to("zenith", obs, true); }
void WriteObservationXML::visit(Azimuth* obs) { from_to("azimuth", obs, true); }

void WriteObservationXML::visit(HeightDiff* obs) {
  // Uses no instrument or target height.
  begin("hdiff");
  id("from", obs->from);
  id("to", obs->to);
  length("val", obs->obs());
  end("hdiff");
}

void WriteObservationXML::visit(Height* obs) {
  begin("height");
  id("id", obs->id);
  length("val", obs->obs());
  end("height");
}

void WriteObservationXML::visit(Angle* obs) {
  begin("angle");
  id("from", obs->from);
  id("left", obs->left);
  id("right", obs->right);
  angle("val", obs->obs());
  offset("from-dh", obs->from_dh);
  offset("left-dh", obs->left_dh);
  offset("right-dh", obs->right_dh);
  end("angle");
}

void WriteObservationXML::visit(Vector* obs) {
  begin("vector");
  id("from", obs->from);
  id("to", obs->to);
  // The three coordinate differences are written as lengths, so they follow the same decimals rule
  // as any length.
  length("dx", obs->dx());
  length("dy", obs->dy());
  length("dz", obs->dz());
  offset("from-dh", obs->from_dh);
  offset("to-dh", obs->to_dh);
  end("vector");
}

void WriteObservationXML::visit(XYZ* obs) {
  begin("xyz");
  id("id", obs->id);
  length("x", obs->x());
  length("y", obs->y());
  length("z", obs->z());
  end("xyz");
}

}  // namespace g3
}  // namespace ZEF_kelo
