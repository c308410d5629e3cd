#include "numerics/lsq/dense_solver_memory.h"

#include <cstddef>
#include <limits>
#include <new>

namespace ZEF_kelo {

double dense_solver_bytes(DenseSolver solver, long long rows, long long cols) {
  const double m = static_cast<double>(rows), n = static_cast<double>(cols);
  const double design = m * n + m;
  double own = 0;
  switch (solver) {
    case DenseSolver::cholesky:
      own = n * (n + 1) + 2 * n;
      break;
    case DenseSolver::gso:
      own = (m + n) * (n + 1);
      break;
    case DenseSolver::svd:
      own = m * n + 3 * n * n + 2 * n;
      break;
  }
  return (design + own) * sizeof(double);
}

bool memory_available(double bytes) {
  if (!(bytes >= 0) || !(bytes < static_cast<double>(std::numeric_limits<std::ptrdiff_t>::max())))
    return false;
  // Held through a volatile, so that no compiler leaves out the request.
  void* volatile block = ::operator new(static_cast<std::size_t>(bytes), std::nothrow);
  if (block == nullptr) return false;
  ::operator delete(block);
  return true;
}

}  // namespace ZEF_kelo
