// The MATH table: constants in em, vertical variants and assemblies, and
// Coverage lookups, on tables built in the test.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "font/font.h"
#include "font/tests/test_font.h"

namespace {

using namespace font_test;
using font::Font;

// Writes format 1: the format number, the count, then the ids, so a glyph's index is its place in
// the list. The ids are written as given and are expected in ascending order. {5, 9, 12} takes 4 +
// 3 * 2 = 10 bytes.
Bytes coverage1(const std::vector<uint16_t>& glyphs) {
  Writer w;
  w.u16(1).u16(static_cast<uint32_t>(glyphs.size()));
  for (auto g : glyphs)
    w.u16(g);
  return w.b;
}
// Writes format 2, where each range is first glyph, last glyph and the index of the first glyph.
// Nothing is sorted or checked for overlap, which lets a test pass ranges that overlap.
Bytes coverage2(const std::vector<std::array<uint16_t, 3>>& ranges) {
  Writer w;
  w.u16(2).u16(static_cast<uint32_t>(ranges.size()));
  for (auto& r : ranges)
    w.u16(r[0]).u16(r[1]).u16(r[2]);
  return w.b;
}

// The limit is the byte position where reading must stop. In c1 the id 12 fills bytes 8 and 9, so
// a limit of 9 cuts it. In c2 the second range fills bytes 10 to 15, so a limit of 12 cuts it.
// Glyph 25 gives 7 + (25 - 20) = 12, and glyph 30 gives 17, where the third range would have given
// 105.
TEST(Coverage, Formats) {
  const Bytes c1 = coverage1({5, 9, 12});
  const Bytes c2 = coverage2({{3, 4, 0}, {20, 30, 7}, {25, 40, 100}});
  // Format 3 with a count of 1 and the id 5: code that skipped the format check would find glyph 5
  // here.
  const Bytes c3 = {0, 3, 0, 1, 0, 5};
  const Bytes empty = coverage1({});
  struct Case {
    const char* name;
    const Bytes* table;
    uint16_t glyph;
    std::size_t limit;
    std::optional<uint32_t> expect;
  };
  const std::vector<Case> cases = {
      {"format 1 last", &c1, 12, 100, 2},
      {"format 1 first", &c1, 5, 100, 0},
      {"format 1 absent", &c1, 10, 100, std::nullopt},
      {"format 1 beyond the limit", &c1, 12, 9, std::nullopt},
      {"format 1 empty", &empty, 0, 100, std::nullopt},
      {"format 2 range", &c2, 25, 100, 12},
      {"format 2 first range wins", &c2, 30, 100, 17},
      {"format 2 absent", &c2, 50, 100, std::nullopt},
      {"format 2 beyond the limit", &c2, 25, 12, std::nullopt},
      {"unknown format", &c3, 5, 100, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(font::coverage_index(*c.table, 0, c.glyph, c.limit), c.expect) << c.name;
  }
}

// A MATH table: header, 214-byte MathConstants, MathVariants with a
// format 1 vertical coverage of glyphs 5, 9, 12.
Bytes math_table(bool with_variants = true) {
  Writer consts;
  // 107 zero values of two bytes make the 214 bytes; the ones under test are then patched by byte
  // offset.
  for (int i = 0; i < 107; ++i)
    consts.i16(0);
  auto set = [&](std::size_t at, int16_t v) { put16_at(consts.b, at, static_cast<uint16_t>(v)); };
  set(0, 70);
  set(2, 50);
  set(12, 512);
  set(144, -100);
  set(212, 60);
  set(208, 1024);

  Writer mv; // MathVariants
  // Offsets in this table count from its own start. Five 16-bit header fields and three
  // construction offsets put the coverage at 16, and its 10 bytes put c0 at 26.
  const std::size_t coverage_at = 10 + 2 * 3;
  const Bytes cov = coverage1({5, 9, 12});
  const std::size_t c0 = coverage_at + cov.size();
  mv.u16(102).u16(static_cast<uint32_t>(coverage_at)).u16(0).u16(3).u16(0);
  // Construction offsets for glyphs 5, 9, 12.
  const std::size_t c0_size = 4 + 3 * 4;
  const std::size_t c1 = c0 + c0_size;
  const std::size_t c1_size = 4;
  // Skips glyph 9's 4-byte construction, the 6-byte assembly header and three 10-byte parts: 42 +
  // 4 + 6 + 30 = 82. Changing the number of parts written below means changing this sum too.
  const std::size_t c2 = c1 + c1_size + 6 + 3 * 10;
  mv.u16(static_cast<uint32_t>(c0)).u16(static_cast<uint32_t>(c1)).u16(static_cast<uint32_t>(c2));
  mv.bytes(cov);
  // Glyph 5: three variants, no assembly.
  mv.u16(0).u16(3).u16(50).u16(1024).u16(51).u16(2048).u16(52).u16(3072);
  // Glyph 9: no variants, an assembly of three parts right after.
  mv.u16(static_cast<uint32_t>(c1_size)).u16(0);
  // Assembly header: a zero italics correction with no device table, then the part count.
  mv.i16(0).u16(0).u16(3);
  // A part is its glyph, start connector, end connector, full advance and flags. Flag 1 marks the
  // part that may repeat, here glyph 61.
  mv.u16(60).u16(0).u16(256).u16(1024).u16(0);
  mv.u16(61).u16(512).u16(512).u16(2048).u16(1);
  mv.u16(62).u16(256).u16(0).u16(1024).u16(0);
  // Glyph 12: nothing.
  mv.u16(0).u16(0);

  Writer w;
  // The constants follow the 10-byte header, and the variants start at 224. An offset of 0 says
  // the table has no variants.
  w.u32(0x00010000).u16(10).u16(0).u16(with_variants ? 10 + 214 : 0);
  w.bytes(consts.b);
  if (with_variants)
    w.bytes(mv.b);
  return w.b;
}

// A function that returns a value can't use ASSERT, so a failed parse is recorded and an empty
// Font is returned for the caller's own checks to reject.
Font math_font(const Bytes& math, uint16_t units_per_em = 2048) {
  auto f = Font::parse(build({.extra = {{"MATH", math}}, .units_per_em = units_per_em}));
  EXPECT_TRUE(f);
  return f ? std::move(*f) : Font{};
}

// The two scale-down values and the degree raise are percentages, so 70 reads as 0.7. The others
// are font units divided by the em: 512 / 2048 = 0.25.
TEST(MathTable, Constants) {
  const Font f = math_font(math_table());
  const auto c = f.math_constants();
  ASSERT_TRUE(c);
  EXPECT_FLOAT_EQ(c->script_percent_scale_down, 0.7f);
  EXPECT_FLOAT_EQ(c->script_script_percent_scale_down, 0.5f);
  EXPECT_FLOAT_EQ(c->axis_height, 0.25f);
  EXPECT_FLOAT_EQ(c->fraction_rule_thickness, -100.0f / 2048);
  EXPECT_FLOAT_EQ(c->radical_kern_after_degree, 0.5f);
  EXPECT_FLOAT_EQ(c->radical_degree_bottom_raise_percent, 0.6f);
  EXPECT_EQ(c->subscript_shift_down, 0.0f);
}

TEST(MathTable, ConstantsMustLieInsideTheTable) {
  Bytes math = math_table(false);
  ASSERT_EQ(math.size(), 10u + 214);
  EXPECT_TRUE(math_font(math).math_constants());
  // The declared length stops one byte short; the bytes still exist (padding).
  Font f = math_font(math);
  // Edits the parsed directory entry and leaves the file bytes alone, so the refusal must come
  // from the declared length.
  f.tables[font::tag("MATH")].length -= 1;
  EXPECT_FALSE(f.math_constants());
  // 100 bytes hold the header but just 90 of the 214 bytes of constants.
  EXPECT_FALSE(math_font(Bytes(math.begin(), math.begin() + 100)).math_constants());
  const Font none = math_font({}, 1000);
  Font no_math = none;
  no_math.tables.erase(font::tag("MATH"));
  EXPECT_FALSE(no_math.math_constants());
  EXPECT_FALSE(no_math.math_vert_variants(5));
}

TEST(MathTable, VerticalVariants) {
  const Font f = math_font(math_table());
  const auto v5 = f.math_vert_variants(5);
  ASSERT_TRUE(v5);
  EXPECT_EQ(v5->variants, (std::vector<font::MathVariant>{{50, 0.5f}, {51, 1.0f}, {52, 1.5f}}));
  EXPECT_TRUE(v5->parts.empty());
  EXPECT_FLOAT_EQ(v5->min_connector_overlap, 102.0f / 2048);

  const auto v9 = f.math_vert_variants(9);
  ASSERT_TRUE(v9);
  EXPECT_TRUE(v9->variants.empty());
  EXPECT_EQ(v9->parts, (std::vector<font::MathGlyphPart>{{60, 0, 0.125f, 0.5f, false},
                                                         {61, 0.25f, 0.25f, 1.0f, true},
                                                         {62, 0.125f, 0, 0.5f, false}}));
  EXPECT_FALSE(f.math_vert_variants(12)); // neither variants nor assembly
  EXPECT_FALSE(f.math_vert_variants(6));  // not covered
}

TEST(MathTable, VariantsCutShortGiveNothing) {
  const Bytes math = math_table();
  const Font full = math_font(math);
  // Cutting the declared length anywhere inside glyph 9's assembly.
  for (uint32_t cut = 1; cut < 40; ++cut) {
    // The table is 310 bytes long and glyph 9's assembly spans 270 to 306. A cut of 4 ends exactly
    // behind it, a cut of 5 takes its last byte, and the largest cut, 39, leaves one byte of the
    // assembly header.
    Font f = full;
    f.tables[font::tag("MATH")].length = static_cast<uint32_t>(math.size()) - cut;
    const auto v = f.math_vert_variants(9);
    if (cut <= 4) {
      EXPECT_TRUE(v) << cut; // only glyph 12's construction is cut
    } else {
      EXPECT_FALSE(v) << cut;
    }
  }
  // vertGlyphCount smaller than the coverage: glyph 9 (index 1) is refused.
  Bytes fewer = math;
  // Byte 6 of MathVariants holds the vertical glyph count. With a count of 1, index 0 (glyph 5)
  // still has a construction offset.
  put16_at(fewer, 10 + 214 + 6, 1);
  EXPECT_TRUE(math_font(fewer).math_vert_variants(5));
  EXPECT_FALSE(math_font(fewer).math_vert_variants(9));
}

} // namespace
