#pragma once

// The message catalogue: every text that the local network, its input reader
// and its reports show to a person is read through one of the pointers below
// at the moment the text is built, so the language chosen last applies
// everywhere. The pointers are process-wide and unguarded: a host chooses the
// language once, before any work, from one thread.

namespace ZEF_kelo {
namespace local {

// The language numbers are part of the interface; any other number, negative
// ones included, selects English.
enum kelo_language : int {
  en = 0,  // English
  ca = 1,  // Catalan
  cs = 2,  // Czech
  nl = 3,  // Dutch
  es = 4,  // Spanish
  fi = 5,  // Finnish
  fr = 6,  // French
  hu = 7,  // Hungarian
  ru = 8,  // Russian
  uk = 9,  // Ukrainian
  zh = 10  // Chinese
};

// Points every message of the catalogue at the texts of the language.
void set_kelo_language(kelo_language language);

// The text of every message until the first set_kelo_language, so that a
// host that forgot the call is told so instead of showing an empty text.
extern const char* const T_language_internal_error;

// The 264 messages (T_KeLo_..., T_QDF_..., T_HTML_..., T_LN_..., T_POBS_...,
// T_IE_...). Each points at static UTF-8 text that lives as long as the
// process; the pointers only change which text they point at.
#define KELO_MESSAGE(identifier, english) extern const char* identifier;
#include "local/messages/kelo_language_en.inc"
#undef KELO_MESSAGE

}  // namespace local
}  // namespace ZEF_kelo
