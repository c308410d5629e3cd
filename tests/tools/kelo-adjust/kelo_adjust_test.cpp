// kelo-adjust run as a program on small hostile and careless documents: the
// exit status, the document it writes and what it says on standard error.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <list>
#include <cctype>
#include <sstream>
#include <string>
#include <vector>

#include "g3/data_object_g3_adj_results.h"
#include "g3/data_object_list.h"
#include "g3/data_parser.h"
#include "local/local_network_errors.h"
#include "numerics/core/matvec_texts.h"
#include "numerics/core/version.h"
#include "tests/data/levelling_line.h"
#include "tests/data/small_network.h"
#include "tests/data/three_point_plane.h"
#include "tests/data/unobserved_height.h"

namespace ZEF_kelo {
namespace {

namespace fs = std::filesystem;

// A folder of its own per test, removed when the test ends.
class Folder {
 public:
  Folder() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    path_ = fs::temp_directory_path() /
            ("kelo_adjust_" + std::string(info->name()) + "_" + std::to_string(::getpid()));
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~Folder() { fs::remove_all(path_); }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

void write_file(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

struct HostRun {
  int status;
  std::string output;  // the document written
  std::string errors;  // standard error
};

// Runs kelo-adjust on the document; `limit` goes before it in the shell
// (e.g. a ulimit).
HostRun adjust(const Folder& folder, const std::string& document, const std::string& limit = "") {
  write_file(folder / "in.xml", document);
  const std::string command = "cd '" + folder.path().string() + "' && " + limit + " '" +
                              KELO_ADJUST_PROGRAM + "' in.xml out.xml 2> errors.txt";
  const int rc = std::system(("sh -c \"" + command + "\"").c_str());
  return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, read_file(folder / "out.xml"),
          read_file(folder / "errors.txt")};
}

using Plane = kelo_test::ThreePointPlane;
using kelo_test::small_network;

bool holds_non_finite(const std::string& text) {
  return text.find("nan") != std::string::npos || text.find("inf") != std::string::npos;
}

TEST(KeloAdjust, HostileDocuments) {
  struct Case {
    const char* name;
    Plane plane;
    int status;
    // Lines that standard error must hold, in this order.
    std::vector<std::string> errors;
  };
  auto with = [](auto change) {
    Plane p;
    change(p);
    return p;
  };
  const Case cases[] = {
      {"sound", Plane(), 0, {}},
      // 1e307 rad and -3e306 rad are beyond the largest double in gons.
      {"orientation 1e307",
       with([](Plane& p) { p.orientation = R"( orientation="1e307")"; }),
       1,
       {R"(kelo-adjust: in.xml:9: orientation is not a finite number of gons: )"
        R"(direction from="A" to="B")"}},
      {"orientation -3e306",
       with([](Plane& p) { p.orientation = R"( orientation="-3e306")"; }),
       1,
       {R"(kelo-adjust: in.xml:9: orientation is not a finite number of gons: )"
        R"(direction from="A" to="B")"}},
      // The squared coordinate differences of a point 1e200 m away overflow.
      {"fixed point at 1e200",
       with([](Plane& p) { p.a_xy = R"(x="1e200" y="1e200")"; }),
       1,
       {"kelo-adjust: in.xml:11: absolute term or coefficient of the project equation is not "
        R"(a finite number: distance from="A" to="C")"}},
      // A row of 1e303 mm is finite, its square is not.
      {"distance 1e300",
       with([](Plane& p) { p.distance = "1e300"; }),
       1,
       {"kelo-adjust: in.xml:11: sum of squares of the residuals is not a finite number; "
        R"(observed value too large: distance from="A" to="C")"}},
      {"mistyped target",
       with([](Plane& p) { p.target = "X"; }),
       0,
       {R"(kelo-adjust: set aside: direction from="A" to="X": point "X" is not in the point )"
        "table"}},
      // The approximate coordinates orient a direction set that the input
      // leaves without orientation.
      {"direction set without orientation", with([](Plane& p) { p.orientation = ""; }), 0, {}},
      // C without coordinates: the polar point from A gives them.
      {"point without coordinates",
       with([](Plane& p) { p.c_xy = ""; }),
       0,
       {"kelo-adjust: approximate coordinates computed for 1 points, heights for 0 points"}},
      // C on A: the direction A-C comes first, but the distance A-C on line
      // 11 is the observation whose length is zero.
      {"coincident points",
       with([](Plane& p) { p.c_xy = R"(x="0" y="0")"; }),
       1,
       {R"(kelo-adjust: in.xml:11: zero or negative distance: distance from="A" to="C")"}},
      // The covariance divided by m0 squared vanishes: said as the fault of
      // sigma-apr, not of the covariance, on the line where sigma-apr stands.
      {"sigma-apr 1e300",
       with([](Plane& p) { p.sigma_apr = "1e300"; }),
       1,
       {std::string("kelo-adjust: in.xml:3: ") + local::network_sigma_apr_out_of_scale,
        R"(kelo-adjust: while working on: direction from="A" to="B")"}},
      {"sigma-apr 1e-200",
       with([](Plane& p) { p.sigma_apr = "1e-200"; }),
       1,
       {std::string("kelo-adjust: in.xml:3: ") + local::network_sigma_apr_out_of_scale,
        R"(kelo-adjust: while working on: direction from="A" to="B")"}},
      // Every point is taken out before the adjustment gives up: each with
      // its reason, then the observations that went with them.
      {"free network",
       with([](Plane& p) { p.a_fix = p.b_fix = "adj"; }),
       1,
       {R"(kelo-adjust: set aside: point id="A": singular coordiantes xy)",
        R"(kelo-adjust: set aside: point id="B": singular coordiantes xy)",
        R"(kelo-adjust: set aside: point id="C": singular coordiantes xy)",
        R"(kelo-adjust: set aside: direction from="A" to="B": point "A" was set aside)",
        "kelo-adjust: adjustment: No unknowns have been defined"}},
  };
  const Folder folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const HostRun run = adjust(folder, c.plane.document());
    EXPECT_EQ(run.status, c.status) << run.errors;
    EXPECT_FALSE(holds_non_finite(run.output)) << run.output;
    const bool error_document = run.output.find("<error category=") != std::string::npos;
    EXPECT_EQ(error_document, c.status != 0) << run.output;
    std::size_t at = 0;
    for (const std::string& line : c.errors) {
      const std::size_t found = run.errors.find(line + "\n", at);
      EXPECT_NE(found, std::string::npos) << line << "\nin\n" << run.errors;
      if (found != std::string::npos) at = found + line.size();
    }
    if (c.status == 0 && c.errors.empty()) {
      EXPECT_EQ(run.errors, "");
    }
  }
}

// A document of K1 (0, 0) and K2 (0, 300) known, distances of 3 mm,
// holding the points and observations of `body`.
std::string distances_from_k1_k2(const std::string& body) {
  return R"(<?xml version="1.0"?>
<kelo-local>
<network axes-xy="ne" angles="left-handed">
<points-observations distance-stdev="3">
<point id="K1" x="0" y="0" fix="xy"/>
<point id="K2" x="0" y="300" fix="xy"/>
)" + body +
         R"(</points-observations>
</network>
</kelo-local>
)";
}

// A far P on the bisector of the base A B (200 m), seen from A and B at
// these readings (each set's zero on the base's other end), with the
// points and observations of `beside`.
std::string rays_from_a_and_b(const char* a_to_p, const char* b_to_p,
                              const std::string& beside = "") {
  return std::string(R"(<?xml version="1.0"?>
<kelo-local>
<network axes-xy="ne" angles="left-handed">
<points-observations direction-stdev="10" distance-stdev="2 2 1">
<point id="A" x="0" y="0" fix="xy"/>
<point id="B" x="0" y="200" fix="xy"/>
<point id="R" x="-500" y="100" fix="xy"/>
<point id="P" adj="xy"/>
<obs from="A"><direction to="R" val="187.433408"/><direction to="B" val="100.000000"/><direction to="P" val=")") +
         a_to_p + R"("/></obs>
<obs from="B"><direction to="A" val="300.000000"/><direction to="R" val="212.566592"/><direction to="P" val=")" +
         b_to_p + R"("/></obs>)" + beside + R"(
</points-observations>
</network>
</kelo-local>
)";
}

