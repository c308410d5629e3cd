/*
 * Puts a text between single quotes and doubles each quote inside it: it's becomes 'it''s'.
 */
#include "numerics/text/single_quoted.h"

namespace ZEF_kelo {

std::string single_quoted(const std::string& text) {
  std::string quoted;
  quoted.reserve(text.size() + 2);
  quoted += '\'';
  for (const char c : text) {
    quoted += c;
    if (c == '\'') quoted += '\'';
  }
  quoted += '\'';
  return quoted;
}

}  // namespace ZEF_kelo
