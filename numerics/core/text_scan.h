#pragma once

#include <string>

namespace ZEF_kelo {

// White space is what the C classification accepts in the "C" locale: blank,
// tab, newline, vertical tab, form feed and carriage return. The six are named
// here instead of asking isspace, so that a host's locale can never turn a
// byte of a UTF-8 sequence (0xA0 of "à", say) into white space.
inline bool is_white_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

template <typename Iterator>
void SkipWhiteSpaces(Iterator& begin, Iterator end) {
  while (begin != end && is_white_space(*begin)) ++begin;
}

template <typename Iterator>
void TrimWhiteSpaces(Iterator& begin, Iterator& end) {
  SkipWhiteSpaces(begin, end);
  Iterator last = begin;  // just after the last character that is not white space
  for (Iterator i = begin; i != end; ++i) {
    if (!is_white_space(*i)) {
      last = i;
      ++last;
    }
  }
  end = last;
}

namespace detail {
template <typename Iterator>
bool skip_digits(Iterator& i, Iterator end) {
  bool seen = false;
  while (i != end && *i >= '0' && *i <= '9') {
    ++i;
    seen = true;
  }
  return seen;
}
template <typename Iterator>
void skip_sign(Iterator& i, Iterator end) {
  if (i != end && (*i == '+' || *i == '-')) ++i;
}
}  // namespace detail

// A decimal floating-point number with optional sign, point and exponent,
// and surrounding white space: "1.", ".5", "-3.25e+10" and " 7 " are numbers;
// ".", "+", "1e", "1e+", "1.2.3" and "0x10" are not.
template <typename Iterator>
bool IsFloat(Iterator& begin, Iterator end) {
  TrimWhiteSpaces(begin, end);
  if (begin == end) return false;
  detail::skip_sign(begin, end);
  bool digit = detail::skip_digits(begin, end);
  if (begin != end && *begin == '.') {
    ++begin;
    digit = detail::skip_digits(begin, end) || digit;
  }
  if (begin == end) return digit;
  if (*begin != 'e' && *begin != 'E') return false;
  ++begin;
  if (begin == end) return false;
  detail::skip_sign(begin, end);
  if (begin == end) return false;
  detail::skip_digits(begin, end);
  if (begin != end) return false;
  return digit;
}

inline bool IsFloat(const std::string& text) {
  auto begin = text.begin();
  return IsFloat(begin, text.end());
}

// An optionally signed run of decimal digits with surrounding white space.
// A lone sign is accepted: callers rely on that.
template <typename Iterator>
bool IsInteger(Iterator& begin, Iterator end) {
  TrimWhiteSpaces(begin, end);
  if (begin == end) return false;
  detail::skip_sign(begin, end);
  for (; begin != end; ++begin) {
    if (*begin < '0' || *begin > '9') return false;
  }
  return true;
}

inline bool IsInteger(const std::string& text) {
  auto begin = text.begin();
  return IsInteger(begin, text.end());
}

// The text without leading and trailing white space, each inner run of white
// space replaced by one blank.
std::string simplified(std::string text);

}  // namespace ZEF_kelo
