// Small g3 models whose weighted design matrices have a condition of 4e4 to
// 1.2e5 and no defect: a short vector weighted far above a long one, so
// that what the normal equations leave of a coordinate is some 1e-10 of its
// diagonal. Every solver finds no defect and the numbers of the least
// squares worked out in the test by Householder's QR of the weighted design
// matrix itself.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "g3/model.h"
#include "numerics/lsq/adj.h"
#include "tests/g3/data_test_support.h"
#include "tests/g3/rank_support.h"
#include "tests/numerics/dense_reference.h"

namespace ZEF_kelo {
namespace {

using dense_reference::Matrix;
using dense_reference::Vector;

// P1 fixed; P2 and P3 by vectors, P3 some centimetres from P1 and the
// short vector's covariance spanning 1e-4 to 1.7e3 mm^2 (condition 1.2e5).
const char* const vectors_only = R"(<?xml version="1.0" ?>
<zef-kelo-data><g3-model>
<point><id>P1</id><x>-4582422.118634</x><y>-2823434.126333</y><z>-3411341.532512</z><fixed><n/><e/><u/></fixed></point>
<point><id>P2</id><x>-4586942.103125</x><y>-2823979.206467</y><z>-3413105.299620</z><constr><n/><e/><u/></constr></point>
<point><id>P3</id><x>-4582422.106881</x><y>-2823434.122743</y><z>-3411341.541422</z><constr><n/><e/><u/></constr></point>
<obs><vector><from>P1</from><to>P2</to><dx>-4519.972334</dx><dy>-545.070201</dy><dz>-1763.161023</dz></vector>
<cov-mat><dim>3</dim><band>2</band><flt>2.094633e+03</flt><flt>-2.600868e+01</flt><flt>-1.172390e+03</flt><flt>1.424966e+00</flt><flt>-1.062070e+02</flt><flt>2.536115e+05</flt></cov-mat></obs>
<obs><vector><from>P2</from><to>P3</to><dx>4519.991601</dx><dy>545.088009</dy><dz>1763.749846</dz></vector>
<cov-mat><dim>3</dim><band>2</band><flt>1.060403e-04</flt><flt>1.453185e-01</flt><flt>1.295520e-01</flt><flt>1.724546e+03</flt><flt>-4.033984e+02</flt><flt>9.289169e+02</flt></cov-mat></obs>
</g3-model></zef-kelo-data>
)";

// The same shape with a 36 km line, distances and zenith angles besides
// (condition 1.1e5).
const char* const with_distances_and_zenith_angles = R"(<?xml version="1.0" ?>
<zef-kelo-data><g3-model>
<point><id>P1</id><x>5439714.470516</x><y>473423.872635</y><z>3287234.893860</z><fixed><n/><e/><u/></fixed></point>
<point><id>P2</id><x>5475161.245291</x><y>479883.011945</y><z>3264627.807278</z><constr><n/><e/><u/></constr></point>
<point><id>P3</id><x>5439714.470402</x><y>473423.857384</y><z>3287234.885812</z><constr><n/><e/><u/></constr></point>
<obs><vector><from>P1</from><to>P2</to><dx>35446.795700</dx><dy>6459.121333</dy><dz>-22607.079886</dz></vector>
<cov-mat><dim>3</dim><band>2</band><flt>3.832369e+02</flt><flt>-9.834570e-02</flt><flt>8.691830e-02</flt><flt>1.285906e-03</flt><flt>-2.152965e-04</flt><flt>9.576104e-04</flt></cov-mat></obs>
<obs><vector><from>P2</from><to>P3</to><dx>-35446.854697</dx><dy>-6459.124371</dy><dz>22607.063719</dz></vector>
<cov-mat><dim>3</dim><band>2</band><flt>1.891879e+05</flt><flt>-5.063527e+00</flt><flt>1.933222e+03</flt><flt>9.497400e-03</flt><flt>3.077367e-01</flt><flt>1.254295e+02</flt></cov-mat></obs>
<obs><vector><from>P3</from><to>P2</to><dx>35446.660272</dx><dy>6459.107141</dy><dz>-22607.062749</dz></vector>
<cov-mat><dim>3</dim><band>2</band><flt>9.410895e+04</flt><flt>-1.727776e+02</flt><flt>1.054126e+01</flt><flt>3.566386e+02</flt><flt>2.002942e-01</flt><flt>2.084062e-02</flt></cov-mat></obs>
<obs><vector><from>P2</from><to>P1</to><dx>-35446.766231</dx><dy>-6459.129745</dy><dz>22607.079876</dz></vector>
<cov-mat><dim>3</dim><band>2</band><flt>2.663683e-03</flt><flt>1.360194e-01</flt><flt>7.074686e-04</flt><flt>1.079564e+02</flt><flt>-1.177233e-01</flt><flt>1.314664e-03</flt></cov-mat></obs>
<obs><distance><from>P1</from><to>P2</to><val>42535.556178</val><variance>2.573604e-03</variance></distance></obs>
<obs><distance><from>P3</from><to>P1</to><val>0.020582</val><variance>8.211167e-04</variance></distance></obs>
<obs><distance><from>P1</from><to>P2</to><val>42535.594043</val><variance>4.993024e+03</variance></distance></obs>
<obs><zenith><from>P2</from><to>P1</to><val>129.79401018</val><variance>2.972943e-02</variance></zenith></obs>
<obs><zenith><from>P3</from><to>P1</to><val>30.00181075</val><variance>1.539069e-04</variance></zenith></obs>
</g3-model></zef-kelo-data>
)";

