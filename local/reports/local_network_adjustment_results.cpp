/*
 * Reads a results document from a stream line by line into the results XML parser, putting back
 * the newline that getline drops, then ends the parse with an empty final chunk.
 */
#include "local/reports/local_network_adjustment_results.h"

#include <algorithm>
#include <climits>
#include <string>

#include "local/reports/local_network_adjustment_results_parser.h"

namespace ZEF_kelo {

namespace {

// A chunk length is an int: a longer line goes in pieces.
void feed(LocalNetworkAdjustmentResults::Parser& parser, const std::string& text) {
  const char* p = text.data();
  std::size_t left = text.size();
  do {
    // An empty line still makes one call, of length 0.
    const std::size_t n = std::min<std::size_t>(left, INT_MAX);
    parser.xml_parse(p, static_cast<int>(n), 0);
    p += n;
    left -= n;
  } while (left > 0);
}

}  // namespace

void LocalNetworkAdjustmentResults::read_xml(std::istream& in) {
  Parser parser(this);
  const std::string newline = "\n";
  std::string line;
  while (std::getline(in, line)) {
    feed(parser, line);
    feed(parser, newline);
  }
  parser.xml_parse("", 0, 1);
}

}  // namespace ZEF_kelo
