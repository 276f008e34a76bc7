// Typed lists edited as text: applying, replacing and removing markers,
// renumbering by level, lists split by tables, Enter, Backspace and Tab in
// list items.
#include <gtest/gtest.h>

#include "editor-core/blocks.h"
#include "editor-core/tests/text_doc.h"
#include "editor-core/text_list.h"

namespace editor_core {
namespace {

using editor_test::consistency;
using editor_test::DocBuilder;
using editor_test::para_texts;
using text_list::ListFormat;

// The index counts top-level elements, so a table takes one index however many cells it has.
// Element i must be a paragraph, because the pointer is dereferenced unchecked.
const udf_model::Paragraph& para(const Editor& ed, std::size_t i) {
  return *ed.document().elements[i].paragraph();
}

// The indent carries the level: 18 pt for each one, with the first line hanging 18 pt back.
// level(2) gives left_indent 36 and a first line at 18.
udf_model::ParagraphStyle level(int n) {
  udf_model::ParagraphStyle s;
  s.left_indent = 18.0f * static_cast<float>(n);
  s.hanging = 18;
  return s;
}

TEST(TextList, ApplyToggleAndReplace) {
  DocBuilder b;
  b.para("Madde\n");
  Editor ed = b.editor();
  ed.set_caret(2);
  EXPECT_EQ(ed.insert_text_list(true), 1u);
  EXPECT_EQ(para_texts(ed), "1.\tMadde|");
  EXPECT_EQ(para(ed, 0).style.left_indent, 18.0f);
  EXPECT_EQ(para(ed, 0).style.hanging, 18.0f);
  ASSERT_EQ(para(ed, 0).style.tabs.size(), 1u);
  EXPECT_EQ(para(ed, 0).style.tabs[0].position, 18.0f);
  // The caret lands right behind the three marker characters, not at its old place in the word,
  // which would now be 2 + 3 = 5.
  EXPECT_EQ(ed.head(), 3u);
  EXPECT_EQ(ed.text_list_marker_kind(), editor_core::MarkerKind::Numbered);
  EXPECT_EQ(ed.current_text_list_format()->code(), "1.");

  EXPECT_EQ(ed.insert_text_list(false), 1u);
  EXPECT_EQ(para_texts(ed), "•\tMadde|");
  EXPECT_EQ(ed.text_list_marker_kind(), editor_core::MarkerKind::Bullet);
  EXPECT_EQ(ed.insert_text_list(false), 1u) << "the same button again";
  EXPECT_EQ(para_texts(ed), "Madde|");
  EXPECT_EQ(para(ed, 0).style.left_indent, 0.0f);
  EXPECT_TRUE(para(ed, 0).style.tabs.empty());
  EXPECT_EQ(consistency(ed), "");
}

TEST(TextList, SelectionIsNumberedInOrderAndCleared) {
  DocBuilder b;
  b.para("3.\tA\n").para("B\n").para("7.\tC\n");
  Editor ed = b.editor();
  // The text has 5 + 2 + 5 = 12 characters, so the selection ends at 11, before the last line
  // feed. The old numbers 3 and 7 have no say: counting starts at 1.
  ed.set_selection(0, ed.text_len() - 1);
  EXPECT_EQ(ed.insert_text_list(true), 3u);
  EXPECT_EQ(para_texts(ed), "1.\tA|2.\tB|3.\tC|");
  EXPECT_EQ(ed.undo_history().size(), 1u);
  // B's new marker made the text 15 characters long, so the end has to be computed again.
  ed.set_selection(0, ed.text_len() - 1);
  EXPECT_EQ(ed.clear_text_list(), 3u);
  EXPECT_EQ(para_texts(ed), "A|B|C|");
  const std::size_t steps = ed.undo_history().size();
  ed.set_selection(0, ed.text_len() - 1);
  EXPECT_EQ(ed.clear_text_list(), 0u);
  EXPECT_EQ(ed.undo_history().size(), steps) << "no empty undo step";
  EXPECT_EQ(consistency(ed), "");
}

TEST(TextList, RenumberByLevelAndTablesSplitLists) {
  struct Case {
    const char* first;
    const char* want;
  };
  // The first item's format governs the whole list. Dotted numbers spell out the outer levels too,
  // letters show only their own: C, second at level 2, becomes 1.2. or b), and D, second at level
  // 1, becomes 2. or b).
  const Case cases[] = {{"1.\t", "1.\tA|1.1.\tB|1.2.\tC|2.\tD|"},
                        {"a)\t", "a)\tA|a)\tB|b)\tC|b)\tD|"}};
  for (const Case& c : cases) {
    DocBuilder b;
    b.styled(std::string(c.first) + "A\n", level(1)).styled("2.\tB\n", level(2));
    b.styled("5.\tC\n", level(2)).styled("9.\tD\n", level(1));
    Editor ed = b.editor();
    const auto run = editor_core::internal::Blocks::renumber_text_list(ed, 2);
    ASSERT_TRUE(run);
    // The run is found in both directions from paragraph 2; the pair holds its first and last
    // index, both included.
    EXPECT_EQ(*run, (std::pair<std::size_t, std::size_t>{0, 3}));
    EXPECT_EQ(para_texts(ed), c.want) << c.first;
  }

  DocBuilder t;
  t.para("1.\tA\n").table({{{"4.\tx\n"}}}).para("5.\tB\n");
  Editor ed = t.editor();
  // Paragraph indexes run in text order through the cells: A is 0, x is 1, B is 2.
  editor_core::internal::Blocks::renumber_text_list(ed, 2);
  editor_core::internal::Blocks::renumber_text_list(ed, 1);
  EXPECT_EQ(para_texts(ed), "1.\tA|1.\tx|1.\tB|") << "the table cell splits the list";
  ed.set_selection(0, 3);
  const std::vector<Range> linked = {{0, 3}, {5, 8}, {10, 13}};
  EXPECT_EQ(ed.linked_list_markers(), linked) << "linking crosses the table";
  ed.set_selection(0, 2);
  EXPECT_TRUE(ed.linked_list_markers().empty()) << "only the whole marker links";
}

TEST(TextList, EnterContinuesAndEndsLists) {
  DocBuilder b;
  b.styled("1.\tBir\n", level(1)).styled("2.\tMetin\n", level(1));
  Editor ed = b.editor();
  // The second paragraph starts at 7, so 15 is the end of its text. press_enter has to come first,
  // since continue_text_list puts the marker into the paragraph that it opened.
  ed.set_caret(15);
  ed.press_enter();
  EXPECT_TRUE(ed.continue_text_list());
  EXPECT_EQ(para_texts(ed), "1.\tBir|2.\tMetin|3.\t|");
  EXPECT_EQ(ed.head(), 19u);
  EXPECT_EQ(para(ed, 2).style.left_indent, 18.0f);
  EXPECT_EQ(ed.undo_history().size(), 1u) << "Enter and the new marker are one step";
  ed.press_enter();
  EXPECT_TRUE(ed.continue_text_list());
  EXPECT_EQ(para_texts(ed), "1.\tBir|2.\tMetin|||") << "Enter on an empty item ends the list";
  EXPECT_EQ(para(ed, 2).style.left_indent, 0.0f);
  EXPECT_EQ(consistency(ed), "");

  DocBuilder l2;
  l2.styled("1.\tBir\n", level(1)).styled("1.1.\t\n", level(2));
  Editor e2 = l2.editor();
  // 7 + 5 = 12, right behind the marker of the empty item. Unlike at level 1 above, the paragraph
  // that Enter opened does not stay: there are two paragraphs before and after.
  e2.set_caret(12);
  e2.press_enter();
  EXPECT_TRUE(e2.continue_text_list());
  EXPECT_EQ(para_texts(e2), "1.\tBir|2.\t|") << "one level out";
  EXPECT_EQ(para(e2, 1).style.left_indent, 18.0f);
  EXPECT_EQ(e2.head(), 10u);
  EXPECT_EQ(consistency(e2), "");
}

TEST(TextList, BackspaceSelectsThenRemovesOrOutdents) {
  DocBuilder b;
  b.styled("1.\tA\n", level(1)).styled("2.\tB\n", level(1)).styled("3.\tC\n", level(1));
  Editor ed = b.editor();
  ed.set_caret(8); // after the second marker
  ed.backspace();
  EXPECT_EQ(ed.selection_bounds(), (Range{5, 8}));
  EXPECT_EQ(ed.document().text, "1.\tA\n2.\tB\n3.\tC\n");
  // B is plain text once its marker is gone and so splits the list, which makes C start again at
  // 1.
  ed.backspace();
  EXPECT_EQ(para_texts(ed), "1.\tA|B|1.\tC|");
  EXPECT_EQ(ed.head(), 5u);
  EXPECT_EQ(consistency(ed), "");

  DocBuilder d;
  d.styled("1.\tA\n", level(1)).styled("1.1.\tB\n", level(2));
  Editor e2 = d.editor();
  // 5 + 5 = 10, behind the longer marker. At level 2 the second key press moves the item one level
  // out instead of removing its marker.
  e2.set_caret(10);
  e2.backspace();
  e2.delete_forward(); // Delete on the selected marker works as Backspace
  EXPECT_EQ(para_texts(e2), "1.\tA|2.\tB|");
  EXPECT_EQ(para(e2, 1).style.left_indent, 18.0f);
}

TEST(TextList, TabChangesTheLevel) {
  DocBuilder b;
  b.styled("1.\tA\n", level(1)).styled("2.\tB\n", level(1)).styled("3.\tC\n", level(4));
  Editor ed = b.editor();
  ed.set_caret(8);
  EXPECT_TRUE(ed.text_list_indent(1));
  // C is at level 4 with no item at level 3 above it; the skipped level is written as 1.
  EXPECT_EQ(para_texts(ed), "1.\tA|1.1.\tB|1.1.1.1.\tC|");
  EXPECT_EQ(ed.head(), 10u);
  EXPECT_TRUE(ed.text_list_indent(-1));
  EXPECT_EQ(para_texts(ed), "1.\tA|2.\tB|2.1.1.1.\tC|");
  const std::size_t steps = ed.undo_history().size();
  // True means the key was dealt with, even if nothing changed. The unchanged undo count below
  // covers all three calls.
  ed.set_caret(0);
  EXPECT_TRUE(ed.text_list_indent(-1)) << "level 1: swallowed";
  ed.set_caret(10);
  EXPECT_FALSE(ed.text_list_indent(1)) << "level 4: an ordinary tab";
  ed.set_caret(4);
  EXPECT_FALSE(ed.text_list_indent(1)) << "not at the marker";
  EXPECT_EQ(ed.undo_history().size(), steps);
}

} // namespace
} // namespace editor_core
