/*
 * Turns the cause recorded with a passive observation into a readable reason that quotes the point
 * identifier concerned. The observation's passive_cause() supplies a reason and a NamedPoint, and
 * named_point resolves that NamedPoint to the observation's actual PointID. The returned text is
 * fixed English, not taken from a language table.
 */
#include "local/passive_cause.h"

#include "local/observation.h"
#include "local/observation_kinds.h"

namespace ZEF_kelo {
namespace local {

namespace {

// Resolves which point a cause is about. The fore sight exists only on an Angle, found through
// dynamic_cast; for fs on any other kind, and for none, the result is a default-constructed
// PointID.
PointID named_point(const Observation& observation, NamedPoint point) {
  switch (point) {
    case NamedPoint::from:
      return observation.from();
    case NamedPoint::to:
      return observation.to();
    case NamedPoint::fs:
      if (const auto* angle = dynamic_cast<const Angle*>(&observation)) return angle->fs();
      break;
    case NamedPoint::none:
      break;
  }
  return PointID();
}

}  // namespace

std::string passive_cause_text(const Observation& observation) {
  const PassiveCause cause = observation.passive_cause();
  // Built once for every reason, including those whose texts never quote it.
  const std::string point = "point \"" + named_point(observation, cause.point).str() + "\"";
  const std::string unreducible = "it cannot be reduced for its instrument and target heights: ";
  switch (cause.reason) {
    case PassiveReason::none:
      break;
    case PassiveReason::host:
      return "the program that uses the library set it passive";
    case PassiveReason::point_not_in_table:
      return point + " is not in the point table";
    case PassiveReason::point_set_aside:
      return point + " was set aside";
    case PassiveReason::point_not_in_xy:
      return point + " is neither fixed nor adjusted in xy";
    case PassiveReason::point_not_in_z:
      return point + " is neither fixed nor adjusted in z";
    case PassiveReason::point_without_xy:
      return point + " lacks the coordinates xy";
    case PassiveReason::point_without_z:
      return point + " lacks the coordinate z";
    case PassiveReason::one_target:
      return "its direction set has fewer than two targets";
    case PassiveReason::no_zenith_angle:
      return unreducible + "no zenith angle on its line has the same heights";
    case PassiveReason::no_slope_distance:
      return unreducible + "no slope distance on its line has the same heights and " + point +
             " lacks the coordinates xy";
    case PassiveReason::huge_absolute_term:
      return "its absolute term exceeds tol-abs";
  }
  // Reached for PassiveReason::none, which breaks out of the switch, and for any value the switch
  // does not list.
  return "";
}

}  // namespace local
}  // namespace ZEF_kelo
