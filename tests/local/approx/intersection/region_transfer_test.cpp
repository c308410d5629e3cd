#include <gtest/gtest.h>

#include <cmath>
#include <list>
#include <string>

#include "../approx_network.h"
#include "local/approx/geometry/observation_list.h"
#include "local/approx/geometry/similarity_tr2d.h"
#include "local/approx/intersection/region_transfer.h"

using namespace kelo_test;

namespace {

// Known A, B, C; the region P, Q, R, tied to them and to each other by
// exact directions (each set with its own zero) and, when asked, distances.
// A weak R is seen by a single direction only, which no adjustment can
// place.
void figure(ApproxNetwork& a, bool distances, bool weak_r) {
  a.known_xy("A", 1000, 1000);
  a.known_xy("B", 1600, 1050);
  a.known_xy("C", 1050, 1620);
  a.missing("P", 1300, 1300);
  a.missing("Q", 1650, 1420);
  a.missing("R", 1330, 1720);
  auto p = stand_point(a.net, "P");
  for (const char* to : {"A", "B", "C", "Q", "R"})
    p.add<Direction>(10, "P", to, a.reading("P", to, 0.8));
  if (distances)
    p.add<Distance>(3, "P", "Q", a.length("P", "Q")).add<Distance>(3, "P", "A", a.length("P", "A"));
  p.done();
  auto q = stand_point(a.net, "Q");
  for (const char* to : {"P", "B", "R"})
    if (!weak_r || std::string(to) != "R") q.add<Direction>(10, "Q", to, a.reading("Q", to, 2.1));
  if (distances) q.add<Distance>(3, "Q", "B", a.length("Q", "B"));
  q.done();
  if (weak_r) return;
  auto r = stand_point(a.net, "R");
  for (const char* to : {"P", "Q", "C"}) r.add<Direction>(10, "R", to, a.reading("R", to, 5.0));
  if (distances) r.add<Distance>(3, "R", "C", a.length("R", "C"));
  r.done();
}

ObservationList horizontal(LocalNetwork& net) {
  ObservationList list;
  for (Observation* obs : net.observations) list.push_back(obs);
  return list;
}

// The region as an insertion computed it: the truth in a local system
// (turned by 1.1, scaled, shifted), each point moved by its shape error.
PointData local_figure(const ApproxNetwork& a, double scale, bool distorted) {
  struct Error {
    const char* id;
    double dx, dy;
  };
  // The shape errors of a chain of intersections: metres, a known point
  // among them.
  const Error errors[] = {{"A", 0, 0},     {"B", 2.5, -1.0}, {"C", 0, 0},
                          {"P", 0.8, 0.3}, {"Q", -1.2, 0.9}, {"R", 0.5, -1.4}};
  const double c = scale * std::cos(1.1), s = scale * std::sin(1.1);
  PointData local;
  for (const Error& e : errors) {
    const LocalPoint t = a.at(e.id);
    local[e.id] = LocalPoint(5000 + c * t.x() - s * t.y() + (distorted ? e.dx : 0),
                             1000 + s * t.x() + c * t.y() + (distorted ? e.dy : 0));
  }
  return local;
}

double worst_of(const ApproxNetwork& a, const PointData& carried) {
  double worst = 0;
  for (const char* id : {"P", "Q", "R"}) {
    const auto it = carried.find(id);
    if (it == carried.end()) return INFINITY;
    worst =
        std::max(worst, std::hypot(it->second.x() - a.at(id).x(), it->second.y() - a.at(id).y()));
  }
  return worst;
}

TEST(RegionTransfer, AFigureThatMisfitsIsAdjustedOrRefused) {
  set_kelo_language(en);
  struct Case {
    const char* label;
    bool distances, weak_r;
    double scale;
    bool distorted, scale_observed;
    double within_m;  // of the truth; infinity: refused, nothing carried
  };
  const Case cases[] = {
      // The observations place the region exactly once the known points
      // hold it; a fit through a pair would carry the shape errors.
      {"distorted figure adjusted", true, false, 1, true, true, 1e-6},
      {"distorted figure that cannot be adjusted", true, true, 1, true, true, INFINITY},
      // Directions only: scale free, the figure exact in its own scale.
      {"scale from the known points", false, false, 1.01, false, false, 1e-6},
      // R fixed by one direction: nothing could contradict where the
      // figure put it.
      {"a point that nothing checks", false, true, 1.01, false, false, INFINITY},
      {"scale off although observed", false, true, 1.01, false, true, INFINITY},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ApproxNetwork a;
    figure(a, c.distances, c.weak_r);
    const ObservationList observations = horizontal(a.net);
    PointData local = local_figure(a, c.scale, c.distorted);
    std::list<PointID> computed{"P", "Q", "R"};
    RegionTransfer transfer(a.net.points, local, computed, observations, c.scale_observed);
    const PointData carried = transfer.calculation();
    if (std::isinf(c.within_m))
      EXPECT_TRUE(carried.empty());
    else
      EXPECT_LT(worst_of(a, carried), c.within_m);
  }
}

// A far P intersected from A and B, each direction set with one line into
// the region and two to known points. Counted alone, a set's one line into
// the region orients its own set and fits wherever P lies: those lines
// must be checked against the orientation that the known points give.
TEST(RegionTransfer, ALineIntoTheRegionIsCheckedAgainstItsSet) {
  set_kelo_language(en);
  struct Case {
    const char* label;
    bool on_b;          // the local system put P on B, as a search oriented
                        // in the network's frame did
    double p_dx, p_dy;  // or this far from its truth
    bool carried;       // to its truth; otherwise refused
    const char* why;
  };
  // P 1,584 m out, where the rays cross at 8 gon.
  const Case cases[] = {
      {"P on B", true, 0, 0, false, "its adjustment does not settle"},
      {"P 20 m across the rays", false, 3, 20, true, ""},
      {"P where it belongs", false, 0, 0, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ApproxNetwork a;
    a.known_xy("A", 0, 0);
    a.known_xy("B", 0, 200);
    a.known_xy("R", -500, 100);
    const double p_x = 100 / std::tan(gon(4));
    a.missing("P", p_x, 100);
    auto at_a = stand_point(a.net, "A");
    for (const char* to : {"R", "B", "P"})
      at_a.add<Direction>(10, "A", to, a.reading("A", to, 1.3));
    at_a.done();
    auto at_b = stand_point(a.net, "B");
    for (const char* to : {"A", "R", "P"})
      at_b.add<Direction>(10, "B", to, a.reading("B", to, 4.2));
    at_b.done();
    const ObservationList observations = horizontal(a.net);
    PointData local;
    for (const char* id : {"A", "B", "R"}) local[id] = a.at(id);
    local["P"] = c.on_b ? a.at("B") : LocalPoint(p_x + c.p_dx, 100 + c.p_dy);
    std::list<PointID> computed{"P"};
    RegionTransfer transfer(a.net.points, local, computed, observations, false);
    const PointData carried = transfer.calculation();
    ASSERT_EQ(!carried.empty(), c.carried);
    EXPECT_EQ(transfer.why(), c.why);
    if (c.carried) {
      EXPECT_NEAR(carried.at("P").x(), p_x, 1e-6);
      EXPECT_NEAR(carried.at("P").y(), 100, 1e-6);
    }
  }
}

TEST(RegionTransfer, TheFaultOfAKeyThroughTwoPoints) {
  // The distorted figure above, carried as a key through one pair of
  // identical points does: the region lands metres from its truth.
  set_kelo_language(en);
  ApproxNetwork a;
  figure(a, true, false);
  PointData local = local_figure(a, 1, true);
  std::list<PointID> computed{"P", "Q", "R"};
  SimilarityTr2D pair(a.net.points, local, computed);
  pair.calculation();
  EXPECT_GT(worst_of(a, pair.transf_points()), 1.0);
}

TEST(RegionTransfer, ASoundFigureIsCarriedByTheFitAlone) {
  // Exact data: the fit is exact, nothing misfits, and the points are the
  // fit's to the last bit (no adjustment moved them).
  set_kelo_language(en);
  ApproxNetwork a;
  figure(a, true, false);
  const ObservationList observations = horizontal(a.net);
  PointData local = local_figure(a, 1, false);
  std::list<PointID> computed{"P", "Q", "R"};
  const PointData carried =
      RegionTransfer(a.net.points, local, computed, observations, true).calculation();
  SimilarityTr2D fit(a.net.points, local, computed, SimilarityTr2D::IdenticalPoints::all);
  fit.calculation();
  const PointData fitted = fit.transf_points();
  ASSERT_EQ(carried.size(), 3u);
  for (const auto& [id, p] : carried) {
    EXPECT_EQ(p.x(), fitted.at(id).x()) << id;
    EXPECT_EQ(p.y(), fitted.at(id).y()) << id;
  }
  EXPECT_LT(worst_of(a, carried), 1e-6);
}

}  // namespace
