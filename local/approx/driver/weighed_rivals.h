#pragma once

#include <set>
#include <vector>

#include "local/approx/geometry/observation_list.h"
#include "local/approx/refused_region.h"
#include "local/point_data.h"
#include "local/point_id.h"

namespace ZEF_kelo {
namespace local {

// A choice between positions is made with the points placed before it
// held where they are. Where the observations leave those points some
// play (millimetres of a distance's deviation on a survey of 1 m sights),
// an arrangement that lost against them may win that play back: with the
// placed points around it free too, it fits within the ratio test of what
// the step placed, and the step has placed a choice that the observations
// leave open.
//
// Each arrangement weighed that puts placed points elsewhere than the
// table is fitted again from its own start against the table's, with the
// placed points that share an observation with them free (PositionChoice).
// Where that choice does not stand for the table, though the same choice
// with those points held does, the points that the rivals in play move are
// taken out of the table again and refused with the choice's reason. Only
// figures that every observation touching them takes part in are judged
// so (none to a point still without coordinates, which might decide), and
// only where the freed fit is determined and has redundancy. Only points
// of `placed` (those the step placed itself) are moved or refused.
std::vector<RefusedRegion> refuse_weighed_rivals(PointData& points,
                                                 const ObservationList& observations,
                                                 const std::set<PointID>& placed,
                                                 const std::vector<PointData>& weighed);

}  // namespace local
}  // namespace ZEF_kelo
