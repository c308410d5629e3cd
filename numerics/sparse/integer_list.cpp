/*
 * Compiles IntegerList for int once, for the header's extern declaration.
 */
#include "numerics/sparse/integer_list.h"

namespace ZEF_kelo {

template class IntegerList<int>;

}  // namespace ZEF_kelo
