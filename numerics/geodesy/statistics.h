#pragma once

namespace ZEF_kelo {

// Quantiles for an upper-tail probability p, 0 < p < 1: the value that the
// variable exceeds with probability p. For p above 0.5 the Student and normal
// quantiles are negative. Outside (0, 1) the results carry no meaning.

// Student's t with n degrees of freedom (Hill's approximation).
double Student(double p, int n);

// The standard normal distribution.
double Normal(double p);

// Chi-square with n degrees of freedom (Goldstein's approximation).
double Chi_square(double p, int n);

// The standard normal distribution function (the probability of a value
// below x) and the density, both at x.
void NormalDistribution(double x, double& distribution, double& density);

// The Kolmogorov distribution function at x.
double KSprob(double x);

// One-sample Kolmogorov-Smirnov test of n values against the distribution
// function cdf. Sorts the values in place; stores the largest deviation
// between the empirical and the given distribution function and the
// probability of a deviation at least as large.
void KStest(double* data, int n, double (*cdf)(double), double& statistic, double& probability);

}  // namespace ZEF_kelo
