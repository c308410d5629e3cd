// Free g3 networks of five constrained points and mixed weights (variances
// of 1e-10 to 1e12 mm^2 within one vector's covariance), one with a short
// line of some 30 m beside lines of 30 to 60 km. Their weighted design
// matrices have the defect of the three shifts alone at a kept condition
// of 2e4 to 5e5. Every solver finds that defect, worked out in
// the test from the singular values of the weighted design matrix with its
// columns scaled (one-sided Jacobi), and the singular value solver's
// coordinates within a millimetre.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "g3/model.h"
#include "numerics/lsq/adj.h"
#include "tests/g3/data_test_support.h"
#include "tests/g3/rank_support.h"
#include "tests/numerics/dense_reference.h"

namespace ZEF_kelo {
namespace {

// The envelope found defect 1 here: the true shifts were refused.
const char* const refused_shifts = R"(<?xml version="1.0" ?>
<zef-kelo-data><g3-model>
<point><id>P1</id><x>-2609430.910067</x><y>5730101.135163</y><z>-1018156.708581</z><constr><n/><e/><u/></constr></point>
<point><id>P2</id><x>-2636033.147402</x><y>5727882.173107</y><z>-960884.960928</z><constr><n/><e/><u/></constr></point>
<point><id>P3</id><x>-2636009.100178</x><y>5727887.889063</y><z>-960903.617800</z><constr><n/><e/><u/></constr></point>
<point><id>P4</id><x>-2615657.965505</x><y>5740952.889822</y><z>-939218.047059</z><constr><n/><e/><u/></constr></point>
<point><id>P5</id><x>-2608111.147125</x><y>5735806.705487</y><z>-987381.229178</z><constr><n/><e/><u/></constr></point>
<obs><vector><from>P1</from><to>P2</to><dx>-26602.229432</dx><dy>-2218.951898</dy><dz>57271.752801</dz></vector>
<cov-mat><dim>3</dim><band>2</band><flt>2.722915e+02</flt><flt>-1.547046e+02</flt><flt>2.161845e+02</flt><flt>8.881321e+01</flt><flt>-1.373896e+02</flt><flt>9.967894e+02</flt></cov-mat></obs>
<obs><vector><from>P1</from><to>P3</to><dx>-26578.195055</dx><dy>-2213.252852</dy><dz>57253.085097</dz></vector>
<cov-mat><dim>3</dim><band>2</band><flt>5.230538e+01</flt><flt>3.078930e+03</flt><flt>2.272018e+05</flt><flt>2.454020e+05</flt><flt>1.593061e+07</flt><flt>5.316496e+09</flt></cov-mat></obs>
<obs><vector><from>P2</from><to>P1</to><dx>26602.237335</dx><dy>2218.961673</dy><dz>-57271.744491</dz></vector>
<cov-mat><dim>3</dim><band>2</band><flt>1.190337e-09</flt><flt>9.345933e-02</flt><flt>-6.387820e-04</flt><flt>1.749346e+07</flt><flt>9.593699e+04</flt><flt>2.751387e+03</flt></cov-mat></obs>
<obs><vector><from>P3</from><to>P4</to><dx>20351.134675</dx><dy>13065.000745</dy><dz>21685.570535</dz></vector>
<cov-mat><dim>3</dim><band>2</band><flt>1.540515e-05</flt><flt>-6.700272e-05</flt><flt>3.275861e-05</flt><flt>3.731544e-04</flt><flt>-3.763750e-01</flt><flt>1.081165e+04</flt></cov-mat></obs>
<obs><vector><from>P4</from><to>P5</to><dx>7546.818376</dx><dy>-5146.184473</dy><dz>-48163.178850</dz></vector>
<cov-mat><dim>3</dim><band>2</band><flt>1.044392e-05</flt><flt>-2.888210e+00</flt><flt>-1.042368e-04</flt><flt>9.204271e+05</flt><flt>-6.155655e+02</flt><flt>2.216246e+01</flt></cov-mat></obs>
<obs><vector><from>P5</from><to>P3</to><dx>-27897.953055</dx><dy>-7918.821947</dy><dz>26477.601116</dz></vector>
<cov-mat><dim>3</dim><band>2</band><flt>1.658215e-05</flt><flt>5.972157e+00</flt><flt>1.896371e+02</flt><flt>4.097133e+06</flt><flt>4.234628e+07</flt><flt>4.091852e+09</flt></cov-mat></obs>
<obs><distance><from>P5</from><to>P3</to><val>39269.165287</val><variance>7.710749e-05</variance></distance></obs>
<obs><distance><from>P3</from><to>P2</to><val>30.968075</val><variance>8.331141e-04</variance></distance></obs>
<obs><distance><from>P5</from><to>P1</to><val>31327.710408</val><variance>1.463870e-07</variance></distance></obs>
</g3-model></zef-kelo-data>
)";

// The envelope found defect 4 here: a shift of the points but one passed
// for a dependence.
const char* const one_point_left_out = R"(<?xml version="1.0" ?>
<zef-kelo-data><g3-model>
<point><id>P1</id><x>92171.685307</x><y>-6021072.544715</y><z>2097437.702648</z><constr><n/><e/><u/></constr></point>
<point><id>P2</id><x>72961.277611</x><y>-6013652.461622</y><z>2119437.869075</z><constr><n/><e/><u/></constr></point>
<point><id>P3</id><x>92244.941701</x><y>-6021035.014558</y><z>2097390.644516</z><constr><n/><e/><u/></constr></point>
<point><id>P4</id><x>92171.818185</x><y>-6021072.965225</y><z>2097437.406878</z><constr><n/><e/><u/></constr></point>
<point><id>P5</id><x>92296.362056</x><y>-6021073.906291</y><z>2097248.544380</z><constr><n/><e/><u/></constr></point>
<obs><vector><from>P1</from><to>P2</to><dx>-19210.407696</dx><dy>7420.083098</dy><dz>22000.164172</dz></vector>
<cov-mat><dim>3</dim><band>2</band><flt>3.146188e-06</flt><flt>8.664550e-06</flt><flt>1.474320e+02</flt><flt>2.453455e-05</flt><flt>4.157031e+02</flt><flt>7.952749e+09</flt></cov-mat></obs>
<obs><vector><from>P1</from><to>P3</to><dx>73.259215</dx><dy>37.525332</dy><dz>-47.059425</dz></vector>
<cov-mat><dim>3</dim><band>2</band><flt>7.267022e+01</flt><flt>-4.307621e+06</flt><flt>4.442530e+04</flt><flt>2.808822e+11</flt><flt>-3.750670e+09</flt><flt>1.210181e+08</flt></cov-mat></obs>
<obs><vector><from>P1</from><to>P5</to><dx>124.676309</dx><dy>-1.362600</dy><dz>-189.157899</dz></vector>
<cov-mat><dim>3</dim><band>2</band><flt>3.504143e+07</flt><flt>3.096494e+03</flt><flt>-7.544452e+05</flt><flt>2.964251e-01</flt><flt>-7.824076e+01</flt><flt>1.853437e+07</flt></cov-mat></obs>
<obs><vector><from>P2</from><to>P4</to><dx>19210.549053</dx><dy>-7420.503086</dy><dz>-22000.462197</dz></vector>
<cov-mat><dim>3</dim><band>2</band><flt>3.468890e+06</flt><flt>4.112853e+02</flt><flt>-9.023513e-02</flt><flt>1.356072e-01</flt><flt>-5.981127e-05</flt><flt>3.936302e-08</flt></cov-mat></obs>
<obs><vector><from>P4</from><to>P1</to><dx>-0.132690</dx><dy>0.415582</dy><dz>0.297749</dz></vector>
<cov-mat><dim>3</dim><band>2</band><flt>3.334133e+05</flt><flt>1.472706e+08</flt><flt>5.414508e+02</flt><flt>8.943359e+10</flt><flt>2.446999e+05</flt><flt>8.828634e-01</flt></cov-mat></obs>
<obs><distance><from>P2</from><to>P1</to><val>30134.775921</val><variance>1.335437e-09</variance></distance></obs>
<obs><distance><from>P1</from><to>P5</to><val>226.550555</val><variance>8.109737e+02</variance></distance></obs>
</g3-model></zef-kelo-data>
)";

