#pragma once

namespace ZEF_kelo {
namespace local {

// The sense in which measured angles are counted: left-handed (clockwise)
// unless set otherwise.
class AngularObservations {
 public:
  void setAngularObservations_Lefthanded() { left_handed_ = true; }
  void setAngularObservations_Righthanded() { left_handed_ = false; }
  bool left_handed_angles() const { return left_handed_; }
  bool right_handed_angles() const { return !left_handed_; }

 private:
  bool left_handed_ = true;
};

}  // namespace local
}  // namespace ZEF_kelo
