#pragma once

#include <list>

#include "local/point_data.h"
#include "local/point_id.h"

namespace ZEF_kelo {
namespace local {

// Carries points computed in a local plane system (the local table) into
// the network's system (the target table). Points of the local table that
// are not in the list of computed points are the given points; identical
// points are chosen among them.
class Transformation_g2d {
 public:
  Transformation_g2d(const Transformation_g2d&) = delete;
  Transformation_g2d& operator=(const Transformation_g2d&) = delete;

  virtual void reset() = 0;
  virtual ~Transformation_g2d() = default;
  virtual void calculation() = 0;

  // -1 not calculated, 0 not enough identical points (or a failed
  // calculation), 3 transformed.
  int state() const { return state_; }
  // The computed points in the target system; local::g2d_exc before a
  // calculation and with too few identical points.
  PointData transf_points() const;

 protected:
  // The three are borrowed and must outlive the object.
  Transformation_g2d(PointData& target, PointData& local, std::list<PointID>& computed)
      : target_(target), local_(local), computed_(computed) {}

  PointData& target_;
  PointData& local_;
  std::list<PointID>& computed_;
  PointData transformed_;
  int state_ = -1;
};

}  // namespace local
}  // namespace ZEF_kelo
