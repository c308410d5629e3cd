#include "numerics/text/stream_text.h"

#include <cmath>
#include <ios>

namespace ZEF_kelo {

StreamText::StreamText(std::ostream& out)
    : out_(out),
      format_(NumberFormat::Notation::general, static_cast<int>(out.precision())),
      classic_(NumberFormat::classic_numbers(out.getloc()) && out.width() == 0 &&
               (out.flags() & (std::ios::showpos | std::ios::showpoint | std::ios::uppercase |
                               std::ios::oct | std::ios::hex)) == 0 &&
               (out.flags() & std::ios::floatfield) != std::ios::floatfield) {
  text_.reserve(piece + piece / 4);
  if ((out.flags() & std::ios::floatfield) == std::ios::fixed)
    fixed(static_cast<int>(out.precision()));
  else if ((out.flags() & std::ios::floatfield) == std::ios::scientific)
    scientific(static_cast<int>(out.precision()));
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

StreamText& StreamText::operator<<(int value) { return integer(value); }
StreamText& StreamText::operator<<(long value) { return integer(value); }

}  // namespace ZEF_kelo
