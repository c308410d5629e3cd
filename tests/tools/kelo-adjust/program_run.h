#pragma once
// kelo-adjust run as a program on one document, in a folder of its own that
// is removed afterwards: its exit status, the document it wrote and what it
// said on standard error.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace kelo_test {

struct ProgramRun {
  int status;
  std::string output;  // the document written (out.xml)
  std::string errors;  // standard error
};

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs `prefix 'kelo-adjust' arguments in.xml out.xml` through the shell,
// with the document as in.xml. The prefix may set the environment of the
// program or a limit of the shell (ending in "&&"). The folder is named
// after the test and `tag`, so that runs of one test do not meet.
inline ProgramRun run_kelo_adjust(const std::string& document, const std::string& arguments = "",
                                  const std::string& prefix = "", const std::string& tag = "") {
  namespace fs = std::filesystem;
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const fs::path folder =
      fs::temp_directory_path() / ("kelo_adjust_" + std::string(info->test_suite_name()) + "_" +
                                   info->name() + tag + "_" + std::to_string(::getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  std::ofstream(folder / "in.xml", std::ios::binary) << document;
  const std::string command = "cd '" + folder.string() + "' && " + prefix + " '" +
                              KELO_ADJUST_PROGRAM + "' " + arguments +
                              " in.xml out.xml 2> errors.txt";
  const int rc = std::system(command.c_str());
  ProgramRun run{WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, read_file(folder / "out.xml"),
                 read_file(folder / "errors.txt")};
  fs::remove_all(folder);
  return run;
}

}  // namespace kelo_test
