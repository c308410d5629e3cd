// A dense solver holds the design matrix whole and, beside it, arrays of its
// own (the normal matrix and the cofactors, the design above the identity,
// the matrices of a decomposition). A network whose arrays together exceed
// the memory at hand is refused before any of them is made, with the text
// of a network too large for a dense solver, never a bare "std::bad_alloc".
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "local/local_network_errors.h"
#include "tests/data/levelling_line.h"

namespace ZEF_kelo {
namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

struct Outcome {
  int status;
  std::string errors;
};

// kelo-adjust under 3 GB of memory: a limit of the address space, or under
// the address sanitizer (which reserves far more address space than that
// for itself) the same bound on any one allocation.
Outcome adjust_within_3_gb(const std::string& document, const char* solver) {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const fs::path folder = fs::temp_directory_path() / ("kelo_adjust_" + std::string(info->name()) +
                                                       "_" + std::to_string(::getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  std::ofstream(folder / "in.xml", std::ios::binary) << document;
#if defined(__SANITIZE_ADDRESS__)
  const std::string limit =
      "ASAN_OPTIONS=$ASAN_OPTIONS:max_allocation_size_mb=3000:allocator_may_return_null=1";
#else
  const std::string limit = "ulimit -v 3000000 &&";
#endif
  const std::string command = "cd '" + folder.string() + "' && " + limit + " '" +
                              KELO_ADJUST_PROGRAM + "' --algorithm " + solver +
                              " in.xml out.xml 2> errors.txt";
  const int rc = std::system(("sh -c \"" + command + "\"").c_str());
  // The program's own lines: a sanitizer notes the allocation refused on
  // lines of its own ("==pid==WARNING: ...").
  std::istringstream all(read_file(folder / "errors.txt"));
  std::string errors, line;
  while (std::getline(all, line))
    if (line.rfind("==", 0) != 0) errors += line + '\n';
  Outcome run{WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, errors};
  fs::remove_all(folder);
  return run;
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
