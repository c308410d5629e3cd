/*
 * Tests for the local observation kinds, covering what each constructor stores or refuses,
 * reductions, cloning, standard deviations taken from the owning cluster, orientation through a
 * stand point, and the name tables of each kind. Most tests build observations through `make`,
 * which delays construction so that a refusal is thrown inside `expect_throw`. A refusal is
 * compared with the catalogue entry it points to, and that entry is read only after
 * `set_kelo_language` has filled it. Several tests overwrite catalogue entries or language, then
 * set English again so later tests see it as `set_kelo_language` leaves it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <set>
#include <string>

#include "local/clusters.h"
#include "local/kelo_language.h"
#include "local/observation_kinds.h"
#include "numerics/model/observation_data.h"
#include "tests/expect_throw.h"

using namespace ZEF_kelo;
using local::Observation;

namespace {

// Expected values for folded directions are written with this 2 pi, so they match the code's
// circle only to the tolerance of `EXPECT_DOUBLE_EQ`.
const double two_pi = 2 * std::acos(-1.0);
const double inf = std::numeric_limits<double>::infinity();
const double nan = std::numeric_limits<double>::quiet_NaN();

// a mod b for positive finite a >= b, exact: with a = ma 2^ea and b = mb 2^eb
// (53-bit integer significands), the remainder is ((ma 2^(ea - eb)) mod mb)
// 2^eb, built one doubling at a time so that nothing exceeds 2^54.
double exact_remainder(double a, double b) {
  // `frexp` writes the binary exponent into these, giving a = f 2^ea with f in [0.5, 1).
  int ea = 0;
  int eb = 0;
  // Scaling f by 2^53 makes an integer in [2^52, 2^53), so the cast to 64 bits is exact; `a` is
  // then `ma` 2^(ea - 53).
  const auto ma = static_cast<std::uint64_t>(std::ldexp(std::frexp(a, &ea), 53));
  const auto mb = static_cast<std::uint64_t>(std::ldexp(std::frexp(b, &eb), 53));
  // The first reduction needs no doubling; for a = 7 and b = 2 pi both exponents are 3, so the
  // loop below is skipped and the result is `ma` - `mb` scaled back, which is exactly 7 - 2 pi.
  std::uint64_t r = ma % mb;
  // a >= b gives ea >= eb, so the count is never negative. `r` stays below `mb` < 2^53, so 2r
  // never reaches 2^54. For 1e20 against 2 pi this runs 64 times.
  for (int k = 0; k < ea - eb; ++k) r = (2 * r) % mb;
  // The remainder keeps b's scale 2^(eb - 53) and is below b, so it converts to a double exactly.
  return std::ldexp(static_cast<double>(r), eb - 53);
}

using Make = std::function<std::unique_ptr<Observation>()>;

// The arguments are captured by copy, so each call of the returned function builds a fresh
// observation, and a throwing constructor throws only when it is called.
template <class T, class... Args>
Make make(Args... args) {
  return [=] { return std::make_unique<T>(args...); };
}

// One construction case: either `text` is null and the observation must store `value`, or it
// points at the catalogue entry whose text the refusal must carry.
struct Case {
  const char* what;
  Make make;
  double value;             // stored value, when accepted
  // A pointer to the catalogue pointer, not the text, so the test reads the entry as it stands
  // when the case is checked.
  const char* const* text;  // catalogue text of the refusal, or null
  bool angular = false;
  // The point `to()` must return; coordinate kinds have none and expect "", and for an angle it is
  // the back sight.
  const char* to = "B";
};

// These point at the catalogue entries themselves, so the language set at the start of the test
// decides their text.
const char* const* const distance_text = &local::T_POBS_zero_or_negative_distance;
const char* const* const same_point_text = &local::T_KeLo_from_equals_to;
const char* const* const bad_data_text = &local::T_POBS_bad_data;

// Zenith angles are not folded onto the circle (7 stays 7), while directions, azimuths and angles
// are. Zero or negative zenith angles and distances share the distance refusal. A height
// difference refuses only a negative distance, and 0 is allowed.
TEST(LocalObservation, ConstructionStoresOrRefuses) {
  local::set_kelo_language(local::en);

  const Case cases[] = {
      {"distance", make<local::Distance>("A", "B", 123.456), 123.456, nullptr},
      {"distance 0", make<local::Distance>("A", "B", 0.0), 0, distance_text},
      {"distance -1", make<local::Distance>("A", "B", -1.0), 0, distance_text},
      {"distance from = to", make<local::Distance>("B", "B", 5.0), 5, nullptr},
      {"slope distance", make<local::S_Distance>("A", "B", 50.0), 50, nullptr},
      {"slope distance 0", make<local::S_Distance>("A", "B", 0.0), 0, distance_text},
      {"zenith angle 7 stays", make<local::Z_Angle>("A", "B", 7.0), 7, nullptr, true},
      {"zenith angle 0", make<local::Z_Angle>("A", "B", 0.0), 0, distance_text},
      {"zenith angle -0.5", make<local::Z_Angle>("A", "B", -0.5), 0, distance_text},
      {"height difference dist 0", make<local::H_Diff>("A", "B", -2.5, 0.0), -2.5, nullptr},
      {"height difference dist 10", make<local::H_Diff>("A", "B", 1.25, 10.0), 1.25, nullptr},
      {"height difference dist -1", make<local::H_Diff>("A", "B", 1.25, -1.0), 0, distance_text},
      {"angle fs = from", make<local::Angle>("A", "B", "A", 1.0), 0, same_point_text},
      {"angle bs = from", make<local::Angle>("A", "A", "C", 1.0), 1, nullptr, true, "A"},
      {"angle bs = fs", make<local::Angle>("A", "B", "B", 1.0), 1, nullptr, true},
      {"angle -0.1", make<local::Angle>("A", "B", "C", -0.1), two_pi - 0.1, nullptr, true},
      {"angle NaN", make<local::Angle>("A", "B", "C", nan), 0, bad_data_text},
      {"direction -0.1", make<local::Direction>("A", "B", -0.1), two_pi - 0.1, nullptr, true},
      // 7 - 2 pi is exact: both lie within a factor 2 of each other.
      {"direction 7", make<local::Direction>("A", "B", 7.0), 7 - two_pi, nullptr, true},
      {"direction -7", make<local::Direction>("A", "B", -7.0), two_pi - (7 - two_pi), nullptr,
       true},
      {"direction 2 pi", make<local::Direction>("A", "B", two_pi), 0, nullptr, true},
      // A whole power-of-two multiple of 2 pi is exact, so nothing remains.
      {"direction 2^60 turns", make<local::Direction>("A", "B", std::ldexp(two_pi, 60)), 0, nullptr,
       true},
      {"direction 1e20", make<local::Direction>("A", "B", 1e20), exact_remainder(1e20, two_pi),
       nullptr, true},
      {"direction -1e20", make<local::Direction>("A", "B", -1e20),
       two_pi - exact_remainder(1e20, two_pi), nullptr, true},
      {"direction +inf", make<local::Direction>("A", "B", inf), 0, bad_data_text},
      {"direction -inf", make<local::Direction>("A", "B", -inf), 0, bad_data_text},
      {"direction NaN", make<local::Direction>("A", "B", nan), 0, bad_data_text},
      {"azimuth 7", make<local::Azimuth>("A", "B", 7.0), 7 - two_pi, nullptr, true},
      {"azimuth +inf", make<local::Azimuth>("A", "B", inf), 0, bad_data_text},
      {"x", make<local::X>("P", -5.5), -5.5, nullptr, false, ""},
      {"y", make<local::Y>("P", 1e7), 1e7, nullptr, false, ""},
      {"z", make<local::Z>("P", -0.25), -0.25, nullptr, false, ""},
      {"dx", make<local::Xdiff>("A", "B", -3.0), -3, nullptr},
      {"dy", make<local::Ydiff>("A", "B", 100.0), 100, nullptr},
      {"dz", make<local::Zdiff>("A", "B", -0.1), -0.1, nullptr},
  };

  // Each case is traced by name, so a failing expectation names the case.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.text != nullptr) {
      // Building the refused observation inside the lambda lets `expect_throw` catch the
      // constructor's exception and compare its text with the catalogue entry.
      expect_throw<Exception::string>([&] { c.make(); }, *c.text, "accepted");
      continue;
    }
    // Every accepted observation starts active and belongs to no cluster until a cluster takes it.
    const std::unique_ptr<Observation> obs = c.make();
    EXPECT_DOUBLE_EQ(obs->value(), c.value);
    EXPECT_EQ(obs->angular(), c.angular);
    EXPECT_EQ(obs->to(), local::PointID(c.to));
    EXPECT_TRUE(obs->active());
    EXPECT_EQ(obs->ptr_cluster(), nullptr);
  }
}

// `set_to_dh` on an angle sets the back-sight height, which `bs_dh` reads back as 1.6.
TEST(LocalObservation, AngleCarriesBothSights) {
  local::Angle angle("A", "B", "C", 1.0);
  angle.set_to_dh(1.6);
  angle.set_fs_dh(1.8);
  EXPECT_EQ(angle.from(), local::PointID("A"));
  EXPECT_EQ(angle.bs(), local::PointID("B"));
  EXPECT_EQ(angle.fs(), local::PointID("C"));
  EXPECT_EQ(angle.bs_dh(), 1.6);
  EXPECT_EQ(angle.fs_dh(), 1.8);
}

// The refusals read the catalogue when they throw. No language translates
// these texts (all fall back to English), so stand-in texts show it.
TEST(LocalObservation, RefusalsReadTheCatalogueWhenThrown) {
  local::set_kelo_language(local::en);
  // Changing the entries after the language is set shows that the constructors read the catalogue
  // at the moment they throw, not when the program starts.
  local::T_POBS_zero_or_negative_distance = "stand-in 1";
  local::T_KeLo_from_equals_to = "stand-in 2";
  const struct {
    Make make;
    const char* text;
  } cases[] = {
      {make<local::Distance>("A", "B", 0.0), "stand-in 1"},
      {make<local::H_Diff>("A", "B", 1.0, -1.0), "stand-in 1"},
      {make<local::Angle>("A", "B", "A", 1.0), "stand-in 2"},
  };
  for (const auto& c : cases) {
    expect_throw<Exception::string>([&] { c.make(); }, c.text, "accepted");
  }
  // The language is set again so that the overwritten entries are filled from the catalogue for
  // the tests that follow.
  local::set_kelo_language(local::en);
}

// A reduction is added to the stored value; set_value folds it in.
template <class T>
void check_reduction(double value) {
  // With 100.0, `value()` reads 100.003 once the 0.003 reduction is set.
  SCOPED_TRACE(value);
  T obs("A", "B", value);
  obs.set_reduction(0.003);
  EXPECT_DOUBLE_EQ(obs.value(), value + 0.003);
  // Storing `value()` writes 100.003 as the value itself, so clearing the reduction two lines
  // below leaves it unchanged.
  obs.set_value(obs.value());
  EXPECT_DOUBLE_EQ(obs.value(), value + 0.003);
  obs.set_reduction(0);  // nothing of the old correction is left apart
  EXPECT_DOUBLE_EQ(obs.value(), value + 0.003);
}

TEST(LocalObservation, ReductionAndSetValue) {
  // One distance-like and one angular kind show that the reduction works the same for both.
  check_reduction<local::S_Distance>(100.0);
  check_reduction<local::Z_Angle>(1.2);

  // set_value stores as given: it does not bring a direction onto the circle.
  local::Direction direction("A", "B", 1.0);
  direction.set_value(7.0);
  EXPECT_EQ(direction.value(), 7.0);
  // norm_rad_val does, and refuses a value off every circle.
  direction.norm_rad_val();
  EXPECT_DOUBLE_EQ(direction.value(), 7 - two_pi);
  // English is set so that the refusal below reads "bad data".
  local::set_kelo_language(local::en);
  direction.set_value(inf);
  expect_throw<Exception::string>([&] { direction.norm_rad_val(); }, "bad data", "accepted");
}

TEST(LocalObservation, CloneKeepsEveryField) {
  local::StandPoint stand_point(nullptr);
  stand_point.observation_list.push_back(std::make_unique<local::Distance>("S", "A", 10.0));
  stand_point.observation_list.push_back(std::make_unique<local::S_Distance>("S", "B", 20.0));
  // `update` gives the cluster's observations their cluster pointer and index, which the clone
  // must keep: index 1 for the second observation.
  stand_point.update();

  auto& original = static_cast<local::S_Distance&>(*stand_point.observation_list[1]);
  original.set_from_dh(1.5);
  original.set_to_dh(1.7);
  // The extern text is kept with its white space trimmed and its inner run collapsed to one space,
  // giving "prism 7".
  original.set_extern("  prism \t 7 ");
  original.set_reduction(0.01);
  original.set_passive();

  const std::unique_ptr<Observation> copy = original.clone();
  auto* slope = dynamic_cast<local::S_Distance*>(copy.get());
  ASSERT_NE(slope, nullptr);
  EXPECT_EQ(slope->ptr_cluster(), &stand_point);
  EXPECT_EQ(slope->index(), 1);
  EXPECT_EQ(slope->from(), local::PointID("S"));
  EXPECT_EQ(slope->to(), local::PointID("B"));
  EXPECT_TRUE(slope->passive());
  EXPECT_EQ(slope->from_dh(), 1.5);
  EXPECT_EQ(slope->to_dh(), 1.7);
  EXPECT_EQ(slope->get_extern(), "prism 7");
  EXPECT_DOUBLE_EQ(slope->value(), 20.01);
  // Clearing the reduction on the copy gives back 20.0, so the copy holds the stored value and the
  // 0.01 correction apart.
  slope->set_reduction(0);  // the stored value came over apart from the correction
  EXPECT_EQ(slope->value(), 20.0);
}

// The standard deviation is the square root of the observation's diagonal element in its cluster's
// covariance: 4 and 9 mm^2 give 2 and 3.
TEST(LocalObservation, StandardDeviationFromTheCluster) {
  local::set_kelo_language(local::en);
  local::HeightDifferences cluster(nullptr);
  cluster.observation_list.push_back(std::make_unique<local::H_Diff>("A", "B", 1.0, 0.0));
  cluster.observation_list.push_back(std::make_unique<local::H_Diff>("B", "C", 2.0, 0.0));
  cluster.update();
  const Observation& second = *cluster.observation_list[1];
  EXPECT_FALSE(second.check_std_dev());  // a covariance of dimension 0

  // A band of 0 makes the matrix diagonal; elements are indexed from 1.
  cluster.covariance_matrix.reset(2, 0);
  cluster.covariance_matrix(1, 1) = 4;  // mm^2
  cluster.covariance_matrix(2, 2) = 9;
  EXPECT_TRUE(second.check_std_dev());
  EXPECT_EQ(cluster.observation_list[0]->stdDev(), 2.0);
  EXPECT_EQ(second.stdDev(), 3.0);

  // An observation outside any cluster has no standard deviation. `check_std_dev` reports false,
  // and `stdDev` throws rather than returning a number.
  const local::H_Diff alone("A", "B", 1.0, 0.0);
  EXPECT_FALSE(alone.check_std_dev());
  expect_throw<Exception::string>([&] { alone.stdDev(); }, "bad data",
                                  "no cluster, yet a standard deviation");
}

// A direction's orientation calls act on the stand point that holds it, so a value set through the
// direction is seen by the stand point and the other way round.
TEST(LocalObservation, DirectionActsOnItsStandPoint) {
  local::set_kelo_language(local::en);
  local::StandPoint stand_point(nullptr);
  stand_point.observation_list.push_back(std::make_unique<local::Direction>("S", "A", 0.5));
  stand_point.update();
  auto& direction = static_cast<local::Direction&>(*stand_point.observation_list[0]);

  // A new stand point has no orientation until one is set.
  EXPECT_FALSE(direction.test_orientation());
  direction.set_orientation(1.25);
  EXPECT_TRUE(stand_point.test_orientation());
  EXPECT_EQ(direction.orientation(), 1.25);
  direction.index_orientation(4);
  EXPECT_EQ(stand_point.index_orientation(), 4);
  EXPECT_EQ(direction.index_orientation(), 4);
  direction.delete_orientation();
  EXPECT_FALSE(stand_point.test_orientation());

  // Held by no stand point, a direction has no orientation to act on.
  local::Coordinates coordinates(nullptr);
  coordinates.observation_list.push_back(std::make_unique<local::Direction>("S", "A", 0.5));
  coordinates.update();
  local::Direction alone("S", "A", 0.5);
  // Both a direction with no cluster and one held by a `Coordinates` cluster must refuse an
  // orientation.
  for (local::Direction* d :
       {&alone, static_cast<local::Direction*>(coordinates.observation_list[0].get())}) {
    expect_throw<Exception::string>([&] { d->set_orientation(1.0); }, "bad data",
                                    "an orientation without a stand point");
  }
}

}  // namespace

// Each of the 13 kinds maps to its own names entry. `kind_of_result_element` finds that same entry
// from the result name, and only the y kinds are mirrored.
TEST(LocalObservation, EachKindFindsItsNames) {
  using namespace local;
  set_kelo_language(en);
  const PointID a("A"), b("B"), c("C");
  struct Case {
    std::shared_ptr<Observation> observation;
    const char* input;
    const char* result;
    const char* label;
    bool angular;
    bool mirrored;
  };
  const Case cases[] = {
      {std::make_shared<Direction>(a, b, 1.0), "direction", "direction", " dir.  ", true, false},
      {std::make_shared<Distance>(a, b, 1.0), "distance", "distance", " dist. ", false, false},
      {std::make_shared<Angle>(a, b, c, 1.0), "angle", "angle", " angle ", true, false},
      {std::make_shared<H_Diff>(a, b, 1.0, 0.0), "dh", "height-diff", " h dif ", false, false},
      {std::make_shared<S_Distance>(a, b, 1.0), "s-distance", "slope-distance", " slope ", false,
       false},
      {std::make_shared<Z_Angle>(a, b, 1.0), "z-angle", "zenith-angle", " zen.  ", true, false},
      {std::make_shared<X>(a, 1.0), "x", "coordinate-x", " x     ", false, false},
      {std::make_shared<Y>(a, 1.0), "y", "coordinate-y", " y     ", false, true},
      {std::make_shared<Z>(a, 1.0), "z", "coordinate-z", " z     ", false, false},
      {std::make_shared<Xdiff>(a, b, 1.0), "dx", "dx", " x dif ", false, false},
      {std::make_shared<Ydiff>(a, b, 1.0), "dy", "dy", " y dif ", false, true},
      {std::make_shared<Zdiff>(a, b, 1.0), "dz", "dz", " z dif ", false, false},
      {std::make_shared<Azimuth>(a, b, 1.0), "azimuth", "azimuth", " azim. ", true, false},
  };
  // Collecting `kind_index` in a set proves the 13 indexes are all distinct.
  std::set<int> indexes;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.input);
    const KindNames& names = names_of(*k.observation);
    indexes.insert(k.observation->kind_index());
    EXPECT_STREQ(names.input, k.input);
    EXPECT_STREQ(names.result, k.result);
    // `label` is a pointer to a catalogue pointer, so it is dereferenced to read the text.
    EXPECT_STREQ(*names.label, k.label);
    EXPECT_EQ(names.angular(), k.angular);
    EXPECT_EQ(k.observation->angular(), k.angular);
    EXPECT_EQ(names.mirrored(), k.mirrored);
    EXPECT_EQ(kind_of_result_element(k.result), &names);
    EXPECT_EQ(angular_result_element(k.result), k.angular);
    // `as_kind<Angle>` yields an object only for the angle case and null for every other kind.
    EXPECT_EQ(as_kind<Angle>(k.observation.get()) != nullptr, std::string(k.input) == "angle");
  }
  EXPECT_EQ(indexes.size(), std::size(cases));
  // Names that belong to no kind give null and not angular.
  EXPECT_EQ(kind_of_result_element("coordinates"), nullptr);
  EXPECT_FALSE(angular_result_element("angles"));
}