// The least squares of the model's own linearisation by QR of its
// weighted design matrix.
dense_reference::QrSolution reference(const AdjInputData& input) {
  dense_reference::Vector bd;
  const dense_reference::Matrix Ad = g3_test::weighted_design(input, bd);
  return dense_reference::least_squares_by_qr(Ad, bd);
}

TEST(G3Rank, NoDefectWhereTheDesignHasNoneWhateverTheWeights) {
  const struct {
    const char* name;
    const char* document;
  } cases[] = {{"vectors only", vectors_only},
               {"with distances and zenith angles", with_distances_and_zenith_angles}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    data_test::Items first;
    g3::Model& linearised = g3_test::model_of(first, c.document);
    linearised.update_linearization();
    const dense_reference::QrSolution ref = reference(*linearised.adj_input());
    const std::size_t n = ref.x.size();
    for (const Adj::algorithm algorithm : {Adj::envelope, Adj::cholesky, Adj::gso, Adj::svd}) {
      SCOPED_TRACE("algorithm " + std::to_string(algorithm));
      data_test::Items items;
      g3::Model& model = g3_test::adjusted(items, c.document, algorithm);
      EXPECT_EQ(model.adj->defect(), 0);
      const Vec<>& x = model.adj->x();
      ASSERT_EQ(static_cast<std::size_t>(x.dim()), n);
      // The normal equations square the condition: some 1e-6 of the
      // cofactors' digits at most are theirs to lose.
      for (std::size_t i = 0; i < n; ++i) {
        const int u = static_cast<int>(i) + 1;
        const double sd = std::sqrt(ref.Qxx[i][i]);
        EXPECT_NEAR(x(u), ref.x[i], 1e-6 * sd) << "unknown " << u;
        for (std::size_t j = 0; j < n; ++j)
          EXPECT_NEAR(model.adj->q_xx(u, static_cast<int>(j) + 1), ref.Qxx[i][j],
                      1e-6 * sd * std::sqrt(ref.Qxx[j][j]))
              << "unknowns " << u << ", " << j + 1;
      }
    }
  }
}

