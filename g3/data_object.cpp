/*
 * Builds the head and end that frame every data document, and the escaped fragment of a free-text
 * item.
 */
#include "g3/data_object.h"

#include "numerics/text/xml_escape.h"
#include "numerics/text/xml_namespaces.h"

namespace ZEF_kelo {
namespace DataObject {

std::string Base::xml_begin() {
  return std::string("<?xml version=\"1.0\" ?>\n<zef-kelo-data xmlns=\"") + XMLNS_ZEF_KELO_DATA +
         "\">\n\n";
}

std::string Base::xml_end() { return "\n</zef-kelo-data>\n"; }

std::string Text::xml() const {
  // An empty text writes nothing, so it adds no item to the document.
  if (text.empty()) return "";
  return "\n<text>" + xml_escape_content(text) + "</text>\n";
}

}  // namespace DataObject
}  // namespace ZEF_kelo
