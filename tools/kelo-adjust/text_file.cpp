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
#include <sstream>
#include <streambuf>
#include <string_view>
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
int write_all(int fd, std::string_view text) {
  for (std::size_t done = 0; done < text.size();) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : EIO;
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

// An output stream buffer that writes to a descriptor in large pieces and
// keeps the error of the first write that failed.
class DescriptorBuffer : public std::streambuf {
 public:
  explicit DescriptorBuffer(int fd) : fd_(fd), buffer_(std::size_t{1} << 20) {
    setp(buffer_.data(), buffer_.data() + buffer_.size());
  }
  int error() const { return error_; }

 protected:
  int_type overflow(int_type c) override {
    if (sync() != 0) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }
  int sync() override {
    const std::size_t n = static_cast<std::size_t>(pptr() - pbase());
    if (error_ == 0 && n > 0) error_ = write_all(fd_, std::string_view(pbase(), n));
    setp(buffer_.data(), buffer_.data() + buffer_.size());
    return error_ == 0 ? 0 : -1;
  }

 private:
  int fd_;
  std::vector<char> buffer_;
  int error_ = 0;
};

// Writes the document that write makes to the descriptor; 0 or the error.
int write_stream(int fd, const std::function<void(std::ostream&)>& write) {
  DescriptorBuffer buffer(fd);
  std::ostream out(&buffer);
  write(out);
  out.flush();
  if (buffer.error() != 0) return buffer.error();
  return out ? 0 : EIO;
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

// What fills a file: the text of a document, or a writer of one.
struct Content {
  const std::string* text;
  const std::function<void(std::ostream&)>* write;

  int to(int fd) const { return text != nullptr ? write_all(fd, *text) : write_stream(fd, *write); }
  // The whole text, for a destination that must get nothing from a writer
  // that fails: the document's own, or what the writer makes, kept in made.
  std::string_view whole(std::string& made) const {
    if (text != nullptr) return *text;
    std::ostringstream out;
    (*write)(out);
    made = std::move(out).str();
    return made;
  }
};

// Writes a new file beside the path and renames it over the path only when
// every byte is written and flushed; on any failure, an exception too, the
// temporary file is removed and the old file stays as it was.
int write_atomically(const std::string& path, const Content& content, mode_t mode) {
  std::string temporary = path + ".XXXXXX";
  Descriptor fd(::mkstemp(temporary.data()));
  if (fd.get() < 0) return errno;
  int error = ::fchmod(fd.get(), mode) == 0 ? 0 : errno;
  try {
    if (error == 0) error = content.to(fd.get());
  } catch (...) {
    fd.close();
    std::remove(temporary.c_str());
    throw;
  }
  if (error == 0 && ::fsync(fd.get()) != 0) error = errno;
  const int closed = fd.close();
  if (error == 0) error = closed;
  if (error == 0 && std::rename(temporary.c_str(), path.c_str()) != 0) error = errno;
  if (error != 0) std::remove(temporary.c_str());
  return error;
}

int write_in_place(const std::string& path, const Content& content) {
  std::string made;
  const std::string_view text = content.whole(made);
  Descriptor fd(::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
  if (fd.get() < 0) return errno;
  const int error = write_all(fd.get(), text);
  const int closed = fd.close();
  return error != 0 ? error : closed;
}

int write_file(const std::string& path, const Content& content) {
  const std::string target = final_target(path);
  struct stat info {};
  if (::stat(target.c_str(), &info) != 0) {
    if (errno != ENOENT) return errno;
    // A new file gets the permissions that the umask gives.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return write_atomically(target, content, 0666 & ~mask);
  }
  // A rename would put a plain file in place of a pipe or a device.
  if (!S_ISREG(info.st_mode)) return write_in_place(target, content);
  return write_atomically(target, content, info.st_mode & 07777);
}

std::string write_content(const std::string& path, const Content& content) {
  if (path != "-") {
    const int error = write_file(path, content);
    return error == 0 ? std::string() : reason(error);
  }
  std::string made;
  const std::string_view text = content.whole(made);
  std::cout.flush();
  const int error = write_all(STDOUT_FILENO, text);
  return error == 0 ? std::string() : reason(error);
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
  return write_content(path, {&text, nullptr});
}

std::string write_output(const std::string& path, const std::function<void(std::ostream&)>& write) {
  return write_content(path, {nullptr, &write});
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
