/*
 * Turns the borrowed adjustment input into XML text, or into empty text when no data is held.
 */
#include "g3/data_object_adj_input.h"

#include <limits>
#include <locale>
#include <sstream>

namespace ZEF_kelo {
namespace DataObject {

std::string AdjInput::xml() const {
  if (data == nullptr) return "";
  std::ostringstream out;
  // The classic locale keeps the decimal point a period, whatever the global locale is.
  out.imbue(std::locale::classic());
  out.precision(std::numeric_limits<double>::max_digits10);
  data->write_xml(out);
  return out.str();
}

}  // namespace DataObject
}  // namespace ZEF_kelo
