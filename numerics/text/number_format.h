#pragma once

#include <locale>
#include <ostream>
#include <string>

namespace ZEF_kelo {

// The text of a number exactly as an output stream with the classic locale
// writes it for the same float field, precision and width (right-aligned,
// padded with the fill), made without a stream: a stream takes each number
// through its locale's facets and printf, which dominated the writing of
// documents with millions of numbers. Not-a-number and the infinities come
// out as the stream writes them ("nan", "-nan", "inf", "-inf").
class NumberFormat {
 public:
  enum class Notation { general, fixed, scientific };

  // A negative precision is the stream's default, 6.
  explicit NumberFormat(Notation notation = Notation::general, int precision = 6, int width = 0,
                        char fill = ' ');

  // Whether a stream with this locale writes numbers as the classic one
  // does: a decimal point and no digit grouping.
  static bool classic_numbers(const std::locale& locale);

  // Whether the stream writes numbers as NumberFormat does: classic
  // numbers, decimal base, no sign, point or case flag, no width pending.
  static bool plain_stream(const std::ostream& out);
  // The format of the stream's float field and precision.
  static NumberFormat of(const std::ostream& out);
  // out << value, made here where the stream is plain and value finite.
  static std::ostream& put(std::ostream& out, double value);

  Notation notation() const { return notation_; }
  int precision() const { return precision_; }

  // Appends the text of value.
  void append(std::string& text, double value) const;
  // Writes the text of value from first on, where max_length() characters
  // have room, and returns its end: append() without a string.
  char* write(char* first, double value) const;
  std::size_t max_length() const;
  // Appends an integer as a stream with decimal base writes it.
  static void append(std::string& text, long long value);
  std::string text(double value) const;

 private:
  char* pad(char* first, char* end) const;

  Notation notation_;
  int precision_;
  int width_;
  char fill_;
};

}  // namespace ZEF_kelo
