#pragma once

#include "numerics/text/core_parser.h"
#include "numerics/core/exception.h"

namespace ZEF_kelo {

// Adds xml_parse, through which a host feeds a document chunk by chunk; any
// error becomes an Exc built from (message, line, code). Exceptions thrown by
// a reader's handlers reach the caller unchanged.
template <typename Exc>
class BaseParser : public CoreParser {
 public:
  int xml_parse(const char* text, int length, int final) override {
    if (parse_chunk_failed(text, length, final)) throw Exc(errorMessage, errorLine, errorCode);
    return 1;
  }
};

extern template class BaseParser<Exception::parser>;

}  // namespace ZEF_kelo
