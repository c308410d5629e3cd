#pragma once

#include <string>
#include <vector>

#include "g3/observation.h"
#include "g3/point.h"

namespace ZEF_kelo {
namespace g3 {

// Names one observation by its element in the data document and the points
// it names, in the form the local model's messages use: `distance from="A"
// to="B"`, `angle from="A" left="B" right="C"`, `xyz id="A"`. Messages
// append it to their text so that a person finds the observation concerned.
std::string observation_context(const Observation& observation);

// Appends the names of the points the observation names, in the order of
// its attributes.
void named_points(const Observation& observation, std::vector<std::string>& names);

// The text followed by the observation that it concerns.
std::string with_context(const std::string& text, const Observation& observation);

// Names one point as its element does: `point id="A"`.
std::string point_context(const Point& point);
// The text followed by the point that it concerns.
std::string with_context(const std::string& text, const Point& point);

}  // namespace g3
}  // namespace ZEF_kelo
