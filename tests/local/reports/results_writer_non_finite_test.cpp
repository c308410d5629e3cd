// A results document carries finite numbers only: the writer refuses one that
// is not, naming the observation or point it belongs to.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>

#include "local/kelo_language.h"
#include "local/local_network.h"
#include "local/reports/local_network_xml.h"
#include "numerics/core/exception.h"
#include "numerics/core/matvec_texts.h"
#include "tests/local/qdf_test_support.h"

namespace ZEF_kelo {
namespace {

// Found by fuzzing: a distance of 84,815 km with the others under 1 km
// conditions the normal equations so badly that rounding left a pivot of
// the envelope solver below zero beyond its tolerance; kept, it made the
// cofactors of two adjusted observations negative, and their check value
// (100 |1 - sqrt q|) not a number, which the writer refused. A pivot below
// zero is now the rounding of a zero one: every solver finds the same
// defect and the document holds finite numbers.
const char* const ill_conditioned =
    R"(<kelo-local xmlns="http://www.zef-kelo.org/software/kelo/kelo-local">
<network axes-xy="ne" angles="left-handed">
<parameters sigma-apr="05" conf-pr="0.95" tol-abs="1000" sigma-act="aposteriori"/>
<points-observations distance-stdev="2" direction-stdev="8">

<point id="1" x="4999.977" y="4999.987" adj="XY"/>
<point id="2" x="5000.054" y="5800.015" adj="XY"/>
<point id="3" x="5700.014" y="5400.001" adj="XY"/>
<point id="4" x="5599.989" y="6299.994" adj="xy"/>
<point id="5" x="4400.000" y="5599.983" adj="xy"/>

<obs from="1" orientation="3.600381577">
  <direction to="2" val="270.79012"/>
  <direction to="6" val="203.83900"/>
  <direction to="5" val="320.78926"/>
  <distance to="2" val="799.9975"/>
  <distance to="3" val="806.2238"/>
  <distance to="5" val="84815271"/>
</obs>
<obs from="2" orientation="+.277706640">
  <direction to="1" val="364.09258"/>
  <direction to="3" val="30.96287"/>
  <direction to="4" val="108.24106"/>
  <direction to="0" val="284.49582"/>
  <distance to="3" val="806.2230"/>
  <distance to="4" val="781.0287"/>
  <distance to="5" val="632.4554"/>
</obs>
<obs from="3" orientation="1.788131235">
  <direction to="," val="119.21244"/>
  <direction to="2" val="53.11280"/>
  <direction to="4" val="393.20657"/>
  <distance to="4" val="905.5390"/>
</obs>
<obs from="4" orientation="0.370435243">
  <direction to="2" val="220.64669"/>
  <direction to="3" val="283.46247"/>
</obs>
<obs from="5" orientation="1.555760664">
  <direction to="1" val="251.95509"/>
  <direction to="*" val="321.43811"/>
</obs>

</points-observations>
</network>
</kelo-local>
)";

// The network read, adjusted once with `solver` and refined: its second
// adjustment is the one written.
void read_and_refine(local::LocalNetwork& network, const char* solver) {
  qdf_test::read(network, ill_conditioned);
  network.set_algorithm(solver);
  network.m_0();
  network.refine_approx();
}

// The solvers of the normal equations and the Gram-Schmidt array refuse
// the refined network (see below).
TEST(ResultsWriterNonFinite, IllConditionedNetworkIsWrittenWithFiniteNumbers) {
  local::set_kelo_language(local::en);
  for (const char* solver : {"svd"}) {
    SCOPED_TRACE(solver);
    local::LocalNetwork network;
    read_and_refine(network, solver);
    std::ostringstream document;
    EXPECT_NO_THROW(LocalNetworkXML(&network).write(document));
    EXPECT_EQ(network.null_space(), 3);
    for (const char* text : {"nan", "inf"})
      EXPECT_EQ(document.str().find(text), std::string::npos) << text;
    EXPECT_NE(document.str().find("</kelo-local-adjustment>"), std::string::npos);
  }
}

// Refined, the network puts point 5 some 9e10 m out, and a least norm
// of the second adjustment formed from a particular solution and null
// vectors that the normal equations (or the Gram-Schmidt array) hold only
// so far lies off the least norm worked out at 50 digits from the same
// linearization: cholesky 56 mm at 5/X and 63 mm at 4/Y, the envelope
// 1071 mm at 5/X and 479 units at the orientation 3/R, gso 3.3 mm at 5/X.
// Each refuses and names svd.
TEST(ResultsWriterNonFinite, TheSolversRefuseTheRefinedNetworkTheyCannotCarry) {
  local::set_kelo_language(local::en);
  const std::pair<const char*, const char*> rows[] = {
      {"cholesky", MatvecText::chol_lost_digits},
      {"envelope", MatvecText::envelope_least_norm_lost_digits},
      {"gso", MatvecText::gso_lost_digits},
  };
  for (const auto& [solver, text] : rows) {
    SCOPED_TRACE(solver);
    local::LocalNetwork network;
    read_and_refine(network, solver);
    std::ostringstream document;
    try {
      LocalNetworkXML(&network).write(document);
      ADD_FAILURE() << "written";
    } catch (const Exception::matvec& e) {
      EXPECT_NE(std::string(e.what()).find(text), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace ZEF_kelo
