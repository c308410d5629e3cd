/*
 * Builds a small three-dimensional network holding every observation kind of Kind, in clusters
 * with band covariances, and checks each solver against a dense Gauss-Newton adjustment computed
 * inside the test with numeric derivatives. thirteen_kinds is the one plan both sides read. fill
 * turns it into network observations, and gauss_newton turns it into rows and a full covariance
 * matrix, so observed values, deviations and correlations match row for row and the residuals can
 * be compared by index. A second test builds four networks, one of them a free square with defect
 * 3, with each solver and compares every result with the envelope solver's.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "network_builder.h"
#include "tests/numerics/dense_reference.h"

using namespace kelo_test;

namespace {

// ---- A network of all thirteen kinds with correlated clusters ----

struct Coords {
  double x, y, z;
};
using Positions = std::map<std::string, Coords>;

// One value per observation kind; the plan, model_value and fill all switch on it, so a new kind
// needs a case in each.
enum class Kind {
  direction,
  distance,
  angle,
  h_diff,
  s_distance,
  z_angle,
  x,
  y,
  z,
  xdiff,
  ydiff,
  zdiff,
  azimuth
};

// These kinds are in radians in the model and in cc for errors and deviations; scale and wrap
// depend on this test.
bool angular(Kind k) {
  return k == Kind::direction || k == Kind::angle || k == Kind::z_angle || k == Kind::azimuth;
}

// One planned observation. An empty to means the observation is of the point from alone, and fs is
// read only for an angle.
struct Obs {
  Kind kind;
  const char* from;
  const char* to;  // for an angle the back sight
  const char* fs;
  double error;  // added to the true value: mm, or cc for angles
  double sd;     // mm or cc
};

// With band b and correlation rho, rows of one cluster at most b apart get rho times the product
// of their deviations; band 0 leaves the cluster uncorrelated.
struct ClusterPlan {
  enum { stand_point, heights, coordinates, vectors } type;
  const char* station;
  int band;
  double rho;
  std::vector<Obs> obs;
};

double bearing_of(const Coords& a, const Coords& b) { return std::atan2(b.y - a.y, b.x - a.x); }

// Applied to differences of angles only, so an observed value near 2 pi against a computed one
// near 0 gives a small residual: 6.2 becomes 6.2 - 2 pi, about -0.083.
double wrap(double angle) {  // into (-pi, pi]
  while (angle > PI) angle -= 2 * PI;
  while (angle <= -PI) angle += 2 * PI;
  return angle;
}

// The value of an observation computed from positions and the orientation
// of A's direction set: the observation equations of the model, written
// here from their geometric meaning.
double model_value(const Obs& o, const Positions& p, double orientation) {
  const Coords& a = p.at(o.from);
  // An empty to takes b as a itself, so dx, dy and dz are zero for the coordinate kinds, which
  // read a alone.
  const Coords& b = o.to[0] ? p.at(o.to) : a;
  const double dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
  switch (o.kind) {
    case Kind::direction:
      return bearing_of(a, b) - orientation;
    case Kind::distance:
      return std::hypot(dx, dy);
    case Kind::angle:
      // Foresight bearing minus back-sight bearing, left unwrapped here; fill brings it onto the
      // circle.
      return bearing_of(a, p.at(o.fs)) - bearing_of(a, b);
    case Kind::h_diff:
      return dz;
    case Kind::s_distance:
      return std::sqrt(dx * dx + dy * dy + dz * dz);
    case Kind::z_angle:
      // Measured from the vertical: a horizontal sight gives pi / 2.
      return std::atan2(std::hypot(dx, dy), dz);
    case Kind::x:
      return a.x;
    case Kind::y:
      return a.y;
    case Kind::z:
      return a.z;
    case Kind::xdiff:
      return dx;
    case Kind::ydiff:
      return dy;
    case Kind::zdiff:
      return dz;
    case Kind::azimuth:
      return bearing_of(a, b);  // axes ne, clockwise: north is +x
  }
  return 0;
}

// Millimetres or cc of the unit of the kind, per metre or radian.
double scale(Kind k) { return angular(k) ? 2e6 / PI : 1000; }

// fmod keeps the sign of v, so a negative remainder is lifted: -0.5 becomes 2 pi - 0.5, about
// 5.783, giving a value in [0, 2 pi).
double on_circle(double v) {
  v = std::fmod(v, 2 * PI);
  return v < 0 ? v + 2 * PI : v;
}

// True positions: A, B and C are fixed at them, and P and Q must be recovered from observations
// built on them.
const Positions truth = {
    {"A", {0, 0, 100}},    {"B", {200, 0, 102}},  {"C", {0, 200, 98}},
    {"P", {120, 80, 105}}, {"Q", {60, 150, 101}},
};
// Only directions subtract it in model_value, so only A's direction set carries it into its
// values.
const double true_orientation = 0.3;

// Returns the same plan on every call; both the network and the reference rely on this order for
// their row order. Each observed value is the true value plus error / scale, so 3 cc on A to B
// adds 3 pi / 2e6 rad.
std::vector<ClusterPlan> thirteen_kinds() {
  using K = Kind;
  return {
      {ClusterPlan::stand_point,
       "A",
       0,
       0,
       {{K::direction, "A", "B", "", 3, 10},
        {K::direction, "A", "C", "", -4, 10},
        {K::direction, "A", "P", "", 5, 10},
        {K::direction, "A", "Q", "", -2, 10},
        {K::distance, "A", "P", "", 2, 3},
        {K::z_angle, "A", "P", "", 6, 15},
        {K::s_distance, "A", "Q", "", -3, 3}}},
      {ClusterPlan::stand_point,
       "B",
       0,
       0,
       {{K::angle, "B", "A", "P", 7, 12},
        {K::azimuth, "B", "Q", "", -5, 15},
        {K::distance, "B", "P", "", -2, 3}}},
      {ClusterPlan::heights,
       "",
       1,
       0.3,
       {{K::h_diff, "A", "P", "", 1.5, 2},
        {K::h_diff, "P", "Q", "", -1, 2},
        {K::h_diff, "C", "Q", "", 2, 2}}},
      {ClusterPlan::coordinates,
       "",
       2,
       0.4,
       {{K::x, "Q", "", "", 4, 5}, {K::y, "Q", "", "", -3, 5}, {K::z, "Q", "", "", 5, 5}}},
      {ClusterPlan::vectors,
       "",
       2,
       -0.3,
       {{K::xdiff, "P", "Q", "", 2, 4},
        {K::ydiff, "P", "Q", "", -3, 4},
        {K::zdiff, "P", "Q", "", 1, 4}}},
  };
}

// Adds the plan's observations in order, so row k of the cluster is plan.obs[k], and closes the
// cluster with its band and correlation.
template <class Cl>
Cl& fill(ClusterOf<Cl>& c, const ClusterPlan& plan) {
  for (const Obs& o : plan.obs) {
    const double v = model_value(o, truth, true_orientation) + o.error / scale(o.kind);
    switch (o.kind) {
      case Kind::direction:
        c.template add<Direction>(o.sd, o.from, o.to, on_circle(v));
        break;
      case Kind::distance:
        c.template add<Distance>(o.sd, o.from, o.to, v);
        break;
      case Kind::angle:
        c.template add<Angle>(o.sd, o.from, o.to, o.fs, on_circle(v));
        break;
      case Kind::h_diff:
        c.template add<H_Diff>(o.sd, o.from, o.to, v, 0.0);
        break;
      case Kind::s_distance:
        c.template add<S_Distance>(o.sd, o.from, o.to, v);
        break;
      case Kind::z_angle:
        c.template add<Z_Angle>(o.sd, o.from, o.to, v);
        break;
      case Kind::x:
        c.template add<X>(o.sd, o.from, v);
        break;
      case Kind::y:
        c.template add<Y>(o.sd, o.from, v);
        break;
      case Kind::z:
        c.template add<Z>(o.sd, o.from, v);
        break;
      case Kind::xdiff:
        c.template add<Xdiff>(o.sd, o.from, o.to, v);
        break;
      case Kind::ydiff:
        c.template add<Ydiff>(o.sd, o.from, o.to, v);
        break;
      case Kind::zdiff:
        c.template add<Zdiff>(o.sd, o.from, o.to, v);
        break;
      case Kind::azimuth:
        c.template add<Azimuth>(o.sd, o.from, o.to, on_circle(v));
        break;
    }
  }
  return c.done(plan.band, plan.rho);
}

// P and Q free in xyz, given a few centimetres off; the rest fixed.
void build_thirteen_kinds(LocalNetwork& net, const std::string& solver) {
  net.apriori_m_0(1);
  for (const char* id : {"A", "B", "C"}) {
    point_xy(net, id, truth.at(id).x, truth.at(id).y, State::fixed);
    point_z(net, id, truth.at(id).z, State::fixed);
  }
  // The same starting values a few centimetres off are used by gauss_newton, so both adjustments
  // start from one point.
  point_xy(net, "P", 120.03, 79.98, State::free);
  point_z(net, "P", 105.04, State::free);
  point_xy(net, "Q", 59.98, 150.02, State::free);
  point_z(net, "Q", 100.97, State::free);
  for (const ClusterPlan& plan : thirteen_kinds()) {
    if (plan.type == ClusterPlan::stand_point) {
      ClusterOf<StandPoint> c = stand_point(net, plan.station);
      // Both stand points start their orientation 0.0001 rad off the truth, as the reference does
      // for its single orientation unknown.
      fill(c, plan).set_orientation(true_orientation + 0.0001);
    } else if (plan.type == ClusterPlan::heights) {
      ClusterOf<HeightDifferences> c(net);
      fill(c, plan);
    } else if (plan.type == ClusterPlan::coordinates) {
      ClusterOf<Coordinates> c(net);
      fill(c, plan);
    } else {
      ClusterOf<Vectors> c(net);
      fill(c, plan);
    }
  }
  net.set_algorithm(solver);
}

// ---- An independent dense Gauss-Newton adjustment ----

struct Reference {
  Positions positions;
  double orientation = 0;
  std::vector<double> residuals;  // mm or cc, observation order
  double m0 = 0;
};

Reference gauss_newton() {
  std::vector<Obs> all;
  std::vector<std::vector<double>> C;  // covariance, mm^2 and cc^2
  std::vector<double> observed;
  for (const ClusterPlan& plan : thirteen_kinds()) {
    const std::size_t first = all.size();
    for (const Obs& o : plan.obs) {
      all.push_back(o);
      observed.push_back(model_value(o, truth, true_orientation) + o.error / scale(o.kind));
    }
    // C grows to the new row count after each cluster; earlier rows keep their values and entries
    // between clusters stay zero, so C is block diagonal.
    C.resize(all.size(), std::vector<double>());
    for (auto& row : C) row.resize(all.size(), 0);
    for (std::size_t i = first; i < all.size(); ++i)
      for (std::size_t j = first; j < all.size(); ++j) {
        const std::size_t d = i > j ? i - j : j - i;
        if (d > static_cast<std::size_t>(plan.band)) continue;
        // Heights, band 1, rho 0.3, sd 2: neighbours get 0.3 * 2 * 2 = 1.2 mm^2 and rows two apart
        // 0; vectors, band 2, rho -0.3, sd 4: -4.8 mm^2.
        C[i][j] = (d == 0 ? 1 : plan.rho) * all[i].sd * all[j].sd;
      }
  }
  // Weights in 1/mm^2 and 1/cc^2, matching residuals scaled to mm and cc.
  const std::vector<std::vector<double>> W = ZEF_kelo::dense_reference::inverse(C);

  // Parameters: x, y, z of P and of Q, and the orientation.
  Reference ref;
  ref.positions = truth;
  ref.positions["P"] = {120.03, 79.98, 105.04};
  ref.positions["Q"] = {59.98, 150.02, 100.97};
  ref.orientation = true_orientation + 0.0001;
  // Indices 0 to 2 are x, y, z of P, 3 to 5 those of Q and 6 the orientation; returning a
  // reference lets the steps change the parameter in place.
  auto param = [&](int k) -> double& {
    if (k == 6) return ref.orientation;
    Coords& c = ref.positions[k < 3 ? "P" : "Q"];
    return k % 3 == 0 ? c.x : k % 3 == 1 ? c.y : c.z;
  };
  const std::size_t m = all.size();
  auto residuals = [&]() {
    std::vector<double> v(m);
    for (std::size_t i = 0; i < m; ++i) {
      // Computed minus observed, with angles wrapped before scaling, so each residual is in the
      // unit of its row's deviation.
      double d = model_value(all[i], ref.positions, ref.orientation) - observed[i];
      if (angular(all[i].kind)) d = wrap(d);
      v[i] = d * scale(all[i].kind);
    }
    return v;
  };
  // Ten iterations with no convergence test; starting centimetres off leaves the last steps far
  // below the 1e-7 m checked later.
  for (int iteration = 0; iteration < 10; ++iteration) {
    const std::vector<double> v0 = residuals();
    std::vector<std::vector<double>> J(m, std::vector<double>(7));
    for (int k = 0; k < 7; ++k) {
      // Central differences with 0.1 mm in coordinates and 1e-7 rad in orientation; J is in mm or
      // cc per metre or radian.
      const double h = k == 6 ? 1e-7 : 1e-4;
      param(k) += h;
      const std::vector<double> vp = residuals();
      param(k) -= 2 * h;
      const std::vector<double> vm = residuals();
      // Restores the parameter before the next column, so each column differences about the same
      // point.
      param(k) += h;
      for (std::size_t i = 0; i < m; ++i)
        J[i][static_cast<std::size_t>(k)] = (vp[i] - vm[i]) / (2 * h);
    }
    std::vector<std::vector<double>> N(7, std::vector<double>(7, 0));
    std::vector<double> g(7, 0);
    // Forms the normal matrix J^T W J and the gradient J^T W v0 in one pass over every pair of
    // rows.
    for (std::size_t a = 0; a < 7; ++a)
      for (std::size_t i = 0; i < m; ++i)
        for (std::size_t j = 0; j < m; ++j) {
          const double wij = J[i][a] * W[i][j];
          g[a] += wij * v0[j];
          for (std::size_t b = 0; b < 7; ++b) N[a][b] += wij * J[j][b];
        }
    N = ZEF_kelo::dense_reference::inverse(N);
    for (std::size_t a = 0; a < 7; ++a) {
      double step = 0;
      // The Gauss-Newton step -N^-1 g; the minus sign follows from the residuals being computed
      // minus observed.
      for (std::size_t b = 0; b < 7; ++b) step -= N[a][b] * g[b];
      param(static_cast<int>(a)) += step;
    }
  }
  ref.residuals = residuals();
  double vwv = 0;
  for (std::size_t i = 0; i < m; ++i)
    for (std::size_t j = 0; j < m; ++j) vwv += ref.residuals[i] * W[i][j] * ref.residuals[j];
  // 19 rows and 7 parameters give 12 degrees of freedom, which the test checks against
  // degrees_of_freedom.
  ref.m0 = std::sqrt(vwv / static_cast<double>(m - 7));
  return ref;
}

}  // namespace

TEST(LocalNetworkReference, ThirteenKindsAgainstGaussNewton) {
  set_kelo_language(en);
  const Reference ref = gauss_newton();
  for (const char* solver : {"envelope", "gso", "svd", "cholesky"}) {
    SCOPED_TRACE(solver);
    LocalNetwork net;
    build_thirteen_kinds(net, solver);
    // Seven unknowns, matching the reference's parameters: x, y, z of P and Q and one orientation,
    // A's; B's cluster holds no directions.
    ASSERT_EQ(net.sum_unknowns(), 7);
    ASSERT_EQ(net.sum_observations(), static_cast<int>(ref.residuals.size()));
    // Each round solves and then moves the approximations; the last solve makes the residuals and
    // m0 belong to the refined values.
    for (int iteration = 0; iteration < 6; ++iteration) {
      net.solve();
      net.refine_approx();
    }
    net.solve();
    for (const char* id : {"P", "Q"}) {
      EXPECT_NEAR(net.points[id].x(), ref.positions.at(id).x, 1e-7) << id;
      EXPECT_NEAR(net.points[id].y(), ref.positions.at(id).y, 1e-7) << id;
      EXPECT_NEAR(net.points[id].z(), ref.positions.at(id).z, 1e-7) << id;
    }
    // Cluster 0 is A's stand point, the first cluster of the plan.
    EXPECT_NEAR(static_cast<const StandPoint&>(*net.observations.clusters[0]).orientation(),
                ref.orientation, 1e-9);
    for (std::size_t i = 0; i < ref.residuals.size(); ++i)
      EXPECT_NEAR(net.residuals()(static_cast<int>(i) + 1), ref.residuals[i], 1e-4)
          << "row " << i + 1;
    EXPECT_NEAR(net.m_0(), ref.m0, 1e-6);
    EXPECT_EQ(net.degrees_of_freedom(), static_cast<int>(ref.residuals.size()) - 7);
  }
}

namespace {

// Four constrained points of a square with all six distances and
// directions from A: no point fixed, the datum by the minimum norm over
// the constrained coordinates (defect 3).
void free_square(LocalNetwork& net, const std::string& solver) {
  // No point is fixed, so the datum comes from these constrained coordinates by minimum norm,
  // leaving two shifts and a rotation undetermined.
  point_xy(net, "A", 0.01, -0.02, State::constrained);
  point_xy(net, "B", 100.02, 0.01, State::constrained);
  point_xy(net, "C", 99.98, 100.03, State::constrained);
  point_xy(net, "D", -0.01, 99.99, State::constrained);
  stand_point(net, "A")
      .add<Direction>(10, "A", "B", 0.0)
      .add<Direction>(10, "A", "C", PI / 4 + 0.00001)
      .add<Direction>(10, "A", "D", PI / 2)
      .done()
      .set_orientation(0);
  const double diagonal = 100 * std::sqrt(2.0);
  // The six distances share B's cluster though several start at other points; each observation
  // carries its own from and to.
  stand_point(net, "B")
      .add<Distance>(2, "A", "B", 100.003)
      .add<Distance>(2, "B", "C", 99.998)
      .add<Distance>(2, "C", "D", 100.001)
      .add<Distance>(2, "D", "A", 100.0)
      .add<Distance>(2, "A", "C", diagonal + 0.002)
      .add<Distance>(2, "B", "D", diagonal - 0.001)
      .done();
  net.set_algorithm(solver);
}

}  // namespace

// Every solver gives the same adjustment; the envelope solver's is the
// reference of the others.
TEST(LocalNetworkReference, AllSolversAgree) {
  set_kelo_language(en);
  struct Case {
    const char* name;
    std::function<void(LocalNetwork&, const std::string&)> build;
    int defect;
  };
  // Each case builds with a given solver name, so one builder serves the reference and every
  // compared solver.
  const Case cases[] = {
      {"plane with orientations", plane, 0},
      {"free square", free_square, 3},
      {"levelling", [](LocalNetwork& n, const std::string& s) { levelling(n, s, 1); }, 0},
      {"thirteen kinds", build_thirteen_kinds, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LocalNetwork reference;
    c.build(reference, "envelope");
    EXPECT_EQ(reference.null_space(), c.defect);
    EXPECT_TRUE(reference.removed_points.empty());
    for (const char* solver : {"gso", "svd", "cholesky"}) {
      SCOPED_TRACE(solver);
      LocalNetwork net;
      c.build(net, solver);
      EXPECT_EQ(net.null_space(), c.defect);
      ASSERT_EQ(net.sum_unknowns(), reference.sum_unknowns());
      // m0 is compared relatively, so the tolerance follows its size; corrections, deviations and
      // residuals use an absolute 1e-8.
      EXPECT_NEAR(net.m_0(), reference.m_0(), 1e-9 * reference.m_0());
      for (int i = 1; i <= net.sum_unknowns(); ++i) {
        EXPECT_NEAR(net.solve()(i), reference.solve()(i), 1e-8) << i;
        EXPECT_NEAR(net.unknown_stdev(i), reference.unknown_stdev(i), 1e-8) << i;
      }
      for (int i = 1; i <= net.sum_observations(); ++i) {
        EXPECT_NEAR(net.residuals()(i), reference.residuals()(i), 1e-8) << i;
        EXPECT_NEAR(net.stdev_obs(i), reference.stdev_obs(i), 1e-8) << i;
        EXPECT_NEAR(net.wcoef_res(i), reference.wcoef_res(i), 1e-8) << i;
      }
    }
  }
}
