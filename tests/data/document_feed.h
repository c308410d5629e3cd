#pragma once

// Feeding a document to an XML reader in the tests: expat splits text
// anywhere, so every reader is tried with the document at once, line by line
// (each line with its line feed) and byte by byte.

#include <cstddef>
#include <string>

namespace document_feed {

enum class Feed { whole, lines, bytes };
constexpr Feed all_feeds[] = {Feed::whole, Feed::lines, Feed::bytes};

// Any reader with xml_parse(text, length, is_final); the last chunk is always
// an empty final one. A last line without a line feed is a chunk too.
template <class Parser>
void feed(Parser& parser, const std::string& document, Feed how) {
  std::size_t begin = 0;
  while (begin < document.size()) {
    std::size_t end = document.size();
    if (how == Feed::bytes) end = begin + 1;
    if (how == Feed::lines) {
      const std::size_t line_end = document.find('\n', begin);
      if (line_end != std::string::npos) end = line_end + 1;
    }
    parser.xml_parse(document.data() + begin, static_cast<int>(end - begin), 0);
    begin = end;
  }
  parser.xml_parse("", 0, 1);
}

}  // namespace document_feed