// A region that the approximate step computed apart and refused is named on
// standard error with the check that refused it, before its points are
// listed as left without coordinates; a region refused on the way whose
// points the step placed later is not named.
TEST(KeloAdjust, SaysWhichRegionTheApproximateStepRefused) {
  struct Case {
    const char* label;
    std::string document;
    int status;
    const char* errors;
  };
  const Case cases[] = {
      // Two known points and a braced quadrilateral of distances, whose
      // mirror image about K1 K2 fits as well: exact data, both fit exactly.
      {"mirror image", distances_from_k1_k2(R"(<point id="U1" adj="xy"/>
<point id="U2" adj="xy"/>
<obs from="K1"><distance to="U1" val="280.713377"/><distance to="U2" val="452.769257"/></obs>
<obs from="K2"><distance to="U1" val="395.979797"/><distance to="U2" val="311.448230"/></obs>
<obs from="U1"><distance to="U2" val="311.448230"/></obs>
)"),
       1,
       "kelo-adjust: approximate coordinates computed for 0 points, heights for 0 points\n"
       "kelo-adjust: approximate: region of 2 points refused: two positions fit: sums of "
       "squares 0.000 and 0.000; left without coordinates: U1, U2\n"
       "kelo-adjust: approximate: no approximate coordinates for point U1\n"
       "kelo-adjust: approximate: no approximate coordinates for point U2\n"},
      // U0 lies on the direction from K0 and on the circle from which U1
      // and U2 are seen at its set's angle: two positions in front of K0,
      // and nothing else observes it.
      {"nothing checks it", R"(<?xml version="1.0" ?>
<kelo-local>
<network axes-xy="ne" angles="left-handed">
<points-observations distance-stdev="2 2 1" direction-stdev="10">
<point id="K0" x="226.708198698" y="918.435945716" fix="xy"/>
<point id="K1" x="832.014056892" y="411.633906470" fix="xy"/>
<point id="U0" adj="xy"/>
<point id="U1" adj="xy"/>
<point id="U2" adj="xy"/>
<obs from="K0"><direction to="K1" val="98.298019498855"/><direction to="U0" val="76.020699524840"/><direction to="U1" val="80.539891219789"/><direction to="U2" val="125.592166551371"/><distance to="K1" val="789.457718277"/></obs>
<obs from="K1"><direction to="K0" val="188.249739121678"/><direction to="U1" val="256.840295849167"/><direction to="U2" val="42.928647379324"/></obs>
<obs from="U0"><direction to="U1" val="342.656361368682"/><direction to="U2" val="323.616618030074"/></obs>
<obs from="U1"><direction to="K0" val="373.212426540914"/><direction to="K1" val="259.561111547469"/></obs>
</points-observations>
</network>
</kelo-local>
)",
       1,
       "kelo-adjust: approximate coordinates computed for 2 points, heights for 0 points\n"
       "kelo-adjust: approximate: region of 1 point refused: two positions fit: sums of squares "
       "0.000 and 0.000; left without coordinates: U0\n"
       "kelo-adjust: approximate: no approximate coordinates for point U0\n"},
      // P 2,545 m out on the bisector of the base A B, where the rays cross
      // at 5 gon, below the small-angle limit of both passes: two rays meet
      // once, and once nothing else moves the crossing places P.
      {"rays at 5 gon", rays_from_a_and_b("2.500000", "397.500000"), 0,
       "kelo-adjust: approximate coordinates computed for 1 points, heights for 0 points\n"},
      // P at 100 m from A and 50 m from B, 200 m apart: the circles do not
      // meet, and nothing places P.
      {"circles apart", rays_from_a_and_b("2.500000", "397.500000", R"(
<point id="C" adj="xy"/>
<obs from="C"><distance to="A" val="100.000"/><distance to="B" val="50.000"/></obs>)"),
       1,
       "kelo-adjust: approximate coordinates computed for 1 points, heights for 0 points\n"
       "kelo-adjust: approximate: region of 1 point refused: its observations place none of its "
       "points even in a system of their own; left without coordinates: C\n"
       "kelo-adjust: approximate: no approximate coordinates for point C\n"},
      // A station U1 sighting U0 and two known points, and U0 at two
      // distances from them: with U0 at either of its two positions U1's
      // resection fits too (adjusted from either, the document fits every
      // observation exactly), though it is poorly conditioned at one.
      {"a neighbour at either position", small_network(R"(
<point id="K0" x="0.139309417" y="0.195371422" fix="xy"/>
<point id="K1" x="0.315173662" y="0.369178692" fix="xy"/>
<point id="U0" adj="xy"/>
<point id="U1" adj="xy"/>
<obs from="U1"><direction to="U0" val="1.514650780998"/><direction to="K0" val="321.451105153225"/><direction to="K1" val="330.709419739068"/></obs>
<obs from="U0"><distance to="K0" val="1.334514677"/></obs>
<obs from="U0"><distance to="K1" val="1.250175491"/></obs>
)"),
       1,
       "kelo-adjust: approximate coordinates computed for 0 points, heights for 0 points\n"
       "kelo-adjust: approximate: region of 2 points refused: two positions fit: sums of "
       "squares 0.000 and 0.000; left without coordinates: U0, U1\n"
       "kelo-adjust: approximate: no approximate coordinates for point U0\n"
       "kelo-adjust: approximate: no approximate coordinates for point U1\n"},
      // Q at two distances from two known points: placed twice, it is
      // refused as such, alone: P of the rays at 5 gon beside it shares no
      // observation with it.
      {"two unrelated regions", rays_from_a_and_b("2.500000", "397.500000", R"(
<point id="Q" adj="xy"/>
<obs from="Q"><distance to="R" val="320.156212"/><distance to="A" val="335.410197"/></obs>)"),
       1,
       "kelo-adjust: approximate coordinates computed for 1 points, heights for 0 points\n"
       "kelo-adjust: approximate: region of 1 point refused: two positions fit: sums of squares "
       "0.000 and 0.000; left without coordinates: Q\n"
       "kelo-adjust: approximate: no approximate coordinates for point Q\n"},
      // Exact data with two exact solutions: U0 at two distances from K0
      // and K1, and U1 where the angle at U0 and U1's own set of K0 and K1
      // meet. The data were made from U0 (0.7035, 0.5407), U1 (0.7643,
      // 0.1485); U0 (0.5487, 0.3354), U1 (-0.9877, 0.4923) gives the same
      // observations to their last digit (worked apart: 92.8016 gon,
      // 0.162473 m, 0.472628 m and 10.8375 gon between the directions).
      {"two exact arrangements", small_network(R"(
<point id="K0" x="0.546819782" y="0.497840241" fix="xy"/>
<point id="K1" x="0.263058420" y="0.711957342" fix="xy"/>
<point id="U0" adj="xy"/>
<point id="U1" adj="xy"/>
<obs from="U0"><angle bs="K0" fs="U1" val="92.801783447072"/></obs>
<obs from="K0"><distance to="U0" val="0.162472148"/></obs>
<obs from="K0"><distance to="K1" val="0.355480863"/></obs>
<obs from="U1"><direction to="K0" val="81.216405318473"/><direction to="K1" val="92.053913198148"/></obs>
<obs from="K1"><distance to="U0" val="0.472627590"/></obs>
)"),
       1,
       "kelo-adjust: approximate coordinates computed for 0 points, heights for 0 points\n"
       "kelo-adjust: approximate: region of 2 points refused: two positions fit: sums of "
       "squares 0.000 and 0.000; left without coordinates: U0, U1\n"
       "kelo-adjust: approximate: no approximate coordinates for point U0\n"
       "kelo-adjust: approximate: no approximate coordinates for point U1\n"},
      // Everything is seen from K0 alone: U1 on a ray (a direction and an
      // angle towards K1 twice), U0 at a distance along a direction of the
      // same set. The angle orients the set through U1, so U0 is a polar
      // point (worked apart: bearing K0-K1 3.9014 gon, K0-U1 28.8986 gon,
      // K0-U0 301.6474 gon, U0 (0.2056, 0.0201)); U1 is refused, and no
      // internal text of the transformation reaches the user.
      {"a set oriented through an angle", small_network(R"(
<point id="K0" x="0.195432019" y="0.412576450" fix="xy"/>
<point id="K1" x="0.691003773" y="0.442996338" fix="xy"/>
<point id="K2" x="0.933578613" y="0.299195524" fix="xy"/>
<point id="U0" adj="xy"/>
<point id="U1" adj="xy"/>
<obs from="K0"><angle bs="U1" fs="K1" val="375.002849990387"/></obs>
<obs from="K0"><distance to="U0" val="0.392623969"/></obs>
<obs from="K0"><angle bs="U1" fs="K1" val="375.002849990387"/></obs>
<obs from="K0"><direction to="U1" val="30.164413325435"/><direction to="U0" val="302.913266072434"/></obs>
)"),
       1,
       "kelo-adjust: approximate coordinates computed for 1 points, heights for 0 points\n"
       "kelo-adjust: approximate: region of 1 point refused: its observations place none of its "
       "points even in a system of their own; left without coordinates: U1\n"
       "kelo-adjust: approximate: no approximate coordinates for point U1\n"},
      // Every point left without coordinates has its reason, also where no
      // check refused it: U1 has a single distance, and so has U3 (to U2).
      {"too few observations", distances_from_k1_k2(R"(<point id="U1" adj="xy"/>
<point id="U2" adj="xy"/>
<point id="U3" adj="xy"/>
<obs from="K1"><distance to="U1" val="280.713377"/></obs>
<obs from="U2"><distance to="U3" val="311.448230"/><distance to="K2" val="452.769257"/></obs>
)"),
       1,
       "kelo-adjust: approximate coordinates computed for 0 points, heights for 0 points\n"
       "kelo-adjust: approximate: region of 1 point refused: its observations place none of its "
       "points even in a system of their own; left without coordinates: U2\n"
       "kelo-adjust: approximate: region of 1 point refused: fewer than two distances, "
       "directions or angles involve it; left without coordinates: U1\n"
       "kelo-adjust: approximate: region of 1 point refused: fewer than two distances, "
       "directions or angles involve it; left without coordinates: U3\n"
       "kelo-adjust: approximate: no approximate coordinates for point U1\n"
       "kelo-adjust: approximate: no approximate coordinates for point U2\n"
       "kelo-adjust: approximate: no approximate coordinates for point U3\n"},
      // At 8 gon likewise: nothing is said of P.
      {"rays at 8 gon", rays_from_a_and_b("4.000000", "396.000000"), 0,
       "kelo-adjust: approximate coordinates computed for 1 points, heights for 0 points\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const Folder folder;
    const HostRun run = adjust(folder, c.document);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.errors, c.errors);
  }
}

