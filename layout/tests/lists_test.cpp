// List numbering (counters, kinds, suffixes, multi-level) and the placement
// of marker glyphs, measured with the test fonts.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "font/font.h"
#include "layout/lists.h"
#include "layout/tests/test_fonts.h"

namespace {

using layout::ListCounters;

// Letters act as digits 1 to 26 with no zero digit, so "z" is followed by "aa": 27 = 1*26 + 1, and
// 702 = 26*26 + 26 gives "zz". The cases sit on both sides of each change in length, and the
// largest uint32_t needs seven letters. Zero has no letters and gives an empty string.
TEST(AlphaNumeral, BijectiveBase26) {
  struct Case {
    uint32_t n;
    const char* lower;
  } cases[] = {{0, ""},         {1, "a"},
               {2, "b"},        {25, "y"},
               {26, "z"},       {27, "aa"},
               {28, "ab"},      {52, "az"},
               {53, "ba"},      {702, "zz"},
               {703, "aaa"},    {18278, "zzz"},
               {18279, "aaaa"}, {std::numeric_limits<uint32_t>::max(), "mwlqkwu"}};
  for (const auto& c : cases) {
    EXPECT_EQ(layout::alpha_numeral(c.n, false), c.lower) << c.n;
    std::string upper = c.lower;
    // Subtracting 32 turns ASCII a-z into A-Z, which is enough because the table holds nothing but
    // lowercase letters. The empty case skips the loop.
    for (char& ch : upper)
      ch = static_cast<char>(ch - 32);
    EXPECT_EQ(layout::alpha_numeral(c.n, true), upper) << c.n;
  }
}

// Values from 1 to 3999 become numerals, with subtractive pairs taken as units: 1994 is m + cm +
// xc + iv. Zero and anything from 4000 up fall back to decimal digits.
TEST(RomanNumeral, GreedyPairsAndRange) {
  struct Case {
    uint32_t n;
    const char* lower;
  } cases[] = {
      {1, "i"},          {3, "iii"},       {4, "iv"},
      {9, "ix"},         {14, "xiv"},      {40, "xl"},
      {90, "xc"},        {400, "cd"},      {900, "cm"},
      {1994, "mcmxciv"}, {2024, "mmxxiv"}, {3999, "mmmcmxcix"},
      {0, "0"},          {4000, "4000"},   {std::numeric_limits<uint32_t>::max(), "4294967295"}};
  for (const auto& c : cases) {
    EXPECT_EQ(layout::roman_numeral(c.n, false), c.lower) << c.n;
  }
  EXPECT_EQ(layout::roman_numeral(4, true), "IV");
  EXPECT_EQ(layout::roman_numeral(3999, true), "MMMCMXCIX");
  EXPECT_EQ(layout::roman_numeral(4000, true), "4000");
}

// The kind is searched for known fragments, not matched as a whole, and a string with none of them
// gives decimal. For zero the kind matters: letters yield an empty body, decimal yields "0".
TEST(NumeralBody, KindBySubstringFirstHitWins) {
  struct Case {
    uint32_t n;
    const char* kind;
    const char* want;
  } cases[] = {
      {3, "", "3"},
      {3, "NUMBER_TYPE_NUMBER_DOT", "3"},
      {3, "NUMBER_TYPE_CHAR_SMALL_DOT", "c"},
      {3, "NUMBER_TYPE_CHAR_BIG_PARANTHESE", "C"},
      {3, "NUMBER_TYPE_ROMAN_SMALL_TRE", "iii"},
      {3, "NUMBER_TYPE_ROMAN_BIG", "III"},
      {3, "xROMAN_BIGyCHAR_SMALL", "c"}, // CHAR_SMALL is tested first
      {3, "char_small", "3"},            // case-sensitive
      {0, "CHAR_SMALL", ""},
      {0, "", "0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(layout::numeral_body(c.n, c.kind), c.want) << c.kind;
  }
}

// D_PARANTHESE contains PARANTHESE, so the longer fragment has to be tested first, or "(7)" would
// come out as "7)". Both win over TRE, and a kind with none of the three gets a dot.
TEST(ApplyListSuffix, SuffixTable) {
  struct Case {
    const char* kind;
    const char* want;
  } cases[] = {
      {"", "7."},
      {"NUMBER_TYPE_NUMBER_DOT", "7."},
      {"NUMBER_TYPE_NUMBER_PARANTHESE", "7)"},
      {"NUMBER_TYPE_NUMBER_D_PARANTHESE", "(7)"},
      {"NUMBER_TYPE_NUMBER_TRE", "7-"},
      {"D_PARANTHESE TRE", "(7)"},
      {"PARANTHESE TRE", "7)"},
      {"NUMBER_TYPE_NUMBER_PARENTHESE", "7."}, // only the stored spelling counts
      {"tre", "7."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(layout::apply_list_suffix("7", c.kind), c.want) << c.kind;
  }
}

struct Step {
  uint64_t level;
  // Empty means the paragraph names no kind, which is passed on as nullopt and not as an empty
  // string.
  std::optional<std::string> kind;
  std::string want;
};

// One set of counters serves the whole sequence, so each expected string depends on the steps
// before it and reordering steps changes the results. Every call starts from fresh counters.
void run_steps(const std::vector<Step>& steps, const char* label) {
  ListCounters counters;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const auto& s = steps[i];
    std::optional<std::string_view> kind;
    // The view points into the string owned by the step, which outlives the call.
    if (s.kind)
      kind = *s.kind;
    EXPECT_EQ(layout::list_number_for(counters, s.level, kind), s.want) << label << " step " << i;
  }
}

TEST(ListNumberFor, Sequences) {
  const std::string paren = "NUMBER_TYPE_NUMBER_PARANTHESE";
  const std::string dparen = "NUMBER_TYPE_NUMBER_D_PARANTHESE";
  const std::string tre = "NUMBER_TYPE_NUMBER_TRE";
  const std::string multi = "NUMBER_TYPE_NUMBER_DOT_3";
  const std::string multi_alpha = "NUMBER_TYPE_CHAR_SMALL_DOT_2";
  const std::string big = "NUMBER_TYPE_CHAR_BIG_DOT";
  run_steps({{1, {}, "1."}, {2, {}, "a."}, {2, {}, "b."}, {1, {}, "2."}, {3, {}, "i."}}, "levels");
  run_steps({{1, paren, "1)"}, {2, paren, "a)"}}, "paren");
  run_steps({{1, dparen, "(1)"}, {2, dparen, "(a)"}}, "dparen");
  run_steps({{1, tre, "1-"}, {2, tre, "a-"}}, "tre");
  // The trailing _3 joins the counters of levels 1 to 3. Level 3 comes before any level 2
  // paragraph, so the middle counter prints as 0; the level 2 step then raises it to 1 and
  // restarts level 3, giving "1.1.1.".
  run_steps({{1, multi, "1."}, {3, multi, "1.0.1."}, {2, multi, "1.1."}, {3, multi, "1.1.1."}},
            "multi");
  // The skipped level 2 counter is 0, which has no letter form, so nothing stands between the two
  // dots.
  run_steps({{1, multi_alpha, "a."}, {3, multi_alpha, "a..a."}}, "multi alpha");
  run_steps({{0, {}, "1."}, {0, {}, "2."}}, "level 0 counts as 1");
  // Levels above 6 are counted in the level 6 slot, so these four different levels run on as a, b,
  // c, d.
  run_steps({{7, {}, "a."},
             {6, {}, "b."},
             {999, {}, "c."},
             {std::numeric_limits<uint64_t>::max(), {}, "d."}},
            "levels above 6");
  // Deeper levels follow the level kinds whatever the kind; the suffix comes
  // from the paragraph's own kind.
  run_steps({{1, big, "A."},
             {2, big, "a."},
             {3, big, "i."},
             {4, big, "A."},
             {5, big, "I."},
             {6, big, "a."}},
            "level kinds");
  // Kinds of one run of numbered paragraphs share the counters.
  run_steps({{1, {}, "1."}, {1, big, "B."}, {1, paren, "3)"}}, "shared counters");
  // Deeper levels restart, shallower ones keep their values.
  run_steps({{2, {}, "a."},
             {2, {}, "b."},
             {3, {}, "i."},
             {2, {}, "c."},
             {3, {}, "i."},
             {1, {}, "1."},
             {2, {}, "a."}},
            "restart");
}

// The array is indexed by level and slot 0 stays unused. Level 2 sets its slot to 1, level 1 then
// clears it again, and level 4 counts without touching the skipped slot 3. Without the reset the
// last call would give "2.".
TEST(ListNumberFor, CountersAndReset) {
  ListCounters counters;
  layout::list_number_for(counters, 2, std::nullopt);
  layout::list_number_for(counters, 1, std::nullopt);
  layout::list_number_for(counters, 4, std::nullopt);
  EXPECT_EQ(counters.counters, (std::array<uint32_t, 7>{0, 1, 0, 0, 1, 0, 0}));
  counters.reset();
  EXPECT_EQ(layout::list_number_for(counters, 1, std::nullopt), "1.");
}

// The whole value must be an unsigned decimal number that fits 64 bits, with an optional plus
// sign; otherwise the level is 1. Zero is returned as it is, since list_number_for does the
// mapping to level 1.
TEST(ListLevel, AttributeSyntax) {
  struct Case {
    const char* value; // nullptr: absent
    uint64_t want;
  } cases[] = {
      {nullptr, 1},
      {"", 1},
      {"3", 3},
      {"+3", 3},
      {"0", 0},
      {"-1", 1},
      {" 2", 1},
      {"2 ", 1},
      {"2.0", 1},
      {"x", 1},
      {"007", 7},
      {"4294967296", 4294967296ull}, // the same on both targets
      {"18446744073709551615", 18446744073709551615ull},
      {"18446744073709551616", 1},
  };
  for (const auto& c : cases) {
    udf_model::AttrMap attrs;
    if (c.value)
      attrs["ListLevel"] = c.value;
    EXPECT_EQ(layout::list_level(attrs), c.want) << (c.value ? c.value : "absent");
  }
  ListCounters counters;
  udf_model::AttrMap attrs;
  // This is 2^32 + 1: cut to 32 bits it would be level 1 and give "1.", whereas "a." shows it was
  // treated as level 6.
  attrs["ListLevel"] = "4294967297";
  EXPECT_EQ(layout::list_number_for(counters, layout::list_level(attrs), std::nullopt), "a.");
}

class MarkerTest : public ::testing::Test {
protected:
  layout_test::TestFonts fonts;
  layout::StyleTable table;
  // Returns a copy, so a result stays valid when later calls intern more styles into the table.
  layout::ResolvedStyle style(float size = 12.0f, std::string family = "Times New Roman") {
    udf_model::CharStyle cs;
    cs.size = size;
    cs.family = std::move(family);
    return table[layout::intern_style(table, cs, fonts)];
  }
  // Scales font units to the given size. Some tests compare the result with EXPECT_EQ, so the
  // order of the float operations matters; a missing character falls back to glyph 0.
  float advance_of(const font::Font& f, char32_t c, float size) {
    return size / static_cast<float>(f.units_per_em) *
           static_cast<float>(f.advance(f.glyph_for_char(c).value_or(0)).value_or(0));
  }
  // Any font error recorded during a test fails it, even if the glyphs came out as expected.
  void TearDown() override { EXPECT_TRUE(fonts.errors().empty()); }
};

// The gap is the larger of indent and hanging, at least 0. The marker ends min(4, gap/4) before
// the text but never starts further left than the gap. With gap 8 and width 15, 100 - 2 - 15 = 83
// lies left of 92, so it starts at 92 and runs over the text.
TEST_F(MarkerTest, NumberMarkerPlacement) {
  const font::Font& serif = fonts.load(layout_test::kLiberationSerif.regular);
  const auto width_at = [&](float size) {
    return advance_of(serif, U'1', size) + advance_of(serif, U'2', size) +
           advance_of(serif, U'.', size);
  };
  const float w = width_at(12); // 15 pt
  const float w6 = width_at(6);
  struct Case {
    float left_indent, hanging, size;
    float want_start;
  } cases[] = {
      {0, 0, 12, 100.0f},              // no gap: the marker starts at the text (over it)
      {36, 0, 12, 100.0f - 4.0f - w},  // inset at most 4
      {12, 0, 6, 100.0f - 3.0f - w6},  // inset a quarter of the gap
      {8, 0, 12, 92.0f},               // wider than the gap: pushed right to x_text - gap
      {10, 20, 12, 100.0f - 4.0f - w}, // the larger of hanging and indent
      {4, -30, 12, 96.0f},
      {-5, -5, 12, 100.0f}, // a negative gap keeps the start at the text edge
  };
  for (const auto& c : cases) {
    udf_model::ParagraphStyle ps;
    ps.numbered = true;
    ps.left_indent = c.left_indent;
    ps.hanging = c.hanging;
    const auto glyphs = layout::list_marker_glyphs(ps, style(c.size), fonts, 100.0f, "12.");
    ASSERT_EQ(glyphs.size(), 3u);
    EXPECT_NEAR(glyphs[0].x, c.want_start, 1e-4) << c.left_indent << "/" << c.hanging;
    EXPECT_EQ(glyphs[0].glyph, serif.glyph_for_char(U'1').value_or(0));
    EXPECT_EQ(glyphs[2].glyph, serif.glyph_for_char(U'.').value_or(0));
    // Exact equality holds because each glyph starts where the previous advance ends.
    EXPECT_EQ(glyphs[1].x, glyphs[0].x + glyphs[0].advance);
    EXPECT_EQ(glyphs[2].x, glyphs[1].x + glyphs[1].advance);
    EXPECT_EQ(glyphs[1].advance, advance_of(serif, U'2', c.size));
  }
}

TEST_F(MarkerTest, BulletsAndAbsentMarkers) {
  udf_model::ParagraphStyle ps;
  ps.left_indent = 20;
  EXPECT_TRUE(layout::list_marker_glyphs(ps, style(), fonts, 50, "1.").empty()); // not numbered
  ps.numbered = true;
  EXPECT_TRUE(layout::list_marker_glyphs(ps, style(), fonts, 50, "").empty());
  ps.bulleted = true; // the bullet wins and no number follows it
  const font::Font& sans = fonts.load(layout_test::kLiberationSans.bold);
  udf_model::CharStyle cs;
  cs.family = "Arial";
  cs.bold = true;
  cs.superscript = true; // the style's effective size is used
  const auto arial = table[layout::intern_style(table, cs, fonts)];
  const auto glyphs = layout::list_marker_glyphs(ps, arial, fonts, 50, "1.");
  ASSERT_EQ(glyphs.size(), 1u);
  // The width is expected at 0.62 * 12 = 7.44, not at the full 12.
  const float a = advance_of(sans, layout::kBullet, 0.62f * 12.0f);
  EXPECT_EQ(glyphs[0].glyph, sans.glyph_for_char(layout::kBullet).value_or(0));
  // Both sides of the previous check fall back to 0 when the glyph is missing, so this one proves
  // that a real bullet was found.
  EXPECT_NE(glyphs[0].glyph, 0u);
  EXPECT_EQ(glyphs[0].advance, a);
  // The gap is 20, so the inset is min(4, 5) = 4 and the bullet may not start left of 50 - 20 =
  // 30.
  EXPECT_EQ(glyphs[0].x, std::fmax(50.0f - 4.0f - a, 30.0f));
  EXPECT_EQ(fonts.requests().back().family, "Arial");
  EXPECT_TRUE(fonts.requests().back().bold);
  // A bulleted paragraph needs no number text.
  udf_model::ParagraphStyle bullet_only;
  bullet_only.bulleted = true;
  const auto unnumbered = layout::list_marker_glyphs(bullet_only, style(), fonts, 50, "");
  EXPECT_EQ(unnumbered.size(), 1u);
}

} // namespace
