#pragma once

namespace ZEF_kelo {

// What a solver of the normal equations does, once it has decomposed them,
// with the pivots it dropped as dependent. Each dropped unknown stands for
// a motion of the others (its null vector) that the solution leaves out.
// Where the design matrix still moves that motion beyond its rounding, the
// normal equations lost the digits that told it from a null motion: the
// solution left it out although the observations determine it, and a
// result far from the least squares would be written at status 0.
enum class DroppedMotionCheck {
  // Refuse, naming the solver that decides on the design matrix itself.
  refuse_moved,
  // Take the motions as dropped: for a caller whose own systems drop weak
  // motions on purpose and judges the result itself.
  none,
};

}  // namespace ZEF_kelo