// Each observation set aside is listed with the cause that took it out, as
// the step that set it passive recorded it.
TEST(KeloAdjust, SetAsideObservationsCarryTheirCause) {
  struct Case {
    const char* name;
    const char* document;
    std::vector<std::string> lines;  // each a whole line of standard error
  };
  const Case cases[] = {
      // All points have x, y, z; the slope distance has a target height and
      // no zenith angle observed with it.
      {"slope distance without zenith angle",
       R"(<kelo-local><network axes-xy="ne" angles="left-handed">
<points-observations distance-stdev="2 0 1">
<point id="A" x="0" y="0" z="100" fix="xyz"/><point id="B" x="100" y="0" z="100" fix="xyz"/>
<point id="P" x="50" y="50" z="101" adj="xyz"/>
<obs from="A"><distance to="P" val="70.7107"/><s-distance to="P" val="70.7178" to_dh="1.5"/></obs>
<obs from="B"><distance to="P" val="70.7107"/></obs>
<height-differences><dh from="A" to="P" val="1.000" stdev="2"/></height-differences>
</points-observations></network></kelo-local>)",
       {R"(kelo-adjust: set aside: s-distance from="A" to="P": it cannot be reduced for its )"
        "instrument and target heights: no zenith angle on its line has the same heights"}},
      // C has x, y and z but neither fix nor adj.
      {"point that takes no part",
       R"(<kelo-local><network><points-observations distance-stdev="2">
<point id="A" x="0" y="0" z="100" fix="xyz"/><point id="B" x="100" y="0" z="100" fix="xyz"/>
<point id="C" x="0" y="100" z="102"/><point id="P" x="50" y="50" z="101" adj="xyz"/>
<obs from="A"><distance to="P" val="70.7107"/><distance to="C" val="100"/></obs>
<obs from="B"><distance to="P" val="70.7107"/></obs>
<height-differences><dh from="A" to="P" val="1.000" stdev="2"/>
<dh from="A" to="C" val="2.000" stdev="2"/></height-differences>
</points-observations></network></kelo-local>)",
       {R"(kelo-adjust: set aside: distance from="A" to="C": point "C" is neither fixed nor )"
        "adjusted in xy",
        R"(kelo-adjust: set aside: dh from="A" to="C": point "C" is neither fixed nor adjusted )"
        "in z"}},
      // A and C are given by latitude, longitude and height; D is placed by
      // the vector from A.
      {"angle between points given by B, L, H",
       R"(<?xml version="1.0"?>
<zef-kelo-data>
<g3-model>
<point><id>A</id><b>50-05-00</b><l>14-25-00</l><h>300</h><fixed><n/><e/><u/></fixed></point>
<point><id>C</id><b>50-05-00</b><l>14-25-40</l><h>300</h><fixed><n/><e/><u/></fixed></point>
<point><id>D</id><free><n/><e/><u/></free></point>
<obs><vector><from>A</from><to>D</to><dx>-881.8040</dx><dy>765.9081</dy><dz>570.9666</dz>
</vector><cov-mat><dim>3</dim><band>0</band><flt>16</flt><flt>9</flt><flt>25</flt></cov-mat></obs>
<obs><angle><from>A</from><left>D</left><right>C</right><val>100</val><stdev>10</stdev></angle>
</obs>
</g3-model>
</zef-kelo-data>)",
       {R"(kelo-adjust: set aside: g3-model 1 at line 3: angle from="A" left="D" right="C": a )"
        "point it names is given by B, L, H, and an angle needs its points given by X, Y, Z"}},
  };
  const Folder folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const HostRun run = adjust(folder, c.document);
    EXPECT_EQ(run.status, 0) << run.errors;
    for (const std::string& line : c.lines)
      EXPECT_NE(("\n" + run.errors).find("\n" + line + "\n"), std::string::npos) << line << "\nin\n"
                                                                                 << run.errors;
    EXPECT_EQ(run.errors.find("its points lack"), std::string::npos) << run.errors;
  }
}

// A height to adjust that no observation reaches is set aside and said so,
// as a plane position that nothing determines is; the run still succeeds and
// its document names no height at all.
TEST(KeloAdjust, HeightThatNothingObservesIsSetAside) {
  const struct {
    const char* name;
    std::string document;
    std::string errors;  // the whole of standard error
  } cases[] = {
      {"point adjusted in xyz", kelo_test::unobserved_height,
       "kelo-adjust: set aside: point id=\"P\": singular coordiante z\n"},
      {"and a height no observation names", kelo_test::unobserved_height_and_point(),
       "kelo-adjust: set aside: point id=\"P\": singular coordiante z\n"
       "kelo-adjust: set aside: point id=\"Q\": singular coordiante z\n"},
  };
  const Folder folder;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const HostRun run = adjust(folder, c.document);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.errors, c.errors);
    EXPECT_NE(run.output.find("<count-xyz>0</count-xyz> <count-xy>1</count-xy>"), std::string::npos)
        << run.output;
    EXPECT_EQ(run.output.find("<z>"), std::string::npos) << run.output;
  }
}

