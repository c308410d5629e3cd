#include "local/approx/intersection/position_choice.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "local/approx/geometry/approx_texts.h"
#include "local/approx/geometry/coordinate_geometry_2d.h"
#include "local/approx/intersection/region_adjustment.h"

namespace ZEF_kelo {
namespace local {

namespace {

// Whether two adjusted arrangements of the same points are one: every
// point within what its observations may miss by.
bool same_place(const PointData& a, const PointData& b, double tolerance_m) {
  for (const auto& [id, p] : a) {
    const auto other = b.find(id);
    if (other == b.end() || !(g2d_distance(p, other->second) <= tolerance_m)) return false;
  }
  return true;
}

}  // namespace

PositionChoice::Verdict PositionChoice::judge(double first_sum, double second_sum, int redundancy) {
  const double expected = std::max(1.0, static_cast<double>(redundancy));
  if (second_sum >= ratio * std::max(first_sum, expected)) return Verdict::first;
  if (first_sum >= ratio * std::max(second_sum, expected)) return Verdict::second;
  return Verdict::undecided;
}

PositionChoice::Verdict PositionChoice::decide(const PointData& first, const PointData& second) {
  chosen_.clear();
  RegionAdjustment a(points_, observations_, first);
  RegionAdjustment b(points_, observations_, second);
  const bool a_settled = a.settle(), b_settled = b.settle();
  first_sum_ = a.sum_of_squares();
  second_sum_ = b.sum_of_squares();
  const int redundancy = a.redundancy();
  Verdict verdict = Verdict::undecided;
  if (a_settled && b_settled) {
    if (same_place(a.region(), b.region(),
                   std::max(a.typical_tolerance_m(), b.typical_tolerance_m())))
      verdict = first_sum_ <= second_sum_ ? Verdict::first : Verdict::second;
    else
      verdict = judge(first_sum_, second_sum_, redundancy);
  } else if (a_settled && far_worse(b, first_sum_, redundancy)) {
    verdict = Verdict::first;
  } else if (b_settled && far_worse(a, second_sum_, redundancy)) {
    verdict = Verdict::second;
  }
  if (verdict == Verdict::first) chosen_ = a.region();
  if (verdict == Verdict::second) chosen_ = b.region();
  return verdict;
}

bool PositionChoice::far_worse(const RegionAdjustment& unsettled, double other_sum,
                               int redundancy) {
  const double bound = ratio * std::max({other_sum, 1.0, static_cast<double>(redundancy)});
  return unsettled.sum_of_squares() >= far_beyond * bound && unsettled.falling_share() <= slow_fall;
}

std::string PositionChoice::why() const {
  if (!std::isfinite(first_sum_) || !std::isfinite(second_sum_))
    return approx_text::other_position_not_settled;
  char text[160];
  std::snprintf(text, sizeof text, approx_text::two_positions_fit,
                std::min(first_sum_, second_sum_), std::max(first_sum_, second_sum_));
  return text;
}

}  // namespace local
}  // namespace ZEF_kelo
