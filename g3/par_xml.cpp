#include "g3/par_xml.h"

namespace ZEF_kelo {
namespace g3 {

void ParXML::write_xml(std::ostream& out) {
  if (!xml_done && owner != nullptr) owner->write_xml(out);
}

}  // namespace g3
}  // namespace ZEF_kelo
