#include "local/reports/covariance_band.h"

#include <algorithm>
#include <utility>

#include "local/reports/document_frame.h"

namespace ZEF_kelo {
namespace local {

namespace {

// The rows of a part, among whose elements the solver weighs how to work
// each one out, until it holds this many elements: enough to fill the
// solver's passes, few enough to keep what it holds for them small.
constexpr std::size_t announced_elements = 4096;
// Parts asked at once: the solver works out their elements outside its
// envelope together, a pass over its factor for many of them.
constexpr std::size_t parts_asked = 16;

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
  std::vector<std::size_t> part_ends;
  row_start_.clear();
  int row = r;
  while (row <= n && part_ends.size() < parts_asked) {
    const std::size_t part_end = pairs.size() + announced_elements;
    for (; row <= n && pairs.size() < part_end; ++row) {
      row_start_.push_back(pairs.size());
      for (int c = row; c <= row_end(row); ++c) pairs.emplace_back(unknown(row), unknown(c));
    }
    part_ends.push_back(pairs.size());
  }
  announced_begin_ = r;
  announced_end_ = row;
  network_.qxx(pairs, part_ends, values_);
}

double CovarianceBand::operator()(int r, int c) {
  if (r >= announced_end_) announce_from(r);
  const double sign =
      signs_[static_cast<std::size_t>(r - 1)] * signs_[static_cast<std::size_t>(c - 1)];
  const bool in_stretch = r >= announced_begin_ && c >= r && c <= row_end(r);
  const double q = in_stretch ? values_[row_start_[static_cast<std::size_t>(r - announced_begin_)] +
                                        static_cast<std::size_t>(c - r)]
                              : network_.qxx(unknown(r), unknown(c));
  // + 0: a covariance of zero is written 0, never -0, whatever its signs.
  return sign * m0_squared_ * q + 0.0;
}

}  // namespace local
}  // namespace ZEF_kelo
