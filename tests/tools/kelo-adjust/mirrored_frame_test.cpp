// kelo-adjust completes and adjusts networks whose axes and angles turn the
// same way and networks whose axes and angles turn opposite ways (a mirror
// image): with exact observations every missing point comes out where it is.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "local/kelo_language.h"
#include "local/reports/local_network_adjustment_results.h"
#include "tests/data/azimuths_only.h"
#include "tests/local/ground_frames.h"

namespace ZEF_kelo {
namespace {

namespace fs = std::filesystem;

constexpr double pi = 3.14159265358979323846;

struct Coordinates {
  double x, y;  // metres, along the document's axes
};

using ground_frames::axis_on_ground;

// The direction from one point to another as an instrument reads it, worked
// on the ground and not in the document's frame: the line is placed on the
// ground through the document's axes, then measured clockwise from north for
// left-handed angles and counter-clockwise from east for right-handed ones,
// less the reading of the instrument's zero. In gons, within [0, 400).
double direction_gon(const std::string& axes, bool left_handed, Coordinates from, Coordinates to,
                     double zero_rad) {
  const auto [xe, xn] = axis_on_ground(axes[0]);
  const auto [ye, yn] = axis_on_ground(axes[1]);
  const double dx = to.x - from.x;
  const double dy = to.y - from.y;
  const double east = dx * xe + dy * ye;
  const double north = dx * xn + dy * yn;
  const double angle = left_handed ? std::atan2(east, north) : std::atan2(north, east);
  const double reading = std::fmod(angle - zero_rad + 4 * pi, 2 * pi);
  return reading * 200 / pi;
}

struct Station {
  std::string id;
  std::vector<std::string> directions;  // targets
  std::vector<std::string> distances;   // targets
};

struct Geometry {
  const char* name;
  std::map<std::string, Coordinates> known;
  std::map<std::string, Coordinates> missing;  // the truth, not in the document
  std::vector<Station> stations;
};

std::string number(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

std::string network_document(const Geometry& g, const std::string& axes, bool left_handed) {
  std::map<std::string, Coordinates> truth = g.known;
  truth.insert(g.missing.begin(), g.missing.end());
  std::string doc = "<?xml version=\"1.0\"?>\n<kelo-local>\n<network axes-xy=\"" + axes +
                    "\" angles=\"" + (left_handed ? "left" : "right") + "-handed\">\n" +
                    "<parameters sigma-apr=\"10\" conf-pr=\"0.95\" tol-abs=\"1000\" "
                    "sigma-act=\"apriori\"/>\n"
                    "<points-observations distance-stdev=\"2\" direction-stdev=\"10\">\n";
  for (const auto& [id, p] : g.known)
    doc += "<point id=\"" + id + "\" x=\"" + number(p.x, 3) + "\" y=\"" + number(p.y, 3) +
           "\" fix=\"xy\"/>\n";
  for (const auto& entry : g.missing) doc += "<point id=\"" + entry.first + "\" adj=\"xy\"/>\n";
  double zero_rad = 0.3;  // each instrument's zero somewhere else
  for (const Station& s : g.stations) {
    doc += "<obs from=\"" + s.id + "\">\n";
    for (const std::string& to : s.directions)
      doc += "<direction to=\"" + to + "\" val=\"" +
             number(direction_gon(axes, left_handed, truth.at(s.id), truth.at(to), zero_rad), 12) +
             "\"/>\n";
    for (const std::string& to : s.distances)
      doc +=
          "<distance to=\"" + to + "\" val=\"" +
          number(std::hypot(truth.at(to).x - truth.at(s.id).x, truth.at(to).y - truth.at(s.id).y),
                 9) +
          "\"/>\n";
    doc += "</obs>\n";
    zero_rad += 1.1;
  }
  return doc + "</points-observations>\n</network>\n</kelo-local>\n";
}

struct HostResult {
  int status;
  std::string results;
  std::string errors;  // standard error
};

HostResult run_host(const std::string& document) {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const fs::path folder = fs::temp_directory_path() / ("kelo_adjust_" + std::string(info->name()) +
                                                       "_" + std::to_string(::getpid()));
  fs::create_directories(folder);
  std::ofstream(folder / "in.xml", std::ios::binary) << document;
  const std::string command = std::string("'") + KELO_ADJUST_PROGRAM + "' '" +
                              (folder / "in.xml").string() + "' '" + (folder / "out.xml").string() +
                              "' 2>'" + (folder / "errors.txt").string() + "'";
  const int rc = std::system(command.c_str());
  std::ostringstream results, errors;
  results << std::ifstream(folder / "out.xml", std::ios::binary).rdbuf();
  errors << std::ifstream(folder / "errors.txt", std::ios::binary).rdbuf();
  fs::remove_all(folder);
  return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, results.str(), errors.str()};
}

const LocalNetworkAdjustmentResults::Point* find(
    const std::vector<LocalNetworkAdjustmentResults::Point>& list, const std::string& id) {
  for (const auto& p : list)
    if (p.id == id) return &p;
  return nullptr;
}

// Polar point, resection, forward intersection and a traverse between two
// known points, each only just determined (or nearly) by exact observations.
const std::vector<Geometry>& geometries() {
  static const std::vector<Geometry> list{
      {"polar point",
       {{"A", {500, 500}}, {"B", {500, 1500}}},
       {{"P", {300, 200}}},
       {{"A", {"B", "P"}, {"P"}}}},
      {"resection",
       {{"A", {1000, 1000}}, {"B", {1200, 2100}}, {"C", {2100, 1400}}},
       {{"P", {1500, 1300}}},
       {{"P", {"A", "B", "C"}, {}}}},
      {"forward intersection",
       {{"A", {1000, 1000}}, {"B", {1000, 2000}}},
       {{"P", {1800, 1500}}},
       {{"A", {"B", "P"}, {}}, {"B", {"A", "P"}, {}}}},
      {"traverse",
       {{"A", {0, 0}}, {"B", {-500, 100}}, {"C", {900, 450}}, {"D", {1400, 900}}},
       {{"T1", {300, 80}}, {"T2", {600, 260}}},
       {{"A", {"B", "T1"}, {}},
        {"T1", {"A", "T2"}, {"A", "T2"}},
        {"T2", {"T1", "C"}, {"T1", "C"}},
        {"C", {"T2", "D"}, {}}}},
  };
  return list;
}

struct Frame {
  const char* axes;
  bool left_handed;  // angles
};

// A fatal failure ends one case only.
void expect_truth(const Geometry& g, const Frame& frame) {
  const HostResult run = run_host(network_document(g, frame.axes, frame.left_handed));
  ASSERT_EQ(run.status, 0);
  // The user is told when the axes turn clockwise (x cross y pointing down)
  // and the angles do not, or the other way round; the network adjusts such
  // a frame in its mirror image.
  const auto [xe, xn] = axis_on_ground(frame.axes[0]);
  const auto [ye, yn] = axis_on_ground(frame.axes[1]);
  const bool left_handed_axes = xe * yn - xn * ye < 0;
  local::set_kelo_language(local::en);
  EXPECT_EQ(run.errors.find(local::T_KeLo_inconsistent_coordinates_and_angles) != std::string::npos,
            left_handed_axes != frame.left_handed)
      << run.errors;
  LocalNetworkAdjustmentResults results;
  std::istringstream in(run.results);
  results.read_xml(in);
  for (const auto& [id, truth] : g.missing) {
    SCOPED_TRACE("point " + id);
    const auto* approximate = find(results.approximate, id);
    const auto* adjusted = find(results.adjusted, id);
    ASSERT_NE(approximate, nullptr);
    ASSERT_NE(adjusted, nullptr);
    // The approximate step rounds nothing but its own medians and fits: a
    // millimetre. The adjustment of exact data leaves nothing.
    EXPECT_NEAR(approximate->x, truth.x, 1e-3);
    EXPECT_NEAR(approximate->y, truth.y, 1e-3);
    EXPECT_NEAR(adjusted->x, truth.x, 1e-6);
    EXPECT_NEAR(adjusted->y, truth.y, 1e-6);
  }
}

TEST(KeloAdjustFrames, MissingPointsInMirroredAndConsistentFrames) {
  // For each handedness of the angles: one frame whose axes turn the same
  // way, and one whose axes turn the other way.
  const Frame frames[] = {{"ne", true}, {"en", true}, {"se", false}, {"wn", false}};
  for (const Frame& frame : frames)
    for (const Geometry& g : geometries()) {
      SCOPED_TRACE(std::string(g.name) + ", axes " + frame.axes +
                   (frame.left_handed ? ", left-handed" : ", right-handed") + " angles");
      expect_truth(g, frame);
    }
}

// Azimuths are tested for their linearisation as directions are: one
// adjustment leaves P metres off, the loop brings it home.
TEST(KeloAdjustFrames, AzimuthsAloneConverge) {
  const HostResult run = run_host(kelo_test::azimuths_only);
  EXPECT_EQ(run.status, 0);
  LocalNetworkAdjustmentResults results;
  std::istringstream in(run.results);
  results.read_xml(in);
  const auto* p = find(results.adjusted, "P");
  ASSERT_NE(p, nullptr);
  EXPECT_NEAR(p->x, 1250, 1e-4);
  EXPECT_NEAR(p->y, 2600, 1e-4);
}

}  // namespace
}  // namespace ZEF_kelo
