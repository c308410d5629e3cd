// Points that no construction point by point reaches, each hanging on the
// others, placed together by a fit of all of them at once: where the
// observations determine them, at the place the whole document adjusted
// from the truth gives; where a second arrangement fits within the ratio
// test, refused, however small the basin it lies in.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "../document_network.h"
#include "../noisy_grid.h"
#include "tests/data/small_network.h"
#include "local/approx/acord2.h"
#include "local/approx/geometry/coordinate_geometry_2d.h"
#include "local/approx/intersection/joint_fit.h"
#include "local/approx/intersection/region_adjustment.h"

using namespace kelo_test;

namespace {

using Positions = std::map<std::string, std::pair<double, double>>;

// Read and adjusted as a host does: the points the approximate step left
// without coordinates (nothing adjusted then), else the adjusted ones.
struct Outcome {
  std::set<PointID> left;
  Positions adjusted;
};
Outcome adjusted(const std::string& text) {
  LocalNetwork net;
  read_document(net, text);
  Outcome outcome;
  outcome.left = adjust_as_host(net);
  if (outcome.left.empty())
    for (const auto& [id, p] : net.points)
      if (p.free_xy()) outcome.adjusted[id.str()] = {p.x(), p.y()};
  return outcome;
}

// The bare document and the same document started from the truth, each
// adjusted as a host does: both must adjust, and every point the bare one
// placed must lie where the whole document adjusts (within 1e-6 m).
void expect_placed_where_document_adjusts(const std::string& bare, const Positions& truth,
                                          Positions& placed, Positions& full) {
  const Outcome from_step = adjusted(bare);
  const Outcome from_truth = adjusted(with_starts(bare, truth));
  ASSERT_TRUE(from_step.left.empty());
  ASSERT_TRUE(from_truth.left.empty());
  placed = from_step.adjusted;
  full = from_truth.adjusted;
  for (const auto& [id, p] : full) {
    SCOPED_TRACE(id);
    const auto& q = placed.at(id);
    EXPECT_LT(std::hypot(p.first - q.first, p.second - q.second), 1e-6);
  }
}

// A determined network: its points and observations, and where the data
// were made.
struct Determined {
  const char* name;
  std::string points_and_observations;
  Positions truth;
};

TEST(JointPlacement, ADeterminedRegionIsPlacedWhereTheWholeDocumentAdjusts) {
  set_kelo_language(en);
  CoordinateGeometry2D::set_small_angle_limit(0.15);
  const Determined cases[] = {
      // Angles and directions only: an angle at U0 between K1 and U1, U1's
      // set of U0 and U2, two of K1's three sets without a line to a known
      // point. No point follows from the known ones alone, and the local
      // system of an insertion has no scale. Redundancy 2, exact data.
      {"angles and unoriented sets",
       R"(<point id="K0" x="11.634654562" y="29.811122543" fix="xy"/>
<point id="K1" x="36.488476948" y="24.208942119" fix="xy"/>
<point id="U0" adj="xy"/>
<point id="U1" adj="xy"/>
<point id="U2" adj="xy"/>
<obs from="K0"><angle bs="U0" fs="K1" val="363.305864771517"/></obs>
<obs from="K1"><direction to="U0" val="350.409851491544"/><direction to="U1" val="286.250736243436"/></obs>
<obs from="K0"><angle bs="U2" fs="U0" val="309.979089124679"/></obs>
<obs from="K1"><direction to="U2" val="79.848323986719"/><direction to="U1" val="322.596342332324"/></obs>
<obs from="U1"><direction to="U2" val="383.446868487007"/><direction to="U0" val="350.059609991713"/></obs>
<obs from="K1"><direction to="U2" val="210.329010026393"/><direction to="K0" val="259.967825259276"/><direction to="U1" val="53.077028371998"/></obs>
<obs from="U0"><angle bs="K1" fs="U1" val="78.995353934879"/></obs>
)",
       {{"U0", {70.5437086636968, 51.62824615279391}},
        {"U1", {86.7281671612266, 7.003941378649515}},
        {"U2", {1.9294311292430755, 78.20050862116287}}}},
      // U0 lies on a ray from K2 (its set oriented on K0) and U1 on one
      // from K0; the angle at U0 between K2 and U1, the angle at K0 and
      // the distance U0-U1 tie them together. Exact data, redundancy 1.
      // From some starts the fit follows a long curved valley and takes
      // more than 200 iterations to settle: cut short there, the search
      // was left unfinished and the points refused.
      {"two rays tied by an angle and a distance",
       R"(<point id="K0" x="35.853661049" y="41.297238102" fix="xy"/>
<point id="K1" x="54.852143931" y="73.361215751" fix="xy"/>
<point id="K2" x="19.262363885" y="74.631848608" fix="xy"/>
<point id="U0" adj="xy"/>
<point id="U1" adj="xy"/>
<obs from="U0"><distance to="U1" val="75.025138924"/></obs>
<obs from="U0"><angle bs="K2" fs="U1" val="222.172083863301"/></obs>
<obs from="K0"><angle bs="K1" fs="U1" val="300.598558336201"/></obs>
<obs from="K0"><direction to="K1" val="155.812975813480"/><direction to="U1" val="56.411534149681"/></obs>
<obs from="K2"><direction to="U0" val="267.698094722673"/><direction to="K0" val="260.091661166734"/></obs>
)",
       {{"U0", {33.804408857, 52.498947048}}, {"U1", {93.927288265, 7.621214906}}}},
      // U0's set sights K0, K1 and U1 without an orientation; U1 sees K0
      // and K1 at an angle and lies 4.1 m from U0, measured both ways.
      // Neither follows without the other. Observations with noise of
      // their standard deviations, redundancy 1: the adjusted points lie
      // off the truth, and the step must give where the document adjusts.
      {"a short line and an unoriented set, with noise",
       R"(<point id="K0" x="64.473372668" y="3.866901090" fix="xy"/>
<point id="K1" x="94.266149829" y="76.315223123" fix="xy"/>
<point id="U0" adj="xy"/>
<point id="U1" adj="xy"/>
<obs from="U0"><distance to="U1" val="4.146574075"/></obs>
<obs from="U1"><angle bs="K0" fs="K1" val="108.202637148075"/></obs>
<obs from="U1"><distance to="U0" val="4.146125149"/></obs>
<obs from="U0"><direction to="K0" val="332.876132360119"/><direction to="K1" val="34.358387550217"/><direction to="U1" val="316.023679916483"/></obs>
)",
       {{"U0", {62.97293672489853, 74.92603052600401}},
        {"U1", {61.97189928650263, 70.89915682956281}}}},
      // U1's set, oriented on K0, sights U0 at 41.78 m; K1's set, oriented
      // on K0 too, sights U1; an angle at K1 and one at U1 tie U0 in.
      // Noise of the standard deviations, redundancy 1. From some of the
      // spread starts the fit carries a point off far beyond the network,
      // its sum still over a million times the arrangement's, and does not
      // settle within its iterations: such a fit ends at no rival, and
      // must not leave the search unfinished.
      {"a fit that runs off far beyond the network",
       R"(<point id="K0" x="45.520641305" y="19.990146720" fix="xy"/>
<point id="K1" x="57.343068344" y="55.155873194" fix="xy"/>
<point id="U0" adj="xy"/>
<point id="U1" adj="xy"/>
<obs from="U1"><direction to="U0" val="73.802582460736"/><direction to="K0" val="47.392539801094"/></obs>
<obs from="K1"><angle bs="U0" fs="K0" val="123.112191000221"/></obs>
<obs from="K1"><direction to="U1" val="389.232116056919"/><direction to="K0" val="116.522958639511"/></obs>
<obs from="U0"><distance to="U1" val="41.780742899"/></obs>
<obs from="U1"><angle bs="U0" fs="K0" val="373.585790813483"/></obs>
)",
       {{"U0", {45.863796785, 64.579804500}}, {"U1", {16.052641422, 93.854272741}}}},
  };
  for (const Determined& c : cases) {
    SCOPED_TRACE(c.name);
    Positions placed, full;
    expect_placed_where_document_adjusts(small_network(c.points_and_observations), c.truth, placed,
                                         full);
  }
}

