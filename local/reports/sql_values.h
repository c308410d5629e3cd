#pragma once

#include <cmath>
#include <ostream>
#include <string>

#include "numerics/text/number_format.h"
#include "numerics/text/single_quoted.h"

namespace ZEF_kelo {
namespace local {
namespace sql {

// A real number in the stream's current notation, or NULL when it is not
// finite: no database reads "nan" or "inf".
struct Real {
  double value;
  const char* null = "NULL";
};
inline std::ostream& operator<<(std::ostream& out, const Real& r) {
  if (!std::isfinite(r.value)) return out << r.null;
  return NumberFormat::put(out, r.value + 0.0);  // + 0.0: a negative zero is written as 0
}

// A text as a string literal.
inline std::string text(const std::string& value) { return single_quoted(value); }

// 1 or 0.
inline int flag(bool value) { return value ? 1 : 0; }

}  // namespace sql
}  // namespace local
}  // namespace ZEF_kelo
