#pragma once

#include <memory>
#include <string>

#include "g3/observation.h"
#include "g3/point.h"
#include "numerics/model/model.h"
#include "numerics/model/point_base.h"

namespace ZEF_kelo {
namespace g3 {

// The global three-dimensional model: its points, and through the generic
// base (obs) its clusters of observations.
class Model : public ZEF_kelo::Model<Observation> {
 public:
  Model();
  virtual ~Model();

  // The point of that name, made and put in when there is none; never null.
  // The model keeps owning it.
  Point* get_point(const std::string& name);

  // Every point put in gets this model as its common data.
  const std::unique_ptr<PointBase<Point>> points;
};

}  // namespace g3
}  // namespace ZEF_kelo
