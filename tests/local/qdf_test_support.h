#pragma once

// Reading input documents in the tests of the reader and of the writer.

#include <gtest/gtest.h>

#include <string>

#include "local/local_network.h"
#include "local/qdf_parser.h"
#include "numerics/exception.h"

namespace qdf_test {

// How a document reaches xml_parse: at once, line by line (each with its
// line feed), or byte by byte; the last chunk is always an empty final one.
enum class Feed { whole, lines, bytes };

inline void read(ZEF_kelo::local::QDFparser& parser, const std::string& document,
                 Feed feed = Feed::whole) {
  std::size_t begin = 0;
  while (begin < document.size()) {
    std::size_t end = document.size();
    if (feed == Feed::bytes) end = begin + 1;
    if (feed == Feed::lines) end = std::min(document.find('\n', begin) + 1, document.size());
    parser.xml_parse(document.data() + begin, static_cast<int>(end - begin), 0);
    begin = end;
  }
  parser.xml_parse("", 0, 1);
}

inline void read(ZEF_kelo::local::LocalNetwork& network, const std::string& document,
                 Feed feed = Feed::whole) {
  ZEF_kelo::local::QDFparser parser(network);
  read(parser, document, feed);
}

// The document of a network whose "points-observations" element holds
// `inner`, all on the first line.
inline std::string points_observations(const std::string& inner) {
  return "<kelo-local><network><points-observations>" + inner +
         "</points-observations></network></kelo-local>";
}

struct ParseError {
  std::string message;
  int line = 0;
};

// The error that reading the document ends with; an empty message when it
// reads without one.
inline ParseError read_error(const std::string& document, Feed feed = Feed::whole) {
  ZEF_kelo::local::LocalNetwork network;
  try {
    read(network, document, feed);
  } catch (const ZEF_kelo::Exception::parser& e) {
    return {e.text, e.line};
  }
  return {};
}

}  // namespace qdf_test