// The error document carries the observation that the failing step worked
// on, after the library's own text.
TEST(KeloAdjust, ErrorDocumentNamesTheObservation) {
  const Folder folder;
  Plane plane;
  plane.sigma_apr = "1e300";
  const HostRun run = adjust(folder, plane.document());
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.output.find(std::string("<description>") + local::network_sigma_apr_out_of_scale +
                            "</description>\n<description>while working on: direction "
                            "from=\"A\" to=\"B\"</description>\n<lineNumber>3</lineNumber>"),
            std::string::npos)
      << run.output;
}

// The output is replaced only by a complete document: past a file size
// limit the old content stays and no temporary file is left behind.
TEST(KeloAdjust, FailedWriteKeepsTheOldOutput) {
  const Folder folder;
  const std::string old_text = "old output\n";
  write_file(folder / "out.xml", old_text);
  // The results document of the plane is several KiB; one block of 512 bytes
  // holds the old output but not the new one.
  const HostRun failed = adjust(folder, Plane().document(), "ulimit -f 1 &&");
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(failed.output, old_text);
  EXPECT_NE(failed.errors.find("kelo-adjust: cannot write out.xml"), std::string::npos)
      << failed.errors;
  int files = 0;
  for (const auto& entry : fs::directory_iterator(folder.path())) {
    (void)entry;
    ++files;
  }
  EXPECT_EQ(files, 3);  // in.xml, out.xml, errors.txt

  // Without the limit the document replaces the old one and keeps its
  // permissions; through a link the link stays and its file is replaced.
  ASSERT_EQ(::chmod((folder / "out.xml").c_str(), 0640), 0);
  const HostRun written = adjust(folder, Plane().document());
  EXPECT_EQ(written.status, 0) << written.errors;
  EXPECT_NE(written.output.find("<kelo-local-adjustment"), std::string::npos);
  struct stat info {};
  ASSERT_EQ(::stat((folder / "out.xml").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);

  fs::rename(folder / "out.xml", folder / "target.xml");
  fs::create_symlink("target.xml", folder / "out.xml");
  write_file(folder / "target.xml", old_text);
  EXPECT_EQ(adjust(folder, Plane().document()).status, 0);
  EXPECT_TRUE(fs::is_symlink(folder / "out.xml"));
  EXPECT_NE(read_file(folder / "target.xml").find("<kelo-local-adjustment"), std::string::npos);
  fs::remove(folder / "out.xml");
  fs::remove(folder / "target.xml");

  // A new file gets the permissions that the umask gives.
  EXPECT_EQ(adjust(folder, Plane().document(), "umask 027 &&").status, 0);
  ASSERT_EQ(::stat((folder / "out.xml").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
}

// Standard output and a pipe or device are written as they are: a rename
// would put a plain file in place of the pipe. The reader's time limit only
// ends a run that would never open the pipe: it is far beyond what a
// sanitizer build on a busy machine needs.
TEST(KeloAdjust, WritesPipesInPlace) {
  const Folder folder;
  write_file(folder / "in.xml", Plane().document());
  const std::string command = "cd '" + folder.path().string() + "' && mkfifo out.fifo && " +
                              "{ timeout 600 cat out.fifo > copy.xml & '" + KELO_ADJUST_PROGRAM +
                              "' in.xml out.fifo; status=$?; wait; exit $status; }";
  EXPECT_EQ(std::system(("sh -c \"" + command + "\"").c_str()), 0);
  EXPECT_TRUE(fs::is_fifo(folder.path() / "out.fifo"));
  EXPECT_NE(read_file(folder / "copy.xml").find("<kelo-local-adjustment"), std::string::npos);

  const std::string stdout_copy = folder / "stdout.xml";
  EXPECT_EQ(std::system(("cd '" + folder.path().string() + "' && '" + KELO_ADJUST_PROGRAM +
                         "' in.xml > stdout.xml")
                            .c_str()),
            0);
  EXPECT_NE(read_file(stdout_copy).find("<kelo-local-adjustment"), std::string::npos);
}

// A data document: each g3 model adjusted, the results read back by the
// library's reader. The minimal network worked by hand (see the g3 tests):
// B adjusted to x = 4000099.99900 m, C to 4000129.99800 m.
TEST(KeloAdjust, DataDocumentOfTheGlobalModel) {
  const std::string model =
      "<g3-model><point><id>A</id><x>4000000</x><y>1000000</y><z>4850000</z>"
      "<fixed><n/><e/><u/></fixed></point>"
      "<point><id>B</id><free><n/><e/><u/></free></point>"
      "<point><id>C</id><free><n/><e/><u/></free></point><obs>"
      "<vector><from>A</from><to>B</to><dx>100</dx><dy>50</dy><dz>-20</dz></vector>"
      "<vector><from>B</from><to>C</to><dx>30</dx><dy>-60</dy><dz>10</dz></vector>"
      "<vector><from>A</from><to>C</to><dx>129.997</dx><dy>-10</dy><dz>-10</dz></vector>"
      "<cov-mat><dim>9</dim><band>0</band>"
      "<flt>4</flt><flt>4</flt><flt>4</flt><flt>4</flt><flt>4</flt><flt>4</flt>"
      "<flt>4</flt><flt>4</flt><flt>4</flt></cov-mat></obs></g3-model>";
  const Folder folder;
  const HostRun run =
      adjust(folder, "<?xml version=\"1.0\"?>\n<!-- two models -->\n<zef-kelo-data><text>t</text>" +
                         model + model + "</zef-kelo-data>\n");
  ASSERT_EQ(run.status, 0) << run.errors;
  DataObject::List items;
  DataParser parser(items.list);
  parser.xml_parse(run.output.data(), static_cast<int>(run.output.size()), 1);
  ASSERT_EQ(items.list.size(), 2u);
  for (DataObject::Base* item : items.list) {
    const auto* results = dynamic_cast<DataObject::g3_adj_results*>(item);
    ASSERT_NE(results, nullptr);
    EXPECT_EQ(results->results->algorithm, "envelope");
    ASSERT_EQ(results->results->points.size(), 3u);
    EXPECT_EQ(std::next(results->results->points.begin())->x_adjusted, "4000099.99900");
    EXPECT_EQ(results->results->points.back().x_adjusted, "4000129.99800");
  }

  const HostRun broken =
      adjust(folder, "<zef-kelo-data><g3-model><obs/></g3-model></zef-kelo-data>");
  EXPECT_EQ(broken.status, 1);
  EXPECT_NE(broken.output.find("<error category=\"input\">"), std::string::npos);
  EXPECT_NE(broken.output.find("<description>no observations in &lt;obs&gt;"), std::string::npos)
      << broken.output;
}

// ---- The program as a person runs it: its command line and its files

struct ProgramRun {
  int status;
  std::string out;  // standard output
  std::string err;  // standard error
};

// Runs `kelo-adjust ARGS` in the folder through the shell, so that ARGS may
// quote and redirect; `before` comes first (a pipe into the program, a
// timeout).
ProgramRun run(const Folder& folder, const std::string& args, const std::string& before = "") {
  const std::string command = "cd '" + folder.path().string() + "' && " + before + "'" +
                              KELO_ADJUST_PROGRAM + "' " + args + " > stdout.txt 2> stderr.txt";
  const int rc = std::system(command.c_str());
  return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, read_file(folder / "stdout.txt"),
          read_file(folder / "stderr.txt")};
}

void shell(const Folder& folder, const std::string& command) {
  ASSERT_EQ(std::system(("cd '" + folder.path().string() + "' && " + command).c_str()), 0)
      << command;
}

bool holds(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The names in the folder, sorted.
std::vector<std::string> names(const Folder& folder) {
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator(folder.path()))
    found.push_back(entry.path().filename().string());
  std::sort(found.begin(), found.end());
  return found;
}

const char* const usage_tail =
    "usage: kelo-adjust [OPTION]... INPUT [OUTPUT]\n"
    "Try 'kelo-adjust --help' for more information.\n";

// A data document of the global model; the reports are refused before its
// content matters.
const char* const data_document = "<zef-kelo-data><text>t</text></zef-kelo-data>\n";

// in.xml, a data document, a hard link and a symbolic link to in.xml, a
// link to a file not yet there, a folder.
void lay_out_inputs(const Folder& folder) {
  write_file(folder / "in.xml", Plane().document());
  write_file(folder / "data.xml", data_document);
  shell(folder,
        "ln in.xml hard.xml && ln -s in.xml link-to-in.xml && ln -s new.xml dangling.xml"
        " && mkdir sub");
}

// Every wrong command line ends with status 2 before anything is written:
// one line that names the argument at fault, the synopsis and the hint.
TEST(KeloAdjust, UsageErrors) {
  const std::string data_model =
      ": a report of a local network; INPUT is a data document of the global model";
  const std::string languages =
      "; one of en, ca, cs, nl, es, fi, fr, hu, ru, uk, zh or their numbers 0 to 10";
  struct Case {
    std::string args;
    std::string message;
  };
  const Case cases[] = {
      {"", "no INPUT given"},
      {"--bogus in.xml", "unknown option --bogus"},
      {"--bogus=1 in.xml", "unknown option --bogus"},
      {"-x in.xml", "unknown option -x"},
      {"--algorithm foo in.xml",
       "--algorithm: unknown solver foo; one of envelope, cholesky, gso, svd"},
      {"--algorithm=Envelope in.xml",
       "--algorithm: unknown solver Envelope; one of envelope, cholesky, gso, svd"},
      {"--language xx in.xml", "--language: unknown language xx" + languages},
      {"--language 11 in.xml", "--language: unknown language 11" + languages},
      {"--language -1 in.xml", "--language: unknown language -1" + languages},
      // A repeated option would otherwise let the last one win unseen.
      {"--algorithm svd --algorithm=gso in.xml", "--algorithm given twice"},
      {"--language en --language cs in.xml", "--language given twice"},
      {"--xhtml a.html --xhtml b.html in.xml", "--xhtml given twice"},
      {"--sql a.sql --sql-name a --sql-name b in.xml", "--sql-name given twice"},
      {"-h --help", "--help given twice"},
      {"--version --version", "--version given twice"},
      {"in.xml --algorithm", "--algorithm needs a NAME"},
      {"--xhtml --svg a.svg in.xml", "--xhtml needs a FILE, not the option --svg"},
      {"--xhtml= in.xml", "--xhtml: empty FILE"},
      {"--version=1", "--version takes no value"},
      {"in.xml out.xml extra.xml",
       "one argument too many: extra.xml (INPUT and OUTPUT are given already)"},
      {"''", "empty INPUT"},
      {"in.xml ''", "empty OUTPUT"},
      {"--sql-name n in.xml", "--sql-name names the configuration of --sql, which is not given"},
      {"--sql s.sql - < in.xml",
       "--sql: INPUT is standard input, so --sql-name must name the configuration"},
      // A destination that is the input or another destination, by any name.
      {"in.xml in.xml", "OUTPUT in.xml names the same file as INPUT in.xml"},
      {"in.xml hard.xml", "OUTPUT hard.xml names the same file as INPUT in.xml"},
      {"--yaml link-to-in.xml in.xml out.xml",
       "--yaml link-to-in.xml names the same file as INPUT in.xml"},
      {"--svg sub/../in.xml in.xml out.xml",
       "--svg sub/../in.xml names the same file as INPUT in.xml"},
      {"- hard.xml < in.xml", "OUTPUT hard.xml names the same file as INPUT -"},
      {"--svg a.svg in.xml a.svg", "--svg a.svg names the same file as OUTPUT a.svg"},
      {"--svg new.xml in.xml dangling.xml",
       "--svg new.xml names the same file as OUTPUT dangling.xml"},
      {"--xhtml r.html --svg ./sub/../r.html in.xml out.xml",
       "--svg ./sub/../r.html names the same file as --xhtml r.html"},
      {"--svg - in.xml", "--svg - and OUTPUT both write to standard output"},
      {"--xhtml - --vexmat - in.xml out.xml",
       "--vexmat - and --xhtml both write to standard output"},
      // The reports of a local network asked of a data document.
      {"--xhtml r.html data.xml out.xml", "--xhtml" + data_model},
      {"--svg d.svg data.xml out.xml", "--svg" + data_model},
      {"--sql s.sql data.xml out.xml", "--sql" + data_model},
      {"--yaml y.yaml data.xml", "--yaml" + data_model},
      {"--vexmat v.m data.xml", "--vexmat" + data_model},
      {"--sql-name n --sql s.sql - < data.xml", "--sql" + data_model},
  };
  const Folder folder;
  lay_out_inputs(folder);
  const std::vector<std::string> laid_out = names(folder);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const ProgramRun r = run(folder, c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "kelo-adjust: " + c.message + "\n" + usage_tail);
    EXPECT_EQ(r.out, "");
    // Nothing written: the same files, the input as it was.
    fs::remove(folder / "stdout.txt");
    fs::remove(folder / "stderr.txt");
    EXPECT_EQ(names(folder), laid_out);
    EXPECT_EQ(read_file(folder / "in.xml"), Plane().document());
  }
}

TEST(KeloAdjust, HelpAndVersion) {
  const Folder folder;
  const ProgramRun help = run(folder, "--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.err, "");
  EXPECT_EQ(help.out.rfind("usage: kelo-adjust [OPTION]... INPUT [OUTPUT]\n", 0), 0u) << help.out;
  for (const char* part :
       {"--algorithm NAME", "envelope, cholesky, gso or svd", "--language LANG", "--xhtml FILE",
        "--svg FILE", "--sql FILE", "--sql-name NAME", "--yaml FILE", "--vexmat FILE", "-h, --help",
        "--version", "kelo-local", "zef-kelo-data", "- reads\nstandard input", "\n  0  ", "\n  1  ",
        "\n  2  ", "\n  3  the results and reports are written, but the linearisation"})
    EXPECT_TRUE(holds(help.out, part)) << part;
  EXPECT_EQ(run(folder, "-h").out, help.out);
  // Help and version need no INPUT and read none that is given.
  EXPECT_EQ(run(folder, "nothere.xml --help").out, help.out);

  // The library's version texts: "2.15" and the compiler it was built with.
  const ProgramRun version = run(folder, "--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.err, "");
  EXPECT_EQ(version.out, "kelo-adjust (ZEF Kelo) 2.15 / " + ZEF_kelo_compiler() + "\n");
  EXPECT_EQ(names(folder), (std::vector<std::string>{"stderr.txt", "stdout.txt"}));
}

// Each option changes what is written; none says anything on standard error.
TEST(KeloAdjust, EveryOptionTakesEffect) {
  struct Case {
    std::string args;
    std::string file;  // written by the run
    std::string part;  // that the file holds
  };
  const Case cases[] = {
      {"in.xml out.xml", "out.xml", R"(kelo-local-algorithm="envelope")"},
      {"--algorithm cholesky in.xml out.xml", "out.xml", R"(kelo-local-algorithm="cholesky")"},
      {"--algorithm=gso in.xml out.xml", "out.xml", R"(kelo-local-algorithm="gso")"},
      {"--algorithm svd in.xml out.xml", "out.xml", R"(kelo-local-algorithm="svd")"},
      {"--algorithm envelope in.xml out.xml", "out.xml", R"(kelo-local-algorithm="envelope")"},
      // The catalogue's Czech in the report, chosen by code or by number.
      {"--language cs --xhtml r.html in.xml out.xml", "r.html", "<h3>Pevné body</h3>"},
      {"--language=2 --xhtml r.html in.xml out.xml", "r.html", "<h3>Pevné body</h3>"},
      {"--language en --xhtml r.html in.xml out.xml", "r.html", "<h3>Fixed points</h3>"},
      {"--xhtml r.html in.xml out.xml", "r.html", "<html"},
      {"--svg d.svg in.xml out.xml", "d.svg", "<svg"},
      {"--sql s.sql in.xml out.xml", "s.sql",
       "/* generated by LocalNetwork2sql, configuration: in\n"},
      {"--sql s.sql --sql-name net1 in.xml out.xml", "s.sql", "configuration: net1\n"},
      {"--yaml y.yaml in.xml out.xml", "y.yaml", "- id:  'C'\n    x:   700.00000"},
      {"--vexmat v.m in.xml out.xml", "v.m", "% kelo-local 2.15"},
      // After -- an argument that starts with - is a file.
      {"-- -dash.xml out.xml", "out.xml", "<kelo-local-adjustment"},
  };
  const Folder folder;
  write_file(folder / "in.xml", Plane().document());
  write_file(folder / "-dash.xml", Plane().document());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    fs::remove(folder / c.file);
    const ProgramRun r = run(folder, c.args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(holds(read_file(folder / c.file), c.part)) << read_file(folder / c.file);
  }
}

// Standard input is read once, whatever it is: a redirected file, a pipe,
// /dev/stdin on a pipe, a named pipe. "-" as OUTPUT or as a report writes
// to standard output. The time limit on the named pipe only ends a run that
// would wait for it forever, whatever the load of the machine.
TEST(KeloAdjust, StandardStreamsAndPipes) {
  struct Case {
    std::string before;
    std::string args;
    std::string file;
    std::string part;
  };
  const std::string results = "<kelo-local-adjustment";
  const Case cases[] = {
      {"", "- out.xml < in.xml", "out.xml", results},
      {"cat in.xml | ", "- out.xml", "out.xml", results},
      {"cat in.xml | ", "/dev/stdin out.xml", "out.xml", results},
      {"cat in.xml | ", "-", "stdout.txt", results},
      {"cat in.xml | ", "- -", "stdout.txt", results},
      {"", "in.xml -", "stdout.txt", results},
      {"(cat in.xml > in.fifo &) && timeout 600 ", "in.fifo out.xml", "out.xml", results},
      {"", "--svg - in.xml out.xml", "stdout.txt", "<svg"},
      // The YAML form comes from the one reading of the pipe.
      {"cat in.xml | ", "--yaml y.yaml - out.xml", "y.yaml", "- id:  'C'\n    x:   700.00000"},
      {"cat in.xml | ", "--sql s.sql --sql-name piped - out.xml", "s.sql",
       "configuration: piped\n"},
      {"cat data.xml | ", "- out.xml", "out.xml", "<zef-kelo-data"},
  };
  const Folder folder;
  write_file(folder / "in.xml", Plane().document());
  write_file(folder / "data.xml", data_document);
  shell(folder, "mkfifo in.fifo");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before + c.args);
    for (const char* name : {"out.xml", "y.yaml", "s.sql"}) fs::remove(folder / name);
    const ProgramRun r = run(folder, c.args, c.before);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(holds(read_file(folder / c.file), c.part)) << read_file(folder / c.file);
  }
  EXPECT_TRUE(fs::is_fifo(folder.path() / "in.fifo"));
}

// A file that cannot be read or written is named with the system's reason;
// an input that cannot be read gives the error document.
TEST(KeloAdjust, FileErrorsSayWhy) {
  struct Case {
    std::string args;
    std::string line;    // on standard error
    std::string output;  // in out.xml; empty: out.xml is not written
  };
  const std::string results = "<kelo-local-adjustment";
  const Case cases[] = {
      {"nothere.xml out.xml",
       "kelo-adjust: input: cannot open input file nothere.xml: No such file or directory",
       "<description>cannot open input file nothere.xml: No such file or "
       "directory</description>"},
      {"folder out.xml", "kelo-adjust: input: cannot read input file folder: Is a directory",
       "<description>cannot read input file folder: Is a directory</description>"},
      // A document that cannot be read is placed as FILE:LINE, "-" for
      // standard input; one of the global model names the g3 model too.
      {"broken.xml out.xml", "kelo-adjust: broken.xml:11: not well-formed (invalid token)",
       "<description>not well-formed (invalid token)</description>\n<lineNumber>11</lineNumber>"},
      {"- out.xml < broken.xml", "kelo-adjust: -:11: not well-formed (invalid token)",
       "<description>not well-formed (invalid token)</description>\n<lineNumber>11</lineNumber>"},
      {"broken-g3.xml out.xml",
       "kelo-adjust: broken-g3.xml:5: tag <stdev> cannot be used in this context; expected "
       "<val>\nkelo-adjust: while working on: g3-model 2 at line 4",
       "<description>while working on: g3-model 2 at line 4</description>\n"
       "<lineNumber>5</lineNumber>"},
      {"broken-root.xml out.xml",
       "kelo-adjust: broken-root.xml:2: tag <point> cannot be used in this context; expected "
       "<adj-input-data>, <g3-adjustment-results>, <g3-model> or <text>",
       "<error category=\"input\">\n<description>tag &lt;point&gt; cannot be used in this "
       "context; expected &lt;adj-input-data&gt;, &lt;g3-adjustment-results&gt;, "
       "&lt;g3-model&gt; or &lt;text&gt;</description>\n<lineNumber>2</lineNumber>"},
      {"in.xml nodir/out.xml", "kelo-adjust: cannot write nodir/out.xml: No such file or directory",
       ""},
      {"in.xml folder", "kelo-adjust: cannot write folder: Is a directory", ""},
      {"nothere.xml nodir/out.xml",
       "kelo-adjust: cannot write the error document to nodir/out.xml: No such file or directory",
       ""},
      {"in.xml lost-link.xml", "kelo-adjust: cannot write lost-link.xml: No such file or directory",
       ""},
      {"in.xml loop1.xml", "kelo-adjust: cannot write loop1.xml: Too many levels of symbolic links",
       ""},
      // The results are written; the report that cannot be makes the status 1.
      {"--svg nodir/d.svg in.xml out.xml",
       "kelo-adjust: cannot write nodir/d.svg: No such file or directory", results},
      {"--xhtml folder in.xml out.xml", "kelo-adjust: cannot write folder: Is a directory",
       results},
  };
  const Folder folder;
  write_file(folder / "in.xml", Plane().document());
  Plane broken;
  broken.distance = "1<2";  // on line 11
  write_file(folder / "broken.xml", broken.document());
  // The second model's distance has a standard deviation where its value
  // belongs.
  write_file(folder / "broken-g3.xml",
             "<zef-kelo-data>\n<g3-model>\n</g3-model>\n<g3-model>\n<obs><distance><from>A"
             "</from><to>B</to><stdev>3</stdev></distance></obs>\n</g3-model></zef-kelo-data>\n");
  write_file(folder / "broken-root.xml", "<zef-kelo-data>\n<point/></zef-kelo-data>\n");
  shell(folder,
        "mkdir folder && ln -s nodir/x.xml lost-link.xml && ln -s loop2.xml loop1.xml && "
        "ln -s loop1.xml loop2.xml");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    fs::remove(folder / "out.xml");
    const ProgramRun r = run(folder, c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(holds(r.err, c.line + "\n")) << r.err;
    if (c.output.empty()) {
      EXPECT_FALSE(fs::exists(folder / "out.xml"));
    } else {
      EXPECT_TRUE(holds(read_file(folder / "out.xml"), c.output)) << read_file(folder / "out.xml");
    }
  }
}

// A symbolic link as a destination stays a link, also when the file it
// leads to is not there yet or is reached through another link.
TEST(KeloAdjust, DanglingLinkStaysALink) {
  const Folder folder;
  write_file(folder / "in.xml", Plane().document());
  shell(folder,
        "mkdir sub && ln -s target.xml out.xml && ln -s chain.xml drawing.svg && "
        "ln -s sub/drawn.svg chain.xml");
  const ProgramRun r = run(folder, "--svg drawing.svg in.xml out.xml");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::is_symlink(folder.path() / "out.xml"));
  EXPECT_TRUE(fs::is_symlink(folder.path() / "drawing.svg"));
  EXPECT_TRUE(fs::is_symlink(folder.path() / "chain.xml"));
  EXPECT_TRUE(holds(read_file(folder / "target.xml"), "<kelo-local-adjustment"));
  EXPECT_TRUE(holds(read_file(folder / "sub/drawn.svg"), "<svg"));
}

