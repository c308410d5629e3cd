#include "numerics/text/stream_text.h"

#include <cmath>
#include <iomanip>
#include <ios>

namespace ZEF_kelo {

StreamText::StreamText(std::ostream& out)
    : out_(out), format_(NumberFormat::of(out)), classic_(NumberFormat::plain_stream(out)) {
  text_.reserve(piece + piece / 4);
}

StreamText::~StreamText() {
  try {
    flush();
  } catch (...) {  // a stream that throws on failure: its state tells the host
  }
}

void StreamText::flush() {
  if (text_.empty()) return;
  out_.write(text_.data(), static_cast<std::streamsize>(text_.size()));
  text_.clear();
}

void StreamText::set(NumberFormat::Notation notation, int precision) {
  format_ = NumberFormat(notation, precision);
  out_.setf(notation == NumberFormat::Notation::fixed ? std::ios::fixed : std::ios::scientific,
            std::ios::floatfield);
  out_.precision(precision);
}

void StreamText::precision(std::streamsize precision) {
  format_ = NumberFormat(format_.notation(), static_cast<int>(precision));
  out_.precision(precision);
}

StreamText& StreamText::operator<<(double value) {
  if (classic_ && std::isfinite(value)) {
    format_.append(text_, value);
    if (text_.size() >= piece) flush();
  } else {
    flush();
    out_ << value;
  }
  return *this;
}

template <class Integer>
StreamText& StreamText::integer(Integer value) {
  if (classic_) {
    NumberFormat::append(text_, static_cast<long long>(value));
  } else {
    flush();
    out_ << value;
  }
  return *this;
}

void StreamText::pad_from(std::size_t start, int width) {
  const std::size_t length = text_.size() - start;
  if (width > 0 && length < static_cast<std::size_t>(width))
    text_.insert(start, static_cast<std::size_t>(width) - length, out_.fill());
  if (text_.size() >= piece) flush();
}

StreamText& StreamText::padded(double value, int width) {
  if (classic_ && std::isfinite(value)) {
    const std::size_t start = text_.size();
    format_.append(text_, value);
    pad_from(start, width);
  } else {
    flush();
    out_ << std::setw(width) << value;
  }
  return *this;
}

StreamText& StreamText::padded(int value, int width) {
  if (classic_) {
    const std::size_t start = text_.size();
    NumberFormat::append(text_, static_cast<long long>(value));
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
