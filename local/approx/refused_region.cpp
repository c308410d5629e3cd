/*
 * Builds the host's message for one refused region. It lists only those of the region's points
 * that the table lacks or still holds without plane coordinates.
 */
#include "local/approx/refused_region.h"

#include <cstdio>

#include "local/approx/geometry/approx_texts.h"

namespace ZEF_kelo {
namespace local {

std::string RefusedRegion::text(const PointData& table) const {
  std::string left;
  for (const PointID& id : points) {
    const auto it = table.find(id);
    // A point missing from the table also counts as left without coordinates.
    if (it != table.end() && it->second.test_xy()) continue;
    if (!left.empty()) left += ", ";
    left += id.str();
  }
  if (left.empty()) return left;
  char count[64];
  // The count is that of all the region's points, not only of those listed.
  std::snprintf(count, sizeof count,
                points.size() == 1 ? approx_text::region_of_one : approx_text::region_refused,
                points.size());
  return count + reason + approx_text::region_left_without + left;
}

}  // namespace local
}  // namespace ZEF_kelo
