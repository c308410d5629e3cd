#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <list>
#include <string>
#include <vector>

#include "../approx_network.h"
#include "../document_network.h"
#include "../noisy_grid.h"
#include "local/approx/acord2.h"
#include "local/approx/driver/acord_intersection.h"
#include "local/approx/geometry/approx_texts.h"
#include "local/approx/intersection/approximate_coordinates.h"
#include "local/approx/geometry/coordinate_geometry_2d.h"
#include "local/approx/geometry/g2d_exc.h"
#include "local/approx/intersection/approx_point.h"
#include "numerics/geodesy/angle_units.h"
#include "numerics/geodesy/angles.h"

using namespace kelo_test;

namespace {

// A(0,0) and B(100,0) known; P(0,100) and Q(100,100) missing. P sights A and
// Q, Q sights P and B, distances A-P, P-Q and Q-B of 100 m. No missing point
// can be intersected from known points alone: the square is computed in a
// local system and carried onto A and B. `turn_rad` turns the reading from
// Q to B, `stretch_m` lengthens the distance from Q to B.
void square(ApproxNetwork& a, double turn_rad = 0, double stretch_m = 0) {
  a.known_xy("A", 0, 0);
  a.known_xy("B", 100, 0);
  a.missing("P", 0, 100);
  a.missing("Q", 100, 100);
  stand_point(a.net, "P")
      .add<Direction>(10, "P", "A", a.reading("P", "A", 0.8))
      .add<Direction>(10, "P", "Q", a.reading("P", "Q", 0.8))
      .add<Distance>(2, "P", "Q", 100.0)
      .done();
  stand_point(a.net, "Q")
      .add<Direction>(10, "Q", "P", a.reading("Q", "P", 4.4))
      .add<Direction>(10, "Q", "B", a.reading("Q", "B", 4.4) + turn_rad)
      .add<Distance>(2, "Q", "B", 100.0 + stretch_m)
      .done();
  stand_point(a.net, "A").add<Distance>(2, "A", "P", 100.0).done();
}

TEST(ApproximateCoordinates, InsertionCarriesALocalFigureOntoTheNetwork) {
  set_kelo_language(en);
  ApproxNetwork a;
  square(a);
  // The process-wide limit is only the search's default.
  ApproximateCoordinates::set_small_angle_limit(0.12);
  ApproximateCoordinates search(a.net.points, a.net.observations);
  EXPECT_DOUBLE_EQ(search.own_small_angle_limit(), 0.12);
  ApproximateCoordinates::set_small_angle_limit(0.15);
  EXPECT_DOUBLE_EQ(search.own_small_angle_limit(), 0.12);
  EXPECT_TRUE(search.calculation());
  EXPECT_TRUE(search.all_is_solved());
  EXPECT_LT(a.worst_xy(), 1e-6);
  EXPECT_EQ(search.solved().size(), 2u);
  // The network's own stand points keep no orientation found in the local
  // system of the insertion.
  for (const auto& c : a.net.observations.clusters) {
    if (auto* sp = dynamic_cast<StandPoint*>(c.get())) {
      EXPECT_FALSE(sp->test_orientation());
    }
  }
}

TEST(ApproximateCoordinates, InsertionThroughTheDriver) {
  set_kelo_language(en);
  ApproxNetwork a;
  square(a);
  ApproximateCoordinates::set_small_angle_limit(0.15);
  Acord2 driver(a.net.points, a.net.observations);
  EXPECT_EQ(driver.execute().first, 2u);
  EXPECT_LT(a.worst_xy(), 1e-6);
  // A job never writes the process-wide limit.
  EXPECT_DOUBLE_EQ(ApproximateCoordinates::small_angle_limit(), 0.15);
  for (StandPoint* sp : driver.stand_points()) {
    if (sp->station != PointID("A")) {
      EXPECT_TRUE(sp->test_orientation()) << sp->station;
    }
  }
}

// A later search that takes the record of an insertion's local systems
// from an earlier one must end exactly where a search of its own does,
// with the same refusals: alike where its observations read the same (a
// record made over other objects, found by the places of the seeds), and
// where one of them reads otherwise.
TEST(ApproximateCoordinates, ARecordOfLocalSystemsTakenOverChangesNoResult) {
  set_kelo_language(en);
  ApproximateCoordinates::set_small_angle_limit(0.15);
  struct Case {
    const char* name;
    double turn_rad, stretch_m;
  };
  const Case cases[] = {
      {"the same observations", 0, 0},
      {"a direction turned by 0.01 gon", 0.01 * PI / 200, 0},
      {"a distance longer by 5 cm", 0, 0.05},
      {"a distance longer by 40 m", 0, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ApproxNetwork first, later, own;
    square(first);
    square(later, c.turn_rad, c.stretch_m);
    square(own, c.turn_rad, c.stretch_m);
    ApproximateCoordinates earlier(first.net.points, first.net.observations);
    ASSERT_TRUE(earlier.calculation());
    ApproximateCoordinates taking(later.net.points, later.net.observations);
    taking.share_nested_systems(earlier);
    ApproximateCoordinates alone(own.net.points, own.net.observations);
    EXPECT_EQ(taking.calculation(), alone.calculation());
    for (const char* id : {"P", "Q"}) {
      SCOPED_TRACE(id);
      const LocalPoint& p = later.net.points[id];
      const LocalPoint& q = own.net.points[id];
      ASSERT_EQ(p.test_xy(), q.test_xy());
      if (!p.test_xy()) continue;
      EXPECT_EQ(p.x(), q.x());
      EXPECT_EQ(p.y(), q.y());
    }
    ASSERT_EQ(taking.refusals().size(), alone.refusals().size());
    for (std::size_t i = 0; i < alone.refusals().size(); ++i) {
      EXPECT_EQ(taking.refusals()[i].points, alone.refusals()[i].points);
      EXPECT_EQ(taking.refusals()[i].reason, alone.refusals()[i].reason);
    }
  }
}

TEST(ApproximateCoordinates, ResultsBeforeACalculationAreRefused) {
  set_kelo_language(en);
  ApproxNetwork a;
  square(a);
  ApproximateCoordinates search(a.net.points, a.net.observations);
  const std::string prefix = std::string(T_IE_internal_error) + " ";
  try {
    search.all_is_solved();
    ADD_FAILURE() << "no exception";
  } catch (const g2d_exc& e) {
    EXPECT_EQ(e.what(), prefix + approx_text::all_is_solved_not_done);
  }
  try {
    search.solved();
    ADD_FAILURE() << "no exception";
  } catch (const g2d_exc& e) {
    EXPECT_EQ(e.what(), prefix + approx_text::solved_not_done);
  }
}

// The first pass of the intersection step fails and the second solves P
// with its own lowered limit.
TEST(AcordIntersection, SlopeObservationsOnlyAreSolvedInTheSecondPass) {
  set_kelo_language(en);
  ApproxNetwork a;
  slope_observations_only(a);
  const std::size_t clusters = a.net.observations.clusters.size();
  ApproximateCoordinates::set_small_angle_limit(0.15);
  Acord2 driver(a.net.points, a.net.observations);
  const auto found = driver.execute();
  EXPECT_EQ(found.first, 1u);
  EXPECT_EQ(found.second, 1u);
  EXPECT_LT(a.worst_xy(), 1e-6);
  EXPECT_NEAR(a.net.points["P"].z(), 20, 1e-6);
  // The second pass lowered its own search's limit, not the process-wide
  // one.
  EXPECT_DOUBLE_EQ(ApproximateCoordinates::small_angle_limit(), 0.15);
  EXPECT_EQ(a.net.observations.clusters.size(), clusters) << "the temporary stand point is gone";
}

}  // namespace

// The square again, but its distances are slope distances with zenith
// angles, which only the second pass of the intersection step turns into
// horizontal ones, and B is given at A's place by mistake: the insertion
// then finds no two distinct identical points and refuses the region with
// a reason (no internal text). The temporary stand point of that pass
// must not stay in the network.
TEST(AcordIntersection, RefusedInsertionLeavesNoTemporaryStandPoint) {
  set_kelo_language(en);
  ApproxNetwork a;
  a.known_xy("A", 0, 0);
  a.known_xy("B", 100, 0);
  a.missing("P", 0, 100);
  a.missing("Q", 100, 100);
  auto level = [&](ClusterOf<StandPoint>& sp, const char* from, const char* to) {
    sp.add<S_Distance>(2, from, to, 100.0).add<Z_Angle>(10, from, to, PI / 2);
  };
  auto p = stand_point(a.net, "P");
  p.add<Direction>(10, "P", "A", a.reading("P", "A", 0.8))
      .add<Direction>(10, "P", "Q", a.reading("P", "Q", 0.8));
  level(p, "P", "Q");
  p.done();
  auto q = stand_point(a.net, "Q");
  q.add<Direction>(10, "Q", "P", a.reading("Q", "P", 4.4))
      .add<Direction>(10, "Q", "B", a.reading("Q", "B", 4.4));
  level(q, "Q", "B");
  q.done();
  auto s = stand_point(a.net, "A");
  level(s, "A", "P");
  s.done();
  a.net.points["B"].set_xy(0, 0);  // the typing error

  const std::size_t clusters = a.net.observations.clusters.size();
  Acord2 driver(a.net.points, a.net.observations);
  EXPECT_NO_THROW(driver.execute());
  EXPECT_EQ(driver.missing_xy().size(), 2u);
  const std::vector<std::string> notes = driver.refused_regions();
  ASSERT_FALSE(notes.empty());
  for (const std::string& note : notes) {
    EXPECT_EQ(note.rfind("region of ", 0), 0u) << note;
    EXPECT_EQ(note.find("internal error"), std::string::npos) << note;
  }
  EXPECT_EQ(a.net.observations.clusters.size(), clusters);
  for (const auto& c : a.net.observations.clusters)
    for (const auto& obs : c->observation_list) EXPECT_EQ(obs->ptr_cluster(), c.get());
}

namespace {

// The shared noisy grid (300 m, directions to the eight neighbours and
// distances along rows and columns): known at three corners, or at three
// points of one corner.
void read_noisy_grid(ApproxNetwork& a, int n, std::uint64_t seed, GridKnown known) {
  GridShape shape;
  shape.n = n;
  shape.seed = seed;
  shape.known = known;
  read_network(a, noisy_grid(shape));
}

// Known at three corners only: no direction set can be oriented at the
// start, and the whole grid is placed by an insertion whose local figure
// is built point by point across 20 rows. Each point's own noise (a few
// millimetres) may grow along that chain, but to decimetres, not to the
// tens of metres that the medians of badly conditioned crossings reached.
TEST(ApproximateCoordinates, ANoisyGridIsPlacedWithinDecimetres) {
  set_kelo_language(en);
  constexpr int n = 20;
  for (const std::uint64_t seed : {1u, 2u}) {
    SCOPED_TRACE(seed);
    ApproxNetwork a;
    read_noisy_grid(a, n, seed, GridKnown::three_corners);
    Acord2 driver(a.net.points, a.net.observations);
    EXPECT_EQ(driver.execute().first, std::uint64_t(n * n - 3));
    EXPECT_LT(a.worst_xy(), 0.5);
  }
}

// S is known, but sights only T and Q, both missing. Q comes first and
// fails: its distance from S needs a bearing from S, which S has only when
// one of its targets is known. T is solved from A and B; that orients S,
// and Q must be tried again, though no observation ties it to T.
void set_waiting_for_its_orientation(ApproxNetwork& a) {
  a.known_xy("A", 0, 0);
  a.known_xy("B", 100, 0);
  a.known_xy("S", 0, 200);
  a.missing("T", 100, 100);
  a.missing("Q", -100, 200);
  stand_point(a.net, "A")
      .add<Direction>(10, "A", "B", a.reading("A", "B", 0.3))
      .add<Direction>(10, "A", "T", a.reading("A", "T", 0.3))
      .add<Distance>(2, "A", "T", a.length("A", "T"))
      .done();
  stand_point(a.net, "B").add<Distance>(2, "B", "T", a.length("B", "T")).done();
  stand_point(a.net, "S")
      .add<Direction>(10, "S", "Q", a.reading("S", "Q", 2.0))
      .add<Direction>(10, "S", "T", a.reading("S", "T", 2.0))
      .add<Distance>(2, "S", "Q", a.length("S", "Q"))
      .done();
}

// The search tries a point again only when its neighbourhood has changed.
// A search that tries every missing point in every pass, written here with
// ApproxPoint alone, must give the same coordinates to the last bit, on
// networks that need no insertion and on separate copies (the searches
// orient the direction sets). Neither may enter a point into the table
// that the observations do not name. Both must be the grid itself: carried
// by polar points from a 300 m base across 8 meshes, each step's 10 cc
// turning all that follow, the noise leaves the far points about
// 300 m x 2.2e-5 x (1 + sqrt 2 + ... + sqrt 11), some 0.17 m, off (one
// sigma); a wrong solution is metres off.
TEST(ApproximateCoordinates, TryingOnlyChangedNeighbourhoodsChangesNoResult) {
  set_kelo_language(en);
  constexpr int n = 9;
  struct Case {
    const char* name;
    std::function<void(ApproxNetwork&)> build;
  };
  const Case cases[] = {
      {"grid known at a corner",
       [](ApproxNetwork& a) { read_noisy_grid(a, n, 7, GridKnown::one_corner); }},
      {"a set waiting for its orientation", set_waiting_for_its_orientation},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ApproxNetwork searched, passes;
    c.build(searched);
    c.build(passes);
    const std::size_t table_size = searched.net.points.size();

    ApproximateCoordinates search(searched.net.points, searched.net.observations);
    EXPECT_TRUE(search.calculation());
    EXPECT_EQ(searched.net.points.size(), table_size);

    ObservationList horizontal;
    for (Observation* o : passes.net.observations)
      if (as_kind<Direction>(o) || as_kind<Distance>(o) || as_kind<Angle>(o))
        horizontal.push_back(o);
    std::list<PointID> missing;
    for (const auto& [id, p] : passes.net.points)
      if (!p.test_xy()) missing.push_back(id);
    ApproxPoint point(&passes.net.points, &horizontal);
    for (bool solved = true; solved;) {
      solved = false;
      for (auto it = missing.begin(); it != missing.end();) {
        point.calculation(*it);
        if (point.state() != 1) {
          ++it;
          continue;
        }
        passes.net.points[*it].set_xy(point.Solution().x(), point.Solution().y());
        it = missing.erase(it);
        solved = true;
      }
    }
    EXPECT_TRUE(missing.empty());
    for (const auto& [id, p] : passes.net.points) {
      SCOPED_TRACE(id.str());
      const LocalPoint& q = searched.net.points[id];
      EXPECT_EQ(q.x(), p.x());
      EXPECT_EQ(q.y(), p.y());
    }
    EXPECT_LT(searched.worst_xy(), 0.6);
  }
}

// C is fixed by a bearing and a distance from A and a distance from B that
// disagree by metres (a typing error in the input): no neighbour can come
// to settle it, so once nothing else moves the search takes C's fitted
// position as it is, rather than leave it out. (The search runs at the
// deepest level, where no insertion may carry C in another way.)
TEST(ApproximateCoordinates, AContradictedPointIsTakenWhenNothingElseMoves) {
  set_kelo_language(en);
  ApproxNetwork a;
  a.known_xy("A", 0, 0);
  a.known_xy("B", 0, 1000);
  a.missing("C", 700, 400);
  stand_point(a.net, "A")
      .add<Direction>(10, "A", "B", a.reading("A", "B", 0.5))
      .add<Direction>(10, "A", "C", a.reading("A", "C", 0.5))
      .add<Distance>(5, "A", "C", a.length("A", "C"))
      .done();
  stand_point(a.net, "B").add<Distance>(5, "B", "C", a.length("B", "C") + 5).done();

  ObservationList horizontal;
  for (Observation* o : a.net.observations)
    if (as_kind<Direction>(o) || as_kind<Distance>(o)) horizontal.push_back(o);
  ApproxPoint point(&a.net.points, &horizontal);
  point.calculation("C");
  EXPECT_EQ(point.state(), 3);

  ApproximateCoordinates search(a.net.points, a.net.observations,
                                ApproximateCoordinates::max_depth);
  EXPECT_TRUE(search.calculation());
  // The fit shares the 5 m among the three observations.
  EXPECT_LT(a.worst_xy(), 10);
  EXPECT_GT(a.worst_xy(), 0.1);
}

// U0 and U1 each lie at two distances from K0 and K1, with the distance
// between them: the figure and its mirror image across K0-K1 fit alike, so
// the choice is refused, and W, hung on U0 and U1 by two distances, is
// left too. The looks that tried each arrangement placed all three and took
// them out of the missing list; it is given back as it was, in the order
// of the points, and the table holds none of them.
TEST(ApproximateCoordinates, ARefusedChoiceLeavesTheMissingListAsItWas) {
  set_kelo_language(en);
  ApproxNetwork a;
  a.known_xy("K0", 0, 0);
  a.known_xy("K1", 100, 0);
  a.missing("U0", 30, 60);
  a.missing("U1", 70, 50);
  a.missing("W", 50, 120);
  const std::pair<const char*, const char*> lines[] = {{"K0", "U0"}, {"K1", "U0"}, {"K0", "U1"},
                                                       {"K1", "U1"}, {"U0", "U1"}, {"U0", "W"},
                                                       {"U1", "W"}};
  for (const auto& [from, to] : lines)
    stand_point(a.net, from).add<Distance>(2, from, to, a.length(from, to)).done();
  ApproximateCoordinates search(a.net.points, a.net.observations);
  EXPECT_FALSE(search.calculation());
  EXPECT_EQ(search.missing(), (std::list<PointID>{"U0", "U1", "W"}));
  for (const char* id : {"U0", "U1", "W"}) {
    const auto it = a.net.points.find(id);
    EXPECT_TRUE(it == a.net.points.end() || !it->second.test_xy()) << id;
  }
}

// U1 and U3 each lie at two distances from K0 and K1, so each alone has
// two positions, mirror images across K0-K1. Two direction sets at K0 sight
// U1 and U3 each with U4, which nothing else places: where U4 is one
// target of both, the sets turn together and give the angle U1-K0-U3
// (92.4 degrees by the true positions; the other three pairs make -10.2,
// 10.2 and -92.4), which takes the true pair alone. Where the second set
// sights U5 instead, nothing ties U1 to U3 and all four pairs fit exactly:
// refused.
TEST(ApproximateCoordinates, DirectionSetsSharingAnUnplacedTargetDecideTogether) {
  struct Case {
    const char* name;
    const char* second_set_target;
    bool placed;
  };
  const Case cases[] = {{"linked through U4", "U4", true}, {"not linked", "U5", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    set_kelo_language(en);
    ApproximateCoordinates::set_small_angle_limit(0.15);
    ApproxNetwork a;
    a.known_xy("K0", 1000, 1000);
    a.known_xy("K1", 1050, 1610);
    a.missing("U1", 690, 1420);
    a.missing("U3", 1430, 1290);
    a.missing("U4", 1650, 1830);
    a.missing("U5", 300, 700);
    for (const char* known : {"K0", "K1"})
      for (const char* to : {"U1", "U3"})
        stand_point(a.net, known).add<Distance>(2, known, to, a.length(known, to)).done();
    stand_point(a.net, "K0")
        .add<Direction>(10, "K0", "U1", a.reading("K0", "U1", 0.4))
        .add<Direction>(10, "K0", "U4", a.reading("K0", "U4", 0.4))
        .done();
    stand_point(a.net, "K0")
        .add<Direction>(10, "K0", "U3", a.reading("K0", "U3", 2.9))
        .add<Direction>(10, "K0", c.second_set_target, a.reading("K0", c.second_set_target, 2.9))
        .done();
    ApproximateCoordinates search(a.net.points, a.net.observations);
    search.calculation();
    for (const char* id : {"U1", "U3"}) {
      const LocalPoint& p = a.net.points[id];
      EXPECT_EQ(p.test_xy(), c.placed) << id;
      if (c.placed && p.test_xy()) {
        EXPECT_LT(std::hypot(p.x() - a.truth[id].x, p.y() - a.truth[id].y), 1e-6) << id;
      }
    }
    // U4 (and U5) lie anywhere on one ray from K0.
    EXPECT_FALSE(a.net.points["U4"].test_xy());
  }
}

// Four new points and eight observations, no redundancy: fits of the
// figure from some starts turn U1's two rays (from U2 and U3) parallel,
// and a step of such a fit meets a motion that the normal equations cannot
// place. That is a region not determined where the fit stands, not an
// error: the figure is placed where the data were made from.
constexpr const char* rays_turning_parallel = R"(<?xml version="1.0"?>
<kelo-local>
<network axes-xy="ne" angles="left-handed">
<parameters angular="400"/>
<points-observations distance-stdev="2 2 1" direction-stdev="10" angle-stdev="15">
<point id="K0" x="0.166816564" y="0.981523473" fix="xy"/>
<point id="K1" x="0.712568746" y="0.570733924" fix="xy"/>
<point id="K2" x="0.463558778" y="0.087676601" fix="xy"/>
<point id="U0" adj="xy"/>
<point id="U1" adj="xy"/>
<point id="U2" adj="xy"/>
<point id="U3" adj="xy"/>
<obs from="U3">
  <angle bs="U0" fs="K2" val="399.786104404621"/>
</obs>
<obs from="U2">
  <direction to="K2" val="390.176495673875"/>
  <direction to="U1" val="284.656909562838"/>
</obs>
<obs from="K2">
  <distance to="U0" val="0.141235457"/>
</obs>
<obs from="U3">
  <direction to="U2" val="190.227613720347"/>
  <direction to="U1" val="266.383660065776"/>
  <direction to="K0" val="339.239930664328"/>
</obs>
<obs from="K0">
  <distance to="U0" val="0.803421912"/>
</obs>
<obs from="K0">
  <angle bs="U2" fs="U3" val="379.122678212198"/>
</obs>
<obs from="U2">
  <direction to="K1" val="302.589805145255"/>
  <direction to="K0" val="321.406106041885"/>
</obs>
<obs from="K0">
  <distance to="K1" val="0.683076495"/>
</obs>
</points-observations>
</network>
</kelo-local>
)";

TEST(ApproximateCoordinates, AFitMeetingAMotionTheNormalsCannotPlaceIsNoError) {
  set_kelo_language(en);
  ApproximateCoordinates::set_small_angle_limit(0.15);
  LocalNetwork net;
  read_document(net, rays_turning_parallel);
  Acord2 acord(net.points, net.observations);
  ASSERT_NO_THROW(acord.execute());
  struct Truth {
    const char* id;
    double x, y;
  };
  const Truth truths[] = {{"U0", 0.444524467, 0.227623552},
                          {"U1", 0.990378984, 0.857187852},
                          {"U2", 0.919513016, 0.085456545},
                          {"U3", 0.435804586, 0.289488636}};
  for (const Truth& t : truths) {
    const LocalPoint& p = net.points[t.id];
    ASSERT_TRUE(p.test_xy()) << t.id;
    EXPECT_LT(std::hypot(p.x() - t.x, p.y() - t.y), 1e-6) << t.id;
  }
}

}  // namespace