// U1 follows from K0's distance and angle; U0, at two distances from K1
// and U1, has two positions of its own, and U2, U3 and U4 hang on it and
// on each other by distances, angles and sets that nothing orients. Exact
// data, redundancy 2, in a network of 1 m.
const char* const crawling_network = R"(<point id="K0" x="0.564641279" y="0.259955638" fix="xy"/>
<point id="K1" x="0.453558100" y="0.785967319" fix="xy"/>
<point id="U0" adj="xy"/>
<point id="U1" adj="xy"/>
<point id="U2" adj="xy"/>
<point id="U3" adj="xy"/>
<point id="U4" adj="xy"/>
<obs from="U1"><distance to="K0" val="0.684479137"/></obs>
<obs from="U0"><distance to="K1" val="0.464894083"/></obs>
<obs from="U1"><direction to="U4" val="236.898462725099"/><direction to="U2" val="180.642337706700"/></obs>
<obs from="K0"><angle bs="U1" fs="K1" val="19.817136581867"/></obs>
<obs from="U2"><direction to="K1" val="308.192851336288"/><direction to="U4" val="300.081109273792"/></obs>
<obs from="K1"><direction to="U4" val="158.835470727085"/><direction to="U3" val="224.327044063433"/></obs>
<obs from="K1"><angle bs="U2" fs="U3" val="254.721676755018"/></obs>
<obs from="U1"><distance to="U2" val="0.147060339"/></obs>
<obs from="U0"><distance to="U1" val="0.266836693"/></obs>
<obs from="U0"><angle bs="U1" fs="U4" val="51.019229518780"/></obs>
<obs from="U1"><distance to="K0" val="0.684479137"/></obs>
<obs from="U4"><distance to="U3" val="0.817944993"/></obs>
<obs from="U2"><distance to="U4" val="0.576763184"/></obs>
)";

