#include "local/kelo_language.h"
#include "tests/local/catalogue_entries.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

using namespace ZEF_kelo;

namespace {

using test::catalogue;
using test::texts_in;

// Empty in every language but Ukrainian.
const std::string empty_but_in_ukrainian = "T_QDF_bad_instuament_reflector_height";

struct Language {
  local::kelo_language language;
  const char* name;
  // Messages whose text may equal the English one because the word really is
  // the same in this language (beyond the texts shared by every language).
  std::set<std::string> same_as_english;
};

void PrintTo(const Language& language, std::ostream* out) { *out << language.name; }

// Symbols only (semi-axes a and b, the angle alpha, units): nothing to translate.
const std::set<std::string> same_in_every_language = {"T_KeLo_errell_header2"};

const Language languages[] = {
    {local::ca,
     "Catalan",
     {"T_KeLo_angle", "T_KeLo_approx_total", "T_KeLo_direction", "T_KeLo_distance",
      "T_KeLo_gpar1_total", "T_KeLo_interval", "T_KeLo_m0_angles", "T_KeLo_resobs_mc_critical",
      "T_KeLo_resobs_mc_max", "T_KeLo_resobs_mc_max_critical", "T_KeLo_z_angle"}},
    {local::cs, "Czech", {"T_KeLo_interval", "T_KeLo_resobs_mc_max", "T_KeLo_z_angle"}},
    {local::nl, "Dutch", {"T_KeLo_interval", "T_KeLo_resobs_mc_max", "T_KeLo_z_angle"}},
    {local::es,
     "Spanish",
     {"T_KeLo_approx_total", "T_KeLo_direction", "T_KeLo_distance", "T_KeLo_gpar1_total",
      "T_KeLo_resobs_mc_critical", "T_KeLo_resobs_mc_max", "T_KeLo_resobs_mc_max_critical"}},
    {local::fi, "Finnish", {"T_KeLo_resobs_mc_max", "T_KeLo_z_angle"}},
    {local::fr,
     "French",
     {"T_KeLo_angle", "T_KeLo_approx_observations", "T_KeLo_approx_total", "T_KeLo_direction",
      "T_KeLo_distance", "T_KeLo_gpar1_total", "T_KeLo_point", "T_KeLo_reduced_header1",
      "T_KeLo_resobs_mc_critical", "T_KeLo_resobs_mc_max", "T_KeLo_resobs_mc_max_critical"}},
    {local::hu, "Hungarian", {"T_KeLo_resobs_mc_max"}},
    {local::ru, "Russian", {}},
    {local::uk, "Ukrainian", {}},
    {local::zh, "Chinese", {}},
};

// Decodes UTF-8 into code points; false for any malformed sequence
// (stray continuation bytes, overlong forms, surrogates, beyond U+10FFFF).
bool decode_utf8(const std::string& text, std::u32string& code_points) {
  code_points.clear();
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    char32_t c = 0;
    char32_t smallest = 0;
    if (lead < 0x80) {
      length = 1, c = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      length = 2, c = lead & 0x1F, smallest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3, c = lead & 0x0F, smallest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4, c = lead & 0x07, smallest = 0x10000;
    } else {
      return false;
    }
    if (text.size() - i < length) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      c = (c << 6) | (next & 0x3F);
    }
    if (c < smallest || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    code_points.push_back(c);
    i += length;
  }
  return true;
}

std::u32string code_points_of(const std::string& text) {
  std::u32string code_points;
  decode_utf8(text, code_points);
  return code_points;
}

// The layout of one line of a column head, in code points: its length and
// its cells, a cell being text between runs of '=' or of two or more blanks
// ("std.dev conf.i." is one cell) or a colon, which the labels of a summary
// keep in one column; each cell is written as [first, last).
struct Line {
  std::size_t length = 0;
  std::vector<std::pair<std::size_t, std::size_t>> cells;
};

