#pragma once

#include <vector>

#include "local/approx/observation_index.h"
#include "local/observation.h"

namespace ZEF_kelo {
namespace local {

// A direction set and what its orientation exceeds that of the set the
// search started from.
struct LinkedSet {
  const Observation::ClusterType* set;
  double shift_rad;
};

// The direction sets measured at the station of `set` that targets sighted
// from both link to it, each through the sets before it (`set` first): one
// orientation turns them all, so a bearing that orients one orients each.
// The orientation of `set` is that of a linked set plus its shift.
std::vector<LinkedSet> sets_linked_by_targets(const ObservationIndex& by_point,
                                              const Observation::ClusterType& set);

}  // namespace local
}  // namespace ZEF_kelo
