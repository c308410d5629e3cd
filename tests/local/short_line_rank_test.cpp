// A free network with a short line: a point E 0.1 mm to 10 cm from a grid
// point, tied to it by a distance of 0.05 mm and directions of 1 cc, beside
// the grid's lines of some 300 m. The design matrix has the defect of the
// datum alone (two shifts and a rotation) at a condition of some 1e3 to
// 5e5, squared in the normal equations. Every solver finds that defect and
// the standard deviations of the least norm over the grid's points, both
// worked out in the test from the singular values of the weighted design
// matrix with its columns scaled (one-sided Jacobi).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "local/approx/acord2.h"
#include "local/local_network_errors.h"
#include "numerics/core/matvec_texts.h"
#include "numerics/lsq/adj_envelope.h"
#include "tests/numerics/expect_matvec.h"
#include "tests/data/noisy_networks.h"
#include "tests/local/qdf_test_support.h"
#include "tests/local/rank_networks.h"
#include "tests/local/weighted_design.h"
#include "tests/numerics/pseudo_inverse.h"

namespace {

using namespace ZEF_kelo;
using namespace ZEF_kelo::local;
using dense_reference::Matrix;
using dense_reference::Vector;
using kelo_test::grid_with_short_line;
using kelo_test::NoisyNetwork;

// The reference of the shared pseudo-inverse of the weighted design: its
// defect and each unknown's standard deviation m0 sqrt(Q(i, i)) of the
// least norm over the constrained coordinates.
struct PseudoInverse {
  int defect = 0;
  std::vector<double> sd;
};

PseudoInverse pseudo_inverse(LocalNetwork& net) {
  const kelo_test::WeightedDesign d = kelo_test::weighted_design(net);
  const dense_reference::PseudoInverse p = dense_reference::pseudo_inverse(d.Aw, d.bw, d.datum);
  PseudoInverse reference;
  reference.defect = p.defect;
  for (std::size_t i = 0; i < p.Q.size(); ++i)
    reference.sd.push_back(net.m_0() * std::sqrt(p.Q[i][i]));
  return reference;
}

// Every solver on the document: the defect of the datum alone, no point set
// aside, and the standard deviations of the pseudo-inverse to 1e-3 (the
// normal equations square a condition of up to 5e5, and the design matrix
// corrects what they lose).
void expect_pseudo_inverse_from_every_solver(const std::string& document) {
  for (const std::string solver : {"envelope", "cholesky", "gso", "svd"}) {
    SCOPED_TRACE(solver);
    LocalNetwork net;
    qdf_test::read(net, document);
    Acord2(net.points, net.observations).execute();
    net.set_algorithm(solver.c_str());
    const PseudoInverse reference = pseudo_inverse(net);
    ASSERT_EQ(reference.defect, 3);
    EXPECT_EQ(net.null_space(), 3);
    EXPECT_TRUE(net.removed_points.empty());
    ASSERT_EQ(static_cast<std::size_t>(net.sum_unknowns()), reference.sd.size());
    for (int i = 1; i <= net.sum_unknowns(); ++i) {
      const double sd = reference.sd[static_cast<std::size_t>(i - 1)];
      EXPECT_NEAR(net.unknown_stdev(i), sd, 1e-3 * sd) << "unknown " << i;
    }
  }
}

TEST(ShortLineRank, AFreeGridWithAShortLineKeepsTheDefectOfItsDatum) {
  set_kelo_language(en);
  const struct Case {
    int n;
    double offset_m;
  } cases[] = {{3, 1e-4}, {3, 1e-3}, {3, 1e-2}, {3, 1e-1},
               {5, 1e-4}, {5, 1e-3}, {5, 1e-2}, {5, 1e-1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.n) + " x " + std::to_string(c.n) + ", E at " +
                 std::to_string(c.offset_m * 1000) + " mm");
    expect_pseudo_inverse_from_every_solver(grid_with_short_line(c.n, c.offset_m));
  }
}

