#pragma once

#include <string>

#include "numerics/core/exception.h"

namespace ZEF_kelo {
namespace local {

// A failure of the plane geometry of the approximate coordinates. The text is
// the internal-error text of the message catalogue in the language chosen at
// the time of the throw, a blank, and the specific English text. Nothing in
// the library catches it: it reaches the caller of the approximate
// coordinates.
class g2d_exc : public Exception::string {
 public:
  explicit g2d_exc(const std::string& text);

  g2d_exc* clone() const override { return new g2d_exc(*this); }  // caller owns the copy
  [[noreturn]] void raise() const override { throw *this; }
};

}  // namespace local
}  // namespace ZEF_kelo
