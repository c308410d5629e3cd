// The refusals of the solvers on g3 networks that they cannot adjust, each
// text byte for byte and each true of its network: the reference is the
// pseudo-inverse of the weighted design matrix worked out in the test.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "g3/model.h"
#include "numerics/lsq/adj.h"
#include "numerics/sparse/integer_list.h"
#include "tests/data/g3_short_line_azimuths.h"
#include "tests/g3/data_test_support.h"
#include "tests/g3/rank_support.h"
#include "tests/numerics/pseudo_inverse.h"

namespace {

using namespace ZEF_kelo;
namespace dr = ZEF_kelo::dense_reference;

// P0 and P1 constrained and tied by a vector, P2 free and tied to P1 by a
// distance alone: 9 unknowns, 4 rows, defect 5. P2 turns freely about P1
// (two motions) while the datum P0, P1 stays: no least norm over the datum
// holds it, a true null motion without weight on the minimum-norm unknowns.
const char* const free_point_turns = R"(<?xml version="1.0" ?>
<zef-kelo-data>
<g3-model>
<point><id>P0</id><x>-88159.103081</x><y>-2670109.197804</y><z>-5772547.815318</z><constr><n/><e/><u/></constr></point>
<point><id>P1</id><x>-88059.103081</x><y>-2670059.197804</y><z>-5772567.815318</z><constr><n/><e/><u/></constr></point>
<point><id>P2</id><x>-88029.103081</x><y>-2670099.197804</y><z>-5772557.815318</z><free><n/><e/><u/></free></point>
<obs><vector><from>P0</from><to>P1</to><dx>100.000000</dx><dy>50.000000</dy><dz>-20.000000</dz></vector><cov-mat><dim>3</dim><band>2</band><flt>1.0</flt><flt>0</flt><flt>0</flt><flt>1.0</flt><flt>0</flt><flt>1.0</flt></cov-mat></obs>
<obs><distance><from>P1</from><to>P2</to><val>50.990195</val><variance>1.0</variance></distance></obs>
</g3-model>
</zef-kelo-data>
)";

// P0 fixed, P1-P3 free, P4 constrained; the design matrix leaves a defect
// of 2 at a kept condition of 7.5e8. The normal equations square that
// condition: their factor proposes a third dependence, a direction that the
// design matrix moves by some 1e-9 of its columns' scale (a true null vector
// stays below 1e-15).
const char* const undecided_beside_datum = R"(<?xml version="1.0" ?>
<zef-kelo-data>
<g3-model>
<point><id>P0</id><x>-4777914.507080</x><y>-4184991.781903</y><z>587009.390005</z><fixed><n/><e/><u/></fixed></point>
<point><id>P1</id><x>-4777914.509608</x><y>-4184991.793914</y><z>587009.378103</z><free><n/><e/><u/></free></point>
<point><id>P2</id><x>-4779411.585560</x><y>-4184603.254529</y><z>586231.324742</z><free><n/><e/><u/></free></point>
<point><id>P3</id><x>-4779417.845852</x><y>-4184630.708277</y><z>586241.855561</z><free><n/><e/><u/></free></point>
<point><id>P4</id><x>-4779385.920635</x><y>-4184623.593450</y><z>586234.879083</z><constr><n/><e/><u/></constr></point>
<obs><azimuth><from>P0</from><to>P2</to><val>262.46765442</val><variance>2.4175e+01</variance></azimuth></obs>
<obs><zenith><from>P3</from><to>P2</to><val>157.71309401</val><variance>1.0205e+03</variance></zenith></obs>
<obs><distance><from>P2</from><to>P3</to><val>30.063204</val><variance>2.5773e-03</variance></distance></obs>
<obs><distance><from>P1</from><to>P0</to><val>0.018508</val><variance>2.6901e+01</variance></distance></obs>
<obs><azimuth><from>P1</from><to>P4</to><val>261.85720603</val><variance>2.0776e+02</variance></azimuth></obs>
<obs><distance><from>P3</from><to>P2</to><val>30.063313</val><variance>8.3757e-03</variance></distance></obs>
<obs><vector><from>P1</from><to>P4</to><dx>-1471.272226</dx><dy>368.243653</dy><dz>-774.619605</dz></vector><cov-mat><dim>3</dim><band>2</band><flt>2.142185e+04</flt><flt>5.273065e+03</flt><flt>-1.402064e+04</flt><flt>1.435145e+03</flt><flt>-3.612672e+03</flt><flt>9.639191e+03</flt></cov-mat></obs>
<obs><azimuth><from>P2</from><to>P0</to><val>62.46611033</val><variance>1.0545e-01</variance></azimuth></obs>
<obs><vector><from>P3</from><to>P2</to><dx>6.264101</dx><dy>27.453880</dy><dz>-10.539805</dz></vector><cov-mat><dim>3</dim><band>2</band><flt>7.489788e+01</flt><flt>-1.734618e+01</flt><flt>-1.346275e+01</flt><flt>4.554636e+01</flt><flt>-3.426126e+01</flt><flt>9.285452e+01</flt></cov-mat></obs>
<obs><azimuth><from>P3</from><to>P1</to><val>62.37496525</val><variance>3.4698e+02</variance></azimuth></obs>
</g3-model>
</zef-kelo-data>
)";

