#pragma once

#include "numerics/lsq/adj_base.h"
#include "numerics/lsq/adj_input_data.h"

namespace ZEF_kelo {

// Base of the solvers that take their problem as sparse input data.
template <typename Float = double, typename Index = int, typename Exc = Exception::matvec,
          typename Input = AdjInputData>
class AdjBaseSparse : public AdjBase<Float, Index, Exc> {
 public:
  // The input is borrowed: it must outlive its use by the solver and stay
  // unchanged while the solver is queried.
  virtual void reset(const Input* input) {
    input_ = input;
    state_ = 0;
  }

 protected:
  const Input* input_ = nullptr;
  Index state_ = 0;
};

}  // namespace ZEF_kelo
