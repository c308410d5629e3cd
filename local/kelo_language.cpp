#include "local/kelo_language.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>

namespace ZEF_kelo {
namespace local {

namespace {

// A constant expression, so that the pointers below are set by constant
// initialisation: they hold this text before any dynamic initialiser of the
// library or of a host runs, even one in another shared object.
constexpr char internal_error_text[] =
    " internal error : program must call function set_kelo_language() ";

}  // namespace

const char* const T_language_internal_error = internal_error_text;

#define KELO_MESSAGE(identifier, english) const char* identifier = internal_error_text;
#include "local/messages/kelo_language_en.inc"
#undef KELO_MESSAGE

namespace {

enum class Message : std::size_t {
#define KELO_MESSAGE(identifier, english) identifier,
#include "local/messages/kelo_language_en.inc"
#undef KELO_MESSAGE
  count
};

constexpr std::size_t message_count = static_cast<std::size_t>(Message::count);
using Texts = std::array<const char*, message_count>;

constexpr std::size_t position(Message message) { return static_cast<std::size_t>(message); }

constexpr Texts english_texts = {{
#define KELO_MESSAGE(identifier, english) english,
#include "local/messages/kelo_language_en.inc"
#undef KELO_MESSAGE
}};

// The texts of one other language. A message that its list lacks keeps the
// English text, which is also how the texts that read the same in every
// language reach every language.
struct Translation {
  Message message;
  const char* text;
};

// Closes every list, so that a language without any text yet still has one.
constexpr Translation end_of_list{Message::count, nullptr};

constexpr Translation no_translation[] = {end_of_list};

#define KELO_TRANSLATION(identifier, text) {Message::identifier, text},
constexpr Translation catalan[] = {
#include "local/messages/kelo_language_ca.inc"
    end_of_list};
constexpr Translation czech[] = {
#include "local/messages/kelo_language_cs.inc"
    end_of_list};
constexpr Translation dutch[] = {
#include "local/messages/kelo_language_nl.inc"
    end_of_list};
constexpr Translation spanish[] = {
#include "local/messages/kelo_language_es.inc"
    end_of_list};
constexpr Translation finnish[] = {
#include "local/messages/kelo_language_fi.inc"
    end_of_list};
constexpr Translation french[] = {
#include "local/messages/kelo_language_fr.inc"
    end_of_list};
constexpr Translation hungarian[] = {
#include "local/messages/kelo_language_hu.inc"
    end_of_list};
constexpr Translation russian[] = {
#include "local/messages/kelo_language_ru.inc"
    end_of_list};
constexpr Translation ukrainian[] = {
#include "local/messages/kelo_language_uk.inc"
    end_of_list};
constexpr Translation chinese[] = {
#include "local/messages/kelo_language_zh.inc"
    end_of_list};
#undef KELO_TRANSLATION

// Indexed by the language number.
constexpr const Translation* translations[] = {no_translation, catalan,   czech,  dutch,
                                               spanish,        finnish,   french, hungarian,
                                               russian,        ukrainian, chinese};
static_assert(std::size(translations) == zh + 1, "one translation list per language");

// A message listed twice in one language would silently lose one text.
constexpr bool each_message_once(const Translation* list) {
  for (const Translation* a = list; a->text != nullptr; ++a)
    for (const Translation* b = a + 1; b->text != nullptr; ++b)
      if (a->message == b->message) return false;
  return true;
}

constexpr bool each_message_once_per_language() {
  for (const Translation* list : translations)
    if (!each_message_once(list)) return false;
  return true;
}
static_assert(each_message_once_per_language(), "a translation lists a message twice");

constexpr Message shared_messages[] = {
#define KELO_SHARED_MESSAGE(identifier) Message::identifier,
#include "local/messages/kelo_language_shared.inc"
#undef KELO_SHARED_MESSAGE
};

// A shared text listed in one language would make that language differ from
// all the others where they must agree.
constexpr bool lists_no_shared_message() {
  for (const Translation* list : translations)
    for (; list->text != nullptr; ++list)
      for (Message shared : shared_messages)
        if (list->message == shared) return false;
  return true;
}
static_assert(lists_no_shared_message(),
              "a translation lists a message that reads the same in every language");

}  // namespace

void set_kelo_language(kelo_language language) {
  // Read as unsigned, so that negative numbers fall outside the table too.
  const auto number = static_cast<std::uint32_t>(language);
  const Translation* list =
      number < std::size(translations) ? translations[number] : no_translation;

  Texts texts = english_texts;
  for (; list->text != nullptr; ++list) texts[position(list->message)] = list->text;

    // Every call assigns every message, so nothing of an earlier language stays.
#define KELO_MESSAGE(identifier, english) identifier = texts[position(Message::identifier)];
#include "local/messages/kelo_language_en.inc"
#undef KELO_MESSAGE
}

}  // namespace local
}  // namespace ZEF_kelo