// P0, P1 constrained 0.09 mm apart, P2 and P3 free; defect 4 at a kept
// condition of 5.1e8, and P2, P3 turn without the datum. The factor of the
// normal equations proposes a fifth dependence that the design matrix moves.
const char* const undecided_beside_free_points = R"(<?xml version="1.0" ?>
<zef-kelo-data>
<g3-model>
<point><id>P0</id><x>-4885463.753541</x><y>4096341.081234</y><z>-189158.379157</z><constr><n/><e/><u/></constr></point>
<point><id>P1</id><x>-4885463.753514</x><y>4096341.081218</y><z>-189158.379210</z><constr><n/><e/><u/></constr></point>
<point><id>P2</id><x>-4885463.753579</x><y>4096341.081208</y><z>-189158.379146</z><free><n/><e/><u/></free></point>
<point><id>P3</id><x>-4885463.481128</x><y>4096340.999451</y><z>-189158.455637</z><free><n/><e/><u/></free></point>
<obs><zenith><from>P3</from><to>P1</to><val>31.63790959</val><variance>3.2586e-01</variance></zenith></obs>
<obs><vector><from>P1</from><to>P0</to><dx>-0.000035</dx><dy>0.000063</dy><dz>0.000058</dz></vector><cov-mat><dim>3</dim><band>2</band><flt>1.498082e-03</flt><flt>2.039863e-04</flt><flt>-5.704882e-04</flt><flt>1.250388e-03</flt><flt>1.633674e-05</flt><flt>2.397646e-04</flt></cov-mat></obs>
<obs><zenith><from>P1</from><to>P2</to><val>70.15616215</val><variance>2.0285e+00</variance></zenith></obs>
<obs><vector><from>P2</from><to>P3</to><dx>0.264871</dx><dy>-0.097580</dy><dz>-0.094118</dz></vector><cov-mat><dim>3</dim><band>2</band><flt>4.481200e+03</flt><flt>4.430055e+03</flt><flt>4.575574e+03</flt><flt>1.069115e+04</flt><flt>2.976499e+03</flt><flt>8.732326e+03</flt></cov-mat></obs>
</g3-model>
</zef-kelo-data>
)";

// P3 constrained and P4 free, each observed by its coordinates; P2 free,
// 18 mm from P4, tied to P3 by two azimuths and a distance of 17.6 km; P0
// and P1 unobserved. The design matrix determines every unknown (defect 0,
// kept condition 2.7e8), yet the normal equations propose a dependence:
// the text names svd, which adjusts it.
const char* const undecided_without_defect = R"(<?xml version="1.0" ?>
<zef-kelo-data>
<g3-model>
<point><id>P0</id><x>2375200.231153</x><y>3098975.702781</y><z>5027617.175308</z><constr><n/><e/><u/></constr></point>
<point><id>P1</id><x>2375258.323028</x><y>3098989.947592</y><z>5027242.261339</z><free><n/><e/><u/></free></point>
<point><id>P2</id><x>2374569.276376</x><y>3097859.434837</y><z>5028070.549259</z><free><n/><e/><u/></free></point>
<point><id>P3</id><x>2365965.206454</x><y>3113188.471816</y><z>5028400.389058</z><constr><n/><e/><u/></constr></point>
<point><id>P4</id><x>2374569.263269</x><y>3097859.438529</y><z>5028070.537271</z><free><n/><e/><u/></free></point>
<obs><azimuth><from>P3</from><to>P2</to><val>320.34737919</val><variance>1.9593e-01</variance></azimuth></obs>
<obs><azimuth><from>P2</from><to>P3</to><val>120.13843209</val><variance>8.1951e+03</variance></azimuth></obs>
<obs><xyz><id>P3</id><x>2365965.206549</x><y>3113188.472627</y><z>5028400.383532</z></xyz><cov-mat><dim>3</dim><band>2</band><flt>4.479787e-01</flt><flt>2.329198e-03</flt><flt>-5.690669e-01</flt><flt>2.284179e+00</flt><flt>-2.873562e+00</flt><flt>9.699328e+00</flt></cov-mat></obs>
<obs><distance><from>P3</from><to>P2</to><val>17581.758589</val><variance>6.1864e+00</variance></distance></obs>
<obs><xyz><id>P4</id><x>2374569.259197</x><y>3097859.437391</y><z>5028070.538579</z></xyz><cov-mat><dim>3</dim><band>2</band><flt>8.218013e+00</flt><flt>3.987783e+00</flt><flt>-1.056282e+00</flt><flt>4.222201e+00</flt><flt>-5.236063e-01</flt><flt>2.324845e+00</flt></cov-mat></obs>
</g3-model>
</zef-kelo-data>
)";

