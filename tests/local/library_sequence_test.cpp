// The sequence that the README gives a host program driving the library
// itself (read, approximate step, adjustment with linearisation, results
// document), run on networks worked on the ground and written in each of
// the 16 frames: the results must say what the ground says, in the
// document's own frame, whether or not the host calls
// remove_inconsistency() as older hosts did, and also when it takes its y
// back with return_inconsistency() before writing.
#include <gtest/gtest.h>

#include <cstdio>
#include <exception>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "ground_frames.h"
#include "local/approx/acord2.h"
#include "local/kelo_language.h"
#include "local/local_network.h"
#include "local/qdf_parser.h"
#include "local/reports/local_network_adjustment_results.h"
#include "local/reports/local_network_xml.h"
#include "local/test_linearization.h"
#include "tests/data/azimuths_only.h"

namespace {

using namespace ZEF_kelo;
using namespace ground_frames;

// Where the host calls remove_inconsistency(), which it needs not do, or
// return_inconsistency() to read its own y after the adjustment.
enum class HostCall { none, before_approximate, after_approximate, returned_after_adjusting };

struct HostRun {
  local::Linearization linearization;
  std::string results;
};

// The README's sequence, line for line, with the calls of older hosts.
HostRun host_sequence(const std::string& text, HostCall call) {
  local::LocalNetwork network;
  local::QDFparser(network).xml_parse(text.data(), static_cast<int>(text.size()), 1);
  if (!network.has_algorithm()) network.set_algorithm("envelope");
  if (call == HostCall::before_approximate) network.remove_inconsistency();
  local::Acord2(network.points, network.observations).execute();
  if (call == HostCall::after_approximate) network.remove_inconsistency();
  const local::Linearization linearization = local::adjust_linearized(network);
  if (call == HostCall::returned_after_adjusting) network.return_inconsistency();
  std::ostringstream out;
  LocalNetworkXML(&network).write(out);
  return {linearization, out.str()};
}

std::string number(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

std::string gons(double rad) { return number(rad * 200 / pi, 12); }

struct Station {
  std::string id;
  std::vector<std::string> directions, distances, azimuths;  // targets
};

struct Geometry {
  const char* name;
  std::map<std::string, Ground> fixed;
  std::map<std::string, Ground> adjusted;  // the truth
  // Approximate places written into the document; a point without one is
  // left to the approximate step.
  std::map<std::string, Ground> given;
  std::vector<Station> stations;
};

std::string point_element(const Frame& frame, const std::string& id, Ground g, const char* state) {
  const Plane p = to_plane(frame, g);
  return "<point id=\"" + id + "\" x=\"" + number(p.x, 6) + "\" y=\"" + number(p.y, 6) + "\" " +
         state + "=\"xy\"/>\n";
}

// Exact observations: every one fits the truth.
std::string document(const Geometry& g, const Frame& frame) {
  std::map<std::string, Ground> truth = g.fixed;
  truth.insert(g.adjusted.begin(), g.adjusted.end());
  std::string doc = "<?xml version=\"1.0\"?>\n<kelo-local>\n<network axes-xy=\"" +
                    std::string(frame.axes_tag()) + "\" angles=\"" + frame.angles_tag() +
                    "\">\n<parameters sigma-apr=\"10\" sigma-act=\"aposteriori\"/>\n"
                    "<points-observations distance-stdev=\"2 2 1\" direction-stdev=\"10\" "
                    "azimuth-stdev=\"20\">\n";
  for (const auto& [id, p] : g.fixed) doc += point_element(frame, id, p, "fix");
  for (const auto& entry : g.adjusted) {
    const auto given = g.given.find(entry.first);
    if (given != g.given.end())
      doc += point_element(frame, entry.first, given->second, "adj");
    else
      doc += "<point id=\"" + entry.first + "\" adj=\"xy\"/>\n";
  }
  double zero_rad = 0.3;  // each instrument's zero somewhere else
  for (const Station& s : g.stations) {
    const Ground from = truth.at(s.id);
    doc += "<obs from=\"" + s.id + "\">\n";
    for (const std::string& to : s.directions)
      doc += "<direction to=\"" + to + "\" val=\"" +
             gons(direction_rad(frame, from, truth.at(to), zero_rad)) + "\"/>\n";
    for (const std::string& to : s.distances)
      doc += "<distance to=\"" + to + "\" val=\"" + number(distance_m(from, truth.at(to)), 9) +
             "\"/>\n";
    for (const std::string& to : s.azimuths)
      doc += "<azimuth to=\"" + to + "\" val=\"" + gons(azimuth_rad(frame, from, truth.at(to))) +
             "\"/>\n";
    doc += "</obs>\n";
    zero_rad += 1.1;
  }
  return doc + "</points-observations>\n</network>\n</kelo-local>\n";
}

const std::vector<Geometry>& geometries() {
  static const std::vector<Geometry> list{
      // Three azimuths to one point given 110 m off: the first adjustment
      // misses by metres, so only the linearisation loop reaches the truth.
      {"azimuths",
       {{"A", {1000, 2000}}, {"B", {1600, 2100}}, {"C", {1400, 1500}}},
       {{"P", {1250, 2600}}},
       {{"P", {1300, 2700}}},
       {{"A", {}, {}, {"P"}}, {"B", {}, {}, {"P"}}, {"C", {}, {}, {"P"}}}},
      // Two points placed by the approximate step: P polar from A, Q polar
      // from P, and checked by a direction from B and an azimuth to P.
      {"polar points",
       {{"A", {1000, 1000}}, {"B", {1200, 2100}}},
       {{"P", {1500, 1300}}, {"Q", {1900, 1700}}},
       {},
       {{"A", {"B", "P"}, {"P"}, {}}, {"P", {"A", "Q"}, {"Q"}, {}}, {"B", {"A", "Q"}, {}, {"P"}}}},
  };
  return list;
}

LocalNetworkAdjustmentResults results_of(const HostRun& run) {
  LocalNetworkAdjustmentResults results;
  std::istringstream in(run.results);
  results.read_xml(in);
  return results;
}

// A point of the results document where it belongs, in the document's
// frame.
void expect_written_at(const std::vector<LocalNetworkAdjustmentResults::Point>& list,
                       const std::string& id, Plane where, double tolerance_m) {
  const LocalNetworkAdjustmentResults::Point* written = nullptr;
  for (const auto& p : list)
    if (p.id == id) written = &p;
  ASSERT_NE(written, nullptr) << id;
  EXPECT_NEAR(written->x, where.x, tolerance_m) << id;
  EXPECT_NEAR(written->y, where.y, tolerance_m) << id;
}

void expect_ground_truth(const Geometry& g, const Frame& frame, HostCall call) {
  HostRun run;
  try {
    run = host_sequence(document(g, frame), call);
  } catch (const std::exception& e) {
    FAIL() << e.what();  // ends this case only
  }
  EXPECT_EQ(run.linearization.error_mm, 0) << "the linearisation converged";
  const LocalNetworkAdjustmentResults results = results_of(run);
  // Fixed points as given, to the digits of the input; adjusted ones where
  // the ground puts them, to a tenth of a millimetre.
  for (const auto& [id, ground] : g.fixed)
    expect_written_at(results.fixed, id, to_plane(frame, ground), 1e-9);
  for (const auto& [id, ground] : g.adjusted)
    expect_written_at(results.adjusted, id, to_plane(frame, ground), 1e-4);
}

TEST(LibrarySequence, RightInEveryFrameWhereverTheHostRemovesTheInconsistency) {
  local::set_kelo_language(local::en);
  for (const HostCall call : {HostCall::none, HostCall::before_approximate,
                              HostCall::after_approximate, HostCall::returned_after_adjusting})
    for (const Frame& frame : all_frames())
      for (const Geometry& g : geometries()) {
        SCOPED_TRACE(std::string(g.name) + ", " + frame.name() + ", " +
                     (call == HostCall::none ? "remove_inconsistency never called"
                      : call == HostCall::before_approximate
                          ? "remove_inconsistency before the approximate step"
                      : call == HostCall::after_approximate
                          ? "remove_inconsistency after the approximate step"
                          : "return_inconsistency after the adjustment"));
        expect_ground_truth(g, frame, call);
      }
}

TEST(LibrarySequence, AzimuthsAloneAreLinearisedAgain) {
  local::set_kelo_language(local::en);
  const HostRun run = host_sequence(kelo_test::azimuths_only, HostCall::none);
  EXPECT_GE(run.linearization.refinements, 1);
  EXPECT_EQ(run.linearization.error_mm, 0);
  expect_written_at(results_of(run).adjusted, "P", {1250, 2600}, 1e-4);
}

}  // namespace