// The defect of the weighted design with unit columns: singular values at
// or below max(m, n) eps of the largest (the tolerance of a pseudo-inverse),
// checked to stand far from the smallest kept one.
int pseudo_inverse_defect(const AdjInputData& input) {
  // Only the matrix is used here; bd receives the right-hand side and is left unused.
  dense_reference::Vector bd;
  dense_reference::Matrix As = g3_test::weighted_design(input, bd);
  const std::size_t m = As.size(), n = As[0].size();
  // Each column is scaled to unit norm, so that the singular values show dependence between
  // columns and not the spread of the weights. A column of zeros is left as it is, to avoid
  // dividing by zero.
  for (std::size_t j = 0; j < n; ++j) {
    double norm = 0;
    for (std::size_t i = 0; i < m; ++i) norm += As[i][j] * As[i][j];
    norm = std::sqrt(norm);
    if (norm > 0)
      for (std::size_t i = 0; i < m; ++i) As[i][j] /= norm;
  }
  dense_reference::Vector sigma;
  dense_reference::Matrix V;
  dense_reference::jacobi_svd(As, sigma, V);
  const double largest = *std::max_element(sigma.begin(), sigma.end());
  // With 18 rows and 15 columns, for example, the tolerance is 18 * 2.22e-16 = 4.0e-15 times the
  // largest singular value.
  const double tolerance =
      largest * static_cast<double>(std::max(m, n)) * std::numeric_limits<double>::epsilon();
  int defect = 0;
  // The search starts at the largest value, so the minimum ends up at the smallest value above the
  // tolerance.
  double smallest_kept = largest;
  for (const double s : sigma)
    if (s <= tolerance)
      ++defect;
    else
      smallest_kept = std::min(smallest_kept, s);
  // A gap of six orders keeps a value near the tolerance from being counted either way by
  // rounding.
  EXPECT_GT(smallest_kept, 1e6 * tolerance) << "a clear gap";
  return defect;
}

