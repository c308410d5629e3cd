#include <gtest/gtest.h>

#include <cmath>
#include <list>
#include <string>
#include <vector>

#include "local/approx/geometry/approx_texts.h"
#include "local/approx/geometry/g2d_exc.h"
#include "local/approx/geometry/select_solution_g2d.h"
#include "local/approx/geometry/similarity_tr2d.h"
#include "local/approx/geometry/statistics_g2d.h"
#include "local/kelo_language.h"
#include "local/observation_kinds.h"

namespace {

using namespace ZEF_kelo;
using namespace ZEF_kelo::local;

constexpr double pi = 3.141592653589793;

// The text of a g2d_exc that `action` throws, or "" when it throws none.
template <class Action>
std::string g2d_text(Action action) {
  try {
    action();
  } catch (const g2d_exc& e) {
    const std::string what = e.what();
    const std::string prefix = "internal error ";
    return what.rfind(prefix, 0) == 0 ? what.substr(prefix.size()) : "(no prefix) " + what;
  }
  return "";
}

class SolutionSelection : public ::testing::Test {
 protected:
  void SetUp() override { set_kelo_language(en); }
};

// An observation that both candidates fit within its tolerance (five of its
// deviations plus 1.5e-4 of its sight, or 1.5e-4 rad for a direction) is
// passed over; otherwise the candidate whose misfit in metres at the point
// is a tenth of the other's is chosen. Observations without a cluster count
// as 5 mm and 10 cc (a direction's tolerance 5 * 1.5708e-5 + 1.5e-4 =
// 2.285e-4 rad).
TEST_F(SolutionSelection, DecidesByTheWeightedMisfits) {
  PointData points;
  points["K"] = LocalPoint(-100, 0);
  points["S"] = LocalPoint(0, 0);
  points["N"] = LocalPoint(-2, 0);
  const LocalPoint a(0, 0.3);                // 100.00045 from K
  const LocalPoint b(3, 0);                  // 103 from K
  const LocalPoint near_s_a(0.5, -0.00005);  // bearing from S about 2 pi - 0.0001
  const LocalPoint near_s_b(0, 0.5);         // bearing from S pi/2

  Distance from_k("P", "K", 100.002);
  Direction from_s("S", "P", 0.001);  // just above 0: the short way to 2 pi - 0.0001
  Direction fine_from_s("S", "P", 0.0001);
  Distance short_from_n("P", "N", 2.000);

  struct Case {
    const char* label;
    std::vector<Observation*> judges;
    std::vector<double> sd;  // none: the observations' own
    LocalPoint first, second;
    int state;
    LocalPoint chosen;
  };
  const Case cases[] = {
      // Misfits 0.0015 m (within 0.025 + 0.015 m) and 2.998 m: A.
      {"distance picks A", {&from_k}, {}, a, b, 1, a},
      {"distance picks B", {&from_k}, {}, b, a, 1, a},
      // Misfits across 0 / 2 pi: 0.0011 rad against 1.5698 rad at 0.5 m.
      {"bearing across 2 pi", {&from_s}, {}, near_s_a, near_s_b, 1, near_s_a},
      {"bearing across 2 pi, B", {&from_s}, {}, near_s_b, near_s_a, 1, near_s_a},
      // 100 m out: 0.001 rad (0.1 m) against 1.5698 rad (157 m), both
      // beyond 2.285e-4 rad.
      {"far direction",
       {&from_s},
       {},
       LocalPoint(100, 0),
       LocalPoint(0, 100),
       1,
       LocalPoint(100, 0)},
      // 1e-4 rad off either way round, both within 2.285e-4 rad.
      {"both within the tolerance",
       {&fine_from_s},
       {},
       LocalPoint(100, 0),
       LocalPoint(100, 0.02),
       0,
       {}},
      // A 2 m sight of 1 mm: 0.0053 m tolerance; B 0.1 m off. Metres fixed
      // on the scale of a survey of kilometres would pass over it.
      {"short distance",
       {&short_from_n},
       {0.001},
       LocalPoint(0, 0),
       LocalPoint(0.1, 0),
       1,
       LocalPoint(0, 0)},
      {"short distance, within",
       {&short_from_n},
       {0.001},
       LocalPoint(0, 0),
       LocalPoint(0.004, 0),
       0,
       {}},
      // A candidate on the stand point: its bearing means nothing.
      {"candidate on the stand point", {&from_s}, {}, LocalPoint(1e-9, 0), near_s_b, 0, {}},
      {"nothing to judge", {}, {}, a, b, 0, {}},
  };
  for (const Case& c : cases) {
    ObservationList judges(c.judges.begin(), c.judges.end());
    Select_solution_g2d select(&points, &judges, c.sd.empty() ? nullptr : &c.sd);
    select.calculation(c.first, c.second);
    ASSERT_EQ(select.state(), c.state) << c.label;
    if (c.state == 1) {
      EXPECT_EQ(select.Solution().x(), c.chosen.x()) << c.label;
      EXPECT_EQ(select.Solution().y(), c.chosen.y()) << c.label;
    } else {
      EXPECT_EQ(g2d_text([&] { select.Solution(); }), approx_text::select_ambiguous);
    }
  }

  ObservationList judges{&from_s};
  Select_solution_g2d select(&points, &judges);
  EXPECT_EQ(g2d_text([&] { select.Solution(); }), approx_text::select_not_done);
}

TEST_F(SolutionSelection, AngleJudgesBothCandidates) {
  // From (0.1, 0.1) the angle B(0, 0) -> F(0.2, 0) is pi/2; from
  // (0.1, -0.1) it is 3 pi / 2, a misfit of pi: the mirror image.
  PointData points;
  points["B"] = LocalPoint(0, 0);
  points["F"] = LocalPoint(0.2, 0);
  Angle angle("P", "B", "F", pi / 2);
  ObservationList judges{&angle};
  Select_solution_g2d select(&points, &judges);
  select.calculation(LocalPoint(0.1, -0.1), LocalPoint(0.1, 0.1));
  ASSERT_EQ(select.state(), 1);
  EXPECT_EQ(select.Solution().y(), 0.1);

  // Seen from 100 times as far the mirror image misses by pi all the same.
  points["F"] = LocalPoint(20, 0);
  select.calculation(LocalPoint(10, -10), LocalPoint(10, 10));
  ASSERT_EQ(select.state(), 1);
  EXPECT_EQ(select.Solution().y(), 10);

  // (10, 10.001) sees the angle 0.0001 rad smaller: within the tolerance
  // (5 * 10 cc + 1.5e-4 rad, the legs equal), as (10, 10) is.
  select.calculation(LocalPoint(10, 10), LocalPoint(10, 10.001));
  EXPECT_EQ(select.state(), 0);
}

TEST_F(SolutionSelection, CoordinateWiseMedian) {
  struct Case {
    std::vector<LocalPoint> positions;
    double x, y;
  };
  const Case cases[] = {
      {{LocalPoint(1, 5)}, 1, 5},
      {{LocalPoint(1, 5), LocalPoint(3, 2)}, 2, 3.5},
      {{LocalPoint(1, 5), LocalPoint(3, 2), LocalPoint(2, 9)}, 2, 5},
      // One gross position does not move the median.
      {{LocalPoint(10, 20), LocalPoint(10.02, 19.99), LocalPoint(500, -300),
        LocalPoint(9.99, 20.01), LocalPoint(10.01, 20)},
       10.01,
       20},
  };
  for (Case c : cases) {
    Statistics_g2d statistics(&c.positions);
    statistics.calculation();
    EXPECT_EQ(statistics.Median().x(), c.x);
    EXPECT_EQ(statistics.Median().y(), c.y);
  }
  std::vector<LocalPoint> none;
  Statistics_g2d empty(&none);
  EXPECT_EQ(g2d_text([&] { empty.Median(); }), approx_text::statistics_not_done);
  EXPECT_EQ(g2d_text([&] { empty.calculation(); }), approx_text::statistics_empty);
  EXPECT_EQ(g2d_text([&] { empty.Median(); }), approx_text::statistics_not_done);
}

// A local system and the network's, related by x' = tx + a x - b y,
// y' = ty + b x + a y.
struct Similarity {
  double a, b, tx, ty;
  LocalPoint operator()(const LocalPoint& p) const {
    return LocalPoint(tx + a * p.x() - b * p.y(), ty + b * p.x() + a * p.y());
  }
};

TEST_F(SolutionSelection, SimilarityTransformationWorkedByHand) {
  // Identical points at local (0, 0) and (10, 0), target (100, 100) and
  // (100, 110): a quarter turn, scale 1: b = 1, a = 0, ty = tx = 100; the
  // local point (5, 5) goes to (100 - 5, 100 + 5).
  PointData target, local;
  target["1"] = LocalPoint(100, 100);
  target["2"] = LocalPoint(100, 110);
  local["1"] = LocalPoint(0, 0);
  local["2"] = LocalPoint(10, 0);
  local["X"] = LocalPoint(5, 5);
  std::list<PointID> computed{"X"};
  SimilarityTr2D transformation(target, local, computed);
  transformation.calculation();
  ASSERT_EQ(transformation.state(), 3);
  EXPECT_EQ(transformation.key(), (std::vector<double>{1, 0, 100, 100}));
  const PointData moved = transformation.transf_points();
  EXPECT_NEAR(moved.at("X").x(), 95, 1e-12);
  EXPECT_NEAR(moved.at("X").y(), 105, 1e-12);
}

TEST_F(SolutionSelection, SimilarityTransformationRecoversRotationScaleAndShift) {
  const double angle = 0.7, scale = 1.2;
  const Similarity truth{scale * std::cos(angle), scale * std::sin(angle), 5000, -1200};
  PointData target, local;
  for (const auto& [id, x, y] : std::vector<std::tuple<const char*, double, double>>{
           {"G1", 0, 0}, {"G2", 40, 10}, {"G3", 15, 60}, {"G4", -30, 25}}) {
    local[id] = LocalPoint(x, y);
    target[id] = truth(LocalPoint(x, y));
  }
  target["G4"] = LocalPoint();  // in the target without coordinates: not identical
  local["C1"] = LocalPoint(20, 20);
  local["C2"] = LocalPoint(-5, 70);
  local["C3"];  // no local position: passed over
  std::list<PointID> computed{"C1", "C2", "C3"};
  SimilarityTr2D transformation(target, local, computed);
  transformation.calculation();
  ASSERT_EQ(transformation.state(), 3);
  EXPECT_NEAR(transformation.key()[0], truth.b, 1e-12);
  EXPECT_NEAR(transformation.key()[1], truth.a, 1e-12);
  const PointData moved = transformation.transf_points();
  EXPECT_EQ(moved.size(), 2u);
  for (const char* id : {"C1", "C2"}) {
    EXPECT_NEAR(moved.at(id).x(), truth(local[id]).x(), 1e-9) << id;
    EXPECT_NEAR(moved.at(id).y(), truth(local[id]).y(), 1e-9) << id;
  }
}

TEST_F(SolutionSelection, SimilarityTransformationFittedOnAllIdenticalPoints) {
  // Four identical points at the corners of a square, centred on (50, 50):
  // local (0, 0), (100, 0), (100, 100), (0, 100). Their target positions are
  // the truth moved by (+d, 0), (-d, 0), (+d, 0), (-d, 0). That pattern sums
  // to zero and to zero moments with the centred local coordinates
  // (sum x e_x = -50 d - 50 d + 50 d + 50 d = 0, sum y e_x = -50 d + 50 d +
  // 50 d - 50 d = 0), so the normal equations of the least-squares key see
  // nothing of it: the fit gives the truth's key, every identical point
  // misfits by d, and a computed point lands where the truth puts it. A key
  // through one pair takes up the misfits of that pair instead.
  const double angle = 0.4, scale = 0.98, d = 0.3;
  const Similarity truth{scale * std::cos(angle), scale * std::sin(angle), 700, 300};
  const double shift[] = {d, -d, d, -d};
  const char* ids[] = {"G1", "G2", "G3", "G4"};
  const LocalPoint corners[] = {LocalPoint(0, 0), LocalPoint(100, 0), LocalPoint(100, 100),
                                LocalPoint(0, 100)};
  PointData target, local;
  for (int i = 0; i < 4; ++i) {
    local[ids[i]] = corners[i];
    const LocalPoint t = truth(corners[i]);
    target[ids[i]] = LocalPoint(t.x() + shift[i], t.y());
  }
  local["C"] = LocalPoint(250, -80);
  std::list<PointID> computed{"C"};
  const LocalPoint expected = truth(local["C"]);

  SimilarityTr2D fitted(target, local, computed, SimilarityTr2D::IdenticalPoints::all);
  fitted.calculation();
  ASSERT_EQ(fitted.state(), 3);
  EXPECT_NEAR(fitted.key()[0], truth.b, 1e-12);
  EXPECT_NEAR(fitted.key()[1], truth.a, 1e-12);
  EXPECT_NEAR(fitted.key()[2], truth.ty, 1e-9);
  EXPECT_NEAR(fitted.key()[3], truth.tx, 1e-9);
  EXPECT_NEAR(fitted.scale(), scale, 1e-12);
  EXPECT_NEAR(fitted.largest_misfit_m(), d, 1e-9);
  EXPECT_NEAR(fitted.transf_points().at("C").x(), expected.x(), 1e-9);
  EXPECT_NEAR(fitted.transf_points().at("C").y(), expected.y(), 1e-9);

  SimilarityTr2D pair(target, local, computed);
  pair.calculation();
  ASSERT_EQ(pair.state(), 3);
  const LocalPoint through_pair = pair.transf_points().at("C");
  EXPECT_GT(std::hypot(through_pair.x() - expected.x(), through_pair.y() - expected.y()), d);

  // With exactly two identical points the fit is that pair's exact key.
  target.erase("G3");
  target.erase("G4");
  SimilarityTr2D two_fitted(target, local, computed, SimilarityTr2D::IdenticalPoints::all);
  SimilarityTr2D two_pair(target, local, computed);
  two_fitted.calculation();
  two_pair.calculation();
  EXPECT_EQ(two_fitted.key(), two_pair.key());
  EXPECT_EQ(two_fitted.largest_misfit_m(), 0);
}

TEST_F(SolutionSelection, SimilarityTransformationRefusals) {
  struct Case {
    const char* label;
    std::vector<std::tuple<const char*, double, double>> local_given;
    std::vector<std::tuple<const char*, double, double>> target;  // NaN x: no coordinates
    std::list<PointID> computed;
    int state_at_construction;
    std::string text;  // of calculation(), or of transf_points() when calculation is quiet
  };
  const double no = std::nan("");
  const Case cases[] = {
      {"one given point",
       {{"1", 0, 0}},
       {{"1", 0, 0}},
       {"X"},
       0,
       approx_text::transformation_too_few},
      {"nothing to carry over",
       {{"1", 0, 0}, {"2", 1, 0}},
       {{"1", 0, 0}, {"2", 1, 0}},
       {},
       0,
       approx_text::transformation_too_few},
      {"coincident in the local system",
       {{"1", 5, 5}, {"2", 5, 5}},
       {{"1", 0, 0}, {"2", 1, 0}},
       {"X"},
       -1,
       approx_text::similarity_no_identical_pair},
      {"coincident in the target",
       {{"1", 0, 0}, {"2", 1, 0}},
       {{"1", 7, 7}, {"2", 7, 7}},
       {"X"},
       -1,
       approx_text::similarity_no_identical_pair},
      {"no coordinates in the target",
       {{"1", 0, 0}, {"2", 1, 0}},
       {{"1", 0, 0}, {"2", no, 0}},
       {"X"},
       -1,
       std::string(approx_text::similarity_identical_missing) + "2"},
      {"absent from the target",
       {{"1", 0, 0}, {"2", 1, 0}},
       {{"2", 0, 0}},
       {"X"},
       -1,
       std::string(approx_text::similarity_identical_missing) + "1"},
      {"computed point not local",
       {{"1", 0, 0}, {"2", 1, 0}},
       {{"1", 0, 0}, {"2", 1, 0}},
       {"Y"},
       -1,
       approx_text::similarity_computed_missing},
  };
  for (const Case& c : cases) {
    PointData target, local;
    for (const auto& [id, x, y] : c.local_given) local[id] = LocalPoint(x, y);
    for (const auto& [id, x, y] : c.target)
      target[id] = std::isnan(x) ? LocalPoint() : LocalPoint(x, y);
    local["X"] = LocalPoint(3, 3);
    std::list<PointID> computed = c.computed;
    SimilarityTr2D transformation(target, local, computed);
    EXPECT_EQ(transformation.state(), c.state_at_construction) << c.label;
    std::string text = g2d_text([&] { transformation.calculation(); });
    if (text.empty()) text = g2d_text([&] { transformation.transf_points(); });
    EXPECT_EQ(text, c.text) << c.label;
  }
}

}  // namespace
