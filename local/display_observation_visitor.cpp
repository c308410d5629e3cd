/*
 * Fills the display strings of one observation. show sets the kind, station, value and deviation;
 * visit_kind then adds the to point, or the back- and fore-sight points. Angles become decimal
 * gons or degrees-minutes-seconds, by the network's unit.
 */
#include "local/display_observation_visitor.h"

#include <charconv>

#include "local/local_network.h"
#include "numerics/geodesy/angle_units.h"
#include "numerics/geodesy/angles.h"

namespace ZEF_kelo {
namespace local {

namespace {}  // namespace

std::string standard_decimal_text(double value) {
  // Room for the 309 integer digits of the largest double.
  char text[400];
  // to_chars ignores the locale, so 1.5 always gives "1.500000".
  const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 6);
  return std::string(text, result.ptr);
}

DisplayObservationVisitor::DisplayObservationVisitor(const LocalNetwork* network)
    : network_(network), deviation_scale_(units::seconds_per_cc(network->gons())) {}

void DisplayObservationVisitor::clear() {
  to.clear();
  bs.clear();
  fs.clear();
}

std::string DisplayObservationVisitor::angle_text(double value_rad) const {
  const double gon = value_rad * units::gon_per_rad;
  return network_->gons() ? standard_decimal_text(gon) : gon2deg(gon, 0, 2);
}

void DisplayObservationVisitor::show(const Observation& observation, const char* kind_name) {
  clear();
  kind = kind_name;
  from = observation.from().str();
  if (observation.angular()) {
    value = angle_text(observation.value());
    deviation = standard_decimal_text(observation.stdDev() * deviation_scale_);
  } else {
    value = standard_decimal_text(observation.value());
    deviation = standard_decimal_text(observation.stdDev());
  }
}

}  // namespace local
}  // namespace ZEF_kelo
