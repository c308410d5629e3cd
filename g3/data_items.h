#pragma once

#include <cstddef>
#include <string>

#include "numerics/text/core_parser.h"

namespace ZEF_kelo {

// The items of an element's collected text, read one after the other: words
// end at white space, numbers must fill their whole word ("4850000,5" is no
// number), counts are unsigned decimal integers that an int holds. A text is
// accepted when every read succeeded and end() then holds.
class DataItems {
 public:
  // Both are borrowed for the life of this object.
  DataItems(const std::string& text, const CoreParser& numbers) : text_(text), numbers_(numbers) {}

  bool word(std::string& value);
  bool number(double& value);
  bool integer(int& value);
  bool count(int& value);
  // Nothing but white space is left.
  bool end();

 private:
  bool next(std::string& item);

  const std::string& text_;
  const CoreParser& numbers_;
  std::size_t position_ = 0;
};

}  // namespace ZEF_kelo