// For each document, the defect is worked out from the dense reference. Every solver must then
// report that defect and come within 1.0 of the singular value solver in each unknown.
TEST(G3FreeNetworkDefect, EverySolverFindsTheDefectOfThePseudoInverse) {
  const struct {
    const char* name;
    const char* document;
  } cases[] = {{"refused shifts", refused_shifts}, {"one point left out", one_point_left_out}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    data_test::Items first;
    // `first` owns the model, so it must outlive the reference `linearised`.
    g3::Model& linearised = g3_test::model_of(first, c.document);
    // The weighted design matrix is taken from adj_input after the linearisation has been updated.
    linearised.update_linearization();
    const int defect = pseudo_inverse_defect(*linearised.adj_input());
    // The defect of 3 is the three shifts of the network.
    EXPECT_EQ(defect, 3);

    data_test::Items svd_items;
    // The reference comes from a separate svd adjustment. Because svd also runs in the loop, the
    // loop checks that svd repeats its own result.
    g3::Model& svd = g3_test::adjusted(svd_items, c.document, Adj::svd);
    // Every solver adjusts a fresh copy of the document in its own Items.
    for (const Adj::algorithm algorithm : {Adj::envelope, Adj::cholesky, Adj::gso, Adj::svd}) {
      SCOPED_TRACE("algorithm " + std::to_string(algorithm));
      data_test::Items items;
      g3::Model& model = g3_test::adjusted(items, c.document, algorithm);
      EXPECT_EQ(model.adj->defect(), defect);
      const Vec<>& x = model.adj->x();
      ASSERT_EQ(x.dim(), svd.adj->x().dim());
      // The unknowns of Vec are numbered from 1 to dim.
      for (int i = 1; i <= x.dim(); ++i) EXPECT_NEAR(x(i), svd.adj->x()(i), 1.0) << "unknown " << i;
    }
  }
}

}  // namespace
}  // namespace ZEF_kelo
