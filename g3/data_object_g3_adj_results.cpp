/*
 * Turns the borrowed adjustment results into XML text, written by the record itself; null yields
 * empty text.
 */
#include "g3/data_object_g3_adj_results.h"

#include <sstream>

namespace ZEF_kelo {
namespace DataObject {

std::string g3_adj_results::xml() const {
  if (results == nullptr) return "";
  std::ostringstream out;
  results->write_xml(out);
  return out.str();
}

}  // namespace DataObject
}  // namespace ZEF_kelo
