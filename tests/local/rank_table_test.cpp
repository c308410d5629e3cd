// A seeded table of generated local networks that holds the rank decisions
// of every solver against the pseudo-inverse of the weighted design matrix
// worked out in the test: free and fixed grids with a short line of
// 0.01 mm to 1 m, turned and with their weights scaled, and grids beside
// one to three points that the observations leave undetermined. Each
// solver gives the defect, the points set aside, the corrections and the
// standard deviations of the reference, or refuses where the kept
// condition is beyond what the normal equations can carry.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <limits>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "local/approx/acord2.h"
#include "tests/data/noisy_networks.h"
#include "tests/local/qdf_test_support.h"
#include "tests/local/rank_networks.h"
#include "tests/local/weighted_design.h"
#include "tests/numerics/pseudo_inverse.h"
#include "tests/numerics/rank_table.h"

namespace {

using namespace ZEF_kelo;
using namespace ZEF_kelo::local;
using dense_reference::Matrix;
using dense_reference::Vector;
using kelo_test::GridKnown;
using kelo_test::NoiseSource;
using kelo_test::NoisyNetwork;

struct Case {
  std::string name;
  std::string document;
};

const char* datum_name(GridKnown known) {
  return known == GridKnown::free ? "free" : known == GridKnown::one_corner ? "corner" : "fixed";
}

// sigma-apr of 10 * 10^(-2.5..2.5): weights scaled by 1e-5 to 1e5.
std::string drawn_sigma_apr(NoiseSource& draw) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", 10 * std::pow(10.0, 5 * draw.uniform() - 2.5));
  return text;
}

// Grids of 3 x 3 and 4 x 4, free (every point in the datum), on three
// corners or on one corner, with E 0.01 mm to 1 m from a point drawn, the
// whole turned by an angle drawn.
std::vector<Case> short_line_cases() {
  const struct {
    const char* name;
    double m;
  } offsets[] = {{"10um", 1e-5}, {"100um", 1e-4}, {"1mm", 1e-3},
                 {"1cm", 1e-2},  {"10cm", 1e-1},  {"1m", 1}};
  std::vector<Case> cases;
  for (std::uint64_t seed = 1; seed <= 6; ++seed)
    for (const auto& offset : offsets)
      for (const GridKnown known :
           {GridKnown::free, GridKnown::three_corners, GridKnown::one_corner}) {
        NoiseSource draw(seed * 7919 + static_cast<std::uint64_t>(known) * 104729 +
                         static_cast<std::uint64_t>(offset.m * 1e6));
        kelo_test::GridShape shape;
        shape.n = 3 + static_cast<int>(draw.next() % 2);
        shape.seed = draw.next();
        shape.known = known;
        kelo_test::ShortLine line;
        const int row = static_cast<int>(draw.next() % static_cast<std::uint64_t>(shape.n - 1));
        const int col = static_cast<int>(draw.next() % static_cast<std::uint64_t>(shape.n - 1));
        line.near = row * shape.n + col;
        line.offset_m = offset.m;
        line.bearing_gon = 400 * draw.uniform();
        line.seed = draw.next();
        const double turn_rad = 2 * NoiseSource::pi * draw.uniform();
        const NoisyNetwork net = kelo_test::turned(
            kelo_test::with_short_line(kelo_test::noisy_grid(shape), shape.n, line), turn_rad);
        const std::string document = kelo_test::with_short_line_deviations(
            net.document(NoisyNetwork::Coordinates::full), line);
        cases.push_back({std::string(datum_name(known)) + "_" + std::to_string(shape.n) + "x" +
                             std::to_string(shape.n) + "_line_" + offset.name + "_seed" +
                             std::to_string(seed),
                         kelo_test::apriori_document(document, drawn_sigma_apr(draw))});
      }
  return cases;
}

// How a grid with a short line is drawn from a seed: its datum, the sizes
// 3 x 3 up to (2 + sizes) x (2 + sizes), the line 10^lowest to
// 10^(lowest + decades) m long, and the name's unit for that length.
struct LineDraw {
  GridKnown known = GridKnown::free;
  int sizes = 6;
  double lowest = -5;
  double decades = 5;
  bool micrometres = false;
};

