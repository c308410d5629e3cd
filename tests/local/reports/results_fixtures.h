#pragma once

// Input documents of small networks for the tests of the results writer,
// with observations computed from known true coordinates plus small
// deviations, so that every network adjusts to a known place.

#include <cmath>
#include <cstdio>
#include <string>

namespace results_fixtures {

constexpr double PI = 3.141592653589793;

// Gons of a bearing from (x1, y1) to (x2, y2) in a frame whose angles turn
// from +x towards +y, in [0, 400).
inline double bearing_gon(double x1, double y1, double x2, double y2) {
  double g = std::atan2(y2 - y1, x2 - x1) * 200 / PI;
  return g < 0 ? g + 400 : g;
}

inline std::string number(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.6f", value);
  return text;
}

// Identifiers and description as attribute or content texts, already
// escaped for the input document.
struct Names {
  std::string a = "A", b = "B", c = "C", p = "P";
  std::string description = "Plane network";
};

// The settings that change from one plane network to the next.
struct PlaneSettings {
  double y_sign = 1;        // -1: every y, observed y and dy negated
  std::string axes = "ne";  // ne is the frame of the true coordinates
  std::string parameters;   // extra attributes of "parameters"
  std::string network_attributes;
};

// Fixed A(0, 0, 100), B(0, 100), C(100, 0); P free in x, y and z, truly at
// (60, 30, 101), given 2 cm off. Angles are left-handed (clockwise), so in
// the frame ne a bearing is atan2(dy, dx) and north is +x. From A, with
// orientation 0 (each direction is its bearing): directions to B, C (just
// below 400 gon, so that its adjusted value may cross the zero direction)
// and P, a distance (with an extern label), slope distance, zenith angle
// and azimuth to P; a distance from B; an angle at C from A to P; a
// height difference A-P; observed x, y of P correlated; a vector A-P.
// Counts: 4 unknowns (orientation of A, x, y, z of P) and 15 observations.
inline std::string plane_document(const PlaneSettings& set, const Names& n = Names()) {
  const double s = set.y_sign;
  const double hyp = std::hypot(60.0, 30.0);
  auto g = [](double gon) { return number(gon); };
  std::string d = "<?xml version=\"1.0\"?>\n<kelo-local><network axes-xy=\"" + set.axes +
                  "\" angles=\"left-handed\"" + set.network_attributes + ">\n";
  d += "<description>" + n.description + "</description>\n";
  d += "<parameters sigma-apr=\"10\" conf-pr=\"0.95\" tol-abs=\"1000\" sigma-act=\"aposteriori\"" +
       set.parameters + "/>\n";
  d += "<points-observations distance-stdev=\"2\" direction-stdev=\"10\" angle-stdev=\"10\" "
       "zenith-angle-stdev=\"20\" azimuth-stdev=\"15\">\n";
  d += "<point id=\"" + n.a + "\" x=\"0\" y=\"0\" z=\"100\" fix=\"xyz\"/>\n";
  d += "<point id=\"" + n.b + "\" x=\"0\" y=\"" + number(s * 100) + "\" fix=\"xy\"/>\n";
  d += "<point id=\"" + n.c + "\" x=\"100\" y=\"0\" fix=\"xy\"/>\n";
  d += "<point id=\"" + n.p + "\" x=\"60.02\" y=\"" + number(s * 29.99) +
       "\" z=\"101.01\" adj=\"xyz\"/>\n";
  d += "<obs from=\"" + n.a + "\" orientation=\"0\">\n";
  d += " <direction to=\"" + n.b + "\" val=\"" + g(100.0003) + "\"/>\n";
  d += " <direction to=\"" + n.c + "\" val=\"" + g(399.9998) + "\"/>\n";
  d += " <direction to=\"" + n.p + "\" val=\"" + g(bearing_gon(0, 0, 60, 30) + 0.0002) + "\"/>\n";
  d += " <distance to=\"" + n.p + "\" val=\"" + number(hyp + 0.002) +
       "\" extern=\"tape &lt;7&gt; &amp; &quot;x&quot;\"/>\n";
  d += " <s-distance to=\"" + n.p + "\" val=\"" + number(std::hypot(hyp, 1.0) - 0.001) + "\"/>\n";
  d += " <z-angle to=\"" + n.p + "\" val=\"" + g(std::atan2(hyp, 1.0) * 200 / PI + 0.0004) +
       "\"/>\n";
  d += " <azimuth to=\"" + n.p + "\" val=\"" + g(bearing_gon(0, 0, 60, 30) + 0.0005) + "\"/>\n";
  d += "</obs>\n";
  d += "<obs from=\"" + n.b + "\"><distance to=\"" + n.p + "\" val=\"" +
       number(std::hypot(60.0, 70.0) + 0.001) + "\"/></obs>\n";
  const double angle = bearing_gon(100, 0, 60, 30) - bearing_gon(100, 0, 0, 0);
  d += "<obs from=\"" + n.c + "\"><angle bs=\"" + n.a + "\" fs=\"" + n.p + "\" val=\"" +
       g((angle < 0 ? angle + 400 : angle) - 0.0003) + "\"/></obs>\n";
  d += "<height-differences><dh from=\"" + n.a + "\" to=\"" + n.p +
       "\" val=\"1.003\" stdev=\"2\"/></height-differences>\n";
  // The covariance of the observed x and y changes sign with y.
  d += "<coordinates extern=\"gnss\"><point id=\"" + n.p + "\" x=\"60.004\" y=\"" +
       number(s * 29.997) + "\"/><cov-mat dim=\"2\" band=\"1\">4 " + number(s * 1) +
       " 4</cov-mat></coordinates>\n";
  d += "<vectors><vec from=\"" + n.a + "\" to=\"" + n.p + "\" dx=\"60.003\" dy=\"" +
       number(s * 30.002) +
       "\" dz=\"1.001\"/><cov-mat dim=\"3\" band=\"0\">9 9 9</cov-mat></vectors>\n";
  d += "</points-observations></network></kelo-local>\n";
  return d;
}

// Benchmark 100 fixed at height 10, 101 and 102 free; three height
// differences, one closing the loop 4 mm off.
inline std::string levelling_document() {
  return R"(<kelo-local><network>
<description>Levelling</description>
<parameters sigma-apr="1" sigma-act="apriori"/>
<points-observations>
<point id="100" z="10" fix="z"/>
<point id="101" z="11.01" adj="z"/>
<point id="102" z="12.01" adj="z"/>
<height-differences>
 <dh from="100" to="101" val="1.000" stdev="1"/>
 <dh from="101" to="102" val="1.000" stdev="1"/>
 <dh from="100" to="102" val="2.004" stdev="1"/>
</height-differences>
</points-observations></network></kelo-local>
)";
}

}  // namespace results_fixtures
