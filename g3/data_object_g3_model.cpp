/*
 * Writes the borrowed g3 model as XML under the classic locale; a null model gives empty text.
 */
#include "g3/data_object_g3_model.h"

#include <locale>
#include <sstream>

namespace ZEF_kelo {
namespace DataObject {

std::string g3_model::xml() const {
  if (model == nullptr) return "";
  std::ostringstream out;
  out.imbue(std::locale::classic());
  model->write_xml(out);
  return out.str();
}

}  // namespace DataObject
}  // namespace ZEF_kelo
