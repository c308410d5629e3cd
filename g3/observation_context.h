#pragma once

#include <string>

#include "g3/observation.h"

namespace ZEF_kelo {
namespace g3 {

// Names one observation by its element in the data document and the points
// it names, in the form the local model's messages use: `distance from="A"
// to="B"`, `angle from="A" left="B" right="C"`, `xyz id="A"`. Messages
// append it to their text so that a person finds the observation concerned.
std::string observation_context(const Observation& observation);

// The text followed by the observation that it concerns.
std::string with_context(const std::string& text, const Observation& observation);

}  // namespace g3
}  // namespace ZEF_kelo
