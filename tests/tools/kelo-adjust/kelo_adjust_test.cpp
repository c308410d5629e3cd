// kelo-adjust run as a program on small hostile and careless documents: the
// exit status, the document it writes and what it says on standard error.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <list>
#include <sstream>
#include <string>

#include "g3/data_object_g3_adj_results.h"
#include "g3/data_object_list.h"
#include "g3/data_parser.h"
#include "tests/data/three_point_plane.h"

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
       {R"(kelo-adjust: adjustment: orientation is not a finite number of gons: )"
        R"(direction from="A" to="B")"}},
      {"orientation -3e306",
       with([](Plane& p) { p.orientation = R"( orientation="-3e306")"; }),
       1,
       {R"(kelo-adjust: adjustment: orientation is not a finite number of gons: )"
        R"(direction from="A" to="B")"}},
      // The squared coordinate differences of a point 1e200 m away overflow.
      {"fixed point at 1e200",
       with([](Plane& p) { p.a_xy = R"(x="1e200" y="1e200")"; }),
       1,
       {"kelo-adjust: adjustment: absolute term or coefficient of the project equation is not "
        R"(a finite number: distance from="A" to="C")"}},
      // A row of 1e303 mm is finite, its square is not.
      {"distance 1e300",
       with([](Plane& p) { p.distance = "1e300"; }),
       1,
       {"kelo-adjust: adjustment: sum of squares of the residuals is not a finite number; "
        R"(largest absolute term: distance from="A" to="C")"}},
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
      {"coincident points",
       with([](Plane& p) { p.c_xy = R"(x="0" y="0")"; }),
       1,
       {R"(kelo-adjust: adjustment: zero or negative slope distance: direction from="A" to="C")"}},
      // The covariance divided by m0 squared vanishes.
      {"sigma-apr 1e300",
       with([](Plane& p) { p.sigma_apr = "1e300"; }),
       1,
       {"kelo-adjust: adjustment: CovMat::cholDec(Float  tol) - Matrix is not positive definite",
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

// The error document carries the observation that the failing step worked
// on, after the library's own text.
TEST(KeloAdjust, ErrorDocumentNamesTheObservation) {
  const Folder folder;
  Plane plane;
  plane.sigma_apr = "1e300";
  const HostRun run = adjust(folder, plane.document());
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.output.find("<description>CovMat::cholDec(Float  tol) - Matrix is not positive "
                            "definite</description>\n<description>while working on: direction "
                            "from=\"A\" to=\"B\"</description>"),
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
// would put a plain file in place of the pipe.
TEST(KeloAdjust, WritesPipesInPlace) {
  const Folder folder;
  write_file(folder / "in.xml", Plane().document());
  const std::string command = "cd '" + folder.path().string() + "' && mkfifo out.fifo && " +
                              "{ timeout 10 cat out.fifo > copy.xml & '" + KELO_ADJUST_PROGRAM +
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
  EXPECT_NE(broken.output.find("### no observations in &lt;obs&gt;"), std::string::npos)
      << broken.output;
}

}  // namespace
}  // namespace ZEF_kelo
