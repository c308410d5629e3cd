#pragma once

// Input documents of the report tests beside those of results_fixtures.h.

#include <string>

#include "tests/local/reports/results_fixtures.h"

namespace report_networks {

// The plane network in degrees, in a frame whose handedness differs from
// that of its angles: the network holds every y with the other sign.
inline results_fixtures::PlaneSettings mirrored_degrees() {
  results_fixtures::PlaneSettings s;
  s.y_sign = -1;
  s.axes = "nw";
  s.parameters = " angles=\"360\"";
  return s;
}

// Two levelling lines with no link between them, each with one constrained
// height: a free network of defect 2 that its constraints take up.
inline const char* const two_parts = R"(<kelo-local><network>
<parameters sigma-apr="1" sigma-act="aposteriori"/><points-observations>
<point id="1" z="10" adj="Z"/><point id="2" z="11" adj="z"/>
<point id="3" z="12" adj="Z"/><point id="4" z="13" adj="z"/>
<height-differences><dh from="1" to="2" val="1.001" stdev="1"/>
<dh from="1" to="2" val="1.003" stdev="1"/><dh from="3" to="4" val="1.002" stdev="1"/>
<dh from="3" to="4" val="1.000" stdev="1"/></height-differences>
</points-observations></network></kelo-local>)";

// One height difference to one new height.
inline const char* const no_redundancy = R"(<kelo-local><network>
<parameters sigma-apr="1" sigma-act="aposteriori"/><points-observations>
<point id="1" z="10" fix="z"/><point id="2" z="11" adj="z"/>
<height-differences><dh from="1" to="2" val="1.002" stdev="1"/></height-differences>
</points-observations></network></kelo-local>)";

// A free square of distances with one constrained point: its two
// coordinates cannot take up the defect of 3.
inline const char* const free_plane = R"(<kelo-local><network>
<parameters sigma-apr="1" sigma-act="aposteriori"/><points-observations distance-stdev="1">
<point id="A" x="0" y="0" adj="XY"/><point id="B" x="100" y="0" adj="xy"/>
<point id="C" x="0" y="100" adj="xy"/><point id="D" x="100" y="100" adj="xy"/>
<obs from="A"><distance to="B" val="100.001"/><distance to="C" val="99.999"/>
<distance to="D" val="141.421"/></obs>
<obs from="B"><distance to="C" val="141.423"/><distance to="D" val="100.002"/></obs>
<obs from="C"><distance to="D" val="100.000"/></obs>
</points-observations></network></kelo-local>)";

// The height difference 100 -> 101 measured three times, 1 mm each.
inline std::string repeated_levelling(const std::string& sigma_act) {
  return R"(<kelo-local><network><parameters sigma-apr="1" sigma-act=")" + sigma_act +
         R"("/><points-observations>
<point id="100" z="10" fix="z"/><point id="101" z="11.01" adj="z"/>
<height-differences><dh from="100" to="101" val="1.000" stdev="1"/>
<dh from="100" to="101" val="1.003" stdev="1"/><dh from="100" to="101" val="1.005" stdev="1"/>
</height-differences></points-observations></network></kelo-local>)";
}

}  // namespace report_networks
