#pragma once

// Writing XHTML reports in the tests and checking them with the validator
// their readers rely on.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

#include "local/local_network.h"
#include "local/reports/kelo_local_html.h"
#include "numerics/text/base_parser.h"
#include "tests/local/qdf_test_support.h"

namespace html_test {

// Debian's w3c-sgml-lib catalog: the XHTML DTDs without the network.
inline constexpr const char* w3c_catalog = "/usr/share/xml/w3c-sgml-lib/schema/dtd/catalog.xml";

// Validates the document against XHTML 1.0 Strict with xmllint; a missing
// xmllint or catalog fails the test.
inline void expect_valid_xhtml(const std::string& document, const std::string& name = "report") {
  ASSERT_EQ(std::system("command -v xmllint > /dev/null 2>&1"), 0)
      << "xmllint is missing (Debian package libxml2-utils)";
  ASSERT_TRUE(std::ifstream(w3c_catalog).good())
      << w3c_catalog << " is missing (Debian package w3c-sgml-lib)";
  char path[] = "/tmp/kelo-report-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  std::ofstream(path, std::ios::binary) << document;
  const std::string log = std::string(path) + ".log";
  const std::string command = std::string("XML_CATALOG_FILES=") + w3c_catalog +
                              " xmllint --valid --nonet --noout '" + path + "' > '" + log +
                              "' 2>&1";
  const int status = std::system(command.c_str());
  std::ifstream in(log);
  const std::string messages((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
  EXPECT_EQ(status, 0) << name << " is not valid XHTML 1.0 Strict:\n" << messages;
  std::remove(path);
  std::remove(log.c_str());
}

// Reads the input document as a host does (its solver, its own frame),
// adjusts the network and writes the whole report.
inline std::string report_of(ZEF_kelo::local::LocalNetwork& net, const std::string& input,
                             const char* solver) {
  qdf_test::read(net, input);
  if (solver != nullptr) net.set_algorithm(solver);
  net.remove_inconsistency();
  net.solve();
  ZEF_kelo::local::KeloLocalHTML html(&net);
  html.exec();
  return html.str();
}

// The entities of the report beyond those of XML, as the reader takes them.
inline std::string plain_entities(std::string text) {
  for (const auto& [entity, c] : {std::pair<std::string, std::string>{"&nbsp;", " "},
                                  std::pair<std::string, std::string>{"&minus;", "-"}})
    for (auto at = text.find(entity); at != std::string::npos; at = text.find(entity, at))
      text.replace(at, entity.size(), c);
  return text;
}

// A table of the report: its rows, each with its id and the texts of its
// td cells (th cells are left out), blanks for "&nbsp;".
struct Row {
  std::string id;
  std::vector<std::string> cells;
};
using Table = std::vector<Row>;

// Every table of a report by its id, read with expat independently of the
// report reader.
class TableCollector : public ZEF_kelo::BaseParser<ZEF_kelo::Exception::parser> {
 public:
  std::map<std::string, Table> tables;

  int characterDataHandler(const char* text, int length) override {
    if (in_td_) cell_.append(text, static_cast<std::size_t>(length));
    return 0;
  }
  int startElement(const char* name, const char** attributes) override {
    std::string id;
    for (const char** a = attributes; a[0] != nullptr; a += 2)
      if (std::string(a[0]) == "id") id = a[1];
    const std::string element = name;
    if (element == "table") table_ = &tables[id];
    if (element == "tr" && table_ != nullptr) table_->push_back(Row{id, {}});
    if (element == "td") {
      in_td_ = true;
      cell_.clear();
    }
    return 0;
  }
  int endElement(const char* name) override {
    const std::string element = name;
    if (element == "td" && table_ != nullptr && !table_->empty()) {
      table_->back().cells.push_back(cell_);
      in_td_ = false;
    }
    if (element == "table") table_ = nullptr;
    return 0;
  }

 private:
  Table* table_ = nullptr;
  bool in_td_ = false;
  std::string cell_;
};

inline std::map<std::string, Table> tables_of(const std::string& report) {
  TableCollector collector;
  const std::string text = plain_entities(report);
  collector.xml_parse(text.data(), static_cast<int>(text.size()), 1);
  return collector.tables;
}

// The cell as a number (surrounding blanks ignored).
inline double number(const std::string& cell) { return std::stod(cell); }

}  // namespace html_test