// A 3 x 3 grid of lines near 300 m turned by 2.5 rad, E 0.1 m from G1: a
// pivot of the rotation kept its rounding just above the share that
// proposes a dependence, and the decomposition kept the defect at 2.
const char* const turned_grid_with_decimetre_line = R"(<?xml version="1.0"?>
<kelo-local>
<network axes-xy="ne" angles="left-handed">
<parameters angular="400"/>
<points-observations distance-stdev="2.0 2.0 1.0" direction-stdev="10">
<point id="G1" x="11.002209892" y="19.816426347" adj="XY"/>
<point id="G2" x="-237.047842426" y="146.010975804" adj="XY"/>
<point id="G3" x="-476.483938111" y="380.609249484" adj="XY"/>
<point id="G4" x="-190.575417517" y="-212.354451545" adj="XY"/>
<point id="G5" x="-444.947421469" y="-76.316248934" adj="XY"/>
<point id="G6" x="-646.031635964" y="99.676076939" adj="XY"/>
<point id="G7" x="-391.449378810" y="-487.983423888" adj="XY"/>
<point id="G8" x="-582.465181319" y="-314.508016043" adj="XY"/>
<point id="G9" x="-826.429107103" y="-109.046193884" adj="XY"/>
<point id="E" x="11.102113564" y="19.820814546" adj="XY"/>
<obs from="G1">
  <direction to="G2" val="370.523787795287" stdev="2.70257"/>
  <direction to="G4" val="54.967494045306" stdev="2.70257"/>
  <direction to="G5" val="13.712751770371" stdev="2.70257"/>
  <direction to="E" val="203.279152840294" stdev="1"/>
  <distance to="G2" val="278.304369022636" stdev="2.55661"/>
  <distance to="G4" val="307.468593157617" stdev="2.61494"/>
  <distance to="E" val="0.100022672058" stdev="0.05"/>
</obs>
<obs from="G2">
  <direction to="G1" val="115.317307092037" stdev="6.64575"/>
  <direction to="G3" val="295.925896891725" stdev="6.64575"/>
  <direction to="G4" val="53.486775277112" stdev="6.64575"/>
  <direction to="G5" val="397.410127872929" stdev="6.64575"/>
  <direction to="G6" val="352.458611035464" stdev="6.64575"/>
  <distance to="G3" val="335.213180004414" stdev="2.67042"/>
  <distance to="G5" val="304.384087073053" stdev="2.60877"/>
</obs>
<obs from="G3">
  <direction to="G2" val="202.736393584296" stdev="5.09469"/>
  <direction to="G5" val="156.474599646002" stdev="5.09469"/>
  <direction to="G6" val="117.518140349937" stdev="5.09469"/>
  <distance to="G6" val="328.132638489360" stdev="2.65626"/>
</obs>
<obs from="G4">
  <direction to="G1" val="320.472956310348" stdev="2.64555"/>
  <direction to="G2" val="374.199865216345" stdev="2.64555"/>
  <direction to="G5" val="34.725675821435" stdev="2.64555"/>
  <direction to="G7" val="125.896569461613" stdev="2.64555"/>
  <direction to="G8" val="82.223256398815" stdev="2.64555"/>
  <distance to="G5" val="288.464567085470" stdev="2.57693"/>
  <distance to="G7" val="341.061308024842" stdev="2.68212"/>
</obs>
<obs from="G5">
  <direction to="G1" val="7.910612713205" stdev="9.15132"/>
  <direction to="G2" val="46.816112055049" stdev="9.15132"/>
  <direction to="G3" val="99.068429562861" stdev="9.15132"/>
  <direction to="G4" val="363.415681179791" stdev="9.15132"/>
  <direction to="G6" val="148.911048469326" stdev="9.15132"/>
  <direction to="G7" val="302.908308061708" stdev="9.15132"/>
  <direction to="G8" val="261.349329036780" stdev="9.15132"/>
  <direction to="G9" val="200.132276175507" stdev="9.15132"/>
  <distance to="G6" val="267.222268194383" stdev="2.53445"/>
  <distance to="G8" val="275.039299147101" stdev="2.55008"/>
</obs>
<obs from="G6">
  <direction to="G2" val="192.796089420040" stdev="7.9617"/>
  <direction to="G3" val="251.046473047388" stdev="7.9617"/>
  <direction to="G5" val="139.844690274872" stdev="7.9617"/>
  <direction to="G8" val="95.309079152479" stdev="7.9617"/>
  <direction to="G9" val="40.240400354211" stdev="7.9617"/>
  <distance to="G9" val="275.876115243480" stdev="2.55175"/>
