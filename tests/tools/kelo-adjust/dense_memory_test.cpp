// A dense solver holds the design matrix whole and, beside it, arrays of its
// own (the normal matrix and the cofactors, the design above the identity,
// the matrices of a decomposition). A network whose arrays together exceed
// the memory at hand is refused before any of them is made, with the text
// of a network too large for a dense solver, never a bare "std::bad_alloc".
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "local/local_network_errors.h"
#include "tests/data/levelling_line.h"
#include "tests/tools/kelo-adjust/program_run.h"

namespace ZEF_kelo {
namespace {

struct Outcome {
  int status;
  std::string errors;
};

// kelo-adjust under 3 GB of memory: a limit of the address space, or under
// the address sanitizer (which reserves far more address space than that
// for itself) the same bound on any one allocation.
Outcome adjust_within_3_gb(const std::string& document, const char* solver) {
#if defined(__SANITIZE_ADDRESS__)
  const std::string limit =
      "ASAN_OPTIONS=$ASAN_OPTIONS:max_allocation_size_mb=3000:allocator_may_return_null=1";
#else
  const std::string limit = "ulimit -v 3000000 &&";
#endif
  const kelo_test::ProgramRun run =
      kelo_test::run_kelo_adjust(document, std::string("--algorithm ") + solver, limit, solver);
  // The program's own lines: a sanitizer notes the allocation refused on
  // lines of its own ("==pid==WARNING: ...").
  std::istringstream all(run.errors);
  std::string errors, line;
  while (std::getline(all, line))
    if (line.rfind("==", 0) != 0) errors += line + '\n';
  return {run.status, errors};
}

// 15,000 heights: the design matrix alone is 1.8 GB, and the normal matrix
// and the cofactors of cholesky (half a square each, packed) 1.8 GB more;
// the Gram-Schmidt and the singular value solvers need more still.
TEST(KeloAdjustDenseMemory, ANetworkBeyondTheMemoryIsToldSo) {
  const std::string line = kelo_test::levelling_line(15000);
  for (const char* solver : {"cholesky", "gso", "svd"}) {
    SCOPED_TRACE(solver);
    const Outcome run = adjust_within_3_gb(line, solver);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.errors, std::string("kelo-adjust: adjustment: ") +
                              local::network_too_large_for_dense_solver +
                              ": 15000 observations, 15000 unknowns\n");
  }
}

// Under the same limit a network of a few hundred heights is adjusted.
TEST(KeloAdjustDenseMemory, ANetworkWithinTheMemoryIsAdjusted) {
  const std::string line = kelo_test::levelling_line(300);
  for (const char* solver : {"cholesky", "gso", "svd"}) {
    SCOPED_TRACE(solver);
    const Outcome run = adjust_within_3_gb(line, solver);
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.errors, "");
  }
}

}  // namespace
}  // namespace ZEF_kelo
