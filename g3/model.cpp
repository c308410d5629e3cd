#include "g3/model.h"

namespace ZEF_kelo {
namespace g3 {

Model::Model() : points(std::make_unique<PointBase<Point>>()) { points->set_common_data(this); }

Model::~Model() = default;

Point* Model::get_point(const std::string& name) {
  if (Point* p = points->find(name)) return p;
  auto made = std::make_unique<Point>(name);
  Point* p = made.get();
  points->put(p);
  made.release();  // the table owns it now
  return p;
}

}  // namespace g3
}  // namespace ZEF_kelo
