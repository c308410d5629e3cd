/*
 * Instantiates BaseParser<Exception::parser> once, matching the header's extern template
 * declaration.
 */
#include "numerics/text/base_parser.h"

namespace ZEF_kelo {

template class BaseParser<Exception::parser>;

}  // namespace ZEF_kelo
