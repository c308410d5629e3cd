#pragma once

#include <ios>
#include <ostream>

namespace ZEF_kelo {

// Restores an output stream's format flags and precision when it goes out of
// scope, so that a writer can change them freely.
class SaveFlags {
 public:
  explicit SaveFlags(std::ostream& stream)
      : stream_(stream), flags_(stream.flags()), precision_(stream.precision()) {}
  ~SaveFlags() {
    stream_.precision(precision_);
    stream_.flags(flags_);
  }
  SaveFlags(const SaveFlags&) = delete;
  SaveFlags& operator=(const SaveFlags&) = delete;

 private:
  std::ostream& stream_;
  std::ios_base::fmtflags flags_;
  std::streamsize precision_;
};

}  // namespace ZEF_kelo