// A point at the centre of an equilateral triangle of fixed points, side
// 10 m, whose three distances are all observed 3 m where they are 5.774 m.
// With residuals r = 2.774 m on distances d = 5.774 m the curvature of the
// distances is not negligible beside the normal matrix: its term
// sum r (I - u u') / d = 1.5 r/d I against sum u u' = 1.5 I makes each
// linearised solution take only the part 1 - r/d of the way, the error
// left shrinking by r/d = 0.48 per solution. Starting 1.2 m off, six
// solutions leave some 1.2 m x 0.48^6 = 15 mm: linearised equations that
// far from the point do not meet 0.0005 mm within 5 iterations.
TEST(KeloAdjust, LinearisationThatDoesNotConverge) {
  const std::string document = R"(<?xml version="1.0"?>
<kelo-local xmlns="http://www.zef-kelo.org/software/kelo/kelo-local">
<network><parameters sigma-apr="10"/>
<points-observations distance-stdev="5">
<point id="A" x="0" y="0" fix="xy"/>
<point id="B" x="10" y="0" fix="xy"/>
<point id="D" x="5" y="8.660254" fix="xy"/>
<point id="C" x="6" y="3.5" adj="xy"/>
<obs from="C">
  <distance to="A" val="3"/>
  <distance to="B" val="3"/>
  <distance to="D" val="3"/>
</obs>
</points-observations></network></kelo-local>
)";
  const Folder folder;
  write_file(folder / "in.xml", document);
  const ProgramRun r = run(folder, "--svg d.svg in.xml out.xml");
  EXPECT_EQ(r.status, 3);
  const std::string said =
      "kelo-adjust: the linearisation did not converge in 5 iterations: the largest "
      "linearisation error left is ";
  const std::size_t at = r.err.find(said);
  ASSERT_NE(at, std::string::npos) << r.err;
  EXPECT_GT(std::stod(r.err.substr(at + said.size())), 0.0005);
  EXPECT_TRUE(holds(r.err, " mm (below 0.0005 mm counts as converged)\n")) << r.err;

  // The results and the reports are written all the same, C near the
  // centre (5, 8.660254 / 3) where the symmetric problem has its solution.
  EXPECT_TRUE(holds(read_file(folder / "d.svg"), "<svg"));
  const std::string results = read_file(folder / "out.xml");
  const std::string adjusted = "<adjusted>\n   <point> <id>C</id> <x>";
  const std::size_t c = results.find(adjusted);
  ASSERT_NE(c, std::string::npos) << results;
  const double x = std::stod(results.substr(c + adjusted.size()));
  const double y = std::stod(results.substr(results.find("<y>", c) + 3));
  EXPECT_LT(std::hypot(x - 5, y - 8.660254 / 3), 0.05) << x << " " << y;
}