// P0 fixed, P1 0.012 mm from it by a vector, P2 17 m off by two azimuths
// (defect 1, kept condition 19), P3 unobserved; no unknown constrained, so
// the least norm runs over all. The columns' lengths span a ratio of 1.2e9
// and the least-norm condition is 4.3e9: the least norm lies below what the
// rounding of the design matrix moves, and Cholesky, whose normal equations
// carried their digits, says so.
const char* const least_norm_below_rounding = kelo_test::g3_short_line_azimuths;

struct Case {
  const char* name;
  const char* document;
  int reference_defect;
  Adj::algorithm algorithm;
  const char* refusal;  // empty: adjusted
};

const Case cases[] = {
    {"free point turns, cholesky", free_point_turns, 5, Adj::cholesky,
     "AdjCholDec::solve() --- bad regularization"},
    {"free point turns, svd", free_point_turns, 5, Adj::svd, "void SVD::min_subset_x()"},
    {"defect undecided beside the datum, cholesky", undecided_beside_datum, 2, Adj::cholesky,
     "AdjCholDec::solve() --- the normal equations cannot decide which unknowns the observations "
     "leave undetermined; the svd solver works on the design matrix"},
    {"defect undecided beside free points, cholesky", undecided_beside_free_points, 4,
     Adj::cholesky,
     "AdjCholDec::solve() --- the normal equations cannot decide which unknowns the observations "
     "leave undetermined; the svd solver works on the design matrix"},
    {"free points turn, svd", undecided_beside_free_points, 4, Adj::svd,
     "void SVD::min_subset_x()"},
    {"defect undecided without a defect, cholesky", undecided_without_defect, 0, Adj::cholesky,
     "AdjCholDec::solve() --- the normal equations cannot decide which unknowns the observations "
     "leave undetermined; the svd solver works on the design matrix"},
    {"no defect, svd", undecided_without_defect, 0, Adj::svd, ""},
    {"least norm below rounding, cholesky", least_norm_below_rounding, 1, Adj::cholesky,
     "AdjCholDec::solve() --- the rounding of the design matrix may move the least norm by more "
     "than a unit of an unknown; no solver in double precision can promise its digits"},
};

int reference_defect(const std::string& document) {
  data_test::Items items;
  g3::Model& model = g3_test::model_of(items, document);
  model.update_linearization();
  const AdjInputData& input = *model.adj_input();
  dr::Vector bw;
  const dr::Matrix Aw = g3_test::weighted_design(input, bw);
  std::vector<bool> datum(static_cast<std::size_t>(input.mat()->columns()), false);
  if (input.minx() != nullptr)
    for (const int* u = input.minx()->begin(); u != input.minx()->end(); ++u)
      datum[static_cast<std::size_t>(*u - 1)] = true;
  return dr::pseudo_inverse(Aw, bw, datum).defect;
}

TEST(G3RefusalTexts, EachSolverSaysWhatIsTrueOfTheNetwork) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(reference_defect(c.document), c.reference_defect);
    data_test::Items items;
    g3::Model& model = g3_test::model_of(items, c.document);
    model.adj->set_algorithm(c.algorithm);
    std::ostringstream out;
    std::string refusal;
    try {
      model.write_xml_adjustment_results(out);
    } catch (const std::exception& e) {
      refusal = e.what();
    }
    EXPECT_EQ(refusal, c.refusal);
  }
}

}  // namespace
