#include "numerics/text/core_parser.h"

#include <expat.h>

#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <locale>
#include <new>
#include <sstream>
#include <type_traits>

#include "numerics/text/code_pages.h"
#include "numerics/core/text_scan.h"

static_assert(std::is_same<XML_Char, char>::value, "expat must be built for UTF-8 (char) texts");

namespace ZEF_kelo {

namespace {

// Encodings that documents may declare besides expat's own. The names are
// compared exactly: "Windows-1250" is not "windows-1250".
struct NamedCodePage {
  const char* name;
  void (*fill_map)(int* map);
};
const NamedCodePage named_code_pages[] = {
    {"cp-1250", cp1250_unicode},        {"windows-1250", cp1250_unicode},
    {"cp-1251", cp1251_unicode},        {"windows-1251", cp1251_unicode},
    {"iso-8859-2", iso_8859_2_unicode},
};

}  // namespace

// expat calls this for every encoding name it does not know itself. No name is
// refused: an unknown one reads each byte as the code point of its value.
// Only the byte map is filled, so every byte is one character.
int UnknownEncodingHandler(void* /*handler data, always null*/, const XML_Char* name,
                           XML_Encoding* info) noexcept {
  void (*fill_map)(int*) = ascii;
  for (const NamedCodePage& known : named_code_pages) {
    if (std::strcmp(name, known.name) == 0) {
      fill_map = known.fill_map;
      break;
    }
  }
  fill_map(info->map);
  info->data = nullptr;
  info->convert = nullptr;
  info->release = nullptr;
  return 1;
}

CoreParser::CoreParser() : expatParser(XML_ParserCreate(nullptr)) {
  if (expatParser == nullptr) throw std::bad_alloc();
  XML_SetUserData(expatParser, this);
  XML_SetElementHandler(expatParser, ::startElement, ::endElement);
  XML_SetCharacterDataHandler(expatParser, ::characterDataHandler);
  XML_SetUnknownEncodingHandler(expatParser, UnknownEncodingHandler, nullptr);
#if XML_MAJOR_VERSION > 2 || (XML_MAJOR_VERSION == 2 && XML_MINOR_VERSION >= 6)
  // A token that spans many chunks is scanned once when complete instead of
  // again from its start with every chunk, which made reading in small
  // chunks quadratic in the token's length. Older expat has no such switch;
  // there a host hands the document over in large pieces.
  XML_SetReparseDeferralEnabled(expatParser, XML_TRUE);
#endif
}

CoreParser::~CoreParser() { XML_ParserFree(expatParser); }

int CoreParser::current_line() const {
  const XML_Size line = XML_GetCurrentLineNumber(expatParser);
  return line > static_cast<XML_Size>(INT_MAX) ? INT_MAX : static_cast<int>(line);
}

int CoreParser::error(const char* text) {
  if (errorCode != 0) return 1;
  errorMessage = text != nullptr ? text : "";
  errorCode = -1;
  errorLine = current_line();
  state = 0;
  return 1;
}

// A C++ exception must not unwind through expat's C frames: keep it, stop the
// parse, and let parse_chunk_failed throw it once XML_Parse has returned.
template <typename Handler>
void CoreParser::guarded(Handler&& handler) noexcept {
  if (handler_exception_) return;  // stopping: expat may still report an event
  try {
    handler();
  } catch (...) {
    handler_exception_ = std::current_exception();
    XML_StopParser(expatParser, XML_FALSE);
  }
}

bool CoreParser::parse_chunk_failed(const char* text, int length, int final) {
  const XML_Status status = XML_Parse(expatParser, text, length, final);
  if (handler_exception_) {
    std::exception_ptr thrown = handler_exception_;
    handler_exception_ = nullptr;
    std::rethrow_exception(thrown);
  }
  if (status == XML_STATUS_ERROR) {
    // expat's error replaces one that a handler recorded in this chunk.
    const XML_Error code = XML_GetErrorCode(expatParser);
    const XML_LChar* message = XML_ErrorString(code);
    errorMessage = message != nullptr ? message : "";
    errorCode = code;
    errorLine = current_line();
    return true;
  }
  if (state == 0) {
    errorCode = -1;
    return true;
  }
  return false;
}

bool CoreParser::toDouble(const std::string& text, double& value) const {
  if (!IsFloat(text)) return false;
  // Readers convert a number or more per element, so the common case skips
  // the stream: from_chars rounds exactly as the stream's strtod does. It
  // takes no '+'; anything it does not settle (out of range) is left to the
  // stream below, which decides as always.
  {
    const char* begin = text.data();
    const char* end = begin + text.size();
    TrimWhiteSpaces(begin, end);
    if (*begin == '+') ++begin;
    double v = 0;
    const std::from_chars_result result = std::from_chars(begin, end, v);
    if (result.ec == std::errc() && result.ptr == end && std::isfinite(v)) {
      value = v;
      return true;
    }
  }
  // The classic locale: a host's decimal comma must not cut "1.5" to 1.
  std::istringstream in(text);
  in.imbue(std::locale::classic());
  double v = 0;
  in >> v;
  // A number beyond the range of double fails here instead of becoming
  // infinite.
  if (in.fail() || !std::isfinite(v)) return false;
  value = v;
  return true;
}

bool CoreParser::toInteger(const std::string& text, int& value) const {
  if (!IsInteger(text)) return false;
  auto begin = text.begin(), end = text.end();
  TrimWhiteSpaces(begin, end);
  const bool negative = *begin == '-';
  if (*begin == '+' || *begin == '-') ++begin;
  // Accumulated as a magnitude so that a long run of digits is refused
  // instead of overflowing; a lone sign gives 0.
  const long long limit = negative ? -static_cast<long long>(INT_MIN) : INT_MAX;
  long long magnitude = 0;
  for (; begin != end; ++begin) {
    magnitude = magnitude * 10 + (*begin - '0');
    if (magnitude > limit) return false;
  }
  value = static_cast<int>(negative ? -magnitude : magnitude);
  return true;
}

bool CoreParser::toIndex(const std::string& text, int& value) const {
  for (const char c : text)
    if (!is_white_space(c) && (c < '0' || c > '9')) return false;
  double v = 0;
  if (!toDouble(text, v) || v > INT_MAX) return false;
  value = static_cast<int>(v);
  return true;
}

}  // namespace ZEF_kelo

extern "C" {

void characterDataHandler(void* user_data, const char* text, int length) {
  auto* parser = static_cast<ZEF_kelo::CoreParser*>(user_data);
  parser->guarded([&] { parser->characterDataHandler(text, length); });
}

void startElement(void* user_data, const char* name, const char** attributes) {
  auto* parser = static_cast<ZEF_kelo::CoreParser*>(user_data);
  parser->guarded([&] { parser->startElement(name, attributes); });
}

void endElement(void* user_data, const char* name) {
  auto* parser = static_cast<ZEF_kelo::CoreParser*>(user_data);
  parser->guarded([&] { parser->endElement(name); });
}

}  // extern "C"
