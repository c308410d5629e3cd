#pragma once

#include <string>

#include "numerics/core/exception.h"
#include "tests/expect_throw.h"

namespace ZEF_kelo {

// Expects f() to throw Exception::matvec with the code and the exact text.
template <typename F>
void expect_matvec(F&& f, int code, const std::string& text, const std::string& who = "") {
  if (const auto e = expect_throw<Exception::matvec>(f, text, who)) {
    EXPECT_EQ(e->error(), code) << who;
  }
}

}  // namespace ZEF_kelo
