#pragma once

#include <type_traits>

#include "local/all_observations_visitor.h"
#include "local/observation_kinds.h"

namespace ZEF_kelo {
namespace local {

// The counts of the observation summaries of the result documents: one per
// observation of each kind, a vector once, by its dx. The documents differ
// in how they count observed coordinates, so x, y and z are kept apart.
class ObservationSummaryCounter : public AllObservationsForwarder<ObservationSummaryCounter> {
 public:
  template <class Kind>
  void visit_kind(Kind*) {
    if constexpr (std::is_same<Kind, Distance>::value) ++distances;
    if constexpr (std::is_same<Kind, Direction>::value) ++directions;
    if constexpr (std::is_same<Kind, Angle>::value) ++angles;
    if constexpr (std::is_same<Kind, X>::value) ++x_coords;
    if constexpr (std::is_same<Kind, Y>::value) ++y_coords;
    if constexpr (std::is_same<Kind, Z>::value) ++z_coords;
    if constexpr (std::is_same<Kind, H_Diff>::value) ++h_diffs;
    if constexpr (std::is_same<Kind, Z_Angle>::value) ++z_angles;
    if constexpr (std::is_same<Kind, S_Distance>::value) ++s_dists;
    if constexpr (std::is_same<Kind, Xdiff>::value) ++vectors;
    if constexpr (std::is_same<Kind, Azimuth>::value) ++azimuths;
  }

  // Observed x, y and z together, as the results document and the XHTML
  // report count them.
  int xyz_coords() const { return x_coords + y_coords + z_coords; }

  int distances = 0, directions = 0, angles = 0, x_coords = 0, y_coords = 0, z_coords = 0,
      h_diffs = 0, z_angles = 0, s_dists = 0, vectors = 0, azimuths = 0;
};

}  // namespace local
}  // namespace ZEF_kelo
