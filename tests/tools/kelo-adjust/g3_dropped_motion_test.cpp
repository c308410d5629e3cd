// kelo-adjust on a g3 network in which every coordinate is determined, but
// one motion only by a weak vector beside millions of metres of geocentric
// coordinates: the normal equations take it for a dependence, while the
// design matrix moves it far above its rounding. The solvers of the normal
// equations refuse it, naming svd; the solvers of the design matrix adjust
// it with no defect.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "numerics/core/matvec_texts.h"
#include "tests/tools/kelo-adjust/program_run.h"

namespace {

// P0 fixed. P2 = P0 + the vector P0-P2, P1 = P2 - the vector P1-P2: both
// covariances are positive definite (leading minors 9.7e-4, 6.8e-7, 4.5e-10
// and 3.3e3, 1.8e6, 5.1e9), so each vector alone fixes all three
// coordinates and the defect is 0 whatever the other observations add. The
// vector P1-P2 is the weak one (standard deviations of 29 to 57 mm).
const char* const weakly_held_point = R"(<?xml version="1.0" ?>
<zef-kelo-data>
<g3-model>
<point><id>P0</id><x>-88159.103081</x><y>-2670109.197804</y><z>-5772547.815318</z><fixed><n/><e/><u/></fixed></point>
<point><id>P1</id><x>-67394.330966</x><y>-2688127.413551</y><z>-5783995.310428</z><constr><n/><e/><u/></constr></point>
<point><id>P2</id><x>-67394.331089</x><y>-2688127.413431</y><z>-5783995.310302</z><constr><n/><e/><u/></constr></point>
<obs><vector><from>P1</from><to>P2</to><dx>0.089423</dx><dy>0.012851</dy><dz>-0.060002</dz></vector><cov-mat><dim>3</dim><band>2</band><flt>3.283310e+03</flt><flt>9.433071e+02</flt><flt>5.977270e+02</flt><flt>8.264953e+02</flt><flt>5.474797e+00</flt><flt>2.945819e+03</flt></cov-mat></obs>
<obs><vector><from>P0</from><to>P2</to><dx>20764.771962</dx><dy>-18018.215596</dy><dz>-11447.495022</dz></vector><cov-mat><dim>3</dim><band>2</band><flt>9.717739e-04</flt><flt>-8.141500e-04</flt><flt>1.109425e-03</flt><flt>1.382864e-03</flt><flt>-7.241003e-05</flt><flt>2.977273e-03</flt></cov-mat></obs>
<obs><azimuth><from>P2</from><to>P1</to><val>74.58556733</val><variance>3.3107e+03</variance></azimuth></obs>
<obs><distance><from>P0</from><to>P1</to><val>29780.479797</val><variance>3.2668e-01</variance></distance></obs>
<obs><azimuth><from>P2</from><to>P1</to><val>74.58848277</val><variance>5.2822e-01</variance></azimuth></obs>
</g3-model>
</zef-kelo-data>
)";

TEST(KeloAdjustG3, NormalEquationsRefuseAMotionThatTheDesignMatrixMoves) {
  const struct {
    const char* algorithm;
    const char* refusal;  // nullptr: adjusted with defect 0
  } cases[] = {
      {"envelope", ZEF_kelo::MatvecText::envelope_undecided_defect},
      {"cholesky", ZEF_kelo::MatvecText::chol_undecided_defect},
      {"gso", nullptr},
      {"svd", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.algorithm);
    const kelo_test::ProgramRun run = kelo_test::run_kelo_adjust(
        weakly_held_point, std::string("--algorithm ") + c.algorithm, "", c.algorithm);
    if (c.refusal) {
      EXPECT_EQ(run.status, 1);
      EXPECT_NE(run.errors.find(std::string("adjustment: ") + c.refusal + "\n"), std::string::npos)
          << run.errors;
      continue;
    }
    EXPECT_EQ(run.status, 0) << run.errors;
    const std::size_t defect = run.output.find("<defect>");
    ASSERT_NE(defect, std::string::npos);
    EXPECT_EQ(std::stoi(run.output.substr(defect + 8)), 0);
  }
}

}  // namespace
