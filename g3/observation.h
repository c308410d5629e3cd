#pragma once

#include <string>

#include "numerics/model/cluster.h"
#include "numerics/matrix/cov_mat.h"
#include "numerics/core/exception.h"
#include "numerics/model/observation.h"
#include "numerics/model/visitor.h"

namespace ZEF_kelo {
namespace g3 {

// Base of the eight observation kinds of the global model. Inside the model
// lengths are metres and angles radians.
class Observation
    : public ZEF_kelo::Observation<Cluster<Observation>, CovMat<double, int, Exception::matvec>,
                                   unsigned long> {
 public:
  ~Observation() override = default;

  // The row of the first component of this observation in its cluster's
  // covariance, from 0: the sum of the dimensions of the observations before
  // it, so that vectors and coordinates (three components each) count
  // right. Throws Exception::string when no cluster holds it.
  int first_component() const;
  // The standard deviation, as given in the cluster, of component k (from 0)
  // of this observation.
  double stdDev(int k) const;
};

// An observation kind T with `dim` scalar components.
template <class T, int dim>
class ObservationKind : public Accept<T, Observation> {
 public:
  int dimension() const final { return dim; }
};

// Instrument point and target point, with the heights of the instrument and
// of the target above them (metres).
struct FromTo {
  std::string from;
  std::string to;
  double from_dh = 0;
  double to_dh = 0;
};

// The observed value of a scalar kind.
class Value {
 public:
  double obs() const { return val; }
  void set(double value) { val = value; }

 private:
  double val = 0;
};

// Spatial distance, metres.
class Distance : public ObservationKind<Distance, 1>, public FromTo, public Value {};

// Zenith angle of the target seen from the instrument point, radians.
class ZenithAngle : public ObservationKind<ZenithAngle, 1>, public FromTo, public Value {};

// Azimuth of the target from north towards east in the stand point's local
// frame, radians.
class Azimuth : public ObservationKind<Azimuth, 1>, public FromTo, public Value {};

// Height above the geoid of `to` minus that of `from`, metres; the
// instrument and target heights are not used.
class HeightDiff : public ObservationKind<HeightDiff, 1>, public FromTo, public Value {};

// Height above the geoid of point `id`, metres.
class Height : public ObservationKind<Height, 1>, public Value {
 public:
  std::string id;
};

// Horizontal angle at `from` from the direction to `left` to the direction
// to `right`, radians.
class Angle : public ObservationKind<Angle, 1>, public Value {
 public:
  std::string from, left, right;
  double from_dh = 0, left_dh = 0, right_dh = 0;
};

// Geocentric coordinate differences `to` minus `from`, metres.
class Vector : public ObservationKind<Vector, 3>, public FromTo {
 public:
  double dx() const { return dx_; }
  double dy() const { return dy_; }
  double dz() const { return dz_; }
  void set_dxyz(double dx, double dy, double dz) { dx_ = dx, dy_ = dy, dz_ = dz; }

 private:
  double dx_ = 0, dy_ = 0, dz_ = 0;
};

// Geocentric coordinates of point `id`, metres.
class XYZ : public ObservationKind<XYZ, 3> {
 public:
  std::string id;
  double x() const { return x_; }
  double y() const { return y_; }
  double z() const { return z_; }
  void set_xyz(double x, double y, double z) { x_ = x, y_ = y, z_ = z; }

 private:
  double x_ = 0, y_ = 0, z_ = 0;
};

// The eight kinds, in the order in which the visitors of the model declare
// them: Target<Leading..., Angle, ..., ZenithAngle>. With VisitorOf it gives
// the base of a visitor of all kinds, with ForwardingVisitor<V> one whose
// visits all go to V's visit_kind.
template <template <class...> class Target, class... Leading>
using WithObservationKinds =
    Target<Leading..., Angle, Azimuth, Distance, Height, HeightDiff, Vector, XYZ, ZenithAngle>;

}  // namespace g3
}  // namespace ZEF_kelo
