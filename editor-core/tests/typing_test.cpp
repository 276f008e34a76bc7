// Typing, Enter, page breaks and every deletion: run growth around fields,
// typing merge into undo steps, list endings, deletions that cross
// paragraphs, cells and regions, and the region limits of word deletes.
#include <gtest/gtest.h>

#include "editor-core/blocks.h"
#include "editor-core/testing/raw_state.h"
#include "editor-core/tests/text_doc.h"
#include "editor-core/typing.h"

namespace editor_core {
namespace {

using editor_test::consistency;
using editor_test::DocBuilder;
using editor_test::para_texts;
using editor_test::Seg;

// Inserts one code point at a time, so each letter reaches the editor as a keystroke of its own.
// The undo tests depend on this: a single insert of the whole text could not show whether separate
// keystrokes merge into one step.
void type(Editor& ed, std::string_view text) {
  for (char32_t c : base::utf8_chars(text)) {
    ed.insert(base::encode_utf8(c));
  }
}

TEST(Typing, RunsAroundFieldsAndParagraphStarts) {
  udf_model::CharStyle bold;
  bold.bold = true;
  const udf_model::AttrMap field = {{"$ename", "field"}, {"fieldName", "davali"}};
  DocBuilder b;
  b.para("ab\n").runs({{"xy"}, {"CD", bold, field}, {"\n"}});
  Editor ed = b.editor();
  // The text is "ab\nxyCD\n": the second paragraph starts at 3, the field "CD" covers 5 and 6, and
  // 7 is the spot between the field and the line feed.
  ed.set_caret(7); // right after the field
  type(ed, "q");
  const auto& in = ed.document().elements[1].paragraph()->inlines;
  ASSERT_EQ(in.size(), 4u);
  EXPECT_TRUE(in[1].run()->is_field());
  // The typed "q" takes the field's bold style but not its field attributes. It therefore gets a
  // run of its own, and the field keeps its length of 2.
  EXPECT_FALSE(in[2].run()->is_field());
  EXPECT_TRUE(in[2].run()->style.bold);
  EXPECT_EQ(in[1].length(), 2u);

  ed.set_caret(6); // inside the field
  type(ed, "z");
  // The inlines are fetched again, because the edit adds runs and a reference taken before it need
  // not still hold.
  const auto& in2 = ed.document().elements[1].paragraph()->inlines;
  // Typing between "C" and "D" splits the field: the runs are now "xy", "C", "z", "D", "q" and the
  // line feed. Both halves stay fields, while "z" is plain text.
  ASSERT_EQ(in2.size(), 6u);
  EXPECT_TRUE(in2[1].run()->is_field());
  EXPECT_FALSE(in2[2].run()->is_field());
  EXPECT_TRUE(in2[3].run()->is_field());

  ed.set_caret(3); // start of the second paragraph
  type(ed, "S");
  // Offset 3 is both the end of the first paragraph's run and the start of the second paragraph.
  // The first run still has length 3 and the second paragraph still starts at 3, so "S" went to
  // the later one.
  EXPECT_EQ(ed.document().elements[0].paragraph()->inlines[0].length(), 3u);
  EXPECT_EQ(ed.document().elements[1].paragraph()->inlines[0].start(), 3u);
  EXPECT_EQ(para_texts(ed), "ab|SxyCzDq|");
  EXPECT_EQ(consistency(ed), "");
}

TEST(Typing, UndoStepsOfTyping) {
  struct Case {
    const char* name;
    std::function<void(Editor&)> keys;
    std::size_t steps;
  };
  const Case cases[] = {
      {"three letters", [](Editor& ed) { type(ed, "abc"); }, 1},
      {"two letters, Enter, one",
       [](Editor& ed) {
         type(ed, "ab");
         // Enter is a step of its own and also ends the typing run, so "ab", Enter and "c" make
         // three steps.
         ed.press_enter();
         type(ed, "c");
       },
       3},
      {"over a selection then on",
       [](Editor& ed) {
         // Replacing the selected "ab" with "x" opens the step, and "y" and "z" join it. One undo
         // therefore brings back the selected text too.
         ed.set_selection(0, 2);
         type(ed, "xyz");
       },
       1},
      {"backspaces",
       [](Editor& ed) {
         ed.set_caret(3);
         ed.backspace();
         ed.backspace();
         ed.backspace();
       },
       1},
      {"backspace, backspace, delete",
       [](Editor& ed) {
         ed.set_caret(3);
         ed.backspace();
         ed.backspace();
         // The two backspaces remove "c" and "b" and share a step. Deleting "d" forward changes
         // direction, which starts a second one.
         ed.delete_forward();
       },
       2},
      {"backspace, move, backspace",
       [](Editor& ed) {
         ed.set_caret(3);
         ed.backspace();
         // The first backspace leaves the caret at 2. Moving it to 1 breaks the run, so the next
         // backspace opens a new step although the direction is the same.
         ed.set_caret(1);
         ed.backspace();
       },
       2},
  };
  for (const Case& c : cases) {
    DocBuilder b;
    b.para("abcdef\n");
    Editor ed = b.editor();
    c.keys(ed);
    EXPECT_EQ(ed.undo_history().size(), c.steps) << c.name;
    EXPECT_TRUE(ed.is_dirty()) << c.name;
    EXPECT_EQ(consistency(ed), "") << c.name;
    // The step count alone would not show that the steps are complete, so all of them are undone
    // and the starting text must come back.
    while (ed.can_undo()) {
      ed.undo_step();
    }
    EXPECT_EQ(ed.document().text, "abcdef\n") << c.name;
  }
}

TEST(Typing, EnterKeepsAttributesAndEndsEmptyListItems) {
  udf_model::ParagraphStyle list;
  list.bulleted = true;
  list.left_indent = 18;
  list.hanging = 18;
  list.alignment = 2;
  DocBuilder b;
  b.styled("Madde\n", list);
  Editor ed = b.editor();
  ed.set_caret(5);
  ed.press_enter();
  EXPECT_EQ(para_texts(ed), "Madde||");
  EXPECT_EQ(ed.head(), 6u);
  const auto* second = paragraph_ref(ed.document().elements, TopLevelPath{1});
  ASSERT_NE(second, nullptr);
  // Enter at the end of a list item gives the new paragraph the whole style, including bullet,
  // indents and alignment.
  EXPECT_EQ(second->style, list);
  EXPECT_EQ(consistency(ed), "");
  // No paragraph is added this time: the text stays the same, and the bullet, left indent and
  // hanging indent are cleared instead.
  ed.press_enter(); // on the empty bulleted item: the list ends
  EXPECT_EQ(para_texts(ed), "Madde||");
  // Looked up again, because the edit may have replaced the element that the old pointer referred
  // to.
  second = paragraph_ref(ed.document().elements, TopLevelPath{1});
  EXPECT_FALSE(second->style.bulleted);
  EXPECT_EQ(second->style.left_indent, 0.0f);
  EXPECT_EQ(second->style.hanging, 0.0f);
}

// Backspace at the start of a numbered paragraph works in two stages. The first press takes off
// only the numbering and keeps the indent of 18; the second removes the line feed at 3 and joins
// the paragraphs, which leaves the caret at 3.
TEST(Typing, BackspaceOnNumberedParagraphThenJoin) {
  udf_model::ParagraphStyle numbered;
  numbered.numbered = true;
  numbered.left_indent = 18;
  DocBuilder b;
  b.para("Bir\n").styled("İki\n", numbered);
  Editor ed = b.editor();
  ed.set_caret(4);
  ed.backspace();
  EXPECT_FALSE(paragraph_ref(ed.document().elements, TopLevelPath{1})->style.numbered);
  EXPECT_EQ(paragraph_ref(ed.document().elements, TopLevelPath{1})->style.left_indent, 18.0f);
  EXPECT_EQ(para_texts(ed), "Bir|İki|");
  ed.backspace();
  EXPECT_EQ(para_texts(ed), "Birİki|");
  EXPECT_EQ(ed.head(), 3u);
  EXPECT_EQ(consistency(ed), "");
}

TEST(Deletion, CellsAndRegionsLimitDeletion) {
  DocBuilder b;
  // Offsets used by the cases: "Önce" starts at 0, A1 at 5, B1 at 8, A2 at 11, B2 at 14 and
  // "Sonra" at 17. Each cell's text ends with a line feed, so 7 is the end of A1 and 8 the start
  // of B1.
  b.para("Önce\n").table({{{"A1\n"}, {"B1\n"}}, {{"A2\n"}, {"B2\n"}}}).para("Sonra\n");
  struct Case {
    const char* name;
    std::function<void(Editor&)> keys;
    std::string want;
  };
  const Case cases[] = {
      {"backspace at a cell start",
       [](Editor& ed) {
         ed.set_caret(8);
         ed.backspace();
       },
       "Önce|A1|B1|A2|B2|Sonra|"},
      {"delete at a cell end",
       [](Editor& ed) {
         ed.set_caret(7);
         ed.delete_forward();
       },
       "Önce|A1|B1|A2|B2|Sonra|"},
      {"body into the table",
       [](Editor& ed) {
         // The range runs from the body into B1, but only "ce" goes. The deletion stops before the
         // table, and the paragraph keeps its line feed.
         ed.set_selection(2, 9);
         ed.backspace();
       },
       "Ön|A1|B1|A2|B2|Sonra|"},
      {"across three cells",
       [](Editor& ed) {
         // A plain range from inside A1 to inside B2 removes the text it covers: "1", "B1", "A2"
         // and the "B" of B2. The line feeds stay, so no cell loses its paragraph.
         ed.set_selection(6, 15);
         ed.delete_forward();
       },
       "Önce|A|||2|Sonra|"},
      {"rectangle",
       [](Editor& ed) {
         ed.set_caret(5);
         // Extending from A1 to B2 selects whole cells rather than a text range. B2 is emptied
         // completely, although 15 lies in the middle of it.
         ed.extend_to(15);
         ed.backspace();
       },
       "Önce|||||Sonra|"},
      {"word back at a cell start",
       [](Editor& ed) {
         ed.set_caret(8);
         ed.delete_word_back();
       },
       "Önce|A1|B1|A2|B2|Sonra|"},
      {"word forward at a cell end",
       [](Editor& ed) {
         ed.set_caret(7);
         ed.delete_word_forward();
       },
       "Önce|A1|B1|A2|B2|Sonra|"},
      {"word back after the table",
       [](Editor& ed) {
         ed.set_caret(17);
         ed.delete_word_back();
       },
       "Önce|A1|B1|A2|B2|Sonra|"},
      {"delete at the document end",
       [](Editor& ed) {
         ed.move_doc_end(false);
         ed.delete_forward();
         ed.delete_word_forward();
       },
       "Önce|A1|B1|A2|B2|Sonra|"},
  };
  for (const Case& c : cases) {
    // Each case gets a fresh editor from the same builder, so no edit carries over to the next.
    Editor ed = b.editor();
    c.keys(ed);
    EXPECT_EQ(para_texts(ed), c.want) << c.name;
    EXPECT_EQ(consistency(ed), "") << c.name;
  }
}

// A selection from a page break that opens the body (no paragraph owns its
// start) stops before a table as one from a body paragraph does.
TEST(Deletion, FromALeadingPageBreakStopsBeforeATable) {
  DocBuilder b;
  b.page_break().para("ab\n").table({{{""}, {"c\n"}}}).para("d\n");
  Editor ed = b.editor();
  // The range 0 to 8 covers the break, "ab", the table and "d". The "x" replaces only the break
  // and "ab"; the cells and the last paragraph stay as they were.
  ed.set_selection(0, 8);
  ed.insert("x");
  EXPECT_EQ(para_texts(ed), "x||c|d|");
  EXPECT_EQ(consistency(ed), "");
}

TEST(Deletion, TerminatorsStayOwned) {
  struct Case {
    const char* name;
    std::function<void(Editor&)> keys;
    std::string want;
  };
  const Case cases[] = {
      {"delete before a page break",
       [](Editor& ed) {
         ed.set_caret(2);
         ed.delete_forward();
       },
       "ab|cd|Son|"},
      {"replace in the footer from the body",
       [](Editor& ed) { editor_core::internal::Blocks::splice_text(ed, 8, 9, "x\ny"); },
       "ab|cd|Sx|yn|"},
  };
  for (const Case& c : cases) {
    DocBuilder b;
    b.para("ab\n").page_break().para("cd\n").footer({"Son\n"});
    Editor ed = b.editor();
    c.keys(ed);
    EXPECT_EQ(para_texts(ed), c.want) << c.name;
    EXPECT_EQ(consistency(ed), "") << c.name;
  }
  DocBuilder p;
  p.para("ab\n");
  Editor ed = p.editor();
  // The selection includes the document's only line feed, yet just the "b" may go.
  ed.set_selection(1, 3);
  ed.backspace();
  EXPECT_EQ(ed.document().text, "a\n") << "the last paragraph keeps its terminator";
  EXPECT_EQ(consistency(ed), "");
}

std::size_t page_breaks(const Editor& ed) {
  std::size_t n = 0;
  for (const udf_model::Element& e : ed.document().elements) {
    // Adds 1 for each top-level page break. The null check comes first because other() gives null
    // for elements of another kind, such as paragraphs.
    n += e.other() && e.other()->name == udf_model::kPageBreakName;
  }
  return n;
}

// Backspace at the start of the paragraph after a page break takes the break
// in one undo step, also where the paragraph after it has no line feed of its
// own (a new document's, or the one put behind a break that ended the text).
TEST(Deletion, BackspaceAfterAPageBreakTakesTheBreak) {
  struct Case {
    const char* name;
    std::function<Editor()> make; // caret at the start of the paragraph after a break
    std::string text;             // after the Backspace
    Offset head;
    // Delete at this offset (the end of the paragraph before the break)
    // leaves the same text; none where that paragraph is empty.
    std::optional<Offset> delete_at;
  };
  const Case cases[] = {
      {"typed text split by Ctrl+Enter",
       [] {
         Editor ed;
         type(ed, "abcd");
         ed.move_left(false);
         ed.move_left(false);
         ed.insert_page_break();
         // The text is now "ab\n\ncd\n" with the caret at 4: the line feed at 2 belongs to "ab"
         // and the one at 3 to the break. Backspace takes the one at 3.
         return ed;
       },
       "ab\ncd\n", 3, 2},
      {"Ctrl+Enter in a new document",
       [] {
         Editor ed;
         ed.insert_page_break();
         return ed;
       },
       "\n", 1, std::nullopt},
      {"Ctrl+Enter on the page a closing break opens",
       [] {
         Editor ed = DocBuilder().para("ab\n").page_break().editor();
         ed.move_doc_end(false);
         ed.insert_page_break();
         return ed;
       },
       "ab\n\n\n", 5, std::nullopt},
      {"between header and footer",
       [] {
         Editor ed = DocBuilder().header({"Baş\n"}).para("ab\n").page_break().para("cd\n").footer(
             {"Son\n"}).editor();
         ed.set_caret(8);
         return ed;
       },
       "Baş\nab\ncd\nSon\n", 7, 6},
  };
  for (const Case& c : cases) {
    Editor ed = c.make();
    // A copy of the prepared state. It is the yardstick for the counts and the undo, and the
    // starting point for the Delete variant.
    const Editor before = ed;
    ASSERT_EQ(char_at(ed.document().text, ed.head() - 1), U'\n') << c.name;
    ed.backspace();
    EXPECT_EQ(ed.document().text, c.text) << c.name;
    EXPECT_EQ(page_breaks(ed), page_breaks(before) - 1) << c.name;
    EXPECT_EQ(ed.head(), c.head) << c.name;
    // Measured against the prepared state, because building it with typing or Ctrl+Enter has
    // already left steps in the history.
    EXPECT_EQ(ed.undo_history().size(), before.undo_history().size() + 1) << c.name;
    EXPECT_EQ(consistency(ed), "") << c.name;
    ed.undo_step();
    EXPECT_EQ(ed.document().text, before.document().text) << c.name;
    EXPECT_EQ(page_breaks(ed), page_breaks(before)) << c.name;
    EXPECT_EQ(ed.head(), before.head()) << c.name;
    if (c.delete_at) {
      Editor del = before;
      del.set_caret(*c.delete_at);
      del.delete_forward();
      EXPECT_EQ(del.document().text, c.text) << c.name;
      EXPECT_EQ(page_breaks(del), page_breaks(before) - 1) << c.name;
    }
  }
}

TEST(Deletion, WordDeletesStayInTheRegion) {
  DocBuilder b;
  b.header({"Başlık satırı\n"}).para("Gövde metni\n").footer({"Altbilgi\n"});
  Editor ed = b.editor();
  ed.set_caret(14); // the body's first caret position
  ed.delete_word_back();
  ed.backspace();
  EXPECT_EQ(para_texts(ed), "Başlık satırı|Gövde metni|Altbilgi|");
  // A delete that is refused at the region's edge must not leave an empty undo step behind.
  EXPECT_TRUE(ed.undo_history().empty());
  ed.set_caret(24); // after "Gövde metn"
  ed.delete_word_forward();
  // The first call removes the "i". The second finds the caret at the end of the body and must not
  // reach into the footer.
  ed.delete_word_forward();
  EXPECT_EQ(para_texts(ed), "Başlık satırı|Gövde metn|Altbilgi|");
  ed.set_caret(20);
  ed.delete_word_back();
  EXPECT_EQ(para_texts(ed), "Başlık satırı|metn|Altbilgi|");
  EXPECT_EQ(consistency(ed), "");

  // A page break opens the body: no body paragraph owns the first caret
  // position, and the header's words are still out of reach.
  DocBuilder pb;
  pb.header({"Başlık\n"}).page_break().para("Gövde\n");
  Editor br = pb.editor();
  br.set_caret(7);
  br.delete_word_back();
  EXPECT_EQ(para_texts(br), "Başlık|Gövde|");
  EXPECT_TRUE(br.undo_history().empty());
  EXPECT_EQ(consistency(br), "");
}

TEST(Deletion, WholeBodyAndWholeDocument) {
  DocBuilder b;
  b.header({"Baş\n"}).para("Bir\n").table({{{"x\n"}}}).para("İki\n").footer({"Son\n"});
  Editor ed = b.editor();
  // Both ends lie outside the body: 0 is in the header and 100 is past the 18 characters of text.
  // Only the body is emptied, table included, and one empty paragraph with its line feed remains
  // at offset 4.
  ed.set_selection(0, 100);
  ed.delete_forward();
  EXPECT_EQ(para_texts(ed), "Baş||Son|");
  EXPECT_EQ(ed.document().text, "Baş\n\nSon\n") << "no line feed without an owner";
  EXPECT_EQ(ed.head(), 4u);
  EXPECT_EQ(consistency(ed), "");
  type(ed, "Yeni");
  EXPECT_EQ(para_texts(ed), "Baş|Yeni|Son|");
  EXPECT_EQ(consistency(ed), "");

  DocBuilder p;
  p.para("Bir\n").page_break().para("İki\n");
  Editor all = p.editor();
  all.set_selection(0, all.text_len());
  all.backspace();
  // With no header or footer the text becomes completely empty, and the one paragraph left has no
  // inlines, not even a line feed.
  EXPECT_EQ(all.document().text, "");
  ASSERT_EQ(all.document().elements.size(), 1u);
  EXPECT_TRUE(all.document().elements[0].paragraph()->inlines.empty());
  type(all, "ab");
  EXPECT_EQ(all.document().text, "ab\n") << "the empty paragraph gets its terminator back";
  EXPECT_EQ(consistency(all), "");
}

TEST(Insertion, LineEndsPageBreaksAndReplacedLineFeeds) {
  DocBuilder b;
  b.para("ab\n").table({{{"c\n"}}});
  Editor ed = b.editor();
  ed.set_caret(1);
  ed.insert("x\r\ny\rz\n");
  // "\r\n" counts as one line end and a lone "\r" is dropped, so "y" and "z" end up in the same
  // paragraph.
  EXPECT_EQ(para_texts(ed), "ax|yz|b|c|");
  EXPECT_EQ(ed.document().text.find('\r'), std::string::npos);
  EXPECT_EQ(consistency(ed), "");

  ed.set_caret(ed.text_len() - 1); // in the cell
  ed.insert_page_break();
  EXPECT_EQ(ed.document().elements.size(), 4u) << "a line feed, not a page break";
  EXPECT_EQ(para_texts(ed), "ax|yz|b|c||");
  EXPECT_EQ(consistency(ed), "");

  DocBuilder p;
  p.para("Birİki\n");
  Editor pb = p.editor();
  pb.set_caret(3);
  pb.insert_page_break();
  ASSERT_EQ(pb.document().elements.size(), 3u);
  EXPECT_EQ(pb.document().elements[1].other()->name, "page-break");
  EXPECT_EQ(pb.document().text, "Bir\n\nİki\n");
  // The caret lands behind two line feeds: the one at 3 ends "Bir", the one at 4 belongs to the
  // break, and "İki" starts at 5.
  EXPECT_EQ(pb.head(), 5u);
  EXPECT_EQ(consistency(pb), "");
  type(pb, "x");
  pb.set_caret(4); // on the break's own line feed
  editor_core::internal::Blocks::splice_text(pb, 4, 5, "Q");
  EXPECT_EQ(consistency(pb), "");

  Editor hf = DocBuilder().header({"Baş\n"}).para("a\n").editor();
  // The region is set directly, before the caret is placed, so that offset 1 is taken as a place
  // in the header.
  editor_testing::raw(hf).region_ = Region::Header;
  hf.set_caret(1);
  hf.insert_page_break();
  EXPECT_EQ(para_texts(hf), "B|aş|a|") << "no page break inside a header";
  EXPECT_EQ(consistency(hf), "");
}

TEST(Insertion, RichCopyAndPaste) {
  udf_model::CharStyle red;
  red.foreground = udf_model::Color{0xFF0000};
  DocBuilder b;
  b.runs({{"ab"}, {"cd", red, {{"urlLinkData", "https://x.tr"}}}, {"\n"}});
  Editor ed = b.editor();
  // Selects "bcd", which crosses a run border, so the copy has two pieces: plain "b" and red,
  // linked "cd".
  ed.set_selection(1, 4);
  const auto segs = ed.selected_runs();
  ASSERT_EQ(segs.size(), 2u);
  ed.set_caret(0);
  ed.paste_runs(segs);
  EXPECT_EQ(ed.document().text, "bcdabcd\n");
  std::optional<CharData> data;
  // Offset 1 is the pasted "c", which must keep both its colour and its link. Offset 0, checked
  // below, is the pasted "b", which must not pick up the link.
  char_data_at::walk(ed.document().elements, 1, data);
  ASSERT_TRUE(data);
  EXPECT_EQ(data->first, red);
  EXPECT_EQ(data->second.count("urlLinkData"), 1u);
  data.reset();
  char_data_at::walk(ed.document().elements, 0, data);
  EXPECT_EQ(data->second.count("urlLinkData"), 0u);
  EXPECT_EQ(consistency(ed), "");
  // The paste is one step even though it brings in two runs; copying and moving the caret add
  // none.
  EXPECT_EQ(ed.undo_history().size(), 1u);
}

} // namespace
} // namespace editor_core
