// adjdiff: compares two results documents of local adjustments and sums the
// outcome up in its exit status (0 agree, 1 or 2 failed groups, 1 for any
// document that cannot be compared). Everything goes to standard output.

#include <exception>
#include <fstream>
#include <iostream>
#include <string>

#include "local/reports/local_network_adjustment_results.h"
#include "numerics/core/exception.h"
#include "tools/adjdiff/compare_results.h"

namespace {

using ZEF_kelo::LocalNetworkAdjustmentResults;

// which: "1st" or "2nd". A document that does not read is reported, never
// left to end the program abnormally.
bool read_document(LocalNetworkAdjustmentResults& results, const char* path, const char* which) {
  std::ifstream file(path);
  if (!file) {
    std::cout << "   ####  ERROR ON OPENING " << which << " FILE " << path << "\n";
    return false;
  }
  try {
    results.read_xml(file);
  } catch (const ZEF_kelo::Exception::parser& e) {
    std::cout << "   ####  ERROR ON READING " << which << " FILE " << path << " : line " << e.line
              << " : " << e.what() << "\n";
    return false;
  } catch (const std::exception& e) {
    std::cout << "   ####  ERROR ON READING " << which << " FILE " << path << " : " << e.what()
              << "\n";
    return false;
  }
  return true;
}

// Two error documents hold no results to agree on: an error record always
// fails the comparison.
bool report_error_record(const LocalNetworkAdjustmentResults& results, const char* which) {
  const ZEF_kelo::local::XMLerror& e = results.xmlerror;
  if (!e.isValid()) return false;
  std::cout << "   ####  " << which << " FILE HOLDS AN ERROR RECORD, category " << e.getCategory()
            << "\n";
  for (const std::string& line : e.description) std::cout << "         " << line << "\n";
  if (e.hasLineNumber()) std::cout << "         line " << e.lineNumber << "\n";
  return true;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc != 4) {
    std::cout << "\nadjdiff  title 1st_file.xml  2nd_file.xml\n\n";
    return 1;
  }
  std::cout << "max.diff XML-XML for " << argv[1] << "\n";

  LocalNetworkAdjustmentResults first, second;
  if (!read_document(first, argv[2], "1st")) return 1;
  if (!read_document(second, argv[3], "2nd")) return 1;
  const bool error_first = report_error_record(first, "1st");
  const bool error_second = report_error_record(second, "2nd");
  if (error_first || error_second) return 1;

  return ZEF_kelo::compare_results(first, second, 1e-6, 1e-5);
}
