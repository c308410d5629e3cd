#pragma once

#include <gtest/gtest.h>

#include <string>

#include "numerics/core/exception.h"

namespace ZEF_kelo {

// Expects f() to throw Exception::matvec with the code and the exact text.
template <typename F>
void expect_matvec(F&& f, int code, const std::string& text) {
  try {
    f();
    ADD_FAILURE() << "no exception, expected " << text;
  } catch (const Exception::matvec& e) {
    EXPECT_EQ(e.error(), code);
    EXPECT_EQ(std::string(e.what()), text);
  }
}

}  // namespace ZEF_kelo
