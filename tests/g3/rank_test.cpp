// Small g3 models whose weighted design matrices have a condition of 4e4 to
// 1.2e5 and no defect: a short vector weighted far above a long one, so
// that what the normal equations leave of a coordinate is some 1e-10 of its
// diagonal. Every solver finds no defect and the numbers of the least
// squares worked out in the test by Householder's QR of the weighted design
// matrix itself.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <limits>
#include <algorithm>
#include <string>
#include <vector>

#include "g3/model.h"
#include "numerics/lsq/adj.h"
#include "numerics/sparse/integer_list.h"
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

// The solution and cofactors of `model` are those of the singular value
// solver's `svd` to a millionth of each standard deviation.
void expect_as_svd(const g3::Model& model, const g3::Model& svd, int n) {
  for (int i = 1; i <= n; ++i) {
    const double sd = std::sqrt(svd.adj->q_xx(i, i));
    EXPECT_NEAR(model.adj->x()(i), svd.adj->x()(i), 1e-6 * sd + 1e-9) << "unknown " << i;
    for (int j = 1; j <= n; ++j)
      EXPECT_NEAR(model.adj->q_xx(i, j), svd.adj->q_xx(i, j),
                  1e-6 * sd * std::sqrt(svd.adj->q_xx(j, j)) + 1e-12)
          << "unknowns " << i << ", " << j;
  }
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
    expect_as_svd(model, svd, n);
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
    expect_as_svd(model, svd, n);
    // Every variance the results document writes is found, none below 0.
    for (int i = 1; i <= n; ++i) EXPECT_NO_THROW(model.cov_xx(i, i));
  }
}

// P0 fixed, P1 tied to it by one distance, P2 tied to P1 by two vectors:
// the observations leave P1 free on a sphere about P0 (two motions), and
// P2 goes with it, so both points are undetermined (defect 2), whichever
// solver decides the rank and whichever unknown it drops. With a datum
// (P1 and P2 constrained) the minimum norm takes the motions up and no
// point is named.
TEST(G3Rank, EverySolverNamesEveryPointAnUndeterminedMotionMoves) {
  const auto document = [](const char* state) {
    return std::string(R"(<?xml version="1.0" ?>
<zef-kelo-data><g3-model>
<point><id>P0</id><x>4000000</x><y>1000000</y><z>4850000</z><fixed><n/><e/><u/></fixed></point>
<point><id>P1</id><x>4000300</x><y>1000400</y><z>4849800</z><)") +
           state + "><n/><e/><u/></" + state + R"(></point>
<point><id>P2</id><x>4000350</x><y>1000370</y><z>4849820</z><)" +
           state + "><n/><e/><u/></" + state + R"(></point>
<obs><distance><from>P0</from><to>P1</to><val>538.5183</val><stdev>3</stdev></distance></obs>
<obs><vector><from>P1</from><to>P2</to><dx>50.0012</dx><dy>-29.9991</dy><dz>20.0007</dz></vector>
<cov-mat><dim>3</dim><band>2</band><flt>4</flt><flt>1</flt><flt>0.5</flt><flt>9</flt><flt>-2</flt><flt>16</flt></cov-mat></obs>
<obs><vector><from>P1</from><to>P2</to><dx>49.9995</dx><dy>-30.0004</dy><dz>19.9989</dz></vector>
<cov-mat><dim>3</dim><band>2</band><flt>1</flt><flt>0</flt><flt>0</flt><flt>1</flt><flt>0</flt><flt>1</flt></cov-mat></obs>
</g3-model></zef-kelo-data>
)";
  };
  const struct {
    const char* state;
    std::vector<std::string> named;
  } cases[] = {{"free", {"P1", "P2"}}, {"constr", {}}};
  for (const auto& c : cases) {
    for (const Adj::algorithm algorithm : {Adj::envelope, Adj::cholesky, Adj::gso, Adj::svd}) {
      SCOPED_TRACE(std::string(c.state) + ", algorithm " + std::to_string(algorithm));
      data_test::Items items;
      g3::Model& model = g3_test::adjusted(items, document(c.state), algorithm);
      EXPECT_EQ(model.adj->defect(), 2);
      std::vector<std::string> named;
      for (const g3::Point* p : model.undetermined_points()) named.push_back(p->name);
      EXPECT_EQ(named, c.named);
    }
  }
}

