/*
 * Runs the adjdiff program in a child shell through popen and checks its standard output and exit
 * status. TempFiles writes the input files into the test temporary directory and removes them when
 * each test ends. with() derives variant documents from one sample results document by replacing a
 * single piece of text. In these cases, status 0 goes with every check passing, 1 with a failed
 * check or a rejected input, and 2 with a failed general parameter as well.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "local/reports/xml_error.h"
#include "tests/data/results_network.h"

namespace ZEF_kelo {
namespace {

struct ProgramRun {
  int status;
  std::string out;
};

// Wraps the text in single quotes and turns each embedded quote into '\'' (close, escaped quote,
// reopen), so the shell passes it literally; for example, a'b becomes 'a'\''b'.
std::string quoted(const std::string& s) {
  std::string q = "'";
  for (const char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Builds one shell command from the program path and the quoted arguments, then reads everything
// written to standard output; standard error is not captured. The status is the exit code, or -1
// when popen fails or the child did not exit normally.
ProgramRun adjdiff(const std::vector<std::string>& args) {
  std::string command = quoted(KELO_ADJDIFF_PROGRAM);
  for (const std::string& a : args) command += " " + quoted(a);
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return {-1, ""};
  std::string out;
  char buffer[4096];
  // fread returns 0 at the end of output, which ends the loop.
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  const int rc = pclose(pipe);
  return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, out};
}

// Files of one test, removed when it ends. The process id keeps concurrent
// runs of two builds apart.
class TempFiles {
 public:
  TempFiles() = default;
  // Copying is removed so that no two objects delete the same files.
  TempFiles(const TempFiles&) = delete;
  TempFiles& operator=(const TempFiles&) = delete;
  ~TempFiles() {
    // Failures to remove a file are ignored.
    for (const std::string& p : paths_) std::remove(p.c_str());
  }
  std::string add(const std::string& name, const std::string& content) {
    // The temporary ofstream is closed at the end of this statement, so the file is complete
    // before its path is handed to adjdiff.
    paths_.push_back(::testing::TempDir() + "kelo_adjdiff_" + std::to_string(getpid()) + "_" +
                     name);
    std::ofstream(paths_.back()) << content;
    return paths_.back();
  }

 private:
  std::vector<std::string> paths_;
};

// The document with one text replaced; the text must occur.
std::string with(std::string doc, const std::string& from, const std::string& to) {
  // Only the first occurrence is replaced. If the text is absent, the test records a non-fatal
  // failure and the document comes back unchanged.
  const std::size_t at = doc.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) doc.replace(at, from.size(), to);
  return doc;
}

std::string error_document() {
  local::XMLerror e;
  e.setDescription("network can not be adjusted");
  e.setLineNumber(3);
  std::ostringstream out;
  e.setCategory("adjustment");
  e.write(out);
  return out.str();
}

// The first report line for the title argument.
const std::string title_line = "max.diff XML-XML for title\n";

TEST(Adjdiff, ArgumentsAndFilesThatCannotBeCompared) {
  TempFiles files;
  // One file is too few: the output is only the usage text, with status 1.
  const ProgramRun usage = adjdiff({"title", "only_one.xml"});
  EXPECT_EQ(usage.status, 1);
  EXPECT_EQ(usage.out, "\nadjdiff  title 1st_file.xml  2nd_file.xml\n\n");

  const std::string good = files.add("good.xml", test_data::results_network_document());
  // This path is never added to TempFiles, so no file is written there.
  const std::string missing = ::testing::TempDir() + "kelo_adjdiff_no_such_file.xml";
  const ProgramRun not_found = adjdiff({"title", missing, good});
  EXPECT_EQ(not_found.status, 1);
  EXPECT_EQ(not_found.out, title_line + "   ####  ERROR ON OPENING 1st FILE " + missing + "\n");

  const std::string broken =
      files.add("broken.xml", "<kelo-local-adjustment>\n<description></error>\n");
  const ProgramRun unparsable = adjdiff({"title", good, broken});
  EXPECT_EQ(unparsable.status, 1);
  EXPECT_EQ(unparsable.out, title_line + "   ####  ERROR ON READING 2nd FILE " + broken +
                                " : line 2 : mismatched tag\n");

  // Error documents hold nothing to compare: never "agree".
  const std::string error = files.add("error.xml", error_document());
  // Even two identical error files give status 1.
  const ProgramRun both_errors = adjdiff({"title", error, error});
  EXPECT_EQ(both_errors.status, 1);
  EXPECT_NE(both_errors.out.find("1st FILE HOLDS AN ERROR RECORD, category adjustment"),
            std::string::npos)
      << both_errors.out;
  EXPECT_NE(both_errors.out.find("network can not be adjusted"), std::string::npos);
  EXPECT_EQ(adjdiff({"title", good, error}).status, 1);
}

// Comparing a document with itself gives zero differences, every check passing and status 0.
TEST(Adjdiff, IdenticalDocumentsPassEveryCheck) {
  TempFiles files;
  const std::string doc = files.add("same.xml", test_data::results_network_document());
  const ProgramRun run = adjdiff({"title", doc, doc});
  EXPECT_EQ(run.status, 0);
  // Labels of 28 characters, values in 11 places, units of 5.
  EXPECT_EQ(run.out, title_line +
                         "         general parameters                 passed\n"
                         "         fixed points         0.000e+00 [m] passed\n"
                         "         adjusted coords.     0.000e+00 [m] passed\n"
                         "         adj. orientations    0.000e+00 [g] passed\n"
                         "         cov. matrix band     0.000e+00 [%] passed\n"
                         "         angular obs.         0.000e+00 [g] passed\n"
                         "         linear observations  0.000e+00 [m] passed\n"
                         "         f% obs. checked      0.000e+00 [%] passed\n"
                         "         standardized resid.  0.000e+00     passed\n");
}

TEST(Adjdiff, DifferencesAndTheExitStatus) {
  // Each replaced text must occur verbatim in the sample document, or with() flags a failure and
  // the case compares unchanged text.
  const std::string base = test_data::results_network_document();
  const std::string adjusted_x = "<x>1050.0012000000000000</x>";
  const std::string adjusted_x_off = "<x>1050.0012200000000000</x>";  // 2e-5 m more
  const std::string direction = "<obs>0.0001000000000000</obs>";
  const std::string orientation = "<adj>45.123900</adj>";
  struct Case {
    const char* what;
    std::string first, second;
    int status;
    std::vector<std::string> lines;  // each must be in the report
  };
  // The fixed-point case drops one of the two fixed points, so the lists hold 2 and 1 entries; the
  // covariance case lowers the dimension from 7 to 6.
  const Case cases[] = {
      {"coordinate off by 2e-5",
       base,
       with(base, adjusted_x, adjusted_x_off),
       1,
       {"         adjusted coords.    -2.000e-05 [m] failed\n",
        "         general parameters                 passed\n"}},
      {"and a general parameter",
       base,
       with(with(base, adjusted_x, adjusted_x_off), "<defect>0</defect>", "<defect>1</defect>"),
       2,
       {"         project equations failed\n",
        "         adjusted coords.    -2.000e-05 [m] failed\n"}},
      // 399.999999 - 0.000001 gon is -0.000002 gon across the zero direction.
      {"directions across zero",
       with(base, direction, "<obs>399.9999990000000000</obs>"),
       with(base, direction, "<obs>0.0000010000000000</obs>"),
       0,
       {"         angular obs.        -2.000e-06 [g] passed\n"}},
      // 399.99999 and 0.00001 differ by 0.00002 gon: folded, yet beyond 1e-5.
      {"directions 0.2 cc apart",
       with(base, direction, "<obs>399.9999900000000000</obs>"),
       with(base, direction, "<obs>0.0000100000000000</obs>"),
       1,
       {"         angular obs.        -2.000e-05 [g] failed\n"}},
      {"directions 200 gon apart",
       base,
       with(base, "<obs>120.5000000000000000</obs>", "<obs>320.5000000000000000</obs>"),
       1,
       {"         angular obs.         2.000e+02 [g] failed\n"}},
      {"orientations across zero",
       with(base, orientation, "<adj>399.999999</adj>"),
       with(base, orientation, "<adj>0.000001</adj>"),
       0,
       {"         adj. orientations   -2.000e-06 [g] passed\n"}},
      {"second fixed list shorter",
       base,
       with(base,
            "   <point> <id>P&lt;&amp;\"1</id> <x>1100.000000</x> <y>2100.000000</y> "
            "<z>310.000000</z> </point>\n",
            ""),
       1,
       {"         fixed points dimensions 2 1 failed\n"}},
      {"second covariance smaller",
       base,
       with(base, "<dim>7</dim> <band>1</band>", "<dim>6</dim> <band>1</band>"),
       1,
       {"         cov. matrix dimensions 7 6 failed\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets a fresh TempFiles, so first.xml and second.xml are removed before the next
    // case writes them again.
    TempFiles files;
    const ProgramRun run =
        adjdiff({"title", files.add("first.xml", c.first), files.add("second.xml", c.second)});
    // If the status differs, the whole report is shown.
    EXPECT_EQ(run.status, c.status) << run.out;
    for (const std::string& line : c.lines)
      EXPECT_NE(run.out.find(line), std::string::npos) << line << "\nin\n" << run.out;
  }
}

}  // namespace
}  // namespace ZEF_kelo
