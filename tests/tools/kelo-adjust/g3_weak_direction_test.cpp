// kelo-adjust run as a program on free g3 networks of five constrained
// points and mixed weights (variances of 1e-9 to 1e11 mm^2 within one
// vector's covariance), whose weighted design matrices with their columns
// scaled keep a condition of some 1e6 beside the defect of the three
// shifts. The normal equations square that condition: the factor leaves
// weak pivots, and the solution is corrected by the design matrix until it
// settles. Every solver must write the singular value solver's adjusted
// coordinates, to the tenth of a millimetre.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/tools/kelo-adjust/program_run.h"

namespace {

// Kept condition 3.7e6: a correction of the solution that stopped once the
// sum of squares fell slowly left the envelope's points 5 mm off.
const char* const slowly_settling = R"(<?xml version="1.0" ?>
<zef-kelo-data><g3-model>
<point><id>P1</id><x>-3611751.754615</x><y>4556310.482856</y><z>2615273.813436</z><constr><n/><e/><u/></constr></point>
<point><id>P2</id><x>-3611751.688577</x><y>4556310.473273</y><z>2615273.811194</z><constr><n/><e/><u/></constr></point>
<point><id>P3</id><x>-3609737.522371</x><y>4539031.895355</y><z>2647664.641598</z><constr><n/><e/><u/></constr></point>
<point><id>P4</id><x>-3609155.931437</x><y>4551409.340843</y><z>2627046.982023</z><constr><n/><e/><u/></constr></point>
<point><id>P5</id><x>-3611751.005710</x><y>4556311.029984</y><z>2615274.272551</z><constr><n/><e/><u/></constr></point>
<obs><vector><from>P1</from><to>P2</to><dx>0.066037</dx><dy>-0.014625</dy><dz>0.002727</dz></vector>
<cov-mat><dim>3</dim><band>2</band><flt>5.144571e-07</flt><flt>1.203824e+01</flt><flt>-1.598289e-01</flt><flt>7.230628e+08</flt><flt>-5.650710e+06</flt><flt>6.685804e+04</flt></cov-mat></obs>
<obs><vector><from>P1</from><to>P3</to><dx>2014.232244</dx><dy>-17278.593964</dy><dz>32390.828131</dz></vector>
<cov-mat><dim>3</dim><band>2</band><flt>3.969979e-09</flt><flt>9.850803e-04</flt><flt>-1.366341e-06</flt><flt>4.772023e+02</flt><flt>1.745694e-01</flt><flt>2.108131e-03</flt></cov-mat></obs>
<obs><vector><from>P1</from><to>P4</to><dx>2595.823178</dx><dy>-4901.141561</dy><dz>11773.173656</dz></vector>
<cov-mat><dim>3</dim><band>2</band><flt>6.016336e-08</flt><flt>1.636095e-03</flt><flt>-3.366474e+00</flt><flt>1.782350e+02</flt><flt>-2.192798e+05</flt><flt>4.157357e+08</flt></cov-mat></obs>
<obs><vector><from>P2</from><to>P3</to><dx>2014.165733</dx><dy>-17278.577921</dy><dz>32390.829452</dz></vector>
<cov-mat><dim>3</dim><band>2</band><flt>2.842367e-01</flt><flt>3.754116e-04</flt><flt>1.195774e+00</flt><flt>2.095668e-05</flt><flt>-1.440377e-04</flt><flt>5.380289e+00</flt></cov-mat></obs>
<obs><vector><from>P2</from><to>P5</to><dx>0.688031</dx><dy>0.556711</dy><dz>0.461486</dz></vector>
<cov-mat><dim>3</dim><band>2</band><flt>3.456502e+03</flt><flt>-1.424857e-03</flt><flt>2.812732e+00</flt><flt>1.122598e-09</flt><flt>-1.422889e-06</flt><flt>3.408749e-03</flt></cov-mat></obs>
<obs><vector><from>P3</from><to>P1</to><dx>-2014.232256</dx><dy>17278.587235</dy><dz>-32390.828162</dz></vector>
<cov-mat><dim>3</dim><band>2</band><flt>1.380386e-04</flt><flt>-3.198148e-01</flt><flt>1.541561e-06</flt><flt>9.042471e+02</flt><flt>-4.041158e-03</flt><flt>3.403834e-08</flt></cov-mat></obs>
<obs><distance><from>P5</from><to>P4</to><val>13013.745343</val><variance>4.643785e+04</variance></distance></obs>
<obs><distance><from>P4</from><to>P3</to><val>24054.674617</val><variance>1.568297e+10</variance></distance></obs>
<obs><distance><from>P2</from><to>P3</to><val>36766.449213</val><variance>9.743005e+00</variance></distance></obs>
</g3-model></zef-kelo-data>
)";

