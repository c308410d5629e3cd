#pragma once

// The message catalogue as a list that tests can walk: every message with
// its identifier, and the messages whose text is the English one in every
// language.

#include "local/kelo_language.h"

#include <set>
#include <string>
#include <vector>

namespace ZEF_kelo {
namespace test {

struct CatalogueEntry {
  const char* name;
  const char* const* text;  // the catalogue's own pointer, read when needed
};

// In the order of the catalogue's list.
inline const std::vector<CatalogueEntry>& catalogue() {
  static const std::vector<CatalogueEntry> entries = {
#define KELO_MESSAGE(identifier, english) {#identifier, &local::identifier},
#include "local/messages/kelo_language_en.inc"
#undef KELO_MESSAGE
  };
  return entries;
}

inline const std::set<std::string>& shared_message_names() {
  static const std::set<std::string> names = {
#define KELO_SHARED_MESSAGE(identifier) #identifier,
#include "local/messages/kelo_language_shared.inc"
#undef KELO_SHARED_MESSAGE
  };
  return names;
}

// The texts of every message in the language, in the order of catalogue().
// Leaves the language chosen.
inline std::vector<std::string> texts_in(local::kelo_language language) {
  local::set_kelo_language(language);
  std::vector<std::string> texts;
  for (const CatalogueEntry& entry : catalogue()) texts.emplace_back(*entry.text);
  return texts;
}

}  // namespace test
}  // namespace ZEF_kelo
