#pragma once

namespace ZEF_kelo {

// The smallest e with 1 + e != 1, found by bisection between 0 and 1e-5 until
// e changes by at most a tenth of itself. The Gram-Schmidt and the singular
// value solvers derive their tolerances from it, so both must use this very
// loop: in double with rounding to nearest it ends at 1.1823431123048069e-16,
// not at the machine epsilon.
template <typename Float>
Float bisected_epsilon() {
  Float lo = 0, hi = Float(1e-5), e = Float(1e-5);
  Float previous;
  do {
    previous = e;
    e = (lo + hi) / 2;
    // Stored before the comparison so that no wider register takes part.
    volatile Float sum = Float(1) + e;
    if (sum == Float(1))
      lo = e;
    else
      hi = e;
  } while ((e > previous ? e - previous : previous - e) / e > Float(0.1));
  return e;
}

}  // namespace ZEF_kelo
