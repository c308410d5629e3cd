#include <gtest/gtest.h>

#include <cmath>
#include <list>
#include <set>
#include <string>
#include <vector>

#include "../approx_network.h"
#include "../document_network.h"
#include "tests/data/small_network.h"
#include "local/approx/acord2.h"
#include "local/approx/geometry/coordinate_geometry_2d.h"
#include "local/approx/geometry/observation_list.h"
#include "local/approx/geometry/similarity_tr2d.h"
#include "local/approx/intersection/point_fit.h"
#include "local/approx/intersection/region_adjustment.h"
#include "local/approx/intersection/region_transfer.h"
#include "local/approx/intersection/settled_fits.h"
#include "local/bearing.h"
#include "numerics/geodesy/angle_units.h"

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
// must be checked against the orientation that the known points give. The
// sets' second lines to known points orient them once more and check
// nothing in the region: without a third station that sees P, nothing
// could contradict it. The region is then adjusted until it fits the rays
// exactly, and carried as unchecked, for the search to make sure that P
// has no second position.
TEST(RegionTransfer, ALineIntoTheRegionIsCheckedAgainstItsSet) {
  set_kelo_language(en);
  struct Case {
    const char* label;
    bool third_station;  // C sees A and P
    bool on_b;           // the local system put P on B, as a search oriented
                         // in the network's frame did
    double p_dx, p_dy;   // or this far from its truth
    bool carried;        // to its truth; otherwise refused
    const char* why;
  };
  // P 1,584 m out, where the rays cross at 8 gon.
  const Case cases[] = {
      {"P on B", true, true, 0, 0, false, "its adjustment does not settle"},
      {"P 20 m across the rays", true, false, 3, 20, true, ""},
      {"P where it belongs", true, false, 0, 0, true, ""},
      {"nothing checks P, where it belongs", false, false, 0, 0, true, ""},
      {"nothing checks P, 20 m across the rays", false, false, 3, 20, true, ""},
      {"nothing checks P, on B", false, true, 0, 0, false, "its adjustment does not settle"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ApproxNetwork a;
    a.known_xy("A", 0, 0);
    a.known_xy("B", 0, 200);
    a.known_xy("R", -500, 100);
    a.known_xy("C", -300, -400);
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
    if (c.third_station) {
      auto at_c = stand_point(a.net, "C");
      for (const char* to : {"A", "P"}) at_c.add<Direction>(10, "C", to, a.reading("C", to, 0.4));
      at_c.done();
    }
    const ObservationList observations = horizontal(a.net);
    PointData local;
    for (const char* id : {"A", "B", "R", "C"}) local[id] = a.at(id);
    local["P"] = c.on_b ? a.at("B") : LocalPoint(p_x + c.p_dx, 100 + c.p_dy);
    std::list<PointID> computed{"P"};
    RegionTransfer transfer(a.net.points, local, computed, observations, false);
    const PointData carried = transfer.calculation();
    ASSERT_EQ(!carried.empty(), c.carried);
    EXPECT_EQ(transfer.why(), c.why);
    if (c.carried) {
      EXPECT_EQ(transfer.checked(), c.third_station);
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

// U0 lies 61.047 m from K1 and sees K0 and K1 at an angle whose circle
// meets that distance almost tangentially; with noise the two loci just
// miss each other, and U1 hangs on U0 by a distance and two angles. An
// insertion builds the figure where the two loci come closest, and every
// observation fits it within its tolerance; but there the normal
// equations are almost singular along the tangent (the network's
// adjustment would find U0 and U1 indeterminable), and the two positions
// that fit best lie to either side. An independent multi-start fit of the
// whole document (redundancy 2) finds U0 at (12.4877, 37.3105) and
// (12.8417, 37.7712), with equal sums 0.23396; the distance K0-K1 between
// fixed points adds 0.15587 to both (0.815 mm against its 2.064 mm), which
// leaves 0.0781 to the observations of U0 and U1.
TEST(RegionTransfer, AFigureBetweenTwoPositionsThatFitAlikeIsRefused) {
  set_kelo_language(en);
  CoordinateGeometry2D::set_small_angle_limit(0.15);
  LocalNetwork net;
  read_document(net, small_network(R"(<point id="K0" x="64.356494903" y="32.211729352" fix="xy"/>
<point id="K1" x="61.070726424" y="0.344504126" fix="xy"/>
<point id="U0" adj="xy"/>
<point id="U1" adj="xy"/>
<obs from="K0"><distance to="K1" val="32.035357135"/></obs>
<obs from="U0"><distance to="U1" val="92.502382372"/></obs>
<obs from="K1"><distance to="U0" val="61.047106889"/></obs>
<obs from="U0"><angle bs="K0" fs="K1" val="364.830297529858"/></obs>
<obs from="U1"><angle bs="U0" fs="K1" val="43.277633153945"/></obs>
<obs from="U0"><angle bs="K0" fs="U1" val="41.244814613306"/></obs>
)"));
  Acord2 acord(net.points, net.observations);
  acord.execute();
  EXPECT_EQ(acord.missing_xy(), (std::set<PointID>{"U0", "U1"}));
  EXPECT_EQ(acord.refused_regions(),
            std::vector<std::string>{"region of 2 points refused: two positions fit: sums of "
                                     "squares 0.078 and 0.078; left without coordinates: U0, U1"});
}

// One tolerance for each kind, the same for a point's fit and for the check
// of a region: an observation misfitting by 0.9 of it passes both, by 1.1
// fails both. P at the origin; the tolerances worked by hand (10 cc =
// 1.5708e-5 rad):
// - a distance of 300 m, 2 mm: 5 * 0.002 + 1.5e-4 * 300 = 0.055 m;
// - a direction from S, 300 m away, 10 cc: 5 * 1.5708e-5 + 1.5e-4 =
//   2.2854e-4 rad;
// - the angle at P between legs of 10 m (to A on the x axis) and 1,000 m
//   (to F on the y axis), 10 cc: the gradient of the angle by P is
//   (1/1000, 1/10) = 0.100005 / m, times the mean leg of 505 m is 50.5, so
//   7.854e-5 + 1.5e-4 * 50.5025 = 7.654e-3 rad (0.487 gon): the station
//   moved by its share of 505 m turns the short leg much;
// - the angle between legs of 300 m at 100 gon: gradient sqrt(2) / 300,
//   times 300 is 1.4142: 7.854e-5 + 2.1213e-4 = 2.9067e-4 rad;
// - the angle between legs of 300 m at 10 gon: gradient 2 sin(5 gon) / 300,
//   times 300 is 0.1569, below the 1 of a target moved across its sight:
//   2.2854e-4 rad.
TEST(RegionAdjustment, HoldsEachObservationToThePointFitsTolerance) {
  set_kelo_language(en);
  enum class Kind { distance, direction, angle };
  struct Case {
    const char* label;
    Kind kind;
    double ax, ay, fx, fy;  // the far end, station or backsight; an angle's foresight
    double tolerance;       // metres or radians
  };
  const double s10 = 300 * std::sin(gon(10)), c10 = 300 * std::cos(gon(10));
  const Case cases[] = {
      {"distance", Kind::distance, 300, 0, 0, 0, 0.055},
      {"direction", Kind::direction, 0, 300, 0, 0, 2.2854e-4},
      {"angle, legs of 10 m and 1 km", Kind::angle, 10, 0, 0, 1000, 7.6540e-3},
      {"angle, right, legs of 300 m", Kind::angle, 300, 0, 0, 300, 2.9067e-4},
      {"angle of 10 gon", Kind::angle, 300, 0, c10, s10, 2.2854e-4},
  };
  for (const Case& c : cases)
    for (const double share : {0.9, 1.1}) {
      SCOPED_TRACE(testing::Message() << c.label << ", " << share << " of the tolerance");
      ApproxNetwork a;
      a.missing("P", 0, 0);
      a.known_xy("A", c.ax, c.ay);
      a.known_xy("F", c.fx, c.fy);
      a.known_xy("K", -200, -100);  // orients the direction's set
      const double off = share * c.tolerance;
      PointFit fit;
      switch (c.kind) {
        case Kind::distance: {
          const double value = a.length("P", "A") + off;
          stand_point(a.net, "P").add<Distance>(2, "P", "A", value).done();
          fit.add_distance(a.at("A"), value, 0.002);
          break;
        }
        case Kind::direction: {
          const double reading = a.reading("A", "P", 0.3) + off;
          stand_point(a.net, "A")
              .add<Direction>(10, "A", "K", a.reading("A", "K", 0.3))
              .add<Direction>(10, "A", "P", reading)
              .done();
          fit.add_bearing(a.at("A"), reading + 0.3, 10 / units::cc_per_rad);
          break;
        }
        case Kind::angle: {
          const double value = bearing(a.at("P"), a.at("F")) - bearing(a.at("P"), a.at("A")) + off;
          stand_point(a.net, "P").add<Angle>(10, "P", "A", "F", value).done();
          fit.add_angle(a.at("A"), a.at("F"), value, 10 / units::cc_per_rad);
          break;
        }
      }
      EXPECT_NEAR(fit.misfit_share_at(a.at("P")), share, 1e-3);
      const ObservationList observations = horizontal(a.net);
      PointData region;
      region["P"] = a.at("P");
      const RegionAdjustment adjustment(a.net.points, observations, region);
      EXPECT_NEAR(adjustment.worst_misfit().share(), share, 1e-3);
    }
}

// P seen from stations whose direction sets each hold two lines to known
// points besides their line to P: those lines orient their set, once, and
// the second checks only the first, never P. So three stations leave P one
// redundant bearing, four leave two. The line from S3 misses P by a blunder
// of 0.05 rad. With two redundant bearings the blunder is left out and the
// rest still checks P, which the adjustment puts where it belongs; with one,
// leaving out the worst line would take its whole set and leave nothing to
// check what is left, and the region is refused as the blunder contradicts
// it.
TEST(RegionAdjustment, ABlunderIsLeftOutOnlyWhileTheRestCanShowAnother) {
  set_kelo_language(en);
  struct Case {
    int stations;
    int redundancy;
    bool carried;
  };
  for (const Case& c : {Case{3, 1, false}, Case{4, 2, true}}) {
    SCOPED_TRACE(testing::Message() << c.stations << " stations");
    ApproxNetwork a;
    a.missing("P", 0, 0);
    a.known_xy("R1", 2000, 0);
    a.known_xy("R2", 0, 2000);
    const char* stations[] = {"S1", "S2", "S3", "S4"};
    const double at[][2] = {{-500, 100}, {300, -600}, {400, 450}, {-350, -400}};
    for (int k = 0; k < c.stations; ++k) a.known_xy(stations[k], at[k][0], at[k][1]);
    for (int k = 0; k < c.stations; ++k) {
      const char* s = stations[k];
      const double blunder = std::string(s) == "S3" ? 0.05 : 0;
      stand_point(a.net, s)
          .add<Direction>(10, s, "R1", a.reading(s, "R1", 0.2))
          .add<Direction>(10, s, "R2", a.reading(s, "R2", 0.2))
          .add<Direction>(10, s, "P", a.reading(s, "P", 0.2) + blunder)
          .done();
    }
    const ObservationList observations = horizontal(a.net);
    PointData region;
    region["P"] = LocalPoint(0.3, -0.2);
    RegionAdjustment adjustment(a.net.points, observations, region);
    EXPECT_EQ(adjustment.redundancy(), c.redundancy);
    ASSERT_EQ(adjustment.calculation(), c.carried) << adjustment.why();
    if (c.carried) {
      EXPECT_NEAR(adjustment.region().at("P").x(), 0, 1e-4);
      EXPECT_NEAR(adjustment.region().at("P").y(), 0, 1e-4);
    } else {
      // With one redundant bearing the residuals cannot tell which line is
      // wrong: the worst is not S3's, and leaving it out would place P
      // exactly where the blunder puts it.
      EXPECT_EQ(adjustment.why().rfind("it contradicts direction from=", 0), 0u)
          << adjustment.why();
    }
  }
}

// A fit that the search's record gives back ends exactly as the fit run
// again would: every case is settled through one shared record twice (the
// second time from it) and compared, bit for bit, with a fit that has no
// record. The record is met by the same start with a known point moved
// and with an observation left out: those are other fits and must not be
// taken from it.
TEST(RegionAdjustment, AFitFromTheSettledFitsEndsAsTheFitItself) {
  set_kelo_language(en);
  ApproxNetwork a;
  figure(a, true, false);
  const ObservationList observations = horizontal(a.net);
  PointData moved_c = a.net.points;
  moved_c.at("C").set_xy(a.at("C").x() + 0.4, a.at("C").y() - 0.3);
  struct Case {
    const char* label;
    double off_m;  // each point's start from the truth, east and north
    bool move_c;
    bool leave_out;
  };
  const Case cases[] = {
      {"near the truth", 0.7, false, false},
      {"the same start, C moved", 0.7, true, false},
      {"the same start, a direction left out", 0.7, false, true},
      {"far from the truth", 90, false, false},
  };
  const auto same_end = [&](const RegionAdjustment& fit, bool settled,
                            const RegionAdjustment& alone, bool alone_settled) {
    EXPECT_EQ(settled, alone_settled);
    EXPECT_EQ(fit.sum_of_squares(), alone.sum_of_squares());
    EXPECT_EQ(fit.falling_share(), alone.falling_share());
    EXPECT_EQ(fit.determined_at_solution(), alone.determined_at_solution());
    EXPECT_EQ(fit.collapsed(), alone.collapsed());
    for (const char* id : {"P", "Q", "R"}) {
      EXPECT_EQ(fit.region().at(id).x(), alone.region().at(id).x()) << id;
      EXPECT_EQ(fit.region().at(id).y(), alone.region().at(id).y()) << id;
    }
    EXPECT_EQ(fit.worst_at_solution().observation, alone.worst_at_solution().observation);
    EXPECT_EQ(fit.worst_at_solution().misfit_m, alone.worst_at_solution().misfit_m);
    // The directions' misfits read the orientations where the fit ended.
    for (const Observation* obs : observations)
      EXPECT_EQ(fit.misfit_of(*obs).misfit_m, alone.misfit_of(*obs).misfit_m);
  };
  SettledFits record;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    PointData start;
    for (const char* id : {"P", "Q", "R"})
      start[id] = LocalPoint(a.at(id).x() + c.off_m, a.at(id).y() - c.off_m);
    const PointData& table = c.move_c ? moved_c : a.net.points;
    const Observation* left_out = c.leave_out ? observations.front() : nullptr;
    RegionAdjustment alone(table, observations, start, left_out);
    const bool alone_settled = alone.settle();
    ASSERT_TRUE(alone_settled);
    const std::size_t kept_before = record.size();
    RegionAdjustment first(table, observations, start, left_out, &record);
    const bool first_settled = first.settle();
    EXPECT_EQ(record.size(), kept_before + 1);
    same_end(first, first_settled, alone, alone_settled);
    RegionAdjustment again(table, observations, start, left_out, &record);
    const bool again_settled = again.settle();
    EXPECT_EQ(record.size(), kept_before + 1);
    same_end(again, again_settled, alone, alone_settled);
  }
}

}  // namespace
