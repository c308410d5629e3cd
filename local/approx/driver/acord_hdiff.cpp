/*
 * Carries heights through observed height differences: prepare collects each difference and copies
 * of its two points into a working table, and execute fills one end's height from the other, pass
 * after pass, until nothing changes. It then copies every height in the working table into the
 * point table and reports each one to the driver.
 */
#include "local/approx/driver/acord_hdiff.h"

#include <algorithm>

#include "local/approx/acord2.h"

namespace ZEF_kelo {
namespace local {

void AcordHdiff::prepare() {
  if (prepared_) return;
  for (HeightDifferences* cluster : acord_->height_differences())
    for (const auto& obs : cluster->observation_list) {
      hdiffs_.push_back({obs->from(), obs->to(), obs->value()});
      working_[obs->from()] = points_[obs->from()];
      working_[obs->to()] = points_[obs->to()];
    }
  remove_hdiffs_between_known_heights();
  prepared_ = true;
}

void AcordHdiff::remove_hdiffs_between_known_heights() {
  hdiffs_.erase(std::remove_if(hdiffs_.begin(), hdiffs_.end(),
                               [this](const hdiff& h) {
                                 return points_[h.from].test_z() && points_[h.to].test_z();
                               }),
                hdiffs_.end());
}

void AcordHdiff::execute() {
  if (!prepared_) prepare();
  bool changed = false;
  do {
    changed = false;
    for (const hdiff& h : hdiffs_) {
      LocalPoint& from = working_[h.from];
      LocalPoint& to = working_[h.to];
      // Pairs where both ends or neither end has a height are skipped. With from at 100.0 m and dh
      // 2.5 m, to becomes 102.5 m; with only to known, from becomes to minus dh.
      if (from.test_z() == to.test_z()) continue;
      if (to.test_z())
        from.set_z(to.z() - h.dh);
      else
        to.set_z(from.z() + h.dh);
      changed = true;
    }
    remove_hdiffs_between_known_heights();
  } while (changed && !hdiffs_.empty());

  for (const auto& [id, point] : working_)
    if (point.test_z()) {
      points_[id].set_z(point.z());
      acord_->found_z(id);
    }
  if (hdiffs_.empty()) completed_ = true;
}

}  // namespace local
}  // namespace ZEF_kelo