// The least squares of a linearised model by the pseudo-inverse of its
// weighted design matrix (one-sided Jacobi; a singular value at or below
// 1000 rounding units of the largest is null), made the least norm over
// the constrained unknowns by T = I - Z (Z'W Z)^-1 Z'W, Z the null space
// and W the subset's indicator: x = T A^+ b, cofactors T A^+ A^+' T'.
// `regular` is false where the subset holds a null motion by less than
// 1e-8 of its length: no datum then fixes it.
struct PseudoInverse {
  Vector x;
  Matrix Qxx;
  int defect = 0;
  bool regular = true;
};

PseudoInverse pseudo_inverse(const AdjInputData& input) {
  Vector bd;
  const Matrix Ad = g3_test::weighted_design(input, bd);
  const std::size_t m = Ad.size(), n = Ad[0].size();
  Vector sigma;
  Matrix V;
  dense_reference::jacobi_svd(Ad, sigma, V);
  const double largest = *std::max_element(sigma.begin(), sigma.end());
  const double tolerance = 1000 * std::numeric_limits<double>::epsilon() * largest;
  PseudoInverse p;
  Vector y(n, 0.0);
  Matrix Q0 = dense_reference::zeros(n, n);
  std::vector<Vector> null;
  for (std::size_t j = 0; j < n; ++j) {
    Vector v(n);
    for (std::size_t k = 0; k < n; ++k) v[k] = V[k][j];
    if (sigma[j] <= tolerance) {
      null.push_back(v);
      continue;
    }
    const Vector Av = dense_reference::multiply(Ad, v);
    double projected = 0;
    for (std::size_t i = 0; i < m; ++i) projected += Av[i] * bd[i];
    const double s2 = sigma[j] * sigma[j];
    for (std::size_t k = 0; k < n; ++k) {
      y[k] += v[k] * projected / s2;
      for (std::size_t l = 0; l < n; ++l) Q0[k][l] += v[k] * v[l] / s2;
    }
  }
  p.defect = static_cast<int>(null.size());
  Vector w(n, 1.0);
  if (const IntegerList<>* minx = input.minx(); minx != nullptr && minx->begin() != minx->end()) {
    std::fill(w.begin(), w.end(), 0.0);
    for (auto u = minx->begin(); u != minx->end(); ++u) w[static_cast<std::size_t>(*u - 1)] += 1;
  }
  Matrix T = dense_reference::identity(n);
  if (!null.empty()) {
    const std::size_t d = null.size();
    Matrix held(n, Vector(d)), ZWZ = dense_reference::zeros(d, d);
    for (std::size_t a = 0; a < d; ++a)
      for (std::size_t k = 0; k < n; ++k) {
        held[k][a] = std::sqrt(w[k]) * null[a][k];  // null[a] has unit length
        for (std::size_t b = 0; b < d; ++b) ZWZ[a][b] += null[a][k] * w[k] * null[b][k];
      }
    Vector held_sigma;
    Matrix unused;
    dense_reference::jacobi_svd(held, held_sigma, unused);
    p.regular = *std::min_element(held_sigma.begin(), held_sigma.end()) > 1e-8;
    if (!p.regular) return p;
    const Matrix inverse = dense_reference::inverse(ZWZ);
    for (std::size_t k = 0; k < n; ++k)
      for (std::size_t l = 0; l < n; ++l)
        for (std::size_t a = 0; a < d; ++a)
          for (std::size_t b = 0; b < d; ++b)
            T[k][l] -= null[a][k] * inverse[a][b] * null[b][l] * w[l];
  }
  p.x = dense_reference::multiply(T, y);
  p.Qxx =
      dense_reference::multiply(dense_reference::multiply(T, Q0), dense_reference::transpose(T));
  return p;
}

