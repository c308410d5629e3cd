#pragma once

// A small plane network for tests of hostile and careless input: two fixed
// points A, B and a free point C, with a direction set and a distance from A
// and from B. Each field replaces one value of the document.

#include <string>

namespace kelo_test {

struct ThreePointPlane {
  std::string sigma_apr = "10";
  std::string a_xy = R"(x="0" y="0")";
  std::string c_xy = R"(x="700" y="400")";
  std::string a_fix = "fix";
  std::string b_fix = "fix";
  // The whole attribute, so that a case can leave it out.
  std::string orientation = R"( orientation="0")";
  std::string target = "B";
  std::string distance = "806.23";

  std::string document() const {
    return R"(<?xml version="1.0"?>
<kelo-local xmlns="http://www.zef-kelo.org/software/kelo/kelo-local">
<network><parameters sigma-apr=")" +
           sigma_apr + R"("/>
<points-observations distance-stdev="5" direction-stdev="10">
<point id="A" )" +
           a_xy + " " + a_fix + R"(="xy"/>
<point id="B" x="0" y="1000" )" +
           b_fix + R"(="xy"/>
<point id="C" )" +
           c_xy + R"( adj="xy"/>
<obs from="A")" +
           orientation + R"(>
  <direction to=")" +
           target + R"(" val="100"/>
  <direction to="C" val="33"/>
  <distance to="C" val=")" +
           distance + R"("/>
</obs>
<obs from="B" orientation="0">
  <direction to="A" val="300"/>
  <direction to="C" val="360"/>
  <distance to="C" val="921.95"/>
</obs>
</points-observations></network></kelo-local>
)";
  }
};

}  // namespace kelo_test
