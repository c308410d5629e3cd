#pragma once

// The families of generated networks that the approximate step is judged
// on, each case drawn from its seed by the shared generator
// (tests/data/noisy_networks.h).

#include <cstdint>
#include <string>
#include <vector>

#include "tests/data/noisy_networks.h"

namespace kelo_test {

enum class Family {
  random_exact,    // random small exact networks, few redundancies
  near_collinear,  // groups tied by distances to known points almost on a line
  braced_grid,     // braced trilateration grids with one blunder
  braced_strip,    // braced strips between known pairs
  chain,           // chains of points each at two distances from the two before
};

struct TableCase {
  Family family;
  std::uint64_t seed;
  double scale_m;      // random networks: the square; near-collinear: the span
  int size;            // grid n, strip columns, chain points
  double noise_times;  // the noise drawn, in the stated deviations (0: exact)
};

// A mirror image worth starting from: the points numbered `first` and on
// that are not known, reflected across the line of points a and b.
struct Fold {
  int a, b, first;
};

struct GeneratedCase {
  NoisyNetwork net;
  std::vector<Fold> folds;
};

GeneratedCase generate(const TableCase& c);
// A name for the test's parameter: letters, digits and underscores.
std::string case_name(const TableCase& c);
// The whole table, in a fixed order.
std::vector<TableCase> table_cases();

}  // namespace kelo_test
