#include "local/reports/yaml_scalar.h"

#include <cstdio>

#include "numerics/text/single_quoted.h"

namespace ZEF_kelo {
namespace local {

namespace {

// A byte that starts no valid UTF-8 sequence: copied as it stands.
constexpr char32_t not_utf8 = 0xFFFFFFFF;

// The code point of the UTF-8 sequence at text[i] and its length in bytes.
char32_t code_point(const std::string& text, std::size_t i, std::size_t& length) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char b = byte(i);
  length = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
  if (length == 0 || i + length > text.size()) {
    length = 1;
    return not_utf8;
  }
  char32_t c = static_cast<char32_t>(length == 1 ? b : b & (0x3Fu >> (length - 1)));
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) {
      length = 1;
      return not_utf8;
    }
    c = (c << 6) | static_cast<char32_t>(byte(i + k) & 0x3Fu);
  }
  return c;
}

// Characters that a quoted YAML scalar cannot hold as they stand; the tab
// is white space of the scalar and stays.
bool needs_escape(char32_t c) {
  return (c < 0x20 && c != '\t') || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029 ||
         c == 0xFFFE || c == 0xFFFF;
}

std::string escape(char32_t c) {
  switch (c) {
    case 0:
      return "\\0";
    case '\a':
      return "\\a";
    case '\b':
      return "\\b";
    case '\t':
      return "\\t";
    case '\n':
      return "\\n";
    case '\v':
      return "\\v";
    case '\f':
      return "\\f";
    case '\r':
      return "\\r";
    case 0x1B:
      return "\\e";
    case 0x85:
      return "\\N";
    case 0x2028:
      return "\\L";
    case 0x2029:
      return "\\P";
    default:
      break;
  }
  char text[8];
  if (c < 0x100)
    std::snprintf(text, sizeof text, "\\x%02X", static_cast<unsigned>(c));
  else
    std::snprintf(text, sizeof text, "\\u%04X", static_cast<unsigned>(c));
  return text;
}

}  // namespace

bool yaml_needs_escapes(const std::string& text) {
  for (std::size_t i = 0, n = 0; i < text.size(); i += n)
    if (needs_escape(code_point(text, i, n))) return true;
  return false;
}

std::string yaml_scalar(const std::string& text) {
  if (!yaml_needs_escapes(text)) return single_quoted(text);
  std::string out = "\"";
  for (std::size_t i = 0, n = 0; i < text.size(); i += n) {
    const char32_t c = code_point(text, i, n);
    if (c == '"' || c == '\\') out += '\\';
    if (needs_escape(c) || c == '\t')
      out += escape(c);
    else
      out.append(text, i, n);
  }
  return out + '"';
}

}  // namespace local
}  // namespace ZEF_kelo
