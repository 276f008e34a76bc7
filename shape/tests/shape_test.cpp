// Glyph runs over fonts built in the test: one record per character, with
// positions in characters, glyph 0 for unmapped characters and advance 0
// when the font has no metrics.
#include <gtest/gtest.h>

#include <vector>

#include "font/font.h"
#include "font/tests/test_font.h"
#include "shape/shape.h"

namespace {

using namespace font_test;
using shape::ShapedGlyph;

font::Font make_font(bool with_hmtx = true) {
  // Glyphs: 0 notdef (advance 500), 1 'a', 2 'é', 3 '€', 4 U+1F600, 5 tab.
  auto f = font::Font::parse(build({
      .glyphs = std::vector<Bytes>(6),
      .advances = {500, 510, 520, 530, 540, 550},
      .cmap = {{3, 10,
                cmap_format12({{0x09, 0x09, 5},
                               {0x61, 0x61, 1},
                               {0xE9, 0xE9, 2},
                               {0x20AC, 0x20AC, 3},
                               {0x1F600, 0x1F600, 4}})}},
      .drop = with_hmtx ? std::vector<std::string>{} : std::vector<std::string>{"hmtx"},
  }));
  EXPECT_TRUE(f);
  return std::move(*f);
}

TEST(ShapeRun, Cases) {
  const font::Font f = make_font();
  struct Case {
    const char* name;
    std::string text;
    std::vector<ShapedGlyph> expect;
  };
  const std::vector<Case> cases = {
      {"empty", "", {}},
      {"positions count characters, not bytes",
       "a\u00E9\u20AC\U0001F600",
       {{0, U'a', 1, 510},
        {1, U'\u00E9', 2, 520},
        {2, U'\u20AC', 3, 530},
        {3, U'\U0001F600', 4, 540}}},
      {"unmapped gets glyph 0 and its advance", "ab", {{0, U'a', 1, 510}, {1, U'b', 0, 500}}},
      {"tab is a record like any other", "\ta", {{0, U'\t', 5, 550}, {1, U'a', 1, 510}}},
      {"line feed too", "\n", {{0, U'\n', 0, 500}}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(shape::shape_run(f, c.text), c.expect) << c.name;
}

TEST(ShapeRun, NoMetricsGivesZeroAdvances) {
  const font::Font f = make_font(false);
  EXPECT_EQ(shape::shape_run(f, "a\u20ACz"),
            (std::vector<ShapedGlyph>{{0, U'a', 1, 0}, {1, U'\u20AC', 3, 0}, {2, U'z', 0, 0}}));
}

TEST(ShapeRun, StrayBytesBecomeReplacementCharacters) {
  // Text reaching the shaper is valid UTF-8; should a stray byte slip
  // through it is one U+FFFD, and the positions stay in characters.
  const font::Font f = make_font();
  const auto run = shape::shape_run(f, "a\xFF"
                                       "a");
  ASSERT_EQ(run.size(), 3u);
  EXPECT_EQ(run[1].ch, U'\uFFFD');
  EXPECT_EQ(run[1].glyph, 0);
  EXPECT_EQ(run[2].index, 2u);
}

} // namespace
