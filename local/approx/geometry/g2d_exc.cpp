/*
 * Defines the constructor, which puts the catalogue's internal-error text before the given text.
 */
#include "local/approx/geometry/g2d_exc.h"

#include "local/kelo_language.h"

namespace ZEF_kelo {
namespace local {

g2d_exc::g2d_exc(const std::string& text)
    : Exception::string(std::string(T_IE_internal_error) + " " + text) {}

}  // namespace local
}  // namespace ZEF_kelo
