#include "local/point_id.h"

#include <charconv>

#include "numerics/core/text_scan.h"
#include "numerics/text/utf8.h"

namespace ZEF_kelo {
namespace local {

void PointID::init(const std::string& text) {
  text_ = simplified(text);
  key_ = 0;
  if (!IsInteger(text_)) return;

  // The key is the number only when the number prints back as the very text,
  // which rules out signs, leading zeros and values beyond 64 bits. The
  // character conversions ignore the global locale, so a host's locale with
  // digit grouping cannot change which identifiers are numeric.
  const char* const begin = text_.data();
  const char* const end = begin + text_.size();
  std::int64_t value = 0;
  const auto read = std::from_chars(begin, end, value);
  if (read.ec != std::errc() || read.ptr != end || value <= 0) return;

  char printed[24];
  const auto written = std::to_chars(printed, printed + sizeof printed, value);
  if (std::string(printed, written.ptr) == text_) key_ = value;
}

int PointID::lengthUtf8() const { return Utf8::length(text_); }

}  // namespace local
}  // namespace ZEF_kelo