// Kept condition 1.1e6: the envelope's points 7 mm off for the same reason.
const char* const weak_shift = R"(<?xml version="1.0" ?>
<zef-kelo-data><g3-model>
<point><id>P1</id><x>-1839936.609250</x><y>-4746730.993846</y><z>-3830127.664609</z><constr><n/><e/><u/></constr></point>
<point><id>P2</id><x>-1840080.586276</x><y>-4746411.789098</y><z>-3830500.480646</z><constr><n/><e/><u/></constr></point>
<point><id>P3</id><x>-1840100.136076</x><y>-4746529.263492</y><z>-3830159.035582</z><constr><n/><e/><u/></constr></point>
<point><id>P4</id><x>-1839298.363418</x><y>-4746356.728856</y><z>-3831076.082594</z><constr><n/><e/><u/></constr></point>
<point><id>P5</id><x>-1841345.406696</x><y>-4746069.416383</y><z>-3830195.889381</z><constr><n/><e/><u/></constr></point>
<obs><vector><from>P1</from><to>P2</to><dx>-143.977016</dx><dy>319.204827</dy><dz>-372.816181</dz></vector>
<cov-mat><dim>3</dim><band>2</band><flt>5.549406e-05</flt><flt>1.610379e+01</flt><flt>-7.642119e-04</flt><flt>5.224916e+06</flt><flt>4.812251e+01</flt><flt>2.680990e-01</flt></cov-mat></obs>
<obs><vector><from>P1</from><to>P4</to><dx>638.245759</dx><dy>374.273206</dy><dz>-948.417087</dz></vector>
<cov-mat><dim>3</dim><band>2</band><flt>7.357552e-03</flt><flt>1.029220e+04</flt><flt>9.709534e+00</flt><flt>1.534051e+10</flt><flt>1.221800e+07</flt><flt>1.545620e+04</flt></cov-mat></obs>
<obs><vector><from>P2</from><to>P3</to><dx>-19.550750</dx><dy>-117.484165</dy><dz>341.454933</dz></vector>
<cov-mat><dim>3</dim><band>2</band><flt>9.470845e+08</flt><flt>-1.142870e+06</flt><flt>-6.678584e+08</flt><flt>1.801496e+03</flt><flt>-8.796083e+04</flt><flt>2.427658e+09</flt></cov-mat></obs>
<obs><vector><from>P3</from><to>P4</to><dx>801.772684</dx><dy>172.534637</dy><dz>-917.047012</dz></vector>
<cov-mat><dim>3</dim><band>2</band><flt>3.787078e+05</flt><flt>-1.523997e+00</flt><flt>-5.613607e-01</flt><flt>7.240744e-06</flt><flt>1.874377e-06</flt><flt>2.181854e-06</flt></cov-mat></obs>
<obs><vector><from>P4</from><to>P5</to><dx>-2047.042160</dx><dy>287.308944</dy><dz>880.193219</dz></vector>
<cov-mat><dim>3</dim><band>2</band><flt>2.342199e+00</flt><flt>1.175073e+03</flt><flt>-1.738676e-02</flt><flt>2.932634e+06</flt><flt>-6.632642e+01</flt><flt>2.228057e-03</flt></cov-mat></obs>
<obs><vector><from>P5</from><to>P3</to><dx>1245.270633</dx><dy>-459.846967</dy><dz>36.856789</dz></vector>
<cov-mat><dim>3</dim><band>2</band><flt>4.331347e-04</flt><flt>-2.681906e+02</flt><flt>-8.778303e-02</flt><flt>5.375453e+08</flt><flt>7.278020e+04</flt><flt>5.624608e+01</flt></cov-mat></obs>
<obs><distance><from>P1</from><to>P4</to><val>1202.879605</val><variance>1.286054e+06</variance></distance></obs>
<obs><distance><from>P2</from><to>P4</to><val>972.731738</val><variance>2.803736e+02</variance></distance></obs>
<obs><distance><from>P4</from><to>P3</to><val>1230.278904</val><variance>1.462879e+09</variance></distance></obs>
</g3-model></zef-kelo-data>
)";

