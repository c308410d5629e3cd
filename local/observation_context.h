#pragma once

#include <string>

#include "local/observation.h"

namespace ZEF_kelo {
namespace local {

// Names one observation as its element in the input document does: the
// element name and the point identifiers under their attribute names, e.g.
// `direction from="A" to="B"`, `angle from="A" bs="B" fs="C"`, `x id="A"`.
// Messages append it to a catalogue text so that a person finds the line
// that failed; it is the same in every language.
std::string observation_context(const Observation& observation);

// The catalogue text followed by the observation that it concerns.
std::string with_context(const std::string& text, const Observation& observation);

}  // namespace local
}  // namespace ZEF_kelo
