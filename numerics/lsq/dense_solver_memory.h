#pragma once

namespace ZEF_kelo {

// The memory a dense solver needs, worked out from the size of the problem
// before any of it is made, so that a problem too large for the memory at
// hand is refused with its reason rather than failing half way.
enum class DenseSolver { cholesky, gso, svd };

// Bytes held at once by the decorrelated design matrix (rows x cols) and
// the largest arrays the solver makes beside it: the normal matrix and the
// cofactors (cholesky, packed), the design above the identity (gso), the
// copy decomposed with its V, the saved V and the square factor of a tall
// matrix (svd). A double, so that no size overflows.
double dense_solver_bytes(DenseSolver solver, long long rows, long long cols);

// Whether one block of `bytes` can be had now: it is asked for at once and
// given back untouched, which a limit of the address space or the system's
// refusal of an allocation beyond its memory answers.
bool memory_available(double bytes);

}  // namespace ZEF_kelo
