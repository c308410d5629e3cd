// kelo-adjust run as a program on free grids with a short line of 0.1 mm
// beside lines of some 300 m: the design matrix determines every point up
// to the datum (defect 3), while the normal equations square a condition of
// some 1e6 and lose the digits that decide which motions are null. The
// envelope solver never sets a point aside for that: it writes the
// singular value solver's coordinates, or refuses and names the solvers
// that work on the design matrix.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

#include "tests/local/rank_networks.h"
#include "tests/tools/kelo-adjust/program_run.h"

namespace {

// The adjusted coordinates of the results document, by point and axis.
std::map<std::string, double> adjusted_coordinates(const std::string& document) {
  std::map<std::string, double> found;
  const std::size_t begin = document.find("<adjusted>");
  const std::size_t end = document.find("</adjusted>");
  if (begin == std::string::npos || end == std::string::npos) return found;
  const std::string block = document.substr(begin, end - begin);
  // Each point: <id>NAME</id> then <X>x</X> and <Y>y</Y>.
  const auto element = [&block](const std::string& tag, std::size_t& at) {
    const std::string open = "<" + tag + ">", close = "</" + tag + ">";
    const std::size_t first = block.find(open, at);
    if (first == std::string::npos) return std::string();
    const std::size_t last = block.find(close, first);
    at = last + close.size();
    return block.substr(first + open.size(), last - first - open.size());
  };
  for (std::size_t at = 0;;) {
    const std::string id = element("id", at);
    if (id.empty()) break;
    found[id + " x"] = std::stod(element("X", at));
    found[id + " y"] = std::stod(element("Y", at));
  }
  return found;
}

TEST(ShortLineGrid, TheEnvelopeSetsNoDeterminedPointAside) {
  const struct Case {
    int n;
    double offset_m;
  } cases[] = {{6, 1e-4}, {8, 1e-4}, {5, 1e-4}, {6, 1e-2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.n) + " x " + std::to_string(c.n) + ", E at " +
                 std::to_string(c.offset_m * 1000) + " mm");
    const std::string document = kelo_test::grid_with_short_line(c.n, c.offset_m);
    const kelo_test::ProgramRun svd =
        kelo_test::run_kelo_adjust(document, "--algorithm svd", "", "svd");
    ASSERT_EQ(svd.status, 0) << svd.errors;
    ASSERT_NE(svd.output.find("<defect>3</defect>"), std::string::npos);
    const std::map<std::string, double> expected = adjusted_coordinates(svd.output);
    ASSERT_EQ(expected.size(), 2u * static_cast<std::size_t>(c.n * c.n + 1));

    const kelo_test::ProgramRun envelope =
        kelo_test::run_kelo_adjust(document, "--algorithm envelope", "", "envelope");
    EXPECT_EQ(envelope.errors.find("set aside"), std::string::npos) << envelope.errors;
    if (envelope.status != 0) {
      EXPECT_EQ(envelope.status, 1);
      EXPECT_NE(envelope.errors.find("cannot decide"), std::string::npos) << envelope.errors;
      EXPECT_NE(envelope.errors.find("\"gso\" or \"svd\""), std::string::npos) << envelope.errors;
      continue;
    }
    EXPECT_NE(envelope.output.find("<defect>3</defect>"), std::string::npos);
    const std::map<std::string, double> adjusted = adjusted_coordinates(envelope.output);
    ASSERT_EQ(adjusted.size(), expected.size());
    for (const auto& [name, value] : expected) EXPECT_NEAR(adjusted.at(name), value, 1e-4) << name;
  }
}

}  // namespace
