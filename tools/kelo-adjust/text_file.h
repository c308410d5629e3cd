#pragma once

// The files of kelo-adjust: its input read whole at once, its documents
// written whole, and the identity of a file named by a path, to tell before
// anything is written whether two paths are one file.

#include <sys/types.h>

#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>

namespace kelo_adjust {

// A file that cannot be read; the text names it and says why.
class FileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The whole content of the file, or of standard input for "-", read once
// (so a pipe serves); throws FileError with the system's reason.
std::string read_input(const std::string& path);

// Writes the text to the path, "-" standard output. A regular file, or one
// that does not exist yet, is written beside its final name and renamed over
// it when complete: a failed write leaves the old content. A symbolic link
// stays a link: the file it leads to is written, even one not there yet.
// A pipe or a device is written in place. Returns the system's reason for
// a failure, empty on success.
std::string write_output(const std::string& path, const std::string& text);

// The same for the text that write puts on the stream, without holding the
// whole document in memory where it goes to a regular file: the file beside
// the final name takes the text through a large buffer as it is written.
// An exception from write removes that file, leaves the old content and
// goes on to the caller. Standard output, a pipe or a device takes the text
// whole once write has returned, so that nothing reaches it from a writer
// that fails.
std::string write_output(const std::string& path, const std::function<void(std::ostream&)>& write);

// The file that a path names: its device and inode where it exists (through
// any links), else the path resolved through links and made absolute. A
// character device (a terminal, /dev/null) is no one file: it equals
// nothing, as writing to it twice loses nothing.
class FileIdentity {
 public:
  // "-" names the standard stream open on standard_fd.
  FileIdentity(const std::string& path, int standard_fd);
  bool operator==(const FileIdentity& other) const;
  bool operator!=(const FileIdentity& other) const { return !(*this == other); }

 private:
  enum class Kind { inode, path, none } kind_ = Kind::none;
  dev_t device_ = 0;
  ino_t inode_ = 0;
  std::string resolved_;
};

}  // namespace kelo_adjust