// Free networks whose columns, in the order of the envelope, come near to
// dependent long before the datum: the proposals that the factor makes are
// off by the square of that condition, so that judged one by one a weakly
// determined direction passed for null and true null vectors were refused.
// The defect is the three shifts (a pseudo-inverse of the weighted design
// matrix with its columns scaled: three singular values at rounding, the
// largest, the smallest kept at 8.6e-5, 4.1e-7 and 2.9e-7 of it).

// Kept condition 1.2e4: the envelope dropped a fourth unknown (defect 4),
// its points 6 mm off.
const char* const near_dependent_order = R"(<?xml version="1.0" ?>
<zef-kelo-data><g3-model>
<point><id>P1</id><x>2030176.699152</x><y>-3726692.864412</y><z>4746224.767444</z><constr><n/><e/><u/></constr></point>
<point><id>P2</id><x>2030031.832958</x><y>-3726807.346535</y><z>4746168.800498</z><constr><n/><e/><u/></constr></point>
<point><id>P3</id><x>2030177.695552</x><y>-3726693.133602</y><z>4746224.378083</z><constr><n/><e/><u/></constr></point>
<point><id>P4</id><x>2030032.186208</x><y>-3726806.311176</y><z>4746168.479337</z><constr><n/><e/><u/></constr></point>
<point><id>P5</id><x>2017575.549438</x><y>-3722954.526641</y><z>4754349.488967</z><constr><n/><e/><u/></constr></point>
<obs><vector><from>P1</from><to>P2</to><dx>-144.862363</dx><dy>-114.481977</dy><dz>-55.966938</dz></vector>
<cov-mat><dim>3</dim><band>2</band><flt>1.286627e+08</flt><flt>-3.529971e+02</flt><flt>5.314700e+01</flt><flt>3.288057e-02</flt><flt>-6.196588e-04</flt><flt>4.910133e-05</flt></cov-mat></obs>
<obs><vector><from>P1</from><to>P4</to><dx>-144.512943</dx><dy>-113.449143</dy><dz>-56.288459</dz></vector>
<cov-mat><dim>3</dim><band>2</band><flt>3.791789e-06</flt><flt>-3.690381e-05</flt><flt>2.406473e-03</flt><flt>2.127587e+01</flt><flt>-8.750041e+00</flt><flt>5.242540e+00</flt></cov-mat></obs>
<obs><vector><from>P2</from><to>P3</to><dx>145.863370</dx><dy>114.212216</dy><dz>55.577585</dz></vector>
<cov-mat><dim>3</dim><band>2</band><flt>2.705162e+01</flt><flt>-2.758319e+00</flt><flt>1.117934e-03</flt><flt>2.989293e-01</flt><flt>-6.809555e-05</flt><flt>3.280016e-07</flt></cov-mat></obs>
<obs><vector><from>P3</from><to>P4</to><dx>-145.512819</dx><dy>-113.177906</dy><dz>-55.903894</dz></vector>
<cov-mat><dim>3</dim><band>2</band><flt>1.433367e+05</flt><flt>-3.352845e+02</flt><flt>-1.865073e+08</flt><flt>1.790741e+00</flt><flt>6.067084e+05</flt><flt>2.779431e+11</flt></cov-mat></obs>
<obs><vector><from>P3</from><to>P5</to><dx>-12602.140737</dx><dy>3738.605918</dy><dz>8125.115239</dz></vector>
<cov-mat><dim>3</dim><band>2</band><flt>9.356650e+10</flt><flt>-1.608765e+07</flt><flt>7.594473e+06</flt><flt>3.042988e+07</flt><flt>2.990577e+04</flt><flt>1.070913e+03</flt></cov-mat></obs>
<obs><vector><from>P4</from><to>P1</to><dx>144.512944</dx><dy>113.453976</dy><dz>56.287819</dz></vector>
<cov-mat><dim>3</dim><band>2</band><flt>2.585725e-07</flt><flt>-3.003530e+00</flt><flt>9.557585e-05</flt><flt>9.435649e+07</flt><flt>1.604855e+03</flt><flt>2.052542e-01</flt></cov-mat></obs>
<obs><distance><from>P1</from><to>P2</to><val>192.934757</val><variance>1.496105e+08</variance></distance></obs>
<obs><distance><from>P3</from><to>P1</to><val>1.103122</val><variance>4.549237e-08</variance></distance></obs>
<obs><distance><from>P2</from><to>P3</to><val>193.423543</val><variance>1.081264e+08</variance></distance></obs>
</g3-model></zef-kelo-data>
)";