// P3, 6 cm from P2, is tied by an azimuth from P2 alone (its vector from
// P1 goes over tol-abs): across the line it is determined, along it and in
// height not (defect 2, the least norm over P2 and P3). The azimuth's row
// holds P3's height at 1.9e-7 cc/mm, a coefficient left by the two points'
// frames: a factor that keeps that height as its pivot and drops the
// horizontal unknowns moves the height by 5e10 mm per millimetre of them,
// and the least norm taken from it keeps none of its digits. Every solver
// gives the singular value solver's numbers.
TEST(G3Rank, AnUndeterminedPointKeepsTheDigitsOfItsLeastNorm) {
  const char* const document = R"(<?xml version="1.0" ?>
<zef-kelo-data><g3-model>
<point><id>P1</id><x>-175363.270685</x><y>5326423.248164</y><z>-3493812.002146</z><fixed><n/><e/><u/></fixed></point>
<point><id>P2</id><x>-179482.760987</x><y>5328693.940528</y><z>-3494812.101780</z><constr><n/><e/><u/></constr></point>
<point><id>P3</id><x>-179482.816374</x><y>5328693.953410</y><z>-3494812.145129</z><constr><n/><e/><u/></constr></point>
<obs><vector><from>P1</from><to>P2</to><dx>-4119.499694</dx><dy>2270.695733</dy><dz>-1000.128974</dz></vector>
<cov-mat><dim>3</dim><band>2</band><flt>1.111930e-01</flt><flt>6.826408e-02</flt><flt>6.687203e-01</flt><flt>3.795381e-01</flt><flt>7.506972e-01</flt><flt>6.474481e+01</flt></cov-mat></obs>
<obs><vector><from>P1</from><to>P3</to><dx>-4119.515938</dx><dy>2270.755069</dy><dz>-998.663925</dz></vector>
<cov-mat><dim>3</dim><band>2</band><flt>9.261105e-01</flt><flt>5.618310e+00</flt><flt>2.221376e+02</flt><flt>1.772877e+04</flt><flt>3.642655e+04</flt><flt>4.618705e+05</flt></cov-mat></obs>
<obs><azimuth><from>P2</from><to>P3</to><val>58.36071725</val><variance>1.554202e+04</variance></azimuth></obs>
<obs><zenith><from>P1</from><to>P2</to><val>64.29167985</val><variance>7.330052e-01</variance></zenith></obs>
</g3-model></zef-kelo-data>
)";

  data_test::Items svd_items;
  g3::Model& svd = g3_test::adjusted(svd_items, document, Adj::svd);
  ASSERT_EQ(svd.adj->defect(), 2);
  const int n = svd.adj->x().dim();
  for (const Adj::algorithm algorithm : {Adj::envelope, Adj::cholesky, Adj::gso}) {
    SCOPED_TRACE("algorithm " + std::to_string(algorithm));
    data_test::Items items;
    g3::Model& model = g3_test::adjusted(items, document, algorithm);
    EXPECT_EQ(model.adj->defect(), 2);
    for (int i = 1; i <= n; ++i) {
      const double sd = std::sqrt(svd.adj->q_xx(i, i));
      EXPECT_NEAR(model.adj->x()(i), svd.adj->x()(i), 1e-6 * sd + 1e-9) << "unknown " << i;
      for (int j = 1; j <= n; ++j)
        EXPECT_NEAR(model.adj->q_xx(i, j), svd.adj->q_xx(i, j),
                    1e-6 * sd * std::sqrt(svd.adj->q_xx(j, j)) + 1e-12)
            << "unknowns " << i << ", " << j;
    }
  }
}

