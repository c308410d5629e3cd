#include "numerics/text/out_stream.h"

#include "numerics/text/code_pages.h"

#include <array>

namespace ZEF_kelo {

namespace {

// Latin-2 bytes 160 to 255 written with ASCII letters: each accented letter
// becomes its base letter, the multiplication and division signs x and /, the
// currency sign $, and the other signs (no-break space, breve, section sign,
// diaeresis, soft hyphen, degree sign, ogonek, acute, caron, cedilla, double
// acute, dot above) a blank.
constexpr char latin2_as_ascii[] =
    " A L$LS  SSTZ ZZ"   // 160
    " a l ls  sstz zz"   // 176
    "RAAAALCCCEEEEIID"   // 192
    "DNNOOOOxRUUUUYTs"   // 208
    "raaaalccceeeeiid"   // 224
    "dnnoooo/ruuuuyt ";  // 240
static_assert(sizeof latin2_as_ascii == 96 + 1, "one letter for each byte 160 to 255");

constexpr unsigned char transliterated(unsigned char byte) {
  return byte < 160 ? byte : static_cast<unsigned char>(latin2_as_ascii[byte - 160]);
}

}  // namespace

const char* OutStream::recode(const char* text) {
  if (encoding_ == utf_8 || text == nullptr) return text;
  work_ = text;
  char* converted = &work_[0];
  switch (encoding_) {
    case iso_8859_2:
    case iso_8859_2_ascii:
      utf8_iso_8859_2(converted);
      break;
    case cp_1250:
      utf8_cp1250(converted);
      break;
    case cp_1251:
      utf8_cp1251(converted);
      break;
    default:
      break;
  }
  // The converters shorten the text in place; drop what is behind the new end.
  work_.resize(std::char_traits<char>::length(converted));
  if (encoding_ == iso_8859_2_ascii)
    for (char& c : work_) c = static_cast<char>(transliterated(static_cast<unsigned char>(c)));
  return work_.c_str();
}

}  // namespace ZEF_kelo
