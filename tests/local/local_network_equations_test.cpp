#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "network_builder.h"
#include "tests/expect_throw.h"

using namespace kelo_test;

TEST(LocalNetworkEquations, VectorUnknownsAreNumberedInRowOrder) {
  set_kelo_language(en);
  LocalNetwork net;
  net.set_algorithm("envelope");
  point_xy(net, "A", 0, 0, State::free);
  point_z(net, "A", 0, State::free);
  point_xy(net, "B", 10, 20, State::free);
  point_z(net, "B", 30, State::free);
  ClusterOf<Vectors>(net)
      .add<Xdiff>(1, "A", "B", 10.0)
      .add<Ydiff>(1, "A", "B", 20.0)
      .add<Zdiff>(1, "A", "B", 30.0)
      .done();
  ASSERT_EQ(net.sum_unknowns(), 6);
  const LocalPoint& a = net.points["A"];
  const LocalPoint& b = net.points["B"];
  EXPECT_EQ(a.index_x(), 1);
  EXPECT_EQ(b.index_x(), 2);
  EXPECT_EQ(a.index_y(), 3);
  EXPECT_EQ(b.index_y(), 4);
  EXPECT_EQ(a.index_z(), 5);
  EXPECT_EQ(b.index_z(), 6);
  const char types[] = "XXYYZZ";
  for (int i = 1; i <= 6; ++i) EXPECT_EQ(net.unknown_type(i), types[i - 1]);
  EXPECT_TRUE(net.connected_network()) << "one vector ties A to B, though its rows share no column";
}

// Rows worked by hand from the derivatives of the computed values.
TEST(LocalNetworkEquations, RowsByHand) {
  set_kelo_language(en);
  LocalNetwork net;
  net.set_algorithm("envelope");
  point_xy(net, "A", 0, 0, State::fixed);
  point_z(net, "A", 0, State::fixed);
  point_xy(net, "B", 100, 0, State::fixed);
  point_xy(net, "C", 0, 100, State::fixed);
  point_xy(net, "P", 100, 100, State::free);
  point_z(net, "P", 100, State::fixed);
  const double cc = PI / 2e6;  // one cc in radians
  stand_point(net, "A")
      .add<Direction>(10, "A", "B", 2 * PI - 10 * cc)  // 10 cc short of a full turn
      .add<Direction>(10, "A", "C", PI / 2)
      .add<Distance>(2, "A", "P", 141.4213562373095 + 2.0)  // 2 m too long
      .add<Z_Angle>(10, "A", "P", std::acos(1 / std::sqrt(3.0)) + 10 * cc)
      .done()
      .set_orientation(0);
  // Without a second line to P its x and y columns would be alike.
  stand_point(net, "B").add<Distance>(2, "B", "P", 100.0).done();
  net.tol_abs(1000);
  ASSERT_EQ(net.sum_observations(), 5);
  // Direction: (value + orientation - bearing) in cc, folded: -10.
  EXPECT_NEAR(net.rhs(1), -10, 1e-6);
  EXPECT_NEAR(net.rhs(2), 0, 1e-6);
  // The distance is 2000 mm too long: over tol_abs.
  EXPECT_NEAR(net.rhs(3), 2000, 1e-6);
  EXPECT_TRUE(net.huge_abs_terms());
  EXPECT_NEAR(net.test_abs_term(3), 2000, 1e-6);
  EXPECT_EQ(net.test_abs_term(1), 0);
  // Zenith angle: acos(dz / g) with dz = 100, g = 100 sqrt(3).
  EXPECT_NEAR(net.rhs(4), 10, 1e-6);

  // Coefficients of P (x then y numbered after the orientation): the
  // distance A-P at bearing 45 degrees gives cos and sin of it; the zenith
  // angle l dz dx with l = RHO / (h g^2).
  Mat<> A;
  Vec<> b, w;
  net.project_equations(A, b, w);
  ASSERT_EQ(A.cols(), 3);
  const int ix = net.points["P"].index_x(), iy = net.points["P"].index_y();
  EXPECT_EQ(ix, 2);
  EXPECT_EQ(iy, 3);
  EXPECT_NEAR(A(3, ix), std::sqrt(0.5), 1e-12);
  EXPECT_NEAR(A(3, iy), std::sqrt(0.5), 1e-12);
  const double h = 100 * std::sqrt(2.0), g2 = 30000, l = 2000 / PI / (h * g2);
  EXPECT_NEAR(A(4, ix), l * 100 * 100, 1e-12);
  EXPECT_EQ(A(1, 1), -1.0) << "orientation";
  EXPECT_EQ(w(1), 1.0) << "(m0 / sigma)^2 = (10 / 10)^2";
  EXPECT_EQ(w(3), 25.0);

  // Removing the huge term sets the distance passive and rebuilds.
  net.remove_huge_abs_terms();
  EXPECT_EQ(net.sum_observations(), 4);
  EXPECT_FALSE(net.huge_abs_terms());
}