// Every result written at status 0 is the pseudo-inverse's, within 1 mm
// and 1 % of each standard deviation; else the adjustment is refused, and
// where a least norm exists the refusal names the solver that works on
// the design matrix.
//   column left by frames: P3's height reaches the observations only
//     through the frames of points 1 mm apart (its column 1e-14 of the
//     others): the normal equations keep it as a pivot whose cofactor is
//     1e17 mm^2, which the least norm over P1 and P3 then has to cancel.
//   datum held by rounding: P1, free, is moved by a null motion that the
//     datum P4 holds only to rounding (1e-17 of its length).
TEST(G3Rank, EveryResultWrittenIsThePseudoInversesOrRefused) {
  const struct {
    const char* name;
    const char* document;
  } cases[] = {
      {"column left by frames", R"(<?xml version="1.0" ?>
<zef-kelo-data>
<g3-model>
<point><id>P0</id><x>3599120.176200</x><y>-2998073.303180</y><z>4315110.619985</z><fixed><n/><e/><u/></fixed></point>
<point><id>P1</id><x>3599120.176157</x><y>-2998073.303191</y><z>4315110.619928</z><constr><n/><e/><u/></constr></point>
<point><id>P2</id><x>3599120.177175</x><y>-2998073.302394</y><z>4315110.619499</z><free><n/><e/><u/></free></point>
<point><id>P3</id><x>3599120.177092</x><y>-2998073.302368</y><z>4315110.619451</z><constr><n/><e/><u/></constr></point>
<obs><distance><from>P1</from><to>P2</to><val>0.035646</val><variance>4.1317e+02</variance></distance></obs>
<obs><vector><from>P2</from><to>P1</to><dx>-0.010260</dx><dy>-0.052636</dy><dz>0.008925</dz></vector><cov-mat><dim>3</dim><band>2</band><flt>3.109690e+03</flt><flt>4.533167e+02</flt><flt>-1.069638e+02</flt><flt>5.486264e+02</flt><flt>-6.385667e+01</flt><flt>4.732963e+02</flt></cov-mat></obs>
<obs><zenith><from>P1</from><to>P0</to><val>41.36687470</val><variance>6.4187e+01</variance></zenith></obs>
<obs><azimuth><from>P2</from><to>P3</to><val>334.11611901</val><variance>8.6556e+03</variance></azimuth></obs>
<obs><zenith><from>P1</from><to>P2</to><val>104.33838556</val><variance>9.6183e+02</variance></zenith></obs>
<obs><vector><from>P1</from><to>P2</to><dx>-0.000068</dx><dy>0.001306</dy><dz>-0.000319</dz></vector><cov-mat><dim>3</dim><band>2</band><flt>1.152751e+00</flt><flt>-5.494550e-01</flt><flt>3.513930e-01</flt><flt>3.495784e-01</flt><flt>-1.954240e-01</flt><flt>2.243205e-01</flt></cov-mat></obs>
</g3-model>
</zef-kelo-data>
)"},
      {"datum held by rounding", R"(<?xml version="1.0" ?>
<zef-kelo-data>
<g3-model>
<point><id>P0</id><x>-5987421.247852</x><y>-2021273.193572</y><z>-864954.544732</z><fixed><n/><e/><u/></fixed></point>
<point><id>P1</id><x>-5986804.421923</x><y>-2020962.526790</y><z>-865944.729868</z><free><n/><e/><u/></free></point>
<point><id>P2</id><x>-5986694.766668</x><y>-2020091.161979</y><z>-866893.474247</z><free><n/><e/><u/></free></point>
<point><id>P3</id><x>-5986804.927496</x><y>-2020962.420242</y><z>-865944.813096</z><fixed><n/><e/><u/></fixed></point>
<point><id>P4</id><x>-5986356.254414</x><y>-2019822.763976</y><z>-867017.570647</z><constr><n/><e/><u/></constr></point>
<obs><azimuth><from>P2</from><to>P4</to><val>243.65275811</val><variance>5.9785e+00</variance></azimuth></obs>
<obs><vector><from>P3</from><to>P2</to><dx>110.160905</dx><dy>871.258264</dy><dz>-948.661154</dz></vector><cov-mat><dim>3</dim><band>2</band><flt>3.938545e-03</flt><flt>-4.491152e-04</flt><flt>-1.551879e-03</flt><flt>1.228798e-04</flt><flt>2.922827e-04</flt><flt>8.719261e-04</flt></cov-mat></obs>
<obs><vector><from>P0</from><to>P3</to><dx>616.322059</dx><dy>310.771690</dy><dz>-990.273409</dz></vector><cov-mat><dim>3</dim><band>2</band><flt>3.202562e+01</flt><flt>7.398446e-01</flt><flt>-5.850685e+00</flt><flt>1.882385e+01</flt><flt>1.009548e+00</flt><flt>3.190021e+01</flt></cov-mat></obs>
<obs><xyz><id>P2</id><x>-5986694.754037</x><y>-2020091.175033</y><z>-866893.447664</z></xyz><cov-mat><dim>3</dim><band>2</band><flt>3.047638e+02</flt><flt>-2.050685e+02</flt><flt>1.584632e+02</flt><flt>2.799356e+02</flt><flt>-4.105788e+02</flt><flt>1.024119e+03</flt></cov-mat></obs>
<obs><distance><from>P0</from><to>P4</to><val>2737.493799</val><variance>3.9786e+03</variance></distance></obs>
<obs><xyz><id>P3</id><x>-5986804.931584</x><y>-2020962.416990</y><z>-865944.817374</z></xyz><cov-mat><dim>3</dim><band>2</band><flt>3.628927e+01</flt><flt>4.321912e+00</flt><flt>-2.952091e+00</flt><flt>3.191975e+01</flt><flt>-2.396087e+00</flt><flt>2.642830e+01</flt></cov-mat></obs>
<obs><vector><from>P3</from><to>P4</to><dx>448.634584</dx><dy>1139.650221</dy><dz>-1072.774890</dz></vector><cov-mat><dim>3</dim><band>2</band><flt>2.662315e+03</flt><flt>2.313290e+02</flt><flt>-1.053503e+02</flt><flt>6.761334e+02</flt><flt>-4.797333e+02</flt><flt>2.451130e+03</flt></cov-mat></obs>
<obs><zenith><from>P4</from><to>P1</to><val>74.50277276</val><variance>3.0141e+02</variance></zenith></obs>
<obs><azimuth><from>P0</from><to>P1</to><val>205.73585838</val><variance>2.1525e+00</variance></azimuth></obs>
<obs><vector><from>P2</from><to>P3</to><dx>-110.160835</dx><dy>-871.258271</dy><dz>948.661160</dz></vector><cov-mat><dim>3</dim><band>2</band><flt>4.505810e-05</flt><flt>3.914609e-06</flt><flt>1.994531e-05</flt><flt>1.027244e-04</flt><flt>-2.014900e-05</flt><flt>1.167586e-04</flt></cov-mat></obs>
</g3-model>
</zef-kelo-data>
)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    data_test::Items first;
    g3::Model& linearised = g3_test::model_of(first, c.document);
    linearised.update_linearization();
    const PseudoInverse ref = pseudo_inverse(*linearised.adj_input());
    for (const Adj::algorithm algorithm : {Adj::envelope, Adj::cholesky, Adj::gso, Adj::svd}) {
      SCOPED_TRACE("algorithm " + std::to_string(algorithm));
      data_test::Items items;
      g3::Model& model = g3_test::model_of(items, c.document);
      model.adj->set_algorithm(algorithm);
      std::ostringstream out;
      std::string refusal;
      try {
        model.write_xml_adjustment_results(out);
      } catch (const std::exception& e) {
        refusal = e.what();
      }
      if (!ref.regular) {
        EXPECT_NE(refusal, "");
        continue;
      }
      if (!refusal.empty()) {
        EXPECT_NE(refusal.find("svd"), std::string::npos) << refusal;
        continue;
      }
      ASSERT_EQ(model.adj->defect(), ref.defect);
      for (std::size_t i = 0; i < ref.x.size(); ++i) {
        const int u = static_cast<int>(i) + 1;
        EXPECT_NEAR(model.adj->x()(u), ref.x[i], 1.0) << "unknown " << u;
        const double sd = std::sqrt(ref.Qxx[i][i]);
        EXPECT_NEAR(std::sqrt(std::max(0.0, model.adj->q_xx(u, u))), sd, 0.01 * sd + 1e-9)
            << "unknown " << u;
      }
    }
  }
}

}  // namespace
}  // namespace ZEF_kelo
