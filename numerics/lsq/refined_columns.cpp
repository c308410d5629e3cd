#include "numerics/lsq/refined_columns.h"

#include <algorithm>
#include <utility>

namespace ZEF_kelo {

namespace {

// 64 MiB of columns, and at least a few whatever their length: a point's
// cofactors and an observation's need up to six.
constexpr std::size_t budget_bytes = std::size_t(64) << 20;
constexpr std::size_t least_columns = 16;

}  // namespace

const std::vector<double>& RefinedColumns::keep(std::size_t b, std::vector<double> column) {
  const std::size_t limit = std::max(
      least_columns, budget_bytes / (sizeof(double) * std::max<std::size_t>(1, column.size())));
  while (order_.size() >= limit) {
    columns_.erase(order_.front());
    order_.pop_front();
  }
  order_.push_back(b);
  return columns_[b] = std::move(column);
}

}  // namespace ZEF_kelo
