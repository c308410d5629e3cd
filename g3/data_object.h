#pragma once

#include <string>
#include <utility>

namespace ZEF_kelo {
// The items of a data document (root "zef-kelo-data"): free text, g3 models,
// g3 adjustment results and adjustment input data.
namespace DataObject {

// One item. An item never deletes the object it points to: whoever owns the
// item (for items that DataParser made, the host) owns that object too and
// deletes both.
class Base {
 public:
  Base() = default;
  Base(const Base&) = delete;
  Base& operator=(const Base&) = delete;
  virtual ~Base() = default;

  // The item's fragment, beginning with a newline; "" for an empty item.
  virtual std::string xml() const = 0;

  // A data document is xml_begin(), the items' xml() in order, xml_end().
  static std::string xml_begin();
  static std::string xml_end();
};

// Free text.
class Text : public Base {
 public:
  explicit Text(std::string text) : text(std::move(text)) {}
  // Written escaped, so that it reads back as the same characters (behind
  // the one blank that the reader puts ahead of an element's text).
  std::string xml() const override;

  std::string text;
};

}  // namespace DataObject
}  // namespace ZEF_kelo