// The network's mirror image across the line x = y: x and y swapped, and
// every direction and angle read the other way round.
std::string mirrored(const std::string& body) {
  const auto value_at = [&](std::size_t open) {
    return body.substr(open, body.find('"', open) - open);
  };
  std::string result;
  std::size_t at = 0;
  for (;;) {
    const std::size_t x = body.find(" x=\"", at);
    const std::size_t val = body.find(" val=\"", at);
    const std::size_t next = std::min(x, val);
    if (next == std::string::npos) break;
    if (next == x) {
      // x="X" y="Y" becomes x="Y" y="X".
      const std::string x_value = value_at(x + 4);
      const std::size_t y = body.find(" y=\"", x);
      const std::string y_value = value_at(y + 4);
      result += body.substr(at, x - at) + " x=\"" + y_value + "\" y=\"" + x_value + "\"";
      at = y + 5 + y_value.size();
      continue;
    }
    const std::size_t tag = body.rfind('<', val);
    const bool reading =
        body.compare(tag, 6, "<angle") == 0 || body.compare(tag, 10, "<direction") == 0;
    const std::string value = value_at(val + 6);
    std::string turned = value;
    if (reading) {
      char text[40];
      std::snprintf(text, sizeof text, "%.12f", std::fmod(400 - std::stod(value), 400.0));
      turned = text;
    }
    result += body.substr(at, val - at) + " val=\"" + turned + "\"";
    at = val + 7 + value.size();
  }
  return result + body.substr(at);
}

TEST(JointPlacement, ANetworkAndItsMirrorImageArePlacedAlike) {
  set_kelo_language(en);
  CoordinateGeometry2D::set_small_angle_limit(0.15);
  const Determined cases[] = {
      // U0 at 63.28 m from K0, its set (oriented on K0) sighting U1, an
      // angle at U0 and one at U1; exact data, redundancy 1. Starts spread
      // on one side of the line of the known points more than the other
      // find the arrangement in one frame and leave the search unfinished
      // in the other.
      {"an angle at each point and an oriented set",
       R"(<point id="K0" x="87.727728553" y="6.617048337" fix="xy"/>
<point id="K1" x="87.982628623" y="88.681469537" fix="xy"/>
<point id="U0" adj="xy"/>
<point id="U1" adj="xy"/>
<obs from="U0"><angle bs="K1" fs="U1" val="198.273871553147"/></obs>
<obs from="K0"><distance to="U0" val="63.281950737"/></obs>
<obs from="U1"><angle bs="K1" fs="K0" val="298.686713549435"/></obs>
<obs from="U0"><direction to="K0" val="261.464973131625"/><direction to="U1" val="221.618804789109"/></obs>
)",
       {{"U0", {78.518375189, 69.225299388}}, {"U1", {55.056734596, 24.143695772}}}},
      // Three points tied by angles at U2, K0 and K1, U2's set oriented on
      // K2, U0's set sighting K0 and U1, and U1 at 82.39 m from K0; noise
      // of the standard deviations, redundancy 2.
      {"three points of angles and two sets",
       R"(<point id="K0" x="70.290523246" y="59.981780973" fix="xy"/>
<point id="K1" x="80.821256546" y="10.352134965" fix="xy"/>
<point id="K2" x="51.944252102" y="29.342046031" fix="xy"/>
<point id="U0" adj="xy"/>
<point id="U1" adj="xy"/>
<point id="U2" adj="xy"/>
<obs from="U2"><angle bs="K1" fs="U1" val="314.871451471424"/></obs>
<obs from="U2"><angle bs="K1" fs="U0" val="392.825266427157"/></obs>
<obs from="K2"><distance to="K0" val="35.714827957"/></obs>
<obs from="K0"><angle bs="U2" fs="U0" val="97.563292402017"/></obs>
<obs from="U2"><direction to="K2" val="345.573309069749"/><direction to="K1" val="357.078303964744"/></obs>
<obs from="U0"><direction to="K0" val="336.438030791874"/><direction to="U1" val="37.432847511436"/></obs>
<obs from="K0"><distance to="U1" val="82.390387644"/></obs>
<obs from="K1"><angle bs="K0" fs="U0" val="76.391262539415"/></obs>
)",
       {{"U0", {69.076872480, 12.268918598}},
        {"U1", {2.669202223, 12.918943056}},
        {"U2", {30.648386305, 59.471342253}}}},
      // The crawling network (above). From some starts the fit of U0, U2,
      // U3 and U4 crawls along a curved valley for over a thousand
      // iterations before it comes down to where the data were made, at
      // another iteration in each frame: the search must follow it there
      // in both.
      {"fits that crawl for over a thousand iterations",
       crawling_network,
       {{"U0", {0.900580390, 0.913629295}},
        {"U1", {0.635130180, 0.940795564}},
        {"U2", {0.488974982, 0.924504416}},
        {"U3", {0.998689800, 0.004802140}},
        {"U4", {0.276270294, 0.388395765}}}},
  };
  for (const Determined& c : cases) {
    SCOPED_TRACE(c.name);
    Positions truth_mirrored;
    for (const auto& [id, p] : c.truth) truth_mirrored[id] = {p.second, p.first};
    Positions placed, full, placed_mirrored, full_mirrored;
    expect_placed_where_document_adjusts(small_network(c.points_and_observations), c.truth, placed,
                                         full);
    expect_placed_where_document_adjusts(small_network(mirrored(c.points_and_observations)),
                                         truth_mirrored, placed_mirrored, full_mirrored);
    if (HasFatalFailure()) return;
    for (const auto& [id, p] : full) {
      SCOPED_TRACE(id);
      const auto& m = placed_mirrored.at(id);
      EXPECT_LT(std::hypot(p.first - m.second, p.second - m.first), 1e-6);
    }
  }
}

