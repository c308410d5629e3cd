#pragma once

#include "local/approx/geometry/coordinate_geometry_2d.h"
#include "local/approx/geometry/g2d_exc.h"
#include "local/observation.h"
#include "local/point_data.h"

namespace ZEF_kelo {
namespace local {

// Base of the intersections built from two observations of the kinds First
// and Second. The pair is taken in either order (a as First and b as
// Second, or, when a is no First, b as First and a as Second) and checked
// when the object is built: a wrong pair throws local::g2d_exc with the
// kind's text.
template <class First, class Second>
class ObservationPair : public CoordinateGeometry2D {
 public:
  void observation_check(Observation* a, Observation* b) override {
    first_ = dynamic_cast<First*>(a);
    second_ = dynamic_cast<Second*>(b);
    if (first_ == nullptr) {
      first_ = dynamic_cast<First*>(b);
      second_ = dynamic_cast<Second*>(a);
    }
    if (first_ == nullptr || second_ == nullptr) throw g2d_exc(wrong_type_text_);
  }

 protected:
  ObservationPair(Observation* a, Observation* b, PointData* points, const char* wrong_type_text)
      : CoordinateGeometry2D(points), wrong_type_text_(wrong_type_text) {
    ObservationPair::observation_check(a, b);
  }
  // For the composite kinds, which start from what other intersections
  // found and hold no (or one) observation.
  explicit ObservationPair(PointData* points) : CoordinateGeometry2D(points) {}

  First* first_ = nullptr;    // borrowed
  Second* second_ = nullptr;  // borrowed

 private:
  const char* wrong_type_text_ = "";
};

}  // namespace local
}  // namespace ZEF_kelo
