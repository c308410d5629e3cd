/*
 * Writes an XMLerror as the error form of the results document. write_xml stores the category and
 * picks the target from xmlOutput (nothing, standard output, or a file it truncates). It turns a
 * failed open or write into 1, while write escapes the category and each description line.
 */
#include "local/reports/xml_error.h"

#include <fstream>
#include <iostream>

#include "numerics/text/xml_escape.h"
#include "numerics/text/xml_namespaces.h"

namespace ZEF_kelo {
namespace local {

int XMLerror::write_xml(const std::string& cat) {
  category = cat;
  if (xmlOutput.empty()) return 0;
  if (xmlOutput == "-") {
    write(std::cout);
    std::cout.flush();
    return std::cout ? 0 : 1;
  }
  std::ofstream file(xmlOutput, std::ios::out | std::ios::trunc);
  if (!file) return 1;
  write(file);
  file.close();
  // Tested after close so that a failure while flushing the last buffer also counts as a failed
  // write.
  return file.fail() ? 1 : 0;
}

std::ostream& XMLerror::write(std::ostream& out) const {
  out << "<?xml version=\"1.0\"?>\n"
      << "<kelo-local-adjustment xmlns=\"" << XMLNS_KELO_LOCAL_ADJUSTMENT << "\">\n"
      << "\n"
      << "<error category=\"" << xml_escape_attribute(category) << "\">\n";
  for (const std::string& line : description)
    out << "<description>" << xml_escape_content(line) << "</description>\n";
  if (hasLine) out << "<lineNumber>" << lineNumber << "</lineNumber>\n";
  out << "</error>\n"
      << "\n"
      << "</kelo-local-adjustment>\n";
  return out;
}

}  // namespace local
}  // namespace ZEF_kelo
