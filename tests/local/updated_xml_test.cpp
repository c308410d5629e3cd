/*
 * Checks how a local network is written back to its XML document by `updated_xml` and by the
 * covariance writer `updated_xml_covmat`, and checks the display visitor's texts. The documents
 * are built with `qdf_test::read`. Most tests compare written text with a hand-written string. The
 * round trip compares dumps of a network read before and after writing. The language and the angle
 * unit are process-wide settings, so tests set English first and restore gons when they switch to
 * degrees.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "local/display_observation_visitor.h"
#include "local/kelo_language.h"
#include "local/local_network.h"
#include "local/observation_kinds.h"
#include "numerics/text/xml_namespaces.h"
#include "qdf_test_support.h"

using namespace ZEF_kelo;
using local::LocalNetwork;
using qdf_test::points_observations;

namespace {

// A small network and its document, written by hand from the rules of the
// format: six decimals for numbers, sixteen digits in fields of 24 for the
// covariance matrix, escaped texts, unused points left out.
TEST(UpdatedXml, GoldenDocument) {
  // Other tests switch the message language for the whole process, so it is set before reading;
  // otherwise written texts could come out in another language.
  local::set_kelo_language(local::en);
  LocalNetwork n;
  qdf_test::read(n, R"(<kelo-local><network axes-xy="ne" angles="left-handed">
<points-observations>
<point id="A" x="10" y="20" z="5" fix="xyz"/>
<point id="B&amp;1" x="1.5" y="2.5" adj="xy"/>
<point id="U" x="1" y="1"/>
<obs from="A">
<direction to="B&amp;1" val="100" stdev="10"/>
<distance to="B&amp;1" val="12.5" stdev="2" from_dh="1.5"/>
</obs>
<height-differences><dh from="A" to="B&amp;1" val="0.5" dist="4"/></height-differences>
<coordinates><point id="B&amp;1" x="1.5" y="2.5"/><cov-mat dim="2" band="1">4 1 9</cov-mat></coordinates>
</points-observations></network></kelo-local>)");

  // Besides the formatting, the written document adds a `parameters` block and a `stdev` on the
  // `dh` row, neither of which the input gave. It also puts `from_dh` before `val`, so any change
  // to these rules shows up here.
  const std::string expected = std::string(R"(<?xml version="1.0" ?>
<kelo-local xmlns=")") + XMLNS_KELO_LOCAL +
                               R"(">
<network axes-xy="ne" angles="left-handed">

<parameters
  sigma-apr="10.000000"
  conf-pr="0.950000"
  tol-abs="1000.000000"
  sigma-act="aposteriori"
  angles="400"
  cov-band="-1"
/>

<points-observations>

<point id="A" x="10.000000" y="20.000000" z="5.000000" fix="xyz" />
<point id="B&amp;1" x="1.500000" y="2.500000" adj="xy" />

<obs from="A">
<direction to="B&amp;1" val="100.000000" stdev="10.000000" />
<distance to="B&amp;1" from_dh="1.500000" val="12.500000" stdev="2.000000" />
</obs>

<height-differences>
<dh from="A" to="B&amp;1" val="0.500000" stdev="20.000000" dist="4.000000"/>
</height-differences>

<coordinates>
<point id="B&amp;1" x="1.500000" y="2.500000" />

<cov-mat dim="2" band="1">

  4.0000000000000000e+00   1.0000000000000000e+00 

  9.0000000000000000e+00 

</cov-mat>
</coordinates>

</points-observations>

</network>
</kelo-local>
)";
  EXPECT_EQ(n.updated_xml(), expected);
}

// Rows of four elements break after the third; the element of the last
// column is followed by a blank.
TEST(UpdatedXml, CovarianceRows) {
  LocalNetwork n;
  // Dimension 5 with band 3 stores 4+4+3+2+1 = 14 elements: each row runs from the diagonal to at
  // most three places right of it. The loop over `begin()`..`end()` sets every one of them to 1.
  CovMat<> C(5, 3);
  for (double* x = C.begin(); x != C.end(); ++x) *x = 1;
  std::string out;
  n.updated_xml_covmat(out, C, false);
  const std::string one = "  1.0000000000000000e+00";
  // Rows 1 and 2 hold four elements, written as three, a line break, then the fourth. Row 3
  // reaches the last column with three elements, row 4 with two, row 5 with one, and every row
  // ends with a blank.
  const std::string four = "\n" + one + " " + one + " " + one + "\n" + one + " \n";
  const std::string three_to_end = "\n" + one + " " + one + " " + one + " \n";
  EXPECT_EQ(out, "\n<cov-mat dim=\"5\" band=\"3\">\n" + four + four + three_to_end + "\n" + one +
                     " " + one + " \n" + "\n" + one + " \n" + "\n</cov-mat>\n");

  std::string diagonal;
  // With `false`, a band-0 matrix writes nothing. The next call appends to the same string, so its
  // expected text holds only because this one added nothing.
  n.updated_xml_covmat(diagonal, CovMat<>(2, 0), false);
  EXPECT_EQ(diagonal, "");
  // With `true`, even a 0×0 matrix writes its element with no rows inside.
  n.updated_xml_covmat(diagonal, CovMat<>(0, 0), true);
  EXPECT_EQ(diagonal, "\n<cov-mat dim=\"0\" band=\"0\">\n\n</cov-mat>\n");
}

// Texts of the display visitor, angles in gons and in degrees.
TEST(UpdatedXml, DisplayedObservation) {
  local::set_kelo_language(local::en);
  LocalNetwork n;
  qdf_test::read(n, points_observations(
                        "<obs from=\"S\"><direction to=\"T\" val=\"100\" stdev=\"10\"/></obs>"));
  // The single direction read is the first observation of the first cluster.
  local::Observation& direction = *n.observations.clusters[0]->observation_list[0];
  local::DisplayObservationVisitor gons(&n);
  direction.accept(&gons);
  EXPECT_EQ(gons.kind, "direction");
  EXPECT_EQ(gons.from, "S");
  EXPECT_EQ(gons.to, "T");
  EXPECT_EQ(gons.value, "100.000000");
  EXPECT_EQ(gons.deviation, "10.000000");
  EXPECT_EQ(n.angular_fmt(&direction, 0, 2), "100.000000");

  // Switches the network's angle unit; `set_gons` below restores it so later tests see gons again.
  n.set_degrees();
  local::DisplayObservationVisitor degrees(&n);
  direction.accept(&degrees);
  // 100 gons are a right angle, written as degrees-minutes-seconds with two decimals.
  EXPECT_EQ(degrees.value, " 90-00-00.00");
  EXPECT_EQ(degrees.deviation, "3.240000");  // 10 cc are 3.24 arc seconds
  n.set_gons();
}

// One round-trip case: `what` labels failures through `SCOPED_TRACE`, `document` is the XML read
// first.
struct RoundTrip {
  const char* what;
  std::string document;
  // What happens to the network between reading and writing.
  std::function<void(LocalNetwork&)> between;
};

// read -> write -> read gives the network that was read.
TEST(UpdatedXml, RoundTrip) {
  local::set_kelo_language(local::en);
  const auto nothing = [](LocalNetwork&) {};
  const RoundTrip cases[] = {
      {"texts with reserved characters",
       R"(<kelo-local><network><description>a &lt;b&gt; &amp; "c"</description>
<points-observations>
<point id="P&lt;1&gt;" x="1" y="2" fix="xy"/><point id="Q&quot;2" x="3" y="4" adj="xy"/>
<obs from="P&lt;1&gt;"><distance to="Q&quot;2" val="2.828427" stdev="1" extern="x &amp; &quot;y&quot;"/></obs>
</points-observations></network></kelo-local>)",
       nothing},
      {"observations of another station inside obs",
       points_observations(R"(<obs from="A"><direction to="B" val="10" stdev="5"/>
<distance from="B" to="C" val="12" stdev="3"/><angle from="C" bs="A" fs="B" val="50" stdev="8"/>
<z-angle from="D" to="A" val="99" stdev="9" from_dh="1.5" to_dh="1.7"/></obs>)"),
       nothing},
      {"height differences with deviation and length", points_observations(R"(<height-differences>
<dh from="A" to="B" val="1.5" stdev="3" dist="4"/><dh from="B" to="C" val="-2" dist="2.25"/>
<dh from="C" to="A" val="0.5" stdev="1"/></height-differences>)"),
       nothing},
      {"correlated angles in degrees",
       R"(<kelo-local><network><parameters angles="360"/><points-observations>
<obs from="A"><direction to="B" val="10-20-30.5"/><distance to="B" val="100"/>
<z-angle to="B" val="90-0-0"/>
<cov-mat dim="3" band="2">4 0.5 0.25 9 0.125 16</cov-mat></obs>
<obs from="B"><direction to="A" val="190-20-30" stdev="2"/><azimuth to="A" val="0-0-1" stdev="1.5"/></obs>
</points-observations></network></kelo-local>)",
       nothing},
      {"y values of a left-handed network mirrored for the adjustment",
       R"(<kelo-local><network axes-xy="en" angles="left-handed"><points-observations>
<point id="A" x="1" y="2" z="3" fix="xyz"/><point id="B" x="4" y="-5" adj="xy"/>
<coordinates><point id="A" x="1" y="2" z="3"/><point id="B" x="4" y="-5"/>
<cov-mat dim="5" band="2">1 0.1 0.2 2 0.3 0.35 3 0.4 0.5 4 0.6 5</cov-mat></coordinates>
<vectors><vec from="A" to="B" dx="3" dy="-7" dz="0.5" from_dh="1.5" to_dh="1.25" extern="v"/>
<cov-mat dim="3" band="1">1 0.25 2 0.5 3</cov-mat></vectors>
</points-observations></network></kelo-local>)",
       [](LocalNetwork& n) {
         // The case expects this left-handed network to be flagged inconsistent. Removing the
         // inconsistency mirrors the y values, turning B's y of -5 into 5.
         ASSERT_FALSE(n.consistent());
         n.remove_inconsistency();
         ASSERT_EQ(n.points.at("B").y(), 5.0);
       }},
      {"settings",
       R"(<kelo-local><network axes-xy="sw" angles="right-handed" epoch="2020.25"><parameters
sigma-apr="2.5" conf-pr="0.9" tol-abs="300" sigma-act="apriori" algorithm="svd"
latitude="50" ellipsoid="bessel" cov-band="3"/><points-observations/></network></kelo-local>)",
       nothing},
  };
  for (const RoundTrip& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts with the static angle flag in gons, whatever the previous case or test left
    // there.
    local::Observation::gons = true;
    LocalNetwork first;
    qdf_test::read(first, c.document);
    // The dump is taken before `between` runs. The written document must therefore read back as
    // the network originally read, so changes made in between, such as mirrored y values, have to
    // be undone on writing.
    const std::string read_first = qdf_test::dump(first);
    c.between(first);
    const std::string document = first.updated_xml();
    LocalNetwork second;
    qdf_test::read(second, document);
    // The comparison goes through `same_dump`, not string equality, and on failure prints both
    // dumps and the written document.
    EXPECT_TRUE(qdf_test::same_dump(read_first, qdf_test::dump(second)))
        << read_first << "\n----\n"
        << qdf_test::dump(second) << "\n----\n"
        << document;
  }
  local::Observation::gons = true;
}

// A read network adjusts; written after refine_approx it carries the
// moved coordinates. C is at 50, 50 by construction: both distances are
// 50 sqrt(2) = 70.710678 from A at the origin and B at 100, 0.
TEST(UpdatedXml, WrittenAfterAdjustment) {
  local::set_kelo_language(local::en);
  LocalNetwork n;
  qdf_test::read(n, R"(<kelo-local><network><parameters algorithm="envelope"/>
<points-observations>
<point id="A" x="0" y="0" fix="xy"/><point id="B" x="100" y="0" fix="xy"/>
<point id="C" x="50.02" y="49.97" adj="xy"/>
<obs from="C"><distance to="A" val="70.710678" stdev="2"/><distance to="B" val="70.710678" stdev="2"/></obs>
</points-observations></network></kelo-local>)");
  // The solution must come before `refine_approx`, which moves the approximate coordinates that
  // `updated_xml` then writes.
  n.solve();
  n.refine_approx();
  LocalNetwork again;
  qdf_test::read(again, n.updated_xml());
  const local::LocalPoint& c = again.points.at("C");
  // C started 0.02 and 0.03 away from 50, 50, far outside 1e-4, so passing shows the moved
  // coordinates were written, not the read ones.
  EXPECT_NEAR(c.x(), 50, 1e-4);
  EXPECT_NEAR(c.y(), 50, 1e-4);
  // The written document keeps each point's role and the chosen algorithm as well as the
  // coordinates.
  EXPECT_TRUE(c.free_xy());
  EXPECT_TRUE(again.points.at("A").fixed_xy());
  EXPECT_EQ(again.algorithm(), "envelope");
}

}  // namespace
