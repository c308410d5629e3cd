#pragma once

#include <list>

#include "local/observation.h"

namespace ZEF_kelo {
namespace local {

// A list of observations borrowed from their clusters (or from the object
// that made them): the horizontal observations that the plane geometry of
// the approximate coordinates works on. The list owns nothing.
using ObservationList = std::list<Observation*>;

}  // namespace local
}  // namespace ZEF_kelo
