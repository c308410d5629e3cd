#include "local/reports/local_network_vexmat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "local/kelo_language.h"
#include "local/observation.h"
#include "tests/local/qdf_test_support.h"
#include "tests/local/reports/results_fixtures.h"
#include "tests/numerics/dense_reference.h"

namespace ZEF_kelo {
namespace {

using dense_reference::Matrix;
using local::LocalNetwork;

std::string example(const char* name) {
  std::ifstream in(std::string(KELO_EXAMPLES_DIR) + "/" + name + ".xml");
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string script(LocalNetwork& net, const std::string& document, const char* solver) {
  qdf_test::read(net, document);
  net.set_algorithm(solver);
  net.remove_inconsistency();
  std::ostringstream out;
  LocalNetworkVexmat(&net).write(out);
  return out.str();
}

// The rows of "NAME = [" ... "];" as numbers, one row per line; the
// continuation " ..." and the row end ";" of C_xx join a row across lines.
Matrix matrix(const std::string& text, const std::string& name) {
  const auto start = text.find("\n" + name + " = [");
  if (start == std::string::npos) {
    ADD_FAILURE() << "no matrix " << name;
    return {};
  }
  std::istringstream lines(text.substr(text.find('\n', start + 1) + 1));
  Matrix rows;
  std::vector<double> row;
  for (std::string line; std::getline(lines, line) && line != "];";) {
    const auto comment = line.find('%');
    if (comment != std::string::npos) line.erase(comment);
    const bool continued = line.find("...") != std::string::npos;
    const bool ended = line.find(';') != std::string::npos;
    std::istringstream values(line.substr(0, std::min(line.find("..."), line.find(';'))));
    for (double v; values >> v;) row.push_back(v);
    if (!continued && (ended || name != "C_xx")) {
      rows.push_back(row);
      row.clear();
    }
  }
  return rows;
}

double scalar(const std::string& text, const std::string& name) {
  const auto at = text.find("\n" + name);
  EXPECT_NE(at, std::string::npos) << name;
  return std::strtod(text.c_str() + text.find('=', at) + 1, nullptr);
}

// A sparse matrix of (row, column, value) triplets as a dense one.
Matrix dense(const Matrix& triplets, std::size_t rows, std::size_t cols) {
  Matrix m(rows, std::vector<double>(cols, 0));
  for (const auto& t : triplets)
    m.at(static_cast<std::size_t>(t.at(0)) - 1).at(static_cast<std::size_t>(t.at(1)) - 1) = t.at(2);
  return m;
}

// The script's own repetition of the adjustment, done here: N = A'PA with
// P = inv(C_ll) (diagonal in these networks), bordered by H for a free
// network; its solution must be the library's, which the script lists.
std::vector<double> resolve(const std::string& text, int unknowns, int observations) {
  const auto u = static_cast<std::size_t>(unknowns), m = static_cast<std::size_t>(observations);
  const Matrix A = dense(matrix(text, "tmp"), m, u);
  const auto c_ll_at = text.find("C_ll = sparse");
  const std::string c_ll_part = text.substr(0, c_ll_at);
  const Matrix C = dense(matrix(c_ll_part.substr(c_ll_part.rfind("\ntmp = [")), "tmp"), m, m);
  std::vector<double> b;
  for (const auto& row : matrix(text, "b")) b.push_back(row.at(0));
  Matrix H;
  std::size_t h_rows = 0;
  const auto h_at = text.find("\nH_rows = ");
  if (h_at != std::string::npos) {
    h_rows = static_cast<std::size_t>(scalar(text, "H_rows"));
    const std::string before = text.substr(0, text.find("\nH = sparse"));
    H = dense(matrix(before.substr(before.rfind("\ntmp = [")), "tmp"), h_rows, u);
  }
  Matrix N(u + h_rows, std::vector<double>(u + h_rows, 0));
  std::vector<double> n(u + h_rows, 0);
  for (std::size_t k = 0; k < m; ++k) {
    EXPECT_EQ(C[k][k] > 0, true);
    for (std::size_t i = 0; i < m; ++i)
      if (i != k) {
        EXPECT_EQ(C[k][i], 0) << "not diagonal";
      }
    const double p = 1 / C[k][k];
    for (std::size_t i = 0; i < u; ++i) {
      n[i] += A[k][i] * p * b.at(k);
      for (std::size_t j = 0; j < u; ++j) N[i][j] += A[k][i] * p * A[k][j];
    }
  }
  for (std::size_t r = 0; r < h_rows; ++r)
    for (std::size_t j = 0; j < u; ++j) N[u + r][j] = N[j][u + r] = H[r][j];
  std::vector<double> x = dense_reference::solve(N, n);
  x.resize(u);
  return x;
}

TEST(LocalNetworkVexmat, GoldenScriptOfALevellingNetwork) {
  local::set_kelo_language(local::en);
  LocalNetwork net;
  // Heights 101 and 102 from 100 (10 m) by three height differences of
  // 1 mm each, 4 mm off round the loop; m0 a priori 1. By hand: A = [1 0;
  // -1 1; 0 1], N = [2 -1; -1 2], Q = [2 1; 1 2] / 3; the heights
  // (2*10 + 13.004) / 3 = 11.001333 and (10 + 2*13.004) / 3 = 12.002667
  // (with 2 h1 - h2 = 10 and -h1 + 2 h2 = 13.004); residuals of 4/3 mm
  // each, so [vv] = 16/3 and m0' = sqrt(16/3) = 2.3094 with one degree of
  // freedom. The cholesky solver gives no project equations.
  const std::string golden = R"(% kelo-local adjustment results for ZEF Vexmat (.m script)
%
% version    1.02
% kelo-local 2.15
%
% http://www.zef-kelo.org/software/vexmat/
% http://www.zef-kelo.org/software/kelo/
%


% General adjustment parameters
%

unknowns        = 2;
observations    = 3;

adjusted_xyz    = 0;
adjusted_xy     = 0;
adjusted_z      = 2;
constrained_xyz = 0;
constrained_xy  = 0;
constrained_z   = 0;
fixed_xyz       = 0;
fixed_xy        = 0;
fixed_z         = 1;

network_defect  = 0;

m_0_apriori     = 1;
m_0_aposteriori = 2.3094;
m_0_used        = 1;
sum_of_squares  = 5.33333;


% Fixed points' ids are stored in a cell array of the size n x 1
%
% Corresponding coordinates are stored in the matrix FixedXYZ, where
% first two columns indicate if xy and/or z are available (1 or 0),
% the following three columns contain x, y and z (or zeros if not
% available)
%

FixedPoints = {
   '100'
};

FixedXYZ = [
   0 1         0.000000        0.000000    10.000000
];

%  Adjustment information is stored in the following matrix objects
%
%  Points       points' ids (cell array of the size n x 1)
%  Indexes      indexes of adjusted coordinates
%  Constrained  indexes of constrained coordinates (a subset of Indexes)
%  XYZ_0        approximate coordinates (zero if not available)
%  XYZ          ajusted coordinates (zero if not available)
%  C_xx         covariance matrix of adjusted coordinates
%  A            project equation matrix, Ax = b
%  b            rhs of ptoject equations
%  C_ll         covatiance matrix of observations
%  P            weight matrix, P = inv(C_ll)
%  H            matrix of constraints equations (Vexmat solution)
%  xyzdiff_mm   size of vector of differences between coordinates
%               from Kelo and Vexmat adjustments (if available)
%

Points = {
   '101'
   '102'
};

Indexes = [
      0    0    1
      0    0    2
];

Constrained = [
      0    0    0
      0    0    0
];

XYZ_0 = [
                   0                  0     11.010000
                   0                  0     12.010000
];

XYZ = [
                   0                  0     11.001333
                   0                  0     12.002667
];

C_xx = [
  6.6666667e-01  3.3333333e-01;
  3.3333333e-01  6.6666667e-01;
];

error('full adjustment output is available only for ''envelope'' algorithm')
)";
  EXPECT_EQ(script(net, results_fixtures::levelling_document(), "cholesky"), golden);
}

// The counts, coordinates and covariance against the network's queries,
// and the adjustment repeated from the written equations.
TEST(LocalNetworkVexmat, PlaneAndFreeNetworksHoldTheNetworksResults) {
  local::set_kelo_language(local::en);
  local::Observation::gons = true;
  for (const char* name : {"plane", "free"}) {
    SCOPED_TRACE(name);
    LocalNetwork net;
    const std::string text = script(net, example(name), "envelope");
    const int u = net.sum_unknowns(), m = net.sum_observations();
    EXPECT_EQ(scalar(text, "unknowns        ="), u);
    EXPECT_EQ(scalar(text, "observations    ="), m);
    EXPECT_EQ(scalar(text, "network_defect  ="), net.null_space());

    const Matrix indexes = matrix(text, "Indexes"), xyz = matrix(text, "XYZ");
    const Vec<>& c = net.solve();
    std::vector<int> order;
    std::size_t k = 0;
    for (const auto& [id, p] : net.points) {
      if (!p.free_xy()) continue;
      ASSERT_LT(k, indexes.size());
      EXPECT_EQ(indexes[k][0], p.index_x());
      EXPECT_EQ(indexes[k][1], p.index_y());
      EXPECT_NEAR(xyz[k][0], p.x() + c(p.index_x()) / 1000, 6e-7);
      EXPECT_NEAR(xyz[k][1], p.y() + c(p.index_y()) / 1000, 6e-7);
      order.push_back(p.index_x());
      order.push_back(p.index_y());
      ++k;
    }
    const Matrix C = matrix(text, "C_xx");
    ASSERT_EQ(C.size(), order.size());
    const double m0 = net.m_0();
    for (std::size_t i = 0; i < order.size(); ++i) {
      ASSERT_EQ(C[i].size(), order.size());
      for (std::size_t j = 0; j < order.size(); ++j) {
        const double expected = m0 * m0 * net.qxx(order[i], order[j]);
        EXPECT_NEAR(C[i][j], expected, 1e-7 * std::abs(expected) + 1e-12);
      }
    }

    // The free network carries the datum conditions of its constrained
    // points; the plane network is fixed.
    const bool free = std::string(name) == "free";
    EXPECT_EQ(text.find("N = [A'*P*A H'; H Z];") != std::string::npos, free);
    EXPECT_EQ(text.find("N = A'*P*A;") != std::string::npos, !free);
    const std::vector<double> x = resolve(text, u, m);
    for (int i = 1; i <= u; ++i)
      EXPECT_NEAR(x.at(static_cast<std::size_t>(i - 1)), c(i), 1e-6) << i;
  }
}

// The network in a frame of the other handedness: only XYZ carries the y
// sign; everything else stays in the frame of the equations.
TEST(LocalNetworkVexmat, MirroredNetworkNegatesOnlyTheAdjustedY) {
  local::set_kelo_language(local::en);
  local::Observation::gons = true;
  results_fixtures::PlaneSettings mirrored;
  mirrored.y_sign = -1;
  mirrored.axes = "nw";
  LocalNetwork twin_net, mirrored_net;
  const std::string twin = script(
      twin_net, results_fixtures::plane_document(results_fixtures::PlaneSettings()), "envelope");
  const std::string mirror =
      script(mirrored_net, results_fixtures::plane_document(mirrored), "envelope");
  ASSERT_EQ(mirrored_net.y_sign(), -1);
  for (const char* name : {"XYZ_0", "XYZ", "FixedXYZ", "Indexes"}) {
    SCOPED_TRACE(name);
    const Matrix t = matrix(twin, name), m = matrix(mirror, name);
    ASSERT_EQ(t.size(), m.size());
    for (std::size_t k = 0; k < t.size(); ++k) {
      ASSERT_EQ(t[k].size(), m[k].size());
      for (std::size_t j = 0; j < t[k].size(); ++j) {
        const bool adjusted_y = std::string(name) == "XYZ" && j == 1;
        EXPECT_NEAR(m[k][j], adjusted_y ? -t[k][j] : t[k][j], 2e-6) << k << ',' << j;
      }
    }
  }
}

TEST(LocalNetworkVexmat, EnvelopePartsOnlyForTheEnvelopeSolver) {
  local::set_kelo_language(local::en);
  local::Observation::gons = true;
  for (const char* solver : {"envelope", "gso", "svd", "cholesky"}) {
    SCOPED_TRACE(solver);
    LocalNetwork net;
    const std::string text = script(net, example("plane"), solver);
    const bool envelope = std::string(solver) == "envelope";
    for (const char* part : {"A = sparse(", "C_ll = sparse(", "\nb = [\n", "P = inv(C_ll);",
                             "xyzdiff_mm = norm(tmp)", "% surf(R);"})
      EXPECT_EQ(text.find(part) != std::string::npos, envelope) << part;
    const std::string error =
        "];\n\nerror('full adjustment output is available only for ''envelope'' algorithm')\n";
    EXPECT_EQ(text.size() >= error.size() &&
                  text.compare(text.size() - error.size(), error.size(), error) == 0,
              !envelope);
  }
}

// One fixed and one constrained point: the datum is their bearing. The
// condition divides by their squared distance, which two points in one
// place do not have: the script stops with its own error there. (A network
// that the library adjusts never has them in one place, as the minimum norm
// over the one constrained point could not fix the rotation; the test moves
// the point there after the adjustment.)
TEST(LocalNetworkVexmat, BearingConditionOfOneFixedAndOneConstrainedPoint) {
  local::set_kelo_language(local::en);
  local::Observation::gons = true;
  LocalNetwork net;
  std::string text = script(net, R"(<kelo-local><network><parameters sigma-act="apriori"/>
<points-observations distance-stdev="2">
<point id="F" x="0" y="0" fix="xy"/><point id="C" x="30" y="40" adj="XY"/>
<point id="P" x="100" y="0" adj="xy"/><point id="Q" x="0" y="100" adj="xy"/>
<point id="R" x="100" y="100" adj="xy"/>
<obs from="F"><distance to="P" val="100"/><distance to="Q" val="100"/></obs>
<obs from="P"><distance to="Q" val="141.42"/><distance to="C" val="80.6"/></obs>
<obs from="R"><distance to="P" val="100"/><distance to="Q" val="100"/><distance to="C" val="92.2"/>
<distance to="F" val="141.42"/></obs>
<obs from="Q"><distance to="C" val="67.1"/></obs>
</points-observations></network></kelo-local>)",
                            "envelope");
  ASSERT_NE(text.find("% We have to handle the special case"), std::string::npos) << text;
  EXPECT_EQ(scalar(text, "H_rows = "), 3);
  // dx = 30, dy = 40 from F, d2 = 2500: H(1, ix) = -40 / 2500 = -0.016,
  // H(1, iy) = 30 / 2500 = 0.012.
  const local::LocalPoint& C = net.points.at("C");
  ASSERT_NEAR(C.x(), 30, 1e-9);
  ASSERT_NEAR(C.y(), 40, 1e-9);
  auto value = [&](int index) {
    const std::string head = "H(1," + std::to_string(index) + ") = ";
    const auto at = text.find(head);
    EXPECT_NE(at, std::string::npos) << head;
    return at == std::string::npos ? NAN : std::strtod(text.c_str() + at + head.size(), nullptr);
  };
  EXPECT_NEAR(value(C.index_x()), -0.016, 1e-15);
  EXPECT_NEAR(value(C.index_y()), 0.012, 1e-15);

  net.points["C"].set_xy(0, 0);
  std::ostringstream out;
  LocalNetworkVexmat(&net).write(out);
  text = out.str();
  EXPECT_NE(text.find("H(1,:) = zeros(1,unknowns);\n\nerror('the fixed and the constrained point "
                      "coincide: no bearing between them')\n"),
            std::string::npos);
  EXPECT_EQ(text.find("H(1," + std::to_string(C.index_x()) + ")"), std::string::npos);
  for (const char* bad : {"inf\n", "nan\n", "inf;", "nan;"})
    EXPECT_EQ(text.find(bad), std::string::npos) << bad;
}

}  // namespace
}  // namespace ZEF_kelo
