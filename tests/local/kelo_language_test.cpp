/*
 * Checks the message catalogue of the local language module. Each entry from catalogue() pairs a
 * message name with the address of a global text pointer, and the tests read the current texts by
 * dereferencing those addresses or through texts_in. The chosen language is process-wide state, so
 * each test that depends on it sets a language before reading instead of relying on the order in
 * which tests run.
 */
#include "local/kelo_language.h"
#include "tests/local/catalogue_entries.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

using namespace ZEF_kelo;

namespace {

using test::catalogue;
using test::CatalogueEntry;
using test::texts_in;

// An empty prefix matches any text, since strncmp then compares zero characters.
bool starts_with(const char* text, const char* prefix) {
  return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// The eleven language values the tests switch through, English first.
constexpr local::kelo_language all_languages[] = {local::en, local::ca, local::cs, local::nl,
                                                  local::es, local::fi, local::fr, local::hu,
                                                  local::ru, local::uk, local::zh};

TEST(KeloLanguage, GroupsHoldTheirNumberOfDistinctMessages) {
  std::map<std::string, int> count;
  std::set<std::string> names;
  std::set<const char* const*> variables;
  for (const CatalogueEntry& entry : catalogue()) {
    names.insert(entry.name);
    variables.insert(entry.text);
    // None of the six prefixes begins another, so a name counts toward at most one group.
    for (const char* group : {"T_KeLo_", "T_QDF_", "T_HTML_", "T_LN_", "T_POBS_", "T_IE_"})
      if (starts_with(entry.name, group)) ++count[group];
  }
  const std::map<std::string, int> expected = {{"T_KeLo_", 146}, {"T_QDF_", 72}, {"T_HTML_", 30},
                                               {"T_LN_", 11},    {"T_POBS_", 4}, {"T_IE_", 1}};
  EXPECT_EQ(count, expected);
  // 146 + 72 + 30 + 11 + 4 + 1 = 264, so every entry falls in exactly one group; the same count of
  // distinct addresses means no two names share one text variable.
  EXPECT_EQ(names.size(), 264u);
  EXPECT_EQ(variables.size(), 264u);
}

TEST(KeloLanguage, EnglishTexts) {
  local::set_kelo_language(local::en);
  struct Case {
    // A reference to the global pointer itself, so the check below reads what the variable holds
    // after English was set.
    const char* const& message;
    const char* english;
  };
  const Case cases[] = {
      {local::T_KeLo_No_points_available, "No points available"},
      {local::T_KeLo_Observatios_with_outlying_absolute_terms_removed,
       "Observations with outlying absolute terms removed"},
      {local::T_KeLo_adjunk_Review_of_unknowns_coordidantes, "Adjusted coordinates"},
      {local::T_KeLo_abstrm_header2, "== value ===== term ==\n\n"},
      {local::T_KeLo_inconsistent_coordinates_and_angles,
       "Inconsistent coordinates and angles: \nchanging internally sign of all Y coordinates"},
      {local::T_KeLo_padding_obs, "       "},
      {local::T_KeLo_adjunk_mean_position_error_on_point, " mm on point "},
      {local::T_KeLo_resobs_header1, "        f[%]        v    |v'|     e-obs.  e-adj.\n"},
      {local::T_QDF_bad_instrument_reflector_height, "bad instrument/reflector height: "},
      {local::T_QDF_bad_instuament_reflector_height, ""},
      {local::T_QDF_missing_from_ID, "missing point ID (attribute from=\"...\")"},
      {local::T_QDF_multiple_definition_of_xy_in_tag_point,
       "multiple dexinition of coordinates xy in tag <point>"},
      {local::T_QDF_illegal_value_of_kelo_xml_version,
       "illegal value of attribue 'version' of tag <kelo-local>: "},
      {local::T_QDF_wrong_type_of_standard_deviation, "wrong type of standard deviation"},
      {local::T_HTML_e_obs_adj, "e&minus;obs&nbsp;e&minus;adj"},
      {local::T_HTML_rstud, "|r'|"},
      {local::T_HTML_mm, "[mm]"},
      {local::T_LN_rm_singular_z, "singular coordiante z"},
      {local::T_LN_undefined_type_of_actual_sigma,
       "Type of actual sigma is not defined (apriori / aposteriori)"},
      {local::T_POBS_bad_data, "bad data"},
      {local::T_IE_internal_error, "internal error"},
  };
  for (const Case& c : cases) EXPECT_STREQ(c.message, c.english);
}

TEST(KeloLanguage, NumbersOutsideTheTableSelectEnglish) {
  const std::vector<std::string> english = texts_in(local::en);
  // Czech first, so that a number that changed nothing would be caught.
  ASSERT_NE(texts_in(local::cs), english);
  // Czech is set again before each number, so every number starts from texts that differ from
  // English.
  for (int number : {0, 11, 255, -1}) {
    local::set_kelo_language(local::cs);
    EXPECT_EQ(texts_in(static_cast<local::kelo_language>(number)), english)
        << "language number " << number;
  }
}

TEST(KeloLanguage, EnglishAgainRestoresEveryText) {
  const std::vector<std::string> english = texts_in(local::en);
  for (local::kelo_language language : all_languages) {
    local::set_kelo_language(language);
    for (const CatalogueEntry& entry : catalogue()) {
      // After any language is set, no variable may be null or hold the internal-error text.
      ASSERT_NE(*entry.text, nullptr) << entry.name;
      EXPECT_STRNE(*entry.text, local::T_language_internal_error) << entry.name;
    }
    // Returning to English after each language must give back the texts read at the start, so no
    // language leaves one of its own texts behind.
    EXPECT_EQ(texts_in(local::en), english) << "after language " << language;
  }
}

// The shared texts are listed in no language: they reach every language
// through the fallback of a language to English, the only messages that
// still take that path. So each of them is the very English text, not a copy.
TEST(KeloLanguage, SharedTextsAreEnglishInEveryLanguage) {
  const std::set<std::string>& shared = test::shared_message_names();
  std::set<std::string> html;
  for (const CatalogueEntry& entry : catalogue())
    if (starts_with(entry.name, "T_HTML_")) html.insert(entry.name);
  EXPECT_EQ(shared.size(), 42u);
  // All 30 T_HTML_ names are among the 42 shared ones; std::includes needs both ranges sorted,
  // which std::set provides.
  EXPECT_TRUE(std::includes(shared.begin(), shared.end(), html.begin(), html.end()));

  local::set_kelo_language(local::en);
  std::vector<const char*> english;
  // English pointers in catalogue order, so index i below pairs each entry with its own English
  // text.
  for (const CatalogueEntry& entry : catalogue()) english.push_back(*entry.text);
  for (local::kelo_language language : all_languages) {
    local::set_kelo_language(language);
    for (std::size_t i = 0; i < catalogue().size(); ++i) {
      if (shared.count(catalogue()[i].name) == 0) continue;
      // Compares the pointers.
      EXPECT_EQ(*catalogue()[i].text, english[i])
          << catalogue()[i].name << ", language " << language;
    }
    // Two shared texts are also checked by content in every language.
    EXPECT_STREQ(local::T_HTML_mm, "[mm]");
    EXPECT_STREQ(local::T_KeLo_network_not_connected, "Warning: network is not connected");
  }
}

}  // namespace
