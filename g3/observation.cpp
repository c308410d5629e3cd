#include "g3/observation.h"

#include "g3/error_texts.h"

namespace ZEF_kelo {
namespace g3 {

int Observation::first_component() const {
  // Found by identity, not by index(), which is only as fresh as the
  // cluster's last update().
  if (const Cluster<Observation>* cluster = ptr_cluster()) {
    int row = 0;
    for (const auto& obs : cluster->observation_list) {
      if (obs.get() == this) return row;
      row += obs->dimension();
    }
  }
  throw Exception::string(error_text::observation_without_cluster);
}

double Observation::stdDev(int k) const {
  if (k < 0 || k >= dimension())
    throw Exception::matvec(Exception::matvec::BadDimension, error_text::no_such_component);
  return ptr_cluster()->stdDev(static_cast<std::size_t>(first_component() + k));
}

}  // namespace g3
}  // namespace ZEF_kelo