// Kept condition 2.4e6: the envelope refused every proposal (defect 0), its
// points 18 km off.
const char* const refused_datum = R"(<?xml version="1.0" ?>
<zef-kelo-data><g3-model>
<point><id>P1</id><x>-3286606.373884</x><y>4772529.094666</y><z>2658256.797652</z><constr><n/><e/><u/></constr></point>
<point><id>P2</id><x>-3286801.247416</x><y>4772356.857376</y><z>2658359.911563</z><constr><n/><e/><u/></constr></point>
<point><id>P3</id><x>-3286795.593158</x><y>4772361.789153</y><z>2658350.165634</z><constr><n/><e/><u/></constr></point>
<point><id>P4</id><x>-3286801.531543</x><y>4772355.595404</y><z>2658359.996050</z><constr><n/><e/><u/></constr></point>
<point><id>P5</id><x>-3286802.034729</x><y>4772355.863291</y><z>2658360.192373</z><constr><n/><e/><u/></constr></point>
<obs><vector><from>P1</from><to>P2</to><dx>-194.870555</dx><dy>-172.229420</dy><dz>103.125546</dz></vector>
<cov-mat><dim>3</dim><band>2</band><flt>8.594073e+01</flt><flt>8.290426e+02</flt><flt>-3.037473e+01</flt><flt>1.110668e+04</flt><flt>-4.495428e+02</flt><flt>1.890688e+01</flt></cov-mat></obs>
<obs><vector><from>P1</from><to>P4</to><dx>-195.157733</dx><dy>-173.500167</dy><dz>103.195526</dz></vector>
<cov-mat><dim>3</dim><band>2</band><flt>6.824231e-03</flt><flt>1.807923e-01</flt><flt>3.097103e-01</flt><flt>3.568736e+02</flt><flt>-2.952451e+00</flt><flt>1.844511e+01</flt></cov-mat></obs>
<obs><vector><from>P2</from><to>P3</to><dx>5.654258</dx><dy>4.932386</dy><dz>-9.752450</dz></vector>
<cov-mat><dim>3</dim><band>2</band><flt>2.153399e-06</flt><flt>-1.966231e-03</flt><flt>-4.476890e-03</flt><flt>1.812837e+00</flt><flt>4.269207e+00</flt><flt>3.756345e+02</flt></cov-mat></obs>
<obs><vector><from>P3</from><to>P2</to><dx>-5.654245</dx><dy>-4.932618</dy><dz>9.745938</dz></vector>
<cov-mat><dim>3</dim><band>2</band><flt>1.293030e-02</flt><flt>-1.545348e-01</flt><flt>4.405647e-04</flt><flt>3.356865e+00</flt><flt>-1.256729e-03</flt><flt>3.616901e-05</flt></cov-mat></obs>
<obs><vector><from>P3</from><to>P5</to><dx>-6.441570</dx><dy>-5.931039</dy><dz>10.024288</dz></vector>
<cov-mat><dim>3</dim><band>2</band><flt>5.426482e-07</flt><flt>-2.995407e-01</flt><flt>-4.530546e+00</flt><flt>6.812331e+05</flt><flt>5.982659e+05</flt><flt>7.345434e+07</flt></cov-mat></obs>
<obs><vector><from>P5</from><to>P4</to><dx>0.503185</dx><dy>-0.267166</dy><dz>-0.195951</dz></vector>
<cov-mat><dim>3</dim><band>2</band><flt>3.469633e-06</flt><flt>-1.323704e+01</flt><flt>1.934164e-02</flt><flt>7.629800e+07</flt><flt>2.036131e+06</flt><flt>1.742990e+05</flt></cov-mat></obs>
<obs><distance><from>P4</from><to>P3</to><val>13.050390</val><variance>9.204638e+03</variance></distance></obs>
<obs><distance><from>P2</from><to>P5</to><val>1.303248</val><variance>3.467827e+03</variance></distance></obs>
<obs><distance><from>P1</from><to>P2</to><val>279.772148</val><variance>2.991181e+01</variance></distance></obs>
</g3-model></zef-kelo-data>
)";

