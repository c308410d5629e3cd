/*
 * Returns a fixed, hand-written results document as a string, with nothing shared between calls
 * and no call order needed. The root element's namespace comes from XMLNS_KELO_LOCAL_ADJUSTMENT,
 * and everything after the root tag is one raw literal. Its figures agree with one another: 12
 * equations less 7 unknowns give 5 degrees of freedom, and the sum of squares 720 over 5 is 144,
 * whose root is the a posteriori 12; 12 against the a priori 10 is the stated ratio 1.2.
 */
#pragma once

#include <string>

#include "numerics/text/xml_namespaces.h"

// A small results document written by hand in the exact layout of the
// results writer: two fixed points (one identifier holding <, & and "), three
// adjusted points with xyz, xy (constrained) and z (constrained), one
// orientation, a covariance band of width 1 over the seven unknowns and one
// observation of each kind but the coordinates y and z. The first direction
// crosses the zero direction: observed 0.0001 gon, adjusted 399.9999 gon.
namespace ZEF_kelo {
namespace test_data {

// The seven unknowns are C 1's xyz, D's xy, E's z and A's orientation (3 + 2 + 1 + 1). The band of
// width 1 over them holds 7 diagonal and 6 off-diagonal values, 13 in all, written row by row with
// each diagonal value before its neighbour. The original-index block gives each of the seven a
// distinct index from 1 to 7.
inline std::string results_network_document() {
  // Starting with std::string makes each + an append whatever type the namespace constant has. The
  // raw literal keeps quotes, the entities &lt; and &amp; and the description's trailing space and
  // line break exactly as written, so a reader must decode them itself. The summary's observation
  // counts add up to 10, but the vector's dx, dy and dz give three equations, so the twelve
  // observation elements match the 12 equations.
  return std::string("<?xml version=\"1.0\"?>\n<kelo-local-adjustment xmlns=\"") +
         XMLNS_KELO_LOCAL_ADJUSTMENT + "\">\n" + R"(
<description>Network &lt;North&gt; &amp; "South"
  second line </description>

<network-general-parameters
   kelo-local-version="2.15"
   kelo-local-algorithm="envelope"
   kelo-local-compiler="GNU 13.2.0"
   axes-xy="ne"
   angles="left-handed"
   epoch="2021.5000000"
   latitude="55.1234567"
   ellipsoid="wgs84"
/>

<network-processing-summary>

<coordinates-summary>
   <coordinates-summary-adjusted>    <count-xyz>1</count-xyz> <count-xy>1</count-xy> <count-z>1</count-z> </coordinates-summary-adjusted>
   <coordinates-summary-constrained> <count-xyz>0</count-xyz> <count-xy>1</count-xy> <count-z>0</count-z> </coordinates-summary-constrained>
   <coordinates-summary-fixed>       <count-xyz>1</count-xyz> <count-xy>1</count-xy> <count-z>0</count-z> </coordinates-summary-fixed>
</coordinates-summary>

<observations-summary>
   <distances>1</distances>
   <directions>2</directions>
   <angles>1</angles>
   <xyz-coords>1</xyz-coords>
   <h-diffs>1</h-diffs>
   <z-angles>1</z-angles>
   <s-dists>1</s-dists>
   <vectors>1</vectors>
   <azimuths>1</azimuths>
</observations-summary>

<project-equations>
   <equations>12</equations>
   <unknowns>7</unknowns>
   <degrees-of-freedom>5</degrees-of-freedom>
   <defect>0</defect>
   <sum-of-squares>7.2000000e+02</sum-of-squares>
   <connected-network/>
</project-equations>

<standard-deviation>
   <apriori>1.0000000e+01</apriori>
   <aposteriori>1.2000000e+01</aposteriori>
   <used>aposteriori</used>

   <probability>0.950</probability>
   <ratio>1.200</ratio>
   <lower>0.408</lower>
   <upper>1.602</upper>
   <passed/>

   <confidence-scale>2.5705818e+00</confidence-scale>
</standard-deviation>

</network-processing-summary>

<coordinates>

<fixed>
   <point> <id>A</id> <x>1000.000000</x> <y>2000.000000</y> </point>
   <point> <id>P&lt;&amp;"1</id> <x>1100.000000</x> <y>2100.000000</y> <z>310.000000</z> </point>
</fixed>

<approximate>
   <point> <id>C 1</id> <x>1050.000000</x> <y>2050.000000</y> <z>300.000000</z> </point>
   <point> <id>D</id> <X>1200.000000</X> <Y>1900.000000</Y> </point>
   <point> <id>E</id> <Z>305.000000</Z> </point>
</approximate>

<!-- capital X,Y,Z denote constrained coordinates -->
<adjusted>
   <point> <id>C 1</id> <x>1050.0012000000000000</x> <y>2049.9985000000000000</y> <z>300.0004000000000000</z> </point>
   <point> <id>D</id> <X>1199.9990000000000000</X> <Y>1900.0020000000000000</Y> </point>
   <point> <id>E</id> <Z>305.0030000000000000</Z> </point>
</adjusted>

<orientation-shifts>
   <orientation> <id>A</id> <approx>45.123400</approx> <adj>45.123900</adj> </orientation>
</orientation-shifts>

<!-- upper part of symmetric matrix band by rows -->

<cov-mat>
<dim>7</dim> <band>1</band>
<flt>1.0000000e+01</flt> <flt>1.5000000e+00</flt> <flt>2.0000000e+01</flt>
<flt>2.5000000e+00</flt> <flt>3.0000000e+01</flt> <flt>3.5000000e+00</flt>
<flt>4.0000000e+01</flt> <flt>4.5000000e+00</flt> <flt>5.0000000e+01</flt>
<flt>5.5000000e+00</flt> <flt>6.0000000e+01</flt> <flt>6.5000000e+00</flt>
<flt>7.0000000e+01</flt> </cov-mat>

<!-- original indexes from the adjustment -->

<original-index>
<ind>3</ind>
<ind>4</ind>
<ind>5</ind>
<ind>1</ind>
<ind>2</ind>
<ind>6</ind>
<ind>7</ind>
</original-index>

</coordinates>

<observations>

<direction> <from>A</from> <to>C 1</to>
   <obs>0.0001000000000000</obs> <adj>399.9999000000000000</adj> <stdev>3.0000000000000000</stdev>
   <qrr>0.500</qrr> <f>40.000</f> <std-residual>0.300</std-residual>
   <err-obs>-4.000</err-obs> <err-adj>-2.000</err-adj>
   </direction>
<direction> <from>A</from> <to>D</to>
   <obs>120.5000000000000000</obs> <adj>120.5002000000000000</adj> <stdev>3.0000000000000000</stdev>
   <qrr>0.400</qrr> <f>35.000</f> <std-residual>0.250</std-residual>
   </direction>
<distance extern="tape 7"> <from>A</from> <to>D</to>
   <obs>223.6070000000000000</obs> <adj>223.6080000000000000</adj> <stdev>2.0000000000000000</stdev>
   <qrr>0.300</qrr> <f>50.000</f> <std-residual>0.500</std-residual>
   </distance>
<angle> <from>C 1</from> <left>A</left> <right>D</right>
   <obs>150.0000000000000000</obs> <adj>150.0003000000000000</adj> <stdev>4.0000000000000000</stdev>
   <qrr>0.200</qrr> <f>0.050</f>
   </angle>
<height-diff> <from>P&lt;&amp;"1</from> <to>E</to>
   <obs>-4.9960000000000000</obs> <adj>-4.9970000000000000</adj> <stdev>1.0000000000000000</stdev>
   <qrr>0.100</qrr> <f>20.000</f> <std-residual>0.100</std-residual>
   </height-diff>
<slope-distance> <from>A</from> <to>C 1</to>
   <obs>70.7120000000000000</obs> <adj>70.7110000000000000</adj> <stdev>2.0000000000000000</stdev>
   <qrr>0.300</qrr> <f>30.000</f> <std-residual>0.700</std-residual>
   </slope-distance>
<zenith-angle> <from>A</from> <to>C 1</to>
   <obs>100.0500000000000000</obs> <adj>100.0502000000000000</adj> <stdev>5.0000000000000000</stdev>
   <qrr>0.600</qrr> <f>45.000</f> <std-residual>0.200</std-residual>
   </zenith-angle>
<coordinate-x> <id>D</id>
   <obs>1200.0000000000000000</obs> <adj>1199.9990000000000000</adj> <stdev>0.5000000000000000</stdev>
   <qrr>0.010</qrr> <f>10.000</f> <std-residual>1.000</std-residual>
   </coordinate-x>
<dx> <from>C 1</from> <to>D</to>
   <obs>149.9980000000000000</obs> <adj>149.9978000000000000</adj> <stdev>1.5000000000000000</stdev>
   <qrr>0.200</qrr> <f>25.000</f> <std-residual>0.150</std-residual>
   </dx>
<dy> <from>C 1</from> <to>D</to>
   <obs>-149.9960000000000000</obs> <adj>-149.9965000000000000</adj> <stdev>1.5000000000000000</stdev>
   <qrr>0.200</qrr> <f>25.000</f> <std-residual>0.150</std-residual>
   </dy>
<dz> <from>C 1</from> <to>D</to>
   <obs>0.0000000000000000</obs> <adj>0.0001000000000000</adj> <stdev>1.5000000000000000</stdev>
   <qrr>0.200</qrr> <f>25.000</f> <std-residual>0.150</std-residual>
   </dz>
<azimuth> <from>A</from> <to>D</to>
   <obs>165.6000000000000000</obs> <adj>165.6001000000000000</adj> <stdev>6.0000000000000000</stdev>
   <qrr>0.300</qrr> <f>15.000</f> <std-residual>0.050</std-residual>
   </azimuth>

</observations>

</kelo-local-adjustment>
)";
}

}  // namespace test_data
}  // namespace ZEF_kelo
