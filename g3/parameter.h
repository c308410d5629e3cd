#pragma once

#include "g3/par_xml.h"
#include "numerics/geodesy/angle_units.h"

namespace ZEF_kelo {
namespace g3 {

// A scalar of the global model: its given value, the correction that the
// adjustments accumulate, the number of its unknown and its state.
class Parameter : public ParXML {
 public:
  // The factor from the parameter's own unit to the unit of the project
  // equations (millimetres, cc).
  virtual double scale() const { return 1; }

  double init_value() const { return init_value_; }
  double correction() const { return correction_; }
  double operator()() const { return init_value_ + correction_; }

  void set_init_value(double value) {
    init_value_ = value;
    correction_ = 0;
  }
  void set_correction(double correction) { correction_ = correction; }
  // x comes in the unit of the project equations.
  void add_correction(double x) { correction_ += x / scale(); }

  void set_unused() { state_ = unused_; }
  void set_fixed() { state_ = fixed_; }
  void set_free() { state_ = free_; }
  void set_constr() { state_ = constr_; }
  void set_state(const Parameter& other) { state_ = other.state_; }
  bool cmp_state(const Parameter& other) const { return state_ == other.state_; }

  bool unused() const { return state_ == unused_; }
  bool fixed() const { return state_ == fixed_; }
  bool free() const { return (state_ & free_) != 0; }  // constrained counts as free
  bool constr() const { return state_ == constr_; }

  // On a parameter that is neither free nor constrained an index only marks
  // it as listed already: index() stays 0.
  void set_index(unsigned long index) { index_ = index; }
  bool has_index() const { return index_ != 0; }
  unsigned long index() const { return free() ? index_ : 0; }

 private:
  // Constrained carries the free bit.
  static constexpr int unused_ = 0, fixed_ = 1, free_ = 2, constr_ = 6;

  double init_value_ = 0;
  double correction_ = 0;
  unsigned long index_ = 0;
  int state_ = unused_;
};

// Metres; equations in millimetres.
class Linear : public Parameter {
 public:
  double scale() const override { return 1000; }
};

// Radians; equations in cc (1/10000 gon), 2e6/pi cc to the radian.
class Angular : public Parameter {
 public:
  double scale() const override { return units::cc_per_rad; }
};

}  // namespace g3
}  // namespace ZEF_kelo