TEST(LocalNetworkEquations, NoHugeTermKeepsTheAdjustment) {
  set_kelo_language(en);
  LocalNetwork net;
  net.set_algorithm("envelope");
  point_z(net, "1", 100, State::fixed);
  point_z(net, "2", 101, State::free);
  ClusterOf<HeightDifferences>(net)
      .add<H_Diff>(1, "1", "2", 1.001, 0.0)
      .add<H_Diff>(1, "1", "2", 0.999, 0.0)
      .done();
  net.trans_VWV();
  net.remove_huge_abs_terms();
  EXPECT_TRUE(net.is_adjusted());
}

// Coincident points have no bearing: every row that needs one is refused
// with the text of what has no length (the distance in the plane, the slope
// distance, the zenith angle's line), followed by the observation as the
// input document names it. A direction along a line whose distance is
// observed names the distance, the observation whose length is zero.
TEST(LocalNetworkEquations, CoincidentPointsAreRefused) {
  set_kelo_language(en);
  struct Case {
    const char* kind;
    const char* text;
  };
  const Case cases[] = {
      {"direction", "zero or negative distance: direction from=\"A\" to=\"B\""},
      {"distance", "zero or negative distance: distance from=\"A\" to=\"B\""},
      {"angle", "zero or negative distance: angle from=\"A\" bs=\"C\" fs=\"B\""},
      {"azimuth", "zero or negative distance: azimuth from=\"A\" to=\"B\""},
      {"direction and distance", "zero or negative distance: distance from=\"B\" to=\"A\""},
      {"s-distance", "zero or negative slope distance: s-distance from=\"A\" to=\"B\""},
      {"z-angle", "zero or negative zenith angle: z-angle from=\"A\" to=\"B\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    LocalNetwork net;
    net.set_algorithm("envelope");
    point_xy(net, "A", 5, 5, State::fixed);
    point_z(net, "A", 1, State::fixed);
    point_xy(net, "B", 5, 5, State::free);
    point_z(net, "B", 1, State::free);
    point_xy(net, "C", 50, 5, State::fixed);
    auto sp = stand_point(net, "A");
    const std::string kind = c.kind;
    if (kind == "direction") sp.add<Direction>(10, "A", "B", 0.0).add<Direction>(10, "A", "C", 0.0);
    if (kind == "direction and distance")
      sp.add<Direction>(10, "A", "C", 0.0)
          .add<Direction>(10, "A", "B", 0.0)
          .add<Distance>(2, "B", "A", 1.0);
    if (kind == "distance") sp.add<Distance>(2, "A", "B", 1.0);
    if (kind == "angle") sp.add<Angle>(10, "A", "C", "B", 1.0);
    if (kind == "azimuth") sp.add<Azimuth>(10, "A", "B", 1.0);
    if (kind == "s-distance") sp.add<S_Distance>(2, "A", "B", 1.0);
    if (kind == "z-angle") sp.add<Z_Angle>(10, "A", "B", 1.0);
    sp.done().set_orientation(0);
    expect_throw<Exception::string>([&] { net.sum_unknowns(); }, c.text, "accepted");
    EXPECT_FALSE(net.is_adjusted());
  }
}

// A row between a point and itself names its unknown once, with the sum of
// both derivatives (here 0), so the sparse row and the dense row agree.
TEST(LocalNetworkEquations, PointObservedFromItself) {
  set_kelo_language(en);
  for (const char* solver : {"envelope", "cholesky"}) {
    SCOPED_TRACE(solver);
    LocalNetwork net;
    net.set_algorithm(solver);
    point_xy(net, "P", 10, 20, State::free);
    ClusterOf<Coordinates>(net).add<X>(4, "P", 10.003).add<Y>(4, "P", 19.998).done();
    ClusterOf<Vectors>(net).add<Xdiff>(4, "P", "P", 0.002).done();
    ASSERT_EQ(net.sum_unknowns(), 2);
    std::ostringstream text;
    net.project_equations(text);
    // Row 3: one term, unknown 1 (x of P), coefficient 0.
    EXPECT_NE(text.str().find("\n1 1 \n"), std::string::npos) << text.str();
    Mat<> A;
    Vec<> b, w;
    net.project_equations(A, b, w);
    EXPECT_EQ(A(3, 1), 0.0);
    EXPECT_EQ(A(3, 2), 0.0);
    EXPECT_NEAR(b(3), 2, 1e-9);
    // The zero row adds a residual of -2 mm and nothing else.
    EXPECT_NEAR(net.solve()(1), 3, 1e-9);
    EXPECT_NEAR(net.residuals()(3), -2, 1e-9);
  }
}

TEST(LocalNetworkEquations, PointOnlyOnXIsSingular) {
  set_kelo_language(en);
  LocalNetwork net;
  net.set_algorithm("envelope");
  point_xy(net, "P", 10, 20, State::free);
  point_z(net, "Q", 1, State::free);
  point_z(net, "R", 2, State::fixed);
  ClusterOf<Coordinates>(net).add<X>(4, "P", 10.003).done();
  ClusterOf<HeightDifferences>(net).add<H_Diff>(1, "R", "Q", -1.0, 0.0).done();
  EXPECT_EQ(net.sum_unknowns(), 1);  // the x of P went with P's xy
  ASSERT_EQ(net.removed_points.size(), 1u);
  EXPECT_EQ(net.removed_points[0], PointID("P"));
  EXPECT_EQ(net.removed_reasons[0], LocalNetwork::rm_singular_xy);
  EXPECT_EQ(net.unknown_type(1), 'Z');
}

TEST(LocalNetworkEquations, ExportsAfterTheEnvelopeHandOver) {
  set_kelo_language(en);
  LocalNetwork net;
  net.set_algorithm("envelope");
  point_z(net, "1", 100, State::fixed);
  point_z(net, "2", 101, State::free);
  // Three observations of one cluster with band 2; the middle one passive:
  // the block handed over has two rows and band 1.
  auto& cluster = ClusterOf<HeightDifferences>(net)
                      .add<H_Diff>(2, "1", "2", 1.002, 0.0)
                      .add<H_Diff>(2, "1", "2", 1.0, 0.0)
                      .add<H_Diff>(2, "1", "2", 1.004, 0.0)
                      .done(2, 0.25);
  cluster.observation_list[1]->set_passive();
  net.trans_VWV();
  const AdjInputData* input = net.getAdjInputData();
  ASSERT_NE(input, nullptr);
  ASSERT_EQ(input->cov()->blocks(), 1);
  EXPECT_EQ(input->cov()->dim(1), 2);
  EXPECT_EQ(input->cov()->width(1), 1);
  // Covariance over m0^2 = 100: 4 / 100 on the diagonal, 0.25 * 4 / 100 off.
  EXPECT_NEAR(input->cov()->begin(1)[0], 0.04, 1e-15);
  EXPECT_NEAR(input->cov()->begin(1)[1], 0.01, 1e-15);

  std::ostringstream text;
  net.project_equations(text);
  // Weights (10 / 2)^2 = 25; absolute terms 2 and 4 mm; coefficient 1.
  EXPECT_EQ(text.str(), "\n1 2\n\n1 1 \n25 2 1 \n1 1 \n25 4 1 \n");
  EXPECT_TRUE(net.is_adjusted()) << "exporting built equations changes nothing";
}
