#pragma once

#include <cstdint>
#include <limits>
#include <optional>

namespace ZEF_kelo {

// The number of values in the upper band of a symmetric dim x dim matrix
// with `band` off-diagonals, stored row by row from the diagonal:
// dim (band + 1) - band (band + 1) / 2. Worked in 64 bits; empty when the
// count does not fit `limit` (the largest int unless the caller's index type
// says otherwise) or the arithmetic itself would overflow. A band wider than
// dim - 1 is the caller's to narrow or refuse first: the formula then counts
// values that do not exist (for dimension 0 it is negative).
inline std::optional<std::int64_t> band_storage_size(
    std::int64_t dim, std::int64_t band, std::int64_t limit = std::numeric_limits<int>::max()) {
  std::int64_t full = 0, corner = 0, size = 0;
  if (__builtin_mul_overflow(dim, band + 1, &full) ||
      __builtin_mul_overflow(band, band + 1, &corner) ||
      __builtin_sub_overflow(full, corner / 2, &size) || size > limit)
    return std::nullopt;
  return size;
}

}  // namespace ZEF_kelo