// Whether a text holds "inf" or "nan" (any case) as a word of its own, as
// printf and streams write numbers that are not finite.
bool holds_not_a_number(const std::string& text) {
  const auto word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
  for (std::size_t at = 0; at + 3 <= text.size(); ++at) {
    std::string three = text.substr(at, 3);
    for (char& c : three) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (three != "inf" && three != "nan") continue;
    if ((at == 0 || !word(text[at - 1])) && (at + 3 == text.size() || !word(text[at + 3])))
      return true;
  }
  return false;
}

// A distance of 5e151 m that tol-abs lets in, its standard deviation
// growing with it (5 mm + 2 mm/km) so that the sum of squares stays finite:
// its residual squared overflows. The linearisation cannot converge (status
// 3), and every document written still holds numbers only.
TEST(KeloAdjust, EveryDocumentOfAHugeResidualHoldsNumbers) {
  kelo_test::ThreePointPlane plane;
  plane.distance = "5e151";
  std::string document = plane.document();
  const auto replace = [&document](const std::string& from, const std::string& to) {
    document.replace(document.find(from), from.size(), to);
  };
  replace(R"(sigma-apr="10")", R"(sigma-apr="10" tol-abs="1e308")");
  replace(R"(distance-stdev="5")", R"(distance-stdev="5 2 1")");
  const Folder folder;
  write_file(folder / "in.xml", document);
  const ProgramRun r = run(folder,
                           "--xhtml r.html --svg r.svg --sql r.sql --yaml r.yaml --vexmat r.vexmat "
                           "in.xml r.xml");
  EXPECT_EQ(r.status, 3) << r.err;
  for (const char* name : {"r.xml", "r.html", "r.svg", "r.sql", "r.yaml", "r.vexmat"}) {
    const std::string text = read_file(folder / name);
    EXPECT_FALSE(text.empty()) << name;
    EXPECT_FALSE(holds_not_a_number(text)) << name << ":\n" << text;
  }
  // The misclosure 5e154 mm in its own standard deviation, 1e149 mm.
  EXPECT_TRUE(holds(read_file(folder / "r.html"),
                    "m0'/m0 (distances): </td><td></td><td align='left'>500000.000<"));
}

