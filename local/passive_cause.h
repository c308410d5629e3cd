#pragma once

#include <cstdint>
#include <string>

namespace ZEF_kelo {
namespace local {

class Observation;

// Why an observation left the adjustment, recorded by the step that set it
// passive: the revision of observations, the reduction of slope distances
// and zenith angles, the removal of huge absolute terms, or the host.
enum class PassiveReason : std::uint8_t {
  none,                // the observation is active
  host,                // set passive by the program that uses the library
  point_not_in_table,  // a point it names is not in the point table
  point_set_aside,     // the network took out the part of a point it needs
  point_not_in_xy,     // a point it needs in xy is neither fixed nor adjusted there
  point_not_in_z,      // the same in z
  point_without_xy,    // a point it needs lacks its x and y
  point_without_z,     // a point it needs lacks its z
  one_target,          // its direction set has fewer than two targets
  no_zenith_angle,     // a slope distance that no zenith angle reduces
  no_slope_distance,   // a zenith angle that no distance reduces, a point without xy
  huge_absolute_term,  // its absolute term exceeds tol_abs
};

// Which of the observation's points a reason is about: from, to (the back
// sight of an angle) or the fore sight of an angle.
enum class NamedPoint : std::uint8_t { none, from, to, fs };

struct PassiveCause {
  PassiveReason reason = PassiveReason::none;
  NamedPoint point = NamedPoint::none;
};

// The text of the cause recorded with a passive observation, the same in
// every language like the point identifiers it quotes; empty for an active
// observation.
std::string passive_cause_text(const Observation& observation);

}  // namespace local
}  // namespace ZEF_kelo
