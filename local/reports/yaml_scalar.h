#pragma once

#include <string>

namespace ZEF_kelo {
namespace local {

// A text as one YAML flow scalar that libyaml reads back as the same text.
// A single-quoted scalar, as a rule: no identifier reads back as a number,
// a boolean, a comment or a mapping. A text holding a character that ends
// a line in YAML (line feed, carriage return, U+0085, U+2028, U+2029) or
// one that YAML does not allow in a stream at all (the other C0 and C1
// controls, DEL, U+FFFE, U+FFFF) becomes a double-quoted scalar with those
// characters escaped: quoted as it stands, the first would end the scalar
// and the rest of the text would read as keys, and the second makes the
// whole document unreadable. The text must be UTF-8.
std::string yaml_scalar(const std::string& text);

// Whether yaml_scalar writes the text with escapes.
bool yaml_needs_escapes(const std::string& text);

}  // namespace local
}  // namespace ZEF_kelo
