#include "local/reports/kelo_local_svg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "local/kelo_language.h"
#include "local/observation.h"
#include "numerics/geodesy/angle_units.h"
#include "tests/local/qdf_test_support.h"
#include "tests/local/reports/results_fixtures.h"
#include "tests/local/reports/svg_check.h"

namespace ZEF_kelo {
namespace {

using local::KeloLocalSVG;
using local::LocalNetwork;

std::string example(const char* name) {
  return svg_test::read_file(std::string(KELO_EXAMPLES_DIR) + "/" + name + ".xml");
}

// A fixed, B constrained, P free; distances and an azimuth leave no defect
// and no redundancy: the a priori m0 sizes the ellipses.
const char* three_kinds = R"(<kelo-local><network axes-xy="ne" angles="left-handed">
<parameters sigma-act="apriori"/>
<points-observations distance-stdev="2" azimuth-stdev="10">
<point id="A" x="0" y="0" fix="xy"/>
<point id="B" x="0.01" y="99.99" adj="XY"/>
<point id="P" x="80.01" y="50" adj="xy"/>
<obs from="A"><distance to="B" val="100"/><distance to="P" val="94.34"/>
<azimuth to="B" val="100"/></obs>
<obs from="B"><distance to="P" val="94.34"/></obs>
</points-observations></network></kelo-local>)";

// Axes x east, y north and angles counted counter-clockwise: consistent.
const char* right_handed = R"(<kelo-local><network axes-xy="en" angles="right-handed">
<points-observations distance-stdev="2">
<point id="A" x="0" y="0" fix="xy"/><point id="B" x="100" y="0" fix="xy"/>
<point id="C" x="0" y="100" fix="xy"/><point id="P" x="30.01" y="60" adj="xy"/>
<obs from="A"><distance to="P" val="67.08"/></obs>
<obs from="B"><distance to="P" val="92.2"/></obs>
<obs from="C"><distance to="P" val="50.01"/></obs>
</points-observations></network></kelo-local>)";

// One free point, observed in x and y with a correlation.
const char* single_adjusted = R"(<kelo-local><network><parameters sigma-act="apriori"/>
<points-observations><point id="P" x="10" y="20" adj="xy"/>
<coordinates><point id="P" x="10.001" y="19.998"/><cov-mat dim="2" band="1">9 3 4</cov-mat>
</coordinates></points-observations></network></kelo-local>)";

const char* single_fixed = R"(<kelo-local><network><points-observations>
<point id="P" x="10" y="20" fix="xy"/></points-observations></network></kelo-local>)";

// The point farthest east and farthest south has a long identifier of wide
// letters, beyond ASCII too.
const char* long_identifier = R"(<kelo-local><network axes-xy="en">
<parameters sigma-act="apriori"/><points-observations distance-stdev="2">
<point id="A" x="0" y="100" fix="xy"/><point id="B" x="0" y="0" fix="xy"/>
<point id="WWMMWWMM-boundary-marker-0123456789-&#x10C;&#x16F;&#x6F22;&#x5B57;" x="100.01" y="0" adj="xy"/>
<obs from="A"><distance to="WWMMWWMM-boundary-marker-0123456789-&#x10C;&#x16F;&#x6F22;&#x5B57;" val="141.43"/></obs>
<obs from="B"><distance to="WWMMWWMM-boundary-marker-0123456789-&#x10C;&#x16F;&#x6F22;&#x5B57;" val="100"/></obs>
</points-observations></network></kelo-local>)";

struct Case {
  const char* name;
  std::string document;
  bool adjust;
};

std::vector<Case> cases() {
  results_fixtures::PlaneSettings mirrored;
  mirrored.y_sign = -1;
  mirrored.axes = "nw";
  return {{"plane", example("plane"), true},
          {"free", example("free"), true},
          {"levelling", example("levelling"), true},
          {"three-kinds", three_kinds, true},
          {"right-handed", right_handed, true},
          {"mirrored", results_fixtures::plane_document(mirrored), true},
          {"single-adjusted", single_adjusted, true},
          {"single-fixed", single_fixed, false},
          {"long-identifier", long_identifier, true},
          {"not-adjusted", example("plane"), false}};
}

void prepare(LocalNetwork& net, const Case& c) {
  qdf_test::read(net, c.document);
  net.set_algorithm("envelope");
  net.remove_inconsistency();
  if (c.adjust) net.null_space();
}

