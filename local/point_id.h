#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>

namespace ZEF_kelo {
namespace local {

// The identifier of a point: its text with white space normalised, and a
// numeric key that makes numeric identifiers sort as numbers ("2" before
// "10"). The key is the value of the text when the text is a positive
// decimal integer written the way a number prints ("12", not "012" or "+12"),
// and 0 otherwise, so it is a function of the text.
class PointID {
 public:
  // Implicit from texts, so that a table is looked up by a plain text.
  PointID() { init(std::string()); }
  PointID(const char* text) { init(text != nullptr ? text : ""); }
  PointID(const std::string& text) { init(text); }

  // Drops leading white space, turns every inner run of white space into one
  // blank, drops trailing white space, and derives the key.
  void init(const std::string& text);

  std::string str() const { return text_; }
  std::int64_t key() const { return key_; }

  // The number of characters, counting UTF-8 code points.
  int lengthUtf8() const;

  bool operator==(const PointID& other) const { return key_ == other.key_ && text_ == other.text_; }
  bool operator!=(const PointID& other) const { return !(*this == other); }

  // Identifiers with a key first, by key; then the others by text as bytes.
  bool operator<(const PointID& other) const {
    if (key_ != 0 && other.key_ != 0) return key_ < other.key_;
    if (key_ != 0 || other.key_ != 0) return key_ != 0;
    return text_ < other.text_;
  }

 private:
  std::int64_t key_ = 0;
  std::string text_;
};

inline std::ostream& operator<<(std::ostream& out, const PointID& id) { return out << id.str(); }

}  // namespace local
}  // namespace ZEF_kelo

namespace std {
template <>
struct hash<ZEF_kelo::local::PointID> {
  size_t operator()(const ZEF_kelo::local::PointID& id) const noexcept {
    return hash<string>()(id.str());
  }
};
}  // namespace std
