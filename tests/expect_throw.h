#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace ZEF_kelo {

// Expects call() to throw E whose what() is exactly `text`. Returns the
// exception caught, for checks of its code or line; empty when call()
// returned or threw something else (a failure is recorded either way).
template <typename E, typename F>
std::optional<E> expect_throw(F&& call, const std::string& text, const std::string& who = "") {
  try {
    call();
  } catch (const E& e) {
    EXPECT_EQ(std::string(e.what()), text) << who;
    return e;
  } catch (...) {
    ADD_FAILURE() << who << ": another exception, expected " << text;
    return std::nullopt;
  }
  ADD_FAILURE() << who << ": no exception, expected " << text;
  return std::nullopt;
}

}  // namespace ZEF_kelo