// One ellipse element of the drawing.
struct Ellipse {
  double rx, ry, x, y, rotate_deg;
};
std::vector<Ellipse> ellipses(const std::string& svg) {
  std::vector<Ellipse> found;
  for (auto at = svg.find("<ellipse  rx='"); at != std::string::npos;
       at = svg.find("<ellipse  rx='", at + 1)) {
    const char* p = svg.c_str() + at + 14;
    Ellipse e{};
    char* end = nullptr;
    e.rx = std::strtod(p, &end);
    e.ry = std::strtod(std::strstr(end, "ry='") + 4, &end);
    e.x = std::strtod(std::strstr(end, "translate(") + 10, &end);
    e.y = std::strtod(end, &end);
    e.rotate_deg = std::strtod(std::strstr(end, "rotate(") + 7, &end);
    found.push_back(e);
  }
  return found;
}
double attribute(const std::string& svg, const std::string& name) {
  const auto at = svg.find(name + "='");
  return at == std::string::npos ? NAN : std::stod(svg.substr(at + name.size() + 2));
}

// The same drawing moved by m to the right and down on a canvas 2m wider
// and higher: it shows what the drawing puts outside its own canvas.
std::string with_margin(const std::string& svg, int m) {
  const double width = attribute(svg, "width"), height = attribute(svg, "height");
  const auto start = svg.find("<svg version='1.1'");
  const auto start_end = svg.find(">\n", start) + 2;
  std::ostringstream out;
  out << svg.substr(0, start) << "<svg version='1.1'  width='" << width + 2 * m << "' height='"
      << height + 2 * m << "' xmlns='http://www.w3.org/2000/svg'>\n<g transform='translate(" << m
      << ' ' << m << ")'>\n"
      << svg.substr(start_end, svg.rfind("</svg>") - start_end) << "</g>\n</svg>\n";
  return out.str();
}

// Every drawing is valid SVG 1.1, renders, and shows each point where the
// transformation puts it, and each ellipse within the picture.
TEST(KeloLocalSVG, DrawingsValidateRenderAndShowEveryPoint) {
  local::set_kelo_language(local::en);
  local::Observation::gons = true;
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    LocalNetwork net;
    prepare(net, c);
    const KeloLocalSVG drawing(&net);
    const std::string svg = drawing.string();
    EXPECT_EQ(svg_test::validation_errors(svg, c.name), "");
    const svg_test::Image image = svg_test::render(svg, c.name);
    ASSERT_GT(image.width, 0u) << "rsvg-convert failed";
    EXPECT_NEAR(image.width, attribute(svg, "width"), 1);
    EXPECT_NEAR(image.height, attribute(svg, "height"), 1);
    EXPECT_GT(image.painted(), 0u);
    // Nothing is cut: axes, labels, identifiers and ellipses lie inside the
    // canvas, so a wider one shows not one painted pixel more.
    const svg_test::Image wider =
        svg_test::render(with_margin(svg, 200), std::string(c.name) + "-wider");
    EXPECT_EQ(wider.painted(), image.painted());

    int drawable = 0, with_ellipse = 0;
    for (const auto& [id, p] : net.points) {
      if (!p.active_xy() || !p.test_xy()) continue;
      ++drawable;
      with_ellipse += net.is_adjusted() && !p.fixed_xy();
      const KeloLocalSVG::Point at = drawing.svg_xy(p);
      EXPECT_TRUE(image.painted_near(at.x, at.y)) << id << " at " << at.x << ',' << at.y;
    }
    const std::vector<Ellipse> drawn = ellipses(svg);
    EXPECT_EQ(static_cast<int>(drawn.size()), with_ellipse);
    for (const Ellipse& e : drawn) {
      // The whole ellipse lies within the picture.
      EXPECT_GE(e.x - e.rx, 0);
      EXPECT_GE(e.y - e.rx, 0);
      EXPECT_LE(e.x + e.rx, image.width);
      EXPECT_LE(e.y + e.rx, image.height);
      EXPECT_GT(e.rx, 0);
    }
    if (drawable <= 1 && with_ellipse == 0) {
      // One place or none: u = 100, a drawing of 400 by 400, the point in
      // its middle.
      EXPECT_EQ(attribute(svg, "width"), 400);
      EXPECT_EQ(attribute(svg, "height"), 400);
      for (const auto& [id, p] : net.points)
        if (p.active_xy() && p.test_xy()) {
          EXPECT_DOUBLE_EQ(drawing.svg_xy(p).x, 200);
          EXPECT_DOUBLE_EQ(drawing.svg_xy(p).y, 200);
        }
    }
  }
}

