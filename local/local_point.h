#pragma once

namespace ZEF_kelo {
namespace local {

// One point of a local network: plane coordinates x, y and height z in
// metres, whether they hold values, the numbers of the unknowns that the
// linearisation gives them, the values before the adjustment, and how xy and
// z take part in the adjustment.
//
// The state is a bit set with two independent halves: bits 0-2 for xy, bits
// 3-5 for z. Each half is unused (0), fixed (1), free (2) or constrained
// (2 + 4): a constrained half is also adjusted, so free_xy() holds for it.
class LocalPoint {
 public:
  LocalPoint() = default;
  LocalPoint(double x, double y) : x_(x), y_(y), xy_given_(true) {}
  LocalPoint(double x, double y, double z) : x_(x), y_(y), z_(z), xy_given_(true), z_given_(true) {}

  // Setting a value marks it given; nothing takes that back.
  void set_xy(double x, double y) {
    x_ = x;
    y_ = y;
    xy_given_ = true;
  }
  void set_z(double z) {
    z_ = z;
    z_given_ = true;
  }

  double x() const { return x_; }
  double y() const { return y_; }
  double z() const { return z_; }
  double x_0() const { return x_0_; }
  double y_0() const { return y_0_; }
  double z_0() const { return z_0_; }

  // Keeps the values as they are before the adjustment moves them.
  void set_xyz_0() {
    x_0_ = x_;
    y_0_ = y_;
    z_0_ = z_;
  }

  // Numbers of the unknowns, from 1; 0 means no unknown. The linearisation
  // assigns them through the modifiable references.
  int index_x() const { return index_x_; }
  int index_y() const { return index_y_; }
  int index_z() const { return index_z_; }
  int& index_x() { return index_x_; }
  int& index_y() { return index_y_; }
  int& index_z() { return index_z_; }

  void set_fixed_xy() { set_xy_state(fixed_xy_bit); }
  void set_free_xy() { set_xy_state(adjusted_xy_bit); }
  void set_constrained_xy() { set_xy_state(adjusted_xy_bit | constrained_xy_bit); }
  void set_unused_xy() { set_xy_state(0); }
  void set_fixed_z() { set_z_state(fixed_z_bit); }
  void set_free_z() { set_z_state(adjusted_z_bit); }
  void set_constrained_z() { set_z_state(adjusted_z_bit | constrained_z_bit); }
  void set_unused_z() { set_z_state(0); }

  bool fixed_xy() const { return (state_ & fixed_xy_bit) != 0; }
  bool free_xy() const { return (state_ & adjusted_xy_bit) != 0; }
  bool constrained_xy() const { return (state_ & constrained_xy_bit) != 0; }
  bool active_xy() const { return (state_ & xy_bits) != 0; }
  bool fixed_z() const { return (state_ & fixed_z_bit) != 0; }
  bool free_z() const { return (state_ & adjusted_z_bit) != 0; }
  bool constrained_z() const { return (state_ & constrained_z_bit) != 0; }
  bool active_z() const { return (state_ & z_bits) != 0; }
  bool active() const { return (state_ & (xy_bits | z_bits)) != 0; }

  bool test_xy() const { return xy_given_; }
  bool test_z() const { return z_given_; }
  bool test_xyz() const { return xy_given_ && z_given_; }

 private:
  static constexpr int fixed_xy_bit = 1;
  static constexpr int adjusted_xy_bit = 2;
  static constexpr int constrained_xy_bit = 4;
  static constexpr int fixed_z_bit = 8;
  static constexpr int adjusted_z_bit = 16;
  static constexpr int constrained_z_bit = 32;
  static constexpr int xy_bits = fixed_xy_bit | adjusted_xy_bit | constrained_xy_bit;
  static constexpr int z_bits = fixed_z_bit | adjusted_z_bit | constrained_z_bit;

  void set_xy_state(int bits) { state_ = (state_ & ~xy_bits) | bits; }
  void set_z_state(int bits) { state_ = (state_ & ~z_bits) | bits; }

  double x_ = 0;
  double y_ = 0;
  double z_ = 0;
  bool xy_given_ = false;
  bool z_given_ = false;
  int index_x_ = 0;
  int index_y_ = 0;
  int index_z_ = 0;
  double x_0_ = 0;
  double y_0_ = 0;
  double z_0_ = 0;
  int state_ = 0;
};

}  // namespace local
}  // namespace ZEF_kelo
