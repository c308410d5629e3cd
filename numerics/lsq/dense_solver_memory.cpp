#include "numerics/lsq/dense_solver_memory.h"

#include <algorithm>
#include <cstddef>
#include <fstream>
#include <limits>
#include <new>
#include <sstream>
#include <string>

#if __has_include(<unistd.h>)
#include <unistd.h>
#endif

namespace ZEF_kelo {

double dense_solver_bytes(DenseSolver solver, long long rows, long long cols) {
  const double m = static_cast<double>(rows), n = static_cast<double>(cols);
  const double design = m * n + m;
  double own = 0;
  switch (solver) {
    case DenseSolver::cholesky: {
      const double packed = n * (n + 1) / 2;
      const double factoring = packed + n * n + n * n;  // copy, proposals, factor rows
      const double inverting = n * n + n * n + packed;  // triangle, inverse, cofactors
      own = packed + std::max(factoring, inverting) + 8 * n;
      break;
    }
    case DenseSolver::gso:
      // The array, and beside it with a defect the unit rows of the first
      // pass, kept for the check of the least norm.
      own = (m + n) * (n + 1) + n * (n + 1);
      break;
    case DenseSolver::svd:
      own = m * n + 3 * n * n + 2 * n;
      break;
  }
  return (design + own) * sizeof(double);
}

double machine_memory_bytes() {
  std::ifstream meminfo("/proc/meminfo");
  std::string line;
  while (std::getline(meminfo, line)) {
    std::istringstream fields(line);
    std::string key, unit;
    double kib = 0;
    if (fields >> key >> kib >> unit && key == "MemAvailable:" && unit == "kB") return kib * 1024;
  }
#if defined(_SC_AVPHYS_PAGES) && defined(_SC_PAGESIZE)
  const long pages = sysconf(_SC_AVPHYS_PAGES), page = sysconf(_SC_PAGESIZE);
  if (pages > 0 && page > 0) return static_cast<double>(pages) * static_cast<double>(page);
#endif
  return 0;
}

bool memory_available(double bytes) {
  if (!(bytes >= 0) || !(bytes < static_cast<double>(std::numeric_limits<std::ptrdiff_t>::max())))
    return false;
  const double machine = machine_memory_bytes();
  if (machine > 0 && bytes > machine) return false;
  // Held through a volatile, so that no compiler leaves out the request.
  void* volatile block = ::operator new(static_cast<std::size_t>(bytes), std::nothrow);
  if (block == nullptr) return false;
  ::operator delete(block);
  return true;
}

}  // namespace ZEF_kelo
