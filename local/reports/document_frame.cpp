#include "local/reports/document_frame.h"

#include "local/observation_kinds.h"

namespace ZEF_kelo {
namespace local {

double written_sign(const Observation& observation, double y_sign) {
  const bool mirrored = dynamic_cast<const Y*>(&observation) != nullptr ||
                        dynamic_cast<const Ydiff*>(&observation) != nullptr;
  return mirrored ? y_sign : 1.0;
}

}  // namespace local
}  // namespace ZEF_kelo