// Kept condition 3.5e6: the envelope and cholesky both dropped a fourth
// unknown (defect 4), their points 9 mm and 0.5 mm off.
const char* const weak_fourth = R"(<?xml version="1.0" ?>
<zef-kelo-data><g3-model>
<point><id>P1</id><x>2633331.668797</x><y>2597274.767719</y><z>-5179456.760702</z><constr><n/><e/><u/></constr></point>
<point><id>P2</id><x>2633331.679561</x><y>2597274.791082</y><z>-5179456.719706</z><constr><n/><e/><u/></constr></point>
<point><id>P3</id><x>2633651.795241</x><y>2597322.419501</y><z>-5179163.959419</z><constr><n/><e/><u/></constr></point>
<point><id>P4</id><x>2633330.793379</x><y>2597273.564741</y><z>-5179457.461211</z><constr><n/><e/><u/></constr></point>
<point><id>P5</id><x>2636347.308670</x><y>2593805.995921</y><z>-5179435.032093</z><constr><n/><e/><u/></constr></point>
<obs><vector><from>P1</from><to>P2</to><dx>0.010764</dx><dy>0.020964</dy><dz>0.040996</dz></vector>
<cov-mat><dim>3</dim><band>2</band><flt>1.069711e-07</flt><flt>5.110402e-02</flt><flt>3.566420e-08</flt><flt>2.513123e+04</flt><flt>1.430352e-02</flt><flt>2.537779e-08</flt></cov-mat></obs>
<obs><vector><from>P1</from><to>P5</to><dx>3015.639609</dx><dy>-3468.774272</dy><dz>21.720332</dz></vector>
<cov-mat><dim>3</dim><band>2</band><flt>1.712964e-01</flt><flt>1.830142e+03</flt><flt>-2.917383e+03</flt><flt>6.348544e+07</flt><flt>-6.629876e+07</flt><flt>9.449145e+07</flt></cov-mat></obs>
<obs><vector><from>P2</from><to>P3</to><dx>320.123520</dx><dy>47.628418</dy><dz>292.765854</dz></vector>
<cov-mat><dim>3</dim><band>2</band><flt>7.033856e+02</flt><flt>5.077553e-03</flt><flt>3.775617e+04</flt><flt>4.307363e-07</flt><flt>4.908438e-01</flt><flt>3.580327e+06</flt></cov-mat></obs>
<obs><vector><from>P2</from><to>P4</to><dx>-0.884157</dx><dy>-1.220086</dy><dz>-0.744302</dz></vector>
<cov-mat><dim>3</dim><band>2</band><flt>2.153969e+05</flt><flt>-2.110378e+05</flt><flt>-2.183581e+04</flt><flt>5.659460e+05</flt><flt>3.531941e+04</flt><flt>8.522906e+03</flt></cov-mat></obs>
<obs><vector><from>P3</from><to>P1</to><dx>-320.113216</dx><dy>-47.651737</dy><dz>-292.815466</dz></vector>
<cov-mat><dim>3</dim><band>2</band><flt>4.764030e+10</flt><flt>-6.912527e+04</flt><flt>1.425009e+10</flt><flt>1.282371e-01</flt><flt>-2.445840e+04</flt><flt>5.007469e+09</flt></cov-mat></obs>
<obs><vector><from>P3</from><to>P5</to><dx>2695.514852</dx><dy>-3516.423580</dy><dz>-271.071068</dz></vector>
<cov-mat><dim>3</dim><band>2</band><flt>6.320107e+05</flt><flt>2.954979e+00</flt><flt>1.211094e+07</flt><flt>6.866042e-04</flt><flt>6.610958e+02</flt><flt>7.878264e+08</flt></cov-mat></obs>
<obs><distance><from>P2</from><to>P1</to><val>0.048398</val><variance>3.063695e-08</variance></distance></obs>
<obs><distance><from>P5</from><to>P4</to><val>4596.070248</val><variance>1.322397e+09</variance></distance></obs>
<obs><distance><from>P1</from><to>P4</to><val>1.641872</val><variance>1.003043e+08</variance></distance></obs>
</g3-model></zef-kelo-data>
)";

