#pragma once

namespace ZEF_kelo {

// A sum of products carried as if in twice the precision of double: each
// product and each addition is split into its rounded value and the exact
// error of that rounding (Dekker's product, Knuth's sum), and the errors
// are summed apart. Products of rows of very different weight then keep
// the digits that a plain sum loses to eps of its largest term. No fused
// multiply-add is needed, so every build gives the same bits.
class ExactSum {
 public:
  explicit ExactSum(double start) : sum_(start) {}

  void add_product(double a, double b) {
    const double product = a * b;
    const double error = product_error(a, b, product);
    const double sum = sum_ + product;
    const double back = sum - sum_;
    errors_ += (sum_ - (sum - back)) + (product - back) + error;
    sum_ = sum;
  }
  double value() const { return sum_ + errors_; }
  // What value() leaves out: value() + rest() is the sum to twice the
  // precision.
  double rest() const { return errors_ - (value() - sum_); }

 private:
  // a = high + low with high of at most 26 significant bits.
  static void split(double a, double& high, double& low) {
    const double c = 134217729.0 * a;  // 2^27 + 1
    high = c - (c - a);
    low = a - high;
  }
  static double product_error(double a, double b, double product) {
    double a_high, a_low, b_high, b_low;
    split(a, a_high, a_low);
    split(b, b_high, b_low);
    return a_low * b_low - (((product - a_high * b_high) - a_low * b_high) - a_high * b_low);
  }

  double sum_ = 0;
  double errors_ = 0;
};

}  // namespace ZEF_kelo
