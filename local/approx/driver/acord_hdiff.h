#pragma once

#include <vector>

#include "local/approx/driver/acord_algorithm.h"
#include "local/point_data.h"
#include "local/point_id.h"

namespace ZEF_kelo {
namespace local {

// Carries heights along chains of observed height differences, from points
// with a height to points without one, and writes them into the point table.
class AcordHdiff : public AcordAlgorithm {
 public:
  explicit AcordHdiff(Acord2* driver) : AcordAlgorithm(driver) {}

  void prepare() override;
  void execute() override;
  const char* className() const override { return "AcordHdiffs"; }

  // Drops every height difference whose two points have heights in the
  // point table.
  void remove_hdiffs_between_known_heights();

  struct hdiff {
    PointID from;
    PointID to;
    double dh;  // height of to minus height of from, m
  };

 private:
  std::vector<hdiff> hdiffs_;
  // Copies of the joined points taken on the first run: heights that other
  // algorithms find later do not enter it.
  PointData working_;
};

}  // namespace local
}  // namespace ZEF_kelo
