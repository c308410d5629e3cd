#pragma once

#include <string>

#include "g3/data_object.h"
#include "numerics/lsq/adj_input_data.h"

namespace ZEF_kelo {
namespace DataObject {

// The input of one least-squares adjustment. The data is borrowed (see Base);
// it may be null.
class AdjInput : public Base {
 public:
  explicit AdjInput(AdjInputData* data) : data(data) {}
  // One adj-input-data element; every number is written with the digits that
  // read back to the same double.
  std::string xml() const override;

  AdjInputData* data;
};

}  // namespace DataObject
}  // namespace ZEF_kelo