</obs>
<obs from="G7">
  <direction to="G4" val="253.614113309657" stdev="2.97296"/>
  <direction to="G5" val="301.934112109496" stdev="2.97296"/>
  <direction to="G8" val="346.768793355950" stdev="2.97296"/>
  <distance to="G8" val="258.033139273787" stdev="2.51606"/>
</obs>
<obs from="G8">
  <direction to="G4" val="386.616934735519" stdev="7.54845"/>
  <direction to="G5" val="37.048012975827" stdev="7.54845"/>
  <direction to="G6" val="80.076352001661" stdev="7.54845"/>
  <direction to="G7" val="323.441111241169" stdev="7.54845"/>
  <direction to="G9" val="125.821117362272" stdev="7.54845"/>
  <distance to="G9" val="318.950826064000" stdev="2.63791"/>
</obs>
<obs from="G9">
  <direction to="G5" val="87.373749685399" stdev="2.71576"/>
  <direction to="G6" val="136.550756617342" stdev="2.71576"/>
  <direction to="G8" val="37.365672224748" stdev="2.71576"/>
</obs>
<obs from="E">
  <direction to="G1" val="4.081118082483" stdev="1"/>
  <direction to="G2" val="371.337076102152" stdev="1"/>
  <direction to="G4" val="55.754323004360" stdev="1"/>
</obs>
</points-observations>
</network>
</kelo-local>
)";

TEST(ShortLineRank, ATurnedGridWithADecimetreLineKeepsTheDefectOfItsDatum) {
  set_kelo_language(en);
  expect_pseudo_inverse_from_every_solver(turned_grid_with_decimetre_line);
}

// A free 5 x 5 grid with E 0.04 mm from point 1: the envelope's factor
// keeps no digit of its weakest direction (the normal equations square the
// condition of the design matrix), while the datum (defect 3) stands. It
// refuses with its own text, which the network turns into its own, naming
// svd and not gso, which carries the digits of some such networks and not
// of others. What the text claims holds: svd gives the defect and the
// standard deviations of the pseudo-inverse.
TEST(ShortLineRank, WhereTheNormalEquationsLoseTheCofactorsTheRefusalNamesSvd) {
  set_kelo_language(en);
  const std::string document = grid_with_short_line(5, 4e-5);
  LocalNetwork net;
  qdf_test::read(net, document);
  Acord2(net.points, net.observations).execute();
  net.set_algorithm("envelope");
  try {
    net.null_space();
    ADD_FAILURE() << "the envelope adjusted the network";
  } catch (const Exception::string& e) {
    EXPECT_STREQ(e.what(),
                 "the normal equations cannot carry the digits of the cofactors, although the "
                 "design matrix determines every point; the singular value solver carries them "
                 "(algorithm \"svd\")");
    EXPECT_STREQ(network_normal_equations_lost_digits, e.what());
  }
  EXPECT_TRUE(net.removed_points.empty());

  // The solver's own text, on the equations the network handed over.
  const AdjInputData* input = net.getAdjInputData();
  ASSERT_NE(input, nullptr);
  std::vector<int> datum;
  const std::vector<bool> held = kelo_test::weighted_design(net).datum;
  for (std::size_t i = 0; i < held.size(); ++i)
    if (held[i]) datum.push_back(static_cast<int>(i + 1));
  AdjEnvelope<> solver;
  solver.reset(input);
  solver.min_x(static_cast<int>(datum.size()), datum.data());
  expect_matvec([&] { solver.unknowns(); }, Exception::matvec::Singular,
                "AdjEnvelope --- the normal equations cannot carry the digits of the cofactors; "
                "the solver that works on the design matrix carries them (algorithm \"svd\")");

  LocalNetwork by_svd;
  qdf_test::read(by_svd, document);
  Acord2(by_svd.points, by_svd.observations).execute();
  by_svd.set_algorithm("svd");
  const PseudoInverse reference = pseudo_inverse(by_svd);
  ASSERT_EQ(reference.defect, 3);
  EXPECT_EQ(by_svd.null_space(), 3);
  for (int i = 1; i <= by_svd.sum_unknowns(); ++i) {
    const double sd = reference.sd[static_cast<std::size_t>(i - 1)];
    EXPECT_NEAR(by_svd.unknown_stdev(i), sd, 1e-3 * sd) << "unknown " << i;
  }
}

}  // namespace
