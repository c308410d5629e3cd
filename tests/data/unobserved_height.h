#pragma once

#include <string>

namespace kelo_test {

// A point to be adjusted in x, y and z with plane observations only: three
// distances from the fixed A, B, C place P, and nothing reaches its height.
inline const char* const unobserved_height = R"(<?xml version="1.0"?>
<kelo-local>
<network axes-xy="ne" angles="left-handed">
<points-observations distance-stdev="2 0 1">
<point id="A" x="0" y="0" fix="xy"/>
<point id="B" x="100" y="0" fix="xy"/>
<point id="C" x="0" y="100" fix="xy"/>
<point id="P" x="50" y="50" z="123.4" adj="xyz"/>
<obs from="A"><distance to="P" val="70.7107"/></obs>
<obs from="B"><distance to="P" val="70.7108"/></obs>
<obs from="C"><distance to="P" val="70.7106"/></obs>
</points-observations>
</network>
</kelo-local>
)";

// The same with a height Q to adjust that no observation names at all.
inline std::string unobserved_height_and_point() {
  std::string document = unobserved_height;
  const std::string after = R"(adj="xyz"/>)";
  document.insert(document.find(after) + after.size(), "\n<point id=\"Q\" z=\"99.5\" adj=\"z\"/>");
  return document;
}

}  // namespace kelo_test
