#pragma once

#include <vector>

#include "local/local_network.h"

namespace ZEF_kelo {
namespace local {

// The covariances a results report writes: m0^2 qxx between the unknowns
// in the report's own order, in the frame the report writes, over a band of
// the upper triangle read row by row. Ahead of each stretch of rows it tells
// the network which elements follow, so that the solver can work out those
// it cannot read directly together.
class CovarianceBand {
 public:
  // order[k - 1]: the network's number of the unknown in row k.
  CovarianceBand(LocalNetwork& network, std::vector<int> order, int band);

  int dim() const { return static_cast<int>(order_.size()); }
  int band() const { return band_; }
  int unknown(int k) const { return order_[static_cast<std::size_t>(k - 1)]; }

  // Element (r, c), r <= c <= r + band, rows and columns from 1.
  double operator()(int r, int c);

 private:
  void announce_from(int r);

  LocalNetwork& network_;
  std::vector<int> order_;
  int band_;
  double m0_squared_;
  int announced_end_ = 1;  // rows before it are announced
};

}  // namespace local
}  // namespace ZEF_kelo
