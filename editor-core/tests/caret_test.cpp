// Caret bounds of the regions, moves by character over typed markers and
// page breaks, word moves and selections, and the rectangular cell
// selection made by dragging across table rows.
#include <gtest/gtest.h>

#include "editor-core/testing/raw_state.h"
#include "editor-core/tests/text_doc.h"

namespace editor_core {
namespace {

using editor_test::DocBuilder;

// Without a header or footer there are no region bounds, and the caret is held back only by the
// last line feed: 2 in the three-character text "ab\n".
TEST(CaretBounds, PerRegion) {
  DocBuilder plain;
  plain.para("ab\n");
  Editor ed = plain.editor();
  EXPECT_FALSE(ed.region_caret_bounds());
  ed.move_doc_end(false);
  EXPECT_EQ(ed.head(), 2u) << "before the final line feed";

  DocBuilder b;
  b.header({"Head\n"}).para("Body\n").footer({"Foot\n"});
  Editor hf = b.editor();
  // Both ends of the bounds are caret places. "Head\n" fills 0 to 4, so the body runs from 5 to 9,
  // the place before its own line feed; a caret set at 0 or extended to 100 is pulled to these
  // ends.
  EXPECT_EQ(hf.body_caret_bounds(), (Range{5, 9}));
  hf.set_caret(0);
  EXPECT_EQ(hf.head(), 5u);
  hf.extend_to(100);
  EXPECT_EQ(hf.head(), 9u);
  // Only the region is switched; the caret stays where it was until the next set_caret clamps it.
  editor_testing::raw(hf).region_ = Region::Header;
  EXPECT_EQ(hf.region_caret_bounds(), (Range{0, 4}));
  hf.set_caret(5);
  EXPECT_EQ(hf.head(), 4u) << "the header's final line feed is no caret place";
  editor_testing::raw(hf).region_ = Region::Footer;
  EXPECT_EQ(hf.region_caret_bounds(), (Range{10, 14}));

  // Only the element goes, its text stays. The region still says Header but finds none, so there
  // are no bounds and clamping falls back to the text's length.
  editor_testing::raw(hf).doc_.elements.erase(
      editor_testing::raw(hf).doc_.elements.begin()); // the header is gone
  editor_testing::raw(hf).region_ = Region::Header;
  EXPECT_FALSE(hf.region_caret_bounds());
  EXPECT_EQ(hf.clamp_to_region(99), hf.text_len());
}

// Empty paragraphs at the ends of a header or footer (an Enter at the
// footer's start makes one) own their line feeds: they are caret places of
// that region, never of the body.
TEST(CaretBounds, EmptyParagraphsAtTheRegionEdges) {
  // The empty header paragraph sits at 5 and the empty footer paragraph at 11. The header
  // therefore ends at 5 and the footer begins at 11, which leaves 6 to 10 for the body.
  DocBuilder b;
  b.header({"Head\n", ""}).para("Body\n").footer({"", "Foot\n"});
  Editor ed = b.editor(); // Head\n \n Body\n \n Foot\n
  ed.set_caret(6);
  EXPECT_EQ(editor_test::consistency(ed), "");
  EXPECT_EQ(ed.body_caret_bounds(), (Range{6, 10}));
  editor_testing::raw(ed).region_ = Region::Header;
  EXPECT_EQ(ed.region_caret_bounds(), (Range{0, 5}));
  editor_testing::raw(ed).region_ = Region::Footer;
  EXPECT_EQ(ed.region_caret_bounds(), (Range{11, 16}));

  DocBuilder p;
  p.para("Body\n").footer({"Foot\n"});
  Editor enter = p.editor();
  // Enter at 5 puts a new line feed directly behind the body's. Back in the body, the end must
  // still be 4; otherwise the "x" would land in the footer's empty line.
  editor_testing::raw(enter).region_ = Region::Footer;
  enter.set_caret(5);
  enter.press_enter();
  editor_testing::raw(enter).region_ = Region::Body;
  enter.move_doc_end(false);
  EXPECT_EQ(enter.head(), 4u) << "the footer's new empty line is not the body's";
  enter.insert("x");
  EXPECT_EQ(editor_test::para_texts(enter), "Bodyx||Foot|");
  EXPECT_EQ(editor_test::consistency(enter), "");
}

// "Önce" ends at 4, and the marker "1.\t" covers 5 to 8. The caret does not rest inside a marker:
// moving left from 8 first selects it, with the anchor at 8 and the head at 5, so the second move
// is what leaves the paragraph.
TEST(CaretMoves, TypedMarkersAreOneStep) {
  DocBuilder b;
  b.para("Önce\n").para("1.\tBir\n").para("2.\tİki\n");
  Editor ed = b.editor();
  ed.set_caret(4); // end of "Önce"
  ed.move_right(false);
  EXPECT_EQ(ed.head(), 8u) << "over the line feed and the marker";
  ed.move_left(false);
  EXPECT_EQ(ed.head(), 5u) << "left of a marker selects it";
  EXPECT_EQ(ed.anchor(), 8u);
  ed.move_left(false);
  EXPECT_EQ(ed.head(), 4u) << "then to the end of the previous paragraph";
  EXPECT_EQ(ed.anchor(), 4u);

  // A click inside the marker selects it whole and returns true; a click in the text behind it
  // places a plain caret and returns false.
  EXPECT_TRUE(ed.click_caret(6));
  EXPECT_EQ(ed.head(), 5u);
  EXPECT_EQ(ed.anchor(), 8u);
  EXPECT_FALSE(ed.click_caret(9));
  EXPECT_EQ(ed.head(), 9u);
}

TEST(CaretMoves, WordsAndDocumentEnds) {
  struct Case {
    const char* text;
    Offset at;
    Offset left, right;
  };
  // An underscore ends a word, so from 7 the left stop is 4, behind it. Digits belong to the word:
  // "İstanbul2024" is twelve characters, and moving right also passes the space, to 13. At the
  // ends of the text the offset stays put.
  const Case cases[] = {
      {"foo_bar baz", 7, 4, 8},
      {"İstanbul2024 ve", 5, 0, 13},
      {"  ab  ", 6, 2, 6},
      {"", 0, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Editor::word_left_of(c.text, c.at), c.left) << c.text;
    EXPECT_EQ(Editor::word_right_of(c.text, c.at), c.right) << c.text;
  }
  DocBuilder b;
  b.para("bir iki\n");
  Editor ed = b.editor();
  ed.move_doc_end(false);
  // The true argument extends the selection, so the anchor stays at 7 while the head goes to 4.
  ed.move_word_left(true);
  EXPECT_EQ(ed.anchor(), 7u);
  EXPECT_EQ(ed.head(), 4u);
  ed.move_doc_start(false);
  EXPECT_EQ(ed.head(), 0u);
  ed.move_word_right(false);
  EXPECT_EQ(ed.head(), 4u);
}

TEST(CaretSelect, WordAndLine) {
  DocBuilder b;
  b.para("ab  cd \n").para("ef\n");
  Editor ed = b.editor();
  struct Case {
    Offset at;
    Range want;
  };
  // At the end of a word (2) the word before it is taken, and at the start of one (4) the word
  // itself. Between the two spaces, at 3, there is no word on either side, so just the one space
  // behind the caret is selected.
  const Case words[] = {{2, {0, 2}}, {3, {3, 4}}, {4, {4, 6}}, {1, {0, 2}}};
  for (const Case& c : words) {
    ed.select_word_at(c.at);
    EXPECT_EQ(ed.selection_bounds(), c.want) << c.at;
  }
  DocBuilder s;
  s.para("a \n");
  s.doc.text = "a "; // no terminator: the text ends after a space
  Editor e2 = s.editor();
  // Nothing follows offset 2, and a space is no word to fall back on, so the selection stays
  // empty.
  e2.select_word_at(2);
  EXPECT_EQ(e2.selection_bounds(), (Range{2, 2}));

  // The second paragraph starts at 8; its line feed at 10 is left out of the selection.
  ed.select_line_at(9);
  EXPECT_EQ(ed.selection_bounds(), (Range{8, 10}));
}

// Each one-letter cell takes two offsets, so "a" is at 2, "d" at 8 and "h" at 16. Dragging from
// "a" to "h" selects columns 0 and 1 of all three rows, a range per cell without its final line
// feed. The last cell has two paragraphs, hence 16 to 19, and "c", "f" and "j" stay out.
TEST(CaretSelect, RectangularCellSelection) {
  DocBuilder b;
  b.para("x\n").table({{{"a\n"}, {"b\n"}, {"c\n"}},
                       {{"d\n"}, {"e\n"}, {"f\n"}},
                       {{"g\n"}, {"h\n", "i\n"}, {"j\n"}}});
  Editor ed = b.editor();
  ed.set_caret(2);  // in "a"
  ed.extend_to(16); // in "h" (row 2, cell 1)
  EXPECT_TRUE(ed.cell_selection());
  const std::vector<Range> want = {{2, 3}, {4, 5}, {8, 9}, {10, 11}, {14, 15}, {16, 19}};
  EXPECT_EQ(ed.selection_ranges(), want);
  ed.extend_to(10); // drag back to row 1: the anchor stays in "a"
  const std::vector<Range> back = {{2, 3}, {4, 5}, {8, 9}, {10, 11}};
  EXPECT_EQ(ed.selection_ranges(), back);
  ed.set_caret(8);
  ed.extend_to(12); // same row: plain text
  EXPECT_FALSE(ed.cell_selection());
  EXPECT_TRUE(ed.extra_ranges().empty());
}

// The break occupies offset 2. Escaping from it creates an empty paragraph behind the break and
// returns its offset, 3; an offset outside the break, such as 1, comes back unchanged.
TEST(CaretPageBreak, EscapingTheBreakSlot) {
  DocBuilder b;
  b.para("a\n").page_break();
  Editor ed = b.editor();
  const Offset to = ed.escape_page_break_slot(2);
  EXPECT_EQ(to, 3u);
  EXPECT_EQ(ed.document().elements.size(), 3u) << "a paragraph after the last break";
  EXPECT_EQ(ed.escape_page_break_slot(1), 1u);

  DocBuilder t;
  t.para("a\n").page_break().table({{{"c\n"}}});
  Editor e2 = t.editor();
  // Offset 3 was the table's first cell. The new paragraph goes between break and table, so 3 is
  // now an ordinary line and the cell's text moves to 4.
  EXPECT_EQ(e2.escape_page_break_slot(2), 3u);
  EXPECT_EQ(e2.document().text, "a\n\n\nc\n");
  EXPECT_EQ(editor_test::consistency(e2), "");
}

} // namespace
} // namespace editor_core