// The networks of mixed weights that once split the solvers: every one finds
// the defect the geometry makes (3: the shifts, with the rotation in the
// plane) and the same covariances, to the 8 digits written, and the same
// positions (within 1e-6 m where 16 decimals are written, to the last of
// the 5 decimals of g3's, orientations to the last of their 6 decimals of
// a gon). The local one is examples/data/free.xml with the distance 1-2 at
// 0.001 mm, once set aside whole by the envelope solver, and at 0.0003 mm,
// where the envelope's coordinates lay 0.59 mm and its orientations 2.2e-5
// gon from svd's (a pivot at 1.39e-8 of its diagonal, independent, taken
// for part of the datum); the g3 one the vectors of 0.68 m and 98 km
// with an azimuth of 0.1 cc over the short one (weight about 1e8), where the
// envelope and Cholesky solvers once counted 2 and wrote a variance of
// 1.9e7 mm^2 for P4. With the azimuth at 1.6834e-4 cc^2 the envelope solver
// once ended with a negative variance.
TEST(KeloAdjust, EverySolverFindsOneDefectWithMixedWeights) {
  const std::string free = read_file(fs::path(KELO_EXAMPLES_DIR) / "free.xml");
  const std::string distance = R"(<distance to="2" val="799.9975")";
  ASSERT_NE(free.find(distance), std::string::npos);
  const auto with_distance = [&](const char* stdev) {
    std::string text = free;
    return text.insert(text.find(distance) + distance.size(),
                       std::string(R"( stdev=")") + stdev + '"');
  };
  const std::string g3 = R"(<?xml version="1.0" ?>
<zef-kelo-data>
<g3-model>
<point><id>P1</id><x>59051.529429</x><y>5273699.537332</y><z>-3577045.882190</z><constr><n/><e/><u/></constr></point>
<point><id>P3</id><x>-33257.095427</x><y>5258268.000638</y><z>-3607567.980626</z><constr><n/><e/><u/></constr></point>
<point><id>P4</id><x>59052.213040</x><y>5273699.558971</y><z>-3577045.880858</z><constr><n/><e/><u/></constr></point>
<obs><vector><from>P4</from><to>P1</to><dx>-0.684954</dx><dy>-0.020993</dy><dz>-0.000608</dz></vector><cov-mat><dim>3</dim><band>2</band><flt>3.2388e+00</flt><flt>3.2388e-01</flt><flt>0</flt><flt>3.2388e+00</flt><flt>-6.4777e-01</flt><flt>6.4777e+00</flt></cov-mat></obs>
<obs><azimuth><from>P4</from><to>P1</to><val>101.641009</val><variance>AZIMUTH</variance></azimuth></obs>
<obs><vector><from>P4</from><to>P3</to><dx>-92309.309180</dx><dy>-15431.558272</dy><dz>-30522.099881</dz></vector><cov-mat><dim>3</dim><band>2</band><flt>4.0053e-01</flt><flt>4.0053e-02</flt><flt>0</flt><flt>4.0053e-01</flt><flt>-8.0107e-02</flt><flt>8.0107e-01</flt></cov-mat></obs>
<obs><distance><from>P3</from><to>P1</to><val>98440.907592</val><variance>1.1617e+02</variance></distance></obs>
</g3-model>
</zef-kelo-data>
)";
  const auto with_azimuth = [&](const char* variance) {
    std::string text = g3;
    return text.replace(text.find("AZIMUTH"), 7, variance);
  };
  // The numbers of the covariance elements (<flt> of the local results'
  // <cov-mat>, <cnn> ... <cuu> of the g3 ones), in document order.
  const auto covariances = [](const std::string& text) {
    std::vector<double> values;
    const std::string axes = "nexyzu";
    for (std::size_t at = text.find('<'); at != std::string::npos; at = text.find('<', at + 1)) {
      const std::size_t end = text.find('>', at);
      if (end == std::string::npos) break;
      const std::string tag = text.substr(at + 1, end - at - 1);
      const bool g3_cov = tag.size() == 3 && tag[0] == 'c' &&
                          axes.find(tag[1]) != std::string::npos &&
                          axes.find(tag[2]) != std::string::npos;
      if (tag == "flt" || g3_cov) values.push_back(std::strtod(text.c_str() + end + 1, nullptr));
    }
    return values;
  };
  const auto defect = [](const std::string& text) {
    const std::size_t at = text.find("<defect>");
    return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + 8);
  };
  // The positions written, in document order, each with the tolerance of
  // its digits: the local adjusted coordinates and orientations, g3's
  // adjusted X, Y, Z.
  struct Position {
    double value, tolerance;
  };
  const auto positions = [](const std::string& text) {
    std::vector<Position> values;
    const std::size_t begin = text.find("<adjusted>"), end = text.find("</adjusted>");
    const auto numbers = [&](const std::string& tag, std::size_t from, std::size_t to,
                             double tolerance) {
      for (std::size_t at = text.find(tag, from); at < to; at = text.find(tag, at + 1))
        values.push_back({std::strtod(text.c_str() + at + tag.size(), nullptr), tolerance});
    };
    if (begin != std::string::npos)
      for (const char* tag : {"<x>", "<y>", "<X>", "<Y>"}) numbers(tag, begin, end, 1e-6);
    numbers("<adj>", text.find("<orientation-shifts>"), text.find("</orientation-shifts>"),
            1.01e-6);
    for (const char* tag : {"<x-adjusted  >", "<y-adjusted  >", "<z-adjusted  >"})
      numbers(tag, 0, text.size(), 1.01e-5);
    return values;
  };
  const struct {
    const char* name;
    std::string document;
  } networks[] = {{"free.xml, distance 1-2 at 0.001 mm", with_distance("0.001")},
                  {"free.xml, distance 1-2 at 0.0003 mm", with_distance("0.0003")},
                  {"g3, azimuth 1e-2 cc^2", with_azimuth("1e-2")},
                  {"g3, azimuth 1.6834e-4 cc^2", with_azimuth("1.6834e-4")}};
  const Folder folder;
  for (const auto& network : networks) {
    write_file(folder / "in.xml", network.document);
    std::vector<double> reference;
    std::vector<Position> reference_positions;
    for (const char* solver : {"svd", "gso", "envelope", "cholesky"}) {
      SCOPED_TRACE(std::string(network.name) + ", " + solver);
      const ProgramRun r = run(folder, std::string("--algorithm ") + solver + " in.xml out.xml");
      ASSERT_EQ(r.status, 0) << r.err;
      const std::string out = read_file(folder / "out.xml");
      EXPECT_EQ(defect(out), 3) << out;
      const std::vector<double> c = covariances(out);
      ASSERT_FALSE(c.empty());
      const std::vector<Position> p = positions(out);
      ASSERT_FALSE(p.empty());
      if (reference.empty()) {
        reference = c;
        reference_positions = p;
        continue;
      }
      ASSERT_EQ(p.size(), reference_positions.size());
      for (std::size_t k = 0; k < p.size(); ++k)
        EXPECT_NEAR(p[k].value, reference_positions[k].value, p[k].tolerance) << "position " << k;
      ASSERT_EQ(c.size(), reference.size());
      double scale = 0;
      for (const double v : reference) scale = std::max(scale, std::abs(v));
      for (std::size_t k = 0; k < c.size(); ++k) EXPECT_NEAR(c[k], reference[k], 1e-6 * scale) << k;
    }
  }
}

