#pragma once

#include "local/approx/driver/acord_algorithm.h"

namespace ZEF_kelo {
namespace local {

// Trigonometric levelling at the stand points: a zenith angle with a
// horizontal distance, a slope distance, or the plane distance between known
// coordinates gives the height difference from station to target. It only
// adds height candidates; the driver's medians set them.
class AcordZderived : public AcordAlgorithm {
 public:
  explicit AcordZderived(Acord2* driver) : AcordAlgorithm(driver) {}

  void prepare() override;
  void execute() override;
  const char* className() const override { return "AcordZderived"; }
};

}  // namespace local
}  // namespace ZEF_kelo