// A grid with E drawn from a point, size, line and turn all drawn from the
// seed.
Case drawn_line_case(std::uint64_t seed, const LineDraw& how) {
  NoiseSource draw(seed * 2654435761u + static_cast<std::uint64_t>(how.known) * 97 + 13);
  kelo_test::GridShape shape;
  shape.n = 3 + static_cast<int>(draw.next() % static_cast<std::uint64_t>(how.sizes));
  shape.seed = draw.next();
  shape.known = how.known;
  kelo_test::ShortLine line;
  const int row = static_cast<int>(draw.next() % static_cast<std::uint64_t>(shape.n - 1));
  const int col = static_cast<int>(draw.next() % static_cast<std::uint64_t>(shape.n - 1));
  line.near = row * shape.n + col;
  line.offset_m = std::pow(10.0, how.lowest + how.decades * draw.uniform());
  line.bearing_gon = 400 * draw.uniform();
  line.seed = draw.next();
  const double turn_rad = 2 * NoiseSource::pi * draw.uniform();
  const NoisyNetwork net = kelo_test::turned(
      kelo_test::with_short_line(kelo_test::noisy_grid(shape), shape.n, line), turn_rad);
  const std::string document =
      kelo_test::with_short_line_deviations(net.document(NoisyNetwork::Coordinates::full), line);
  const std::string size = std::to_string(shape.n);
  const std::string length = how.micrometres
                                 ? std::to_string(std::lround(line.offset_m * 1e6)) + "um"
                                 : std::to_string(std::lround(line.offset_m * 1000)) + "mm";
  return {std::string(datum_name(how.known)) + "_" + size + "x" + size + "_line_" + length +
              "_drawn" + std::to_string(seed),
          kelo_test::apriori_document(document, drawn_sigma_apr(draw))};
}

// Free grids of 3 x 3 to 8 x 8 with E 0.01 mm to 1 m from a point.
Case drawn_short_line_case(std::uint64_t seed) { return drawn_line_case(seed, LineDraw()); }

// Fixed and one-corner grids of 3 x 3 to 6 x 6 with lines of 0.02 to
// 0.3 mm, at kept conditions of 3e7 to 9e7: the normal equations square
// them to some 1/eps, and their factor's inverse has lost the digits of
// the weakest directions, which the design matrix still holds. Beside
// them grids where it kept enough, and one-corner grids with lines of
// 0.03-0.05 mm at kept conditions above 1e8, where eps cond(N) reaches 3-5
// in the weakest direction and the factor's inverse is per cents off
// beside it too.
std::vector<Case> weak_digit_cases() {
  const struct {
    std::uint64_t seed;
    GridKnown known;
  } draws[] = {{47, GridKnown::three_corners}, {49, GridKnown::three_corners},
               {56, GridKnown::three_corners}, {1, GridKnown::one_corner},
               {5, GridKnown::one_corner},     {13, GridKnown::one_corner},
               {61, GridKnown::one_corner},    {19, GridKnown::one_corner},
               {46, GridKnown::one_corner},    {71, GridKnown::one_corner}};
  std::vector<Case> cases;
  for (const auto& d : draws) {
    LineDraw how;
    how.known = d.known;
    how.sizes = 4;
    how.lowest = -4.7;
    how.decades = 1.2;
    how.micrometres = true;
    cases.push_back(drawn_line_case(d.seed, how));
  }
  return cases;
}

// Seeds that give lines of some 30 cm at kept conditions of 55 and 135,
// where the rounding of the envelope's pivots hid one of the datum's three
// null vectors; and lines of 0.02-0.12 mm at kept conditions of 2e4 to
// 4e5, where the columns of the line's two points outweigh the rest so far
// that no step of the factor leads its proposals to the datum's rotation,
// or the decided null space misses it.
std::vector<Case> drawn_short_line_cases() {
  const std::uint64_t seeds[] = {72, 142, 16, 25, 45, 51, 64, 106, 124, 143};
  std::vector<Case> cases;
  for (const std::uint64_t seed : seeds) cases.push_back(drawn_short_line_case(seed));
  return cases;
}

