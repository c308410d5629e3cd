#pragma once

#include <iosfwd>

namespace ZEF_kelo {
namespace g3 {

// Base of the items the results writer writes. An item with an owner is
// written by its owner (a point writes its parameters), once per output:
// write_xml_init() before the output, write_xml_done() when written.
class ParXML {
 public:
  ParXML() = default;
  ParXML(const ParXML&) = default;
  ParXML& operator=(const ParXML&) = default;
  virtual ~ParXML() = default;

  virtual void write_xml(std::ostream& out);
  virtual void write_xml_done() { xml_done = true; }
  void write_xml_init() { xml_done = false; }

  void set_owner(ParXML* item) { owner = item; }
  const ParXML* get_owner() const { return owner; }

 protected:
  ParXML* owner = nullptr;  // borrowed: the owner outlives the item
  bool xml_done = false;
};

}  // namespace g3
}  // namespace ZEF_kelo
