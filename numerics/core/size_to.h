#pragma once

namespace ZEF_kelo {

// Narrows a size to the index type by plain truncation, with no range check:
// callers use it where the value is known to fit.
template <typename To, typename From>
constexpr To size_to(From value) {
  return static_cast<To>(value);
}

}  // namespace ZEF_kelo