TEST(JointPlacement, ASecondArrangementWithinTheRatioIsFoundAndRefused) {
  set_kelo_language(en);
  CoordinateGeometry2D::set_small_angle_limit(0.15);
  struct Case {
    const char* name;
    std::string points_and_observations;
    std::set<PointID> left;
    // Both arrangements fit exactly: the host is told so.
    const char* refused;
  };
  const Case cases[] = {
      // U1 follows from its two distances and the angle at K0; U0 lies on
      // the ray from K0 where it meets the circle of 39.573 m around U1,
      // which it crosses twice, 0.70 m apart (worked apart: along the ray
      // at 46.800 m and 47.498 m from K0): both fit exactly.
      {"two crossings of a ray and a circle",
       R"(<point id="K0" x="92.512386382" y="63.795425836" fix="xy"/>
<point id="K1" x="58.753855696" y="22.945910357" fix="xy"/>
<point id="U0" adj="xy"/>
<point id="U1" adj="xy"/>
<obs from="K0"><direction to="U0" val="17.019605543631"/><direction to="K1" val="52.022494235081"/></obs>
<obs from="U1"><distance to="K0" val="61.554124105"/></obs>
<obs from="K1"><distance to="U1" val="67.291376022"/></obs>
<obs from="K1"><distance to="U1" val="67.291376022"/></obs>
<obs from="K0"><angle bs="U1" fs="K1" val="79.454498898609"/></obs>
<obs from="U0"><distance to="U1" val="39.573074497"/></obs>
)",
       {"U0"},
       "region of 1 point refused: two positions fit: sums of squares 0.000 and 0.000; left "
       "without coordinates: U0"},
      // U2 at 57.154 m from K0 and seeing K1 and U1 at an angle: the circle
      // meets the arc of that angle twice, at (4.894, 32.243), where the
      // data were made, and at (36.727, 57.414), 4.2 m from K1, where the
      // angle turns fast and a fit must start close to end there.
      {"a second crossing close to a known point",
       R"(<point id="K0" x="53.951544416" y="2.917795432" fix="xy"/>
<point id="K1" x="40.903322506" y="57.901886036" fix="xy"/>
<point id="K2" x="57.228959675" y="94.779382388" fix="xy"/>
<point id="U0" adj="xy"/>
<point id="U1" adj="xy"/>
<point id="U2" adj="xy"/>
<point id="U3" adj="xy"/>
<obs from="U3"><distance to="K0" val="95.838520673"/></obs>
<obs from="U0"><distance to="K0" val="24.192411543"/></obs>
<obs from="U3"><direction to="K1" val="149.971666162611"/><direction to="U0" val="124.916506768584"/></obs>
<obs from="K1"><angle bs="K0" fs="U1" val="53.054501591523"/></obs>
<obs from="U2"><distance to="K0" val="57.153760013"/></obs>
<obs from="U0"><distance to="U1" val="50.068594557"/></obs>
<obs from="U3"><distance to="U0" val="76.227469623"/></obs>
<obs from="U2"><angle bs="K1" fs="U1" val="363.668072493050"/></obs>
<obs from="K1"><distance to="U1" val="45.488763351"/></obs>
)",
       {"U2"},
       "region of 1 point refused: two positions fit: sums of squares 0.000 and 0.000; left "
       "without coordinates: U2"},
      // U0 follows from K0's distance and K1's oriented set; U1 lies 0.094 m
      // from K0 where the ray from U0 (the angle K1-U0-U1) crosses that
      // circle, which it does twice, 9 mm apart (worked apart: at
      // (0.53499, 0.60401) and (0.52661, 0.60072)); no redundancy, so both
      // fit exactly. The two lie within what a 2 mm distance may miss by:
      // they are two positions all the same.
      {"two crossings 9 mm apart",
       R"(<point id="K0" x="0.496352317" y="0.690115805" fix="xy"/>
<point id="K1" x="0.576754076" y="0.962924824" fix="xy"/>
<point id="U0" adj="xy"/>
<point id="U1" adj="xy"/>
<obs from="K0"><distance to="U0" val="0.478870568"/></obs>
<obs from="U0"><angle bs="K1" fs="U1" val="52.473899985047"/></obs>
<obs from="K0"><distance to="U1" val="0.094376322"/></obs>
<obs from="K1"><direction to="U0" val="325.269974450983"/><direction to="K0" val="235.680836120482"/></obs>
)",
       {"U1"},
       "region of 1 point refused: two positions fit: sums of squares 0.000 and 0.000; left "
       "without coordinates: U1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LocalNetwork net;
    read_document(net, small_network(c.points_and_observations));
    Acord2 acord(net.points, net.observations);
    acord.execute();
    EXPECT_EQ(acord.missing_xy(), c.left);
    EXPECT_EQ(acord.refused_regions(), std::vector<std::string>{c.refused});
  }
}

