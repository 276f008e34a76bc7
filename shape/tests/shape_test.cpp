// Glyph runs over fonts built in the test: one record per character, with
// positions in characters, glyph 0 for unmapped characters and advance 0
// when the font has no metrics.
#include <gtest/gtest.h>

#include <vector>

#include "base/utf.h"
#include "font/font.h"
#include "font/tests/test_font.h"
#include "shape/shape.h"

namespace {

using namespace font_test;
using shape::ShapedGlyph;

font::Font make_font(bool with_hmtx = true) {
  // Glyphs: 0 notdef (advance 500), 1 'a', 2 'é', 3 '€', 4 U+1F600, 5 tab,
  // 6 and 7 the last and first characters (U+024F, U+0250) on either side
  // of the range the shaper remembers within a run.
  auto f = font::Font::parse(build({
      .glyphs = std::vector<Bytes>(8),
      .advances = {500, 510, 520, 530, 540, 550, 560, 570},
      .cmap = {{3, 10,
                cmap_format12({{0x09, 0x09, 5},
                               {0x61, 0x61, 1},
                               {0xE9, 0xE9, 2},
                               {0x024F, 0x024F, 6},
                               {0x0250, 0x0250, 7},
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

// Every character looked up on its own, nothing remembered.
std::vector<ShapedGlyph> one_by_one(const font::Font& f, std::u32string_view text) {
  std::vector<ShapedGlyph> out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const uint16_t glyph = f.glyph_for_char(text[i]).value_or(0);
    out.push_back({i, text[i], glyph, f.advance(glyph).value_or(0)});
  }
  return out;
}

TEST(ShapeChars, EqualsShapeRunAndLookupsOneByOne) {
  using namespace std::string_literals;
  const font::Font with_metrics = make_font();
  const font::Font without_metrics = make_font(false);
  const std::vector<std::u32string> texts = {
      U"",
      U"a",
      U"aaaaéaaéé\tab",
      U"\u024F\u0250\u024F\u0250",      // the edge of what is remembered
      U"\u0250\u0250a\u024Fa",
      U"\U0001F600a\U0001F600\u20AC\u20AC", // beyond it, repeated
      U"bbb\u00FF\u0000\u0000b"s,            // unmapped, repeated
      U"\t\n\r\t",
  };
  // One vector for every call: each call clears what the last one left.
  std::vector<ShapedGlyph> out = {{9, U'x', 9, 9}};
  for (const font::Font* f : {&with_metrics, &without_metrics}) {
    for (const std::u32string& text : texts) {
      SCOPED_TRACE(base::encode_utf8(text));
      shape::shape_chars(*f, text, out);
      EXPECT_EQ(out, one_by_one(*f, text));
      EXPECT_EQ(shape::shape_run(*f, base::encode_utf8(text)), out);
    }
  }
}

} // namespace
