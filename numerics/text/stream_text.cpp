/*
 * Buffers a document's text and writes it to the stream in large blocks. Numbers go straight into
 * the buffer through NumberFormat or to_chars. The buffer is written out once it reaches piece
 * bytes, on flush() and at destruction. Whatever the buffer cannot format (a stream that is not
 * plain, or a non-finite number) first flushes the buffer, then goes through the stream itself, so
 * the output keeps its order. The fixed(), scientific() and precision() setters change both
 * format_ and the stream, so both paths write numbers alike.
 */
#include "numerics/text/stream_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iomanip>
#include <ios>

namespace ZEF_kelo {

// The format and classic_ are read from the stream only here; flags the host later sets on the
// stream directly are not seen.
StreamText::StreamText(std::ostream& out)
    : out_(out),
      buffer_(new char[capacity]),
      format_(NumberFormat::of(out)),
      classic_(NumberFormat::plain_stream(out)) {}

StreamText::~StreamText() {
  // A throwing write must not leave the destructor, which could be running while an exception
  // unwinds the stack.
  try {
    flush();
  } catch (...) {  // a stream that throws on failure: its state tells the host
  }
}

void StreamText::flush() {
  if (used_ == 0) return;
  out_.write(buffer_.get(), static_cast<std::streamsize>(used_));
  // used_ is reset even after a failed write; the failure stays in the stream's state.
  used_ = 0;
}

bool StreamText::room_for(std::size_t length) {
  // This flushes only when the text would not fit after the used part. It returns false only when
  // length exceeds capacity, for example a padding width of 100000, and that case falls back to
  // the stream.
  if (length > capacity - used_) flush();
  return length <= capacity;
}

StreamText& StreamText::append_long(std::string_view text) {
  flush();
  out_.write(text.data(), static_cast<std::streamsize>(text.size()));
  return *this;
}

void StreamText::set(NumberFormat::Notation notation, int precision) {
  format_ = NumberFormat(notation, precision);
  // The stream gets the same notation so the fallback path matches; the new NumberFormat has the
  // default width and fill.
  out_.setf(notation == NumberFormat::Notation::fixed ? std::ios::fixed : std::ios::scientific,
            std::ios::floatfield);
  out_.precision(precision);
}

void StreamText::precision(std::streamsize precision) {
  format_ = NumberFormat(format_.notation(), static_cast<int>(precision));
  out_.precision(precision);
}

StreamText& StreamText::operator<<(double value) {
  if (classic_ && std::isfinite(value) && room_for(format_.max_length())) {
    used_ = static_cast<std::size_t>(format_.write(buffer_.get() + used_, value) - buffer_.get());
    // used_ may pass piece by up to one number; the spare capacity of piece / 4 (16384 characters)
    // holds that overshoot.
    if (used_ >= piece) flush();
  } else {
    flush();
    out_ << value;
  }
  return *this;
}

template <class Integer>
StreamText& StreamText::integer(Integer value) {
  // No room_for is needed: used_ stays below piece between operations, which leaves 16384
  // characters, far more than longest_integer.
  if (classic_) {
    write_integer(value);
    if (used_ >= piece) flush();
  } else {
    flush();
    out_ << value;
  }
  return *this;
}

void StreamText::write_integer(long long value) {
  const auto result = std::to_chars(buffer_.get() + used_, buffer_.get() + capacity, value);
  used_ = static_cast<std::size_t>(result.ptr - buffer_.get());
}

// The text from start on, right-aligned in width characters with the
// stream's fill.
void StreamText::pad_from(std::size_t start, int width) {
  const std::size_t length = used_ - start;
  if (width > 0 && length < static_cast<std::size_t>(width)) {
    const std::size_t fill = static_cast<std::size_t>(width) - length;
    char* first = buffer_.get() + start;
    // The ranges overlap, so memmove is used. For "3.5" at width 6, fill is 3: the text moves
    // right by 3, and the gap becomes "   3.5".
    std::memmove(first + fill, first, length);
    std::fill(first, first + fill, out_.fill());
    used_ += fill;
  }
  if (used_ >= piece) flush();
}

StreamText& StreamText::padded(double value, int width) {
  if (classic_ && std::isfinite(value) &&
      room_for(format_.max_length() + static_cast<std::size_t>(std::max(width, 0)))) {
    const std::size_t start = used_;
    used_ = static_cast<std::size_t>(format_.write(buffer_.get() + used_, value) - buffer_.get());
    pad_from(start, width);
  } else {
    flush();
    // setw applies only to this one insertion, as in the inline path.
    out_ << std::setw(width) << value;
  }
  return *this;
}

StreamText& StreamText::padded(int value, int width) {
  if (classic_ && room_for(longest_integer + static_cast<std::size_t>(std::max(width, 0)))) {
    const std::size_t start = used_;
    write_integer(value);
    pad_from(start, width);
  } else {
    flush();
    out_ << std::setw(width) << value;
  }
  return *this;
}

StreamText& StreamText::operator<<(int value) { return integer(value); }
StreamText& StreamText::operator<<(long value) { return integer(value); }

}  // namespace ZEF_kelo
