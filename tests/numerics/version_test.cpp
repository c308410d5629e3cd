/*
 * Checks the fixed version texts, that the compiler name is set, and that version() writes a
 * banner whose first line joins program, package, version and compiler.
 */
#include "numerics/core/version.h"

#include <gtest/gtest.h>

#include <string>

namespace ZEF_kelo {
namespace {

TEST(Version, TextsAreFixed) {
  EXPECT_EQ(ZEF_kelo_version(), "2.15");
  EXPECT_EQ(ZEF_kelo_year, "2021");
  // The build names a real compiler, never the fallback.
  EXPECT_FALSE(ZEF_kelo_compiler().empty());
  EXPECT_EQ(ZEF_kelo_compiler().find("unknown"), std::string::npos);
}

TEST(Version, BannerNamesProgramVersionYearAndAuthor) {
  testing::internal::CaptureStdout();
  version("kelo-adjust", "A. Surveyor");
  const std::string banner = testing::internal::GetCapturedStdout();
  // rfind with start 0 returns 0 only when the banner begins with that line.
  EXPECT_EQ(banner.rfind("kelo-adjust (ZEF Kelo) 2.15 / " + ZEF_kelo_compiler() + "\n", 0), 0u);
  EXPECT_NE(banner.find("2021"), std::string::npos);
  EXPECT_NE(banner.find("A. Surveyor"), std::string::npos);
}

}  // namespace
}  // namespace ZEF_kelo
