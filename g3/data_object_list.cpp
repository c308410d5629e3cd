#include "g3/data_object_list.h"

#include "g3/data_object_adj_input.h"

namespace ZEF_kelo {
namespace DataObject {

void List::clear() {
  for (Base* item : list) {
    if (auto* adj = dynamic_cast<AdjInput*>(item)) delete adj->data;
    delete item;
  }
  list.clear();
}

}  // namespace DataObject
}  // namespace ZEF_kelo
