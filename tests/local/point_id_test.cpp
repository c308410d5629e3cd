/*
 * Tests for point identifiers: white-space normalisation, the numeric key, the UTF-8 length,
 * ordering, and use in standard containers. The text is trimmed and each white-space run becomes
 * one space. The key is nonzero only when the text is a plain decimal without sign or leading zero
 * that fits a signed 64-bit integer. Identifiers with a key sort before all texts, and equal
 * normalised texts compare and hash equal.
 */
#include "local/point_id.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <sstream>
#include <string>
#include <unordered_set>
#include <vector>

using ZEF_kelo::local::PointID;

namespace {

TEST(PointID, NormalisedTextAndKey) {
  struct Case {
    const char* raw;
    const char* text;
    std::int64_t key;
    int code_points;
  };
  // The key is 0 for any text with a sign, a leading zero, inner space or letters, and for values
  // past 2^63 - 1, so "0" itself has key 0. `code_points` counts UTF-8 characters, not bytes: the
  // Beijing case has 8 bytes but 4 code points.
  const Case cases[] = {
      {"", "", 0, 0},
      {"  A   B  ", "A B", 0, 3},
      {"A\tB\nC", "A B C", 0, 5},
      {" \t\r\n", "", 0, 0},
      {"12", "12", 12, 2},
      {"12 ", "12", 12, 2},
      {" 12", "12", 12, 2},
      {"\t12\n", "12", 12, 2},
      {"012", "012", 0, 3},
      {"+12", "+12", 0, 3},
      {"-12", "-12", 0, 3},
      {"0", "0", 0, 1},
      {"00", "00", 0, 2},
      {"+", "+", 0, 1},
      {"1 2", "1 2", 0, 3},
      {"12a", "12a", 0, 3},
      {"9223372036854775807", "9223372036854775807", INT64_C(9223372036854775807), 19},
      {"9223372036854775808", "9223372036854775808", 0, 19},  // 2^63, one too many
      {"18446744073709551617", "18446744073709551617", 0, 20},
      // "Bod č.\u00a01": the UTF-8 bytes of c-caron (C4 8D) and of the
      // no-break space (C2 A0) are not white space.
      {"  Bod \xc4\x8d.\xc2\xa0"
       "1 ",
       "Bod \xc4\x8d.\xc2\xa0"
       "1",
       0, 8},
      {"\xe5\x8c\x97\xe4\xba\xac 7", "\xe5\x8c\x97\xe4\xba\xac 7", 0, 4},  // Beijing 7
  };
  for (const Case& c : cases) {
    const PointID from_string{std::string(c.raw)};
    const PointID from_c_text{c.raw};
    EXPECT_EQ(from_string.str(), c.text) << '[' << c.raw << ']';
    EXPECT_EQ(from_string.key(), c.key) << '[' << c.raw << ']';
    EXPECT_EQ(from_string.lengthUtf8(), c.code_points) << '[' << c.raw << ']';
    // Building from a C string and from a `std::string` must give equal identifiers.
    EXPECT_EQ(from_c_text, from_string) << '[' << c.raw << ']';
  }
  EXPECT_EQ(PointID().str(), "");
  // A null C string gives the same empty identifier as the default constructor.
  EXPECT_EQ(PointID(static_cast<const char*>(nullptr)).str(), "");
}

// "9223372036854775807" sorts before "0" because only the former has a key. The texts "0", "007",
// "12a", "A" and "a" then follow in byte order.
TEST(PointID, OrderNumbersFirstThenTexts) {
  // Each identifier sorts strictly before the next one.
  const std::vector<PointID> chain = {"2", "10", "9223372036854775807", "0", "007", "12a",
                                      "A", "a"};
  for (std::size_t i = 0; i < chain.size(); ++i)
    for (std::size_t j = 0; j < chain.size(); ++j) {
      EXPECT_EQ(chain[i] < chain[j], i < j) << chain[i] << " < " << chain[j];
      EXPECT_EQ(chain[i] == chain[j], i == j) << chain[i] << " == " << chain[j];
      EXPECT_EQ(chain[i] != chain[j], i != j) << chain[i] << " != " << chain[j];
    }
}

TEST(PointID, StandardContainers) {
  std::vector<PointID> ids = {"B", " 10", "2", "10", "B ", "0"};
  std::sort(ids.begin(), ids.end());
  // Normalisation makes " 10" equal "10" and "B " equal "B", so `unique` keeps four identifiers,
  // printed in their trimmed form.
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  std::ostringstream listed;
  for (const PointID& id : ids) listed << '[' << id << ']';
  EXPECT_EQ(listed.str(), "[2][10][0][B]");

  const std::set<PointID> ordered(ids.begin(), ids.end());
  // " 10 " hashes like "10", so the set holds two elements.
  const std::unordered_set<PointID> hashed = {"10", " 10 ", "2"};
  EXPECT_EQ(ordered.size(), 4u);
  EXPECT_EQ(hashed.size(), 2u);
  EXPECT_EQ(hashed.count(PointID("10")), 1u);
  // The hash of an identifier equals the string hash of its normalised text.
  EXPECT_EQ(std::hash<PointID>()(PointID(" A  B")), std::hash<std::string>()("A B"));
}

}  // namespace
