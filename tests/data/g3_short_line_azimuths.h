#pragma once

namespace kelo_test {

// P0 fixed, P1 0.012 mm from it by a vector, P2 17 m off by two azimuths
// (defect 1, kept condition 19), P3 unobserved; no unknown constrained, so
// the least norm runs over all. The columns' lengths span a ratio of 1.2e9
// and the least-norm condition is 4.3e9: one rounding of each element of
// the design matrix moves the least norm by up to 2 mm.
inline const char* const g3_short_line_azimuths = R"(<?xml version="1.0" ?>
<zef-kelo-data>
<g3-model>
<point><id>P0</id><x>5402480.183442</x><y>-407148.097807</y><z>-3354589.981357</z><fixed><n/><e/><u/></fixed></point>
<point><id>P1</id><x>5402480.183440</x><y>-407148.097800</y><z>-3354589.981366</z><free><n/><e/><u/></free></point>
<point><id>P2</id><x>5402490.169624</x><y>-407149.976109</y><z>-3354576.217140</z><free><n/><e/><u/></free></point>
<point><id>P3</id><x>5402480.173141</x><y>-407148.147240</y><z>-3354590.147800</z><free><n/><e/><u/></free></point>
<obs><azimuth><from>P0</from><to>P2</to><val>395.80816233</val><variance>7.9788e-01</variance></azimuth></obs>
<obs><azimuth><from>P2</from><to>P0</to><val>195.80794900</val><variance>9.0382e+00</variance></azimuth></obs>
<obs><vector><from>P0</from><to>P1</to><dx>0.002092</dx><dy>-0.003351</dy><dz>-0.003734</dz></vector><cov-mat><dim>3</dim><band>2</band><flt>5.125889e+00</flt><flt>-4.020366e+00</flt><flt>-3.364358e+00</flt><flt>5.432198e+00</flt><flt>5.415465e+00</flt><flt>5.692272e+00</flt></cov-mat></obs>
</g3-model>
</zef-kelo-data>
)";

}  // namespace kelo_test
