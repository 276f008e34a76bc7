// Paragraph layout into blocks over the test fonts (Liberation Serif for
// Times New Roman: at 12 points a digit is 6 wide, a space 3): indents,
// markers, tab stops, wrapping with carried spaces, justification and the
// splitting of words wider than their line.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "base/utf.h"
#include "layout/paragraph.h"
#include "layout/tests/engine_fixtures.h"
#include "layout/tests/test_fonts.h"

namespace {

using udf_model::ParagraphStyle;

class ParagraphTest : public ::testing::Test {
protected:
  layout::Block lay(std::string_view text, ParagraphStyle ps, float left, float right,
                    bool in_cell = false, std::string_view number = "") {
    doc = udf_model::Document{};
    const udf_model::Paragraph p = layout_test::add_paragraph(doc, text, std::move(ps));
    chars = base::decode_utf8_lossy(doc.text);
    layout::Block block;
    layout::layout_paragraph_into(block, p, chars, fonts, left, right, {}, 0, number, in_cell);
    return block;
  }

  // The glyphs of all runs that come from the text, in order.
  static std::vector<layout::PlacedGlyph> text_glyphs(const layout::Block& b) {
    std::vector<layout::PlacedGlyph> out;
    for (const auto& r : b.runs) {
      for (const auto& g : r.glyphs) {
        if (g.offset != layout::kNoGlyphOffset) {
          out.push_back(g);
        }
      }
    }
    return out;
  }

  // Distinct baselines, top to bottom: one per line with glyphs.
  static std::vector<float> baselines(const layout::Block& b) {
    std::vector<float> out;
    for (const auto& l : b.leads) {
      out.push_back(l.baseline);
    }
    return out;
  }