// The defect and the adjusted X, Y and Z of every point that kelo-adjust
// writes for the document with the solver given.
struct Adjusted {
  // Stays -1 when the output has no <defect> element, so a missing defect cannot pass for 0 or 3
  // in the comparisons below.
  int defect = -1;
  // Every adjusted X, Y and Z in the order the output writes them, three per point: 15 values for
  // the five points of each document here.
  std::vector<double> xyz;
};

// Runs kelo-adjust once with the solver given and reads the results from its text output: the
// first <defect> value, then the value of each opening <x-adjusted>, <y-adjusted> and <z-adjusted>
// tag. Both tests compare these values between solvers, so each solver's output must be read in
// the same way and the same order.
Adjusted adjusted(const std::string& document, const std::string& algorithm) {
  // The solver goes in both as the --algorithm option and as the last argument, as in the other
  // kelo-adjust tests. The third argument, which the dense memory test uses for its memory bound,
  // is left empty.
  const kelo_test::ProgramRun run =
      kelo_test::run_kelo_adjust(document, "--algorithm " + algorithm, "", algorithm);
  // This is an EXPECT, not an ASSERT, so a failed run is reported with its standard error and
  // still parsed. If it wrote no coordinates, the callers' size checks then stop the test.
  EXPECT_EQ(run.status, 0) << algorithm << ": " << run.errors;
  // A reference into run, which lives until the function returns.
  const std::string& out = run.output;
  Adjusted result;
  // Only the first <defect> in the output is read.
  const std::size_t defect = out.find("<defect>");
  // The offset 8 is the length of "<defect>". std::stoi skips the leading blanks of a padded
  // value, so "<defect>        2 </defect>" gives 2.
  if (defect != std::string::npos) result.defect = std::stoi(out.substr(defect + 8));
  // Each <x-adjusted>, <y-adjusted> and <z-adjusted> in the order written.
  for (std::size_t at = out.find("-adjusted"); at != std::string::npos;
       at = out.find("-adjusted", at + 1)) {
    // For "<x-adjusted>", `at` is the index of the '-', so the character before it is the axis and
    // the one before that must be '<'. The `at > 0` test keeps the index from going below the
    // start of the text.
    const char axis = at > 0 ? out[at - 1] : ' ';
    // This skips the closing tags, where "</x-adjusted>" has '/' two places back. It also skips
    // any other element whose name ends in "-adjusted" after a longer prefix. Each coordinate is
    // therefore pushed once, from its opening tag only.
    if (at < 2 || out[at - 2] != '<' || (axis != 'x' && axis != 'y' && axis != 'z')) continue;
    // The value starts just past the '>' that closes the opening tag.
    const std::size_t value = out.find('>', at) + 1;
    // The text runs up to the next '<', which is the closing tag. std::stod skips leading blanks
    // and stops at trailing ones.
    result.xyz.push_back(std::stod(out.substr(value, out.find('<', value) - value)));
  }
  // A run with no <defect> keeps -1, and a run with no adjusted tags keeps an empty xyz.
  return result;
}

