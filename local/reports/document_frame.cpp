/*
 * Writes an observation's value with y_sign when its kind is mirrored, otherwise with 1.
 */
#include "local/reports/document_frame.h"

#include "local/observation_kinds.h"

namespace ZEF_kelo {
namespace local {

double written_sign(const Observation& observation, double y_sign) {
  return names_of(observation).mirrored() ? y_sign : 1.0;
}

}  // namespace local
}  // namespace ZEF_kelo
