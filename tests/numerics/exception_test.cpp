/*
 * Checks how the exception family nests under catch clauses. It also checks that a copy made by
 * clone() and thrown through a base pointer by raise() arrives as its own class, with its fields
 * and text. catch_clauses rethrows one object once per clause, and the table in
 * CatchClausesThatReceiveEachClass states which clauses must take each class.
 */
#include "numerics/core/exception.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace ZEF_kelo {
namespace {

// Which catch clause receives each class of the family.
struct Caught {
  bool base, string, parser, matvec, std_exception;
};

Caught catch_clauses(const Exception::base& e) {
  Caught c{};
  // There is no catch (...) here or on the std::exception line, so a class outside base or
  // std::exception escapes the helper and fails the test instead of just reading false.
  try { e.raise(); } catch (const Exception::base&) { c.base = true; }
  try { e.raise(); } catch (const Exception::string&) { c.string = true; } catch (...) {}
  try { e.raise(); } catch (const Exception::parser&) { c.parser = true; } catch (...) {}
  try { e.raise(); } catch (const Exception::matvec&) { c.matvec = true; } catch (...) {}
  try { e.raise(); } catch (const std::exception&) { c.std_exception = true; }
  return c;
}

TEST(Exception, CatchClausesThatReceiveEachClass) {
  struct Case {
    std::unique_ptr<Exception::base> error;
    Caught expected;
  };
  Case cases[] = {
      {std::make_unique<Exception::string>("text"), {true, true, false, false, true}},
      {std::make_unique<Exception::adjustment>("### unknown algorithm"), {true, true, false, false, true}},
      {std::make_unique<Exception::parser>("bad", 3, -1), {true, true, true, false, true}},
      {std::make_unique<Exception::matvec>(6, "not positive definite"), {true, false, false, true, true}},
  };
  for (const Case& c : cases) {
    const Caught got = catch_clauses(*c.error);
    EXPECT_EQ(got.base, c.expected.base) << c.error->what();
    EXPECT_EQ(got.string, c.expected.string) << c.error->what();
    EXPECT_EQ(got.parser, c.expected.parser) << c.error->what();
    EXPECT_EQ(got.matvec, c.expected.matvec) << c.error->what();
    EXPECT_EQ(got.std_exception, c.expected.std_exception) << c.error->what();
  }
}

TEST(Exception, RaiseThroughBaseKeepsTheDynamicTypeAndFields) {
  // The clone is taken from a temporary that dies at the end of this statement, so the line and
  // error checked below can only come from the copy.
  const std::unique_ptr<Exception::base> held(Exception::parser("unknown tag", 17, 4).clone());
  try {
    held->raise();
    FAIL() << "raise() returned";
  } catch (const Exception::parser& e) {
    EXPECT_STREQ(e.what(), "unknown tag");
    EXPECT_EQ(e.line, 17);
    EXPECT_EQ(e.error, 4);
  }

  const std::unique_ptr<Exception::base> code(
      Exception::matvec(Exception::matvec::Singular, "q_bx not implemented").clone());
  try {
    code->raise();
    FAIL() << "raise() returned";
  } catch (const Exception::matvec& e) {
    EXPECT_EQ(e.error(), Exception::matvec::Singular);
    EXPECT_STREQ(e.what(), "q_bx not implemented");
  }
}

TEST(Exception, CloneCopiesTheText) {
  std::string message = "changing text";
  const std::unique_ptr<Exception::base> copy(Exception::string(message).clone());
  // Changing the source string after clone() must not reach the copy, so the copy has to hold its
  // own text.
  message = "changed";
  EXPECT_STREQ(copy->what(), "changing text");
}

}  // namespace
}  // namespace ZEF_kelo
