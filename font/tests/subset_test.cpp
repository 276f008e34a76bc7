// Subsets: which glyphs keep their bytes, the rebuilt loca and head, the
// table set and order, hinting removal, and refusals of faces that cannot
// be subset safely.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "font/font.h"
#include "font/tests/test_font.h"

namespace {

using namespace font_test;
using font::Font;

// The bytes are widened to unsigned before the shift, since a byte of 0x80 or more shifted by 24
// would not fit in an int. There is no bounds check: at + 3 must lie inside b.
uint32_t be32(const Bytes& b, std::size_t at) {
  return (uint32_t{b[at]} << 24) | (uint32_t{b[at + 1]} << 16) | (uint32_t{b[at + 2]} << 8) |
         b[at + 3];
}
uint16_t be16(const Bytes& b, std::size_t at) {
  return static_cast<uint16_t>((b[at] << 8) | b[at + 1]);
}

// One directory record. The offset counts from the start of the file, and the length excludes the
// padding after the table.
struct Table {
  std::string tag;
  uint32_t offset, length;
};
// Reads the table count at byte 4, then the 16-byte records that start at byte 12, stepping over
// the checksum at record byte 4. The records stay in file order, which tests rely on when they
// compare tag lists or index the result.
std::vector<Table> directory(const Bytes& f) {
  std::vector<Table> out;
  for (uint16_t i = 0; i < be16(f, 4); ++i) {
    const std::size_t rec = 12 + 16 * i;
    out.push_back({std::string(f.begin() + static_cast<std::ptrdiff_t>(rec),
                               f.begin() + static_cast<std::ptrdiff_t>(rec + 4)),
                   be32(f, rec + 8), be32(f, rec + 12)});
  }
  return out;
}
std::vector<std::string> tags(const Bytes& f) {
  std::vector<std::string> out;
  for (auto& t : directory(f))
    out.push_back(t.tag);
  return out;
}

// One contour whose last point is off the curve, so comparing outlines also compares the on-curve
// flags.
const std::vector<std::vector<Pt>> kTri = {{{0, 0}, {100, 0}, {50, 80, false}}};

// Glyphs: 0 notdef, 1 simple, 2 space, 3 composite of 4 and 5, 4 simple,
// 5 composite of 6, 6 simple, 7 simple.
std::vector<Bytes> sample_glyphs() {
  // Glyph 3 reaches glyph 6 only through glyph 5, so keeping 3 takes a closure over two levels.
  // The flag 0x0002 makes the two arguments x and y offsets.
  return {simple_glyph({{{0, 0}, {10, 0}, {10, 10}}}),
          simple_glyph(kTri, Bytes(12, 0xB0)),
          {},
          composite_glyph({{4, 0x0002, 5, 5}, {5, 0x0002, 0, 0}}),
          simple_glyph({{{1, 1}, {2, 2}, {3, 1}}}),
          composite_glyph({{6, 0x0002, 100, 0}}),
          simple_glyph({{{7, 7}, {8, 8}, {9, 7}}}),
          simple_glyph({{{70, 70}, {80, 80}, {90, 70}}})};
}

// Records a failed parse with its message and goes on with an empty Font, because ASSERT can't be
// used in a function that returns a value.
Font parse(const Bytes& b) {
  auto f = Font::parse(b);
  EXPECT_TRUE(f) << (f ? "" : f.error().message());
  return f ? std::move(*f) : Font{};
}

TEST(Subset, KeepsRequestedGlyphsAndTheirComponents) {
  // The source maps 0x41 to 0x48 onto glyphs 0 to 7, so the missing cmap in each subset below is a
  // real removal.
  const Font src = parse(
      build({.glyphs = sample_glyphs(), .cmap = {{3, 1, cmap_format4({{0x41, 0x48, -0x41}})}}}));
  struct Case {
    const char* name;
    std::vector<uint16_t> request;
    std::vector<uint16_t> kept;
  };
  // The face has glyphs 0 to 7, so 8 is the first id beyond it. The repeated 7 must not matter,
  // and .notdef is kept even when it isn't requested.
  const std::vector<Case> cases = {
      {"empty list keeps .notdef", {}, {0}},
      {"id beyond the face ignored", {65535, 8}, {0}},
      {"simple glyph", {7, 7, 1}, {0, 1, 7}},
      {"composite closure", {3}, {0, 3, 4, 5, 6}},
  };
  for (const auto& c : cases) {
    const auto out = src.subset(c.request, font::kKeepHinting);
    ASSERT_TRUE(out) << c.name;
    const Font sub = parse(*out);
    // Glyph ids don't change in a subset: the count stays at 8 and a dropped glyph just becomes
    // empty, so references by id still hold.
    ASSERT_EQ(sub.num_glyphs, src.num_glyphs) << c.name;
    EXPECT_TRUE(sub.long_loca) << c.name;
    EXPECT_FALSE(sub.cmap) << c.name;
    for (uint16_t g = 0; g < src.num_glyphs; ++g) {
      const bool kept = std::find(c.kept.begin(), c.kept.end(), g) != c.kept.end();
      const auto range = sub.glyph_range(g).value();
      const auto src_range = src.glyph_range(g).value();
      // Glyph 2 has no data in the source either, so it must stay empty in the result.
      if (!kept || !src_range) {
        EXPECT_FALSE(range) << c.name << " glyph " << g;
        continue;
      }
      ASSERT_TRUE(range) << c.name << " glyph " << g;
      // For a composite this also shows that its components came along under their old ids.
      EXPECT_EQ(sub.outline(g).value(), src.outline(g).value()) << c.name << " glyph " << g;
      // Without hinting removal the glyph's bytes are copied unchanged.
      EXPECT_TRUE(std::equal(src.data.begin() + static_cast<std::ptrdiff_t>(src_range->start),
                             src.data.begin() + static_cast<std::ptrdiff_t>(src_range->end),
                             sub.data.begin() + static_cast<std::ptrdiff_t>(range->start)))
          << c.name << " glyph " << g;
      // Glyph ranges are positions in the file, so alignment is judged against the start of glyf:
      // each kept glyph begins a multiple of 4 bytes into the table.
      EXPECT_EQ(range->start % 4, sub.table(font::tag("glyf"))->offset % 4);
    }
  }
}

TEST(Subset, StripsHinting) {
  const Bytes instructions = {1, 2, 3, 4};
  const Bytes file =
      build({.glyphs = {simple_glyph(kTri), simple_glyph(kTri, Bytes(12, 0xB0)),
                        composite_glyph({{0, 0x0002, 1, 1}, {1, 0x0002, 2, 2}}, instructions)},
             .extra = {{"cvt ", {0, 1}}, {"fpgm", {0xB0, 1}}, {"prep", {0xB0, 2}}}});
  // Both results come from the same source and request, so the hinting argument alone explains a
  // difference between them.
  const Font src = parse(file);
  const auto keep = src.subset(std::vector<uint16_t>{1, 2}, font::kKeepHinting);
  const auto strip = src.subset(std::vector<uint16_t>{1, 2}, font::kStripHinting);
  ASSERT_TRUE(keep && strip);
  const Font k = parse(*keep);
  const Font s = parse(*strip);
  EXPECT_EQ(tags(*keep), (std::vector<std::string>{"head", "hhea", "maxp", "hmtx", "loca", "glyf",
                                                   "cvt ", "fpgm", "prep"}));
  EXPECT_EQ(tags(*strip),
            (std::vector<std::string>{"head", "hhea", "maxp", "hmtx", "loca", "glyf"}));

  // The simple glyph loses its 12 instruction bytes; its instructionLength reads 0.
  const auto src_range = *src.glyph_range(1).value();
  const auto kept_range = *k.glyph_range(1).value();
  const auto stripped = *s.glyph_range(1).value();
  // This length comes from loca and includes padding: the glyph has 41 bytes, stored as 44. Kept
  // it stays at 44; without its 12 instruction bytes it is 32.
  const uint64_t src_len = src_range.end - src_range.start;
  EXPECT_EQ(kept_range.end - kept_range.start, (src_len + 3) / 4 * 4);
  EXPECT_EQ(stripped.end - stripped.start, (src_len - 12 + 3) / 4 * 4);
  // 10 bytes of header and one 2-byte contour end come before the instruction length.
  EXPECT_EQ(be16(s.data, static_cast<std::size_t>(stripped.start) + 10 + 2), 0);
  EXPECT_EQ(s.outline(1).value(), src.outline(1).value());

  // The composite keeps its records without WE_HAVE_INSTRUCTIONS, and no instructions.
  const auto comp = *s.glyph_range(2).value();
  // Each component record here has 6 bytes: flags, glyph and two byte-sized arguments. The second
  // one therefore starts 16 bytes into the glyph, and its flags come first.
  const std::size_t last_record = static_cast<std::size_t>(comp.start) + 10 + 6;
  EXPECT_EQ(be16(s.data, last_record) & 0x0100, 0);
  EXPECT_EQ(be16(k.data, static_cast<std::size_t>(k.glyph_range(2).value()->start) + 16) & 0x0100,
            0x0100);
  EXPECT_EQ(comp.end - comp.start, (10u + 6 + 6 + 3) / 4 * 4); // padded
  EXPECT_EQ(s.outline(2).value(), src.outline(2).value());
}

TEST(Subset, HeadAndTableOrder) {
  // glyf stored before head, a 16-bit loca, and tables that are dropped.
  auto [glyf, loca] = glyf_loca(sample_glyphs(), true);
  // The OS/2 bytes are all 7 so that a copy can be recognised. The last argument of hhea_table
  // must match the eight advances in hmtx.
  const Bytes file = sfnt({{"name", {0, 0, 0, 0, 0, 6}},
                           {"glyf", glyf},
                           {"OS/2", Bytes(96, 7)},
                           {"head", head_table(1000, 0, 0)},
                           {"loca", loca},
                           {"post", Bytes(32, 0)},
                           {"maxp", maxp_table(8)},
                           {"hmtx", hmtx_table(std::vector<uint16_t>(8, 500))},
                           {"hhea", hhea_table(1, 2, 3, 8)},
                           {"MATH", Bytes(16, 0)}});
  const Font src = parse(file);
  // Makes sure the source really has 16-bit offsets, so the 32-bit loca found below must come from
  // a conversion.
  ASSERT_FALSE(src.long_loca);
  const auto out = src.subset(std::vector<uint16_t>{3}, font::kKeepHinting);
  ASSERT_TRUE(out);
  // The source order survives, less name, post and MATH. The indices used below depend on it: 1 is
  // OS/2, 2 is head and 3 is loca.
  EXPECT_EQ(tags(*out),
            (std::vector<std::string>{"glyf", "OS/2", "head", "loca", "maxp", "hmtx", "hhea"}));
  const auto dir = directory(*out);
  for (auto& t : dir)
    EXPECT_EQ(t.offset % 4, 0u) << t.tag;
  EXPECT_EQ(be32(*out, 0), 0x00010000u);
  // Bytes 6 to 11 of the file header are the three binary search fields, which are written as
  // zero.
  for (std::size_t i = 6; i < 12; ++i)
    EXPECT_EQ((*out)[i], 0) << i;
  const auto& head = dir[2];
  EXPECT_EQ(be32(*out, head.offset + 8), 0u);  // checkSumAdjustment
  EXPECT_EQ(be16(*out, head.offset + 50), 1u); // 32-bit loca
  EXPECT_EQ(dir[3].length, 4u * 9);            // numGlyphs + 1 entries
  const Font sub = parse(*out);
  for (uint16_t g : {3, 4, 5, 6})
    EXPECT_EQ(sub.outline(g).value(), src.outline(g).value()) << g;
  EXPECT_EQ(sub.advance(5), 500);
  // OS/2 and hmtx are copied unchanged.
  EXPECT_TRUE(std::equal(out->begin() + dir[1].offset, out->begin() + dir[1].offset + 96,
                         Bytes(96, 7).begin()));
}

TEST(Subset, Refusals) {
  const std::vector<uint16_t> all = {0, 1, 2, 3, 4, 5, 6, 7};
  Bytes short_head = build({.glyphs = sample_glyphs(), .drop = {"head"}});
  // A composite whose record runs past its glyph (it names MORE_COMPONENTS
  // in its last record), and a simple glyph shorter than its header.
  Bytes runaway = composite_glyph({{1, 0x0002}});
  // 0x0022 is the offset flag 0x0002 plus MORE_COMPONENTS, 0x0020. The glyph is exactly 16 bytes,
  // so it gets no padding and the promised next record would begin at its end.
  put16_at(runaway, 10, 0x0022);
  Bytes bad_instructions = simple_glyph(kTri);
  // With one contour the instruction length sits at byte 12. It claims 500 bytes in a glyph that
  // has 29, or 32 once padded.
  put16_at(bad_instructions, 12, 500);
  struct Case {
    const char* name;
    Font font;
    bool strip;
  };
  std::vector<Case> cases;
  cases.push_back({"no loca", parse(build({.glyphs = sample_glyphs(), .drop = {"loca"}})), false});
  cases.push_back({"no glyf", parse(build({.glyphs = sample_glyphs(), .drop = {"glyf"}})), false});
  {
    Font f = parse(build({.glyphs = sample_glyphs()}));
    // Removed from the parsed Font and not from the file, so that subset() itself has to notice
    // the missing table.
    f.tables.erase(font::tag("head"));
    cases.push_back({"no head", f, false});
    Font g = parse(build({.glyphs = sample_glyphs()}));
    // The loca format fills bytes 50 and 51 of head, so a length of 51 cuts it in half.
    g.tables[font::tag("head")].length = 51;
    cases.push_back({"head of 51 bytes", g, false});
  }
  cases.push_back({"component record past its glyph",
                   parse(build({.glyphs = {simple_glyph(kTri), simple_glyph(kTri), runaway,
                                           simple_glyph(kTri)}})),
                   false});
  cases.push_back({"instruction length past the glyph",
                   parse(build({.glyphs = {simple_glyph(kTri), bad_instructions}})), true});
  // Four bytes can't hold the 10-byte glyph header.
  cases.push_back({"glyph shorter than its header",
                   parse(build({.glyphs = {simple_glyph(kTri), Bytes{0, 1, 0, 0}}})), true});
  // Some of these faces have fewer than eight glyphs. The extra ids in the request are ignored, so
  // they can't be the cause of a refusal.
  for (auto& c : cases)
    EXPECT_FALSE(c.font.subset(all, c.strip)) << c.name;
  // The instruction fault matters only when hinting is stripped.
  EXPECT_TRUE(parse(build({.glyphs = {simple_glyph(kTri), bad_instructions}})).subset(all, false));
}

TEST(Subset, SharedGlyphDataIsBounded) {
  // Half the glyphs' loca entries name the same 25 KB glyph: kept in full
  // they would make a glyf of 750 MB. The face is refused instead (the
  // caller then embeds the whole font).
  std::vector<Pt> pts;
  // 5000 points at 5 bytes each, plus 14 bytes for the header, contour end and instruction length,
  // make 25014 bytes.
  for (int i = 0; i < 5000; ++i)
    pts.push_back({i, -i});
  const Bytes big = simple_glyph({pts});
  // Even entries are 0 and odd ones the glyph's end, so every even glyph
  // names the whole glyph.
  const uint16_t n = 60000;
  Writer l3;
  // One entry more than there are glyphs, since a glyph runs from its own entry to the next. Odd
  // glyphs get an end before their start, so the checks below name even ones.
  for (uint32_t g = 0; g <= n; ++g)
    l3.u32(g % 2 == 0 ? 0 : static_cast<uint32_t>(big.size()));
  const Bytes file = sfnt({{"head", head_table()},
                           {"maxp", maxp_table(n)},
                           {"hhea", hhea_table(0, 0, 0, 1)},
                           {"hmtx", hmtx_table({500})},
                           {"loca", l3.b},
                           {"glyf", big}});
  const Font f = parse(file);
  // Shows that glyphs far apart do resolve to data, so the refusal of the full list isn't caused
  // by empty ranges.
  ASSERT_TRUE(f.glyph_range(0).value());
  ASSERT_TRUE(f.glyph_range(58000).value());
  std::vector<uint16_t> all(n);
  for (uint16_t g = 0; g < n; ++g)
    all[g] = g;
  EXPECT_FALSE(f.subset(all, font::kKeepHinting));
  // A few of them are fine.
  const auto few = f.subset(std::vector<uint16_t>{2, 4, 6}, font::kKeepHinting);
  // Three copies come to about 75 KB, so shared data alone is no ground for refusal; the total
  // size is.
  ASSERT_TRUE(few);
  EXPECT_EQ(parse(*few).outline(4).value(), f.outline(4).value());
}

} // namespace
