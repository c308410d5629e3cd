#pragma once

#include <vector>

#include "local/local_point.h"

namespace ZEF_kelo {
namespace local {

// The coordinate-wise median of many positions of one point: the median x
// and the median y, so the result need not be one of the positions.
class Statistics_g2d {
 public:
  // Borrowed.
  explicit Statistics_g2d(std::vector<LocalPoint>* positions) : positions_(positions) {}

  // local::g2d_exc for an empty vector.
  void calculation();
  LocalPoint Median() const;

 private:
  std::vector<LocalPoint>* positions_;
  LocalPoint median_;
  int state_ = -1;  // -1 not calculated, 1 calculated, 0 failed
};

}  // namespace local
}  // namespace ZEF_kelo