// The one-corner grids above whose kept conditions pass 1e8.
std::vector<Case> weak_digit_corner_cases() {
  std::vector<Case> cases;
  for (const std::uint64_t seed : {std::uint64_t{19}, std::uint64_t{46}, std::uint64_t{71}}) {
    LineDraw how;
    how.known = GridKnown::one_corner;
    how.sizes = 4;
    how.lowest = -4.7;
    how.decades = 1.2;
    how.micrometres = true;
    cases.push_back(drawn_line_case(seed, how));
  }
  return cases;
}

// Drawn free grids with lines of 0.01-0.04 mm at kept conditions of 3e4 to
// 9e4, where the envelope's first factor drops pivots (1, 4 and 9 of them)
// that the design matrix neither confirms nor refuses.
std::vector<Case> undecided_dependence_cases() {
  return {drawn_short_line_case(64), drawn_short_line_case(87), drawn_short_line_case(132)};
}

// Grids of 3 x 3 and 4 x 4, free or fixed, beside one to three points
// (a direction, a distance, a pair, a pair in a set of its own, or two of
// them) at grid points drawn,
// turned, the weights scaled.
std::vector<Case> undetermined_cases() {
  using kelo_test::Undetermined;
  std::vector<Case> cases;
  for (std::uint64_t seed = 1; seed <= 16; ++seed)
    for (const GridKnown known :
         {GridKnown::free, GridKnown::three_corners, GridKnown::one_corner}) {
      NoiseSource draw(seed * 15485863 + static_cast<std::uint64_t>(known) * 32452843);
      kelo_test::GridShape shape;
      shape.n = 3 + static_cast<int>(draw.next() % 2);
      shape.seed = draw.next();
      shape.known = known;
      NoisyNetwork net = kelo_test::noisy_grid(shape);
      const auto grid_point = [&] {
        return static_cast<int>(draw.next() % static_cast<std::uint64_t>(shape.n * shape.n));
      };
      // One to three points: a pair and what is left as single points, or
      // single points only.
      const int count = 1 + static_cast<int>(seed % 3);
      std::vector<Undetermined> kinds;
      if (count >= 2) {
        const std::uint64_t pick = draw.next() % 3;
        if (pick < 2) kinds.push_back(pick == 0 ? Undetermined::pair : Undetermined::own_set);
      }
      for (int k = kinds.empty() ? 0 : 2; k < count; ++k)
        kinds.push_back(draw.next() % 2 == 0 ? Undetermined::direction : Undetermined::distance);
      std::string name = std::string(datum_name(known)) + "_" + std::to_string(shape.n) + "x" +
                         std::to_string(shape.n);
      int u = 0;
      for (const Undetermined kind : kinds) {
        const int at = grid_point(), at2 = grid_point();
        kelo_test::add_undetermined(net, kind, "U" + std::to_string(++u), at, at2, draw);
        const char* const kind_names[] = {"_direction", "_distance", "_pair", "_ownset"};
        name += kind_names[static_cast<int>(kind)];
      }
      net = kelo_test::turned(net, 2 * NoiseSource::pi * draw.uniform());
      cases.push_back({name + "_seed" + std::to_string(seed),
                       kelo_test::apriori_document(net.document(NoisyNetwork::Coordinates::full),
                                                   drawn_sigma_apr(draw))});
    }
  return cases;
}

void read(LocalNetwork& net, const std::string& document) {
  qdf_test::read(net, document);
  Acord2(net.points, net.observations).execute();
}

std::string key(const LocalNetwork& net, int i) {
  return net.unknown_pointid(i).str() + "/" + net.unknown_type(i);
}

bool is_coordinate(char type) { return type != 'R'; }

