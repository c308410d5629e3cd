#pragma once

#include <string>
#include <type_traits>

#include "local/all_observations_visitor.h"
#include "local/observation_kinds.h"

namespace ZEF_kelo {
namespace local {

class LocalNetwork;

namespace detail {

// The element name of each kind in the input document.
template <class Kind>
struct KindName;
#define KELO_KIND_NAME(Kind, text)            \
  template <>                                 \
  struct KindName<Kind> {                     \
    static constexpr const char* name = text; \
  };
KELO_KIND_NAME(Distance, "distance")
KELO_KIND_NAME(Direction, "direction")
KELO_KIND_NAME(Angle, "angle")
KELO_KIND_NAME(H_Diff, "dh")
KELO_KIND_NAME(S_Distance, "s-distance")
KELO_KIND_NAME(Z_Angle, "z-angle")
KELO_KIND_NAME(X, "x")
KELO_KIND_NAME(Y, "y")
KELO_KIND_NAME(Z, "z")
KELO_KIND_NAME(Xdiff, "dx")
KELO_KIND_NAME(Ydiff, "dy")
KELO_KIND_NAME(Zdiff, "dz")
KELO_KIND_NAME(Azimuth, "azimuth")
#undef KELO_KIND_NAME

}  // namespace detail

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
  double deviation_scale_;  // 1 in gons; 0.324 arc seconds per cc in degrees
};

template <class Kind>
inline void DisplayObservationVisitor::visit_kind(Kind* observation) {
  show(*observation, detail::KindName<Kind>::name);
  if constexpr (std::is_same<Kind, Angle>::value) {
    bs = observation->bs().str();
    fs = observation->fs().str();
  } else if constexpr (!std::is_same<Kind, X>::value && !std::is_same<Kind, Y>::value &&
                       !std::is_same<Kind, Z>::value) {
    to = observation->to().str();
  }
}

}  // namespace local
}  // namespace ZEF_kelo