std::vector<Line> layout_of(const std::string& utf8) {
  const std::u32string text = code_points_of(utf8);
  auto filler = [](char32_t c) { return c == U' ' || c == U'='; };
  std::vector<Line> lines;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = std::min(text.find(U'\n', start), text.size());
    Line& line = lines.emplace_back();
    line.length = end - start;
    for (std::size_t i = start; i < end;) {
      if (filler(text[i])) {
        ++i;
        continue;
      }
      const std::size_t first = i;
      if (text[i] == U':') {
        ++i;
      } else {
        // A single blank between two words stays inside the cell.
        while (i < end && text[i] != U':' &&
               (!filler(text[i]) || (text[i] == U' ' && i + 1 < end && !filler(text[i + 1]))))
          ++i;
      }
      line.cells.emplace_back(first - start, i - start);
    }
    if (end == text.size()) return lines;
    start = end + 1;
  }
}

std::string describe(const std::vector<Line>& lines) {
  std::ostringstream text;
  for (const Line& line : lines) {
    if (&line != &lines.front()) text << " | ";
    text << line.length << ':';
    for (const auto& [first, last] : line.cells) text << " [" << first << ',' << last << ')';
  }
  return text.str();
}

// A translated column head lines up with the English one when every line
// keeps its length and its number of cells and every cell keeps its first
// or its last column: labels over right-aligned numbers end where the English
// ones end, labels at the left of a row start where they start.
bool lines_up(const std::string& english, const std::string& translated) {
  const std::vector<Line> from = layout_of(english);
  const std::vector<Line> to = layout_of(translated);
  if (from.size() != to.size()) return false;
  for (std::size_t l = 0; l < from.size(); ++l) {
    if (from[l].length != to[l].length || from[l].cells.size() != to[l].cells.size()) return false;
    for (std::size_t c = 0; c < from[l].cells.size(); ++c)
      if (from[l].cells[c].first != to[l].cells[c].first &&
          from[l].cells[c].second != to[l].cells[c].second)
        return false;
  }
  return true;
}

TEST(TranslationHelpers, Utf8Decoding) {
  struct Case {
    const char* text;
    bool valid;
    std::size_t code_points;
  };
  const Case cases[] = {
      {"", true, 0},
      {"a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80", true, 4},  // a, e acute, a CJK sign, an emoji
      {"\xC3", false, 0},                                  // cut short
      {"\x80", false, 0},                                  // continuation without a lead
      {"\xC0\xAF", false, 0},                              // overlong '/'
      {"\xED\xA0\x80", false, 0},                          // surrogate
      {"\xF4\x90\x80\x80", false, 0},                      // beyond U+10FFFF
  };
  for (const Case& c : cases) {
    std::u32string code_points;
    EXPECT_EQ(decode_utf8(c.text, code_points), c.valid) << c.text;
    if (c.valid) {
      EXPECT_EQ(code_points.size(), c.code_points) << c.text;
    }
  }
}

TEST(TranslationHelpers, CellsOfAColumnHead) {
  struct Case {
    const char* text;
    const char* layout;
  };
  const Case cases[] = {
      {"== value ===== term ==\n\n", "22: [3,8) [15,19) | 0: | 0:"},
      {" std.dev conf.i.\n", "16: [1,16) | 0:"},
      {"computed    : ", "14: [0,8) [12,13)"},
      {"observations: ", "14: [0,12) [12,13)"},
      {"==== value [g] ==== [g]", "23: [5,14) [20,23)"},
      // Code points, not bytes: "é" is two bytes.
      {"  diferència dh", "15: [2,15)"},
  };
  for (const Case& c : cases) EXPECT_EQ(describe(layout_of(c.text)), c.layout) << c.text;

  const char* english = "    approximate  correction\n";
  EXPECT_TRUE(lines_up(english, "     aproximada   correcció\n"));    // ends kept
  EXPECT_TRUE(lines_up(english, "    aproximada    correcció\n"));    // a start kept
  EXPECT_FALSE(lines_up(english, "    aproximada  correcció  \n"));   // second cell moved
  EXPECT_FALSE(lines_up(english, "     aproximada   correcció"));     // line end lost
  EXPECT_FALSE(lines_up(english, "   aproximada correcció    \n"));   // cells merged
  EXPECT_FALSE(lines_up(english, "     aproximada   correcció \n"));  // line longer
}

