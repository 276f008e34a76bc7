// Character styling of selections and of the caret style, the formatting of
// linked typed-list markers, paragraph mutations and the toolbar queries.
#include "editor-core/formatting.h"

#include <gtest/gtest.h>

#include "editor-core/tests/text_doc.h"

namespace editor_core {
namespace {

using editor_test::consistency;
using editor_test::DocBuilder;
using editor_test::Seg;
namespace cm = char_mutation;
namespace pm = para_mutation;

// Takes the paragraph and the inline by index and follows both pointers unchecked, so para must
// name a paragraph and i a text run, not a picture. The reference points into the document, so the
// tests ask again after an edit instead of keeping it.
const udf_model::Run& run_at(const Editor& ed, std::size_t para, std::size_t i) {
  return *ed.document().elements[para].paragraph()->inlines[i].run();
}

// Offsets count characters, not bytes: "iki" is [4, 7), and the style change cuts one run into [0,
// 4), [4, 7) and [7, 11).
TEST(CharFormat, BoldMiddleWordSplitsTheRun) {
  DocBuilder b;
  b.runs({{"bir iki üç\n", {}, {{"urlLinkData", "https://x.tr"}}}});
  Editor ed = b.editor();
  ed.set_selection(4, 7);
  EXPECT_FALSE(ed.selection_all_bold());
  // set_bold takes the wanted value, so the toggle is made here from the query: the selection is
  // not all bold, hence true is set.
  ed.apply_char_style(cm::set_bold(!ed.selection_all_bold()));
  ASSERT_EQ(ed.document().elements[0].paragraph()->inlines.size(), 3u);
  EXPECT_FALSE(run_at(ed, 0, 0).style.bold);
  EXPECT_TRUE(run_at(ed, 0, 1).style.bold);
  EXPECT_EQ(run_at(ed, 0, 1).start, 4u);
  EXPECT_EQ(run_at(ed, 0, 1).length, 3u);
  EXPECT_FALSE(run_at(ed, 0, 2).style.bold);
  for (std::size_t i = 0; i < 3; ++i) {
    // The link attribute has to be copied to all three pieces, or part of the text would lose its
    // link when its middle is styled.
    EXPECT_EQ(run_at(ed, 0, i).attrs.count("urlLinkData"), 1u);
  }
  EXPECT_TRUE(ed.selection_all_bold());
  // Two cuts and one style change still make a single undo step.
  EXPECT_EQ(ed.undo_history().size(), 1u);
  EXPECT_EQ(consistency(ed), "");
}

TEST(CharFormat, MutationsOverMixedRuns) {
  udf_model::CharStyle struck;
  struck.strikethrough = true;
  struck.subscript = true;
  struck.size = 95;
  DocBuilder b;
  b.runs({{"ab", struck}, {"cd\n"}});
  Editor ed = b.editor();
  // Ends before the line feed at 4, so the second run is cut and index 1 below is "cd" without its
  // terminator.
  ed.set_selection(0, 4);
  // The toggle flips the runs one by one instead of giving them a common value: the struck run
  // loses the line, the plain one gains it.
  ed.apply_char_style(cm::toggle_strikethrough());
  EXPECT_FALSE(run_at(ed, 0, 0).style.strikethrough);
  EXPECT_TRUE(run_at(ed, 0, 1).style.strikethrough);
  // Superscript and subscript exclude each other, so turning one on clears the other. The second
  // toggle below turns superscript off and does not bring the old subscript back.
  ed.apply_char_style(cm::toggle_superscript());
  EXPECT_TRUE(run_at(ed, 0, 0).style.superscript);
  EXPECT_FALSE(run_at(ed, 0, 0).style.subscript);
  ed.apply_char_style(cm::toggle_superscript());
  EXPECT_FALSE(run_at(ed, 0, 0).style.subscript);
  EXPECT_FALSE(ed.selection_size_pt()) << "95 and 12 differ";
  // 95 + 2 would be 97; the size stops at the upper bound, 96.
  ed.apply_char_style(cm::change_size(2));
  EXPECT_EQ(run_at(ed, 0, 0).style.size, 96.0f);
  ed.apply_char_style(cm::set_size(8));
  // 8 - 10 would be -2; the size stops at the lower bound, 4. Both runs now agree, so the query
  // has an answer again.
  ed.apply_char_style(cm::change_size(-10));
  EXPECT_EQ(ed.selection_size_pt(), 4.0f);
  ed.apply_char_style(cm::set_family("Arial"));
  EXPECT_EQ(ed.selection_family(), "Arial");
  // The top byte 0x12 is dropped and the lower three are kept as the colour. The nullopt leaves
  // the background as it was, white.
  ed.apply_char_style(cm::set_colors(0x12FF0000u, std::nullopt));
  EXPECT_EQ(run_at(ed, 0, 1).style.foreground.rgb, 0xFF0000u);
  EXPECT_EQ(run_at(ed, 0, 1).style.background.rgb, 0xFFFFFFu);
  ed.apply_char_style(cm::clear());
  EXPECT_EQ(run_at(ed, 0, 0).style, udf_model::CharStyle{});
}

TEST(CharFormat, PendingStyleAtTheCaret) {
  DocBuilder b;
  b.para("ab\n");
  Editor ed = b.editor();
  // At the end of "ab", before the line feed, with nothing selected: the style has no text to go
  // to and waits for the next insertion.
  ed.set_caret(2);
  ed.apply_char_style(cm::set_colors(0x00AA00u, std::nullopt));
  EXPECT_TRUE(ed.undo_history().empty());
  EXPECT_EQ(ed.document().elements[0].paragraph()->inlines.size(), 1u);
  ed.insert("x");
  ed.insert("y");
  std::optional<udf_model::CharStyle> style;
  // "x" went in at 2 and "y" at 3. Looking at 3 shows that the waiting style outlives the first
  // insertion and also reaches the second.
  run_style_covering::walk(ed.document().elements, 3, style);
  ASSERT_TRUE(style);
  EXPECT_EQ(style->foreground.rgb, 0x00AA00u);
  EXPECT_TRUE(ed.pending_style());
  // Moving the caret drops the waiting style. At 3 the green now comes from the "x" before the
  // caret, so it can still be seen there but is no longer pending.
  ed.move_left(false);
  EXPECT_FALSE(ed.pending_style());
  EXPECT_EQ(ed.effective_caret_style().foreground.rgb, 0x00AA00u) << "the run before the caret";
  ed.set_caret(1);
  EXPECT_EQ(ed.caret_char_style(), udf_model::CharStyle{});
  EXPECT_EQ(consistency(ed), "");
}

TEST(CharFormat, MarkerFormatsTheWholeList) {
  DocBuilder b;
  b.para("1.\tBir\n").para("2.\tİki\n").para("düz\n");
  Editor ed = b.editor();
  // Covers "1.", and the tab, [0, 3), but none of the item's own text.
  ed.set_selection(0, 3);
  ed.apply_char_style(cm::set_size(20));
  std::optional<udf_model::CharStyle> style;
  // 0 and 7 are the first characters of the two markers; the second was outside the selection and
  // follows because it belongs to the same list.
  for (Offset at : {0u, 7u}) {
    // The walk reports through this variable, so it is emptied first, lest the answer for the
    // previous offset pass for this one.
    style.reset();
    run_style_covering::walk(ed.document().elements, at, style);
    EXPECT_EQ(style->size, 20.0f) << at;
  }
  // Inside "Bir", at the start of "İki" and at the start of "düz": item text and the plain
  // paragraph keep the default 12.
  for (Offset at : {4u, 10u, 14u}) {
    style.reset();
    run_style_covering::walk(ed.document().elements, at, style);
    EXPECT_EQ(style->size, 12.0f) << at;
  }
}

TEST(ParaFormat, MutationsAndTouchedParagraphs) {
  DocBuilder b;
  udf_model::ParagraphStyle tabs;
  tabs.left_indent = 10;
  tabs.tabs = {{97, 0, 0}, {150, 0, 0}};
  b.styled("Bir\n", tabs).para("İki\n");
  Editor ed = b.editor();
  ed.set_selection(1, 4); // ends exactly at the start of "İki"
  ed.apply_paragraph_style(pm::align(3));
  EXPECT_EQ(ed.current_alignment(), editor_core::Alignment::Left) << "the caret (head 4) is in İki";
  EXPECT_EQ(paragraph_ref(ed.document().elements, TopLevelPath{0})->style.alignment, 3u);
  ed.set_caret(1);
  // 10 - 20 would be negative; the indent stops at 0.
  ed.apply_paragraph_style(pm::change_indent(-20));
  // The new stop at 100 takes the place of the one at 97, 3 away, instead of standing beside it,
  // so two stops remain; 150 is far enough off to stay.
  ed.apply_paragraph_style(pm::set_tab(100, 0, std::nullopt));
  auto style = ed.current_paragraph_style();
  EXPECT_EQ(style.left_indent, 0.0f);
  ASSERT_EQ(style.tabs.size(), 2u);
  EXPECT_EQ(style.tabs[0].position, 100.0f);
  EXPECT_EQ(style.tabs[1].position, 150.0f);
  // No stop stands at exactly 105. The one at 100 is 5 away and near enough to be taken, which
  // leaves one.
  ed.apply_paragraph_style(pm::remove_tab(105));
  ASSERT_EQ(ed.current_paragraph_style().tabs.size(), 1u);
  ed.apply_paragraph_style(pm::set_spacing(0.5f, std::nullopt, 6.0f));
  ed.apply_paragraph_style(pm::set_indents(std::nullopt, 4.0f, 2.0f));
  style = ed.current_paragraph_style();
  EXPECT_EQ(style.line_spacing, 0.5f);
  EXPECT_EQ(style.space_below, 6.0f);
  EXPECT_EQ(style.right_indent, 4.0f);
  EXPECT_EQ(style.first_line_indent, 2.0f);
  // Resets the paragraph style, the last tab stop included. It is the seventh step after the
  // alignment, the indent, two tab changes, the spacing and the indents.
  ed.clear_formatting();
  EXPECT_EQ(ed.current_paragraph_style(), udf_model::ParagraphStyle{});
  EXPECT_EQ(ed.undo_history().size(), 7u) << "the caret style takes no step";
}

TEST(ParaFormat, TouchedParagraphSpans) {
  // Three paragraphs over [0, 4), [4, 9) and [9, 12).
  const std::vector<ParaSpan> spans = {
      {TopLevelPath{0}, 0, 4}, {TopLevelPath{1}, 4, 9}, {TopLevelPath{2}, 9, 12}};
  struct Case {
    std::vector<Range> ranges;
    std::vector<std::size_t> touched;
  };
  // A range must overlap a paragraph by at least one character. {3, 4} ends where the second
  // starts and so misses it, while {2, 9} reaches the second but not the third. The results are
  // indices into spans.
  const std::vector<Case> cases = {
      {{{2, 9}}, {0, 1}},          // middle of the first to exactly the third's start
      {{{4, 9}}, {1}},             // exactly one paragraph
      {{{3, 4}}, {0}},             // the first's last character
      {{{4, 4}}, {}},              // collapsed at a boundary
      {{{12, 20}}, {}},            // after the last one's end
      {{{0, 12}}, {0, 1, 2}},      // everything
      {{{10, 11}, {1, 2}}, {0, 2}}, // ranges out of order; the spans' order wins
      {{{1, 2}, {2, 3}}, {0}},     // two ranges in one paragraph: it comes once
      {{}, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(touched_paragraph_spans(spans, c.ranges), c.touched)
        << c.ranges.size() << " range(s) from " << (c.ranges.empty() ? 0 : c.ranges[0].first);
  }
}

TEST(Describe, StyleText) {
  udf_model::CharStyle s;
  s.family = "Arial";
  // The size is cut to whole points, not rounded: 14.7 reads 14.
  s.size = 14.7f;
  s.bold = true;
  s.foreground = udf_model::Color{0xFF0000};
  EXPECT_EQ(describe_char_style(s), "Arial · 14 pt · Kalın · renk #FF0000");
  udf_model::CharStyle t;
  // Superscript is set too but adds no word to the text; family and size are the defaults, and the
  // default colour is left out.
  t.italic = t.underline = t.strikethrough = t.superscript = true;
  EXPECT_EQ(describe_char_style(t), "Times New Roman · 12 pt · İtalik · Altı çizili · Üstü çizili");
}

} // namespace
} // namespace editor_core
