#pragma once

namespace ZEF_kelo {
namespace g3 {

class Observation;

// Why the revision or the linearisation took an observation out of the
// adjustment.
enum class SetAsideReason {
  unknown_point,  // a point it names is missing, unused or without a position
  angle_blh,      // an angle at or to a point given by B, L, H, not by X, Y, Z
  no_geoid,       // a height of a point without a geoid undulation
  vertical,       // a line of sight along the vertical line of the stand point
  tol_abs,        // an absolute term beyond tol-abs
  // a distance, zenith angle, azimuth or angle that names one point twice:
  // its length or bearing would be taken along a line of no length or along
  // the vertical
  same_point,
  // a distance between two points at one position: the line between them
  // has no direction, so its row would have no derivative
  one_position,
};

struct SetAside {
  Observation* observation = nullptr;  // borrowed: its cluster owns it
  SetAsideReason reason = SetAsideReason::unknown_point;
};

// The English text of the reason, for the lists that a host prints.
inline const char* set_aside_text(SetAsideReason reason) {
  switch (reason) {
    case SetAsideReason::unknown_point:
      return "a point it names is missing, unused or has no position";
    case SetAsideReason::angle_blh:
      return "a point it names is given by B, L, H, and an angle needs its points given by X, Y, "
             "Z";
    case SetAsideReason::no_geoid:
      return "a point it names has no geoid undulation";
    case SetAsideReason::vertical:
      return "its line of sight runs along the vertical of the stand point";
    case SetAsideReason::tol_abs:
      return "its absolute term exceeds tol-abs";
    case SetAsideReason::same_point:
      return "it names one point twice: it has no meaning between a point and itself";
    case SetAsideReason::one_position:
      return "its points lie at one position: the line between them has no direction";
  }
  return "";
}

}  // namespace g3
}  // namespace ZEF_kelo