// The ellipses against the covariance of each point worked out here: the
// semi-axes are m0 times the square roots of the eigenvalues of the xy
// cofactors, the major axis along the eigenvector of the larger one. The
// drawn major axis must be that direction carried through the drawing's
// own transformation, and the semi-axes must keep their ratio, the median
// one drawn u long.
TEST(KeloLocalSVG, EllipsesFollowTheCovarianceOfTheirPoints) {
  local::set_kelo_language(local::en);
  local::Observation::gons = true;
  for (const Case& c : cases()) {
    if (!c.adjust) continue;
    SCOPED_TRACE(c.name);
    LocalNetwork net;
    prepare(net, c);
    const KeloLocalSVG drawing(&net);
    const std::string svg = drawing.string();
    const std::vector<Ellipse> drawn = ellipses(svg);
    double a, b, cc, d, e, f;
    drawing.SvgCoordinates(a, b, cc, d, e, f);
    const double u = attribute(svg, "font-size") / 0.4;

    struct Expected {
      double major, minor, direction_x, direction_y;
    };
    std::vector<Expected> expected;
    std::vector<double> semi_axes;
    const double m0 = net.m_0();
    for (const auto& [id, p] : net.points) {
      if (!p.active_xy() || !p.test_xy() || p.fixed_xy()) continue;
      const double qxx = net.qxx(p.index_x(), p.index_x());
      const double qyy = net.qxx(p.index_y(), p.index_y());
      const double qxy = net.qxx(p.index_x(), p.index_y());
      const double mean = (qxx + qyy) / 2, radius = std::hypot((qxx - qyy) / 2, qxy);
      const double phi = 0.5 * std::atan2(2 * qxy, qxx - qyy);
      expected.push_back({m0 * std::sqrt(mean + radius),
                          m0 * std::sqrt(std::max(0.0, mean - radius)), std::cos(phi),
                          std::sin(phi)});
      semi_axes.push_back(expected.back().major);
      semi_axes.push_back(expected.back().minor);
    }
    ASSERT_EQ(drawn.size(), expected.size());
    if (expected.empty()) continue;
    std::sort(semi_axes.begin(), semi_axes.end());
    const std::size_t n = semi_axes.size();
    const double median = n % 2 ? semi_axes[n / 2] : (semi_axes[n / 2 - 1] + semi_axes[n / 2]) / 2;
    for (std::size_t k = 0; k < drawn.size(); ++k) {
      const Ellipse& el = drawn[k];
      const Expected& x = expected[k];
      EXPECT_NEAR(el.rx, x.major * u / median, 1e-4 * el.rx);
      EXPECT_NEAR(el.ry, x.minor * u / median, 1e-4 * el.rx);
      // The major axis in the drawing: the network's direction through the
      // linear part of the transformation; parallel to the rotated X axis.
      const double wx = a * x.direction_x + b * x.direction_y;
      const double wy = cc * x.direction_x + d * x.direction_y;
      const double theta = el.rotate_deg * units::pi / 180;
      if (x.major - x.minor > 1e-6 * x.major) {
        EXPECT_NEAR(wx * std::sin(theta) - wy * std::cos(theta), 0, 1e-4)
            << "drawn at " << el.rotate_deg << " degrees";
      }
    }
  }
}

TEST(KeloLocalSVG, IdentifiersAreEscapedAndShapesRefusedUnlessKnown) {
  local::set_kelo_language(local::en);
  LocalNetwork net;
  qdf_test::read(net, R"(<kelo-local><network><points-observations>
<point id="a&lt;b&amp;c&gt;" x="0" y="0" fix="xy"/><point id="]]&gt;" x="50" y="0" fix="xy"/>
<point id="x'y&quot;" x="0" y="50" fix="xy"/></points-observations></network></kelo-local>)");
  KeloLocalSVG drawing(&net);
  EXPECT_FALSE(drawing.setFixedPoints("square", "red"));
  EXPECT_FALSE(drawing.setFixedPoints("circle", "red' onload='alert(1)"));
  EXPECT_FALSE(drawing.setFreePoints("", "red"));
  EXPECT_TRUE(drawing.setConstrainedPoints("triangle", "#00ff00"));
  const std::string svg = drawing.string();
  EXPECT_EQ(svg_test::validation_errors(svg, "escaped"), "");
  EXPECT_NE(svg.find(">a&lt;b&amp;c&gt;</text>"), std::string::npos);
  EXPECT_NE(svg.find(">]]&gt;</text>"), std::string::npos);
  // The refused shape left the fixed points their triangles.
  EXPECT_EQ(svg.find("<circle"), std::string::npos);
  EXPECT_EQ(svg.find("red"), std::string::npos);
  EXPECT_GT(svg_test::render(svg, "escaped").painted(), 0u);
}

}  // namespace
}  // namespace ZEF_kelo
