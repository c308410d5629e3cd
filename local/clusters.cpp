/*
 * Out-of-line members of the cluster kinds: the stand point's guarded orientation read and the
 * coordinates cluster's tag setter.
 */
#include "local/clusters.h"

#include "local/kelo_language.h"
#include "numerics/core/exception.h"
#include "numerics/core/text_scan.h"

namespace ZEF_kelo {
namespace local {

double StandPoint::orientation() const {
  if (!orientation_known_) throw Exception::string(T_POBS_bad_data);
  return orientation_rad_;
}

void Coordinates::set_extern(const std::string& tag) { extern_ = simplified(tag); }

}  // namespace local
}  // namespace ZEF_kelo
