/*
 * Evaluates the standard normal distribution and density, and turns upper-tail probabilities into
 * quantiles of the normal, Student t and chi-square distributions. Normal() refines a rational
 * start value with one NormalDistribution call, and Student and Chi_square build on Normal(). For
 * example, Normal(0.025) is about 1.96. KStest runs a one-sample Kolmogorov-Smirnov test through
 * KSprob.
 */
#include "numerics/geodesy/statistics.h"

#include <algorithm>
#include <cmath>

#include "numerics/geodesy/angle_units.h"

namespace ZEF_kelo {

namespace {

// 1/sqrt(2 pi), sqrt(2 pi) and the spacing of doubles at 1.
constexpr double inv_sqrt_2pi = 0.3989422804014327;
constexpr double sqrt_2pi = 2.5066282746310002;
constexpr double double_epsilon = 2.220446049250313e-16;

// Lower-tail probability below a non-zero x from the series about zero;
// valid up to a few standard deviations, where the series still converges
// quickly.
double normal_series(double x, double density, bool lower) {
  const double x2 = x * x;
  double term = density * std::fabs(x);
  double sum = term;
  double previous = 0;
  double e = 3;
  // Terms are density x^(2k+1) / (3 5 ... (2k+1)); the loop stops once a term no longer changes
  // the sum in double precision.
  do {
    previous = sum;
    term = term * x2 / e;
    sum += term;
    e += 2;
  } while (sum > previous);
  return lower ? 0.5 - sum : 0.5 + sum;
}

// Lower-tail probability from the continued fraction of the tail, evaluated
// by forward recurrence with rescaling against overflow.
double normal_tail(double x, double density, bool lower) {
  const double c = std::fabs(x);
  double s = 2;
  double t = 0;
  double a = x * x + 3;
  double p1 = density;
  double q1 = c;
  double p2 = (a - 1) * density;
  double q2 = a * c;
  // The fraction yields the tail beyond |x|, which is the result itself for x < 0 and is taken
  // from 1 for x > 0.
  const auto value = [lower](double tail) { return lower ? tail : 1 - tail; };
  double r = 0;
  double y = value(p1 / q1);
  double P = value(p2 / q2);
  do {
    a += 4;
    s -= 8;
    t += s;
    const double p = t * p1 + a * p2;
    const double q = t * q1 + a * q2;
    p1 = p2;
    p2 = p;
    q1 = q2;
    q2 = q;
    // p and q are scaled alike, so the convergent p2/q2 keeps its value.
    if (q2 > 1e30) {
      p1 *= 1e-30;
      p2 *= 1e-30;
      q1 *= 1e-30;
      q2 *= 1e-30;
    }
    r = y;
    y = P;
    P = value(p2 / q2);
  } while (std::fabs(y - P) > double_epsilon);
  // Three equal values in a row: the tail has vanished below the precision.
  if (r == P) return lower ? 0 : 1;
  return P;
}

}  // namespace

void NormalDistribution(double x, double& distribution, double& density) {
  density = inv_sqrt_2pi;
  if (x == 0) {
    distribution = 0.5;
    return;
  }
  const bool lower = x <= 0;
  const double c = std::fabs(x);
  density *= std::exp(-0.5 * x * x);
  // When density/|x| underflows to 0, or is NaN, the tail is beyond double precision and the
  // result is 0 or 1 directly.
  if (!(density / c > 0)) {
    distribution = lower ? 0 : 1;
    return;
  }
  // The lower tail subtracts the series from 0.5 and loses relative precision as the result
  // shrinks, so it moves to the continued fraction sooner.
  const double series_limit = lower ? 2.32 : 3.5;
  distribution =
      c <= series_limit ? normal_series(x, density, lower) : normal_tail(x, density, lower);
}

double Normal(double p) {
  const double q = p > 0.5 ? 1 - p : p;
  const double t = std::sqrt(-2 * std::log(q));
  // A rational start value, then one fourth-order correction step from the
  // exact distribution function.
  const double x0 =
      t - ((7.47395 * t + 494.877) * t + 1637.72) / (((t + 117.9407) * t + 908.401) * t + 659.935);
  double F = 0;
  double D = 0;
  NormalDistribution(x0, F, D);
  // b is the tail error at x0 divided by the density, a first-order step; the polynomial adds
  // higher-order terms.
  const double b = ((1 - F) - q) / D;
  const double z =
      (((((0.75 * x0 * x0 + 0.875) * b + x0) * x0 + 0.5) * b / 3 + 0.5 * x0) * b + 1) * b + x0;
  // p above 0.5 mirrors the quantile: Normal(0.975) is about -1.96.
  return p > 0.5 ? -z : z;
}

double Student(double p, int n) {
  if (p == 0.5) return 0;
  // Hill's algorithm works on the two-tailed probability.
  const double P = p <= 0.5 ? 2 * p : 2 * (1 - p);
  double t = 0;
  // One degree of freedom gives t = cot(P pi/2): p = 0.25 gives P = 0.5 and t = 1. An n of zero or
  // less takes this path too.
  if (n <= 1) {
    t = std::cos(P * units::pi / 2) / std::sin(P * units::pi / 2);
  } else if (n == 2) {
    // Exact for two degrees: p = 0.25 gives sqrt(2/0.75 - 2), about 0.816.
    t = std::sqrt(2 / (P * (2 - P)) - 2);
  } else {
    const double dn = n;
    const double a = 1 / (dn - 0.5);
    const double b = 48 / (a * a);
    double c = ((20700 * a / b - 98) * a - 16) * a + 96.36;
    const double d = ((94.5 / (b + c) - 3) / b + 1) * std::sqrt(a * units::pi / 2) * dn;
    double y = std::pow(d * P, 2 / dn);
    if (y > a + 0.05) {
      const double x = -Normal(0.5 * P);
      y = x * x;
      if (dn < 5) c += 0.3 * (dn - 4.5) * (x + 0.6);
      c = (((0.05 * d * x - 5) * x - 7) * x - 2) * x + b + c;
      y = (((((0.4 * y + 6.3) * y + 36) * y + 94.5) / c - y - 3) / b + 1) * x;
      y = a * y * y;
      // For small y the two-term series replaces exp(y) - 1, avoiding cancellation.
      y = y > 0.002 ? std::exp(y) - 1 : 0.5 * y * y + y;
    } else {
      y = ((1 / (((dn + 6) / (dn * y) - 0.089 * d - 0.822) * (dn + 2) * 3) + 0.5 / (dn + 4)) * y -
           1) *
              (dn + 1) / (dn + 2) +
          1 / y;
    }
    t = std::sqrt(dn * y);
  }
  return p > 0.5 ? -t : t;
}

double Chi_square(double p, int n) {
  if (n < 2) {
    // One degree: the square of a normal quantile, with half of p in each tail.
    const double z = Normal(0.5 * p);
    return z * z;
  }
  // Two degrees: the upper tail exp(-x/2) = p inverts exactly.
  if (n == 2) return -2 * std::log(p);
  const double x = Normal(p);
  const double f = 1.0 / n;
  const double z = std::sqrt(f) * x;
  double w = 0;
  // Compared as doubles: 4|x| may be far beyond the range of an int.
  if (n < std::floor(4 * std::fabs(x)) + 2) {
    const double f2 =
        ((((((0.001565326 * z + 0.001060438) * z - 0.006950356) * z - 0.01323293) * z +
           0.02277679) *
              z -
          0.008986007) *
             z -
         0.01513904);
    const double f1 =
        ((((((0.00253001 - 0.001450117 * z) * z + 0.005169654) * z - 0.01153761) * z + 0.01128186) *
              z +
          0.02607083) *
             z -
         0.2237368);
    const double f0 =
        (((((0.00009780499 * z - 0.0008426812) * z + 0.00312558) * z - 0.008553069) * z +
          0.0001348028) *
             z +
         0.4713941);
    w = (f2 * f + f1) * f + f0 * z + 1.0000886;
  } else {
    const double f3 = 0.01264616 - 0.01425296 * z;
    const double f2 = ((0.01400483 - 0.00588609 * z) * z - 0.01091214) * z - 0.02304527;
    const double f1 =
        ((((0.003135411 - 0.0002728484 * z) * z - 0.009699681) * z + 0.01316872) * z + 0.02618914) *
            z -
        0.2222222;
    const double f0 =
        ((((0.00005406674 * z + 0.00003483789) * z - 0.0007274761) * z + 0.003292181) * z -
         0.008729713) *
            z * z +
        0.4714045;
    w = ((f3 * f + f2) * f + f1) * f + f0 * z + 1;
  }
  // The quantile is n w^3, where w is corrected in powers of 1/n.
  return n * w * w * w;
}

double KSprob(double x) {
  // Outside 1e-20..1e20 the distribution is 0 or 1 to double precision.
  if (x < 1e-20) return 0;
  if (x > 1e20) return 1;
  // Small x uses sqrt(2 pi)/x times the sum of exp(-(2k-1)^2 pi^2/(8x^2)), where pi2 is pi
  // squared. Larger x uses 1 - 2 sum (-1)^(k-1) exp(-2k^2 x^2); both loops stop at terms below
  // 1e-20.
  if (x < 1.18) {
    constexpr double pi2 = 9.869604401089358;
    const double factor = -pi2 / (8 * x * x);
    double sum = 0;
    for (int k = 1; k < 100; ++k) {
      const double odd = 2 * k - 1;
      const double term = std::exp(odd * odd * factor);
      sum += term;
      if (term < 1e-20) break;
    }
    return sum * sqrt_2pi / x;
  }
  double sum = 1;
  double sign = -1;
  for (int k = 1; k <= 100; ++k) {
    const double e = std::exp(-2.0 * k * k * x * x);
    sum += 2 * sign * e;
    sign = -sign;
    if (e <= 1e-20) break;
  }
  return sum;
}

void KStest(double* data, int n, double (*cdf)(double), double& statistic, double& probability) {
  statistic = 0;
  const int count = std::max(n, 0);  // a negative count is an empty sample
  // The caller's array is sorted in place. Each point is compared with the empirical values just
  // before and after it, (i-1)/n and i/n.
  std::sort(data, data + count);
  double F0 = 0;
  for (int i = 1; i <= count; ++i) {
    const double F = cdf(data[i - 1]);
    const double Fi = static_cast<double>(i) / count;
    statistic = std::max(statistic, std::max(std::fabs(F0 - F), std::fabs(Fi - F)));
    F0 = Fi;
  }
  // An empty sample gives statistic 0, KSprob(0) = 0 and a probability of 1.
  probability = 1 - KSprob(std::sqrt(static_cast<double>(count)) * statistic);
}

}  // namespace ZEF_kelo
