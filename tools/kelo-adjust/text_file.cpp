#include "tools/kelo-adjust/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <system_error>
#include <vector>

namespace kelo_adjust {

namespace {

std::string reason(int error) { return std::strerror(error); }

// A descriptor, closed at the end when this code opened it.
class Descriptor {
 public:
  explicit Descriptor(int fd, bool owned = true) : fd_(fd), owned_(owned) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (owned_ && fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Closes now; the error of the close, 0 when none.
  int close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0 ? 0 : errno;
  }

 private:
  int fd_;
  bool owned_;
};

// 0 or the error of the first write that failed.
int write_all(int fd, const std::string& text) {
  for (std::size_t done = 0; done < text.size();) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : EIO;
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

// The file that a chain of symbolic links ends at (the path itself when it
// is no link), whether that file exists or not.
std::string final_target(std::string path) {
  // As many links as the system follows before it gives up with ELOOP.
  for (int links = 0; links < 40; ++links) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
    std::vector<char> target(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 255) + 1);
    const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
    if (n < 0 || static_cast<std::size_t>(n) >= target.size()) return path;
    const std::string next(target.data(), static_cast<std::size_t>(n));
    const std::size_t slash = path.find_last_of('/');
    path = next[0] == '/' || slash == std::string::npos ? next : path.substr(0, slash + 1) + next;
  }
  return path;
}

// Writes a new file beside the path and renames it over the path only when
// every byte is written and flushed; on any failure the temporary file is
// removed and the old file stays as it was.
int write_atomically(const std::string& path, const std::string& text, mode_t mode) {
  std::string temporary = path + ".XXXXXX";
  Descriptor fd(::mkstemp(temporary.data()));
  if (fd.get() < 0) return errno;
  int error = ::fchmod(fd.get(), mode) == 0 ? 0 : errno;
  if (error == 0) error = write_all(fd.get(), text);
  if (error == 0 && ::fsync(fd.get()) != 0) error = errno;
  const int closed = fd.close();
  if (error == 0) error = closed;
  if (error == 0 && std::rename(temporary.c_str(), path.c_str()) != 0) error = errno;
  if (error != 0) std::remove(temporary.c_str());
  return error;
}

int write_in_place(const std::string& path, const std::string& text) {
  Descriptor fd(::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
  if (fd.get() < 0) return errno;
  const int error = write_all(fd.get(), text);
  const int closed = fd.close();
  return error != 0 ? error : closed;
}

int write_file(const std::string& path, const std::string& text) {
  const std::string target = final_target(path);
  struct stat info {};
  if (::stat(target.c_str(), &info) != 0) {
    if (errno != ENOENT) return errno;
    // A new file gets the permissions that the umask gives.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return write_atomically(target, text, 0666 & ~mask);
  }
  // A rename would put a plain file in place of a pipe or a device.
  if (!S_ISREG(info.st_mode)) return write_in_place(target, text);
  return write_atomically(target, text, info.st_mode & 07777);
}

}  // namespace

std::string read_input(const std::string& path) {
  const bool standard = path == "-";
  const std::string name = standard ? "standard input" : "input file " + path;
  Descriptor fd(standard ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC), !standard);
  if (fd.get() < 0) throw FileError("cannot open " + name + ": " + reason(errno));
  std::string text;
  std::vector<char> piece(std::size_t{1} << 16);
  for (;;) {
    const ssize_t n = ::read(fd.get(), piece.data(), piece.size());
    if (n < 0 && errno == EINTR) continue;
    // A folder opens, and says what it is at the first read.
    if (n < 0) throw FileError("cannot read " + name + ": " + reason(errno));
    if (n == 0) return text;
    text.append(piece.data(), static_cast<std::size_t>(n));
  }
}

std::string write_output(const std::string& path, const std::string& text) {
  if (path != "-") {
    const int error = write_file(path, text);
    return error == 0 ? std::string() : reason(error);
  }
  std::cout.flush();
  const int error = write_all(STDOUT_FILENO, text);
  return error == 0 ? std::string() : reason(error);
}

FileIdentity::FileIdentity(const std::string& path, int standard_fd) {
  struct stat info {};
  const int found = path == "-" ? ::fstat(standard_fd, &info) : ::stat(path.c_str(), &info);
  if (found == 0) {
    kind_ = S_ISCHR(info.st_mode) ? Kind::none : Kind::inode;
    device_ = info.st_dev;
    inode_ = info.st_ino;
    return;
  }
  if (path == "-") return;
  // Not there yet: two paths are one file when they lead to the same name.
  std::error_code error;
  const std::filesystem::path target = std::filesystem::absolute(final_target(path), error);
  std::filesystem::path resolved = std::filesystem::weakly_canonical(target, error);
  if (error) resolved = target.lexically_normal();
  kind_ = Kind::path;
  resolved_ = resolved.string();
}

bool FileIdentity::operator==(const FileIdentity& other) const {
  if (kind_ != other.kind_) return false;
  switch (kind_) {
    case Kind::inode:
      return device_ == other.device_ && inode_ == other.inode_;
    case Kind::path:
      return resolved_ == other.resolved_;
    case Kind::none:
      break;
  }
  return false;
}

}  // namespace kelo_adjust