  layout_test::TestFonts fonts;
  udf_model::Document doc;
  std::u32string chars;
};

TEST_F(ParagraphTest, EmptyParagraphIsOneLineWithCaretAndMarker) {
  ParagraphStyle ps;
  ps.bulleted = true;
  ps.left_indent = 30;
  const layout::Block b = lay("", ps, 100, 400);
  ASSERT_EQ(b.line_bottoms.size(), 1u);
  ASSERT_EQ(b.anchors.size(), 1u);
  EXPECT_EQ(b.anchors[0].offset, 0u);
  ASSERT_EQ(b.runs.size(), 1u); // the bullet
  const auto& bullet = b.runs[0].glyphs[0];
  EXPECT_EQ(bullet.offset, layout::kNoGlyphOffset);
  // The caret place is at the first-line start, one point after the marker.
  EXPECT_GE(b.anchors[0].x0, bullet.x + bullet.advance + 1.0f - 0.001f);
  EXPECT_EQ(b.anchors[0].x1, 400);
  EXPECT_EQ(b.height, b.line_bottoms[0]);
}

TEST_F(ParagraphTest, NegativeFirstLineIndentStopsAtThePageOrCellEdge) {
  ParagraphStyle ps;
  ps.first_line_indent = -500;
  EXPECT_FLOAT_EQ(text_glyphs(lay("Karar", ps, 56, 500))[0].x, 0.0f);
  EXPECT_FLOAT_EQ(text_glyphs(lay("Karar", ps, 56, 500, true))[0].x, 56.0f);
}

TEST_F(ParagraphTest, EndAndCentreTabStops) {
  struct Case {
    uint8_t kind;
    float first_x; // x of the first digit of "12345" (width 30)
  };
  for (const Case c : {Case{1, 270}, Case{4, 270}, Case{2, 285}, Case{0, 300}, Case{5, 300}}) {
    ParagraphStyle ps;
    ps.tabs = {{300.0f, c.kind, 0}};
    const auto g = text_glyphs(lay("\t12345", ps, 0, 500));
    ASSERT_EQ(g.size(), 5u);
    EXPECT_FLOAT_EQ(g[0].x, c.first_x) << int(c.kind);
    EXPECT_FLOAT_EQ(g[4].x + g[4].advance, c.first_x + 30) << int(c.kind);
  }
}

TEST_F(ParagraphTest, DefaultTabsEveryInchAndFiveForStopsBehind) {
  ParagraphStyle ps;
  ps.left_indent = 10;
  auto g = text_glyphs(lay("1\t2\t3", ps, 40, 500));
  ASSERT_EQ(g.size(), 3u);
  EXPECT_FLOAT_EQ(g[1].x, 50 + 72);
  EXPECT_FLOAT_EQ(g[2].x, 50 + 144);
  ps.tabs = {{2.0f, 0, 0}};
  g = text_glyphs(lay("1\t2", ps, 40, 500)); // "1" ends at 6, past the stop at 2
  EXPECT_FLOAT_EQ(g[1].x, 50 + 6 + 5);
}

TEST_F(ParagraphTest, TabStopsAreTakenInTheOrderTheFileListsThem) {
  // A tab goes to the first stop of the list that lies right of the cursor,
  // not to the nearest one: stops are kept unsorted, as stored.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* what;
    std::vector<float> stops;
    float x2, x3; // where "2" and "3" of "1\t2\t3" start
  };
  std::vector<float> many(20'000, 0.5f);
  many.push_back(400.0f);
  const Case cases[] = {
      {"sorted", {100, 200}, 100, 200},
      {"unsorted: the first right of the cursor", {200, 100}, 200, 205 + 6},
      {"a later stop behind an earlier one", {50, 20, 300, 60}, 50, 300},
      {"a NaN stop is never taken", {nan, 100, nan, 150}, 100, 150},
      {"repeated stops", {80, 80, 80, 90}, 80, 90},
      {"thousands of stops left of the cursor", many, 400, 400 + 6 + 5},
  };
  for (const Case& c : cases) {
    ParagraphStyle ps;
    for (const float x : c.stops) {
      ps.tabs.push_back({x, 0, 0});
    }
    const auto g = text_glyphs(lay("1\t2\t3", ps, 0, 500));
    ASSERT_EQ(g.size(), 3u) << c.what;
    EXPECT_FLOAT_EQ(g[1].x, c.x2) << c.what;
    EXPECT_FLOAT_EQ(g[2].x, c.x3) << c.what;
  }
}

TEST_F(ParagraphTest, CarriedSpacesAndTrailingAllowanceAtAWrap) {
  // "11111111" is 48 wide; the line holds it, three spaces of which one fits,
  // and the next word moves on.
  ParagraphStyle ps;
  ps.alignment = 3;
  const std::string text = "1111 1111   1111";
  const layout::Block b = lay(text, ps, 0, 56.5f);
  const auto g = text_glyphs(b);
  ASSERT_EQ(b.leads.size(), 2u);
  // First line 1111 + space + 1111 = 51; one space fits (54 < 56.499).
  // Justified with allowance 3: extra = 56.5 - 3 - 51 = 2.5 on one gap.
  EXPECT_FLOAT_EQ(g[4].x, 27 + 2.5f);
  // Second line starts two spaces right of the continuation start; its
  // lead offset is the second space (offset 10).
  EXPECT_FLOAT_EQ(g[8].x, 6.0f);
  EXPECT_EQ(b.leads[1].offset, 10u);
  EXPECT_EQ(b.leads[0].offset, layout::kNoOffset);
}

TEST_F(ParagraphTest, JustifiedLastLineAndSingleWordStayLeft) {
  ParagraphStyle ps;
  ps.alignment = 3;
  const auto g = text_glyphs(lay("111 111 111 1", ps, 0, 66));
  // Line 1: "111 111 111" (60, one space of allowance), line 2: "1" at 0.
  ASSERT_EQ(g.size(), 10u);
  EXPECT_FLOAT_EQ(g[9].x, 0.0f);
  EXPECT_FLOAT_EQ(g[3].x, 22.5f); // (66 - 3 - 60) / 2 per gap
}

TEST_F(ParagraphTest, LongWordBreaksAtItsBreakCharacters) {
  struct Case {
    const char* word;
    float right;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      // Breaks after "." and "-", before "("; "/" is no break.
      {"www.adalet.gov.tr/dosya", 70, {"www.adalet.", "gov.tr/dosya"}},
      // A number with digit groups is not broken at its "." separators.
      {"ab-1.234.567", 50, {"ab-", "1.234.567"}},
      // Too long even for a line of its own: broken where the line is full.
      {"1.234.567,89", 40, {"1.234.5", "67,89"}},
      {"abcdefghijklmnop", 40, {"abcdefg", "hijklmn", "op"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    const layout::Block b = lay(c.word, {}, 0, c.right);
    std::vector<std::string> lines;
    float baseline = -1;
    for (const auto& r : b.runs) {
      for (const auto& g : r.glyphs) {
        if (r.baseline != baseline) {
          lines.emplace_back();
          baseline = r.baseline;
        }
        lines.back() += base::encode_utf8(chars[r.stored_offset(g)]);
      }
    }
    EXPECT_EQ(lines, c.lines);
  }
}

TEST_F(ParagraphTest, ItemWiderThanACellMovesTheLineStartLeft) {
  // "W" at 12 points is wider than a 5-point cell: it ends at the limit but
  // never left of the cell's left edge.
  const auto g = text_glyphs(lay("W", {}, 100, 105, true));
  ASSERT_EQ(g.size(), 1u);
  EXPECT_FLOAT_EQ(g[0].x, 100.0f);
  const auto top = text_glyphs(lay("W", {}, 100, 105, false));
  EXPECT_FLOAT_EQ(top[0].x, 100.0f); // overflows to the right
}

TEST(LongWordBreakTest, FlagsPerItem) {
  struct Case {
    std::u32string word;
    std::string flags; // '1' where a break after the item is allowed
  };
  const Case cases[] = {
      {U"a.b", "010"}, {U"(ab)", "0001"}, {U"ab(c", "0100"},    {U"12.345,6x", "000000010"},
      {U"1-2", "010"}, {U"x1.5", "0010"}, {U"a\u20AC5", "100"}, {U"5\u00B0C", "010"},
      {U"a/b", "000"}, {U"1.a", "010"},
  };
  for (const Case& c : cases) {
    std::vector<layout::Item> items;
    for (char32_t ch : c.word) {
      layout::Item it;
      it.ch = ch;
      items.push_back(it);
    }
    const std::vector<bool> flags = layout::long_word_break_after(items);
    std::string got;
    for (bool f : flags) {
      got += f ? '1' : '0';
    }
    EXPECT_EQ(got, c.flags) << base::encode_utf8(c.word);
  }
}

} // namespace
