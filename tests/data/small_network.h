#pragma once

// A local network document with the standard deviations of the small
// generated networks (distances 2 mm + 2 mm/km, directions 10 cc, angles
// 15 cc), holding the points and observations of `body`.

#include <string>

namespace kelo_test {

inline std::string small_network(const std::string& body) {
  return R"(<?xml version="1.0"?>
<kelo-local>
<network axes-xy="ne" angles="left-handed">
<points-observations distance-stdev="2 2 1" direction-stdev="10" angle-stdev="15">
)" + body +
         R"(</points-observations>
</network>
</kelo-local>
)";
}

}  // namespace kelo_test
