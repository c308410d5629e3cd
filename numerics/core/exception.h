#pragma once

#include <exception>
#include <string>

namespace ZEF_kelo {
namespace Exception {

// Root of every exception the library throws. clone() and raise() let code
// that holds an exception through a base pointer keep it and throw it again
// later with its full dynamic type.
class base : public std::exception {
 public:
  base() = default;
  base(const base&) = default;
  base& operator=(const base&) = default;
  ~base() override = default;

  virtual base* clone() const = 0;  // caller owns the copy
  [[noreturn]] virtual void raise() const = 0;
};

// A message text: the general case.
class string : public base {
 public:
  explicit string(const std::string& message) : text(message) {}

  string* clone() const override { return new string(*this); }
  [[noreturn]] void raise() const override { throw *this; }
  const char* what() const noexcept override { return text.c_str(); }

  std::string text;
};

// Solver selection by the least-squares front.
class adjustment : public string {
 public:
  explicit adjustment(const char* message) : string(message) {}

  adjustment* clone() const override { return new adjustment(*this); }
  [[noreturn]] void raise() const override { throw *this; }
};

// XML reading: the message, the line of the document and the error code
// (the XML parser's own code, or -1 for an error found by a reader).
class parser : public string {
 public:
  parser(const std::string& message, int line_number, int error_code)
      : string(message), line(line_number), error(error_code) {}

  parser* clone() const override { return new parser(*this); }
  [[noreturn]] void raise() const override { throw *this; }

  int line;
  int error;
};

// Matrix, vector and solver failures: an integer code and a fixed text that
// names the failing operation. The text is not owned: every thrower passes a
// literal (or a catalogue text) that lives for the whole run.
class matvec : public base {
 public:
  enum Code : int {
    BadDimension = 0,
    BandIndex = 1,
    Singular = 3,
    NoConvergence = 4,
    NotPositiveDefinite = 6,
    NotSupported = 7,
  };

  matvec(int error_code, const char* text) : code(error_code), description(text) {}

  matvec* clone() const override { return new matvec(*this); }
  [[noreturn]] void raise() const override { throw *this; }
  const char* what() const noexcept override { return description; }
  int error() const { return code; }

  int code;
  const char* description;
};

}  // namespace Exception
}  // namespace ZEF_kelo
