#pragma once

#include <list>

#include "g3/data_object.h"

namespace ZEF_kelo {
namespace DataObject {

// An owner of the items that a DataParser appends to `list`: deletes every
// item and the object it holds.
class List {
 public:
  List() = default;
  List(const List&) = delete;
  List& operator=(const List&) = delete;
  ~List() { clear(); }

  void clear();

  std::list<Base*> list;
};

}  // namespace DataObject
}  // namespace ZEF_kelo
