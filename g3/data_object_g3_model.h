#pragma once

#include <string>

#include "g3/data_object.h"
#include "g3/model.h"

namespace ZEF_kelo {
namespace DataObject {

// A g3 model. The model is borrowed (see Base); it may be null.
class g3_model : public Base {
 public:
  explicit g3_model(g3::Model* model) : model(model) {}
  // One g3-model element.
  std::string xml() const override;

  g3::Model* model;
};

}  // namespace DataObject
}  // namespace ZEF_kelo