// Used by the first test, which compares coordinates only and not the defect.
std::vector<double> adjusted_xyz(const std::string& document, const std::string& algorithm) {
  // The defect is dropped here. The second test calls adjusted() directly because it checks the
  // defect too.
  return adjusted(document, algorithm).xyz;
}

// On the two documents whose weak pivots need the solution corrected until it settles, the
// singular value solver's coordinates are the reference. Each of envelope, cholesky and gso must
// match every one of them to 1e-4. The input coordinates are in metres, so this is the tenth of a
// millimetre that the header names.
TEST(KeloAdjustG3, WeakDirectionsSettleAtTheSingularValueSolution) {
  const struct {
    const char* name;
    const char* document;
  } cases[] = {{"slowly settling", slowly_settling}, {"weak shift", weak_shift}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The singular value solver runs first because the other three solvers are judged against it.
    const std::vector<double> svd = adjusted_xyz(c.document, "svd");
    // The count is five points times three axes. An ASSERT returns from the whole test body, so a
    // short reference also skips the remaining cases instead of comparing against missing values.
    ASSERT_EQ(svd.size(), 15u);
    // This trace nests inside the document's trace, so each failure names both the network and the
    // solver.
    for (const char* algorithm : {"envelope", "cholesky", "gso"}) {
      SCOPED_TRACE(algorithm);
      const std::vector<double> xyz = adjusted_xyz(c.document, algorithm);
      // Equal sizes are checked before the loop, so xyz[i] and svd[i] are both valid indices for
      // every i.
      ASSERT_EQ(xyz.size(), svd.size());
      // The index printed on failure is the value's place in the written sequence. That tells
      // which coordinate of which written point moved, for example the 5 mm or 7 mm errors that
      // the document comments describe.
      for (std::size_t i = 0; i < xyz.size(); ++i) EXPECT_NEAR(xyz[i], svd[i], 1e-4) << i;
    }
  }
}

// On the three documents where the factor's proposals misjudge the null space, the singular value
// solver finds exactly the three shifts (defect 3). Every other solver must report the same defect
// and the same coordinates to 1e-4. A solver that drops a fourth unknown reports 4, and one that
// refuses every proposal reports 0; the document comments show both cases with their errors.
TEST(KeloAdjustG3, EverySolverFindsTheNullSpaceOfTheDesignMatrix) {
  const struct {
    const char* name;
    const char* document;
  } cases[] = {{"near dependent order", near_dependent_order},
               {"refused datum", refused_datum},
               {"weak fourth", weak_fourth}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Adjusted svd = adjusted(c.document, "svd");
    // This is an EXPECT, so a wrong reference defect is reported while the coordinates are still
    // compared.
    EXPECT_EQ(svd.defect, 3);
    // As in the first test, 15 values are required before any index is used.
    ASSERT_EQ(svd.xyz.size(), 15u);
    for (const char* algorithm : {"envelope", "cholesky", "gso"}) {
      SCOPED_TRACE(algorithm);
      const Adjusted solver = adjusted(c.document, algorithm);
      // The defect is checked apart from the coordinates. A fourth dropped unknown can leave
      // points as little as 0.5 mm off, as in weak_fourth, which is close to the coordinate bound.
      EXPECT_EQ(solver.defect, 3);
      ASSERT_EQ(solver.xyz.size(), svd.xyz.size());
      // The comparison runs value by value over the reference's length, which the ASSERT above has
      // made equal to the solver's.
      for (std::size_t i = 0; i < svd.xyz.size(); ++i)
        EXPECT_NEAR(solver.xyz[i], svd.xyz[i], 1e-4) << i;
    }
  }
}

}  // namespace
