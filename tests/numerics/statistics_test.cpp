#include "numerics/geodesy/statistics.h"

#include <gtest/gtest.h>

#include <cmath>

namespace ZEF_kelo {
namespace {

constexpr double pi = 3.141592653589793;

enum class Quantile { student, normal, chi_square };

double quantile(Quantile kind, double p, int n) {
  switch (kind) {
    case Quantile::student:
      return Student(p, n);
    case Quantile::normal:
      return Normal(p);
    case Quantile::chi_square:
      return Chi_square(p, n);
  }
  return 0;
}

struct QuantileCase {
  Quantile kind;
  double p;
  int n;
  double expected;
  double tolerance;  // relative
};

void expect_quantiles(const QuantileCase* begin, const QuantileCase* end) {
  for (const QuantileCase* c = begin; c != end; ++c) {
    const double got = quantile(c->kind, c->p, c->n);
    EXPECT_NEAR(got, c->expected, c->tolerance * std::fabs(c->expected))
        << "kind " << static_cast<int>(c->kind) << " p " << c->p << " n " << c->n;
  }
}

TEST(Statistics, ReferenceValuesOfTheApproximations) {
  // Values of the exact algorithms (Hill's Student, Goldstein's chi-square,
  // the corrected normal start value); only the last bits may differ with
  // the mathematical library.
  const double tight = 1e-14;
  const QuantileCase cases[] = {
      {Quantile::student, 0.025, 10, 2.22813884482571, tight},
      {Quantile::student, 0.975, 10, -2.22813884482571, tight},
      {Quantile::student, 0.025, 1, 12.706204736174705, tight},  // cot(0.025 pi)
      {Quantile::student, 0.025, 2, 4.302652729749464, tight},   // closed form
      {Quantile::student, 0.025, 3, 3.18244911629114, tight},
      {Quantile::student, 0.025, 4, 2.776445033313563, tight},
      {Quantile::normal, 0.025, 0, 1.9599639845400547, tight},
      {Quantile::normal, 0.975, 0, -1.9599639845400543, tight},
      {Quantile::chi_square, 0.05, 1, 3.841458820694128, tight},
      {Quantile::chi_square, 0.05, 10, 18.306932430153473, tight},
      {Quantile::chi_square, 0.95, 10, 3.9402938834268384, tight},
  };
  expect_quantiles(std::begin(cases), std::end(cases));

  for (int n : {0, 1, 2, 3, 4, 10, 100}) EXPECT_EQ(Student(0.5, n), 0.0) << n;
  // 1 - 0.975 is not 0.025 in binary, so the mirror image agrees to rounding.
  EXPECT_NEAR(Student(0.975, 7), -Student(0.025, 7), 1e-14);
  EXPECT_DOUBLE_EQ(Chi_square(0.05, 2), -2 * std::log(0.05));
  EXPECT_DOUBLE_EQ(Student(0.025, 1), 1 / std::tan(0.025 * pi));
  EXPECT_DOUBLE_EQ(Student(0.025, 2), std::sqrt(2 / (0.05 * 1.95) - 2));
}

TEST(Statistics, TextbookQuantiles) {
  // Tables of the exact distributions (seven significant digits; checked by
  // integrating the densities). The tolerances are the accuracy of the
  // approximations: the normal quantile is all but exact, Hill's Student a
  // few units in the sixth digit, Goldstein's chi-square the fourth digit
  // where n is below 4|z| + 2 (few degrees of freedom, far tails) and the
  // fifth elsewhere.
  const QuantileCase cases[] = {
      {Quantile::normal, 0.025, 0, 1.959964, 3e-7},
      {Quantile::normal, 0.05, 0, 1.644854, 3e-7},
      {Quantile::normal, 0.005, 0, 2.575829, 3e-7},
      {Quantile::normal, 0.001, 0, 3.090232, 3e-7},
      {Quantile::normal, 0.95, 0, -1.644854, 3e-7},
      {Quantile::student, 0.025, 3, 3.1824463, 2e-6},
      {Quantile::student, 0.025, 5, 2.5705818, 2e-6},
      {Quantile::student, 0.025, 10, 2.2281389, 2e-6},
      {Quantile::student, 0.025, 30, 2.0422725, 2e-6},
      {Quantile::student, 0.05, 10, 1.8124611, 2e-6},
      {Quantile::student, 0.005, 3, 5.8409093, 2e-6},
      {Quantile::student, 0.005, 10, 3.1692727, 2e-6},
      {Quantile::chi_square, 0.05, 3, 7.8147279, 1e-4},
      {Quantile::chi_square, 0.95, 3, 0.3518463, 1e-3},
      {Quantile::chi_square, 0.05, 5, 11.0704977, 1e-4},
      {Quantile::chi_square, 0.01, 5, 15.0862725, 1e-4},
      {Quantile::chi_square, 0.05, 10, 18.3070381, 1e-5},
      {Quantile::chi_square, 0.95, 10, 3.9402991, 1e-5},
      {Quantile::chi_square, 0.01, 10, 23.2092512, 1e-4},
      {Quantile::chi_square, 0.05, 30, 43.7729718, 1e-5},
      {Quantile::chi_square, 0.05, 100, 124.3421134, 1e-5},
  };
  expect_quantiles(std::begin(cases), std::end(cases));
}

TEST(Statistics, NormalQuantileInvertsTheErrorFunction) {
  // A second method: the upper tail 0.5 erfc(z / sqrt 2) of the quantile
  // gives the probability back. The correction step reads the distribution
  // function near 1 for small p, so small probabilities come back to about
  // 1e-16 absolute rather than relative.
  for (double p : {1e-10, 1e-6, 0.001, 0.025, 0.2, 0.5, 0.7, 0.975, 0.999999}) {
    const double z = Normal(p);
    EXPECT_NEAR(0.5 * std::erfc(z / std::sqrt(2.0)), p, 1e-16 + 1e-13 * p) << p;
  }
}

TEST(Statistics, NormalDistributionAndDensity) {
  // Against the error function and the closed-form density, on both sides of
  // the switch between the series and the continued fraction. The continued
  // fraction stops when two steps differ by less than the machine epsilon,
  // so far tails are good to about nine digits.
  struct Case {
    double x;
    double tolerance;  // absolute, of the distribution function
  };
  const Case cases[] = {
      {-0.5, 2e-16}, {0.3, 2e-16}, {-2.32, 2e-16}, {-2.4, 2e-16},
      {3.5, 2e-16},  {3.6, 2e-16}, {-6, 1e-18},    {-20, 1e-98},
  };
  for (const Case& c : cases) {
    double F = -1;
    double D = -1;
    NormalDistribution(c.x, F, D);
    EXPECT_NEAR(F, 0.5 * std::erfc(-c.x / std::sqrt(2.0)), c.tolerance) << c.x;
    EXPECT_NEAR(D, std::exp(-0.5 * c.x * c.x) / std::sqrt(2 * pi), 1e-16) << c.x;
  }
  struct Exact {
    double x;
    double distribution;
    double density;
  };
  const Exact exact[] = {
      {0, 0.5, 0.3989422804014327},
      {8, 1, std::exp(-32) / std::sqrt(2 * pi)},
      {-40, 0, 0},  // the density underflows
  };
  for (const Exact& e : exact) {
    double F = -1;
    double D = -1;
    NormalDistribution(e.x, F, D);
    EXPECT_EQ(F, e.distribution) << e.x;
    EXPECT_NEAR(D, e.density, 1e-16 * e.density) << e.x;
  }
  double F = 0;
  double D = 0;
  NormalDistribution(-2.4, F, D);
  EXPECT_NEAR(F, 0.008197535924596279, 1e-18);  // the continued fraction's own value
}

double uniform(double x) { return x < 0 ? 0 : (x > 1 ? 1 : x); }

TEST(Statistics, KolmogorovSmirnov) {
  // Reference values of the two series, and the asymptotic 5 % point 1.3581.
  EXPECT_NEAR(KSprob(1.0), 0.7300003283226454, 1e-15);
  EXPECT_NEAR(KSprob(1.18), 0.8765461905702343, 1e-15);
  EXPECT_NEAR(KSprob(1.3581), 0.95, 1e-5);
  EXPECT_EQ(KSprob(0), 0.0);
  EXPECT_EQ(KSprob(1e21), 1.0);

  // Four values against the uniform distribution, unsorted on purpose. Sorted
  // 0.1 0.2 0.3 0.9; the empirical steps 0.25 0.5 0.75 1; the largest gap is
  // 0.75 - 0.3 = 0.45, and sqrt(4) * 0.45 = 0.9.
  double values[] = {0.9, 0.2, 0.3, 0.1};
  double d = -1;
  double prob = -1;
  KStest(values, 4, uniform, d, prob);
  EXPECT_NEAR(d, 0.45, 1e-15);
  EXPECT_NEAR(prob, 1 - KSprob(0.9), 1e-15);
  EXPECT_EQ(values[0], 0.1);
  EXPECT_EQ(values[3], 0.9);

  // No values: no deviation, nothing rejected.
  KStest(values, 0, uniform, d, prob);
  EXPECT_EQ(d, 0.0);
  EXPECT_EQ(prob, 1.0);
  KStest(values, -3, uniform, d, prob);
  EXPECT_EQ(d, 0.0);
  EXPECT_EQ(prob, 1.0);
}

}  // namespace
}  // namespace ZEF_kelo
