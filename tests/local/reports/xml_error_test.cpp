/*
 * Tests of XMLerror, which gathers descriptions and a line number, then writes the error form of
 * the results document with write_xml or write. The category written is always the one last passed
 * to write_xml, not the one set with setCategory. The tests write the document, read it back
 * through test_reports::read, clear an error while keeping its output name, and try each output
 * target.
 */
#include "local/reports/xml_error.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "local/reports/local_network_adjustment_results.h"
#include "numerics/text/xml_namespaces.h"
#include "tests/local/reports/read_results.h"

namespace ZEF_kelo {
namespace {

// Reads the whole file back, so the test can search the text write_xml left there.
std::string file_text(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(XMLerror, WritesTheErrorFormOfTheResultsDocument) {
  local::XMLerror e;
  EXPECT_FALSE(e.isValid());
  e.setDescription("missing tag <approx> & \"adj\"");
  // Descriptions accumulate: both are written, in the order set.
  e.setDescription("second");
  e.setLineNumber(12);
  // Overwritten by the category that write_xml takes.
  e.setCategory("ignored");
  std::ostringstream out;
  e.setIsValid(false);
  EXPECT_EQ(e.write_xml("parser \"input\" & more"), 0);  // no output named: nothing written
  EXPECT_FALSE(e.isValid());
  e.write(out);
  // The category escapes quotes and ampersands as an attribute; a description escapes only <, >
  // and &, so its quotes stay as written.
  EXPECT_EQ(out.str(), std::string("<?xml version=\"1.0\"?>\n<kelo-local-adjustment xmlns=\"") +
                           XMLNS_KELO_LOCAL_ADJUSTMENT + "\">\n\n" +
                           "<error category=\"parser &quot;input&quot; &amp; more\">\n"
                           "<description>missing tag &lt;approx&gt; &amp; \"adj\"</description>\n"
                           "<description>second</description>\n"
                           "<lineNumber>12</lineNumber>\n"
                           "</error>\n\n</kelo-local-adjustment>\n");

  // Read back unchanged.
  LocalNetworkAdjustmentResults r;
  test_reports::read(r, out.str());
  EXPECT_TRUE(r.xmlerror.isValid());
  EXPECT_EQ(r.xmlerror.getCategory(), "parser \"input\" & more");
  EXPECT_EQ(r.xmlerror.description,
            (std::vector<std::string>{"missing tag <approx> & \"adj\"", "second"}));
  EXPECT_TRUE(r.xmlerror.hasLineNumber());
  EXPECT_EQ(r.xmlerror.lineNumber, 12);
}

TEST(XMLerror, ClearKeepsTheOutputName) {
  // The process id in the name keeps concurrent test processes from sharing one file.
  const std::string path =
      ::testing::TempDir() + "kelo_xml_error_" + std::to_string(getpid()) + ".xml";
  local::XMLerror e;
  e.setXmlOutput(path);
  e.setDescription("d");
  e.setLineNumber(4);
  // clear drops the descriptions and the validity and hides the line number, but keeps
  // lineNumber's value and xmlOutput.
  e.clear();
  EXPECT_FALSE(e.isValid());
  EXPECT_FALSE(e.hasLineNumber());
  EXPECT_EQ(e.lineNumber, 4);
  EXPECT_EQ(e.xmlOutput, path);
  EXPECT_EQ(e.write_xml("c"), 0);
  const std::string text = file_text(path);
  EXPECT_NE(text.find("<error category=\"c\">\n</error>\n"), std::string::npos) << text;
  std::remove(path.c_str());
}

TEST(XMLerror, OutputTargets) {
  local::XMLerror e;
  e.setDescription("d");

  // "-" sends the document to standard output.
  e.setXmlOutput("-");
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(e.write_xml("to standard output"), 0);
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("<error category=\"to standard output\">"), std::string::npos) << out;

  // An empty name writes nothing and still returns 0.
  e.setXmlOutput("");
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(e.write_xml("nowhere"), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");

  // A report that cannot be written must not pass for written.
  e.setXmlOutput(::testing::TempDir() + "no_such_folder/error.xml");
  EXPECT_NE(e.write_xml("lost"), 0);
}

}  // namespace
}  // namespace ZEF_kelo
