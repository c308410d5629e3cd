#pragma once

#include "local/kelo_language.h"
#include "local/observation_kinds.h"

namespace ZEF_kelo {
namespace local {

// The one list of the observation kinds as the XHTML report names them: the
// kind, its catalogue label (written in the report's language) and the
// element name of the results document that the report reader gives it.
#define KELO_REPORT_KINDS(KIND)                         \
  KIND(Direction, T_KeLo_direction, "direction")        \
  KIND(Distance, T_KeLo_distance, "distance")           \
  KIND(Angle, T_KeLo_angle, "angle")                    \
  KIND(H_Diff, T_KeLo_levell, "height-diff")            \
  KIND(S_Distance, T_KeLo_s_distance, "slope-distance") \
  KIND(Z_Angle, T_KeLo_z_angle, "zenith-angle")         \
  KIND(X, T_KeLo_x, "coordinate-x")                     \
  KIND(Y, T_KeLo_y, "coordinate-y")                     \
  KIND(Z, T_KeLo_z, "coordinate-z")                     \
  KIND(Xdiff, T_KeLo_xdiff, "dx")                       \
  KIND(Ydiff, T_KeLo_ydiff, "dy")                       \
  KIND(Zdiff, T_KeLo_zdiff, "dz")                       \
  KIND(Azimuth, T_KeLo_azimuth, "azimuth")

// The label of a kind in the language chosen now.
template <class Kind>
const char* report_label();

#define KELO_REPORT_LABEL(kind, message, tag) \
  template <>                                 \
  inline const char* report_label<kind>() {   \
    return message;                           \
  }
KELO_REPORT_KINDS(KELO_REPORT_LABEL)
#undef KELO_REPORT_LABEL

}  // namespace local
}  // namespace ZEF_kelo
