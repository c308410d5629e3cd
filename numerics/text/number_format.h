#pragma once

#include <locale>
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

  Notation notation() const { return notation_; }
  int precision() const { return precision_; }

  // Appends the text of value.
  void append(std::string& text, double value) const;
  // Appends an integer as a stream with decimal base writes it.
  static void append(std::string& text, long long value);
  std::string text(double value) const;

 private:
  void pad(std::string& text, std::size_t start) const;

  Notation notation_;
  int precision_;
  int width_;
  char fill_;
};

}  // namespace ZEF_kelo
