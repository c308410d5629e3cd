// Runs in a program of its own: the catalogue's state at load can only be
// seen in a process that never chooses a language, so nothing here may call
// set_kelo_language.

#include "local/kelo_language.h"

#include <gtest/gtest.h>

#include <string>

using namespace ZEF_kelo;

namespace {

const char* const internal_error =
    " internal error : program must call function set_kelo_language() ";

// Read by a dynamic initialiser of this program, which may run before any
// other code of the library: the catalogue must already hold its text then.
const std::string read_during_static_initialisation = local::T_KeLo_No_points_available;

TEST(KeloLanguageAtLoad, EveryMessageHoldsTheInternalErrorText) {
  EXPECT_STREQ(local::T_language_internal_error, internal_error);
  EXPECT_EQ(read_during_static_initialisation, internal_error);

  int messages = 0;
#define KELO_MESSAGE(identifier, english)                                        \
  EXPECT_EQ(local::identifier, local::T_language_internal_error) << #identifier; \
  ++messages;
#include "local/messages/kelo_language_en.inc"
#undef KELO_MESSAGE
  EXPECT_EQ(messages, 264);
}

}  // namespace
