#include "local/reports/local_network_xml.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

#include "local/kelo_language.h"
#include "local/observation.h"
#include "local/observation_kinds.h"
#include "local/reports/local_network_adjustment_results.h"
#include "numerics/text/base_parser.h"
#include "numerics/core/version.h"
#include "tests/local/qdf_test_support.h"
#include "tests/local/reports/read_results.h"
#include "tests/local/reports/results_fixtures.h"

namespace ZEF_kelo {
namespace {

using namespace results_fixtures;
using local::LocalNetwork;
using Record = LocalNetworkAdjustmentResults;

// Any element, any text: only the XML parser's own checks apply.
class WellFormed : public BaseParser<Exception::parser> {
 public:
  int characterDataHandler(const char*, int) override { return 0; }
  int startElement(const char*, const char**) override { return 0; }
  int endElement(const char*) override { return 0; }
};

void expect_well_formed(const std::string& document) {
  WellFormed parser;
  try {
    parser.xml_parse(document.data(), static_cast<int>(document.size()), 1);
  } catch (const Exception::parser& e) {
    ADD_FAILURE() << "not well-formed at line " << e.line << ": " << e.what();
  }
}

// Reads the input document, lets the network take its internal frame as a
// host does, and writes the results document.
std::string results_of(LocalNetwork& net, const std::string& input, const char* solver) {
  qdf_test::read(net, input);
  if (solver != nullptr) net.set_algorithm(solver);
  net.remove_inconsistency();
  std::ostringstream out;
  LocalNetworkXML(&net).write(out);
  return out.str();
}

Record read_back(const std::string& document) {
  expect_well_formed(document);
  Record r;
  test_reports::read(r, document);
  return r;
}

// The element name of each kind, as the results document names it.
std::string element_of(const local::Observation* obs) {
  using namespace local;
  const auto& t = typeid(*obs);
  const std::pair<const std::type_info*, const char*> names[] = {
      {&typeid(Distance), "distance"},
      {&typeid(Direction), "direction"},
      {&typeid(Angle), "angle"},
      {&typeid(H_Diff), "height-diff"},
      {&typeid(S_Distance), "slope-distance"},
      {&typeid(Z_Angle), "zenith-angle"},
      {&typeid(X), "coordinate-x"},
      {&typeid(Y), "coordinate-y"},
      {&typeid(Z), "coordinate-z"},
      {&typeid(Xdiff), "dx"},
      {&typeid(Ydiff), "dy"},
      {&typeid(Zdiff), "dz"},
      {&typeid(Azimuth), "azimuth"}};
  for (const auto& n : names)
    if (*n.first == t) return n.second;
  return "?";
}

// Difference of two angles in gons, the shorter way round the circle.
double gon_difference(double a, double b) { return std::remainder(a - b, 400.0); }

// Rows of the covariance band that the document writes with the network's y
// sign: the y of each adjusted point and every orientation.
std::vector<bool> mirrored_rows(const Record& r) {
  std::vector<bool> rows(static_cast<std::size_t>(r.cov.dim()) + 1, false);
  for (const auto& p : r.adjusted)
    if (p.indy > 0) rows[static_cast<std::size_t>(p.indy)] = true;
  for (const auto& o : r.orientations) rows[static_cast<std::size_t>(o.index)] = true;
  return rows;
}

struct Counts {
  std::vector<int> coordinates;  // adjusted, constrained, fixed: xyz, xy, z each
  std::vector<int>
      observations;  // distances, directions, angles, xyz, h, z-angles, s, vectors, azimuths
};

std::vector<int> coordinate_counts(const Record& r) {
  const auto& c = r.coordinates_summary;
  return {c.adjusted.xyz,  c.adjusted.xy, c.adjusted.z, c.constrained.xyz, c.constrained.xy,
          c.constrained.z, c.fixed.xyz,   c.fixed.xy,   c.fixed.z};
}

std::vector<int> observation_counts(const Record& r) {
  const auto& o = r.observations_summary;
  return {o.distances, o.directions, o.angles,  o.xyz_coords, o.h_diffs,
          o.z_angles,  o.s_dists,    o.vectors, o.azimuths};
}

void expect_record_matches_network(const Record& r, LocalNetwork& net) {
  const double s = net.y_sign();
  EXPECT_EQ(r.description, net.description);
  const auto& g = r.network_general_parameters;
  EXPECT_EQ(g.version, ZEF_kelo_version());
  EXPECT_EQ(g.algorithm, net.algorithm());
  EXPECT_EQ(g.compiler, ZEF_kelo_compiler());

  const auto& pe = r.project_equations;
  EXPECT_EQ(pe.equations, net.sum_observations());
  EXPECT_EQ(pe.unknowns, net.sum_unknowns());
  EXPECT_EQ(pe.degrees_of_freedom, net.degrees_of_freedom());
  EXPECT_EQ(pe.defect, net.null_space());
  EXPECT_NEAR(pe.sum_of_squares, net.trans_VWV(), 1e-7 * net.trans_VWV());
  EXPECT_EQ(pe.connected_network, net.connected_network());

  const auto& sd = r.standard_deviation;
  EXPECT_EQ(sd.apriori, net.apriori_m_0());
  EXPECT_NEAR(sd.aposteriori, net.m_0_aposteriori_value(), 1e-7 * net.m_0_aposteriori_value());
  EXPECT_EQ(sd.using_aposteriori, net.m_0_aposteriori());
  EXPECT_NEAR(sd.probability, net.conf_pr(), 5e-4);
  EXPECT_NEAR(sd.confidence_scale, net.conf_int_coef(), 1e-7 * net.conf_int_coef());
  // The m0 test against the chi-square tables (P = 0.95): quantiles at
  // 0.025 and 0.975 of 0.000982069 and 5.023886 for 1 degree of freedom,
  // 3.815748 and 21.920049 for 11; the bounds are sqrt(quantile / f).
  const struct {
    int f;
    double q_lower, q_upper;
  } chi2[] = {{1, 0.000982069, 5.023886}, {11, 3.815748, 21.920049}};
  bool tabled = false;
  for (const auto& t : chi2) {
    if (t.f != net.degrees_of_freedom()) continue;
    tabled = true;
    ASSERT_EQ(net.conf_pr(), 0.95);
    const double lower = std::sqrt(t.q_lower / t.f), upper = std::sqrt(t.q_upper / t.f);
    const double ratio = net.m_0_aposteriori_value() / net.apriori_m_0();
    EXPECT_NEAR(sd.ratio, ratio, 5e-4);
    EXPECT_NEAR(sd.lower, lower, 5e-4);
    EXPECT_NEAR(sd.upper, upper, 5e-4);
    EXPECT_EQ(sd.passed, lower < ratio && ratio < upper);
  }
  EXPECT_TRUE(tabled) << net.degrees_of_freedom();

  const Vec<>& u = net.solve();
  for (const auto* list : {&r.fixed, &r.approximate, &r.adjusted}) {
    const bool adjusted = list == &r.adjusted;
    for (const auto& rp : *list) {
      SCOPED_TRACE(rp.id);
      const auto found = net.points.find(local::PointID(rp.id));
      ASSERT_NE(found, net.points.end());
      const local::LocalPoint& p = found->second;
      const auto move = [&](int index) { return adjusted && index > 0 ? u(index) / 1000 : 0; };
      if (rp.hxy) {
        EXPECT_NEAR(rp.x, p.x() + move(p.index_x()), 1e-9);
        EXPECT_NEAR(rp.y, s * (p.y() + move(p.index_y())), 1e-9);
        EXPECT_EQ(rp.cxy, p.constrained_xy());
      }
      if (rp.hz) {
        EXPECT_NEAR(rp.z, p.z() + move(p.index_z()), 1e-9);
      }
      if (adjusted) {
        EXPECT_EQ(r.original_index[static_cast<std::size_t>(rp.indx)], rp.hxy ? p.index_x() : -1);
        EXPECT_EQ(r.original_index[static_cast<std::size_t>(rp.indz)], rp.hz ? p.index_z() : -1);
      }
    }
  }

  for (const auto& o : r.orientations) {
    const int i = r.original_index[static_cast<std::size_t>(o.index)];
    ASSERT_EQ(net.unknown_type(i), 'R');
    EXPECT_EQ(o.id, net.unknown_pointid(i).str());
    const double approx = s * net.unknown_standpoint(i)->orientation() * 200 / PI;
    EXPECT_NEAR(gon_difference(o.approx, approx), 0, 1e-6);
    EXPECT_NEAR(gon_difference(o.adj, approx + s * u(i) / 10000), 0, 1e-6);
    EXPECT_TRUE(o.adj >= 0 && o.adj < 400);
  }

  ASSERT_EQ(r.cov.dim(), net.sum_unknowns());
  const std::vector<bool> mirrored = mirrored_rows(r);
  const double m0 = net.m_0();
  for (int i = 1; i <= r.cov.dim(); ++i)
    for (int j = i; j <= std::min(r.cov.dim(), i + r.cov.bandWidth()); ++j) {
      const int oi = r.original_index[static_cast<std::size_t>(i)];
      const int oj = r.original_index[static_cast<std::size_t>(j)];
      const double sign = (mirrored[static_cast<std::size_t>(i)] ? s : 1) *
                          (mirrored[static_cast<std::size_t>(j)] ? s : 1);
      const double expected = sign * m0 * m0 * net.qxx(oi, oj);
      EXPECT_NEAR(r.cov(i, j), expected, 1e-6 * std::abs(expected) + 1e-12) << i << ',' << j;
    }

  ASSERT_EQ(static_cast<int>(r.obslist.size()), net.sum_observations());
  const double angle_factor = net.gons() ? 1 : 0.324;
  for (int i = 1; i <= net.sum_observations(); ++i) {
    SCOPED_TRACE(i);
    const auto& o = r.obslist[static_cast<std::size_t>(i - 1)];
    const local::Observation* obs = net.ptr_obs(i);
    const double v = net.residuals()(i);
    EXPECT_EQ(o.xml_tag, element_of(obs));
    EXPECT_EQ(o.from, obs->from().str());
    const bool is_angle = o.xml_tag == "angle";
    const bool point = o.xml_tag.compare(0, 11, "coordinate-") == 0;
    EXPECT_EQ(o.to, is_angle || point ? "" : obs->to().str());
    if (is_angle) {
      EXPECT_EQ(o.right, static_cast<const local::Angle*>(obs)->fs().str());
    }
    if (obs->angular()) {
      EXPECT_NEAR(o.obs, obs->value() * 200 / PI, 1e-12);
      EXPECT_NEAR(gon_difference(o.adj, o.obs), v / 10000, 1e-12);
    } else {
      const double sign = o.xml_tag == "coordinate-y" || o.xml_tag == "dy" ? s : 1;
      EXPECT_NEAR(o.obs, sign * obs->value(), 1e-12);
      EXPECT_NEAR(o.adj - o.obs, sign * v / 1000, 1e-12);
    }
    // Every angle of a network in degrees, the azimuth too, in arc seconds.
    EXPECT_NEAR(o.stdev, net.stdev_obs(i) * (obs->angular() ? angle_factor : 1), 1e-12);
    EXPECT_NEAR(o.qrr, net.wcoef_res(i), 5e-4);
    EXPECT_NEAR(o.f, net.obs_control(i), 5e-4);
    EXPECT_NEAR(o.std_residual, o.f >= 0.1 ? std::abs(net.studentized_residual(i)) : 0, 5e-4);
  }
}

TEST(ResultsWriter, RoundTripAgreesWithTheNetworksQueries) {
  local::set_kelo_language(local::en);
  PlaneSettings degrees;
  degrees.y_sign = -1;  // axes nw against clockwise angles: the network's y sign is -1
  degrees.axes = "nw";
  degrees.parameters = " angles=\"360\" latitude=\"50\" ellipsoid=\"bessel\"";
  degrees.network_attributes = " epoch=\"2021.25\"";
  Names hostile;
  hostile.a = "A&amp;1";
  hostile.b = "B&quot;2";
  hostile.p = "P&lt;3&gt;";
  hostile.description = "Net &lt;1&gt; &amp; &quot;q&quot;";

  const std::vector<int> plane_coordinates = {1, 0, 0, 0, 0, 0, 1, 2, 0};
  const std::vector<int> plane_observations = {2, 3, 1, 2, 1, 1, 1, 1, 1};
  struct Case {
    const char* name;
    std::string input;
    const char* solver;
    Counts counts;
    std::vector<std::string> texts;  // axes-xy, angles, epoch, latitude, ellipsoid
  } cases[] = {
      {"plane with orientations",
       plane_document(PlaneSettings()),
       "envelope",
       {plane_coordinates, plane_observations},
       {"ne", "left-handed", "", "", ""}},
      {"levelling only",
       levelling_document(),
       "cholesky",
       {{0, 0, 2, 0, 0, 0, 0, 0, 1}, {0, 0, 0, 0, 3, 0, 0, 0, 0}},
       {"ne", "left-handed", "", "", ""}},
      // latitude 50 gon; the epoch with seven decimals
      {"degrees, y sign -1",
       plane_document(degrees),
       "svd",
       {plane_coordinates, plane_observations},
       {"nw", "left-handed", "2021.2500000", "50.0000000", "bessel"}},
      {"identifiers with <, &, \"",
       plane_document(PlaneSettings(), hostile),
       "gso",
       {plane_coordinates, plane_observations},
       {"ne", "left-handed", "", "", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    local::Observation::gons = true;
    LocalNetwork net;
    const Record r = read_back(results_of(net, c.input, c.solver));
    EXPECT_EQ(coordinate_counts(r), c.counts.coordinates);
    EXPECT_EQ(observation_counts(r), c.counts.observations);
    const auto& g = r.network_general_parameters;
    EXPECT_EQ((std::vector<std::string>{g.axes_xy, g.angles, g.epoch, g.latitude, g.ellipsoid}),
              c.texts);
    expect_record_matches_network(r, net);
  }
}

TEST(ResultsWriter, EscapedTextsReadBackUnchanged) {
  local::set_kelo_language(local::en);
  local::Observation::gons = true;
  Names hostile;
  hostile.a = "A&amp;1";
  hostile.p = "P&lt;3&gt;";
  hostile.description = "Net &lt;1&gt; &amp; &quot;q&quot;";
  LocalNetwork net;
  const std::string document =
      results_of(net, plane_document(PlaneSettings(), hostile), "envelope");
  EXPECT_NE(document.find("<description>Net &lt;1&gt; &amp; \"q\"</description>"),
            std::string::npos);
  EXPECT_NE(document.find("<distance extern=\"tape &lt;7&gt; &amp; &quot;x&quot;\">"),
            std::string::npos);
  const Record r = read_back(document);
  EXPECT_EQ(r.description, "Net <1> & \"q\"");
  ASSERT_FALSE(r.adjusted.empty());
  EXPECT_EQ(r.adjusted[0].id, "P<3>");
  ASSERT_FALSE(r.obslist.empty());
  EXPECT_EQ(r.obslist[0].from, "A&1");
}

// The mirrored network holds every y, observed y and dy with the other sign
// in a frame of the other handedness: the same network. Its document must
// be the twin's with y, dy and orientations negated, and so every covariance
// of a y or an orientation with an unknown of the other group negated too.
TEST(ResultsWriter, MirroredNetworkWritesItsTwinWithTheSignsOfItsFrame) {
  local::set_kelo_language(local::en);
  local::Observation::gons = true;
  PlaneSettings mirrored;
  mirrored.y_sign = -1;
  mirrored.axes = "nw";
  for (const char* solver : {"envelope", "cholesky"}) {
    SCOPED_TRACE(solver);
    LocalNetwork twin_net, mirrored_net;
    const Record t = read_back(results_of(twin_net, plane_document(PlaneSettings()), solver));
    const Record m = read_back(results_of(mirrored_net, plane_document(mirrored), solver));
    ASSERT_EQ(mirrored_net.y_sign(), -1);

    ASSERT_EQ(m.adjusted.size(), t.adjusted.size());
    for (std::size_t k = 0; k < t.adjusted.size(); ++k) {
      EXPECT_NEAR(m.adjusted[k].x, t.adjusted[k].x, 1e-9);
      EXPECT_NEAR(m.adjusted[k].y, -t.adjusted[k].y, 1e-9);
      EXPECT_NEAR(m.adjusted[k].z, t.adjusted[k].z, 1e-9);
    }
    ASSERT_EQ(m.fixed.size(), t.fixed.size());
    for (std::size_t k = 0; k < t.fixed.size(); ++k) EXPECT_EQ(m.fixed[k].y, -t.fixed[k].y);
    ASSERT_EQ(m.orientations.size(), 1u);
    EXPECT_NEAR(gon_difference(m.orientations[0].adj, -t.orientations[0].adj), 0, 2e-6);

    ASSERT_EQ(m.cov.dim(), t.cov.dim());
    ASSERT_EQ(m.original_index, t.original_index);
    const std::vector<bool> flips = mirrored_rows(t);
    int negated = 0;
    for (int i = 1; i <= t.cov.dim(); ++i)
      for (int j = i; j <= t.cov.dim(); ++j) {
        const bool one_mirrored =
            flips[static_cast<std::size_t>(i)] != flips[static_cast<std::size_t>(j)];
        const double expected = one_mirrored ? -t.cov(i, j) : t.cov(i, j);
        EXPECT_NEAR(m.cov(i, j), expected, 1e-6 * std::abs(expected) + 1e-12) << i << ',' << j;
        if (one_mirrored && std::abs(expected) > 1e-3) ++negated;
      }
    EXPECT_GT(negated, 0) << "the network must correlate y with x or z";

    ASSERT_EQ(m.obslist.size(), t.obslist.size());
    for (std::size_t k = 0; k < t.obslist.size(); ++k) {
      const auto &a = m.obslist[k], &b = t.obslist[k];
      const double sign = b.xml_tag == "coordinate-y" || b.xml_tag == "dy" ? -1 : 1;
      EXPECT_EQ(a.xml_tag, b.xml_tag);
      EXPECT_NEAR(a.obs, sign * b.obs, 1e-9) << b.xml_tag;
      EXPECT_NEAR(a.adj, sign * b.adj, 1e-9) << b.xml_tag;
      EXPECT_NEAR(a.stdev, b.stdev, 1e-9) << b.xml_tag;
      // The estimated errors change sign with their values; three decimals.
      ASSERT_EQ(a.err_obs.empty(), b.err_obs.empty()) << b.xml_tag;
      if (b.err_obs.empty()) continue;
      EXPECT_NEAR(std::stod(a.err_obs), sign * std::stod(b.err_obs), 0.0011) << b.xml_tag;
      EXPECT_NEAR(std::stod(a.err_adj), sign * std::stod(b.err_adj), 0.0011) << b.xml_tag;
    }
  }
}

// A chain of height differences of 1 mm each from the fixed benchmark 0:
// height k is the sum of k of them, so cov(k, l) = min(k, l) mm^2 with the a
// priori m0. The band written follows cov-band.
TEST(ResultsWriter, CovarianceBandText) {
  local::set_kelo_language(local::en);
  auto chain = [](const char* band) {
    return std::string(
               "<kelo-local><network><parameters sigma-apr=\"1\" sigma-act=\"apriori\" "
               "cov-band=\"") +
           band + R"("/><points-observations>
<point id="0" z="0" fix="z"/><point id="1" z="1" adj="z"/><point id="2" z="2" adj="z"/>
<point id="3" z="3" adj="z"/><point id="4" z="4" adj="z"/>
<height-differences><dh from="0" to="1" val="1" stdev="1"/><dh from="1" to="2" val="1" stdev="1"/>
<dh from="2" to="3" val="1" stdev="1"/><dh from="3" to="4" val="1" stdev="1"/></height-differences>
</points-observations></network></kelo-local>)";
  };
  auto f = [](int v) { return "<flt>" + std::to_string(v) + ".0000000e+00</flt>"; };
  // The whole upper triangle: ten elements.
  const std::string full = "<dim>4</dim> <band>3</band>\n" + f(1) + ' ' + f(1) + ' ' + f(1) + '\n' +
                           f(1) + ' ' + f(2) + ' ' + f(2) + '\n' + f(2) + ' ' + f(3) + ' ' + f(3) +
                           '\n' + f(4) + " </cov-mat>\n";
  struct Case {
    const char* band;
    std::string text;
  } cases[] = {
      // seven elements: two lines of three, then one followed by a blank
      {"1", "<dim>4</dim> <band>1</band>\n" + f(1) + ' ' + f(1) + ' ' + f(2) + '\n' + f(2) + ' ' +
                f(3) + ' ' + f(3) + '\n' + f(4) + " </cov-mat>\n"},
      {"0", "<dim>4</dim> <band>0</band>\n" + f(1) + ' ' + f(2) + ' ' + f(3) + '\n' + f(4) +
                " </cov-mat>\n"},
      // wider than the matrix, and -1: the full matrix
      {"9", full},
      {"-1", full},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.band);
    LocalNetwork net;
    const std::string document = results_of(net, chain(c.band), "envelope");
    const auto begin = document.find("<cov-mat>\n");
    ASSERT_NE(begin, std::string::npos);
    const auto end = document.find("</cov-mat>\n", begin);
    EXPECT_EQ(document.substr(begin + 10, end + 11 - begin - 10), c.text);
    expect_well_formed(document);
  }
}

// The same chain, long and with identifiers whose order (the document's)
// jumps along it: nearly every element of the band lies outside the
// envelope that the solver keeps, and the writer asks for them in stretches
// that the solver works out together. Every element is still min(k, l).
TEST(ResultsWriter, CovarianceBandOfAScrambledChain) {
  local::set_kelo_language(local::en);
  constexpr int points = 120;  // the full band holds 7,260 elements
  const auto id = [](int k) { return std::to_string(1000 + (k * 37) % (points + 1)); };
  for (const char* band : {"1", "4", "-1"}) {
    SCOPED_TRACE(band);
    std::string doc = std::string(
                          "<kelo-local><network><parameters sigma-apr=\"1\" sigma-act=\"apriori\" "
                          "cov-band=\"") +
                      band + "\"/><points-observations>\n<point id=\"" + id(0) +
                      "\" z=\"0\" fix=\"z\"/>\n";
    for (int k = 1; k <= points; ++k)
      doc += "<point id=\"" + id(k) + "\" z=\"" + std::to_string(k) + "\" adj=\"z\"/>\n";
    doc += "<height-differences>\n";
    for (int k = 1; k <= points; ++k)
      doc += "<dh from=\"" + id(k - 1) + "\" to=\"" + id(k) + "\" val=\"1\" stdev=\"1\"/>\n";
    doc += "</height-differences></points-observations></network></kelo-local>";

    LocalNetwork net;
    const Record r = read_back(results_of(net, doc, "envelope"));
    ASSERT_EQ(r.cov.dim(), points);
    // Height k's place along the chain, from its network number.
    const auto place = [&](int row) {
      const std::string name =
          net.unknown_pointid(r.original_index[static_cast<std::size_t>(row)]).str();
      for (int k = 1; k <= points; ++k)
        if (id(k) == name) return k;
      return 0;
    };
    for (int i = 1; i <= points; ++i)
      for (int j = i; j <= std::min(points, i + r.cov.bandWidth()); ++j)
        ASSERT_NEAR(r.cov(i, j), std::min(place(i), place(j)), 1e-9 * points) << i << ',' << j;
  }
}

// Building the project equations needs the solver; the observation summary
// is the first part of the document that builds them.
TEST(ResultsWriter, NetworkWithoutSolverFailsInTheSummaryKeepingWhatWasWritten) {
  local::set_kelo_language(local::en);
  LocalNetwork net;
  qdf_test::read(net, levelling_document());
  std::ostringstream out;
  try {
    LocalNetworkXML(&net).write(out);
    FAIL() << "no exception";
  } catch (const Exception::string& e) {
    EXPECT_EQ(e.text, local::network_unknown_algorithm);
  }
  const std::string written = out.str();
  const std::string tail = "<observations-summary>\n";
  ASSERT_GE(written.size(), tail.size());
  EXPECT_EQ(written.substr(written.size() - tail.size()), tail);
  EXPECT_NE(written.find("</coordinates-summary>\n"), std::string::npos);
}

// Without redundancy there is no test: ratio 1, bounds 0, failed, and the
// comment in its place. With the a priori m0 the test is made as with the
// a posteriori one: the levelling loop closes 4 mm off over three lines of
// 1 mm, so each residual is 4/3 mm, [pvv] = 16/3 with 1 degree of freedom
// and m0'/m0 = sqrt(16/3) = 2.309; chi-square(1) quantiles 0.000982069 and
// 5.023886 (tables) give the interval (0.031, 2.241): failed.
TEST(ResultsWriter, NoTestOfTheStandardDeviation) {
  local::set_kelo_language(local::en);
  const std::string no_redundancy = R"(<kelo-local><network>
<parameters sigma-apr="1" sigma-act="aposteriori"/><points-observations>
<point id="1" z="10" fix="z"/><point id="2" z="11" adj="z"/>
<height-differences><dh from="1" to="2" val="1.002" stdev="1"/></height-differences>
</points-observations></network></kelo-local>)";
  {
    LocalNetwork net;
    const std::string document = results_of(net, no_redundancy, "envelope");
    EXPECT_NE(document.find("   <!-- no test for apriori standard deviation -->\n"
                            "   <ratio>1.000</ratio>\n   <lower>0.000</lower>\n"
                            "   <upper>0.000</upper>\n   <failed/>\n"),
              std::string::npos);
  }
  {
    LocalNetwork net;
    const std::string document = results_of(net, levelling_document(), "envelope");
    EXPECT_NE(document.find("<used>apriori</used>\n\n   <probability>0.950</probability>\n"
                            "   <ratio>2.309</ratio>\n   <lower>0.031</lower>\n"
                            "   <upper>2.241</upper>\n   <failed/>\n"),
              std::string::npos)
        << document;
  }
  LocalNetwork net;
  EXPECT_NE(
      results_of(net, no_redundancy, "envelope").find("<aposteriori>0.0000000e+00</aposteriori>"),
      std::string::npos);
}

}  // namespace
}  // namespace ZEF_kelo