// The reference of the document: its weighted design as the network
// linearises it (every observation uncorrelated: weights w), the points
// whose coordinates the null space moves while the datum stays,
// and the pseudo-inverse of what is left when they and their observations
// are gone. The points that the network's revision took out before any
// solver are set aside too.
rank_table::Reference local_reference(const std::string& document) {
  LocalNetwork net;
  read(net, document);
  net.set_algorithm("svd");
  const kelo_test::WeightedDesign d = kelo_test::weighted_design(net);
  const Matrix& Aw = d.Aw;
  const Vector& bw = d.bw;
  const std::vector<bool>& datum = d.datum;
  const std::size_t m = Aw.size(), n = datum.size();

  rank_table::Reference ref;
  for (const PointID& id : net.removed_points) ref.named.insert(id.str());
  const std::vector<bool> moved = dense_reference::moved_by_null_space(Aw, datum);
  for (std::size_t j = 0; j < n; ++j)
    if (moved[j] && is_coordinate(net.unknown_type(static_cast<int>(j) + 1)))
      ref.named.insert(net.unknown_pointid(static_cast<int>(j) + 1).str());

  // Without the points set aside: their columns, the rows that touch them,
  // and an orientation left with no row.
  std::vector<bool> gone_column(n, false), gone_row(m, false);
  for (std::size_t j = 0; j < n; ++j)
    gone_column[j] = ref.named.count(net.unknown_pointid(static_cast<int>(j) + 1).str()) != 0 &&
                     is_coordinate(net.unknown_type(static_cast<int>(j) + 1));
  for (std::size_t i = 0; i < m; ++i)
    for (std::size_t j = 0; j < n; ++j)
      gone_row[i] = gone_row[i] || (gone_column[j] && Aw[i][j] != 0);
  for (std::size_t j = 0; j < n; ++j) {
    bool seen = false;
    for (std::size_t i = 0; i < m; ++i) seen = seen || (!gone_row[i] && Aw[i][j] != 0);
    gone_column[j] = gone_column[j] || !seen;
  }
  std::vector<std::size_t> rows, columns;
  for (std::size_t i = 0; i < m; ++i)
    if (!gone_row[i]) rows.push_back(i);
  for (std::size_t j = 0; j < n; ++j)
    if (!gone_column[j]) columns.push_back(j);
  Matrix Ak = dense_reference::zeros(rows.size(), columns.size());
  Vector bk(rows.size());
  std::vector<bool> datum_kept(columns.size());
  for (std::size_t k = 0; k < columns.size(); ++k) datum_kept[k] = datum[columns[k]];
  for (std::size_t r = 0; r < rows.size(); ++r) {
    bk[r] = bw[rows[r]];
    for (std::size_t k = 0; k < columns.size(); ++k) Ak[r][k] = Aw[rows[r]][columns[k]];
  }

  const dense_reference::PseudoInverse p = dense_reference::pseudo_inverse(Ak, bk, datum_kept);
  ref.defect = p.defect;
  ref.kept_condition = p.kept_condition;
  const double m0 = net.apriori_m_0();
  for (std::size_t k = 0; k < columns.size(); ++k)
    ref.unknowns[key(net, static_cast<int>(columns[k]) + 1)] = {p.x[k], m0 * std::sqrt(p.Q[k][k])};
  return ref;
}

rank_table::Result adjusted(const std::string& document, const char* solver) {
  LocalNetwork net;
  read(net, document);
  net.set_algorithm(solver);
  rank_table::Result r;
  try {
    r.defect = net.null_space();
    const Vec<>& x = net.solve();
    for (int i = 1; i <= net.sum_unknowns(); ++i)
      r.unknowns[key(net, i)] = {x(i), net.unknown_stdev(i)};
  } catch (const std::exception& e) {
    r.refusal = std::string("refused: ") + e.what();
  }
  for (const PointID& id : net.removed_points) r.named.insert(id.str());
  return r;
}

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

std::string case_name(const testing::TestParamInfo<Case>& info) { return info.param.name; }

// Cases that the solvers get wrong today, each with the fault it shows;
// skipped until the fixes land, when this list goes.
const std::map<std::string, const char*>& failing_until_fixed() {
  static const std::map<std::string, const char*> failing = {};
  return failing;
}

