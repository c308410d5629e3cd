/*
 * Compiles the Adjacency<int> members once here, matching the header's extern template
 * declaration.
 */
#include "numerics/sparse/adjacency.h"

namespace ZEF_kelo {

template class Adjacency<int>;

}  // namespace ZEF_kelo
