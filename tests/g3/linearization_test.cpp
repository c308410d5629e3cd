// Each observation kind's row of the project equations against central
// differences of its observation equation, written out here from the
// geometry: coefficients in mm per mm (cc per mm for angles), right-hand
// sides in mm or cc.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "g3/model.h"
#include "g3_fixtures.h"
#include "numerics/geodesy/angle_units.h"

namespace ZEF_kelo {
namespace {

using g3_test::add_cluster;
using g3_test::from_to;

constexpr double deg = units::pi / 180;
constexpr double cc = 1 / units::cc_per_rad;  // one cc in radians

E_3 operator+(E_3 a, const E_3& b) { return a += b; }
E_3 operator-(E_3 a, const E_3& b) { return a -= b; }
E_3 operator*(double f, E_3 a) { return a *= f; }
double norm(const E_3& a) { return std::sqrt(a.dot(a)); }

// North, east and up of latitude b and longitude l in geocentric axes.
struct Frame {
  E_3 n, e, u;
};
Frame frame_at(double b, double l) {
  return {E_3(-std::sin(b) * std::cos(l), -std::sin(b) * std::sin(l), std::cos(b)),
          E_3(-std::sin(l), std::cos(l), 0),
          E_3(std::cos(b) * std::cos(l), std::cos(b) * std::sin(l), std::sin(b))};
}

// Ellipsoidal height on WGS84 by fixed-point iteration of the latitude.
double ellipsoidal_height(const E_3& x) {
  const double a = 6378137.0, f = 1 / 298.257223563, e2 = f * (2 - f);
  const double p = std::hypot(x.x, x.y);
  double b = std::atan2(x.z, p * (1 - e2)), h = 0;
  for (int i = 0; i < 20; ++i) {
    const double n = a / std::sqrt(1 - e2 * std::sin(b) * std::sin(b));
    h = p / std::cos(b) - n;
    b = std::atan2(x.z, p * (1 - e2 * n / (n + h)));
  }
  return h;
}

double one_turn(double a) {
  a = std::fmod(a, units::two_pi);
  return a < 0 ? a + units::two_pi : a;
}

// Positions of the points F, A, B; frames stay where the points were given,
// as the model moves its points along fixed local axes.
struct Geometry {
  std::map<std::string, E_3> at;
  std::map<std::string, Frame> frame;
  E_3 raised(const std::string& p, double dh) const { return at.at(p) + dh * frame.at(p).u; }
  double bearing(const E_3& v) const {
    return std::atan2(frame.at("F").e.dot(v), frame.at("F").n.dot(v));
  }
};

constexpr double geoid = 40.0;
constexpr double from_dh = 1.5, to_dh = 1.8, right_dh = 0.7;

// One kind: the observation (values set from the equation plus an offset)
// and its equation, lengths in metres and angles in radians.
struct Kind {
  const char* name;
  bool angular;
  std::function<std::vector<double>(const Geometry&)> equation;
  std::function<std::unique_ptr<g3::Observation>(const std::vector<double>&)> make;
};

std::vector<Kind> kinds() {
  const auto sight = [](const Geometry& g) {
    return g.raised("A", to_dh) - g.raised("F", from_dh);
  };
  const auto with_dh = [](auto o) {
    o->from_dh = from_dh, o->to_dh = to_dh;
    return o;
  };
  return {
      {"distance", false, [=](const Geometry& g) { return std::vector<double>{norm(sight(g))}; },
       [=](const std::vector<double>& v) {
         return with_dh(from_to<g3::Distance>("F", "A", v[0]));
       }},
      {"vector", false,
       [=](const Geometry& g) {
         const E_3 d = sight(g);
         return std::vector<double>{d.x, d.y, d.z};
       },
       [=](const std::vector<double>& v) {
         return with_dh(g3_test::vector("F", "A", v[0], v[1], v[2]));
       }},
      {"xyz", false,
       [](const Geometry& g) {
         const E_3 p = g.at.at("A");
         return std::vector<double>{p.x, p.y, p.z};
       },
       [](const std::vector<double>& v) { return g3_test::xyz("A", v[0], v[1], v[2]); }},
      {"height", false,
       [](const Geometry& g) {
         return std::vector<double>{ellipsoidal_height(g.at.at("A")) - geoid};
       },
       [](const std::vector<double>& v) { return g3_test::height("A", v[0]); }},
      {"height difference", false,
       [](const Geometry& g) {
         return std::vector<double>{ellipsoidal_height(g.at.at("A")) -
                                    ellipsoidal_height(g.at.at("F"))};
       },
       [](const std::vector<double>& v) { return from_to<g3::HeightDiff>("F", "A", v[0]); }},
      {"zenith angle", true,
       [=](const Geometry& g) {
         const E_3 d = sight(g);
         return std::vector<double>{std::acos(g.frame.at("F").u.dot(d) / norm(d))};
       },
       [=](const std::vector<double>& v) {
         return with_dh(from_to<g3::ZenithAngle>("F", "A", v[0]));
       }},
      {"azimuth", true, [=](const Geometry& g) { return std::vector<double>{g.bearing(sight(g))}; },
       [=](const std::vector<double>& v) { return with_dh(from_to<g3::Azimuth>("F", "A", v[0])); }},
      // Clockwise from the left target A to the right target B.
      {"angle", true,
       [=](const Geometry& g) {
         const E_3 stand = g.raised("F", from_dh);
         return std::vector<double>{one_turn(g.bearing(g.raised("B", right_dh) - stand) -
                                             g.bearing(g.raised("A", to_dh) - stand))};
       },
       [=](const std::vector<double>& v) {
         auto a = g3_test::angle("F", "A", "B", v[0]);
         a->from_dh = from_dh, a->left_dh = to_dh, a->right_dh = right_dh;
         return a;
       }},
  };
}

struct Place {
  const char* name;
  double b_deg, l_deg;
  E_3 a_neu, b_neu;  // the targets from F, metres in F's horizon
};

// Angles A -> B clockwise: 141.4 deg; 218.6 deg (above 200 gon); 97.6 deg;
// 3e-6 rad short of a full turn, where the observed value wraps to 0.
const Place places[] = {
    {"central europe", 50, 15, E_3(300, 400, 10), E_3(-200, -50, -5)},
    {"above 200 gon", 50, 15, E_3(-200, -50, -5), E_3(300, 400, 10)},
    {"southern", -33.9, 151.2, E_3(-0.5, -700, 30), E_3(150, 20, -2)},
    {"near a full turn", 10, -60, E_3(1000, 0.002, 3), E_3(1000, -0.001, -4)},
};

TEST(G3Linearization, EachKindAgreesWithDifferencesOfItsEquation) {
  constexpr double step = 0.01;  // metres
  for (const Place& place : places) {
    for (const Kind& kind : kinds()) {
      SCOPED_TRACE(std::string(place.name) + ", " + kind.name);
      g3::Model m;
      g3::Point* f = m.get_point("F");
      f->set_blh(place.b_deg * deg, place.l_deg * deg, 200);
      f->set_xyz(f->X(), f->Y(), f->Z());  // angles need X, Y, Z given
      Geometry g;
      g.frame["F"] = frame_at(f->B(), f->L());
      g.at["F"] = E_3(f->X(), f->Y(), f->Z());
      for (const char* name : {"A", "B"}) {
        const E_3 neu = name[0] == 'A' ? place.a_neu : place.b_neu;
        const Frame& ff = g.frame["F"];
        const E_3 p = g.at["F"] + neu.x * ff.n + neu.y * ff.e + neu.z * ff.u;
        g3::Point* t = m.get_point(name);
        t->set_xyz(p.x, p.y, p.z);
        g.at[name] = p;
        g.frame[name] = frame_at(t->B(), t->L());
      }
      for (const char* name : {"F", "A", "B"}) {
        m.points->find(name)->set_free_position();
        m.points->find(name)->set_geoid(geoid);
      }

      // Observed: computed plus 2 mm, or 5 cc brought into one turn.
      const std::vector<double> computed = kind.equation(g);
      std::vector<double> observed = computed;
      for (double& v : observed) v = kind.angular ? one_turn(v + 5 * cc) : v + 0.002;
      add_cluster(m, {}, 1.0);
      m.obs.clusters[0]->observation_list.push_back(kind.make(observed));
      m.obs.clusters[0]->covariance_matrix.reset(static_cast<int>(observed.size()), 0);
      m.obs.clusters[0]->covariance_matrix.set_all(1);
      m.obs.clusters[0]->update();
      m.update_linearization();

      const SparseMatrix<>& a = *m.adj_input()->mat();
      const Vec<>& rhs = m.adj_input()->rhs();
      ASSERT_EQ(a.rows(), static_cast<int>(observed.size()));
      EXPECT_LE(a.nonzeroes(), m.dm_nonzeros);
      const double scale = kind.angular ? units::cc_per_rad / 1000 : 1;  // per metre to per mm
      for (int row = 1; row <= a.rows(); ++row) {
        EXPECT_NEAR(rhs(row), kind.angular ? 5 : 2, 1e-5) << "row " << row;
        for (const char* name : {"F", "A", "B"}) {
          const g3::Point* p = m.points->find(name);
          const g3::Parameter* neu[3] = {&p->N, &p->E, &p->U};
          const E_3 axes[3] = {g.frame[name].n, g.frame[name].e, g.frame[name].u};
          for (int k = 0; k < 3; ++k) {
            Geometry plus = g, minus = g;
            plus.at[name] += step * axes[k];
            minus.at[name] -= step * axes[k];
            const double up = kind.equation(plus)[static_cast<std::size_t>(row - 1)];
            const double down = kind.equation(minus)[static_cast<std::size_t>(row - 1)];
            const double diff = kind.angular ? std::remainder(up - down, units::two_pi) : up - down;
            const double expected = diff / (2 * step) * scale;
            double got = 0;
            const int* column = a.ibegin(row);
            for (const double* v = a.begin(row); v != a.end(row); ++v, ++column)
              if (*column == static_cast<int>(neu[k]->index())) got += *v;
            EXPECT_NEAR(got, expected, 1e-5 * std::max(1.0, std::abs(expected)))
                << "row " << row << ", " << name << " axis " << k;
          }
        }
      }
    }
  }
}

TEST(G3Linearization, ObservationsThatCannotBeLinearisedLeaveAtTheRevision) {
  g3::Model m;
  g3::Point* f = m.get_point("F");
  f->set_blh(45 * deg, 10 * deg, 100);
  f->set_xyz(f->X(), f->Y(), f->Z());
  const Frame ff = frame_at(f->B(), f->L());
  const E_3 above = E_3(f->X(), f->Y(), f->Z()) + 10.0 * ff.u;
  const E_3 aside = E_3(f->X(), f->Y(), f->Z()) + 300.0 * ff.n;
  m.get_point("T")->set_xyz(above.x, above.y, above.z);  // on F's vertical line
  m.get_point("S")->set_xyz(aside.x, aside.y, aside.z);
  m.get_point("G")->set_blh(45.01 * deg, 10 * deg, 100);  // no X, Y, Z given
  for (const char* name : {"F", "T", "S", "G"}) m.points->find(name)->set_free_position();
  f->set_geoid(40);

  add_cluster(m, 1.0, from_to<g3::Azimuth>("F", "T", 0), from_to<g3::ZenithAngle>("F", "T", 0),
              g3_test::angle("F", "T", "S", 1), g3_test::height("T", 50),
              g3_test::angle("G", "F", "S", 1), from_to<g3::Distance>("F", "T", 10),
              from_to<g3::Distance>("F", "G", 1111.9));
  m.update_linearization();

  const auto& list = m.obs.clusters[0]->observation_list;
  // Azimuth, zenith angle and angle toward the vertical line: listed with
  // their reason; the height of T lacks a geoid undulation; the angle at G
  // lacks geocentric coordinates. The distances stay.
  const bool active[7] = {false, false, false, false, false, true, true};
  for (std::size_t i = 0; i < 7; ++i) EXPECT_EQ(list[i]->active(), active[i]) << i;
  ASSERT_EQ(m.rejected_obs.size(), 3u);
  std::size_t i = 0;
  for (const g3::Model::Rejected& r : m.rejected_obs) {
    EXPECT_EQ(r.criterion, g3::Model::Rejected::no_horizontal_distance);
    EXPECT_EQ(r.observation, list[i++].get());
  }
  EXPECT_EQ(m.dm_rows, 2);

  // Each is listed with its own reason; the angle at G for G's B, L, H,
  // though G has a position.
  using Why = g3::SetAsideReason;
  const Why reasons[5] = {Why::vertical, Why::vertical, Why::vertical, Why::no_geoid,
                          Why::angle_blh};
  ASSERT_EQ(m.set_aside_obs.size(), 5u);
  for (std::size_t k = 0; k < 5; ++k) {
    EXPECT_EQ(m.set_aside_obs[k].observation, list[k].get()) << k;
    EXPECT_EQ(m.set_aside_obs[k].reason, reasons[k]) << k;
  }
}

// A distance takes its row's direction from the line between its points:
// between points at one position (or closer than the rounding of geocentric
// coordinates allows a direction, 1e-6 m) it would be a row of zeros that
// only adds its value to the residuals. It is set aside with its reason, as
// a zenith angle along the vertical is; a line of a millimetre stays.
TEST(G3Linearization, ADistanceBetweenPointsAtOnePositionIsSetAside) {
  g3::Model m;
  const double z[] = {4850000, 4850000, 4850000 + 2e-7, 4850000 + 1e-3, 4850100};
  const char* const names[] = {"P", "Q", "Q2", "Q3", "R"};
  for (std::size_t k = 0; k < 5; ++k) {
    m.get_point(names[k])->set_xyz(4000000, 1000000, z[k]);
    m.get_point(names[k])->set_free_position();
  }
  add_cluster(m, 1.0, from_to<g3::Distance>("P", "Q", 0.5), from_to<g3::Distance>("P", "R", 100),
              from_to<g3::Distance>("Q2", "P", 0.5), from_to<g3::Distance>("P", "Q3", 0.001));
  m.update_linearization();

  const auto& list = m.obs.clusters[0]->observation_list;
  const bool active[4] = {false, true, false, true};
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(list[i]->active(), active[i]) << i;
  ASSERT_EQ(m.set_aside_obs.size(), 2u);
  for (std::size_t k = 0; k < 2; ++k) {
    EXPECT_EQ(m.set_aside_obs[k].observation, list[2 * k].get()) << k;
    EXPECT_EQ(m.set_aside_obs[k].reason, g3::SetAsideReason::one_position) << k;
  }
  EXPECT_STREQ(g3::set_aside_text(g3::SetAsideReason::one_position),
               "its points lie at one position: the line between them has no direction");
  EXPECT_TRUE(m.rejected_obs.empty());  // no absolute term was computed
  EXPECT_EQ(m.dm_rows, 2);
  // The rows that stay have their derivatives: +-1 along geocentric Z.
  const SparseMatrix<>& a = *m.adj_input()->mat();
  for (int row = 1; row <= 2; ++row) {
    double sum_of_squares = 0;
    for (const double* v = a.begin(row); v != a.end(row); ++v) sum_of_squares += *v * *v;
    EXPECT_NEAR(sum_of_squares, 2.0, 1e-12) << row;
  }
}

}  // namespace
}  // namespace ZEF_kelo
