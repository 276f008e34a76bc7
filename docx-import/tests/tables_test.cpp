// Pure tables of the Word import: emoji removal and its range table, table
// grid widths and their texts, and page media matching.
#include <gtest/gtest.h>

#include <string>

#include "base/utf.h"
#include "docx-import/emoji.h"
#include "docx-import/grid.h"
#include "docx-import/media.h"

namespace docx_import {
namespace {

// Cases are written in UTF-32 so that each escape is one code point; the functions under test work
// on UTF-8, so input and expected text both pass through here.
std::string u8(std::u32string_view s) {
  return base::encode_utf8(s);
}

TEST(Emoji, RangeTable) {
  const auto& r = emoji::EMOJI_RANGES;
  for (std::size_t i = 0; i < r.size(); ++i) {
    EXPECT_LE(r[i].first, r[i].last);
    if (i > 0) {
      // The + 1 demands at least one uncovered code point between neighbours: a range ending at
      // 0x2199 followed by one starting at 0x219A would fail and has to be written as a single
      // range.
      EXPECT_GT(r[i].first, r[i - 1].last + 1) << "ranges are merged and sorted";
    }
  }
  const uint32_t head[][2] = {{0xA9, 0xA9},     {0xAE, 0xAE},     {0x203C, 0x203C},
                              {0x2049, 0x2049}, {0x2122, 0x2122}, {0x2139, 0x2139},
                              {0x2194, 0x2199}};
  for (std::size_t i = 0; i < std::size(head); ++i) {
    EXPECT_EQ(r[i].first, head[i][0]);
    EXPECT_EQ(r[i].last, head[i][1]);
  }
  // In a sorted table the search from the back stops at the highest range that ends below 0x10000,
  // so this pins the last entry of the Basic Multilingual Plane.
  const auto last_bmp = std::find_if(r.rbegin(), r.rend(), [](auto x) { return x.last < 0x10000; });
  EXPECT_EQ(last_bmp->last, 0x3299u);
  EXPECT_EQ(r.back().first, 0x1FC00u);
  EXPECT_EQ(r.back().last, 0x1FFFDu);
  // Regional indicators, skin tones and keycap bases stay out of the table.
  for (char32_t c : {U'\U0001F1E6', U'\U0001F3FB', U'\U0001F3FF', U'#', U'1'}) {
    EXPECT_FALSE(emoji::is_pictographic(c)) << static_cast<uint32_t>(c);
  }
  EXPECT_TRUE(emoji::is_pictographic(U'\U0001FAE9'));  // an emoji new in Unicode 16.0
  EXPECT_FALSE(emoji::is_pictographic(U'\U0001F8B2')); // an arrow assigned in 16.0, no emoji
}

TEST(Emoji, Removal) {
  struct Case {
    std::u32string in;
    std::u32string out;
    // Counts removed emoji, not code points. A flag pair or a joined sequence is 1, and three
    // regional indicators are 2: one pair and one left over. A lone skin tone or a stray selector
    // is dropped with count 0, so a text can change while the count stays 0.
    std::size_t count;
  };
  // The base character may outlive its emoji: a keycap leaves its digit and U+00A9 with U+FE0F
  // leaves the sign, yet both count 1. With U+FE0E the keycap mark still goes, but nothing is
  // counted. A joiner between plain letters is kept.
  const Case cases[] = {
      {U"", U"", 0},
      {U"Çağrı ığdır ŞÖÜ 123 !?", U"Çağrı ığdır ŞÖÜ 123 !?", 0},
      {U"1\uFE0F", U"1", 0},
      {U"1\uFE0F\u20E3", U"1", 1},
      {U"1\u20E3", U"1", 1},
      {U"1\uFE0E\u20E3", U"1", 0},
      {U"\u00A9", U"\u00A9", 0},
      {U"\u00A9\uFE0F", U"\u00A9", 1},
      {U"\u2122\uFE0F", U"\u2122", 1},
      {U"\u00A9\u200D\U0001F600", U"\u00A9", 1},
      {U"\u2194", U"\u2194", 0},
      {U"\u2194\uFE0F", U"", 1},
      {U"\u231A", U"\u231A", 0},
      {U"\u2600", U"\u2600", 0},
      {U"\u2600\uFE0E", U"\u2600", 0},
      {U"\U0001F600", U"", 1},
      {U"\U0001F44D\U0001F3FD", U"", 1},
      {U"\u270B\U0001F3FD", U"", 1},
      {U"\u2764\uFE0F\u200D\U0001F525", U"", 1},
      {U"\U0001F1F9\U0001F1F7", U"", 1},
      {U"\U0001F1F9\U0001F1F7\U0001F1FA", U"", 2},
      {U"\U0001F3F4\U000E0067\U000E0062\U000E0065\U000E006E\U000E0067\U000E007F", U"", 1},
      {U"\U0001F3FD", U"", 0},
      {U"a\u20E3", U"a", 0},
      {U"a\uFE0F", U"a", 0},
      {U"a\u200Db", U"a\u200Db", 0},
      {U"a\U0001F600b", U"ab", 1},
      // A symbol of the Basic Multilingual Plane without an emoji selector stays.
      {U"Dava 👍 kabul ✅ edildi 🇹🇷 ✅\uFE0F.", U"Dava  kabul ✅ edildi  .", 3},
  };
  for (const Case& c : cases) {
    // The input needs a name because view takes it again after stripping, and unchanged text is
    // not copied into the result.
    const std::string in = u8(c.in);
    const emoji::Stripped s = emoji::strip_emoji(in);
    EXPECT_EQ(std::string(s.view(in)), u8(c.out)) << in;
    EXPECT_EQ(s.count, c.count) << in;
  }
  const std::string clean = "Sayın Mahkeme Başkanlığı'na";
  EXPECT_FALSE(emoji::strip_emoji(clean).changed); // handed back, not copied
}

// The text "-" means that the cell has no cellSpan attribute at all, which is a different case
// from "", an attribute that is present but empty.
udf_model::TableCell cell(std::string_view span) {
  udf_model::TableCell c;
  if (span != "-") {
    c.attrs.emplace("cellSpan", std::string(span));
  }
  return c;
}

TEST(Grid, SpansAndColumnCount) {
  struct Span {
    std::string_view attr;
    uint64_t span;
  };
  // A missing, malformed or zero span reads as 1, so a cell takes up at least one column. The
  // 21-digit text is too large for 64 bits and also falls back to 1, while a leading plus is
  // accepted.
  for (const Span& s :
       {Span{"-", 1}, Span{"", 1}, Span{"+", 1}, Span{"-2", 1}, Span{"x", 1}, Span{"2x", 1},
        Span{"123456789012345678901", 1}, Span{"+3", 3}, Span{"0", 1}, Span{"63", 63}}) {
    EXPECT_EQ(cell_span(cell(s.attr)), s.span) << s.attr;
  }
  const auto rows = [](std::initializer_list<std::initializer_list<std::string_view>> spans) {
    std::vector<udf_model::TableRow> out;
    for (auto r : spans) {
      udf_model::TableRow row;
      for (auto s : r) {
        row.cells.push_back(cell(s));
      }
      out.push_back(row);
    }
    return out;
  };
  // The count is the largest sum of spans in a row: here the rows give 2, 3 and 1. In the next
  // check 2 + 2 = 4 beats three single cells.
  EXPECT_EQ(table_column_count(rows({{"-", "-"}, {"-", "-", "-"}, {"-"}})), 3u);
  EXPECT_EQ(table_column_count(rows({{"2", "2"}, {"-", "-", "-"}})), 4u);
  // Without rows, or with a row that has no cells, the answer is 1 and not 0.
  EXPECT_EQ(table_column_count(rows({})), 1u);
  EXPECT_EQ(table_column_count(rows({{}})), 1u);
}

TEST(Grid, RowWidthsAndTexts) {
  const float grid[] = {100, 200, 300};
  const std::vector<udf_model::TableCell> a = {cell("2"), cell("-")};
  // The first cell covers columns 0 and 1, 100 + 200 = 300; the second starts at column 2 and gets
  // its 300.
  EXPECT_EQ(row_cell_widths(a, grid), (std::vector<float>{300, 300}));
  const std::vector<udf_model::TableCell> b = {cell("-"), cell("-"), cell("-"), cell("2")};
  // Three cells use up the grid, so the fourth starts past its end and gets its span, 2, as its
  // width. With an empty grid, as in the next check, all widths are spans.
  EXPECT_EQ(row_cell_widths(b, grid), (std::vector<float>{100, 200, 300, 2}));
  const std::vector<udf_model::TableCell> c = {cell("-"), cell("3")};
  EXPECT_EQ(row_cell_widths(c, {}), (std::vector<float>{1, 3}));
  // A hostile span costs no loop over its columns.
  const std::vector<udf_model::TableCell> huge = {cell("18446744073709551615")};
  // The grid totals 600 and the span is 2^64 - 1, about 1.8e19, so a result above 1e18 proves that
  // columns beyond the grid still count and that the sum does not wrap.
  EXPECT_GT(row_cell_widths(huge, grid)[0], 1e18f);

  struct Text {
    float w;
    std::string_view text;
  };
  // Values round to two decimals, and a fraction that rounds to zero is dropped whole: 99.996
  // becomes "100", while 2.5 keeps both digits as "2.50".
  for (const Text& t : {Text{4536, "4536"}, Text{1.0f, "1"}, Text{99.996f, "100"},
                        Text{0.004f, "0"}, Text{2.5f, "2.50"}, Text{12.345678f, "12.35"},
                        Text{1440.004f, "1440"}, Text{1440.5f, "1440.50"}, Text{144.0f, "144"},
                        Text{143.999f, "144"}, Text{78.740158f, "78.74"}, Text{-3.0f, "-3"}}) {
    EXPECT_EQ(format_pt(t.w), t.text) << t.w;
  }
  const float list[] = {1.0f, 2.5f, 3.0f};
  EXPECT_EQ(width_texts(list), (std::vector<std::string>{"1", "2.50", "3"}));
}

TEST(Media, CandidatesAndNearestCode) {
  const auto all = media_candidates(595.28, 841.89);
  // ASSERT stops the test here, since front and back below need a list that is not empty.
  ASSERT_EQ(all.size(), 6u);
  EXPECT_EQ(all.front().code, 1);
  EXPECT_EQ(all.front().short_side, static_cast<double>(595.28f)); // the 32-bit value widened
  EXPECT_EQ(all.back().code, 6);
  struct Page {
    double w_twips, h_twips;
    uint8_t code;
  };
  // Small shifts matter near a boundary: 5700 x 10900 gives 2, but 5660 x 10860, only 2 pt less on
  // each side, gives 0.
  for (const Page& p :
       {Page{11906, 16838, 1}, Page{16838, 11906, 1}, Page{12240, 15840, 3}, Page{12240, 20160, 5},
        Page{10440, 15120, 6}, Page{5940, 13680, 8}, Page{6236, 12472, 9}, Page{9184, 12983, 7},
        Page{6800, 10200, 2}, Page{5700, 10900, 2}, Page{5660, 10860, 0}, Page{12240, 20000, 5},
        Page{6240, 12480, 9}, Page{6400, 12600, 2}}) {
    // A twip is a twentieth of a point: 11906 x 16838 becomes 595.3 x 841.9, close to A4 but not
    // equal, hence a nearest match. The shorter side goes first, so a landscape page gets the same
    // code as its portrait form.
    const double w = p.w_twips / 20;
    const double h = p.h_twips / 20;
    EXPECT_EQ(nearest_media_code(std::min(w, h), std::max(w, h)), p.code)
        << p.w_twips << " x " << p.h_twips;
  }
  // Exactly between A4 (1) and Letter (3) by the distance measure: the lower code.
  const double a4s = 595.28f, a4l = 841.89f;
  // The midpoint is 603.64 x 816.945, which is 8.36 and 24.945 away from both formats, so an equal
  // distance must not displace the lower code.
  const double mid_s = (a4s + 612) / 2, mid_l = (a4l + 792) / 2;
  EXPECT_EQ(nearest_media_code(mid_s, mid_l), 1);
}

// The prefix is bound to a placeholder URI, so the reader has to recognise the elements without
// the real namespace.
std::string with_sect(std::string_view sect) {
  return R"(<w:document xmlns:w="urn:w"><w:body><w:p/><w:sectPr>)" + std::string(sect) +
         "</w:sectPr></w:body></w:document>";
}

TEST(Media, PageFormatFromSections) {
  const udf_model::PageFormat blank = read_page_format(with_sect(""));
  EXPECT_EQ(blank, udf_model::PageFormat{});
  EXPECT_EQ(blank.left_margin, 42.52);

  const auto land = read_page_format(with_sect(R"(<w:pgSz w:w="16838" w:h="11906"/>
      <w:pgMar w:top="1440" w:bottom="720" w:left="1800" w:right="1080" w:header="700"/>)"));
  EXPECT_EQ(land.media_size, 1);
  EXPECT_EQ(land.orientation, 0);
  // On a landscape page the margins turn with the sheet: top 1440 / 20 = 72 becomes left, bottom
  // 36 becomes right, right 54 becomes top and left 90 becomes bottom.
  EXPECT_EQ(land.left_margin, 72);
  EXPECT_EQ(land.right_margin, 36);
  EXPECT_EQ(land.top_margin, 54);
  EXPECT_EQ(land.bottom_margin, 90);
  EXPECT_EQ(land.header_offset, 35);
  // No footer distance is given, so the default of 20 stays.
  EXPECT_EQ(land.footer_offset, 20);

  // No "bottom": default margins, but the offsets apply since pgSz is usable.
  const auto partial = read_page_format(with_sect(R"(<w:pgSz w:w="12240" w:h="15840"/>
      <w:pgMar w:top="1440" w:left="1800" w:right="1080" w:header="720" w:footer="360"/>)"));
  EXPECT_EQ(partial.media_size, 3);
  EXPECT_EQ(partial.top_margin, 42.52);
  EXPECT_EQ(partial.header_offset, 36);
  EXPECT_EQ(partial.footer_offset, 18);

  // The last pgMar without "header" clears an earlier header offset.
  const auto later = read_page_format(with_sect(R"(<w:pgSz w:w="11906" w:h="16838"/>
      <w:pgMar w:top="1" w:bottom="1" w:left="1" w:right="1" w:header="100"/>
      <w:pgMar w:top="20" w:bottom="20" w:left="20" w:right="20"/>)"));
  EXPECT_EQ(later.header_offset, 20);
  // The last pgMar wins for margins too: 20 / 20 = 1, where the first would have given 0.05.
  EXPECT_EQ(later.left_margin, 1);

  // A size that parses but is not usable keeps code 1 portrait; margins apply.
  for (std::string_view size : {R"(w:w="0" w:h="100")", R"(w:w="-5" w:h="100")",
                                R"(w:w="1e400" w:h="100")", R"(w:w="x" w:h="100")"}) {
    const auto f = read_page_format(with_sect(R"(<w:pgSz )" + std::string(size) +
                                              R"(/><w:pgMar w:top="40" w:bottom="40"
                                                 w:left="40" w:right="40"/>)"));
    EXPECT_EQ(f.media_size, 1) << size;
    EXPECT_EQ(f.orientation, 1) << size;
    // The margins are 40 / 20 = 2 even though the page size was rejected.
    EXPECT_EQ(f.left_margin, 2) << size;
  }
  // Malformed XML after the section: what was found before the fault counts.
  const auto broken = read_page_format(R"(<w:d><w:pgSz w:w="12240" w:h="20160"/><w:x></w:y>)");
  // The size, 612 x 1008 pt, is read before the mismatched end tag and survives the error; it is
  // also found without an enclosing sectPr.
  EXPECT_EQ(broken.media_size, 5);
}

} // namespace
} // namespace docx_import
