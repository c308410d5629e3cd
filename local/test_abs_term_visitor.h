#pragma once

#include "local/all_observations_visitor.h"
#include "local/local_point.h"
#include "local/observation_kinds.h"
#include "numerics/matrix/vec.h"

// Tells whether the absolute term of one row of the local project equations
// is implausibly large: each visit turns the observation's misclosure into a
// displacement in millimetres and records the row's absolute term when that
// exceeds the limit (tol_abs), 0 otherwise.
class TestAbsTermVisitor : public ZEF_kelo::local::AllObservationsForwarder<TestAbsTermVisitor> {
 public:
  // Both borrowed: the absolute terms (mm or cc, rows from 1) outlive the
  // visitor.
  TestAbsTermVisitor(const ZEF_kelo::Vec<>& rhs, double limit_mm)
      : rhs_(rhs), limit_mm_(limit_mm) {}

  void setIndex(int row) { row_ = row; }
  // The standpoint and the target (null for an observed coordinate), both
  // borrowed from the point table; the horizontal distance between them when
  // both have xy given, else 0.
  void setFromTo(const ZEF_kelo::local::LocalPoint* from, const ZEF_kelo::local::LocalPoint* to);
  double value() const { return result_; }
  void check(double displacement_mm);

  template <class Kind>
  void visit_kind(Kind* observation) {
    result_ = 0;
    check(displacement(observation));
  }

 private:
  double term() const { return rhs_(row_); }
  double dz() const { return to_->z() - from_->z(); }
  double displacement(const ZEF_kelo::local::Distance* obs) const;
  double displacement(const ZEF_kelo::local::Direction* obs) const;
  double displacement(const ZEF_kelo::local::Angle* obs) const;
  double displacement(const ZEF_kelo::local::Azimuth* obs) const;
  double displacement(const ZEF_kelo::local::Z_Angle* obs) const;
  double displacement(const ZEF_kelo::local::S_Distance* obs) const;
  double displacement(const ZEF_kelo::local::H_Diff* obs) const;
  double displacement(const ZEF_kelo::local::X* obs) const;
  double displacement(const ZEF_kelo::local::Y* obs) const;
  double displacement(const ZEF_kelo::local::Z* obs) const;
  double displacement(const ZEF_kelo::local::Xdiff* obs) const;
  double displacement(const ZEF_kelo::local::Ydiff* obs) const;
  double displacement(const ZEF_kelo::local::Zdiff* obs) const;

  const ZEF_kelo::Vec<>& rhs_;
  int row_ = 0;
  const ZEF_kelo::local::LocalPoint* from_ = nullptr;
  const ZEF_kelo::local::LocalPoint* to_ = nullptr;
  double limit_mm_;
  double result_ = 0;
  double horizontal_m_ = 0;
};
