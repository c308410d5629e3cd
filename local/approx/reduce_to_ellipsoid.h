#pragma once

#include <map>
#include <memory>

#include "local/local_point.h"
#include "local/observation.h"
#include "local/observation_kinds.h"
#include "local/point_data.h"
#include "numerics/geodesy/ellipsoid.h"
#include "numerics/model/observation_data.h"

namespace ZEF_kelo {
namespace local {

// Reduction of the directions and zenith angles of a local network for the
// curvature of the earth: the network's area is taken as a sphere whose
// radius is the mean radius of curvature of a reference ellipsoid at the
// network's latitude, and each observation gets the share of the deflection
// between the vertical of its stand point and that of the network's central
// point (the mean of the known points) that falls along its line of sight.
// Lengths in metres, angles in radians.
//
// Points are read through the table's insert-on-access lookup.
class ReduceToEllipsoid {
 public:
  class EllipsoidFunction {
   public:
    EllipsoidFunction(Ellipsoid ellipsoid, double latitude_rad);

    // Mean radius of curvature: the square root of the product of the
    // meridian and prime-vertical radii at the latitude.
    double R() const;
    double radius() const { return R_; }

    // Missing x, y or height of the point are taken as 0.
    void setCentralPoint(const LocalPoint& point);
    const LocalPoint& getCentralPoint() const { return central_; }

    static double distance(const LocalPoint& p, const LocalPoint& q);   // plane
    static double sdistance(const LocalPoint& p, const LocalPoint& q);  // spatial
    // Central angle between the central point and P, and between P and Q.
    double central_angle12(const LocalPoint& p) const;
    double central_angle23(const LocalPoint& p, const LocalPoint& q) const;

   private:
    Ellipsoid ellipsoid_;
    double latitude_rad_;
    LocalPoint central_;
    double R_;
  };

  ReduceToEllipsoid(PointData& points, ObservationData<Observation>& observations,
                    Ellipsoid ellipsoid, double latitude_rad);

  // Reduces every active direction and zenith angle once more.
  void execute();
  // False when the observation was left unchanged.
  bool reduce_direction_to_ellipsoid(Direction* direction);
  bool reduce_z_angle_to_ellipsoid(Z_Angle* zenith_angle);

  const EllipsoidFunction& ellipsoid_function() const { return *ellipsoid_function_; }
  // The value() of each observation that the last execute reduced, just
  // before the reduction.
  const std::map<Observation*, double>& values_before_reduction() const { return original_; }

 private:
  PointData& points_;
  ObservationData<Observation>& observations_;
  std::unique_ptr<EllipsoidFunction> ellipsoid_function_;
  std::map<Observation*, double> original_;
};

}  // namespace local
}  // namespace ZEF_kelo
