#pragma once

#include <type_traits>

#include "local/all_observations_visitor.h"
#include "local/observation_kinds.h"

namespace ZEF_kelo {
namespace local {

// The counts of the observation summaries of the reports: one per
// observation of each kind, the three coordinate kinds together, and a
// vector once, by its dx.
class ObservationSummaryCounter : public AllObservationsForwarder<ObservationSummaryCounter> {
 public:
  template <class Kind>
  void visit_kind(Kind*) {
    if constexpr (std::is_same<Kind, Distance>::value) ++distances;
    if constexpr (std::is_same<Kind, Direction>::value) ++directions;
    if constexpr (std::is_same<Kind, Angle>::value) ++angles;
    if constexpr (std::is_same<Kind, X>::value || std::is_same<Kind, Y>::value ||
                  std::is_same<Kind, Z>::value)
      ++xyz_coords;
    if constexpr (std::is_same<Kind, H_Diff>::value) ++h_diffs;
    if constexpr (std::is_same<Kind, Z_Angle>::value) ++z_angles;
    if constexpr (std::is_same<Kind, S_Distance>::value) ++s_dists;
    if constexpr (std::is_same<Kind, Xdiff>::value) ++vectors;
    if constexpr (std::is_same<Kind, Azimuth>::value) ++azimuths;
  }

  int directions = 0, angles = 0, distances = 0, xyz_coords = 0, h_diffs = 0, z_angles = 0,
      s_dists = 0, vectors = 0, azimuths = 0;
};

}  // namespace local
}  // namespace ZEF_kelo
