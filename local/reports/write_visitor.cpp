/*
 * Renders single observations as input-document elements, or as comment-like text for observed
 * coordinates and coordinate differences. The public write overloads are reached through
 * visit_kind and hand the work to a few local helpers. two_points covers the kinds with from, to,
 * val and stdev; angle_value turns radians into gons or degrees; value_m and stdev write linear
 * values. Every number goes through attribute or setprecision, so the precision set last stays on
 * the caller's stream.
 */
#include "local/reports/write_visitor.h"

#include <iomanip>

#include "local/reports/format.h"
#include "numerics/geodesy/angle_units.h"
#include "numerics/geodesy/angles.h"

namespace ZEF_kelo {
namespace local {

namespace {

template <class OutStream>
void attribute(OutStream& out, const char* name, const PointID& id) {
  out << ' ' << name << "=\"" << id.str() << '"';
}

template <class OutStream>
void attribute(OutStream& out, const char* name, double value, int decimals) {
  // std::setprecision stays on the stream after the call, so a later number without its own
  // precision, such as the dist of a height difference, inherits this one.
  out << ' ' << name << "=\"" << std::setprecision(decimals) << value << '"';
}

template <class OutStream>
void value_m(OutStream& out, const Observation& obs) {
  attribute(out, "val", obs.value(), Format::coord_p(Format::coordinates_p));
}

template <class OutStream>
void stdev(OutStream& out, const Observation& obs, double factor) {
  // The stdev attribute is left out entirely when check_std_dev() is false. factor scales the
  // stored value: 1.0 for linear kinds.
  if (obs.check_std_dev())
    attribute(out, "stdev", obs.stdDev() * factor, Format::stdev_p(Format::standard_deviations_p));
}

template <class OutStream>
void angle_value(OutStream& out, const Observation& obs) {
  const int decimals = Format::gon_p(Format::centesimal_degrees_p);
  // Values are held in radians and are converted to gons first. When Observation::gons is false,
  // gon2deg then turns the gons into degree text.
  const double gon = obs.value() * units::gon_per_rad;
  if (Observation::gons)
    attribute(out, "val", gon, decimals);
  else
    out << " val=\"" << gon2deg(gon, 2, decimals) << '"';
  // The stdev factor follows the same process-wide unit flag as the value.
  stdev(out, obs, units::seconds_per_cc(Observation::gons));
}

// A length, direction, azimuth or zenith angle: from (when asked), to, val,
// stdev.
template <class OutStream>
OutStream& two_points(OutStream& out, const char* element, const Observation& obs, bool with_from) {
  out << '<' << element;
  if (with_from) attribute(out, "from", obs.from());
  attribute(out, "to", obs.to());
  // angular() picks the unit path: angular kinds go through angle_value, and the others are
  // written as metres with an unscaled stdev.
  if (obs.angular()) {
    angle_value(out, obs);
  } else {
    value_m(out, obs);
    stdev(out, obs, 1.0);
  }
  out << " />";
  return out;
}

// sign: -1 for an observed y that the network holds mirrored.
template <class OutStream>
OutStream& coordinate(OutStream& out, const Observation& obs, const char* axis, double sign = 1.0) {
  // The value is multiplied by sign: with a y_sign of -1, a stored 250.0 is written as -250.0, in
  // the frame of the input document.
  out << "<!-- " << obs.from().str() << ' ' << axis << " = "
      << std::setprecision(Format::coord_p(Format::coordinates_p)) << sign * obs.value() << " --!>";
  return out;
}

// The axis of a coordinate difference is named as the coordinate.
template <class OutStream>
OutStream& difference(OutStream& out, const Observation& obs, const char* axis, double sign = 1.0) {
  out << "<!-- from='" << obs.from().str() << "' to='" << obs.to().str() << "' diff " << axis
      << " = " << std::setprecision(Format::coord_p(Format::coordinates_p)) << sign * obs.value()
      << " --!>";
  return out;
}

}  // namespace

template <class OutStream>
OutStream& WriteVisitor<OutStream>::write(const Distance& obs, OutStream& out, bool f) const {
  return two_points(out, names_of<Distance>().input, obs, f);
}
template <class OutStream>
OutStream& WriteVisitor<OutStream>::write(const S_Distance& obs, OutStream& out, bool f) const {
  return two_points(out, names_of<S_Distance>().input, obs, f);
}
template <class OutStream>
OutStream& WriteVisitor<OutStream>::write(const Direction& obs, OutStream& out, bool f) const {
  return two_points(out, names_of<Direction>().input, obs, f);
}
template <class OutStream>
OutStream& WriteVisitor<OutStream>::write(const Azimuth& obs, OutStream& out, bool f) const {
  return two_points(out, names_of<Azimuth>().input, obs, f);
}
template <class OutStream>
OutStream& WriteVisitor<OutStream>::write(const Z_Angle& obs, OutStream& out, bool f) const {
  return two_points(out, names_of<Z_Angle>().input, obs, f);
}

template <class OutStream>
OutStream& WriteVisitor<OutStream>::write(const H_Diff& obs, OutStream& out, bool) const {
  out << '<' << names_of<H_Diff>().input;
  attribute(out, "from", obs.from());
  attribute(out, "to", obs.to());
  value_m(out, obs);
  stdev(out, obs, 1.0);
  // With the precision the stream carries now: of the stdev when written.
  if (obs.dist() != 0) out << " dist=\"" << obs.dist() << '"';
  out << " />";
  return out;
}

template <class OutStream>
OutStream& WriteVisitor<OutStream>::write(const Angle& obs, OutStream& out, bool f) const {
  out << '<' << names_of<Angle>().input;
  if (f) attribute(out, "from", obs.from());
  // An angle has no to point: bs and fs name its two targets, and with_from controls only from.
  attribute(out, "bs", obs.bs());
  attribute(out, "fs", obs.fs());
  angle_value(out, obs);
  out << " />";
  return out;
}

// Observed x and z keep their sign; only y and dy take y_sign_.
template <class OutStream>
OutStream& WriteVisitor<OutStream>::write(const X& obs, OutStream& out, bool) const {
  return coordinate(out, obs, names_of<X>().input);
}
template <class OutStream>
OutStream& WriteVisitor<OutStream>::write(const Y& obs, OutStream& out, bool) const {
  return coordinate(out, obs, names_of<Y>().input, y_sign_);
}
template <class OutStream>
OutStream& WriteVisitor<OutStream>::write(const Z& obs, OutStream& out, bool) const {
  return coordinate(out, obs, names_of<Z>().input);
}
template <class OutStream>
OutStream& WriteVisitor<OutStream>::write(const Xdiff& obs, OutStream& out, bool) const {
  return difference(out, obs, names_of<X>().input);
}
template <class OutStream>
OutStream& WriteVisitor<OutStream>::write(const Ydiff& obs, OutStream& out, bool) const {
  return difference(out, obs, names_of<Y>().input, y_sign_);
}
template <class OutStream>
OutStream& WriteVisitor<OutStream>::write(const Zdiff& obs, OutStream& out, bool) const {
  return difference(out, obs, names_of<Z>().input);
}

// Only std::ostringstream is instantiated here, matching the extern template in the header.
template class WriteVisitor<std::ostringstream>;

}  // namespace local
}  // namespace ZEF_kelo
