#pragma once

#include <ostream>
#include <string>

namespace ZEF_kelo {

// Recodes UTF-8 texts for a host that writes them in another encoding.
class OutStream {
 public:
  // Encoding modes; any other value gives the text unchanged.
  static constexpr int utf_8 = 0;
  static constexpr int iso_8859_2 = 1;
  static constexpr int iso_8859_2_ascii = 2;  // Latin-2 letters without accents
  static constexpr int cp_1250 = 3;
  static constexpr int cp_1251 = 4;

  // The stream is borrowed and kept for the host; the library never writes
  // to it.
  explicit OutStream(std::ostream* stream) : stream_(stream) {}

  std::ostream* stream() const { return stream_; }
  int encoding() const { return encoding_; }
  void set_encoding(int mode) { encoding_ = mode; }

  // The NUL-terminated UTF-8 `text` in the stream's encoding. In UTF-8 mode
  // this is `text` itself; otherwise the result points into this object and
  // stays valid until the next recode or the object's end.
  const char* recode(const char* text);

 private:
  std::ostream* stream_;
  int encoding_ = utf_8;
  std::string work_;
};

}  // namespace ZEF_kelo
