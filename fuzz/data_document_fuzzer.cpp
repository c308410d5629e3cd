// Feeds arbitrary bytes to the data-document reader and writes every item it
// yields. Every failure must come out as one of the library's exceptions: a
// crash, a leak, a hang or any other exception is a finding.
#include <cstddef>
#include <cstdint>

#include "g3/data_object_list.h"
#include "g3/data_parser.h"
#include "numerics/core/exception.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ZEF_kelo::DataObject::List items;
  try {
    ZEF_kelo::DataParser parser(items.list);
    parser.xml_parse(reinterpret_cast<const char*>(data), static_cast<int>(size), 1);
  } catch (const ZEF_kelo::Exception::base&) {
  }
  try {
    for (const ZEF_kelo::DataObject::Base* item : items.list) (void)item->xml();
  } catch (const ZEF_kelo::Exception::base&) {
  }
  return 0;
}
