/*
 * Releases everything a List owns. For each item, it deletes the object the item holds, chosen by
 * the item's dynamic type, then the item itself, and finally empties the list.
 */
#include "g3/data_object_list.h"

#include "g3/data_object_adj_input.h"
#include "g3/data_object_g3_adj_results.h"
#include "g3/data_object_g3_model.h"

namespace ZEF_kelo {
namespace DataObject {

void List::clear() {
  for (Base* item : list) {
    if (auto* adj = dynamic_cast<AdjInput*>(item)) delete adj->data;
    if (auto* g3 = dynamic_cast<g3_model*>(item)) delete g3->model;
    if (auto* results = dynamic_cast<g3_adj_results*>(item)) delete results->results;
    delete item;
  }
  list.clear();
}

}  // namespace DataObject
}  // namespace ZEF_kelo
