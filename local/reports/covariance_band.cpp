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
}

void CovarianceBand::announce_from(int r) {
  const int n = dim();
  if (band_ == 0) {  // the diagonal needs no help
    announced_end_ = n + 1;
    return;
  }
  std::vector<std::pair<int, int>> pairs;
  int row = r;
  for (; row <= n && static_cast<long>(pairs.size()) < announced_elements; ++row)
    for (int c = row; c <= std::min(n, row + band_); ++c)
      pairs.emplace_back(unknown(row), unknown(c));
  announced_end_ = row;
  network_.announce_qxx(pairs);
}

double CovarianceBand::operator()(int r, int c) {
  if (r >= announced_end_) announce_from(r);
  const int row = unknown(r), column = unknown(c);
  // A covariance changes sign with each of its two unknowns that the
  // document writes with the other sign.
  const double sign = written_sign(network_, row) * written_sign(network_, column);
  return sign * m0_squared_ * network_.qxx(row, column);
}

}  // namespace local
}  // namespace ZEF_kelo