// A free network with a point some 1e49 m out: the null vectors of its
// datum hold nothing but rounding beside that point, and the look for a
// steadier datum once named one unknown twice and wrote past the end of the
// ordering. The rounding of the design matrix alone moves the least norm
// of its first solution far beyond a millimetre: every solver refuses with
// its text, and none sets a point aside for it.
TEST(KeloAdjust, AFreeNetworkWithAPointBeyondAnyScaleEndsWithAMessage) {
  const Folder folder;
  write_file(folder / "in.xml", R"(<?xml version="1.0"?>
<kelo-local>
<network axes-xy="ne" angles="left-handed">
<parameters sigma-apr="10" conf-pr="0.95" tol-abs="1000" sigma-act="aposteriori"/>
<points-observations distance-stdev="2" direction-stdev="8">
<point id="1" x="88888888888888888888888888888888888888888888884999.977" y="4999.987" adj="XY"/>
<point id="2" x="5000.054" y="5800.015" adj="XY"/>
<point id="3" x="5700.014" y="5400.001" adj="XY"/>
<point id="4" x="5599.989" y="6299.994" adj="xy"/>
<point id="5" x="4400.000" y="5599.983" adj="xy"/>
<obs from="2" orientation="+.277706640">
  <direction to="1" val="364.01258"/>
  <direction to="3" val="30.96287"/>
  <direction to="4" val="108.24106"/>
  <direction to="5" val="284.49582"/>
  <distance to="1" val="806.2230"/>
  <distance to="5" val="781.0287"/>
  <distance to="5" val="632.4554"/>
</obs>
<obs from="3" orientation="1.788131235">
  <direction to="2" val="119.21244"/>
  <direction to="2" val="53.11280"/>
  <direction to="4" val="393.20657"/>
</obs>
<obs from="4" orientation="0.370435243">
  <direction to="2" val="220.64669"/>
  <direction to="3" val="283.46247"/>
</obs>
<obs from="5" orientation="1.555760664">
  <direction to="1" val="251.95509"/>
  <direction to="2" val="321.43811"/>
</obs>
</points-observations>
</network>
</kelo-local>
)");
  const std::pair<const char*, const char*> refusals[] = {
      {"envelope", MatvecText::envelope_least_norm_below_rounding},
      {"cholesky", MatvecText::chol_least_norm_below_rounding},
      {"gso", MatvecText::gso_least_norm_below_rounding},
      {"svd", MatvecText::svd_least_norm_below_rounding},
  };
  for (const auto& [algorithm, text] : refusals) {
    SCOPED_TRACE(algorithm);
    const ProgramRun r = run(folder, std::string("--algorithm ") + algorithm + " in.xml out.xml");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, std::string("kelo-adjust: adjustment: ") + text + "\n");
  }
}

// A dense solver holds the design matrix whole, rows + unknowns by unknowns
// + 1 numbers in one array at the most (the Gram-Schmidt solver's): 33,000
// unknowns and as many observations make 2.2e9, beyond the 2^31 - 1 that
// an array's index reaches. Said so, with the solver that takes the
// network, where the matrix used to fail to be made ("MatBase::reset"): a
// levelling line of 33,001 heights.
TEST(KeloAdjust, ANetworkTooLargeForADenseSolverIsToldSo) {
  const std::string levelling = kelo_test::levelling_line(33000);
  const Folder folder;
  write_file(folder / "in.xml", levelling);
  for (const char* solver : {"cholesky", "gso", "svd"}) {
    SCOPED_TRACE(solver);
    const ProgramRun r = run(folder, std::string("--algorithm ") + solver + " in.xml out.xml");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, std::string("kelo-adjust: adjustment: ") +
                         local::network_too_large_for_dense_solver +
                         ": 33000 observations, 33000 unknowns\n");
    EXPECT_TRUE(holds(read_file(folder / "out.xml"), "<error category=\"adjustment\">"));
  }
}

}  // namespace
}  // namespace ZEF_kelo
