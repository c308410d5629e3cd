#include "local/kelo_language.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

using namespace ZEF_kelo;

namespace {

struct Entry {
  const char* name;
  const char* const* text;  // the catalogue's own pointer, read when needed
};

const std::vector<Entry>& catalogue() {
  static const std::vector<Entry> entries = {
#define KELO_MESSAGE(identifier, english) {#identifier, &local::identifier},
#include "local/kelo_language_en.inc"
#undef KELO_MESSAGE
  };
  return entries;
}

std::vector<std::string> all_texts() {
  std::vector<std::string> texts;
  for (const Entry& entry : catalogue()) texts.emplace_back(*entry.text);
  return texts;
}

bool starts_with(const char* text, const char* prefix) {
  return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

constexpr local::kelo_language all_languages[] = {
    local::en, local::ca, local::cs, local::nl, local::es, local::fi,
    local::fr, local::hu, local::ru, local::uk, local::zh};

TEST(KeloLanguage, GroupsHoldTheirNumberOfDistinctMessages) {
  std::map<std::string, int> count;
  std::set<std::string> names;
  std::set<const char* const*> variables;
  for (const Entry& entry : catalogue()) {
    names.insert(entry.name);
    variables.insert(entry.text);
    for (const char* group : {"T_KeLo_", "T_QDF_", "T_HTML_", "T_LN_", "T_POBS_", "T_IE_"})
      if (starts_with(entry.name, group)) ++count[group];
  }
  const std::map<std::string, int> expected = {
      {"T_KeLo_", 146}, {"T_QDF_", 72}, {"T_HTML_", 30},
      {"T_LN_", 11},    {"T_POBS_", 4}, {"T_IE_", 1}};
  EXPECT_EQ(count, expected);
  EXPECT_EQ(names.size(), 264u);
  EXPECT_EQ(variables.size(), 264u);
}

TEST(KeloLanguage, EnglishTexts) {
  local::set_kelo_language(local::en);
  struct Case {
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
  local::set_kelo_language(local::en);
  const std::vector<std::string> english = all_texts();
  for (int number : {0, 11, 255, -1}) {
    local::set_kelo_language(local::cs);
    local::set_kelo_language(static_cast<local::kelo_language>(number));
    EXPECT_EQ(all_texts(), english) << "language number " << number;
  }
}

TEST(KeloLanguage, EnglishAgainRestoresEveryText) {
  local::set_kelo_language(local::en);
  const std::vector<std::string> english = all_texts();
  for (local::kelo_language language : all_languages) {
    local::set_kelo_language(language);
    for (const Entry& entry : catalogue()) {
      ASSERT_NE(*entry.text, nullptr) << entry.name;
      EXPECT_STRNE(*entry.text, local::T_language_internal_error) << entry.name;
    }
    local::set_kelo_language(local::en);
    EXPECT_EQ(all_texts(), english) << "after language " << language;
  }
}

// These messages have no translation: every language shows the English text,
// through the fallback of a language table to English.
TEST(KeloLanguage, SharedTextsAreEnglishInEveryLanguage) {
  const char* const* const shared[] = {
      &local::T_QDF_bad_azimuth,
      &local::T_QDF_error_on_reading_of_epoch,
      &local::T_QDF_undefined_attribute_of_azimuth,
      &local::T_KeLo_approx_separator,
      &local::T_KeLo_azimuth,
      &local::T_KeLo_network_not_connected,
      &local::T_KeLo_padding_obs,
      &local::T_KeLo_reduced_Review_of_reduced_observations_to_ellipsoid,
      &local::T_KeLo_reduced_to_ellipsoid_header1,
      &local::T_KeLo_x,
      &local::T_KeLo_y,
      &local::T_KeLo_z,
  };
  local::set_kelo_language(local::en);
  std::map<const char* const*, std::string> english;
  for (const Entry& entry : catalogue())
    if (starts_with(entry.name, "T_HTML_")) english[entry.text] = *entry.text;
  for (const char* const* message : shared) english[message] = *message;
  ASSERT_EQ(english.size(), 42u);

  for (local::kelo_language language : all_languages) {
    local::set_kelo_language(language);
    for (const auto& [message, text] : english)
      EXPECT_EQ(*message, text) << "language " << language;
    EXPECT_STREQ(local::T_HTML_mm, "[mm]");
    EXPECT_STREQ(local::T_KeLo_network_not_connected, "Warning: network is not connected");
  }
}

}  // namespace
