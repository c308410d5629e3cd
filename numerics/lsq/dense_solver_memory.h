#pragma once

namespace ZEF_kelo {

// The memory a dense solver needs, worked out from the size of the problem
// before any of it is made, so that a problem too large for the memory at
// hand is refused with its reason rather than failing half way.
enum class DenseSolver { cholesky, gso, svd };

// Bytes held at once by the decorrelated design matrix (rows x cols) and
// the largest arrays the solver makes beside it at any one stage: for
// cholesky the normal matrix with, while it is factored, its copy in pivot
// order, a null vector over every unknown for each proposed dependence (as
// many as the unknowns where every pivot is proposed) and a row of the
// factor for each dependent unknown, and while it is inverted the full
// triangle and inverse beside the packed cofactors; the design above the
// identity (gso); the copy decomposed with its V, the saved V and the
// square factor of a tall matrix (svd). A double, so that no size
// overflows.
double dense_solver_bytes(DenseSolver solver, long long rows, long long cols);

// The bytes of memory the machine can give now without swapping (Linux's
// MemAvailable, else its free physical pages); 0 where it cannot be told.
double machine_memory_bytes();

// Whether one block of `bytes` can be had now: no more than the machine's
// memory (an allocator that over-commits grants far more than it can
// back), and granted when it is asked for at once and given back
// untouched, which a limit of the address space answers.
bool memory_available(double bytes);

}  // namespace ZEF_kelo
