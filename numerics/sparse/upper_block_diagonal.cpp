/*
 * Instantiates UpperBlockDiagonal<double, int> once, matching the header's extern template
 * declaration.
 */
#include "numerics/sparse/upper_block_diagonal.h"

namespace ZEF_kelo {

template class UpperBlockDiagonal<double, int>;

}  // namespace ZEF_kelo
