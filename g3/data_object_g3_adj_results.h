#pragma once

#include <string>

#include "g3/adjustment_results.h"
#include "g3/data_object.h"

namespace ZEF_kelo {
namespace DataObject {

// g3 adjustment results. The record is borrowed (see Base); it may be null.
// Unlike the other items its xml() is a whole data document, written by
// itself, not inside an envelope.
class g3_adj_results : public Base {
 public:
  explicit g3_adj_results(g3::AdjustmentResults* results) : results(results) {}
  std::string xml() const override;

  g3::AdjustmentResults* results;
};

}  // namespace DataObject
}  // namespace ZEF_kelo