// A free network of four points: P0, P1 and P2 tied by vectors (P0 and P2
// 0.26 m apart, their vector known to 0.3 mm), P3 by an azimuth from P2
// alone. The defect is five: the three shifts of the network, and P3 along
// the azimuth's line and in height. The azimuth's row holds P3's height by
// the coefficient that the tilt of the two points' horizons leaves (31 m
// on the ellipsoid, 5e-6 rad), on its column's scale as large as a
// horizontal one: a datum pivoted on the columns' scales alone keeps that
// height and drops P3's horizontal unknowns, and the least norm taken from
// it loses every digit (a variance below zero). Every solver gives the
// defect of the weighted design matrix and the singular value solver's
// solution and cofactors.
TEST(G3Rank, AFreeNetworkWithAHeightTiedOnlyByATiltKeepsItsLeastNorm) {
  const char* const document = R"(<?xml version="1.0" ?>
<zef-kelo-data>
<g3-model>
<point><id>P0</id><x>-6130014.571298</x><y>906174.747899</y><z>-1510488.224500</z><constr><n/><e/><u/></constr></point>
<point><id>P1</id><x>-6130044.445910</x><y>904903.033935</y><z>-1511170.473593</z><constr><n/><e/><u/></constr></point>
<point><id>P2</id><x>-6130014.549796</x><y>906175.004674</y><z>-1510488.202061</z><constr><n/><e/><u/></constr></point>
<point><id>P3</id><x>-6130049.558150</x><y>904934.455491</y><z>-1511174.090113</z><constr><n/><e/><u/></constr></point>
<obs><vector><from>P0</from><to>P1</to><dx>-29.883496</dx><dy>-1271.706145</dy><dz>-682.238519</dz></vector><cov-mat><dim>3</dim><band>2</band><flt>8.2958e+01</flt><flt>8.2958e+00</flt><flt>0</flt><flt>8.2958e+01</flt><flt>-1.6592e+01</flt><flt>1.6592e+02</flt></cov-mat></obs>
<obs><vector><from>P1</from><to>P2</to><dx>29.901423</dx><dy>1271.963891</dy><dz>682.275345</dz></vector><cov-mat><dim>3</dim><band>2</band><flt>2.5492e+01</flt><flt>2.5492e+00</flt><flt>0</flt><flt>2.5492e+01</flt><flt>-5.0984e+00</flt><flt>5.0984e+01</flt></cov-mat></obs>
<obs><azimuth><from>P2</from><to>P3</to><val>132.929647</val><variance>9.3550e-01</variance></azimuth></obs>
<obs><vector><from>P0</from><to>P2</to><dx>0.021407</dx><dy>0.256448</dy><dz>0.022351</dz></vector><cov-mat><dim>3</dim><band>2</band><flt>8.9898e-02</flt><flt>8.9898e-03</flt><flt>0</flt><flt>8.9898e-02</flt><flt>-1.7980e-02</flt><flt>1.7980e-01</flt></cov-mat></obs>
<obs><distance><from>P0</from><to>P2</to><val>0.256815</val><variance>2.0584e+03</variance></distance></obs>
</g3-model>
</zef-kelo-data>
)";
  data_test::Items first;
  g3::Model& linearised = g3_test::model_of(first, document);
  linearised.update_linearization();
  Vector bw;
  const Matrix Aw = g3_test::weighted_design(*linearised.adj_input(), bw);
  const int n = static_cast<int>(Aw[0].size());
  // The rank of the weighted design matrix, by elimination with complete
  // pivoting worked out apart.
  ASSERT_EQ(n - dense_reference::rank_of(Aw), 5);

  data_test::Items svd_items;
  g3::Model& svd = g3_test::adjusted(svd_items, document, Adj::svd);
  ASSERT_EQ(svd.adj->defect(), 5);
  for (const Adj::algorithm algorithm : {Adj::envelope, Adj::cholesky, Adj::gso}) {
    SCOPED_TRACE("algorithm " + std::to_string(algorithm));
    data_test::Items items;
    g3::Model& model = g3_test::adjusted(items, document, algorithm);
    ASSERT_NO_THROW(model.adj->x());
    EXPECT_EQ(model.adj->defect(), 5);
    ASSERT_EQ(model.adj->x().dim(), n);
    for (int i = 1; i <= n; ++i) {
      const double sd = std::sqrt(svd.adj->q_xx(i, i));
      EXPECT_NEAR(model.adj->x()(i), svd.adj->x()(i), 1e-6 * sd + 1e-9) << "unknown " << i;
      for (int j = 1; j <= n; ++j)
        EXPECT_NEAR(model.adj->q_xx(i, j), svd.adj->q_xx(i, j),
                    1e-6 * sd * std::sqrt(svd.adj->q_xx(j, j)) + 1e-12)
            << "unknowns " << i << ", " << j;
    }
    // Every variance the results document writes is found, none below 0.
    for (int i = 1; i <= n; ++i) EXPECT_NO_THROW(model.cov_xx(i, i));
  }
}

}  // namespace
}  // namespace ZEF_kelo
