#pragma once

#include <istream>
#include <string>

namespace ZEF_kelo {
namespace local {

// Plain-text helpers for hosts that print reports. Characters are UTF-8 code
// points; a sequence cut short at the end of the text counts as one
// character and nothing beyond the text is ever read.

// One c per character of the text.
std::string underline(std::string text, char c);

// The text followed by blanks up to width characters; a longer text is
// returned whole.
std::string set_width(std::string text, int width);

// Skips white space and lines that begin with "#"; leaves the stream at the
// first other character, or at its end.
std::istream& SkipComments(std::istream& in);

}  // namespace local
}  // namespace ZEF_kelo
