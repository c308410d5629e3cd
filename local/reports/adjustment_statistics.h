#pragma once

namespace ZEF_kelo {
namespace local {

class LocalNetwork;

// The statistics that the results document, the XHTML report and the SQL
// script print beside the adjusted values, computed here once so that the
// three tell the same story:
// - the test of the a posteriori standard deviation m0' against the a priori
//   m0: with f degrees of freedom (m0'/m0)^2 is distributed as chi-square(f)
//   / f, so the ratio passes inside the two-sided interval of the confidence
//   probability. The test asks whether the observations agree with their a
//   priori accuracy; which of the two m0 scales the results does not change
//   that question, so it is made whenever there is redundancy (f >= 1) and
//   never without;
// - the coefficient k that turns the mean error ellipse into the confidence
//   ellipse: chi-square with 2 degrees of freedom when m0 is the a priori
//   value, twice Fisher's F(2, f) when it is the estimate m0';
// - the test value g of a point's shift against its confidence ellipse.
class AdjustmentStatistics {
 public:
  // m0 values in one unit; conf_pr the confidence probability in (0, 1).
  AdjustmentStatistics(double m0_apriori, double m0_aposteriori, int degrees_of_freedom,
                       bool using_apriori, double conf_pr);

  // Those of an adjusted network (queries run the adjustment if needed).
  static AdjustmentStatistics of(LocalNetwork& network);

  // Whether the m0 test is made at all (f >= 1).
  bool m0_tested() const { return tested_; }
  // m0' / m0, also when there is no test (m0' is then 0).
  double m0_ratio() const { return ratio_; }
  // Bounds of the ratio: sqrt(chi2 / f) at the lower and the upper tail of
  // probability (1 - conf_pr) / 2 each; 0 and 0 without a test.
  double m0_lower() const { return lower_; }
  double m0_upper() const { return upper_; }
  // lower < ratio < upper, both strict; false without a test.
  bool m0_passed() const { return passed_; }

  // k of the confidence ellipse; 0 without redundancy when m0' is used.
  double ellipse_coefficient() const { return k_; }

  // g = sqrt((u / a)^2 + (w / b)^2) for a shift (dx, dy) with the
  // components u along the major semi-axis a, turned alpha_rad from x
  // towards y, and w along the minor semi-axis b (shift and axes in one
  // unit, the axes those of the confidence ellipse). An ellipse without
  // area (b not above a x 1e-4) gives 0: no test.
  static double shift_g(double dx, double dy, double a, double b, double alpha_rad);

 private:
  bool tested_ = false;
  double ratio_ = 0, lower_ = 0, upper_ = 0;
  bool passed_ = false;
  double k_ = 0;
};

}  // namespace local
}  // namespace ZEF_kelo
