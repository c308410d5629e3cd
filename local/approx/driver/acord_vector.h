#pragma once

#include <vector>

#include "local/approx/driver/acord_algorithm.h"
#include "local/point_data.h"
#include "local/point_id.h"

namespace ZEF_kelo {
namespace local {

// Carries plane coordinates and heights together along observed
// coordinate-difference vectors. A point counts as known here when it has
// both x, y and z.
class AcordVector : public AcordAlgorithm {
 public:
  explicit AcordVector(Acord2* driver) : AcordAlgorithm(driver) {}

  void prepare() override;
  void execute() override;
  const char* className() const override { return "AcordVectors"; }

  // Drops every vector whose two points are known in the point table.
  void remove_vectors_between_known_xyz();

  struct pvector {
    PointID from;
    PointID to;
    double dx, dy, dz;  // coordinates of to minus those of from, m
  };

 private:
  std::vector<pvector> vectors_;
  // Copies of the joined points taken on the first run.
  PointData working_;
};

}  // namespace local
}  // namespace ZEF_kelo
