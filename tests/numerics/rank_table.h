#pragma once

// What a seeded table of generated networks holds every solver to: the
// result of the pseudo-inverse of the weighted design matrix (its defect,
// the points its null space moves, every unknown's correction and standard
// deviation), or, where the kept condition of that matrix is beyond what
// the normal equations can carry, a clear refusal.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <initializer_list>
#include <limits>
#include <map>
#include <set>
#include <string>

namespace rank_table {

struct Unknown {
  double x = 0;   // correction, mm (cc for an orientation)
  double sd = 0;  // standard deviation, mm (cc)
};

struct Result {
  std::string refusal;  // the text of a refusal; empty when adjusted
  int defect = 0;
  // Points set aside (local) or named as undetermined (g3).
  std::set<std::string> named;
  // Keyed by the point's name and the unknown's kind.
  std::map<std::string, Unknown> unknowns;
};

struct Reference : Result {
  double kept_condition = 1;
};

// Below this kept condition every solver must adjust: the normal
// equations, which square it, still carry a few digits. Above it a clear
// refusal is as good as the right result (never a wrong one).
constexpr double decidable_condition = 1e8;

// The result of one solver held to the reference: the same defect and
// points, corrections within 1 mm (1 cc) and standard deviations within
// 1 %; or a refusal, only above the decidable condition and never after
// setting aside a point that the observations determine.
inline void expect_as_reference(const Reference& ref, const Result& r) {
  SCOPED_TRACE("kept condition " + std::to_string(ref.kept_condition));
  if (!r.refusal.empty()) {
    EXPECT_GE(ref.kept_condition, decidable_condition) << "refused: " << r.refusal;
    for (const std::string& id : r.named) EXPECT_EQ(ref.named.count(id), 1u) << id;
    return;
  }
  EXPECT_EQ(r.defect, ref.defect);
  EXPECT_EQ(r.named, ref.named);
  EXPECT_EQ(r.unknowns.size(), ref.unknowns.size());
  // A variance is known to the rounding of the largest: a standard
  // deviation below that holds no digits (an unknown of the datum beside a
  // point known to a kilometre).
  double largest_sd = 0;
  for (const auto& entry : ref.unknowns) largest_sd = std::max(largest_sd, entry.second.sd);
  const double sd_rounding =
      std::max(1e-6, largest_sd * std::sqrt(std::numeric_limits<double>::epsilon()));
  for (const auto& [key, u] : r.unknowns) {
    const auto found = ref.unknowns.find(key);
    if (found == ref.unknowns.end()) {
      ADD_FAILURE() << "an unknown the reference does not have: " << key;
      continue;
    }
    const Unknown& e = found->second;
    EXPECT_NEAR(u.x, e.x, 1.0) << key;
    EXPECT_NEAR(u.sd, e.sd, 0.01 * e.sd + sd_rounding) << key;
  }
}

// Every solver's result held to the network's reference, in one test so
// that the reference is worked out once; a pair listed in `failing` (keyed
// "<network>_<solver>", with the fault it shows) is passed over and named,
// and a network whose every solver is listed is skipped.
template <class Solver, class NameOf, class Adjust>
void expect_every_solver_as_reference(const Reference& ref, const std::string& network,
                                      std::initializer_list<Solver> solvers, NameOf name_of,
                                      Adjust adjusted,
                                      const std::map<std::string, const char*>& failing) {
  std::string passed_over;
  std::size_t held = 0;
  for (const Solver solver : solvers) {
    const std::string pair = network + "_" + name_of(solver);
    const auto listed = failing.find(pair);
    if (listed != failing.end()) {
      passed_over += "\n  " + pair + ": " + listed->second;
      continue;
    }
    SCOPED_TRACE(name_of(solver));
    expect_as_reference(ref, adjusted(solver));
    ++held;
  }
  if (held == 0) GTEST_SKIP() << "failing until fixed:" << passed_over;
  if (!passed_over.empty())
    std::printf("failing until fixed, passed over:%s\n", passed_over.c_str());
}

}  // namespace rank_table