class Translation : public testing::TestWithParam<Language> {};

TEST_P(Translation, EveryTextIsUtf8AndEmptyOnlyWhereIntended) {
  const Language& language = GetParam();
  local::set_kelo_language(language.language);
  std::u32string code_points;
  for (const test::CatalogueEntry& entry : catalogue()) {
    const std::string text = *entry.text;
    EXPECT_TRUE(decode_utf8(text, code_points)) << entry.name;
    const bool empty = entry.name == empty_but_in_ukrainian && language.language != local::uk;
    EXPECT_EQ(text.empty(), empty) << entry.name;
  }
}

// A text equal to the English one outside the shared texts is a message
// that the language has not translated yet.
TEST_P(Translation, OnlySharedTextsAndWordsAllowedAreEnglish) {
  const Language& language = GetParam();
  const std::set<std::string>& shared = test::shared_message_names();
  std::set<std::string> names;
  for (const test::CatalogueEntry& entry : catalogue()) names.insert(entry.name);
  for (const std::string& name : language.same_as_english) {
    EXPECT_EQ(names.count(name), 1u) << name << " is no identifier";
    EXPECT_EQ(shared.count(name), 0u) << name << " is shared anyway";
  }

  const std::vector<std::string> english = texts_in(local::en);
  const std::vector<std::string> texts = texts_in(language.language);
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const std::string name = catalogue()[i].name;
    if (shared.count(name) != 0) {
      EXPECT_EQ(texts[i], english[i]) << name;
    } else if (name != empty_but_in_ukrainian && language.same_as_english.count(name) == 0 &&
               same_in_every_language.count(name) == 0) {
      EXPECT_NE(texts[i], english[i]) << name << " is not translated";
    }
  }
}

// The plain-text report writes the column heads over fixed-width columns,
// and the labels of kinds, summaries and the condition number at fixed
// widths, so that a row's parts line up in every language.
TEST_P(Translation, ColumnHeadsKeepTheEnglishColumns) {
  const std::set<std::string> fixed_width = {"T_KeLo_adjobs_value",
                                             "T_KeLo_reduced_value",
                                             "T_KeLo_tstlin_obs_r_diff",
                                             "T_KeLo_resobs_condition_number",
                                             "T_KeLo_approx_computed_coordinates",
                                             "T_KeLo_approx_given_coordinates",
                                             "T_KeLo_approx_observations",
                                             "T_KeLo_approx_total",
                                             "T_KeLo_angle",
                                             "T_KeLo_direction",
                                             "T_KeLo_distance",
                                             "T_KeLo_levell",
                                             "T_KeLo_s_distance",
                                             "T_KeLo_z_angle",
                                             "T_KeLo_xdiff",
                                             "T_KeLo_ydiff",
                                             "T_KeLo_zdiff"};
  const std::vector<std::string> english = texts_in(local::en);
  const std::vector<std::string> texts = texts_in(GetParam().language);
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const std::string name = catalogue()[i].name;
    if (name.find("header") == std::string::npos && fixed_width.count(name) == 0) continue;
    EXPECT_TRUE(lines_up(english[i], texts[i]))
        << name << "\n  English    " << describe(layout_of(english[i])) << "\n  translated "
        << describe(layout_of(texts[i]));
  }
}

INSTANTIATE_TEST_SUITE_P(Languages, Translation, testing::ValuesIn(languages),
                         [](const testing::TestParamInfo<Language>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
