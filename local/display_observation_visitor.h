#pragma once

#include <string>

#include "local/all_observations_visitor.h"
#include "local/observation_kinds.h"

namespace ZEF_kelo {
namespace local {

class LocalNetwork;

// The standard decimal text of the documents: fixed notation with six
// decimals, as C's "%f" writes it in the classic locale (10 gives
// "10.000000"), whatever locale the host has chosen.
std::string standard_decimal_text(double value);

// Turns one observation into the texts of its element in the input document:
// the element name, the value and the standard deviation, and the point
// identifiers. Angles follow the network's unit: decimal gons, or
// degrees-minutes-seconds whose deviation is in arc seconds.
class DisplayObservationVisitor : public AllObservationsForwarder<DisplayObservationVisitor> {
 public:
  // The network is borrowed and must outlive the visitor.
  explicit DisplayObservationVisitor(const LocalNetwork* network);

  // Empties to, bs and fs.
  void clear();

  template <class Kind>
  void visit_kind(Kind* observation);

  std::string kind;       // the element name: "distance", "direction", ..., "dx", "azimuth"
  std::string value;      // metres, or the angle text
  std::string deviation;  // millimetres, cc, or arc seconds in degrees
  std::string from;       // the station (the point of x, y and z)
  std::string to;         // empty for x, y, z and angles
  std::string bs;         // back-sight of an angle
  std::string fs;         // fore-sight of an angle

 private:
  void show(const Observation& observation, const char* kind_name);
  std::string angle_text(double value_rad) const;

  const LocalNetwork* network_;
  double deviation_scale_;  // cc to the seconds of the network's unit
};

template <class Kind>
inline void DisplayObservationVisitor::visit_kind(Kind* observation) {
  constexpr KindPoints points = names_of<Kind>().points;
  show(*observation, names_of<Kind>().input);
  if constexpr (points == KindPoints::from_left_right) {
    bs = observation->bs().str();
    fs = observation->fs().str();
  } else if constexpr (points == KindPoints::from_to) {
    to = observation->to().str();
  }
}

}  // namespace local
}  // namespace ZEF_kelo
