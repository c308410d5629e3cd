#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "local/approx/observation_index.h"
#include "local/observation_kinds.h"

namespace ZEF_kelo {
namespace local {
namespace {

// The index against a std::multimap, the container it replaces: the same
// observations under each identifier in the same order, for identifiers
// with keys and without ("012" and "+12" are texts, not the number 12),
// entered out of order and more than once.
TEST(ObservationIndex, LooksUpAsAnOrderedMultimapDoes) {
  const std::vector<std::string> ids = {"12", "A", "9", "012", "12", "B 1", "+12", "A",
                                        "9",  "1", "A", "100", "b",  "012", "12",  "A1"};
  std::vector<std::unique_ptr<Distance>> observations;
  ObservationIndex index;
  std::multimap<PointID, Observation*> multimap;
  for (std::size_t k = 0; k < 5 * ids.size(); ++k) {
    const std::string& id = ids[(7 * k) % ids.size()];
    observations.push_back(std::make_unique<Distance>(PointID(id), PointID("S"), 1.0 + k));
    Distance* obs = observations.back().get();
    index.add(obs->from(), obs);
    multimap.emplace(obs->from(), obs);
  }
  index.sort();
  ASSERT_EQ(index.size(), multimap.size());
  for (const char* text :
       {"12", "A", "9", "012", "B 1", "+12", "1", "100", "b", "A1", "7", "", "Z"}) {
    SCOPED_TRACE(text);
    std::vector<Observation*> found, expected;
    const auto range = index.equal_range(PointID(text));
    for (auto it = range.first; it != range.second; ++it) found.push_back(it->observation);
    const auto wanted = multimap.equal_range(PointID(text));
    for (auto it = wanted.first; it != wanted.second; ++it) expected.push_back(it->second);
    EXPECT_EQ(found, expected);
  }
}

}  // namespace
}  // namespace local
}  // namespace ZEF_kelo
