/*
 * Holds the process-wide decimal counts with their defaults of 3, 4 and 1; each setter swaps in a
 * new count with std::exchange.
 */
#include "local/reports/format.h"

#include <utility>

namespace ZEF_kelo {
namespace local {

int Format::coordinates_p = 3;
int Format::centesimal_degrees_p = 4;
int Format::standard_deviations_p = 1;

int Format::coord_p(int decimals) { return std::exchange(coordinates_p, decimals); }
int Format::gon_p(int decimals) { return std::exchange(centesimal_degrees_p, decimals); }
int Format::stdev_p(int decimals) { return std::exchange(standard_deviations_p, decimals); }

}  // namespace local
}  // namespace ZEF_kelo
