/*
 * Collapses white space: the ends are trimmed and each inner run is written as one blank.
 */
#include "numerics/core/text_scan.h"

namespace ZEF_kelo {

std::string simplified(std::string text) {
  auto begin = text.cbegin();
  auto end = text.cend();
  TrimWhiteSpaces(begin, end);
  std::string result;
  result.reserve(static_cast<std::string::size_type>(end - begin));
  bool in_space = false;
  for (auto i = begin; i != end; ++i) {
    if (is_white_space(*i)) {
      in_space = true;
      continue;
    }
    // The blank is written only when a non-space character follows, so "a \t b" gives "a b".
    if (in_space) result += ' ';
    in_space = false;
    result += *i;
  }
  return result;
}

}  // namespace ZEF_kelo
