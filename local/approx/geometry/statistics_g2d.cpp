#include "local/approx/geometry/statistics_g2d.h"

#include <vector>

#include "local/approx/geometry/approx_texts.h"
#include "local/approx/geometry/g2d_exc.h"
#include "local/approx/geometry/median.h"

namespace ZEF_kelo {
namespace local {

void Statistics_g2d::calculation() {
  // Refused before the state changes, so that Median() cannot give a point
  // that was never computed.
  if (positions_ == nullptr || positions_->empty()) throw g2d_exc(approx_text::statistics_empty);
  state_ = 1;
  try {
    if (positions_->size() == 1) {
      median_ = positions_->front();
      return;
    }
    std::vector<double> x, y;
    x.reserve(positions_->size());
    y.reserve(positions_->size());
    for (const LocalPoint& p : *positions_) {
      x.push_back(p.x());
      y.push_back(p.y());
    }
    median_ = LocalPoint(median(std::move(x)), median(std::move(y)));
  } catch (const g2d_exc&) {
    throw;
  } catch (...) {
    state_ = 0;
  }
}

LocalPoint Statistics_g2d::Median() const {
  if (state_ < 0) throw g2d_exc(approx_text::statistics_not_done);
  return median_;
}

}  // namespace local
}  // namespace ZEF_kelo
