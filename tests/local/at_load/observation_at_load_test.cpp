// Runs in a program of its own: nothing here may change the angle unit.

#include <gtest/gtest.h>

#include "local/observation.h"

using namespace ZEF_kelo;

namespace {

TEST(ObservationAtLoad, AnglesAreWrittenInGons) { EXPECT_TRUE(local::Observation::gons); }

}  // namespace
