#pragma once

#include "local/approx/geometry/coordinate_geometry_2d.h"
#include "local/observation_kinds.h"

namespace ZEF_kelo {
namespace local {

// The circle of the points from which an angle is seen between its backsight
// and its foresight. Its one solution is the centre; radius() the radius.
class Circle : public CoordinateGeometry2D {
 public:
  Circle(Angle* angle, PointData* points);

  void observation_check(Observation*, Observation*) override {}
  void calculation() override;

  double radius() const;
  const LocalPoint& backsight() const { return backsight_; }
  const LocalPoint& foresight() const { return foresight_; }

 private:
  Angle* angle_;
  LocalPoint backsight_;
  LocalPoint foresight_;
  double radius_ = 0;
};

// Whether the angle of value w from B to F is seen from X within 0.1 rad.
bool fits_angle(const LocalPoint& x, double angle_rad, const LocalPoint& backsight,
                const LocalPoint& foresight);

}  // namespace local
}  // namespace ZEF_kelo
