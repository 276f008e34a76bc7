// Font embedding: the subset tag, the five objects with their keys, the
// widths in 1000-unit glyph space, the fallback to the whole file and the
// ToUnicode CMap. fontTools and poppler read the embedded programs in the
// peer tests.
#include <gtest/gtest.h>

#include "snapshot/tests/test_files.h"
#include "udf-pdf/font_embed.h"
#include "udf-pdf/tests/pdf_test_util.h"

namespace {

using namespace udf_pdf::font_embed;

// Parses a face on first use and keeps it in a function-local static map, so later tests reuse it.
// Adding a face does not move the entries already in a std::map, so references handed out earlier
// stay valid.
const font::Font& face_of(const std::string& file) {
  static std::map<std::string, font::Font> faces;
  auto it = faces.find(file);
  if (it == faces.end()) {
    auto f = font::Font::parse(snapshot::testing::read_all(snapshot::testing::kLiberation + file));
    it = faces.emplace(file, std::move(*f)).first;
  }
  return it->second;
}

// Embeds one font with 3 as its first object number and reads the finished bytes back as objects
// keyed by number. Object 1 is an empty dictionary that only gives finish its root, and number 2
// is left unused. The map is returned by value, so callers may index it with [], which yields an
// empty object for an absent number.
std::map<int, pdf_test::Object> embed(const font::Font& face, std::string_view family,
                                      std::vector<uint16_t> glyphs,
                                      std::vector<ToUnicodePair> pairs = {}) {
  udf_pdf::PdfWriter w;
  EXPECT_EQ(embed_font(w, 3, face, family, glyphs, pairs), 3);
  w.object(1, udf_pdf::Dict());
  return *pdf_test::read_objects(w.finish(1));
}

// The tag is pinned to a literal, so a change to the hash or to the letter mapping shows here. For
// 0xFFFFFFFF the first letter is V, as the remainder by 26 is 21; the low five bits alone, 31,
// would give F.
TEST(FontEmbed, SubsetTagIsStableAndAsDefined) {
  const std::vector<uint16_t> g = {36, 37, 38};
  EXPECT_EQ(subset_tag(subset_hash("Arial", g)), "BRPTXM");
  EXPECT_EQ(subset_tag(0), "AAAAAA");
  // The remainder of the whole shifted value, not of its low five bits.
  EXPECT_EQ(subset_tag(0xFFFFFFFFu)[0], static_cast<char>('A' + 0xFFFFFFFFu % 26));
  // Glyph order enters the hash: the same three glyphs in another order make another subset.
  const std::vector<uint16_t> reordered = {36, 38, 37};
  EXPECT_NE(subset_hash("Arial", g), subset_hash("Arial", reordered));
}

TEST(FontEmbed, FiveObjectsInOrderWithTheirKeys) {
  const font::Font& sans = face_of("LiberationSans-Regular.ttf");
  ASSERT_EQ(sans.units_per_em, 2048);
  ASSERT_EQ(*sans.advance(68), 1139); // "a"
  auto o = embed(sans, "Arial", {36, 37, 38}, {{36, U'A'}, {37, U'B'}});
  // Object 1 from the helper plus the font's own 3 to 7.
  ASSERT_EQ(o.size(), 6u);
  EXPECT_EQ(o[3].dict, "<< /Type /Font /Subtype /Type0 /BaseFont /BRPTXM+Arial /Encoding "
                       "/Identity-H /DescendantFonts [4 0 R] /ToUnicode 7 0 R >>");
  // The expected width goes through the writer's own number formatting, so the comparison below is
  // about the value and not its spelling.
  const std::string w36 = [&] {
    std::string s;
    udf_pdf::append_real(s, static_cast<float>(*sans.advance(36)) * (1000.0f / 2048.0f));
    return s;
  }();
  EXPECT_EQ(o[4].dict.substr(0, o[4].dict.find("/W ")),
            "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /BRPTXM+Arial /CIDSystemInfo << "
            "/Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor 5 0 R "
            "/CIDToGIDMap /Identity /DW 0 ");
  // The 12 counts the fixed characters around the width: eight in "/W [36 [" and four in "] 37".
  // Glyph 37 opens an entry of its own although it directly follows 36.
  EXPECT_EQ(o[4].dict.substr(o[4].dict.find("/W "), 12 + w36.size()), "/W [36 [" + w36 + "] 37");
  // Searching backwards from position 0 makes this a prefix test, which leaves the ascent and
  // descent values unpinned.
  EXPECT_EQ(o[5].dict.rfind("<< /Type /FontDescriptor /FontName /BRPTXM+Arial /Flags 2 "
                            "/FontBBox [-200 -200 1100 1000] /ItalicAngle 0 /Ascent ",
                            0),
            0u)
      << o[5].dict;
  EXPECT_NE(o[5].dict.find("/CapHeight 700 /StemV 80 /FontFile2 6 0 R >>"), std::string::npos);
  EXPECT_NE(o[6].dict.find("/Filter /FlateDecode /Length1 "), std::string::npos);
  const auto program = pdf_test::inflate(o[6].data);
  ASSERT_TRUE(program);
  EXPECT_LT(program->size(), sans.data.size() / 4) << "a subset, not the whole file";
  // Length1 is the size before compression, so it must equal the inflated program. The closing
  // brackets in the pattern keep a longer number from matching.
  EXPECT_NE(o[6].dict.find("/Length1 " + std::to_string(program->size()) + " >>"),
            std::string::npos);
  EXPECT_EQ(o[7].dict,
            "<< /Length " + std::to_string(o[7].data.size()) + " /Filter /FlateDecode >>");
}

TEST(FontEmbed, WidthsAreUnroundedProductsOfTheScale) {
  const font::Font& sans = face_of("LiberationSans-Regular.ttf");
  auto o = embed(sans, "Arial", {68, 0, 60000});
  // 1139 × (1000 / 2048) = 556.15234375, written in the shortest form that
  // reads back as that float; glyph 0 has its entry too; an id beyond the
  // face takes the last advance or 0, never a missing entry.
  EXPECT_NE(o[4].dict.find("/W [68 [556.15234] 0 ["), std::string::npos) << o[4].dict;
  EXPECT_EQ(std::strtof("556.15234", nullptr), 556.15234375f);
  // Only the presence of the entry is checked, not its width.
  EXPECT_NE(o[4].dict.find("60000 ["), std::string::npos);
  EXPECT_NE(embed(sans, "Arial", {})[4].dict.find("/W []"), std::string::npos);
}

TEST(FontEmbed, ItalicAndBoldFlags) {
  auto italic = embed(face_of("LiberationSerif-Italic.ttf"), "Times New Roman", {36});
  // 66 is the 2 of an upright face plus 64, the PDF italic flag.
  EXPECT_NE(italic[5].dict.find("/Flags 66 "), std::string::npos);
  EXPECT_NE(italic[5].dict.find("/ItalicAngle -12 "), std::string::npos);
  // A space cannot stand in a PDF name, so it is written as #20; the plain space at the end of the
  // pattern marks where the name stops.
  EXPECT_NE(italic[3].dict.find("+Times#20New#20Roman "), std::string::npos);
  auto bold = embed(face_of("LiberationSans-Bold.ttf"), "Arial", {36});
  // Bold sets no flag of its own.
  EXPECT_NE(bold[5].dict.find("/Flags 2 "), std::string::npos);
  EXPECT_NE(bold[5].dict.find("/ItalicAngle 0 "), std::string::npos);
}

TEST(FontEmbed, AFaceThatCannotBeSubsetIsEmbeddedWholeUnderItsFamily) {
  // A face without glyf: parses (its tables are read lazily) but cannot
  // be subset.
  font::Font broken = face_of("LiberationSans-Regular.ttf");
  // The face was copied above, so the cached one keeps its table. Only the table entry goes, and
  // Length1 is compared with the size of the copy's data.
  broken.tables.erase(font::tag("glyf"));
  auto o = embed(broken, "Arial", {36});
  EXPECT_NE(o[3].dict.find("/BaseFont /Arial "), std::string::npos) << o[3].dict;
  EXPECT_NE(o[5].dict.find("/FontName /Arial "), std::string::npos);
  EXPECT_NE(o[6].dict.find("/Length1 " + std::to_string(broken.data.size()) + " >>"),
            std::string::npos);
}

TEST(FontEmbed, LongFamiliesAreCutToANameAtACharacterBoundary) {
  std::string family;
  for (int i = 0; i < 100; ++i) {
    // Two bytes in UTF-8, so the family comes to 200 bytes.
    family += "ş";
  }
  auto o = embed(face_of("LiberationSans-Regular.ttf"), family, {36});
  const std::string& d = o[3].dict;
  // 11 is the length of "/BaseFont /", so the name starts just after its slash and runs to the
  // next space. Each non-ASCII byte is written as # and two hex digits, hence six characters for
  // one letter.
  const std::size_t at = d.find("/BaseFont /") + 11;
  const std::string name = d.substr(at, d.find(' ', at) - at);
  // Six letters, "+", then 60 of the two-byte letters: 127 bytes at most.
  EXPECT_EQ(name.size(), 7u + 60u * 6u) << name;
}

TEST(FontEmbed, CMapBlocksAndUtf16Destinations) {
  const std::string head = "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                           "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> "
                           "def\n/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
                           "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
  const std::string tail = "endcmap\nCMapResource findresource pop\nend\nend\n";
  EXPECT_EQ(to_unicode_cmap({}), head + tail);
  // Glyph 291 is 0x0123. U+1F600 lies beyond 16 bits, so its destination is the surrogate pair
  // D83D DE00.
  const std::vector<ToUnicodePair> two = {{36, U'A'}, {291, U'\U0001F600'}};
  EXPECT_EQ(to_unicode_cmap(two),
            head + "2 beginbfchar\n<0024> <0041>\n<0123> <D83DDE00>\nendbfchar\n" + tail);
  // A bfchar block holds at most 100 pairs, so 101 pairs must open a second block with one.
  for (const auto& [n, blocks] : std::vector<std::pair<std::size_t, std::string>>{
           {100, "100"}, {101, "100,1"}, {250, "100,100,50"}}) {
    std::vector<ToUnicodePair> pairs;
    for (std::size_t i = 0; i < n; ++i) {
      pairs.emplace_back(static_cast<uint16_t>(i), U'a');
    }
    const std::string cmap = to_unicode_cmap(pairs);
    std::string seen;
    for (std::size_t at = cmap.find(" beginbfchar"); at != std::string::npos;
         at = cmap.find(" beginbfchar", at + 1)) {
      // The count stands between the start of the line and the operator; the counts are joined by
      // commas to compare with the expected list.
      const std::size_t line = cmap.rfind('\n', at) + 1;
      seen += (seen.empty() ? "" : ",") + cmap.substr(line, at - line);
    }
    EXPECT_EQ(seen, blocks) << n;
  }
}

} // namespace
