// A seeded table of random mixed-weight g3 networks, free and with a fixed
// point, that holds the rank decisions of every solver against the
// pseudo-inverse of the weighted design matrix worked out in the test: the
// defect, the points named as undetermined (those the null space moves,
// where no constrained point takes the defect up), the corrections and
// the standard deviations; or a refusal where the kept condition is beyond
// what the normal equations can carry, or, with a defect, where the least
// norm in the unknowns' own units is.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <map>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "g3/error_texts.h"
#include "g3/model.h"
#include "numerics/core/matvec_texts.h"
#include "numerics/lsq/adj.h"
#include "tests/data/g3_short_line_azimuths.h"
#include "tests/g3/data_test_support.h"
#include "tests/g3/random_networks.h"
#include "tests/g3/rank_support.h"
#include "tests/numerics/pseudo_inverse.h"
#include "tests/numerics/rank_table.h"

namespace ZEF_kelo {
namespace {

using dense_reference::Matrix;
using dense_reference::Vector;

struct Case {
  std::string name;
  std::string document;
};

// The generator's network of one seed: 3 to 6 points by the seed, free or
// with a fixed point.
Case network_case(std::uint64_t seed, bool free) {
  g3_test::RandomNetworkShape shape;
  shape.points = 3 + static_cast<int>(seed % 4);
  shape.free = free;
  shape.seed = seed * 2654435761u + (free ? 1 : 0);
  return {std::string(free ? "free" : "fixed") + "_" + std::to_string(shape.points) +
              "points_seed" + std::to_string(seed),
          g3_test::random_g3_network(shape)};
}

std::vector<Case> random_cases() {
  std::vector<Case> cases;
  for (std::uint64_t seed = 1; seed <= 120; ++seed)
    for (const bool free : {true, false}) cases.push_back(network_case(seed, free));
  return cases;
}

// Networks of later seeds that each hold one decision. A height held only
// through the small height term of an angle, kept as a pivot by the
// factor's datum, its variance there more than 1e8 times the largest of
// the least norm (1011, 1135, 1155, 1311): the cofactors of the least norm
// need another datum. Fixed networks with a defect whose points named
// depend on the rule (1127, 1151, 1385): those that the null space moves,
// the same for every solver. Networks whose null space the design matrix
// decides, where the datum of the columns' scales costs the least norm its
// digits (1131, 1211, 1238: standard deviations 1-4 % off): a null vector
// of two unknowns with parallel columns that moves the kept one 6,400
// times the other, or null vectors handed on with entries of 5e10 beside 1
// in the unknowns' own units. A free network (1059, defect 5, kept
// condition 9.1e9) whose sixth motion of the proposals' span settles at
// 2.6e-10 of the columns' scale, a thousand times the tolerance but inside
// √ε: a factor that drops it too writes defect 6, 220 km off. A free
// network (1327, defect 6, kept condition 24, in the unknowns' own units
// 5.1e11) whose least norm one rounding of each element of the design
// matrix moves by 2 to 6 m (its pseudo-inverse worked out at 50 digits,
// the elements moved by 2^-53 of themselves): no solver in double
// precision gives it, and one that writes it is metres off. Three more
// whose least norm the same rounding moves by up to 4 to 24 mm (1170
// fixed, 1245 and 1382 free, each over ten draws): a solver that writes
// them is 1.3 to 26 mm off, or within a millimetre only by chance; every
// solver refuses.
std::vector<Case> seeded_cases() {
  const std::pair<std::uint64_t, bool> seeds[] = {
      {1011, true},  {1135, false}, {1155, true}, {1311, false}, {1127, false},
      {1151, false}, {1385, false}, {1131, true}, {1211, false}, {1238, false},
      {1327, true},  {1170, false}, {1245, true}, {1382, true},
  };
  std::vector<Case> cases;
  for (const auto& [seed, free] : seeds) cases.push_back(network_case(seed, free));
  cases.push_back(network_case(1059, true));
  // Four points in the least norm and one free, their heights held mostly
  // by zenith angles (defect 9, kept condition 2.9): a datum that keeps
  // such a height leaves the least norm's cofactors without their digits,
  // and a variance came out negative.
  cases.push_back({"mixed_datum_zenith_heights", R"(<?xml version="1.0" ?>
<zef-kelo-data>
<g3-model>
<point><id>P0</id><x>607157.012321</x><y>-3051208.706241</y><z>5549850.527207</z><constr><n/><e/><u/></constr></point>
<point><id>P1</id><x>607073.119625</x><y>-3051293.970566</y><z>5549253.564029</z><constr><n/><e/><u/></constr></point>
<point><id>P2</id><x>607126.219666</x><y>-3051217.589600</y><z>5549828.558579</z><free><n/><e/><u/></free></point>
<point><id>P3</id><x>607130.524059</x><y>-3051228.978832</y><z>5549851.618976</z><constr><n/><e/><u/></constr></point>
<point><id>P4</id><x>619836.566172</x><y>-3061251.005771</y><z>5551547.502268</z><constr><n/><e/><u/></constr></point>
<obs><zenith><from>P2</from><to>P0</to><val>69.56004870</val><variance>1.4748e-02</variance></zenith></obs>
<obs><azimuth><from>P0</from><to>P1</to><val>217.57486301</val><variance>1.2653e+00</variance></azimuth></obs>
<obs><zenith><from>P4</from><to>P3</to><val>130.50741822</val><variance>1.4434e+00</variance></zenith></obs>
<obs><vector><from>P3</from><to>P2</to><dx>-4.304353</dx><dy>11.389178</dy><dz>-23.060441</dz></vector><cov-mat><dim>3</dim><band>2</band><flt>4.909328e-03</flt><flt>4.229745e-04</flt><flt>1.901308e-03</flt><flt>5.288655e-03</flt><flt>-4.722254e-04</flt><flt>3.935306e-03</flt></cov-mat></obs>
<obs><zenith><from>P0</from><to>P2</to><val>130.44216453</val><variance>5.9424e+02</variance></zenith></obs>
</g3-model>
</zef-kelo-data>)"});
  // A free point held by a distance and two azimuths to constrained points
  // that only an azimuth between them ties together (defect 8, kept
  // condition 1.8): the least norm over the constrained points moves it by
  // a kilometre with a standard deviation of 1.6 km, its null vectors a
  // million times longer there than over the constrained points, whose
  // share still holds the least norm to rounding.
  cases.push_back({"free_point_beyond_the_datum", R"(<?xml version="1.0" ?>
<zef-kelo-data>
<g3-model>
<point><id>P0</id><x>3501773.814047</x><y>840375.567584</y><z>-5247563.472315</z><constr><n/><e/><u/></constr></point>
<point><id>P1</id><x>3508827.766888</x><y>843337.840462</y><z>-5251525.754156</z><constr><n/><e/><u/></constr></point>
<point><id>P2</id><x>3508827.465907</x><y>843337.950793</y><z>-5251525.749774</z><constr><n/><e/><u/></constr></point>
<point><id>P3</id><x>3508827.769253</x><y>843337.861347</y><z>-5251525.744790</z><constr><n/><e/><u/></constr></point>
<point><id>P4</id><x>3502353.236802</x><y>842091.281099</y><z>-5250496.830327</z><free><n/><e/><u/></free></point>
<obs><azimuth><from>P1</from><to>P0</to><val>219.00580271</val><variance>3.6076e+00</variance></azimuth></obs>
<obs><distance><from>P4</from><to>P1</to><val>6673.240115</val><variance>1.0176e-02</variance></distance></obs>
<obs><azimuth><from>P4</from><to>P3</to><val>396.05804258</val><variance>2.0896e-01</variance></azimuth></obs>
<obs><azimuth><from>P4</from><to>P1</to><val>396.05769900</val><variance>1.7196e-02</variance></azimuth></obs>
</g3-model>
</zef-kelo-data>)"});
  // Two points 4 mm apart tied by heavily weighted vectors beside a
  // kilometre line, one free point (defect 1, kept condition 8.7e7): the
  // factor's inverse lost the digits of its weakest direction, and the
  // least norm's cofactors must take the ones the design matrix restores
  // (standard deviations 3 % off otherwise).
  cases.push_back({"weak_direction_with_a_defect", R"(<?xml version="1.0" ?>
<zef-kelo-data>
<g3-model>
<point><id>P0</id><x>822221.530855</x><y>5313847.257503</y><z>3419146.785938</z><fixed><n/><e/><u/></fixed></point>
<point><id>P1</id><x>823859.528712</x><y>5312616.765050</y><z>3418527.811141</z><constr><n/><e/><u/></constr></point>
<point><id>P2</id><x>823859.530803</x><y>5312616.765681</y><z>3418527.809504</z><free><n/><e/><u/></free></point>
<point><id>P3</id><x>823859.528580</x><y>5312616.765860</y><z>3418527.812011</z><constr><n/><e/><u/></constr></point>
<obs><vector><from>P2</from><to>P0</to><dx>-1638.009559</dx><dy>1230.487385</dy><dz>618.971460</dz></vector><cov-mat><dim>3</dim><band>2</band><flt>1.886712e+02</flt><flt>2.480509e+01</flt><flt>2.483668e+01</flt><flt>1.030852e+02</flt><flt>-8.382777e+00</flt><flt>9.950167e+01</flt></cov-mat></obs>
<obs><vector><from>P2</from><to>P0</to><dx>-1637.999744</dx><dy>1230.492308</dy><dz>618.976676</dz></vector><cov-mat><dim>3</dim><band>2</band><flt>7.261806e-02</flt><flt>2.011738e-01</flt><flt>1.248248e-01</flt><flt>6.464084e-01</flt><flt>3.175898e-01</flt><flt>2.735933e-01</flt></cov-mat></obs>
<obs><azimuth><from>P1</from><to>P3</to><val>43.68644877</val><variance>2.5883e+01</variance></azimuth></obs>
<obs><zenith><from>P2</from><to>P0</to><val>64.01245839</val><variance>1.8917e+00</variance></zenith></obs>
<obs><azimuth><from>P1</from><to>P3</to><val>43.68588645</val><variance>3.0440e+01</variance></azimuth></obs>
<obs><vector><from>P2</from><to>P1</to><dx>0.021724</dx><dy>0.114501</dy><dz>0.312486</dz></vector><cov-mat><dim>3</dim><band>2</band><flt>3.187884e+04</flt><flt>-1.547692e+04</flt><flt>7.737018e+02</flt><flt>1.096617e+05</flt><flt>3.530502e+04</flt><flt>4.690512e+04</flt></cov-mat></obs>
<obs><zenith><from>P1</from><to>P3</to><val>21.88242948</val><variance>1.1275e+01</variance></zenith></obs>
<obs><vector><from>P1</from><to>P2</to><dx>-0.182362</dx><dy>0.014816</dy><dz>-0.331850</dz></vector><cov-mat><dim>3</dim><band>2</band><flt>4.851912e+03</flt><flt>2.215096e+03</flt><flt>8.411604e+03</flt><flt>2.185134e+04</flt><flt>1.957728e+03</flt><flt>1.501418e+04</flt></cov-mat></obs>
</g3-model>
</zef-kelo-data>)"});
  // One constrained point and two free ones, translations alone left
  // (defect 3, kept condition 318): the least norm holds the constrained
  // point fixed, with variance 0. Taken from N^+ of a datum at another
  // point, the transform left a standard deviation of 7e-6 mm there.
  cases.push_back({"datum_of_one_point", R"(<?xml version="1.0" ?>
<zef-kelo-data>
<g3-model>
<point><id>P0</id><x>1083717.790619</x><y>5723269.086173</y><z>2590591.439344</z><constr><n/><e/><u/></constr></point>
<point><id>P1</id><x>1083756.557836</x><y>5723269.347801</y><z>2590572.337778</z><free><n/><e/><u/></free></point>
<point><id>P2</id><x>1083717.855728</x><y>5723269.043597</y><z>2590591.355517</z><free><n/><e/><u/></free></point>
<obs><vector><from>P0</from><to>P1</to><dx>38.771606</dx><dy>0.273790</dy><dz>-19.106380</dz></vector><cov-mat><dim>3</dim><band>2</band><flt>3.055781e+01</flt><flt>-2.521059e+00</flt><flt>1.014290e+01</flt><flt>1.052311e+02</flt><flt>-8.754659e+01</flt><flt>1.163280e+02</flt></cov-mat></obs>
<obs><distance><from>P1</from><to>P2</to><val>43.123527</val><variance>4.5819e-02</variance></distance></obs>
<obs><vector><from>P1</from><to>P2</to><dx>-38.720877</dx><dy>-0.341892</dy><dz>19.020633</dz></vector><cov-mat><dim>3</dim><band>2</band><flt>4.012763e+03</flt><flt>8.241223e+01</flt><flt>-6.227895e+02</flt><flt>1.371991e+04</flt><flt>-2.990111e+03</flt><flt>7.950491e+02</flt></cov-mat></obs>
</g3-model>
</zef-kelo-data>)"});
  // Three constrained points and a free one within a millimetre of one
  // another, a fourth constrained 240 m off; P1's height reaches the
  // observations only through the height term of an azimuth (its column
  // 6e-16 of the longest; defect 5, least-norm condition 1.7e8). The
  // design matrix decides the null space, and the least norm taken from
  // the elimination's own vectors left that height 0.27 mm off with a
  // standard deviation of 1.2 um, where both are 0.
  cases.push_back({"height_through_an_azimuth", R"(<?xml version="1.0" ?>
<zef-kelo-data>
<g3-model>
<point><id>P0</id><x>-2160546.634921</x><y>3227793.496475</y><z>-5043138.456776</z><free><n/><e/><u/></free></point>
<point><id>P1</id><x>-2160546.634508</x><y>3227793.496251</y><z>-5043138.457118</z><constr><n/><e/><u/></constr></point>
<point><id>P2</id><x>-2160386.933928</x><y>3227850.526137</y><z>-5042968.396104</z><constr><n/><e/><u/></constr></point>
<point><id>P3</id><x>-2160546.634609</x><y>3227793.496282</y><z>-5043138.457209</z><constr><n/><e/><u/></constr></point>
<point><id>P4</id><x>-2160546.634625</x><y>3227793.496313</y><z>-5043138.457189</z><constr><n/><e/><u/></constr></point>
<obs><azimuth><from>P0</from><to>P4</to><val>219.64703750</val><variance>3.3499e-02</variance></azimuth></obs>
<obs><azimuth><from>P0</from><to>P1</to><val>224.64896153</val><variance>4.5012e+02</variance></azimuth></obs>
<obs><xyz><id>P3</id><x>-2160546.634741</x><y>3227793.496496</y><z>-5043138.457398</z></xyz><cov-mat><dim>3</dim><band>2</band><flt>7.650661e-02</flt><flt>-1.381880e-02</flt><flt>2.245938e-02</flt><flt>3.874319e-02</flt><flt>-8.072801e-03</flt><flt>4.484301e-02</flt></cov-mat></obs>
<obs><azimuth><from>P1</from><to>P2</to><val>325.75564741</val><variance>6.2501e+03</variance></azimuth></obs>
<obs><zenith><from>P3</from><to>P0</to><val>116.04966133</val><variance>2.5706e+00</variance></zenith></obs>
<obs><vector><from>P2</from><to>P4</to><dx>-159.700819</dx><dy>-57.028470</dy><dz>-170.060762</dz></vector><cov-mat><dim>3</dim><band>2</band><flt>8.523025e-01</flt><flt>3.595675e-02</flt><flt>3.806525e-01</flt><flt>3.163883e-01</flt><flt>2.812534e-01</flt><flt>7.053739e-01</flt></cov-mat></obs>
</g3-model>
</zef-kelo-data>)"});
  // P1 7 mm from the constrained P2, held by azimuths and zeniths over
  // that line, a vector from P0 and its own coordinates (defect 1, kept
  // condition 1.3e8): eps cond(N) is 4 in the weakest direction and 0.1-0.2
  // in the next two. Beside them one solve with the factor left N^+ up to
  // 30 % off, and P2's standard deviations 17 % with it.
  cases.push_back({"seven_millimetres_apart", R"(<?xml version="1.0" ?>
<zef-kelo-data>
<g3-model>
<point><id>P0</id><x>648212.303748</x><y>2433370.262801</y><z>-5841077.793748</z><constr><n/><e/><u/></constr></point>
<point><id>P1</id><x>648223.906878</x><y>2433368.556550</y><z>-5841081.531216</z><free><n/><e/><u/></free></point>
<point><id>P2</id><x>648223.906883</x><y>2433368.556527</y><z>-5841081.531209</z><constr><n/><e/><u/></constr></point>
<obs><azimuth><from>P2</from><to>P1</to><val>36.98847097</val><variance>9.6476e+01</variance></azimuth></obs>
<obs><zenith><from>P2</from><to>P1</to><val>59.96747599</val><variance>1.0139e+02</variance></zenith></obs>
<obs><azimuth><from>P0</from><to>P1</to><val>298.68153764</val><variance>7.4234e-02</variance></azimuth></obs>
<obs><zenith><from>P2</from><to>P1</to><val>59.96688196</val><variance>6.9670e-01</variance></zenith></obs>
<obs><vector><from>P0</from><to>P1</to><dx>11.579341</dx><dy>-1.717724</dy><dz>-3.723877</dz></vector><cov-mat><dim>3</dim><band>2</band><flt>2.083143e+02</flt><flt>8.135423e+01</flt><flt>-1.161782e+02</flt><flt>8.935408e+01</flt><flt>-9.004048e+01</flt><flt>1.013572e+02</flt></cov-mat></obs>
<obs><azimuth><from>P2</from><to>P1</to><val>36.98324148</val><variance>5.8782e+03</variance></azimuth></obs>
<obs><xyz><id>P1</id><x>648223.906635</x><y>2433368.556649</y><z>-5841081.531077</z></xyz><cov-mat><dim>3</dim><band>2</band><flt>3.565167e+00</flt><flt>9.311295e-01</flt><flt>-2.251503e+00</flt><flt>7.626105e-01</flt><flt>-7.542123e-01</flt><flt>1.782555e+00</flt></cov-mat></obs>
</g3-model>
</zef-kelo-data>)"});
  // Without a defect the rounding of the design matrix still moves what
  // the observations keep, by eps |A+| (|A| |x| + |b|): a fixed network
  // (1145, kept condition 1.4e9) whose solution one rounding of each
  // element moves by 11 mm, and a point held by zenith angles beside a
  // short vector (kept condition 1.5e8) that it moves by 17 mm (each worked
  // out at 50 digits). A solver that writes them is 5 to 16 mm off; every
  // solver refuses.
  cases.push_back(network_case(1145, false));
  cases.push_back({"zeniths_beside_a_short_vector", R"(<?xml version="1.0" ?>
<zef-kelo-data>
<g3-model>
<point><id>P0</id><x>785247.889134</x><y>-2177338.901715</y><z>-5924196.126317</z><constr><n/><e/><u/></constr></point>
<point><id>P1</id><x>785245.274556</x><y>-2177296.641134</y><z>-5924209.417675</z><constr><n/><e/><u/></constr></point>
<point><id>P2</id><x>785247.876008</x><y>-2177338.914734</y><z>-5924196.142934</z><free><n/><e/><u/></free></point>
<obs><zenith><from>P1</from><to>P0</to><val>96.67765660</val><variance>4.2628e+03</variance></zenith></obs>
<obs><vector><from>P2</from><to>P0</to><dx>0.013346</dx><dy>0.010970</dy><dz>0.017919</dz></vector><cov-mat><dim>3</dim><band>2</band><flt>3.320630e-01</flt><flt>-1.108160e-01</flt><flt>-1.033758e+00</flt><flt>4.734202e+00</flt><flt>-1.327000e+00</flt><flt>5.572996e+00</flt></cov-mat></obs>
<obs><xyz><id>P0</id><x>785247.935803</x><y>-2177338.987993</y><z>-5924196.089787</z></xyz><cov-mat><dim>3</dim><band>2</band><flt>5.925122e+03</flt><flt>-2.242069e+03</flt><flt>-2.506736e+03</flt><flt>2.260624e+03</flt><flt>-2.192125e+02</flt><flt>2.255265e+03</flt></cov-mat></obs>
<obs><zenith><from>P1</from><to>P2</to><val>96.66440062</val><variance>4.1357e+03</variance></zenith></obs>
<obs><zenith><from>P0</from><to>P1</to><val>103.31796028</val><variance>3.2197e+02</variance></zenith></obs>
<obs><zenith><from>P1</from><to>P2</to><val>96.65302838</val><variance>2.4208e+02</variance></zenith></obs>
<obs><xyz><id>P0</id><x>785247.887556</x><y>-2177338.900860</y><z>-5924196.125330</z></xyz><cov-mat><dim>3</dim><band>2</band><flt>5.057784e+00</flt><flt>-2.659303e+00</flt><flt>-6.106933e-01</flt><flt>4.797675e+00</flt><flt>4.429858e+00</flt><flt>7.643464e+00</flt></cov-mat></obs>
</g3-model>
</zef-kelo-data>)"});
  return cases;
}

// Networks with a height held only through the skew of the normals (its
// column 1e-9 to 1e-12 of the others, kept conditions 2 to 4e4): in the
// unknowns' own units it takes nearly all of every null vector, which come
// out parallel to eight digits though the datum holds each of them. With
// weak pivots (1239, defect 7) the design matrix decides the null space,
// and its vectors must reach the least norm reduced to their datum: a
// Gram-Schmidt of the elimination's own (5e9 beside 1) left that height
// 2e-6 mm off its least norm of 0, its standard deviation with it.
std::vector<Case> graded_null_space_cases() {
  const std::pair<std::uint64_t, bool> seeds[] = {{1224, false}, {1309, false}, {1318, false},
                                                  {1375, false}, {1129, true},  {1373, true},
                                                  {1286, true},  {1239, false}};
  std::vector<Case> cases;
  for (const auto& [seed, free] : seeds) cases.push_back(network_case(seed, free));
  return cases;
}

// Each unknown's point and kind, by unknown number.
std::map<int, std::string> unknown_keys(const g3::Model& model) {
  std::map<int, std::string> keys;
  for (const g3::Point* p : *model.points) {
    const std::pair<const g3::Parameter*, const char*> neu[] = {
        {&p->N, "/N"}, {&p->E, "/E"}, {&p->U, "/U"}};
    for (const auto& [parameter, kind] : neu)
      if (parameter->index() != 0) keys[static_cast<int>(parameter->index())] = p->name + kind;
  }
  return keys;
}

// The reference of the document from its own linearisation: the least
// norm over the constrained unknowns (every unknown without them), and
// without them the points whose unknowns the null space moves. The a
// priori standard deviation (1) scales the cofactors.
rank_table::Reference g3_reference(const std::string& document) {
  data_test::Items items;
  g3::Model& model = g3_test::model_of(items, document);
  model.update_linearization();
  const AdjInputData& input = *model.adj_input();
  Vector bw;
  const Matrix Aw = g3_test::weighted_design(input, bw);
  const std::size_t n = static_cast<std::size_t>(input.mat()->columns());
  std::vector<bool> datum(n, false);
  if (input.minx() != nullptr)
    for (const int u : *input.minx()) datum[static_cast<std::size_t>(u - 1)] = true;

  rank_table::Reference ref;
  const std::map<int, std::string> keys = unknown_keys(model);
  if (input.minx() == nullptr || input.minx()->dim() == 0) {
    const std::vector<bool> moved = dense_reference::moved_by_null_space(Aw, datum);
    for (const auto& [u, key] : keys)
      if (moved[static_cast<std::size_t>(u - 1)]) ref.named.insert(key.substr(0, key.find('/')));
  }
  const dense_reference::PseudoInverse p = dense_reference::pseudo_inverse(Aw, bw, datum);
  ref.defect = p.defect;
  ref.kept_condition = std::max(p.kept_condition, p.least_norm_condition);
  for (const auto& [u, key] : keys) {
    const std::size_t i = static_cast<std::size_t>(u - 1);
    ref.unknowns[key] = {p.x[i], model.apriori_sd * std::sqrt(p.Q[i][i])};
  }
  return ref;
}

// The document adjusted with the solver given and its results written, as
// a host does; any exception is a refusal.
rank_table::Result g3_adjusted(const std::string& document, Adj::algorithm algorithm) {
  data_test::Items items;
  g3::Model& model = g3_test::model_of(items, document);
  model.use_aposteriori = 0;
  model.adj->set_algorithm(algorithm);
  rank_table::Result r;
  try {
    std::ostringstream out;
    model.write_xml_adjustment_results(out);
    r.defect = model.adj->defect();
    for (const g3::Point* p : model.undetermined_points()) r.named.insert(p->name);
    for (const auto& [u, key] : unknown_keys(model))
      r.unknowns[key] = {model.adj->x()(u), std::sqrt(model.cov_xx(u, u))};
  } catch (const std::exception& e) {
    r.refusal = std::string("refused: ") + e.what();
  }
  return r;
}

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

std::string case_name(const testing::TestParamInfo<Case>& info) { return info.param.name; }

const char* solver_name(Adj::algorithm a) {
  return a == Adj::envelope   ? "envelope"
         : a == Adj::cholesky ? "cholesky"
         : a == Adj::gso      ? "gso"
                              : "svd";
}

// Cases that the solvers get wrong today, each with the fault it shows;
// skipped until the fixes land.
const std::map<std::string, const char*>& failing_until_fixed() {
  static const std::map<std::string, const char*> failing = {};
  return failing;
}

class G3RankTable : public testing::TestWithParam<Case> {};

// Each solver given against the reference of the network, but for the
// pairs listed as failing.
void expect_solvers_as_reference(const Case& c, std::initializer_list<Adj::algorithm> solvers,
                                 const std::map<std::string, const char*>& failing) {
  rank_table::expect_every_solver_as_reference(
      g3_reference(c.document), c.name, solvers,
      [](Adj::algorithm solver) { return std::string(solver_name(solver)); },
      [&](Adj::algorithm solver) { return g3_adjusted(c.document, solver); }, failing);
}

TEST_P(G3RankTable, EverySolverGivesThePseudoInverseOrRefuses) {
  expect_solvers_as_reference(GetParam(), {Adj::envelope, Adj::cholesky, Adj::gso, Adj::svd},
                              failing_until_fixed());
}

// A free network whose smallest kept singular value in the columns' own
// scale is 1.1e-10 of the largest (kept condition 9.1e9), just above the
// null share: one singular vector's ratio alone falls below it through the
// part of it that the five null vectors hold, and counted as a sixth it
// gives defect 6 at status 0, 220 km off. svd gives the least norm with
// defect 5 or refuses.
TEST(G3RankTableNearTheNullShare, SvdKeepsAValueTheNullSpaceDoesNotHold) {
  g3_test::RandomNetworkShape shape;
  shape.points = 6;
  shape.free = true;
  shape.seed = std::uint64_t{1059} * 2654435761u + 1;
  const Case network{"free_6points_seed1059", g3_test::random_g3_network(shape)};
  const rank_table::Reference ref = g3_reference(network.document);
  ASSERT_EQ(ref.defect, 5);
  ASSERT_GT(ref.kept_condition, rank_table::decidable_condition);
  rank_table::expect_as_reference(ref, g3_adjusted(network.document, Adj::svd));
}

// Where one rounding of each element of the design matrix moves the least
// norm by metres (1327) or by 4 to 24 mm (1170, 1245; see seeded_cases),
// every solver refuses alike: no solver in double precision carries it.
TEST(G3RankTableBelowTheRounding, EverySolverRefusesWithItsText) {
  const std::pair<Adj::algorithm, const char*> texts[] = {
      {Adj::envelope, MatvecText::envelope_least_norm_below_rounding},
      {Adj::cholesky, MatvecText::chol_least_norm_below_rounding},
      {Adj::gso, MatvecText::gso_least_norm_below_rounding},
      {Adj::svd, MatvecText::svd_least_norm_below_rounding},
  };
  for (const Case& network :
       {network_case(1327, true), network_case(1170, false), network_case(1245, true)}) {
    for (const auto& [solver, text] : texts) {
      SCOPED_TRACE(network.name + " " + solver_name(solver));
      const rank_table::Result r = g3_adjusted(network.document, solver);
      EXPECT_NE(r.refusal.find(text), std::string::npos) << r.refusal;
    }
  }
}

// Free networks whose cofactors one rounding of each element of the
// design matrix moves by more than 2 % (ten draws each, worked out at 50
// digits). 1048: P1 tied to P0 by a vector, P2 0.8 m from P0 held by
// azimuths alone (defect 3); the heights reach the observations only
// through the azimuths' height terms, standard deviations of 1.7 and 3.4
// km beside half a millimetre in the plane, whose variances the rounding
// moves by up to 2.1 times themselves: the solvers wrote them 6 to 25 %
// off. 3500: P0 and P1 0.4 m apart tied by two vectors, P2 held by two
// zenith angles (defect 4); plane standard deviations of 23 to 73 km
// beside heights of 0.7 to 7.5 mm, whose variances it moves by 2 to 5 %:
// the envelope wrote P0's 1.9 % off (svd refuses its least norm). Every
// solver refuses with its text of the cofactors or of the least norm, or
// gives the standard deviations of the pseudo-inverse worked out at 50
// digits to 1 %.
TEST(G3RankTableBelowTheRounding, CofactorsRefusedOrWithinOnePercent) {
  struct Texts {
    Adj::algorithm solver;
    const char* cofactors;
    const char* least_norm;
  };
  const Texts texts[] = {
      {Adj::envelope, MatvecText::envelope_cofactors_below_rounding,
       MatvecText::envelope_least_norm_below_rounding},
      {Adj::cholesky, MatvecText::chol_cofactors_below_rounding,
       MatvecText::chol_least_norm_below_rounding},
      {Adj::gso, MatvecText::gso_cofactors_below_rounding,
       MatvecText::gso_least_norm_below_rounding},
      {Adj::svd, MatvecText::svd_cofactors_below_rounding,
       MatvecText::svd_least_norm_below_rounding},
  };
  struct Network {
    std::uint64_t seed;
    std::map<std::string, double> sd_mm;
  };
  const Network networks[] = {
      {1048,
       {{"P0/N", 0.49204843184401909907},
        {"P0/E", 0.69615207236488901179},
        {"P0/U", 1683865.931889405067},
        {"P1/N", 41.472177610857408155},
        {"P1/E", 42.729022090249906195},
        {"P1/U", 1683865.9308370338058},
        {"P2/N", 0.64968223657755930544},
        {"P2/E", 0.57996807705578035913},
        {"P2/U", 3367731.2919181887815}}},
      {3500,
       {{"P0/N", 23012780.723900046752},
        {"P0/E", 36524731.599360611905},
        {"P0/U", 3.0285175839325697842},
        {"P1/N", 23012782.65598874648},
        {"P1/E", 36524730.38202839076},
        {"P1/U", 0.74195008354395344601},
        {"P2/N", 46022330.623509045918},
        {"P2/E", 73051498.668193032494},
        {"P2/U", 7.477562247818308459}}},
  };
  for (const Network& network : networks) {
    const Case c = network_case(network.seed, true);
    for (const Texts& t : texts) {
      SCOPED_TRACE(c.name + " " + solver_name(t.solver));
      const rank_table::Result r = g3_adjusted(c.document, t.solver);
      if (!r.refusal.empty()) {
        EXPECT_TRUE(r.refusal == std::string("refused: ") + t.cofactors ||
                    r.refusal == std::string("refused: ") + t.least_norm)
            << r.refusal;
        continue;
      }
      EXPECT_EQ(r.unknowns.size(), network.sd_mm.size());
      for (const auto& [key, u] : r.unknowns)
        EXPECT_NEAR(u.sd, network.sd_mm.at(key), 0.01 * network.sd_mm.at(key)) << key;
    }
  }
}

// Fixed networks whose coordinates a solver held while its cofactors kept
// the rounding of normal equations, eps times the square of the condition:
// 4655 (kept condition 5.5e11, defect 1), cholesky's P4 and P3 1.2 to
// 1.4 % off in standard deviation; 12784 (2.6e9, defect 1), gso's P1/U
// 4.0 % off; 10385 (1.2e8, no defect), the envelope's P1/E 2.6 % off. The
// solver gives the standard deviations worked out at 50 digits from the
// weighted design matrix within 1 %, or refuses with its cofactors' text.
TEST(G3RankTableBelowTheRounding, NormalEquationsCofactorsRefusedOrWithinOnePercent) {
  struct Row {
    std::uint64_t seed;
    Adj::algorithm solver;
    const char* refusal;
    std::map<std::string, double> sd_mm;
  };
  const Row rows[] = {
      {4655,
       Adj::cholesky,
       MatvecText::chol_cofactors_below_rounding,
       {{"P3/E", 4.9722532721266214235},
        {"P3/N", 15.924465141986874073},
        {"P4/E", 9368827.8686668507859},
        {"P4/N", 43746455.762239217414},
        {"P4/U", 430748.89993230552865}}},
      {12784,
       Adj::gso,
       MatvecText::gso_cofactors_below_rounding,
       {{"P1/E", 124142122.41743152892},
        {"P1/U", 0.72636860543293999127},
        {"P2/U", 2.2837909382353659212}}},
      {10385,
       Adj::envelope,
       MatvecText::envelope_cofactors_below_rounding,
       {{"P1/E", 1.1682900529644134517},
        {"P2/N", 0.42150779246437850228},
        {"P2/U", 0.47112542447824148408}}},
  };
  for (const Row& row : rows) {
    const Case c = network_case(row.seed, false);
    SCOPED_TRACE(c.name + " " + solver_name(row.solver));
    const rank_table::Result r = g3_adjusted(c.document, row.solver);
    if (!r.refusal.empty()) {
      EXPECT_EQ(r.refusal, std::string("refused: ") + row.refusal);
      continue;
    }
    for (const auto& [key, sd] : row.sd_mm) {
      const auto found = r.unknowns.find(key);
      ASSERT_NE(found, r.unknowns.end()) << key;
      EXPECT_NEAR(found->second.sd, sd, 0.01 * sd) << key;
    }
  }
}

// Networks below a kept condition of 1e8 whose datum of the decomposition
// keeps as a pivot an unknown whose own element of N^+ outgrows its
// least-norm variance by far more than 1/sqrt(eps), though N^+ stays
// within that of the largest variance: the transform to the least norm
// takes that variance as the difference of terms of the element's size.
// 6097: P3 held only by two distances along one line, the factor keeping
// its height (a column 3e-4 of the others) as the pivot of the point, its
// element 1.8e10 beside a variance of 1.3e-4; the envelope wrote P3/U 2.4 %
// off. 6860 and 14559 the same in free networks (the envelope 2.9 % and
// 74 % off), 7074, 15066 and 7971 with cholesky (2 %, 4.6 % and a standard
// deviation of 0.0065 mm beside 1.6e-6). 10119, 10126 and 11379: fixed
// networks whose undetermined points leave Gram-Schmidt a kept height's
// row of the particular solution 1e25 to 1e32 times its variance; one
// projection of the null vectors out of the kept columns left gso's P1/U
// at 1.2e-5 mm beside 1.9e-5, P2/U at 2.0e-5 beside 3.4e-8 and at 3.9e-6
// beside 1.0e-6. Every solver gives the defect and the standard deviations
// of the pseudo-inverse worked out at 50 digits, within 1 % and the
// table's share of the largest.
TEST(G3RankTableCancelledVariance, EverySolverGivesTheStandardDeviations) {
  struct Network {
    std::uint64_t seed;
    bool free;
    int defect;
    std::map<std::string, double> sd_mm;
  };
  const Network networks[] = {
      {6097,
       false,
       4,
       {{"P1/E", 63.009463825},
        {"P1/N", 41.712405573},
        {"P1/U", 70.424532335},
        {"P2/E", 2.3124721476},
        {"P2/N", 1.3365738393},
        {"P2/U", 168.25752051},
        {"P3/E", 36.537670152},
        {"P3/N", 16.660995819},
        {"P3/U", 0.011880806883}}},
      {6860,
       true,
       6,
       {{"P0/E", 11.655223825},
        {"P0/N", 9.1307178935},
        {"P0/U", 0.0065941943696},
        {"P1/E", 1.3420964899},
        {"P1/N", 1.7334835016},
        {"P1/U", 0.13720867148},
        {"P2/E", 11.57502535},
        {"P2/N", 8.9640302835},
        {"P2/U", 0.12892403574}}},
      {14559,
       true,
       8,
       {{"P0/E", 418.44399126},
        {"P0/N", 1061.515292},
        {"P0/U", 119.85947218},
        {"P1/E", 421.7855606},
        {"P1/N", 1064.3551523},
        {"P1/U", 123.40545901},
        {"P2/E", 48.139153589},
        {"P2/N", 61.310865705},
        {"P2/U", 53.364614849},
        {"P3/E", 48.098254467},
        {"P3/N", 61.2675287},
        {"P3/U", 53.362749797},
        {"P4/E", 240.50044497},
        {"P4/N", 1171.9423451},
        {"P4/U", 187.82182636},
        {"P5/E", 602.03853769},
        {"P5/N", 946.37396059},
        {"P5/U", 161.96483179}}},
      {7074,
       false,
       4,
       {{"P1/E", 1.3029179118},
        {"P1/N", 0.42173947155},
        {"P1/U", 0.98846171688},
        {"P2/E", 2494.8572178},
        {"P2/N", 1675.0451892},
        {"P2/U", 24390.67202},
        {"P3/E", 22533.479484},
        {"P3/N", 54497.062599},
        {"P3/U", 24030.281458},
        {"P4/E", 3.5644132003},
        {"P4/N", 0.5662475987},
        {"P4/U", 3.1989412467e-7}}},
      {15066,
       false,
       3,
       {{"P1/E", 171042.6034},
        {"P1/N", 685886.10873},
        {"P1/U", 129313.75732},
        {"P2/E", 0.089937271633},
        {"P2/N", 0.32807304108},
        {"P2/U", 0.020749777449},
        {"P3/E", 171036.42363},
        {"P3/N", 685888.15359},
        {"P3/U", 129311.10206},
        {"P4/E", 4.2850642776},
        {"P4/N", 4.9769690926},
        {"P4/U", 2.0578370818e-7}}},
      {7971,
       true,
       10,
       {{"P0/E", 34254.709556},
        {"P0/N", 7123.7657333},
        {"P0/U", 7292.7946568},
        {"P1/E", 34288.476735},
        {"P1/N", 7157.9977078},
        {"P1/U", 7272.9039043},
        {"P2/E", 103578.58362},
        {"P2/N", 61642.667852},
        {"P2/U", 14658.111372},
        {"P3/E", 3948.4809733},
        {"P3/N", 15122.10906},
        {"P3/U", 88.698782558},
        {"P4/E", 3547.1221236},
        {"P4/N", 14617.680295},
        {"P4/U", 1.6498118397e-6},
        {"P5/E", 27542.770997},
        {"P5/N", 17617.195563},
        {"P5/U", 0.00014663815957}}},
      {10119,
       false,
       7,
       {{"P1/E", 28.600136837},
        {"P1/N", 17.977157921},
        {"P1/U", 1.9450512297e-05},
        {"P2/E", 2.8752717576},
        {"P2/N", 1.1774224491},
        {"P2/U", 0.36334369115},
        {"P3/E", 2.8650376569},
        {"P3/N", 2.0630613916},
        {"P3/U", 0.43455758594},
        {"P4/E", 22.272471169},
        {"P4/N", 28.109136905},
        {"P4/U", 1.3205892303e-09},
        {"P5/E", 3.3720746279},
        {"P5/N", 1.5478812185},
        {"P5/U", 0.43457528867}}},
      {10126,
       false,
       5,
       {{"P1/E", 11.57086268},
        {"P1/N", 28.362483185},
        {"P1/U", 18.258451795},
        {"P2/E", 60.924711371},
        {"P2/N", 8.193325529},
        {"P2/U", 3.3711095747e-08},
        {"P3/E", 60.268410091},
        {"P3/N", 11.602449968},
        {"P3/U", 5.4806766676e-09},
        {"P4/E", 11.408544723},
        {"P4/N", 35.11337247},
        {"P4/U", 18.258471994}}},
      {11379,
       false,
       2,
       {{"P1/E", 150.51635224},
        {"P1/N", 18.092352619},
        {"P1/U", 109.48414661},
        {"P2/E", 130.80338286},
        {"P2/N", 55.498175862},
        {"P2/U", 1.0429545001e-06},
        {"P3/E", 145.16036145},
        {"P3/N", 25.537620168},
        {"P3/U", 108.1039905},
        {"P4/E", 145.50761159},
        {"P4/N", 21.010896322},
        {"P4/U", 109.35144028},
        {"P5/E", 138.74526019},
        {"P5/N", 71.336914274},
        {"P5/U", 57.900750196}}},
  };
  for (const Network& network : networks) {
    const Case c = network_case(network.seed, network.free);
    double largest_sd = 0;
    for (const auto& entry : network.sd_mm) largest_sd = std::max(largest_sd, entry.second);
    const double sd_rounding =
        std::max(1e-6, largest_sd * std::sqrt(std::numeric_limits<double>::epsilon()));
    for (const Adj::algorithm solver : {Adj::envelope, Adj::cholesky, Adj::gso, Adj::svd}) {
      SCOPED_TRACE(c.name + " " + solver_name(solver));
      const rank_table::Result r = g3_adjusted(c.document, solver);
      if (!r.refusal.empty()) {
        ADD_FAILURE() << r.refusal;
        continue;
      }
      EXPECT_EQ(r.defect, network.defect);
      EXPECT_EQ(r.unknowns.size(), network.sd_mm.size());
      for (const auto& [key, u] : r.unknowns)
        EXPECT_NEAR(u.sd, network.sd_mm.at(key), 0.01 * network.sd_mm.at(key) + sd_rounding) << key;
    }
  }
}

// Points held only by zenith angles, their horizontal standard deviations
// of kilometres beside millimetres elsewhere; one rounding of each element
// of the design matrix moves the standard deviations by up to 0.2 % and
// the least norm by 0.015 mm (draws at 50 digits). 1645: P3, 480 m from
// P1, held by two zenith angles with it; P0 6 cm from P1 and P2 13 m away
// (free, defect 4; kept condition 3.6e6, in the unknowns' own units
// 3.5e11). The heights' variances of 4 to 60 mm^2 are what the least
// norm's transform leaves of terms of 1.4e11 mm^2, which magnify any error
// of the null vectors that far: the null space decided by the design
// matrix and not refined against the decomposition that drops its datum
// left P1/U 1.6 % off. 4655: P4 held by three zenith angles with P3 and
// P5 (defect 1; kept condition 7.9e7, in the unknowns' own units 5.5e11),
// eps * cond(N) above 1 in its direction: the normal equations' inverse
// mended on that block alone left its variances 2.8 % short. Each solver
// gives the defect, the least norm to 1 mm and the standard deviations to
// 1 % of the pseudo-inverse worked out at 50 digits (mpmath), without the
// table's allowance for the rounding of the largest variance (0.46 and
// 0.65 mm); svd may refuse 1645 with its text.
TEST(G3RankTableFarPointsThroughZeniths, EverySolverWithinOnePercentOrRefused) {
  struct Expected {
    const char* key;
    double x_mm;
    double sd_mm;
  };
  struct Network {
    std::uint64_t seed;
    bool free;
    int defect;
    const char* svd_refusal;
    std::vector<Expected> expected;
  };
  const Network networks[] = {
      {1645,
       true,
       4,
       MatvecText::svd_rounding_hides_unknown,
       {{"P0/E", -10235028.713605787, 8167664.0098},
        {"P0/N", 12862197.141373238, 10264182.776},
        {"P0/U", 4.2341606713322348, 7.6967302636},
        {"P1/E", -10235010.433822255, 8167664.0024},
        {"P1/N", 12862212.951496057, 10264182.781},
        {"P1/U", 0.71349396530238983, 4.0692714754},
        {"P2/E", -10235025.700369663, 8167661.8601},
        {"P2/N", 12862196.917288736, 10264184.486},
        {"P2/U", 1.1183813394477672, 4.2178103526},
        {"P3/E", 30704740.194865956, 24502730.795},
        {"P3/N", -38586865.346052041, 30792756.198},
        {"P3/U", 1.7212996550565347, 2.1221425126}}},
      {4655,
       false,
       1,
       nullptr,
       {{"P1/E", -0.039735878962879008, 3.2016301165},
        {"P1/N", 5.513100204106542, 4.9054160412},
        {"P1/U", -4.1753047070589756, 5.7905946196},
        {"P2/E", -11.327115354826508, 13.032139344},
        {"P2/N", -14.581845404479984, 16.776790474},
        {"P2/U", 2.7811415800276243, 2.6411060366},
        {"P3/E", -2.0166803071461547, 4.9722532721},
        {"P3/N", 10.142837666505058, 15.924465142},
        {"P3/U", -4.0565224900653461, 5.8822858319},
        {"P4/E", -6022127.9355391496, 9368827.8687},
        {"P4/N", 28119451.91130331, 43746455.762},
        {"P4/U", 276871.54463834645, 430748.89993},
        {"P5/E", 0.1106595466114737, 0.53554691703},
        {"P5/N", 3.0412950247529844, 5.556631253},
        {"P5/U", -6.0896090843056143, 6.2862956395}}},
  };
  for (const Network& network : networks) {
    const Case c = network_case(network.seed, network.free);
    for (const Adj::algorithm solver : {Adj::envelope, Adj::cholesky, Adj::gso, Adj::svd}) {
      SCOPED_TRACE(c.name + " " + solver_name(solver));
      const rank_table::Result r = g3_adjusted(c.document, solver);
      if (!r.refusal.empty()) {
        const char* allowed = solver == Adj::svd ? network.svd_refusal : nullptr;
        EXPECT_EQ(r.refusal, std::string("refused: ") + (allowed ? allowed : "none allowed"));
        continue;
      }
      EXPECT_EQ(r.defect, network.defect);
      EXPECT_EQ(r.unknowns.size(), network.expected.size());
      for (const Expected& e : network.expected) {
        const auto u = r.unknowns.find(e.key);
        if (u == r.unknowns.end()) {
          ADD_FAILURE() << "no unknown " << e.key;
          continue;
        }
        EXPECT_NEAR(u->second.x, e.x_mm, 1.0) << e.key;
        EXPECT_NEAR(u->second.sd, e.sd_mm, 0.01 * e.sd_mm) << e.key;
      }
    }
  }
}

// P0, free, is held by three azimuths alone, so its height reaches the
// observations only through the skew of the normals: a column 1e-8 of the
// others, a correction of 51 km with a standard deviation of 33 km (kept
// condition 6.6e3, in the unknowns' own units 2.8e4). The singular vectors'
// rounding times that put it 1.5 mm off the least norm; every solver that
// adjusts it must give the least norm.
TEST(G3RankTableHeightThroughTheSkew, EverySolverGivesTheLeastNorm) {
  const std::string document = R"(<?xml version="1.0" ?>
<zef-kelo-data>
<g3-model>
<point><id>P0</id><x>702190.119259</x><y>4289072.297576</y><z>4653565.752919</z><free><n/><e/><u/></free></point>
<point><id>P1</id><x>701095.272932</x><y>4291233.269352</y><z>4653033.627688</z><constr><n/><e/><u/></constr></point>
<point><id>P2</id><x>701996.919107</x><y>4289011.856491</y><z>4653922.949713</z><constr><n/><e/><u/></constr></point>
<point><id>P3</id><x>690444.470729</x><y>4268982.601371</y><z>4645503.506494</z><constr><n/><e/><u/></constr></point>
<point><id>P4</id><x>703089.462848</x><y>4288107.842298</y><z>4654166.381460</z><constr><n/><e/><u/></constr></point>
<obs><azimuth><from>P1</from><to>P0</to><val>357.20915307</val><variance>2.2164e+01</variance></azimuth></obs>
<obs><xyz><id>P1</id><x>701095.288353</x><y>4291233.272316</y><z>4653033.639071</z></xyz><cov-mat><dim>3</dim><band>2</band><flt>1.135861e+03</flt><flt>8.093340e+01</flt><flt>-1.005281e+02</flt><flt>5.570499e+01</flt><flt>1.749136e+02</flt><flt>7.082079e+02</flt></cov-mat></obs>
<obs><azimuth><from>P2</from><to>P0</to><val>233.67072874</val><variance>7.8570e-01</variance></azimuth></obs>
<obs><vector><from>P4</from><to>P1</to><dx>-1994.189936</dx><dy>3125.427040</dy><dz>-1132.753759</dz></vector><cov-mat><dim>3</dim><band>2</band><flt>3.447741e-04</flt><flt>-5.392187e-05</flt><flt>-2.629748e-04</flt><flt>4.313051e-04</flt><flt>7.534051e-05</flt><flt>4.444981e-04</flt></cov-mat></obs>
<obs><azimuth><from>P0</from><to>P4</to><val>348.64106793</val><variance>2.3366e+00</variance></azimuth></obs>
<obs><vector><from>P2</from><to>P3</to><dx>-11552.448326</dx><dy>-20029.255042</dy><dz>-8419.443176</dz></vector><cov-mat><dim>3</dim><band>2</band><flt>1.452733e-03</flt><flt>2.505930e-03</flt><flt>6.049241e-04</flt><flt>1.606256e-02</flt><flt>2.574819e-03</flt><flt>1.789242e-03</flt></cov-mat></obs>
</g3-model>
</zef-kelo-data>
)";
  const rank_table::Reference ref = g3_reference(document);
  ASSERT_EQ(ref.defect, 3);
  ASSERT_LT(ref.kept_condition, rank_table::decidable_condition);
  for (const Adj::algorithm solver : {Adj::envelope, Adj::cholesky, Adj::gso, Adj::svd}) {
    SCOPED_TRACE(solver_name(solver));
    rank_table::expect_as_reference(ref, g3_adjusted(document, solver));
  }
}

// Free points held by azimuths alone: the line between P0 and P2 fixes
// P2's direction, not its distance (defect 1), and a height reaches the
// observations only through the small height term of an azimuth (columns
// 1e-9 and 1e-7 of the longest; kept conditions 19 and 103, in the
// unknowns' own units 4.3e9 and 2.0e8). The null vector of a dropped pivot
// must take such a height in wherever the order puts it: left at 0, the
// least norm keeps its particular value there, 6 to 7.5 mm off. The one
// line's least norm moves by up to 2 mm with one rounding of each element
// of the design matrix: a solver may refuse it.
TEST(G3RankTableHeightsThroughAzimuths, EverySolverGivesTheLeastNorm) {
  const Case cases[] = {
      {"one_line", kelo_test::g3_short_line_azimuths},
      {"three_points", R"(<?xml version="1.0" ?>
<zef-kelo-data>
<g3-model>
<point><id>P0</id><x>820612.682458</x><y>2717433.558207</y><z>-5692836.438730</z><fixed><n/><e/><u/></fixed></point>
<point><id>P1</id><x>820032.287129</x><y>2717590.290635</y><z>-5692151.081463</z><free><n/><e/><u/></free></point>
<point><id>P2</id><x>815431.409599</x><y>2716488.857698</y><z>-5693699.997434</z><free><n/><e/><u/></free></point>
<point><id>P3</id><x>813391.347761</x><y>2717194.469764</y><z>-5692449.121550</z><free><n/><e/><u/></free></point>
<obs><xyz><id>P0</id><x>820612.684538</x><y>2717433.556867</y><z>-5692836.436970</z></xyz><cov-mat><dim>3</dim><band>2</band><flt>2.402619e+00</flt><flt>5.710704e-01</flt><flt>3.929379e-01</flt><flt>1.436825e+00</flt><flt>-8.689636e-01</flt><flt>8.329679e-01</flt></cov-mat></obs>
<obs><azimuth><from>P1</from><to>P2</to><val>138.48995778</val><variance>4.1313e+00</variance></azimuth></obs>
<obs><xyz><id>P0</id><x>820612.684647</x><y>2717433.547329</y><z>-5692836.445971</z></xyz><cov-mat><dim>3</dim><band>2</band><flt>8.188865e+01</flt><flt>-2.957495e+01</flt><flt>-3.097427e-02</flt><flt>4.402778e+01</flt><flt>3.438662e+01</flt><flt>4.227480e+01</flt></cov-mat></obs>
<obs><azimuth><from>P2</from><to>P3</to><val>81.77774515</val><variance>2.5376e+00</variance></azimuth></obs>
<obs><azimuth><from>P2</from><to>P0</to><val>331.47940684</val><variance>1.9391e+03</variance></azimuth></obs>
<obs><azimuth><from>P0</from><to>P2</to><val>131.57273020</val><variance>3.5345e+01</variance></azimuth></obs>
</g3-model>
</zef-kelo-data>
)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expect_solvers_as_reference(c, {Adj::envelope, Adj::cholesky, Adj::gso, Adj::svd}, {});
  }
}

// P1 and P4 lie millimetres from the fixed P0, P2 9 km away is held by
// two azimuths to them alone: the least norm over the constrained points
// carries two unknowns at 7.1e8 and 2.7e8 mm (kept condition 2.75e7, eps * cond(N)
// about 0.17 in the weakest direction). The normal equations' solve left
// them 1.4 to 3.3 mm off, and so is the pseudo-inverse in double (1.65
// mm): the expected values are the least norm worked out at 50 digits
// (mpmath) from the weighted design matrix, which one rounding of each of
// its elements moves by 0.06 mm. svd's decomposition of A itself (columns
// 0.03 to 134 long, kept condition 6.9e10) is 1.1 mm off: svd decomposes
// the columns at unit length (2.75e7) and refines through A.
TEST(G3RankTableLeastNormFarOut, EverySolverGivesItToTheMillimetre) {
  const std::string document = R"(<?xml version="1.0" ?>
<zef-kelo-data>
<g3-model>
<point><id>P0</id><x>-4930744.634517</x><y>1721240.926453</y><z>-3649383.260503</z><fixed><n/><e/><u/></fixed></point>
<point><id>P1</id><x>-4930744.638479</x><y>1721240.922367</y><z>-3649383.257373</z><constr><n/><e/><u/></constr></point>
<point><id>P2</id><x>-4922310.627501</x><y>1721347.983940</y><z>-3653116.322099</z><constr><n/><e/><u/></constr></point>
<point><id>P3</id><x>-4922275.140483</x><y>1721372.255491</y><z>-3653176.576893</z><constr><n/><e/><u/></constr></point>
<point><id>P4</id><x>-4930744.638464</x><y>1721240.922763</y><z>-3649383.257597</z><constr><n/><e/><u/></constr></point>
<obs><distance><from>P3</from><to>P0</to><val>9281.087092</val><variance>3.2981e+01</variance></distance></obs>
<obs><distance><from>P0</from><to>P3</to><val>9281.100669</val><variance>7.6376e-02</variance></distance></obs>
<obs><azimuth><from>P1</from><to>P3</to><val>223.10197877</val><variance>4.4293e+02</variance></azimuth></obs>
<obs><vector><from>P3</from><to>P0</to><dx>-8469.495264</dx><dy>-131.327997</dy><dz>3793.316921</dz></vector><cov-mat><dim>3</dim><band>2</band><flt>2.154653e+00</flt><flt>-2.197504e+00</flt><flt>2.640904e-01</flt><flt>6.838400e+00</flt><flt>-1.795996e+00</flt><flt>1.287574e+00</flt></cov-mat></obs>
<obs><vector><from>P1</from><to>P0</to><dx>0.003991</dx><dy>0.004087</dy><dz>-0.003106</dz></vector><cov-mat><dim>3</dim><band>2</band><flt>4.329047e-04</flt><flt>-1.128600e-05</flt><flt>1.207135e-04</flt><flt>5.456227e-05</flt><flt>6.673883e-06</flt><flt>1.017978e-04</flt></cov-mat></obs>
<obs><xyz><id>P4</id><x>-4930744.637097</x><y>1721240.920711</y><z>-3649383.256488</z></xyz><cov-mat><dim>3</dim><band>2</band><flt>6.101471e+00</flt><flt>-2.169473e+00</flt><flt>-3.015166e+00</flt><flt>7.601431e+00</flt><flt>-2.255252e+00</flt><flt>5.933359e+00</flt></cov-mat></obs>
<obs><distance><from>P1</from><to>P0</to><val>0.018018</val><variance>3.3393e+01</variance></distance></obs>
<obs><xyz><id>P3</id><x>-4922275.140988</x><y>1721372.253580</y><z>-3653176.577935</z></xyz><cov-mat><dim>3</dim><band>2</band><flt>5.238376e+00</flt><flt>1.171027e-01</flt><flt>-1.791031e-01</flt><flt>3.899587e+00</flt><flt>2.240382e+00</flt><flt>1.429710e+00</flt></cov-mat></obs>
<obs><azimuth><from>P2</from><to>P0</to><val>23.04788833</val><variance>2.4979e+02</variance></azimuth></obs>
<obs><azimuth><from>P2</from><to>P1</to><val>23.04542756</val><variance>8.5444e-01</variance></azimuth></obs>
<obs><xyz><id>P0</id><x>-4930744.635414</x><y>1721240.926019</y><z>-3649383.257960</z></xyz><cov-mat><dim>3</dim><band>2</band><flt>1.048252e+00</flt><flt>-1.662258e-01</flt><flt>-8.889875e-01</flt><flt>4.115503e-01</flt><flt>-9.231210e-01</flt><flt>4.801298e+00</flt></cov-mat></obs>
</g3-model>
</zef-kelo-data>
)";
  // By unknown number, in millimetres.
  const double least_norm_mm[] = {
      -0.4893328002287438451,   0.66117486737417194841,  -0.064449531701826100064,
      -0.004037951536991588791, 0.010532665724823659127, 0.035989651845217403748,
      -0.22467333672205784494,  1.4868155096299150041,   -2.2468144274320606044,
      -705851170.45748730932,   -267296532.97017414415,  0.0};
  rank_table::Reference ref = g3_reference(document);
  ASSERT_EQ(ref.defect, 1);
  data_test::Items items;
  g3::Model& model = g3_test::model_of(items, document);
  model.update_linearization();
  const std::map<int, std::string> keys = unknown_keys(model);
  ASSERT_EQ(keys.size(), std::size(least_norm_mm));
  for (const auto& [u, key] : keys) ref.unknowns[key].x = least_norm_mm[u - 1];
  for (const Adj::algorithm solver : {Adj::envelope, Adj::cholesky, Adj::gso, Adj::svd}) {
    SCOPED_TRACE(solver_name(solver));
    rank_table::expect_as_reference(ref, g3_adjusted(document, solver));
  }
}

// P4 lies 0.02 mm from the fixed P0, held by a vector to P3 of 3 cm a
// priori, an azimuth from P1 and a zenith angle to P0: a direction of it
// determined to 1e-8 of its columns' scale (kept condition 1.6e8). The
// normal equations' rounding proposes it as a dependence that the design
// matrix confirms at the √ε share, and the least norm over P3, which holds
// it by 2e-6 of its length, would then move P1 and P4 by metres. A solver
// gives the result without a defect or refuses.
TEST(G3RankTableBarelyHeldByTheDatum, NoDefectFromADeterminedDirection) {
  const std::string document = R"(<?xml version="1.0" ?>
<zef-kelo-data>
<g3-model>
<point><id>P0</id><x>5601795.584109</x><y>-2716257.870358</y><z>-1385292.825795</z><fixed><n/><e/><u/></fixed></point>
<point><id>P1</id><x>5601665.636309</x><y>-2716276.151239</y><z>-1385228.434884</z><free><n/><e/><u/></free></point>
<point><id>P2</id><x>5601669.421136</x><y>-2716240.286598</y><z>-1385291.996912</z><fixed><n/><e/><u/></fixed></point>
<point><id>P3</id><x>5601566.673786</x><y>-2716131.284948</y><z>-1385240.253706</z><constr><n/><e/><u/></constr></point>
<point><id>P4</id><x>5601795.584093</x><y>-2716257.870340</y><z>-1385292.825795</z><free><n/><e/><u/></free></point>
<obs><vector><from>P3</from><to>P1</to><dx>98.963787</dx><dy>-144.862392</dy><dz>11.822909</dz></vector><cov-mat><dim>3</dim><band>2</band><flt>3.837279e-01</flt><flt>2.154573e-01</flt><flt>3.443448e-01</flt><flt>3.970182e+00</flt><flt>3.317317e+00</flt><flt>2.884083e+00</flt></cov-mat></obs>
<obs><azimuth><from>P1</from><to>P4</to><val>131.19604827</val><variance>1.9482e-01</variance></azimuth></obs>
<obs><vector><from>P4</from><to>P3</to><dx>-228.911763</dx><dy>126.589833</dy><dz>52.571621</dz></vector><cov-mat><dim>3</dim><band>2</band><flt>8.777863e+02</flt><flt>-4.242652e+02</flt><flt>2.112449e+02</flt><flt>3.583720e+02</flt><flt>-1.029589e+02</flt><flt>1.934095e+02</flt></cov-mat></obs>
<obs><zenith><from>P4</from><to>P0</to><val>28.06070020</val><variance>1.1796e+01</variance></zenith></obs>
<obs><azimuth><from>P0</from><to>P3</to><val>124.95129441</val><variance>8.2205e+00</variance></azimuth></obs>
<obs><zenith><from>P3</from><to>P0</to><val>3.62474975</val><variance>4.7282e+02</variance></zenith></obs>
<obs><zenith><from>P3</from><to>P2</to><val>23.35452672</val><variance>4.7973e+00</variance></zenith></obs>
<obs><vector><from>P0</from><to>P3</to><dx>-228.910266</dx><dy>126.585419</dy><dz>52.572211</dz></vector><cov-mat><dim>3</dim><band>2</band><flt>2.142800e-03</flt><flt>-1.732678e-03</flt><flt>2.123426e-03</flt><flt>3.086915e-03</flt><flt>-9.263967e-04</flt><flt>6.886425e-03</flt></cov-mat></obs>
<obs><vector><from>P1</from><to>P0</to><dx>130.004904</dx><dy>18.302595</dy><dz>-64.433690</dz></vector><cov-mat><dim>3</dim><band>2</band><flt>2.078222e+03</flt><flt>1.094748e+03</flt><flt>-7.856811e+02</flt><flt>1.010043e+03</flt><flt>-5.647888e+02</flt><flt>5.498351e+02</flt></cov-mat></obs>
<obs><vector><from>P3</from><to>P2</to><dx>102.747411</dx><dy>-109.001669</dy><dz>-51.743276</dz></vector><cov-mat><dim>3</dim><band>2</band><flt>2.486318e-03</flt><flt>-1.216637e-04</flt><flt>-2.367329e-03</flt><flt>1.199195e-03</flt><flt>9.998307e-05</flt><flt>2.415023e-03</flt></cov-mat></obs>
</g3-model>
</zef-kelo-data>
)";
  const rank_table::Reference ref = g3_reference(document);
  ASSERT_EQ(ref.defect, 0);
  ASSERT_GT(ref.kept_condition, rank_table::decidable_condition);
  for (const Adj::algorithm solver : {Adj::cholesky, Adj::gso, Adj::svd}) {
    SCOPED_TRACE(solver_name(solver));
    rank_table::expect_as_reference(ref, g3_adjusted(document, solver));
  }
}

// Networks beyond the decidable condition on which the solvers of the
// design matrix wrote a wrong result at status 0. Gram-Schmidt took a
// motion that the observations determine for a dependence: in the scaled
// columns its remainder over its combination's length lay between the null
// share and the tolerance (kept singular values 5e-10 to 7e-9 of the
// largest, written 0.2 to 670 km off); it must refuse, naming svd. The
// svd solver named every point of a fixed network whose null space moves
// P5 alone (kept condition 3.2e8, where the normal equations' proposals
// lose their digits).
TEST(G3RankTableBeyondTheDecidable, DesignSolversGiveTheReferenceOrRefuse) {
  struct Row {
    std::uint64_t seed;
    bool free;
    Adj::algorithm solver;
  };
  const Row rows[] = {
      {1145, false, Adj::gso}, {1370, false, Adj::gso}, {1267, false, Adj::gso},
      {1146, true, Adj::gso},  {1218, true, Adj::gso},  {1267, false, Adj::svd},
  };
  for (const Row& row : rows) {
    const Case network = network_case(row.seed, row.free);
    SCOPED_TRACE(network.name + " " + solver_name(row.solver));
    const rank_table::Reference ref = g3_reference(network.document);
    ASSERT_GE(ref.kept_condition, rank_table::decidable_condition);
    const rank_table::Result result = g3_adjusted(network.document, row.solver);
    rank_table::expect_as_reference(ref, result);
    if (row.solver == Adj::gso) {
      EXPECT_EQ(result.refusal, std::string("refused: ") + MatvecText::gso_undecided_defect);
    }
  }
  const rank_table::Result named = g3_adjusted(network_case(1267, false).document, Adj::svd);
  EXPECT_EQ(named.named, std::set<std::string>{"P5"});
}

// Networks whose design matrix has rows of very different weight beside a
// value kept far below the largest singular value (kept conditions 1.4e11
// to 1.9e11): svd's decomposition, exact only to eps of the largest value
// in norm, turned that value's vector into the null space and wrote at
// status 0 a height 1,854 mm off with a standard deviation of 2,069 mm
// against 7e-7 mm (1855), a height 17.4 mm off (3958) and a height 4.9 mm
// off with a standard deviation of 14.7 mm against 7e-9 mm (6613), by the
// least norm worked out at 50 digits. Its columns at unit length, which
// keep that value, show the written result out of their own reach: svd
// refuses, naming what the rounding may move.
TEST(G3RankTableNormwiseRounding, SvdRefusesWhatItsOwnRoundingMoves) {
  struct Row {
    std::uint64_t seed;
    bool free;
    const char* refusal;
  };
  const Row rows[] = {
      {1855, false, MatvecText::svd_cofactors_below_rounding},
      {3958, false, MatvecText::svd_least_norm_below_rounding},
      {6613, false, MatvecText::svd_cofactors_below_rounding},
  };
  for (const Row& row : rows) {
    const Case network = network_case(row.seed, row.free);
    SCOPED_TRACE(network.name);
    const rank_table::Reference ref = g3_reference(network.document);
    ASSERT_GE(ref.kept_condition, rank_table::decidable_condition);
    const rank_table::Result result = g3_adjusted(network.document, Adj::svd);
    rank_table::expect_as_reference(ref, result);
    EXPECT_EQ(result.refusal, std::string("refused: ") + row.refusal);
  }
}

// A fixed network with a defect 2 (kept condition 2.8e11) whose P1 the
// least norm puts 1.25e10 mm out: the adjusted distance P0-P1 came out
// below zero beyond the band of the largest adjusted variance, within that
// of its own terms. svd's least norm there is 34 mm off the one worked out at
// 50 digits (P1/U 12541158506.27 against 12541158472.23 mm), which the
// rounding of the observations and of the design matrix may move through
// the part the observations hold, eps |A+| (|A| |x| + |b|), by more than a
// unit: the variance below its band stays a refusal.
TEST(G3RankTableNormwiseRounding, SvdLeavesAVarianceBelowItsBandRefusedWhereItsHeldPartRounds) {
  const Case network = network_case(10791, false);
  const rank_table::Reference ref = g3_reference(network.document);
  ASSERT_GE(ref.kept_condition, rank_table::decidable_condition);
  const rank_table::Result result = g3_adjusted(network.document, Adj::svd);
  rank_table::expect_as_reference(ref, result);
  EXPECT_EQ(result.refusal.rfind(std::string("refused: ") + g3::error_text::negative_variance, 0),
            0u)
      << result.refusal;
}

// Networks with a defect whose weighted design matrix keeps a value of
// 1e-9 to 1e-11 of its largest (kept conditions 2.6e9 to 1.1e11), beside
// unknowns of 1e5 to 5e8 mm that only the null space and that value move.
// svd's decomposition is exact only to eps of the largest value: its null
// vectors were turned towards that value's, and it wrote at status 0 P1/N
// 935 mm off the least norm with P1/U's standard deviation off by 10.7
// times itself (2494), P4/E 157 mm off (898), and P2/N 4 mm off with its
// standard deviation off by 4.5 times itself (4125); the columns at unit
// length, no better, could not condemn them. The least norm and the
// standard deviations worked out at 50 digits from the weighted design
// matrix: svd writes them to 1 mm and 1 %. In 462 the vector P2-P4 joins
// two points the datum leaves loose by 7e7 mm: its adjusted variance, 0.14
// mm^2 at 50 digits, is summed from terms up to 1e16 mm^2 and came out at
// -0.31 mm^2, far below the rounding of the largest adjusted variance (870
// mm^2) but within that of its own terms: it is written as 0. The fixed
// 2966 has no defect: its four points move together by 8.7e6 mm along a
// value of 7e-11 of the largest (kept condition 2.1e9), and the solution
// refined through the decomposition alone has residuals orthogonal to the
// decomposed matrix rather than to A, which left P1/N 3.5 mm off. In the
// fixed 14054 (defect 3, kept condition 5.3e3 at 50 digits) A's
// decomposition keeps a value of 1.4e-12 of its largest that only the
// columns at unit length, beside the null space of P2, show null; svd
// refused it while the normal equations adjust it.
TEST(G3RankTableNormwiseRounding, SvdWritesTheLeastNormOfTheDesignItself) {
  struct Value {
    const char* key;
    double x_mm;
    double sd_mm;
  };
  struct Row {
    std::uint64_t seed;
    bool free;
    std::vector<Value> values;
  };
  const Row rows[] = {
      {2494,
       false,
       {{"P1/E", 105.55740441950904, 82.422995287752014},
        {"P1/N", 188.31590014519918, 146.35950134616073},
        {"P1/U", -12.028940572080701, 9.3222984311604393},
        {"P2/E", -0.008736046453100085, 0.025474833005825252},
        {"P2/N", -0.51317607274618217, 1.1000453599223558},
        {"P2/U", 0.015106492962515029, 0.032353488841546745},
        {"P3/E", 18509955.240981266, 14399226.712518908},
        {"P3/N", -64210127.061015327, 49950225.183190775},
        {"P3/U", -556312816.94955646, 432765844.5755315},
        {"P4/E", -0.089001974103610744, 0.18401479909871736},
        {"P4/N", -0.013162390036631831, 0.027213717253396333},
        {"P4/U", -2.4503616277927483e-11, 5.0662112520400356e-11}}},
      {898,
       true,
       {{"P0/E", -19266127.241815909, 20192414.96834234},
        {"P0/N", -16760057.561577451, 17565858.055500395},
        {"P0/U", 233310729.71236847, 244527981.16196939},
        {"P1/E", -703137.7047400728, 736944.28274214039},
        {"P1/N", 8142586.1694118197, 8534069.5082338581},
        {"P1/U", 814766.63103044067, 853940.65054993198},
        {"P2/E", 21268252.044541643, 22290798.854919543},
        {"P2/N", -7684219.32738376, 8053662.2791931868},
        {"P2/U", -235767880.44457646, 247103267.94408696},
        {"P3/E", -703136.70824747619, 736942.89611093377},
        {"P3/N", 8142585.2184000052, 8534069.228655909},
        {"P3/U", 814772.25164172344, 853944.64122303757},
        {"P4/E", -703205.03095415758, 737012.81016262359},
        {"P4/N", 8142587.723739502, 8534069.6686033286},
        {"P4/U", 814710.53988936813, 853879.9043542257}}},
      {4125,
       false,
       {{"P1/E", 1660796.5221985962, 1756254.4963775002},
        {"P1/N", 1230348.0765699824, 1301181.0732510706},
        {"P1/U", 149897.56095299201, 158518.26481934478},
        {"P2/E", 0.12691811141858624, 0.20022337148813582},
        {"P2/N", -0.11078518380255475, 0.17477240059712994},
        {"P2/U", 3.2497776175913452e-8, 5.1267815436901725e-8},
        {"P3/E", -15425639.243094732, 16312871.943176545},
        {"P3/N", -1423654.7188112996, 1505538.6922073225},
        {"P3/U", 209284755.85077132, 221322135.42209555}}},
      {462,
       true,
       {{"P0/E", -3093.8881307839949854, 9426.73818305},
        {"P0/N", 2620.1031582046312162, 7967.02483837},
        {"P0/U", -16799475.134712047977, 49969606.3018},
        {"P1/E", -3337.7259856525162982, 10132.7044005},
        {"P1/N", 2489.9744146423447975, 7585.98290546},
        {"P1/U", -16799474.556334011546, 49969606.2224},
        {"P2/E", -129.26071266618627066, 396.920048422},
        {"P2/N", 127.77316087030377656, 332.462095073},
        {"P2/U", 25199212.062593797923, 74954411.7071},
        {"P3/E", -3340.5336028923226237, 10135.0379258},
        {"P3/N", 2490.4102314074205582, 7591.021288},
        {"P3/U", -16799473.775967836381, 49969606.2201},
        {"P4/E", -131.1712296589793259, 397.691354306},
        {"P4/N", 130.46060985608079812, 334.439181395},
        {"P4/U", 25199212.91012842702, 74954411.7208}}},
      {2966,
       false,
       {{"P1/E", -3620965.442365295, 17280523.2897},
        {"P1/N", 8704589.719835274, 41541515.9677},
        {"P1/U", 79247.46591568367, 378193.132983},
        {"P2/E", -3620963.6823051027, 17280523.6574},
        {"P2/N", 8704590.876323514, 41541515.818},
        {"P2/U", 79247.57235037052, 378192.7281},
        {"P3/E", -3621306.8160298485, 17282175.9327},
        {"P3/N", 8704450.651466852, 41540840.896},
        {"P3/U", 78960.402751016, 376824.544553},
        {"P4/E", -3621306.5960456766, 17282174.5607},
        {"P4/N", 8704450.848852435, 41540841.4649},
        {"P4/U", 78960.45787711821, 376824.746807}}},
      {14054,
       false,
       {{"P1/E", 0.946713060161083, 10.7813831856},
        {"P1/N", -0.024155141319641613, 0.528228669517},
        {"P1/U", -0.17842508036215904, 5.64962991186},
        {"P2/E", -0.009539292793415326, 0.00875207286961},
        {"P2/N", 0.0065449434521451366, 0.0060048290016},
        {"P2/U", 8.3113097635418329e-13, 7.62542782445e-13},
        {"P3/E", -0.45423838105830316, 6.53718678845},
        {"P3/N", -0.4460274608844515, 2.20077822875},
        {"P3/U", -3.2123574562935153, 4.70432224255},
        {"P4/E", -0.036984152860952996, 0.0589216903973},
        {"P4/N", -1.9865693215865345, 26.5697059188},
        {"P4/U", -0.10712877678321715, 1.85527925361}}},
  };
  for (const Row& row : rows) {
    const Case network = network_case(row.seed, row.free);
    SCOPED_TRACE(network.name);
    const rank_table::Result result = g3_adjusted(network.document, Adj::svd);
    ASSERT_EQ(result.refusal, "");
    ASSERT_EQ(result.unknowns.size(), row.values.size());
    double largest_sd = 0;
    for (const Value& v : row.values) largest_sd = std::max(largest_sd, v.sd_mm);
    // The variances carry the rounding of the largest one.
    const double sd_rounding = largest_sd * std::sqrt(std::numeric_limits<double>::epsilon());
    for (const Value& v : row.values) {
      const rank_table::Unknown& u = result.unknowns.at(v.key);
      EXPECT_NEAR(u.x, v.x_mm, 1.0) << v.key;
      EXPECT_NEAR(u.sd, v.sd_mm, 0.01 * v.sd_mm + sd_rounding) << v.key;
    }
  }
}

// Networks whose pseudo-inverse keeps one value just above the null share
// (1.01e-10 to 8.1e-10 of the largest singular value of the columns at
// unit length, worked out at 50 digits from the weighted design matrix;
// the other small ones are 1e-18 and below). The solvers dropped it with
// the null motions: each motion alone they move by less than the share,
// their span holds it. Defect one too many at status 0, coordinates
// kilometres off (1059: 220 km). The solver refuses, naming the solvers of
// the design matrix.
TEST(G3RankTableNullShare, NoSolverDropsTheSpanOfAKeptValue) {
  struct Row {
    std::uint64_t seed;
    bool free;
    int defect;  // the pseudo-inverse's
    std::vector<Adj::algorithm> solvers;
  };
  const Row rows[] = {
      {1059, true, 5, {Adj::envelope, Adj::cholesky, Adj::gso}},  // 1.10e-10
      {279, true, 3, {Adj::envelope, Adj::cholesky, Adj::gso}},   // 1.01e-10
      {1146, true, 3, {Adj::envelope, Adj::cholesky}},            // 1.16e-10
      {1218, true, 4, {Adj::cholesky}},                           // 8.13e-10
      {1370, false, 1, {Adj::envelope, Adj::cholesky}},           // 2.75e-10
      {3828, false, 2, {Adj::envelope, Adj::cholesky}},           // 1.18e-10
      {649, false, 1, {Adj::envelope, Adj::cholesky}},            // 1.13e-10
  };
  const std::map<Adj::algorithm, const char*> texts = {
      {Adj::envelope, MatvecText::envelope_undecided_defect},
      {Adj::cholesky, MatvecText::chol_undecided_defect},
      {Adj::gso, MatvecText::gso_undecided_defect},
  };
  for (const Row& row : rows) {
    const Case network = network_case(row.seed, row.free);
    const rank_table::Reference ref = g3_reference(network.document);
    ASSERT_EQ(ref.defect, row.defect) << network.name;
    ASSERT_GT(ref.kept_condition, rank_table::decidable_condition) << network.name;
    for (const Adj::algorithm solver : row.solvers) {
      SCOPED_TRACE(network.name + " " + solver_name(solver));
      const rank_table::Result result = g3_adjusted(network.document, solver);
      EXPECT_EQ(result.refusal, std::string("refused: ") + texts.at(solver));
      rank_table::expect_as_reference(ref, result);
    }
  }
}

// P0, free, is held by a zenith angle and a line of 3 cm alone: its
// motion along the line's normal plane is free, and the constrained points
// do not take it up, so no least norm over them exists. Beside it a value
// of 5e-10 of the largest is kept, which turns the computed null vector
// towards the kept ones by its rounding over that value: its weight on the
// constrained unknowns is that noise, and fixing it there wrote P0 a
// thousand kilometres away at status 0. Every solver refuses.
TEST(G3RankTableNoLeastNorm, EverySolverRefusesAFreePointTheDatumDoesNotHold) {
  const std::string document = R"(<?xml version="1.0" ?>
<zef-kelo-data>
<g3-model>
<point><id>P0</id><x>1854901.315979</x><y>-5787434.290063</y><z>-1930393.574573</z><free><n/><e/><u/></free></point>
<point><id>P1</id><x>1854907.608095</x><y>-5787371.699807</y><z>-1930324.598432</z><constr><n/><e/><u/></constr></point>
<point><id>P2</id><x>1854901.316048</x><y>-5787434.290109</y><z>-1930393.574633</z><constr><n/><e/><u/></constr></point>
<point><id>P3</id><x>1854901.294722</x><y>-5787434.312918</y><z>-1930393.567872</z><constr><n/><e/><u/></constr></point>
<obs><xyz><id>P2</id><x>1854901.327392</x><y>-5787434.290746</y><z>-1930393.570837</z></xyz><cov-mat><dim>3</dim><band>2</band><flt>3.353874e+02</flt><flt>1.080012e+02</flt><flt>-3.602594e+02</flt><flt>3.512502e+02</flt><flt>-2.258495e+02</flt><flt>1.081816e+03</flt></cov-mat></obs>
<obs><xyz><id>P3</id><x>1854901.259714</x><y>-5787434.305707</y><z>-1930393.605817</z></xyz><cov-mat><dim>3</dim><band>2</band><flt>7.936465e+02</flt><flt>-2.978460e+02</flt><flt>-3.343818e+02</flt><flt>2.082525e+02</flt><flt>1.831112e+02</flt><flt>8.305140e+02</flt></cov-mat></obs>
<obs><zenith><from>P0</from><to>P2</to><val>43.05581781</val><variance>1.7736e-01</variance></zenith></obs>
<obs><distance><from>P0</from><to>P3</to><val>0.031738</val><variance>4.4578e-02</variance></distance></obs>
</g3-model>
</zef-kelo-data>
)";
  for (const Adj::algorithm solver : {Adj::envelope, Adj::cholesky, Adj::gso, Adj::svd}) {
    SCOPED_TRACE(solver_name(solver));
    const rank_table::Result result = g3_adjusted(document, solver);
    EXPECT_FALSE(result.refusal.empty()) << "adjusted, defect " << result.defect;
  }
  EXPECT_EQ(g3_adjusted(document, Adj::svd).refusal,
            std::string("refused: ") + MatvecText::svd_min_subset);
}

// An unknown's least norm and standard deviation worked out at 50 digits.
struct FiftyDigitValue {
  const char* key;
  double x, sd;
};

// A result against the 50-digit defect and values: within half a
// millimetre and a per cent.
template <std::size_t count>
void expect_fifty_digit_values(const rank_table::Result& r, int defect,
                               const FiftyDigitValue (&values)[count]) {
  if (!r.refusal.empty()) {
    ADD_FAILURE() << r.refusal;
    return;
  }
  EXPECT_EQ(r.defect, defect);
  for (const FiftyDigitValue& value : values) {
    const auto found = r.unknowns.find(value.key);
    ASSERT_NE(found, r.unknowns.end()) << value.key;
    EXPECT_NEAR(found->second.x, value.x, 0.5) << value.key;
    EXPECT_NEAR(found->second.sd, value.sd, 0.01 * value.sd) << value.key;
  }
}

// P1 tied to the fixed P0 by one zenith angle and to the fixed P2 by a
// vector (defect 4, kept condition 1.2e8): a decomposition that drops the
// decided datum finds a further motion whose ratio ||A v|| / ||S v|| is
// 1.4e-8, just inside √ε but far above rounding. It is a determined
// direction; dropped too, it gave defect 5 at status 0, 1.9 mm off. The
// envelope gives the least norm or refuses, naming svd.
// Networks whose particular solution lies far from the least norm, and
// whose least norm one correction through the design matrix moves by more
// than a unit: the factor's null vectors miss it times a particular
// solution far longer than the least norm (a fixed network, 1531, beside a
// height corrected by 1.3e11 mm; free ones whose least norm reaches 3e8
// mm), or its particular solution does (3743, where one correction of the
// vectors alone moves the least norm by 0.004 mm). A solver wrote each
// once at status 0 off the least norm worked out at 50 digits from the
// weighted design matrix (by 7.3e5 mm on 1531, 1.9 to 7.9 mm on the free
// ones); the corrected least norm, which a second correction leaves within
// 0.1 mm, is that least norm, its standard deviations too (the cofactors
// from the corrected null vectors). Where the second correction still
// moves it (1696), the solver refuses, naming svd. The values below are
// the 50-digit least norm and standard deviations of the unknowns the
// solvers had farthest off; the reference in double, whose kept condition
// is beyond the decidable, does not hold these digits.
TEST(G3RankTableFarParticularSolution, ACorrectedLeastNormIsTheLeastNormOrRefused) {
  struct Row {
    std::uint64_t seed;
    bool free;
    Adj::algorithm solver;
    const char* refusal;  // or the 50-digit defect and values
    int defect;
    FiftyDigitValue values[2];
  };
  const Row rows[] = {
      {1531,
       false,
       Adj::cholesky,
       nullptr,
       3,
       {{"P3/N", 23.66220213741145, 29.281686}, {"P5/N", -472.2526866176862, 622.36189}}},
      {175,
       true,
       Adj::cholesky,
       nullptr,
       7,
       {{"P0/N", 7846218.707397031, 67580519.0}, {"P3/U", -1.148657336727954, 9.8935166}}},
      {1645,
       true,
       Adj::envelope,
       nullptr,
       4,
       {{"P2/E", -10235025.70036966, 8167661.9}, {"P1/U", 0.7134939653023898, 4.0692715}}},
      {4560,
       true,
       Adj::gso,
       nullptr,
       3,
       {{"P0/U", 29198129.70798335, 41402177.0}, {"P2/U", -14606823.91875802, 20712097.0}}},
      {3743,
       true,
       Adj::cholesky,
       nullptr,
       3,
       {{"P2/U", -71460215.82519292, 5.5231463e+8}, {"P4/N", -12.8413492637758, 28.798677}}},
      {1696, true, Adj::envelope, MatvecText::envelope_least_norm_lost_digits, 0, {}},
  };
  for (const Row& row : rows) {
    const Case network = network_case(row.seed, row.free);
    SCOPED_TRACE(network.name + " " + solver_name(row.solver));
    const rank_table::Result r = g3_adjusted(network.document, row.solver);
    if (row.refusal) {
      EXPECT_NE(r.refusal.find(row.refusal), std::string::npos) << r.refusal;
      continue;
    }
    expect_fifty_digit_values(r, row.defect, row.values);
  }
}

// A fixed network (13177: P1 and P2 0.14 m apart, held by azimuths and a
// distance, P3 by a vector from P0 and a distance from P2; defect 1, kept
// condition 1.3e11 in the unknowns' own units) whose least motion of the
// design matrix is 1.6e-12 of its largest singular value, beside one kept
// at 7.7e-12. Gram-Schmidt's null vector, the motion that leaves P2/E's
// column its remainder, is not the singular vector that the pseudo-inverse
// leaves out: the two part by 0.16 %, the least norm of 2,200 km by 100 m
// and the standard deviations by 4.5 %, which gso wrote at status 0. gso
// refuses, naming svd; svd gives the least norm worked out at 50 digits.
TEST(G3RankTableRemainderOfADependentColumn, GsoRefusesANullVectorOffThePseudoInverses) {
  const Case network = network_case(13177, false);
  const rank_table::Result gso = g3_adjusted(network.document, Adj::gso);
  EXPECT_EQ(gso.refusal, std::string("refused: ") + MatvecText::gso_lost_digits);
  const FiftyDigitValue values[] = {{"P2/E", -37906.59246462524262, 174546.01069998264572},
                                    {"P3/U", 44.741299794616591208, 54.959992571195505803}};
  expect_fifty_digit_values(g3_adjusted(network.document, Adj::svd), 1, values);
}

// A factor of the normal equations that shows no weak pivot may still drop
// a motion that the design matrix moves: the free network of seed 11400 (a
// vector of 12 cm between P0 and P1 whose covariance is nearly singular,
// P2 2.7 km away held by two azimuths and a distance) keeps a direction at
// a condition of 2.4e6 of the columns at unit length, which the normal
// equations square beyond their digits; so do a free network of four
// points (5.2e6) and a fixed one of five (5.2e7). The design matrix's null
// space on the span of the factor's proposals decides the defect, and the
// decomposition that drops that datum gives the least norm. In the fixed
// network of six points (kept condition 2.0e5) weak pivots leave the
// factor's proposals in doubt, and the search settles the one null motion
// at 2.9e-11 of the largest singular value (1.4e-11 at 50 digits): above
// rounding, below the share at which a singular value decomposition counts
// it null, as the datum then does too. The values are
// the least norm and standard deviations worked out at 50 digits (mpmath)
// from the weighted design matrix, in millimetres.
TEST(G3RankTableDroppedDeterminedMotion, EverySolverGivesTheLeastNorm) {
  struct Row {
    std::uint64_t seed;
    bool free;
    int defect;
    FiftyDigitValue values[3];
  };
  const Row rows[] = {
      {11400,
       true,
       3,
       {{"P0/N", -119685.03955128154, 146477.672227},
        {"P1/E", -50651.311693048196, 61996.0441044},
        {"P2/U", -4901424.5564923674, 5998676.54557}}},
      {4961,
       true,
       4,
       {{"P0/E", -23786.870933620919, 24682.355507},
        {"P2/E", 2750.7793977661767, 2854.5483453},
        {"P3/U", 3434775.4457398407, 3564194.01254}}},
      {6430,
       false,
       4,
       {{"P1/E", 566981.82332738499, 597960.925315},
        {"P2/N", 2437793.0055650699, 2571084.80712},
        {"P4/U", -120564.98327997331, 127158.997769}}},
      {11223,
       false,
       1,
       {{"P1/U", -0.088057296431858555, 0.112614104364},
        {"P3/N", 105.58757839027242, 92.7808167961},
        {"P5/E", -103.10075905773382, 54.2058551785}}},
  };
  for (const Row& row : rows) {
    const Case network = network_case(row.seed, row.free);
    for (const Adj::algorithm solver : {Adj::envelope, Adj::cholesky, Adj::gso, Adj::svd}) {
      SCOPED_TRACE(network.name + " " + solver_name(solver));
      expect_fifty_digit_values(g3_adjusted(network.document, solver), row.defect, row.values);
    }
  }
}

TEST(G3RankTableNearTheNullShare, TheEnvelopeDropsNoMotionAboveRounding) {
  const std::string document = R"(<?xml version="1.0" ?>
<zef-kelo-data>
<g3-model>
<point><id>P0</id><x>4450580.788015</x><y>-1442796.154780</y><z>-4321384.731112</z><constr><n/><e/><u/></constr></point>
<point><id>P1</id><x>4450580.787971</x><y>-1442796.154764</y><z>-4321384.731138</z><free><n/><e/><u/></free></point>
<point><id>P2</id><x>4450128.922029</x><y>-1442596.019376</y><z>-4321518.887910</z><constr><n/><e/><u/></constr></point>
<obs><distance><from>P0</from><to>P2</to><val>512.086207</val><variance>3.0054e+01</variance></distance></obs>
<obs><vector><from>P1</from><to>P2</to><dx>-451.867136</dx><dy>200.134509</dy><dz>-134.154818</dz></vector><cov-mat><dim>3</dim><band>2</band><flt>2.786864e+00</flt><flt>-7.788548e-01</flt><flt>2.855429e-01</flt><flt>1.881062e+00</flt><flt>-5.650506e-01</flt><flt>1.485614e+00</flt></cov-mat></obs>
<obs><zenith><from>P1</from><to>P0</to><val>78.69278921</val><variance>1.6265e-02</variance></zenith></obs>
</g3-model>
</zef-kelo-data>
)";
  const rank_table::Reference ref = g3_reference(document);
  ASSERT_EQ(ref.defect, 4);
  ASSERT_GT(ref.kept_condition, rank_table::decidable_condition);
  const rank_table::Result result = g3_adjusted(document, Adj::envelope);
  if (!result.refusal.empty()) {
    EXPECT_NE(result.refusal.find("\"svd\""), std::string::npos) << result.refusal;
    return;
  }
  rank_table::expect_as_reference(ref, result);
}

// Networks whose factor of the normal equations drops a motion that the
// design matrix moves clearly above its rounding (1.6e-9 to 7.3e-9 of the
// columns' scale; kept conditions 3.1e8 to 1.4e9), where svd keeps it; and
// beside them networks whose null vectors settle at 3.5e-12 to 1.5e-10,
// the rounding of geocentric coordinates (kept conditions 5 to 2.5e4),
// which the normal equations adjust right and must go on adjusting. gso
// and svd decide on the design matrix by tolerances of their own.
std::vector<Case> dropped_motion_cases() {
  const std::pair<std::uint64_t, bool> seeds[] = {
      {1145, false}, {1126, false}, {1267, false}, {1287, false}, {1121, false},
      {1220, false}, {1143, true},  {1101, true},  {1260, true},
  };
  std::vector<Case> cases;
  for (const auto& [seed, free] : seeds) cases.push_back(network_case(seed, free));
  return cases;
}

const std::map<std::string, const char*>& dropped_motion_failing_until_fixed() {
  static const std::map<std::string, const char*> failing = {};
  return failing;
}

class G3DroppedMotion : public testing::TestWithParam<Case> {};

TEST_P(G3DroppedMotion, TheNormalEquationsGiveThePseudoInverseOrRefuse) {
  expect_solvers_as_reference(GetParam(), {Adj::envelope, Adj::cholesky},
                              dropped_motion_failing_until_fixed());
}

INSTANTIATE_TEST_SUITE_P(Random, G3RankTable, testing::ValuesIn(random_cases()), case_name);
INSTANTIATE_TEST_SUITE_P(Seeded, G3DroppedMotion, testing::ValuesIn(dropped_motion_cases()),
                         case_name);
INSTANTIATE_TEST_SUITE_P(Seeded, G3RankTable, testing::ValuesIn(seeded_cases()), case_name);
INSTANTIATE_TEST_SUITE_P(NullSpaceGradedByUnits, G3RankTable,
                         testing::ValuesIn(graded_null_space_cases()), case_name);

}  // namespace
}  // namespace ZEF_kelo