class LocalRankTable : public testing::TestWithParam<Case> {};

TEST_P(LocalRankTable, EverySolverGivesThePseudoInverseOrRefuses) {
  set_kelo_language(en);
  const Case& c = GetParam();
  const auto adjusted_naming_svd = [&](const char* solver) {
    rank_table::Result result = adjusted(c.document, solver);
    // A refusal names the solver that decides where this one cannot.
    if (!result.refusal.empty()) {
      EXPECT_NE(result.refusal.find("\"svd\""), std::string::npos) << result.refusal;
    }
    return result;
  };
  rank_table::expect_every_solver_as_reference(
      local_reference(c.document), c.name, {"envelope", "cholesky", "gso", "svd"},
      [](const char* solver) { return std::string(solver); }, adjusted_naming_svd,
      failing_until_fixed());
}

// Where the normal equations leave the dependences undecided, the envelope
// may refuse, naming svd; what it adjusts has the reference's defect and
// points, and never the count of pivots its factor dropped.
class UndecidedDependence : public testing::TestWithParam<Case> {};

TEST_P(UndecidedDependence, TheEnvelopeAdjustsAsTheReferenceOrRefusesNamingSvd) {
  set_kelo_language(en);
  const Case& c = GetParam();
  const rank_table::Result result = adjusted(c.document, "envelope");
  if (!result.refusal.empty()) {
    EXPECT_NE(result.refusal.find("\"svd\""), std::string::npos) << result.refusal;
    EXPECT_TRUE(result.named.empty());
    return;
  }
  rank_table::expect_as_reference(local_reference(c.document), result);
}

// The adjusted observations' standard deviations: a direction over the
// short line has terms of 1/length in its row, which cancel in a' Q a down
// to rounding of the large cofactors of its two points. Held to svd, which
// takes them from the design matrix.
class WeakDigitObservations : public testing::TestWithParam<Case> {};

TEST_P(WeakDigitObservations, TheEnvelopeGivesSvdsStandardDeviations) {
  set_kelo_language(en);
  const Case& c = GetParam();
  const auto standard_deviations = [&](const char* solver) {
    LocalNetwork net;
    read(net, c.document);
    net.set_algorithm(solver);
    net.residuals();
    std::vector<double> sd;
    for (int i = 1; i <= net.sum_observations(); ++i) sd.push_back(net.stdev_obs(i));
    return sd;
  };
  const std::vector<double> svd = standard_deviations("svd");
  const std::vector<double> envelope = standard_deviations("envelope");
  ASSERT_EQ(envelope.size(), svd.size());
  // A standard deviation below the rounding of the largest holds no digits
  // (an observation between two fixed points).
  const double rounding =
      *std::max_element(svd.begin(), svd.end()) * std::sqrt(std::numeric_limits<double>::epsilon());
  for (std::size_t i = 0; i < svd.size(); ++i)
    EXPECT_NEAR(envelope[i], svd[i], 0.01 * svd[i] + rounding) << "observation " << i + 1;
}

INSTANTIATE_TEST_SUITE_P(WeakDigitGrids, WeakDigitObservations,
                         testing::ValuesIn(weak_digit_corner_cases()), case_name);

INSTANTIATE_TEST_SUITE_P(DrawnShortLineGrids, UndecidedDependence,
                         testing::ValuesIn(undecided_dependence_cases()), case_name);

INSTANTIATE_TEST_SUITE_P(ShortLineGrids, LocalRankTable, testing::ValuesIn(short_line_cases()),
                         case_name);
INSTANTIATE_TEST_SUITE_P(UndeterminedBesideGrids, LocalRankTable,
                         testing::ValuesIn(undetermined_cases()), case_name);
INSTANTIATE_TEST_SUITE_P(DrawnShortLineGrids, LocalRankTable,
                         testing::ValuesIn(drawn_short_line_cases()), case_name);
INSTANTIATE_TEST_SUITE_P(WeakDigitGrids, LocalRankTable, testing::ValuesIn(weak_digit_cases()),
                         case_name);

}  // namespace
