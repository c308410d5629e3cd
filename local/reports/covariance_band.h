#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include "local/local_network.h"

namespace ZEF_kelo {
namespace local {

// The covariances a results report writes: m0^2 qxx between the unknowns
// in the report's own order, in the frame the report writes, over a band of
// the upper triangle read row by row. The elements of a stretch of rows are
// asked of the network together, in the order the rows read them, so that
// the solver can work out those it cannot read directly together; a row
// read again before the stretch is asked for alone.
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
  int row_end(int r) const { return std::min(dim(), r + band_); }

  LocalNetwork& network_;
  std::vector<int> order_;
  std::vector<double> signs_;  // per row: the sign its unknown is written with
  int band_;
  double m0_squared_;
  int announced_begin_ = 1, announced_end_ = 1;  // the rows of the stretch
  std::vector<std::size_t> row_start_;           // per row of it: its first value
  std::vector<double> values_;                   // qxx of the stretch, row by row
};

}  // namespace local
}  // namespace ZEF_kelo