TEST(JointFit, AFitResumedEndsAsOneGivenItsIterationsAtOnce) {
  // The crawling network, its five unknown points fitted together from
  // starts spread over and around it.
  LocalNetwork net;
  read_document(net, small_network(crawling_network));
  ObservationList observations;
  for (Observation* obs : net.observations) observations.push_back(obs);
  const std::vector<PointID> region = {"U0", "U1", "U2", "U3", "U4"};
  const auto start_of = [&](int k) {
    PointData start;
    for (std::size_t i = 0; i < region.size(); ++i) {
      // A fixed scatter over about three times the network's extent.
      const double a = 0.7548776662 * (k * 5 + static_cast<int>(i) + 1);
      const double b = 0.5698402910 * (k * 5 + static_cast<int>(i) + 1);
      start[region[i]] = LocalPoint(3 * (a - std::floor(a)) - 1, 3 * (b - std::floor(b)) - 1);
    }
    return start;
  };
  const RegionAdjustment equations(net.points, observations, start_of(0));
  JointFit at_once(net.points, equations.parts(), region);
  JointFit in_parts(net.points, equations.parts(), region);
  constexpr int all_iterations = 3000;
  int longest = 0;
  for (int k = 0; k < 12; ++k) {
    const PointData start = start_of(k);
    const JointFit::End end = at_once.fit(start, all_iterations);
    longest = std::max(longest, at_once.iterations());
    for (const int first_part : {1, 13, 200}) {
      SCOPED_TRACE(testing::Message() << "start " << k << ", first part " << first_part);
      in_parts.fit(start, first_part);
      EXPECT_EQ(in_parts.resume(all_iterations - first_part), end);
      EXPECT_EQ(in_parts.iterations(), at_once.iterations());
      EXPECT_EQ(in_parts.sum_of_squares(), at_once.sum_of_squares());
      EXPECT_EQ(in_parts.determined(), at_once.determined());
      const PointData a = at_once.region(), b = in_parts.region();
      for (const PointID& id : region) {
        EXPECT_EQ(a.at(id).x(), b.at(id).x()) << id.str();
        EXPECT_EQ(a.at(id).y(), b.at(id).y()) << id.str();
      }
    }
  }
  // Some fit runs on past every split.
  EXPECT_GT(longest, 200);
}

}  // namespace
