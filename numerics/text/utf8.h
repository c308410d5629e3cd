#pragma once

#include <string>

namespace ZEF_kelo {

// Decodes the UTF-8 sequence that starts at `text` (a NUL-terminated text)
// into `code_point` and returns the number of bytes used, 1 to 3. Sequences
// of four or more bytes and stray continuation bytes are not decoded: they
// use one byte and give the byte shifted left by its count of leading ones,
// kept to 8 bits. A sequence cut short by the terminating zero uses only the
// bytes before the zero and gives '?', so the zero is never passed.
int Utf8Decode(int& code_point, const char* text);

// Measuring and padding in code points, for lining up report columns.
namespace Utf8 {

// Number of code points; the step over each sequence is taken from its
// first byte alone, so malformed text is counted without reading past it.
int length(const std::string& text);

// `text` preceded (leftPad) or followed (rightPad) by as many `fill`
// characters as it has code points fewer than `width`.
std::string leftPad(const std::string& text, unsigned long width, char fill = ' ');
std::string rightPad(const std::string& text, unsigned long width, char fill = ' ');

// A piece of input as an error message quotes it: whole up to
// `excerpt_code_points` code points, else its first ones and "...", so that
// a value of megabytes does not flood the message. Never cut inside a
// sequence.
inline constexpr int excerpt_code_points = 80;
inline constexpr char excerpt_ellipsis[] = "...";
std::string excerpt(const std::string& text);

}  // namespace Utf8
}  // namespace ZEF_kelo
