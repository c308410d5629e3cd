#pragma once

#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

#include "numerics/text/number_format.h"

namespace ZEF_kelo {

// Collects the text of a document and hands it to an output stream in large
// pieces, writing numbers as the stream would with the notation and
// precision set here (NumberFormat), without a stream insertion per piece.
// A stream whose numbers differ from the classic ones (another locale, a
// base or sign flag, a width) and every number that is not finite still go
// through the stream itself, so that its text and its facets (a writer may
// watch them) see exactly what they saw before. What is collected reaches
// the stream at the latest at the end of this object, also when an
// exception leaves the writer.
class StreamText {
 public:
  explicit StreamText(std::ostream& out);
  ~StreamText();
  StreamText(const StreamText&) = delete;
  StreamText& operator=(const StreamText&) = delete;

  void fixed(int precision) { set(NumberFormat::Notation::fixed, precision); }
  void scientific(int precision) { set(NumberFormat::Notation::scientific, precision); }
  // The precision alone, the notation kept: as out.precision(precision).
  void precision(std::streamsize precision);
  std::streamsize precision() const { return out_.precision(); }

  StreamText& operator<<(std::string_view text) {
    if (text.size() > capacity - used_) return append_long(text);
    std::memcpy(buffer_.get() + used_, text.data(), text.size());
    used_ += text.size();
    if (used_ >= piece) flush();
    return *this;
  }
  StreamText& operator<<(const char* text) { return *this << std::string_view(text); }
  StreamText& operator<<(const std::string& text) { return *this << std::string_view(text); }
  StreamText& operator<<(char c) {
    buffer_[used_++] = c;  // below piece before, so within the capacity
    if (used_ >= piece) flush();
    return *this;
  }
  StreamText& operator<<(int value);
  StreamText& operator<<(long value);
  StreamText& operator<<(double value);
  // The value right-aligned in width characters: as out << std::setw(width) << value.
  StreamText& padded(double value, int width);
  StreamText& padded(int value, int width);

  std::ostream& stream() const { return out_; }

  // Hands the collected text to the stream.
  void flush();

 private:
  // The text is handed on once it reaches a piece; the room beyond takes
  // the number or short text that reached it, written in place.
  static constexpr std::size_t piece = 1 << 16;
  static constexpr std::size_t capacity = piece + piece / 4;

  void set(NumberFormat::Notation notation, int precision);
  template <class Integer>
  StreamText& integer(Integer value);
  StreamText& append_long(std::string_view text);
  static constexpr std::size_t longest_integer = 20;  // a sign and 19 digits
  // Writes an integer in place, where longest_integer characters have room.
  void write_integer(long long value);
  // Room for `length` more characters, handing the text on where needed;
  // false where they would not fit even then.
  bool room_for(std::size_t length);
  void pad_from(std::size_t start, int width);

  std::ostream& out_;
  std::unique_ptr<char[]> buffer_;
  std::size_t used_ = 0;  // below piece between the operations
  NumberFormat format_;
  bool classic_;  // numbers of the stream as NumberFormat writes them
};

}  // namespace ZEF_kelo
