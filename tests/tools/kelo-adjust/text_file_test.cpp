// The host's documents written straight from their writer: a document
// larger than the write buffer reaches the file whole, and a writer that
// fails halfway leaves the file as it was, with no temporary file beside it.

#include "tools/kelo-adjust/text_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int files_in(const fs::path& folder) {
  int n = 0;
  for (const auto& entry : fs::directory_iterator(folder)) {
    (void)entry;
    ++n;
  }
  return n;
}

// Three pieces of 1.5 MiB: more than the buffer, which reaches the file
// before the writer ends.
const std::string piece(std::size_t{3} << 19, 'x');

TEST(TextFile, DocumentFromAWriter) {
  const fs::path folder =
      fs::temp_directory_path() / ("kelo_text_file_" + std::to_string(::getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  const std::string old_text = "old output\n";
  struct Case {
    const char* name;
    bool existing, throws;
  };
  const Case cases[] = {{"new.txt", false, false},
                        {"old.txt", true, false},
                        {"new-failed.txt", false, true},
                        {"old-failed.txt", true, true}};
  for (const Case& c : cases) {
    const fs::path path = folder / c.name;
    if (c.existing) std::ofstream(path, std::ios::binary) << old_text;
    const int files = files_in(folder);
    const auto write = [&](std::ostream& out) {
      out << piece << piece;
      if (c.throws) throw std::runtime_error("writer failed");
      out << piece;
    };
    if (c.throws) {
      EXPECT_THROW(kelo_adjust::write_output(path.string(), write), std::runtime_error) << c.name;
      EXPECT_EQ(fs::exists(path), c.existing) << c.name;
      EXPECT_EQ(read_file(path), c.existing ? old_text : "") << c.name;
      EXPECT_EQ(files_in(folder), files) << c.name << ": a temporary file is left";
    } else {
      EXPECT_EQ(kelo_adjust::write_output(path.string(), write), "") << c.name;
      EXPECT_TRUE(read_file(path) == piece + piece + piece) << c.name;
      EXPECT_EQ(files_in(folder), files + (c.existing ? 0 : 1)) << c.name;
    }
  }
  fs::remove_all(folder);

  // A device is written in place, and says why it cannot take the text.
  EXPECT_EQ(kelo_adjust::write_output("/dev/full", [](std::ostream& out) { out << piece; }),
            "No space left on device");
}

}  // namespace
