#pragma once

#include "local/local_point.h"

namespace ZEF_kelo {
namespace local {

// Bearings run from the +x axis towards +y, in radians in [0, 2 pi);
// distances are in metres. Points closer than 1e-6 m in the plane give
// bearing 0 and distance 0, as no direction between them is meaningful.
// The bare-coordinate forms take each point y first, then x.
void bearing_distance(const LocalPoint& a, const LocalPoint& b, double& bearing, double& distance);
void bearing_distance(double ya, double xa, double yb, double xb, double& bearing,
                      double& distance);
double bearing(const LocalPoint& a, const LocalPoint& b);
double bearing(double ya, double xa, double yb, double xb);

// The plane distance without the 1e-6 m threshold.
double distance(const LocalPoint& a, const LocalPoint& b);

}  // namespace local
}  // namespace ZEF_kelo
