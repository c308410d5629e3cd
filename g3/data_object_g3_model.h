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
  // The line of the g3-model element in the document read, from 1; 0 for a
  // model that was not read.
  int line = 0;
};

}  // namespace DataObject
}  // namespace ZEF_kelo
