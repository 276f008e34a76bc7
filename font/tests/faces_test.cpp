// Face counts, names, style bits, coverage and face extraction on files and
// collections built in the test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "font/faces.h"
#include "font/font.h"
#include "font/tests/test_font.h"

namespace {

using namespace font_test;

// Segments are start, end and delta, so 'A' (0x41) maps to glyph 0x42. The tests vary the name
// records and the macStyle word while the rest of the face stays the same.
Bytes named_face(std::vector<NameEntry> names, uint16_t mac_style = 0) {
  return build({.cmap = {{3, 1, cmap_format4({{0x41, 0x5A, 1}})}},
                .extra = {{"name", name_table(names)}},
                .mac_style = mac_style});
}

// Fields run platform, encoding, language, name ID, string bytes. Platform 3 with encoding 1 is
// Windows Unicode, so the string has to be big-endian UTF-16; language 0x0409 is US English.
NameEntry win(uint16_t id, const std::u16string& s, uint16_t lang = 0x0409) {
  return {3, 1, lang, id, utf16be(s)};
}

// Data too short to hold a face count, even empty data, counts as one face, while a readable count
// of zero stays zero. In the huge case 0x000F4240 is 1,000,000, but the 8 bytes after the 12-byte
// header hold two 4-byte offsets, so the answer is 2.
TEST(FaceCount, Cases) {
  const Bytes plain = build({});
  Bytes declared_zero = {'t', 't', 'c', 'f', 0, 1, 0, 0, 0, 0, 0, 0};
  // Declares a million faces but holds two offset entries.
  Bytes huge = {'t', 't', 'c', 'f', 0, 1, 0, 0, 0, 0x0F, 0x42, 0x40, 0, 0, 0, 0, 0, 0, 0, 0};
  struct Case {
    const char* name;
    Bytes data;
    uint32_t count;
  };
  const std::vector<Case> cases = {
      {"plain", plain, 1},
      {"empty", {}, 1},
      {"8-byte ttcf", {'t', 't', 'c', 'f', 0, 1, 0, 0}, 1},
      {"two faces", collection({plain, plain}), 2},
      {"declared zero", declared_zero, 0},
      {"count beyond the file", huge, 2},
  };
  for (const auto& c : cases)
    EXPECT_EQ(font::face_count(c.data), c.count) << c.name;
}

// Name ID 16 is preferred over 1 for the family and 17 over 2 for the style; 4 gives the full
// name. A missing style or full name becomes an empty string, but without a family there is no
// result at all.
TEST(FaceInfo, FamilyAndStyle) {
  struct Case {
    const char* name;
    std::vector<NameEntry> names;
    // Bit 0 is bold and bit 1 italic, so 3 sets both flags and 2 sets italic alone. The style text
    // is not needed: the family-only case has none, yet is bold and italic.
    uint16_t mac_style;
    std::optional<font::FaceInfo> expect;
  };
  const std::vector<Case> cases = {
      {"typographic family first",
       {win(1, u"Fam"), win(2, u"Bold"), win(4, u"Fam Bold"), win(16, u"Typo"), win(17, u"Heavy")},
       1,
       font::FaceInfo{"Typo", "Heavy", "Fam Bold", true, false}},
      {"family only", {win(1, u"Fam")}, 3, font::FaceInfo{"Fam", "", "", true, true}},
      {"subfamily 2 when 17 is missing",
       {win(1, u"Fam"), win(2, u"İtalik")},
       2,
       font::FaceInfo{"Fam", "İtalik", "", false, true}},
      {"no family name", {win(2, u"Regular"), win(4, u"X")}, 0, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(font::face_info(named_face(c.names, c.mac_style), 0), c.expect) << c.name;
  }
}

// The records here share name ID 1, so platform and language decide. The order is Windows US
// English, Windows in another language, Unicode, Macintosh, and equal rank keeps the earlier
// record. A string that cannot be decoded drops its record and the next rank is used.
TEST(FaceInfo, NamePriority) {
  struct Case {
    const char* name;
    std::vector<NameEntry> names;
    std::optional<std::string> family;
  };
  const NameEntry mac = {1, 0, 0, 1, latin1("Mac\xE9")};
  const NameEntry uni = {0, 3, 0, 1, utf16be(u"Uni")};
  const std::vector<Case> cases = {
      {"Windows US English over Macintosh", {mac, win(1, u"Win")}, "Win"},
      {"Macintosh as Latin-1", {mac}, "Mac\u00E9"},
      {"Unicode over Macintosh", {mac, uni}, "Uni"},
      {"Windows other language over Unicode", {uni, win(1, u"Tr", 0x041F)}, "Tr"},
      {"0x0409 wins after 0x041F", {win(1, u"Tr", 0x041F), win(1, u"En")}, "En"},
      {"0x0409 wins before 0x041F", {win(1, u"En"), win(1, u"Tr", 0x041F)}, "En"},
      {"two other languages: the first", {win(1, u"Tr", 0x041F), win(1, u"De", 0x0407)}, "Tr"},
      {"odd-length Windows string ignored", {mac, {3, 1, 0x409, 1, {0, 'W', 0}}}, "Mac\u00E9"},
      {"unpaired surrogate ignored", {uni, {3, 1, 0x409, 1, {0xD8, 0x00, 0, 'x'}}}, "Uni"},
      {"other platform ignored", {{2, 0, 0, 1, latin1("ISO")}}, std::nullopt},
      {"supplementary characters", {win(1, u"A\U0001D400")}, "A\U0001D400"},
  };
  for (const auto& c : cases) {
    const auto info = font::face_info(named_face(c.names), 0);
    EXPECT_EQ(info ? std::optional<std::string>(info->family) : std::nullopt, c.family) << c.name;
  }
}

TEST(FaceInfo, NameRecordsOutsideTheData) {
  // A record whose string runs past the data is not a candidate.
  Bytes name = name_table({win(1, u"Good"), win(1, u"Late", 0x0409)});
  // After the 6-byte header and one 12-byte record, the offset field is 10 bytes into the second
  // record, at byte 28.
  put16_at(name, 6 + 12 + 10, 0x7000); // second record's string offset
  const Bytes f = build({.extra = {{"name", name}}});
  EXPECT_EQ(font::face_info(f, 0)->family, "Good");
  // A record count beyond the table.
  Bytes many = name_table({win(1, u"Only")});
  // Bytes 2 and 3 hold the record count. The table has no room for 65535 records, yet the real one
  // must still be found.
  put16_at(many, 2, 0xFFFF);
  EXPECT_EQ(font::face_info(build({.extra = {{"name", many}}}), 0)->family, "Only");
}

TEST(FaceInfo, Refusals) {
  const std::vector<NameEntry> names = {win(1, u"Fam")};
  const Bytes good = named_face(names);
  Bytes otto = named_face(names);
  otto[0] = 'O', otto[1] = 'T', otto[2] = 'T', otto[3] = 'O';
  Bytes no_tables = named_face(names);
  no_tables[4] = no_tables[5] = 0;
  struct Case {
    const char* name;
    Bytes data;
    uint32_t index;
  };
  // The truncated file has 40 bytes: the 12-byte header, one 16-byte record and part of the
  // second, so the directory itself is cut.
  const std::vector<Case> cases = {
      {"CFF face", otto, 0},
      {"no name table", build({}), 0},
      {"no glyf", build({.extra = {{"name", name_table(names)}}, .drop = {"glyf"}}), 0},
      {"no head", build({.extra = {{"name", name_table(names)}}, .drop = {"head"}}), 0},
      {"no tables", no_tables, 0},
      {"index 1 of a plain font", named_face(names), 1},
      {"index 2 of two faces", collection({named_face(names), named_face(names)}), 2},
      {"truncated directory", Bytes(good.begin(), good.begin() + 40), 0},
  };
  for (const auto& c : cases)
    EXPECT_FALSE(font::face_info(c.data, c.index)) << c.name;
  const Bytes ttc = collection({named_face({win(1, u"Bir")}), named_face({win(1, u"İki")}, 2)});
  EXPECT_EQ(font::face_info(ttc, 1), (font::FaceInfo{"İki", "", "", false, true}));
}

// A character is covered when it maps to a nonzero glyph. 'a' is 0x61 with delta -0x61, which
// gives glyph 0, so it is not covered. An empty list still needs a usable cmap to count as
// covered.
TEST(FaceCovers, Cases) {
  const Bytes with_cmap =
      build({.cmap = {{3, 1, cmap_format4({{0x41, 0x5A, 1}, {0x61, 0x61, -0x61}})}}});
  const Bytes ttc = collection({build({}), with_cmap});
  struct Case {
    const char* name;
    const Bytes* data;
    uint32_t index;
    std::u32string chars;
    bool expect;
  };
  const std::vector<Case> cases = {
      {"empty list, usable cmap", &with_cmap, 0, U"", true},
      {"all mapped", &with_cmap, 0, U"AZQ", true},
      {"one unmapped", &with_cmap, 0, U"AB1", false},
      {"mapped to glyph 0", &with_cmap, 0, U"Aa", false},
      {"face 1 of a collection", &ttc, 1, U"K", true},
      {"face 0 without cmap, empty list", &ttc, 0, U"", false},
      {"missing face", &ttc, 2, U"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(font::face_covers(*c.data, c.index, c.chars), c.expect) << c.name;
  }
}

// No bounds check: at + 4 must not exceed the size of b.
uint32_t be32(const Bytes& b, std::size_t at) {
  return (uint32_t{b[at]} << 24) | (uint32_t{b[at + 1]} << 16) | (uint32_t{b[at + 2]} << 8) |
         b[at + 3];
}

// A plain file comes back byte for byte and has no face but index 0. Font::parse_index differs
// here and ignores the index of a plain font.
TEST(ExtractFace, PlainFile) {
  const Bytes plain = build({});
  EXPECT_EQ(font::extract_face(plain, 0), plain);
  EXPECT_FALSE(font::extract_face(plain, 1));
}

TEST(ExtractFace, FaceOfCollection) {
  const Bytes a = build({.units_per_em = 1000});
  // Face 1 stores head after glyf, with tables of odd lengths.
  const auto [glyf, loca] = glyf_loca({simple_glyph({{{0, 0}, {5, 5}, {9, 0}}})});
  const Bytes b = sfnt({{"glyf", glyf},
                        {"maxp", maxp_table(1)},
                        {"zzz ", {1, 2, 3}},
                        {"head", head_table(2048)},
                        {"hhea", hhea_table(1, 2, 3, 1)},
                        {"loca", loca},
                        {"hmtx", hmtx_table({777})}},
                       0x74727565);
  const Bytes ttc = collection({a, b});
  const auto out = font::extract_face(ttc, 1);
  ASSERT_TRUE(out);
  EXPECT_EQ(be32(*out, 0), 0x74727565u);
  // The table count is the upper half of the word at byte 4. The check is fatal because the loop
  // below reads seven records.
  ASSERT_EQ(be32(*out, 4) >> 16, 7u);
  const char* order[] = {"glyf", "maxp", "zzz ", "head", "hhea", "loca", "hmtx"};
  // Face offsets follow the 12-byte collection header, 4 bytes apiece, so face 1's is at 16.
  const uint32_t ttc_face = be32(ttc, 16);
  for (std::size_t i = 0; i < 7; ++i) {
    const std::size_t rec = 12 + 16 * i;
    // Records keep the order of the source directory and are not sorted by tag.
    EXPECT_EQ(be32(*out, rec), be32(Bytes(order[i], order[i] + 4), 0)) << i;
    EXPECT_EQ(be32(*out, rec + 4), 0u);
    const uint32_t off = be32(*out, rec + 8);
    const uint32_t len = be32(*out, rec + 12);
    EXPECT_EQ(off % 4, 0u);
    // The bytes equal the source table's.
    const std::size_t src_rec = ttc_face + 12 + 16 * i;
    // Source offsets count from the start of the collection, so ttc_face helps to find the record
    // but is not added to find the bytes.
    const uint32_t src_off = be32(ttc, src_rec + 8);
    ASSERT_EQ(len, be32(ttc, src_rec + 12));
    EXPECT_TRUE(std::equal(out->begin() + off, out->begin() + off + len, ttc.begin() + src_off));
  }
  auto f = font::Font::parse(*out);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->units_per_em, 2048);
  EXPECT_EQ(f->advance(0), 777);
  EXPECT_EQ(f->outline(0)->points.at(1).x, 5);
}

// Damage is judged per face: after the cut face 1 fails, while face 0, whose tables lie earlier,
// still extracts. The last input declares one face but ends after its 12-byte header, leaving no
// offset to read.
TEST(ExtractFace, Refusals) {
  const Bytes a = build({});
  Bytes cut = collection({a, a});
  cut.resize(cut.size() - 40); // face 1's last table runs past the end
  Bytes otto = a;
  otto[0] = 'O', otto[1] = 'T', otto[2] = 'T', otto[3] = 'O';
  EXPECT_FALSE(font::extract_face(cut, 1));
  EXPECT_TRUE(font::extract_face(cut, 0));
  EXPECT_FALSE(font::extract_face(collection({otto}), 0));
  EXPECT_FALSE(font::extract_face(collection({a}), 1));
  EXPECT_FALSE(font::extract_face(Bytes{'t', 't', 'c', 'f', 0, 1, 0, 0, 0, 0, 0, 1}, 0));
}

TEST(ExtractFace, RepeatedTablesCannotExhaustMemory) {
  // 65535 directory records that each name the whole 1 MiB file would ask
  // for 64 GiB of output; such a face is refused.
  Writer w;
  w.tag("ttcf").u32(0x00010000).u32(1).u32(16);
  w.u32(0x00010000).u16(0xFFFF).u16(0).u16(0).u16(0);
  const uint32_t size = 16 + 12 + 16 * 0xFFFF;
  // Different tags keep the records from being duplicates, and the range from 0 to size is valid
  // for a single table. It is the sum that is too large.
  for (uint32_t i = 0; i < 0xFFFF; ++i)
    w.u32(i).u32(0).u32(0).u32(size);
  // If the real size differed, the face could be refused for a range past the end instead of for
  // its total.
  ASSERT_EQ(w.b.size(), size);
  EXPECT_FALSE(font::extract_face(w.b, 0));
}

} // namespace
