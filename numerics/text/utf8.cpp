/*
 * Decodes UTF-8 sequences of one to three bytes, and measures, pads and shortens strings by code
 * points. length(), excerpt() and the padding functions share step(), which takes a sequence's
 * length from its lead byte alone.
 */
#include "numerics/text/utf8.h"

namespace ZEF_kelo {

namespace {

// The loop stops at 8, so 0xFF gives 8; for example, 0xE2 (1110 0010) gives 3.
int leading_ones(unsigned char byte) {
  int count = 0;
  while (count < 8 && (byte & (0x80u >> count)) != 0) ++count;
  return count;
}

// Stands for a sequence that the end of the text cut short.
constexpr int cut_sequence = '?';

}  // namespace

int Utf8Decode(int& code_point, const char* text) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  const unsigned char lead = bytes[0];
  if (lead < 0x80) {
    code_point = lead;
    return 1;
  }
  const int ones = leading_ones(lead);
  if (ones != 2 && ones != 3) {
    // For a stray 0xA9, ones is 1, and (0xA9 << 1) & 0xFF gives 0x52.
    code_point = (lead << ones) & 0xFF;
    return 1;
  }
  // The continuation bytes are read one at a time so that a terminating zero
  // stops the sequence before anything behind it is touched.
  if (bytes[1] == 0) {
    code_point = cut_sequence;
    return 1;
  }
  if (ones == 2) {
    // For example, 0xC3 0xA9 gives (0x03 << 6) + 0x29 = 0xE9.
    code_point = ((lead & 0x3F) << 6) + (bytes[1] & 0x7F);
    return 2;
  }
  if (bytes[2] == 0) {
    code_point = cut_sequence;
    // Both bytes before the zero count as used.
    return 2;
  }
  // For example, 0xE2 0x82 0xAC gives 0x2000 + 0x80 + 0x2C = 0x20AC.
  code_point = ((lead & 0x1F) << 12) + ((bytes[1] & 0x7F) << 6) + (bytes[2] & 0x7F);
  return 3;
}

namespace Utf8 {

namespace {

std::string::size_type step(unsigned char byte) {
  // 0xC3 steps 2, 0xE2 steps 3 and 0xF0 steps 4; bytes from 0xF8 upward step 1.
  if ((byte & 0x80) == 0) return 1;
  if ((byte & 0x20) == 0) return 2;
  if ((byte & 0x10) == 0) return 3;
  if ((byte & 0x08) == 0) return 4;
  return 1;
}

std::string::size_type missing(const std::string& text, unsigned long width) {
  const auto count = static_cast<unsigned long>(length(text));
  // A text already as wide as width, or wider, gets no fill and is never cut.
  return count < width ? width - count : 0;
}

}  // namespace

int length(const std::string& text) {
  int count = 0;
  // A cut final sequence steps past size(), which ends the loop.
  for (std::string::size_type i = 0; i < text.size();
       i += step(static_cast<unsigned char>(text[i])))
    ++count;
  return count;
}

std::string excerpt(const std::string& text) {
  std::string::size_type end = 0;
  for (int count = 0; end < text.size(); ++count) {
    // The test runs before the step, so a text of exactly 80 code points comes back whole, and a
    // cut falls between sequences.
    if (count == excerpt_code_points) return text.substr(0, end) + excerpt_ellipsis;
    end += step(static_cast<unsigned char>(text[end]));
  }
  return text;
}

std::string leftPad(const std::string& text, unsigned long width, char fill) {
  return std::string(missing(text, width), fill) + text;
}

std::string rightPad(const std::string& text, unsigned long width, char fill) {
  return text + std::string(missing(text, width), fill);
}

}  // namespace Utf8
}  // namespace ZEF_kelo
