/*
 * Turns one observation's misclosure into a displacement for TestAbsTermVisitor. setFromTo fixes
 * the two points and their horizontal distance, each displacement overload measures its own kind,
 * and check compares the result with the limit, recording the row's absolute term or 0.
 */
#include "local/test_abs_term_visitor.h"

#include <cmath>

#include "local/bearing.h"
#include "local/local_linearization.h"

using namespace ZEF_kelo;
using namespace ZEF_kelo::local;

namespace {
constexpr double RHO = LocalLinearization::RHO;
}  // namespace

void TestAbsTermVisitor::setFromTo(const LocalPoint* from, const LocalPoint* to) {
  from_ = from;
  to_ = to;
  // Reset first, so that a pair without xy on both sides leaves 0 rather than the previous pair's
  // distance.
  horizontal_m_ = 0;
  if (from != nullptr && to != nullptr && from->test_xy() && to->test_xy())
    horizontal_m_ = ZEF_kelo::local::distance(*from, *to);
}

void TestAbsTermVisitor::check(double displacement_mm) {
  // Strictly greater: a displacement equal to the limit records 0.
  result_ = displacement_mm > limit_mm_ ? term() : 0;
}

double TestAbsTermVisitor::displacement(const Distance* obs) const {
  return std::abs(obs->value() - horizontal_m_) * 1000;
}

double TestAbsTermVisitor::displacement(const Direction*) const {
  // An angular term is turned, through RHO, into a shift across the line over its horizontal
  // length; directions, angles and azimuths share this form.
  return std::abs(term() * horizontal_m_ / RHO);
}

double TestAbsTermVisitor::displacement(const Angle*) const {
  return std::abs(term() * horizontal_m_ / RHO);
}

double TestAbsTermVisitor::displacement(const Azimuth*) const {
  return std::abs(term() * horizontal_m_ / RHO);
}

double TestAbsTermVisitor::displacement(const Z_Angle*) const {
  // A zenith angle moves the target across the slope line, so the slope length, built from dz and
  // the horizontal distance, takes the horizontal distance's place.
  return std::abs(term() * std::sqrt(dz() * dz() + horizontal_m_ * horizontal_m_) / RHO);
}

double TestAbsTermVisitor::displacement(const S_Distance* obs) const {
  return std::abs(std::sqrt(dz() * dz() + horizontal_m_ * horizontal_m_) - obs->value()) * 1000;
}

double TestAbsTermVisitor::displacement(const H_Diff* obs) const {
  return std::abs(obs->value() - dz()) * 1000;
}

double TestAbsTermVisitor::displacement(const X* obs) const {
  // Observed coordinates read only from_, since the target is null for them.
  return std::abs(from_->x() - obs->value()) * 1000;
}

double TestAbsTermVisitor::displacement(const Y* obs) const {
  return std::abs(from_->y() - obs->value()) * 1000;
}

double TestAbsTermVisitor::displacement(const Z* obs) const {
  return std::abs(from_->z() - obs->value()) * 1000;
}

double TestAbsTermVisitor::displacement(const Xdiff* obs) const {
  return std::abs((to_->x() - from_->x()) - obs->value()) * 1000;
}

double TestAbsTermVisitor::displacement(const Ydiff* obs) const {
  return std::abs((to_->y() - from_->y()) - obs->value()) * 1000;
}

double TestAbsTermVisitor::displacement(const Zdiff* obs) const {
  return std::abs(dz() - obs->value()) * 1000;
}
