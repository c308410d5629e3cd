#pragma once

#include <string>

namespace ZEF_kelo {

// A text between single quotes with every single quote inside it doubled:
// the string literal of standard SQL, of the Vexmat language and the
// single-quoted scalar of YAML, three forms whose only escape this is.
std::string single_quoted(const std::string& text);

}  // namespace ZEF_kelo
