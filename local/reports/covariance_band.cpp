#include "local/reports/covariance_band.h"

#include <algorithm>
#include <utility>

#include "local/reports/document_frame.h"

namespace ZEF_kelo {
namespace local {

namespace {

// Elements announced at once: enough to fill the solver's passes, few
// enough to keep what it holds for them small.
constexpr long announced_elements = 4096;

}  // namespace

CovarianceBand::CovarianceBand(LocalNetwork& network, std::vector<int> order, int band)
    : network_(network), order_(std::move(order)), band_(band) {
  const int n = dim();
  if (band_ < 0 || band_ > n - 1) band_ = std::max(n - 1, 0);
  const double m0 = n > 0 ? network_.m_0() : 0;
  m0_squared_ = m0 * m0;
  // A covariance changes sign with each of its two unknowns that the
  // document writes with the other sign.
  signs_.reserve(order_.size());
  for (const int unknown : order_) signs_.push_back(written_sign(network_, unknown));
}

void CovarianceBand::announce_from(int r) {
  const int n = dim();
  std::vector<std::pair<int, int>> pairs;
  row_start_.clear();
  int row = r;
  for (; row <= n && static_cast<long>(pairs.size()) < announced_elements; ++row) {
    row_start_.push_back(pairs.size());
    for (int c = row; c <= row_end(row); ++c) pairs.emplace_back(unknown(row), unknown(c));
  }
  announced_begin_ = r;
  announced_end_ = row;
  network_.qxx(pairs, values_);
}

double CovarianceBand::operator()(int r, int c) {
  if (r >= announced_end_) announce_from(r);
  const double sign =
      signs_[static_cast<std::size_t>(r - 1)] * signs_[static_cast<std::size_t>(c - 1)];
  const bool in_stretch = r >= announced_begin_ && c >= r && c <= row_end(r);
  const double q = in_stretch ? values_[row_start_[static_cast<std::size_t>(r - announced_begin_)] +
                                        static_cast<std::size_t>(c - r)]
                              : network_.qxx(unknown(r), unknown(c));
  return sign * m0_squared_ * q;
}

}  // namespace local
}  // namespace ZEF_kelo
