#pragma once

#include <string>
#include <vector>

#include "local/point_data.h"
#include "local/point_id.h"

namespace ZEF_kelo {
namespace local {

// A group of points that the approximate step computed in a system of its
// own and then refused, with the check that refused it. Its points stay open
// to the other ways of the step, which may still place some of them.
struct RefusedRegion {
  std::vector<PointID> points;
  std::string reason;
  // Said of points that no check refused, only because nothing placed
  // them: a later search that refuses one of them with a reason of its own
  // says that instead.
  bool unplaced = false;

  // As the host is told, naming those of its points that the table still
  // holds without coordinates: "region of 2 points refused: <reason>; left
  // without coordinates: U1, U2". Empty when the step placed them all.
  std::string text(const PointData& table) const;

  bool operator==(const RefusedRegion& other) const {
    return points == other.points && reason == other.reason && unplaced == other.unplaced;
  }
};

}  // namespace local
}  // namespace ZEF_kelo
