#pragma once

#include <cstddef>
#include <cstring>
#include <string>

#include "numerics/text/utf8.h"

namespace ZEF_kelo {
namespace local {

// One attribute name that an element of the input document knows, and the
// slot that keeps its value; aliases ("bs" and "to" of an angle) share a slot.
struct QdfAttributeName {
  const char* name;
  int slot;
};

// The values of one start tag's known attributes, by slot. The texts are
// expat's and live only while its start-element handler runs.
template <int Slots>
class QdfAttributes {
 public:
  // Takes the attributes in document order, so the later of two aliases
  // wins. Stops at the first name not in `names` (which ends with a null
  // name) and returns false; unknown() then describes it.
  bool read(const char** attributes, const QdfAttributeName* names) {
    for (const char** a = attributes; *a != nullptr; a += 2) {
      const QdfAttributeName* n = names;
      while (n->name != nullptr && (n->name[0] != a[0][0] || std::strcmp(n->name, a[0]) != 0)) ++n;
      if (n->name == nullptr) {
        unknown_ = a;
        return false;
      }
      value_[n->slot] = a[1];
    }
    return true;
  }

  // An attribute with an empty text counts as not given.
  bool given(int slot) const { return value_[slot] != nullptr && *value_[slot] != '\0'; }
  std::string text(int slot) const { return value_[slot] != nullptr ? value_[slot] : ""; }
  // The text as an error message quotes it, cut to a readable length.
  std::string quoted(int slot) const { return Utf8::excerpt(text(slot)); }

  // "name = value" of the attribute that read() did not know.
  std::string unknown() const { return detail(unknown_[0], unknown_[1]); }

  static std::string detail(const char* name, const char* value) {
    return Utf8::excerpt(name) + " = " + Utf8::excerpt(value);
  }

 private:
  const char* value_[static_cast<std::size_t>(Slots)] = {};
  const char** unknown_ = nullptr;
};

}  // namespace local
}  // namespace ZEF_kelo
