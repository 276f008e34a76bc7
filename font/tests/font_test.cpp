// Parsing faces, character maps, advances and outlines, on fonts built byte
// by byte in the test, including malformed ones that must fail cleanly.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "font/font.h"
#include "font/tests/test_font.h"

namespace {

using font::Font;
using font::FontError;
using namespace font_test;
using Kind = FontError::Kind;

// A failed parse is reported without stopping the test, and a default Font is returned so that the
// caller can carry on. Tests that expect an error call Font::parse or Font::parse_index
// themselves.
Font parsed(const Bytes& b, uint32_t index = 0) {
  auto f = Font::parse_index(b, index);
  EXPECT_TRUE(f.has_value()) << (f ? "" : f.error().message());
  return f ? std::move(*f) : Font{};
}

// Holds just the given tables, where build adds the usual ones by itself. The error tests use this
// to leave a required table out.
Bytes with_table(std::vector<std::pair<std::string, Bytes>> tables) {
  return sfnt(tables);
}
// As sfnt, without the padding after the last table, so it ends the data.
Bytes unpadded(std::vector<std::pair<std::string, Bytes>> tables) {
  // sfnt pads a table to a multiple of 4, and the next line removes that amount again: a last
  // table of 50 bytes loses 2, one of 64 bytes loses none. The list must not be empty, because
  // back() is called on it.
  Bytes b = sfnt(tables);
  b.resize(b.size() - (4 - tables.back().second.size() % 4) % 4);
  return b;
}

// ---- parsing ----

TEST(FontParse, Errors) {
  const Bytes good = build({});
  // The last argument of head_table is the magic number. The required tables are present, so the
  // magic is what makes the parse fail.
  Bytes bad_magic = sfnt({{"head", head_table(1000, 0, 1, 0x12345678)},
                          {"maxp", maxp_table(1)},
                          {"hhea", hhea_table(0, 0, 0, 1)}});
  Bytes otto = good;
  otto[0] = 'O', otto[1] = 'T', otto[2] = 'T', otto[3] = 'O';
  const Bytes head = head_table();
  Bytes short_dir = good;
  short_dir.resize(12 + 16 * 3); // directory lists 6 tables
  struct Case {
    const char* name;
    Bytes data;
    Kind kind;
    std::string detail;
  };
  // Tables are required in the order head, maxp, hhea, so a file without head and maxp names head.
  // The contents of head are read before maxp is asked for: the two cut head files have no maxp,
  // yet report truncation. Their lengths matter. The magic is at bytes 12 to 15 of head, so 14
  // bytes end inside it, and the loca format is at byte 50, exactly where the other one ends.
  const std::vector<Case> cases = {
      {"three bytes", {0, 1, 0}, Kind::kTruncated, ""},
      {"bare ttcf", {'t', 't', 'c', 'f'}, Kind::kTruncated, ""},
      {"ttcf without count", {'t', 't', 'c', 'f', 0, 1, 0, 0, 0, 0}, Kind::kTruncated, ""},
      {"OTTO", otto, Kind::kUnsupportedVersion, ""},
      {"bad magic", bad_magic, Kind::kInvalid, "head magic"},
      {"directory cut", short_dir, Kind::kTruncated, ""},
      {"no head, no maxp", with_table({{"hhea", hhea_table(0, 0, 0, 1)}}), Kind::kMissingTable,
       "head"},
      {"no maxp", with_table({{"head", head_table()}, {"hhea", hhea_table(0, 0, 0, 1)}}),
       Kind::kMissingTable, "maxp"},
      {"no hhea", with_table({{"head", head_table()}, {"maxp", maxp_table(1)}}),
       Kind::kMissingTable, "hhea"},
      {"head cut before magic", unpadded({{"head", Bytes(14, 0)}}), Kind::kTruncated, ""},
      {"head cut before loca format", unpadded({{"head", Bytes(head.begin(), head.begin() + 50)}}),
       Kind::kTruncated, ""},
      {"hhea cut",
       with_table({{"head", head_table()}, {"maxp", maxp_table(1)}, {"hhea", Bytes(20, 0)}}),
       Kind::kTruncated, ""},
      {"units per em 0", build({.units_per_em = 0}), Kind::kInvalid, "unitsPerEm 0"},
  };
  for (const auto& c : cases) {
    auto f = Font::parse(c.data);
    // Fatal, because error() may be called only on a failed result.
    ASSERT_FALSE(f.has_value()) << c.name;
    EXPECT_EQ(f.error().kind, c.kind) << c.name;
    EXPECT_EQ(f.error().detail, c.detail) << c.name;
    EXPECT_FALSE(f.error().message().empty());
  }
}

TEST(FontParse, CollectionIndex) {
  const Bytes ttc = collection({build({}), build({.units_per_em = 2048})});
  EXPECT_EQ(parsed(ttc, 0).units_per_em, 1000);
  EXPECT_EQ(parsed(ttc, 1).units_per_em, 2048);
  // The first index out of range equals the face count; the error text carries both numbers.
  auto f = Font::parse_index(ttc, 2);
  ASSERT_FALSE(f);
  EXPECT_EQ(f.error(), FontError::invalid("TTC index 2 >= font sayısı 2"));
  // A face entry that lies past the end of the file.
  Bytes cut = {'t', 't', 'c', 'f', 0, 1, 0, 0, 0, 0, 0, 3, 0, 0, 0, 20};
  // The count of 3 admits index 1, but its entry would start at byte 16, where the data ends. The
  // failure is therefore truncation and not a bad index.
  auto g = Font::parse_index(cut, 1);
  ASSERT_FALSE(g);
  EXPECT_EQ(g.error().kind, Kind::kTruncated);
  // A plain font ignores the index.
  EXPECT_EQ(parsed(build({}), 5).units_per_em, 1000);
}

TEST(FontParse, HeaderValues) {
  // The font has three empty glyphs and no advances given, and num_h_metrics comes out as 3, one
  // per glyph. Ascender, descender and line gap are build's own values.
  auto f = parsed(build({.glyphs = {Bytes{}, Bytes{}, Bytes{}},
                         .short_loca = true,
                         .units_per_em = 2048,
                         .mac_style = 3}));
  EXPECT_EQ(f.units_per_em, 2048);
  EXPECT_EQ(f.num_glyphs, 3);
  EXPECT_EQ(f.mac_style, 3);
  EXPECT_EQ(f.ascender, 800);
  EXPECT_EQ(f.descender, -200);
  EXPECT_EQ(f.line_gap, 90);
  EXPECT_EQ(f.num_h_metrics, 3);
  EXPECT_FALSE(f.long_loca);
  EXPECT_FALSE(f.cmap.has_value());
  // Only indexToLocFormat 1 means 32-bit entries.
  auto odd = build({});
  // Six directory records after the 12-byte header put head's data at byte 108, and its loca
  // format at 158. This holds as long as build({}) writes six tables with head first; one more
  // default table would move the patch to the wrong place.
  const auto head_at = 12 + 16 * 6; // head is the first table
  put16_at(odd, head_at + 50, 2);
  EXPECT_FALSE(parsed(odd).long_loca);
  EXPECT_TRUE(parsed(build({})).long_loca);
}

TEST(FontParse, LaterDuplicateTagWins) {
  // The two head tables differ in units per em, so the value read shows which record was used.
  auto b = sfnt({{"head", head_table(1000)},
                 {"maxp", maxp_table(1)},
                 {"hhea", hhea_table(0, 0, 0, 1)},
                 {"head", head_table(512)}});
  EXPECT_EQ(parsed(b).units_per_em, 512);
}

// ---- character maps ----

TEST(Cmap, SubtableChoice) {
  const Bytes f4 = cmap_format4({{0x41, 0x5A, 1}});
  const Bytes f12 = cmap_format12({{0x41, 0x5A, 100}});
  // Format 6, length 10, first character 0x41 and no glyphs. A subtable of this format is passed
  // over even when it is the only one.
  const Bytes f6 = {0, 6, 0, 10, 0, 0, 0, 0x41, 0, 0};
  struct Case {
    const char* name;
    std::vector<CmapEntry> entries;
    int chosen; // index of the entry, -1 for none
  };
  // Format 12 at 3,10 or 0,4 ranks above format 4 at 3,1, which ranks above format 4 on platform
  // 0. Symbol (3,0) still beats platform 1, and with equal rank the earlier record stays.
  const std::vector<Case> cases = {
      {"3,10 format 12 over 3,1 format 4", {{3, 1, f4}, {3, 10, f12}}, 1},
      {"3,1 over 0,3", {{0, 3, f4}, {3, 1, f4}}, 1},
      {"0,4 format 12 over 3,1 format 4", {{3, 1, f4}, {0, 4, f12}}, 1},
      {"tie keeps the first", {{0, 3, f4}, {0, 4, f4}}, 0},
      {"symbol over other", {{1, 0, f4}, {3, 0, f4}}, 1},
      {"format 6 never", {{3, 1, f6}}, -1},
      {"other platform still a candidate", {{1, 0, f12}}, 0},
  };
  for (const auto& c : cases) {
    const Bytes b = build({.cmap = c.entries});
    const auto f = parsed(b);
    if (c.chosen < 0) {
      EXPECT_FALSE(f.cmap) << c.name;
      continue;
    }
    ASSERT_TRUE(f.cmap) << c.name;
    // The chosen offset counts from the start of the file, so the expected value begins at the
    // table's own offset. It then adds the 4-byte header, 8 bytes per record and the subtables
    // before the chosen one: with two records the first subtable is 20 bytes into the table.
    const auto cmap_at = f.table(font::tag("cmap"))->offset;
    // Subtables follow the records in entry order.
    std::size_t expect = cmap_at + 4 + 8 * c.entries.size();
    for (int i = 0; i < c.chosen; ++i)
      expect += c.entries[static_cast<std::size_t>(i)].subtable.size();
    EXPECT_EQ(f.cmap->offset, expect) << c.name;
    // The format is a big-endian 16-bit number below 256, so the second byte of the subtable holds
    // it.
    EXPECT_EQ(f.cmap->format, c.entries[static_cast<std::size_t>(c.chosen)].subtable[1]) << c.name;
  }
}

TEST(Cmap, RecordsOutsideTheDataAreSkipped) {
  Writer w;
  // The first record would win by rank as 3,10, but its offset lies far past the data. The second
  // points to byte 20, just after the 4-byte header and two 8-byte records. A bad record must not
  // end the search or hide a lower-ranked good one.
  w.u16(0).u16(2).u16(3).u16(10).u32(0x7FFFFFF0).u16(3).u16(1).u32(20);
  w.bytes(cmap_format4({{0x30, 0x39, 5}}));
  const auto f = parsed(build({.extra = {{"cmap", w.b}}}));
  ASSERT_TRUE(f.cmap);
  EXPECT_EQ(f.glyph_for_char(U'0'), 0x35);
}

TEST(Cmap, Format4) {
  // Segment A-C by delta; segment a-c through the glyph array (via
  // idRangeOffset), whose middle entry is 0; delta wrap-around at 0xFFF0.
  //   idRangeOffset of segment 1 (of 4) points just past the offsets array.
  Writer arr;
  // The delta is added to nonzero array entries alone: 'a' gives 7 + 100 = 107 and 'c' gives 9 +
  // 100 = 109, but the 0 for 'b' stays 0 and does not become 100.
  arr.u16(7).u16(0).u16(9);
  std::vector<Segment> segs = {{0x41, 0x43, 1}, {0x61, 0x63, 100, 0}, {0xFFF0, 0xFFF2, 0x20}};
  // Offsets array has 4 entries (with the closing segment); for segment 1
  // the array starts (4 - 1) * 2 bytes after its own entry.
  segs[1].range_offset = 3 * 2;
  const Bytes sub = cmap_format4(segs, arr.b);
  const auto f = parsed(build({.cmap = {{3, 1, sub}}}));
  const auto& d = f.data;
  const auto at = f.cmap->offset;
  struct Case {
    uint32_t cp;
    std::optional<uint16_t> glyph;
  };
  // An empty value means that no segment holds the character; 0 means that one does, but gives it
  // glyph 0. Sums wrap at 16 bits: 0xFFF0 + 0x20 = 0x10010, kept as 0x10. 0x44 lies in the gap
  // after the first segment, and 0x1F600 is beyond the 16-bit characters of format 4.
  const std::vector<Case> cases = {
      {0x40, std::nullopt}, // below the first segment's start
      {0x41, 0x42},
      {0x43, 0x44},
      {0x44, std::nullopt},
      {0x61, 107},
      {0x62, 0},
      {0x63, 109},
      {0xFFF0, 0x10},
      {0xFFFF, 0}, // the closing segment maps to 0
      {0x1F600, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(font::cmap_glyph(d, at, 4, c.cp), c.glyph) << std::hex << c.cp;
    // glyph_for_char does not tell the two apart, so an expected glyph 0 turns into an empty value
    // here.
    const auto expect = c.glyph && *c.glyph != 0 ? c.glyph : std::nullopt;
    EXPECT_EQ(f.glyph_for_char(static_cast<char32_t>(c.cp)), expect) << std::hex << c.cp;
  }
}

TEST(Cmap, Format12) {
  // Groups are start, end and first glyph. The third group is out of order: a search for 0x105
  // first meets the group that starts at 0x1F600, takes it as past the character and stops.
  const Bytes sub = cmap_format12({{0x20, 0x7E, 1}, {0x1F600, 0x1F64F, 0xFFF0}, {0x100, 0x110, 5}});
  const auto f = parsed(build({.cmap = {{3, 10, sub}}}));
  struct Case {
    char32_t c;
    std::optional<uint16_t> glyph;
  };
  // '~' gives 0x7E - 0x20 + 1 = 0x5F. Glyph numbers in the second group run past 16 bits: 0x1F610
  // gives 0xFFF0 + 0x10 = 0x10000, which is cut to 0, and the next character gives 1.
  const std::vector<Case> cases = {
      {U' ', 1},
      {U'~', 0x5F},
      {U'\x7F', std::nullopt},
      {U'\U0001F600', 0xFFF0},
      {U'\U0001F610', std::nullopt}, // low 16 bits of 0x10000: glyph 0 is nothing
      {U'\U0001F611', 0x0001},
      {U'\u0105', std::nullopt}, // after an unsorted group: the scan has stopped
  };
  for (const auto& c : cases) {
    EXPECT_EQ(f.glyph_for_char(c.c), c.glyph) << std::hex << static_cast<uint32_t>(c.c);
  }
}

TEST(Cmap, HugeGroupCountEndsAtTheData) {
  Bytes sub = cmap_format12({{0x20, 0x7E, 1}});
  sub[12] = sub[13] = sub[14] = sub[15] = 0xFF; // numGroups 4294967295
  const auto f = parsed(build({.cmap = {{3, 10, sub}}}));
  // 'A' lies in the one real group, 0x41 - 0x20 + 1 = 0x22. U+4E00 does not, so its search has to
  // stop where the data runs out and not follow the declared count.
  EXPECT_EQ(f.glyph_for_char(U'A'), 0x22);
  EXPECT_EQ(f.glyph_for_char(U'\u4E00'), std::nullopt);
}

TEST(Cmap, NoCmapMapsNothing) {
  // A font without a cmap still parses; lookups then come back empty, even for U+0000 and the last
  // code point.
  const auto f = parsed(build({}));
  for (char32_t c : {U'A', U' ', U'\0', U'\U0010FFFF'})
    EXPECT_FALSE(f.glyph_for_char(c));
}

// ---- advances ----

TEST(Advance, LastLongMetricIsShared) {
  // Five glyphs have three metrics between them, so glyphs 3 and 4 take the last advance. Glyph
  // 500 is past the glyph count and gets the last advance as well, not an error.
  const auto f = parsed(build({.glyphs = std::vector<Bytes>(5), .advances = {100, 200, 300}}));
  ASSERT_EQ(f.num_h_metrics, 3);
  EXPECT_EQ(f.advance(0), 100);
  EXPECT_EQ(f.advance(2), 300);
  EXPECT_EQ(f.advance(3), 300);
  EXPECT_EQ(f.advance(500), 300);
}

TEST(Advance, Errors) {
  // A missing hmtx does not stop parsing. It is reported when an advance is asked for.
  auto no_hmtx = parsed(build({.drop = {"hmtx"}}));
  EXPECT_EQ(no_hmtx.advance(0).error(), FontError::missing_table("hmtx"));
  // numberOfHMetrics says 3 but hmtx (the last table) holds one record.
  auto b = sfnt({{"head", head_table()},
                 {"maxp", maxp_table(3)},
                 {"hhea", hhea_table(0, 0, 0, 3)},
                 {"hmtx", hmtx_table({700})}});
  // Record 0 is present, so glyph 0 works although the table is too short. Record 2 would start at
  // byte 8 of a 4-byte table that ends the file.
  auto f = parsed(b);
  EXPECT_EQ(f.advance(0), 700);
  EXPECT_EQ(f.advance(2).error().kind, Kind::kTruncated);
  // numberOfHMetrics 0 reads record 0.
  auto z = parsed(sfnt({{"head", head_table()},
                        {"maxp", maxp_table(3)},
                        {"hhea", hhea_table(0, 0, 0, 0)},
                        {"hmtx", hmtx_table({321})}}));
  // With a count of 0 the last metric would be number -1, so this guards the subtraction: glyph 9
  // falls back to record 0.
  EXPECT_EQ(z.advance(9), 321);
}

// ---- glyph ranges and boxes ----

TEST(GlyphRange, LocaRules) {
  // Short loca entries 0x0010, 0x0020: bytes 32 to 64 of glyf.
  Writer loca;
  // Short entries hold half the offset: 0x10 * 2 = 32 and 0x20 * 2 = 64. Glyph n lies between
  // entries n and n + 1, so glyph 2 has equal ends and an empty outline.
  loca.u16(0).u16(0x10).u16(0x20).u16(0x20);
  const Bytes glyf(64, 0);
  auto f = parsed(sfnt({{"head", head_table(1000, 0, 0)},
                        {"maxp", maxp_table(3)},
                        {"hhea", hhea_table(0, 0, 0, 1)},
                        {"loca", loca.b},
                        {"glyf", glyf}}));
  // Ranges are positions in the whole file, so glyf's own offset is added to the loca values.
  const uint64_t g = f.table(font::tag("glyf"))->offset;
  EXPECT_EQ(f.glyph_range(1).value(), (font::GlyphRange{g + 32, g + 64}));
  EXPECT_EQ(f.glyph_range(2).value(), std::nullopt); // equal entries: no data
  EXPECT_EQ(f.glyph_bbox(2).value(), std::nullopt);
  EXPECT_TRUE(f.outline(2).value().empty());
  // Reading loca past the end of the data.
  EXPECT_EQ(f.glyph_range(40000).error().kind, Kind::kTruncated);

  // A long loca end beyond glyf is cut to glyf's length.
  Writer l2;
  // The single glyph claims bytes 0 to 1000 of a glyf table that has 64.
  l2.u32(0).u32(1000);
  auto f2 = parsed(sfnt({{"head", head_table()},
                         {"maxp", maxp_table(1)},
                         {"hhea", hhea_table(0, 0, 0, 1)},
                         {"loca", l2.b},
                         {"glyf", glyf}}));
  const uint64_t g2 = f2.table(font::tag("glyf"))->offset;
  EXPECT_EQ(f2.glyph_range(0).value(), (font::GlyphRange{g2, g2 + 64}));

  // Parsing does not require loca or glyf. Their absence is an error of the query that needs them.
  auto no_loca = parsed(build({.drop = {"loca"}}));
  EXPECT_EQ(no_loca.glyph_range(0).error(), FontError::missing_table("loca"));
  auto no_glyf = parsed(build({.drop = {"glyf"}}));
  EXPECT_EQ(no_glyf.outline(0).error(), FontError::missing_table("glyf"));
}

TEST(GlyphRange, Box) {
  // The extremes come from different points: x from the first and second, y from the first and
  // third. The box is compared as least x, least y, greatest x, greatest y.
  auto f = parsed(build({.glyphs = {simple_glyph({{{-10, -20}, {300, 0}, {40, 700}}})}}));
  EXPECT_EQ(f.glyph_bbox(0).value(), (font::GlyphBox{-10, -20, 300, 700}));
}

// ---- simple glyphs ----

std::vector<std::vector<std::pair<float, float>>> xy(const font::Outline& o) {
  // Drops the on-curve flags but keeps the grouping by contour, for tests that compare positions
  // alone.
  std::vector<std::vector<std::pair<float, float>>> out;
  for (const auto c : o.contours()) {
    out.emplace_back();
    for (auto& p : c)
      out.back().push_back({p.x, p.y});
  }
  return out;
}

TEST(SimpleGlyph, RoundTrip) {
  // Coordinates are stored as differences from the previous point, across contours too: the second
  // contour starts with 10 - 100 = -90 on both axes. The largest step, from -30000 to 5, is 30005
  // and still fits in a signed 16-bit word. The two instruction bytes have to be skipped to reach
  // the flags.
  const std::vector<std::vector<Pt>> contours = {
      {{0, 0}, {100, 0, false}, {100, 100}}, {{10, 10}, {-300, 20000}, {-30000, 7, false}, {5, 5}}};
  auto f = parsed(build({.glyphs = {simple_glyph(contours, {0xB0, 0x01})}}));
  auto o = f.outline(0).value();
  ASSERT_EQ(o.contours().size(), 2u);
  for (std::size_t c = 0; c < contours.size(); ++c) {
    ASSERT_EQ(o.contours()[c].size(), contours[c].size());
    for (std::size_t i = 0; i < contours[c].size(); ++i) {
      EXPECT_EQ(o.contours()[c][i],
                (font::OutlinePoint{static_cast<float>(contours[c][i].x),
                                    static_cast<float>(contours[c][i].y), contours[c][i].on}));
    }
  }
}

// A simple glyph from raw parts: end points, flags and coordinate bytes.
Bytes raw_glyph(const std::vector<uint16_t>& ends, const Bytes& flags, const Bytes& coords,
                uint16_t instruction_length = 0) {
  // Nothing is checked here, so end points, flags and coordinates may contradict each other, which
  // the tests make use of.
  Writer w;
  // The contour count and four zero box fields make up the 10-byte header.
  w.i16(static_cast<int>(ends.size())).u32(0).u32(0);
  for (auto e : ends)
    w.u16(e);
  w.u16(instruction_length);
  for (int i = 0; i < instruction_length; ++i)
    w.u8(0);
  w.bytes(flags).bytes(coords);
  return w.b;
}

// The flags come first, then the x bytes of the whole glyph, then the y bytes. A short coordinate
// is one unsigned byte with its sign in the 0x10 or 0x20 flag. Without the short bit, that same
// flag means unchanged, with no bytes stored, and if it is clear a signed 16-bit difference
// follows. 0x08 makes the next byte a repeat count, so 0x39, 5 stands for six points that need no
// coordinate bytes.
TEST(SimpleGlyph, FlagsAndCoordinates) {
  struct Case {
    const char* name;
    Bytes glyph;
    std::vector<std::vector<font::OutlinePoint>> expect;
  };
  // 0x01 on | 0x02 x-short | 0x10 x-positive | 0x04 y-short | 0x20 y-positive.
  const std::vector<Case> cases = {
      {"a repeated flag (count 5) gives six on-curve points",
       raw_glyph({5}, {0x39, 5}, {}),
       {{{0, 0, true}, {0, 0, true}, {0, 0, true}, {0, 0, true}, {0, 0, true}, {0, 0, true}}}},
      {"short positive and negative bytes",
       raw_glyph({1}, {0x01 | 0x02 | 0x10 | 0x04, 0x02 | 0x04 | 0x20}, {10, 4, 3, 7}),
       {{{10, -3, true}, {6, 4, false}}}},
      {"word deltas and same",
       raw_glyph({1}, {0x01 | 0x20, 0x01}, {0x01, 0x00, 0xFF, 0x00, 0x00, 0x05}),
       {{{256, 0, true}, {0, 5, true}}}},
      {"repeat past the count is cut",
       raw_glyph({1}, {0x31 | 0x08, 9}, {}),
       {{{0, 0, true}, {0, 0, true}}}},
      {"end points 3, 2, 6 skip the middle contour",
       raw_glyph({3, 2, 6}, {0x31 | 0x08, 6}, {}),
       {std::vector<font::OutlinePoint>(4, {0, 0, true}),
        std::vector<font::OutlinePoint>(3, {0, 0, true})}},
      {"end point beyond the count is capped",
       raw_glyph({5, 1}, {0x31, 0x31}, {}),
       {std::vector<font::OutlinePoint>(2, {0, 0, true})}},
      {"no contours", raw_glyph({}, {}, {}), {}},
  };
  // With short bytes, x goes 10, then 10 - 4 = 6, and y goes -3, then -3 + 7 = 4. With words, x
  // goes to 256 and back to 0, since 0xFF00 is -256. The last end point sets the point count: end
  // points 5, 1 give two points, and the first contour is cut to them. With 3, 2, 6 the contour
  // ending at 2 would lie before its start at 4, so it is skipped and the next still starts at
  // point 4.
  for (const auto& c : cases) {
    auto f = parsed(build({.glyphs = {c.glyph}}));
    auto o = f.outline(0);
    ASSERT_TRUE(o) << c.name << ": " << o.error().message();
    EXPECT_EQ(*o, font::Outline::of(c.expect)) << c.name;
  }
}

TEST(SimpleGlyph, CoordinatesEndingTheData) {
  // The glyph's last byte is the last byte of the data, held without spare
  // capacity, so that a read one past it shows under the address sanitizer.
  struct Case {
    const char* name;
    Bytes glyph;
    std::vector<font::OutlinePoint> expect;
  };
  // In the first case one x word and one y word serve three points. In the second x goes 1, then 1
  // + 2 = 3, and y goes 3, then 3 + 9 = 12. In the third the positive bit is clear, so 4 and then
  // 6 are subtracted, giving -4 and -10.
  const std::vector<Case> cases = {
      {"points repeating the coordinates before them end the glyph",
       raw_glyph({2}, {0x01, 0x31, 0x31}, {0x00, 0x05, 0x00, 0x07}),
       {{5, 7, true}, {5, 7, true}, {5, 7, true}}},
      {"a short y is the last byte",
       raw_glyph({1}, {0x01, 0x01 | 0x04 | 0x20}, {0, 1, 0, 2, 0, 3, 9}),
       {{1, 3, true}, {3, 12, true}}},
      {"a short x is the last byte, no y bytes",
       raw_glyph({1}, {0x01 | 0x20 | 0x02, 0x01 | 0x20 | 0x02}, {4, 6}),
       {{-4, 0, true}, {-10, 0, true}}},
  };
  for (const auto& c : cases) {
    Writer loca;
    // One glyph that covers the whole of glyf, in long entries.
    loca.u32(0).u32(static_cast<uint32_t>(c.glyph.size()));
    const Bytes file = unpadded({{"head", head_table()},
                                 {"maxp", maxp_table(1)},
                                 {"hhea", hhea_table(0, 0, 0, 1)},
                                 {"loca", loca.b},
                                 {"glyf", c.glyph}});
    // unpadded shrinks its vector with resize, which keeps the old capacity. Copying the range
    // into a new vector leaves that spare room behind.
    auto f = Font::parse(Bytes(file.begin(), file.end()));
    ASSERT_TRUE(f) << c.name;
    font::Outline reused;
    // The helper compares the two ways of reading; the next line then checks the points
    // themselves, since two readers could agree on a wrong outline.
    ASSERT_TRUE(outline_into_agrees(*f, 0, reused)) << c.name;
    EXPECT_EQ(reused, font::Outline::of(std::vector<font::Contour>{c.expect})) << c.name;
  }
}

// Reading goes through header, end points, instructions, flags with repeat counts, x and then y,
// and the inputs stop at different stages of it. In the y case, flags 0x12 take one byte per x and
// two per y: both x bytes are there, but just one of the four y bytes.
TEST(SimpleGlyph, Truncated) {
  // Each glyph is the last bytes of the file (glyf is the last table).
  const std::vector<std::pair<const char*, Bytes>> cases = {
      {"instructions past the end", raw_glyph({0}, {}, {}, 0)},
      {"flags cut", raw_glyph({4}, {0x01, 0x01}, {})},
      {"repeat count cut", raw_glyph({4}, {0x09}, {})},
      {"coordinates cut", raw_glyph({1}, {0x01, 0x01}, {0, 1, 0})},
      {"y cut after whole x bytes", raw_glyph({1}, {0x02 | 0x10, 0x02 | 0x10}, {1, 2, 0})},
      {"end points cut", Bytes{0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
      {"header cut", Bytes{0, 1, 0, 0}},
  };
  // Taken by value, because one case patches its glyph and the table is const.
  for (auto [name, g] : cases) {
    if (std::string(name) == "instructions past the end") {
      // After the 10-byte header and one end point, byte 12 is the instruction length. It claims
      // 500 bytes where the glyph has none.
      put16_at(g, 12, 500);
    }
    Bytes glyf = g;
    Writer loca;
    loca.u32(0).u32(static_cast<uint32_t>(glyf.size()));
    // No padding after glyf, so that the glyph ends the data.
    Bytes file = sfnt({{"head", head_table()},
                       {"maxp", maxp_table(1)},
                       {"hhea", hhea_table(0, 0, 0, 1)},
                       {"loca", loca.b},
                       {"glyf", glyf}});
    file.resize(file.size() - (4 - glyf.size() % 4) % 4);
    auto f = parsed(file);
    auto o = f.outline(0);
    ASSERT_FALSE(o) << name;
    EXPECT_EQ(o.error().kind, Kind::kTruncated) << name;
  }
}

// ---- composite glyphs ----

const std::vector<std::vector<Pt>> kSquare = {{{0, 0}, {100, 0}, {100, 200, false}, {0, 200}}};

// The square is 100 wide and 200 high, so swapped axes show, and its third point is off the curve,
// so a lost flag shows. Scales are 2.14 fixed point: 0x4000 is 1, 0x2000 is 0.5 and -0x4000 is -1.
TEST(CompositeGlyph, OffsetsAndTransforms) {
  struct Case {
    const char* name;
    Component component;
    std::vector<std::pair<float, float>> expect; // the four square points
  };
  // Flag 0x0001 means word arguments, 0x0002 that they are an offset, 0x0008 one scale, 0x0040
  // separate x and y scales, 0x0080 a two by two matrix. Scale 0.5 with offset 10, 20 sends (100,
  // 200) to (60, 120). The matrix 0, 1, 1, 0 with offset 1, 2 sends (100, 0) to (1, 102). Without
  // 0x0002 the arguments are point numbers and the component stays unmoved.
  const std::vector<Case> cases = {
      {"xy offset words", {1, 0x0003, 100, -50}, {{100, -50}, {200, -50}, {200, 150}, {100, 150}}},
      {"xy offset bytes", {1, 0x0002, -3, 4}, {{-3, 4}, {97, 4}, {97, 204}, {-3, 204}}},
      {"point numbers are not matched",
       {1, 0x0001, 100, -50},
       {{0, 0}, {100, 0}, {100, 200}, {0, 200}}},
      {"scale 0.5 halves points, not the offset",
       {1, 0x000B, 10, 20, {0x2000}},
       {{10, 20}, {60, 20}, {60, 120}, {10, 120}}},
      {"x and y scale",
       {1, 0x0042, 0, 0, {0x4000, -0x4000}},
       {{0, 0}, {100, 0}, {100, -200}, {0, -200}}},
      {"two by two swaps axes",
       {1, 0x0082, 1, 2, {0, 0x4000, 0x4000, 0}},
       {{1, 2}, {1, 102}, {201, 102}, {201, 2}}},
      {"scaled offset flag is not consulted",
       {1, 0x0802 | 0x0008, 10, 10, {0x2000}},
       {{10, 10}, {60, 10}, {60, 110}, {10, 110}}},
  };
  for (const auto& c : cases) {
    // The composite is glyph 0 and the square glyph 1, which is why the components above name
    // glyph 1.
    auto f = parsed(build({.glyphs = {composite_glyph({c.component}), simple_glyph(kSquare)}}));
    auto o = f.outline(0);
    ASSERT_TRUE(o) << c.name << ": " << o.error().message();
    // Fatal, because the checks below index the first contour.
    ASSERT_EQ(o->contours().size(), 1u) << c.name;
    EXPECT_EQ(xy(*o)[0], c.expect) << c.name;
    EXPECT_FALSE(o->contours()[0][2].on_curve) << c.name; // flags survive
  }
}

TEST(CompositeGlyph, ContoursInComponentOrder) {
  const Bytes tri = simple_glyph({{{0, 0}, {1, 0}, {0, 1}}});
  // The list names glyph 2 before glyph 1, so the triangle comes first despite its higher number.
  // Its second point is at 1 + 50 = 51.
  auto f = parsed(build({.glyphs = {composite_glyph({{2, 0x0002, 50, 0}, {1, 0x0002, 0, 0}}),
                                    simple_glyph(kSquare), tri}}));
  auto o = f.outline(0).value();
  ASSERT_EQ(o.contours().size(), 2u);
  EXPECT_EQ(o.contours()[0].size(), 3u);
  EXPECT_EQ(o.contours()[0][1].x, 51);
  EXPECT_EQ(o.contours()[1].size(), 4u);
}

// glyph i refers to glyph i + 1; the last is the square.
Bytes chain(int levels) {
  // Gives levels + 1 glyphs. A composite shifts x by 1, so the square seen through n of them
  // starts at x = n.
  std::vector<Bytes> glyphs;
  for (int i = 0; i < levels; ++i) {
    glyphs.push_back(composite_glyph({{static_cast<uint16_t>(i + 1), 0x0002, 1, 0}}));
  }
  glyphs.push_back(simple_glyph(kSquare));
  return build({.glyphs = glyphs});
}

TEST(CompositeGlyph, DepthLimit) {
  // The glyph asked for is at depth 0, and 8 is the deepest level allowed. Eight composites put
  // the square at depth 8, nine put it at 9. Glyph 1 of the longer chain has one composite fewer
  // above the square and works again.
  auto eight = parsed(chain(8));
  auto o = eight.outline(0);
  ASSERT_TRUE(o) << o.error().message();
  EXPECT_EQ(o->contours()[0][0].x, 8); // every level's offset applied
  auto nine = parsed(chain(9));
  EXPECT_EQ(nine.outline(0).error(), FontError::invalid("composite glyph çok derin"));
  EXPECT_TRUE(nine.outline(1));
  // The second argument is the depth to start from. Starting at 1 moves the square to depth 9;
  // starting at 9 refuses even the simple glyph itself.
  EXPECT_EQ(eight.outline_depth(0, 1).error(), FontError::invalid("composite glyph çok derin"));
  EXPECT_EQ(eight.outline_depth(8, 9).error(), FontError::invalid("composite glyph çok derin"));
  // A glyph that refers to itself stops at the limit instead of looping.
  auto self = parsed(build({.glyphs = {composite_glyph({{0, 0x0002}})}}));
  EXPECT_EQ(self.outline(0).error(), FontError::invalid("composite glyph çok derin"));
}

TEST(CompositeGlyph, WideCompositesAreBounded) {
  // Nine levels of 200 references each would be 200^8 component loads, and
  // 4000 copies of a 1000-point glyph four million points: both are refused
  // as too large rather than exhausting time or memory.
  std::vector<Bytes> glyphs;
  // Eight composites above the square reach depth 8, which the depth limit still allows. The
  // refusal must therefore come from a bound on the total work, and its message differs from the
  // depth error.
  for (int level = 0; level < 8; ++level) {
    std::vector<Component> parts(200, Component{static_cast<uint16_t>(level + 1), 0x0002});
    glyphs.push_back(composite_glyph(parts));
  }
  glyphs.push_back(simple_glyph(kSquare));
  auto deep = parsed(build({.glyphs = glyphs}));
  EXPECT_EQ(deep.outline(0).error(), FontError::invalid("composite glyph çok büyük"));

  // This composite is one level deep, so neither nesting nor branching through levels is the
  // problem, just the number of parts and points.
  std::vector<Pt> big;
  for (int i = 0; i < 1000; ++i)
    big.push_back({i, i});
  auto wide = parsed(build({.glyphs = {composite_glyph(std::vector<Component>(4000, {1, 0x0002})),
                                       simple_glyph({big})}}));
  EXPECT_EQ(wide.outline(0).error(), FontError::invalid("composite glyph çok büyük"));
  // Moderate sharing stays fine: 100 copies of the same component.
  auto ok = parsed(build({.glyphs = {composite_glyph(std::vector<Component>(100, {1, 0x0002})),
                                     simple_glyph({big})}}));
  // 100 copies of 1000 points make 100,000 points, which stays within the bound.
  auto o = ok.outline(0);
  ASSERT_TRUE(o);
  EXPECT_EQ(o->contours().size(), 100u);
}

TEST(CompositeGlyph, TruncatedRecords) {
  // A component whose arguments (or scale) lie past the end of the data.
  for (Bytes g :
       {Bytes{0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x03, 0x00, 0x01, 0x00},
        Bytes{0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x0A, 0x00, 0x01, 0x00, 0x00, 0x20}}) {
    // Both glyphs begin with 0xFFFF, a contour count of -1, which marks a composite. The first has
    // flags 0x0003 and so needs two argument words, but one byte is left. The second has flags
    // 0x000A: two byte arguments, then a 16-bit scale of which one byte is left.
    Writer loca;
    loca.u32(0).u32(static_cast<uint32_t>(g.size()));
    Bytes file = sfnt({{"head", head_table()},
                       {"maxp", maxp_table(2)},
                       {"hhea", hhea_table(0, 0, 0, 1)},
                       {"loca", loca.b},
                       {"glyf", g}});
    // With the padding still in place, the missing bytes could be read from it and no truncation
    // would be seen.
    file.resize(file.size() - (4 - g.size() % 4) % 4);
    auto o = parsed(file).outline(0);
    ASSERT_FALSE(o);
    EXPECT_EQ(o.error().kind, Kind::kTruncated);
  }
}

// Every prefix of a font with simple and composite glyphs either fails to
// parse or answers every query with a value or an error.
TEST(Malformed, EveryPrefixIsSafe) {
  // Glyph 1 uses glyph 0 twice, once with a scale and once without, so the cuts fall into both
  // shapes of component record. The cmap sends 'A' to glyph 1 and 'B' to glyph 2.
  const Bytes full = build(
      {.glyphs = {simple_glyph(kSquare),
                  composite_glyph({{0, 0x000B, 5, 5, {0x2000}}, {0, 0x0003, 300, 1}}), Bytes{}},
       .cmap = {{3, 1, cmap_format4({{0x41, 0x42, -0x40}})}}});
  // n runs from no bytes at all to one byte short of the full font.
  for (std::size_t n = 0; n < full.size(); ++n) {
    auto f = Font::parse(Bytes(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n)));
    if (!f)
      continue;
    // Glyph 3 is one past the three glyphs of the font. Results are dropped because a value and an
    // error are equally acceptable; the test fails by crashing or through a sanitizer report.
    for (uint16_t g = 0; g < 4; ++g) {
      (void)f->outline(g);
      (void)f->glyph_bbox(g);
      (void)f->advance(g);
    }
    (void)f->glyph_for_char(U'A');
    (void)f->math_constants();
    (void)f->subset(std::vector<uint16_t>{1}, font::kStripHinting);
  }
}

// Reading into one reused outline gives what a fresh read gives, outline or
// error, on the hostile fonts above: every prefix and every byte flip, a
// composite that nests too deep and one too large. The outline is reused
// across fonts, so a stale point or contour from the previous glyph shows.
TEST(OutlineInto, AgreesWithOutlineOnMalformedFonts) {
  // The glyphs differ in what they leave in a reused outline: a contour of four points, a
  // composite with a matrix and a plain offset, a contour of two points, and an empty glyph, after
  // which nothing may remain.
  const Bytes full =
      build({.glyphs = {simple_glyph(kSquare, {1, 2, 3}),
                        composite_glyph({{0, 0x0083, 5, 5, {1, 2, 3, 4}}, {2, 0x0002, 1, 1}}),
                        simple_glyph({{{1, 1}, {2, 2}}}), Bytes{}}});
  std::vector<Bytes> fonts;
  for (std::size_t n = 0; n < full.size(); ++n)
    fonts.emplace_back(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n));
  // In the high byte of a signed field, 0xFF and 0x80 make the value negative. As a glyph flag,
  // 0x09 means on curve with a repeat, so the byte after it turns into a count.
  for (uint8_t v : {uint8_t{0xFF}, uint8_t{0x80}, uint8_t{0x09}}) {
    for (std::size_t i = 0; i < full.size(); ++i) {
      fonts.push_back(full);
      fonts.back()[i] = v;
    }
  }
  // A self-reference ends at the depth limit, while the composite of 4000 parts below ends at the
  // size bound, so both composite errors are compared.
  fonts.push_back(build({.glyphs = {composite_glyph({{0, 0x0002}})}}));
  std::vector<Pt> big;
  for (int i = 0; i < 1000; ++i)
    big.push_back({i, -i});
  fonts.push_back(build({.glyphs = {composite_glyph(std::vector<Component>(4000, {1, 0x0002})),
                                    simple_glyph({big})}}));

  // Starts with a point, so that even the first read has old content to clear. It is declared
  // outside the loop because the outline left by one font, after success or error, has to be
  // harmless to the next.
  font::Outline reused = font::Outline::of(std::vector<font::Contour>{{{7, 7, true}}});
  for (std::size_t i = 0; i < fonts.size(); ++i) {
    auto f = Font::parse(fonts[i]);
    if (!f)
      continue;
    // Glyph 4 is one past the four glyphs of the full font, so an invalid glyph number is compared
    // too.
    for (uint16_t g = 0; g < 5; ++g)
      ASSERT_TRUE(outline_into_agrees(*f, g, reused)) << "font " << i;
  }
}

// Each byte of a font replaced by 0xFF or 0x80 in turn: still no crash.
TEST(Malformed, EveryByteFlipIsSafe) {
  // The cmap is format 12 here, where the prefix test uses format 4, so damage reaches both
  // lookups.
  const Bytes full =
      build({.glyphs = {simple_glyph(kSquare, {1, 2, 3}),
                        composite_glyph({{0, 0x0083, 5, 5, {1, 2, 3, 4}}, {2, 0x0002, 1, 1}}),
                        simple_glyph({{{1, 1}, {2, 2}}})},
             .cmap = {{3, 10, cmap_format12({{0x41, 0x50, 1}})}}});
  for (uint8_t v : {uint8_t{0xFF}, uint8_t{0x80}}) {
    for (std::size_t i = 0; i < full.size(); ++i) {
      // A fresh copy for every position keeps the damage to one byte at a time.
      Bytes b = full;
      b[i] = v;
      auto f = Font::parse(b);
      if (!f)
        continue;
      // Glyph 3 is past the font's three glyphs. The subset call below keeps hinting where the
      // prefix test strips it, so both modes meet damaged input.
      for (uint16_t g = 0; g < 4; ++g)
        (void)f->outline(g);
      (void)f->glyph_for_char(U'B');
      (void)f->subset(std::vector<uint16_t>{0, 1, 2}, font::kKeepHinting);
    }
  }
}

} // namespace
