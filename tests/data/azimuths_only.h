#pragma once

namespace kelo_test {

// The smallest network of azimuths alone: A, B, C fixed, P given 110 m off
// its true place (1250, 2600), exact azimuths (right-handed angles count
// from north anticlockwise: A -> P is 400 - atan(250 / 600) = 374.8668 gon).
inline const char* const azimuths_only = R"(<?xml version="1.0" ?>
<kelo-local>
<network axes-xy="en" angles="right-handed">
<parameters sigma-apr="10" sigma-act="aposteriori"/>
<points-observations distance-stdev="2 2 1" direction-stdev="10" azimuth-stdev="20">
<point id="A" x="1000.000000" y="2000.000000" fix="xy"/>
<point id="B" x="1600.000000" y="2100.000000" fix="xy"/>
<point id="C" x="1400.000000" y="1500.000000" fix="xy"/>
<point id="P" x="1300" y="2700" adj="xy"/>
<obs from="A"><azimuth to="P" val="374.866816724400"/></obs>
<obs from="B"><azimuth to="P" val="38.880022442843"/></obs>
<obs from="C"><azimuth to="P" val="8.627962242695"/></obs>
</points-observations>
</network>
</kelo-local>
)";

}  // namespace kelo_test
