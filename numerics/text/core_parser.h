#pragma once

#include <exception>
#include <string>

// expat's parser object; only its handle is kept here, so that users of the
// library need no expat headers.
struct XML_ParserStruct;

// The callbacks registered with expat. The user data is always the
// ZEF_kelo::CoreParser that owns the expat parser; each forwards its event to
// the parser's virtual handler of the same name. No C++ exception leaves them:
// one thrown by a handler is kept, the parse is stopped and xml_parse throws
// it again once expat has returned.
extern "C" {
void characterDataHandler(void* user_data, const char* text, int length);
void startElement(void* user_data, const char* name, const char** attributes);
void endElement(void* user_data, const char* name);
}

namespace ZEF_kelo {

// The base of every XML reader: owns one expat parser (no namespace
// processing, the encoding decided by the document), hands its events to the
// three virtual handlers, and keeps the first error a handler reports.
// Readers derive from BaseParser<Exception::parser>, never from this class.
class CoreParser {
 public:
  CoreParser();
  virtual ~CoreParser();
  CoreParser(const CoreParser&) = delete;
  CoreParser& operator=(const CoreParser&) = delete;

  // Feeds one chunk of the document; the last chunk has final set.
  virtual int xml_parse(const char* text, int length, int final) = 0;

  // The text is not terminated and may be any piece of an element's content.
  virtual int characterDataHandler(const char* text, int length) = 0;
  // attributes: alternating names and values, ended by a null pointer.
  virtual int startElement(const char* name, const char** attributes) = 0;
  virtual int endElement(const char* name) = 0;

  // Validating conversions: true and the value stored when the whole text,
  // apart from surrounding white space, is one number that the type can
  // hold; otherwise false and the value untouched.
  bool toDouble(const std::string& text, double& value) const;
  // An optionally signed integer; a lone sign gives 0.
  bool toInteger(const std::string& text, int& value) const;
  // Digits and white space only: no sign, point or exponent.
  bool toIndex(const std::string& text, int& value) const;

  // Records the first error with the current line and enters the error state
  // 0; later calls change nothing. Returns 1 so that a handler can end with
  // `return error(...)`.
  int error(const char* text);
  int error(const std::string& text) { return error(text.c_str()); }

  // -1 after construction, 0 after an error; other values belong to the
  // derived reader.
  int state = -1;
  std::string errorMessage;
  int errorLine = 0;  // counted from 1
  int errorCode = 0;  // -1 for a handler's error, else expat's code

 protected:
  // Feeds the chunk to expat. Rethrows an exception that a handler threw;
  // otherwise returns true when xml_parse must throw the recorded error
  // (errorMessage, errorLine, errorCode), which it then has filled in.
  bool parse_chunk_failed(const char* text, int length, int final);
  // The line (from 1) of the event being handled, for readers that remember
  // where an element began.
  int current_line() const;

 private:
  friend void ::characterDataHandler(void*, const char*, int);
  friend void ::startElement(void*, const char*, const char**);
  friend void ::endElement(void*, const char*);

  template <typename Handler>
  void guarded(Handler&& handler) noexcept;

  XML_ParserStruct* expatParser;  // owned; freed by the destructor
  std::exception_ptr handler_exception_;
};

}  // namespace ZEF_kelo
