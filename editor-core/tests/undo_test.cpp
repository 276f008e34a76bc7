// Undo and redo: what a step restores, the count and memory caps, undo
// groups, and that pictures held as shared text are not copied by snapshots.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/utf.h"
#include "editor-core/editor.h"
#include "editor-core/testing/raw_state.h"
#include "editor-core/tests/text_doc.h"

using editor_core::Editor;
using editor_core::Region;
namespace um = udf_model;

namespace {

// A document with one single-run paragraph per text (each ending in "\n").
um::Document make_doc(const std::vector<std::string>& paras) {
  editor_test::DocBuilder b;
  for (const auto& t : paras) {
    b.para(t);
  }
  return b.doc;
}

// Appends one character to the first run, as a stand-in edit.
void append_char(Editor& ed, char c) {
  const std::size_t lf = ed.document().text.find('\n');
  editor_testing::raw(ed).doc_.text.insert(lf, 1, c);
  editor_testing::raw(ed).doc_.elements[0].paragraph()->inlines[0].run()->length += 1;
  for (std::size_t i = 1; i < ed.document().elements.size(); ++i) {
    for (auto& item : editor_testing::raw(ed).doc_.elements[i].paragraph()->inlines) {
      item.run()->start += 1;
    }
  }
}

std::size_t sum(const std::deque<std::size_t>& costs) {
  std::size_t s = 0;
  for (auto c : costs) {
    s += c;
  }
  return s;
}

TEST(Undo, UndoAndRedoRestoreTheState) {
  Editor ed(make_doc({"ab\n", "cd\n"}));
  const um::Document before = ed.document();
  editor_testing::place(ed, 1, 2);
  editor_testing::raw(ed).last_delete_ = 1;
  ed.snapshot();
  EXPECT_EQ(ed.last_delete(), 0);
  append_char(ed, 'x');
  editor_testing::raw(ed).doc_.page.left_margin = 10.0;
  editor_testing::raw(ed).doc_.styles.push_back(um::NamedStyle{"s", std::nullopt, {}});
  editor_testing::place_caret(ed, 3);
  const um::Document after = ed.document();

  editor_testing::raw(ed).typing_ = true;
  ed.undo_step();
  EXPECT_EQ(ed.document(), before);
  EXPECT_EQ(ed.anchor(), 1u);
  EXPECT_EQ(ed.head(), 2u);
  EXPECT_TRUE(ed.is_dirty());
  EXPECT_FALSE(ed.typing());
  EXPECT_FALSE(ed.can_undo());
  ASSERT_TRUE(ed.can_redo());
  EXPECT_TRUE(ed.undo_costs().empty());
  EXPECT_EQ(ed.undo_cost_sum(), 0u);

  ed.redo_step();
  EXPECT_EQ(ed.document(), after);
  EXPECT_EQ(ed.head(), 3u);
  EXPECT_EQ(ed.undo_history().size(), 1u);
  EXPECT_EQ(ed.undo_costs().size(), 1u);
  EXPECT_EQ(ed.undo_cost_sum(), ed.undo_costs().front());
  EXPECT_FALSE(ed.can_redo());

  // A new edit after undo clears the redo history.
  ed.undo_step();
  ed.snapshot();
  EXPECT_FALSE(ed.can_redo());

  // Empty histories: nothing happens.
  Editor fresh;
  fresh.undo_step();
  fresh.redo_step();
  EXPECT_FALSE(fresh.is_dirty());
}

// Undo and redo change the document like any edit: each advances the edit
// generation, so a save of the state before them is never taken for the
// state after; undoing back to the saved text leaves the document changed.
// Steps that change nothing leave the generation where it is.
TEST(Undo, UndoAndRedoAdvanceTheEditGeneration) {
  Editor ed(make_doc({"ab\n"}));
  ed.insert("x");
  const uint64_t saved = ed.edit_generation();
  ed.mark_clean();
  ed.undo_step();
  EXPECT_TRUE(ed.is_dirty());
  EXPECT_GT(ed.edit_generation(), saved);
  const uint64_t undone = ed.edit_generation();
  ed.redo_step();
  EXPECT_GT(ed.edit_generation(), undone);
  const uint64_t redone = ed.edit_generation();
  ed.set_caret(0);
  ed.redo_step(); // nothing to redo
  EXPECT_EQ(ed.edit_generation(), redone);
}

TEST(Undo, RestoreKeepsUntouchedDocumentPartsAndClampsTheCaret) {
  Editor ed(make_doc({"abcdef\n"}));
  editor_testing::raw(ed).doc_.format_id = "1.7";
  ed.snapshot();
  editor_testing::raw(ed).doc_.format_id = "1.8"; // not part of a step
  editor_testing::place_caret(ed, 6);
  ed.snapshot();
  editor_testing::raw(ed).doc_ = make_doc({"a\n"});
  editor_testing::raw(ed).doc_.format_id = "1.8";
  ed.undo_step();
  EXPECT_EQ(ed.document().format_id, "1.8");
  ed.redo_step(); // back to "a\n" with the caret that stood at 6 before the undo
  EXPECT_LE(ed.head(), 2u);
  EXPECT_LE(ed.anchor(), 2u);
}

TEST(Undo, CountCapKeepsFiveHundred) {
  Editor ed(make_doc({"a\n"}));
  for (int i = 0; i < 501; ++i) {
    ed.snapshot();
    append_char(ed, 'x');
  }
  EXPECT_EQ(ed.undo_history().size(), Editor::kUndoMaxSteps);
  EXPECT_EQ(ed.undo_costs().size(), ed.undo_history().size());
  EXPECT_EQ(ed.undo_cost_sum(), sum(ed.undo_costs()));
  // The oldest kept step is the state after the first character.
  EXPECT_EQ(ed.undo_history().front().text(), "ax\n");
  for (std::size_t i = 0; i < Editor::kUndoMaxSteps; ++i) {
    ed.undo_step();
  }
  EXPECT_EQ(ed.document().text, "ax\n");
  EXPECT_EQ(ed.undo_cost_sum(), 0u);
}

TEST(Undo, CostCountsTextAttributesAndInlines) {
  um::Document doc = make_doc({"ab\n", "\xC3\xA7\n"});             // 3 + 3 bytes
  doc.elements[0].paragraph()->attrs["key"] = "value";             // 8
  doc.elements[1].paragraph()->inlines[0].run()->attrs["k"] = "v"; // 2
  um::Table t;
  um::TableRow row;
  row.attrs["r"] = "1"; // 2
  um::TableCell cell;
  cell.attrs["cc"] = "22"; // 4
  um::Paragraph inner;
  inner.inlines.push_back(um::OtherInline{"image", 0, 1, {{"imageData", "xyz"}}}); // 64 + 12
  cell.elements.push_back(inner);
  row.cells.push_back(cell);
  t.rows.push_back(row);
  t.attrs["border"] = "borderCell"; // 16
  doc.elements.push_back(t);
  doc.elements.push_back(um::OtherElement{"footer", {{"a", "bc"}}, {}}); // 3
  doc.styles.push_back(um::NamedStyle{"notcounted", std::nullopt, {{"x", "y"}}});
  EXPECT_EQ(Editor::state_cost(doc.text, doc.elements), 6u + 8 + 2 + 2 + 4 + 16 + 3 + 3 * 64 + 12);
}

TEST(Undo, MemoryCapKeepsOnlyTheNewestOfAHugeDocument) {
  // One shared 1 MiB value under 300 keys: about 300 MiB by the estimate,
  // 1 MiB of memory.
  const um::SharedText big(std::string(std::size_t{1} << 20, 'A'));
  um::Document doc = make_doc({"a\n"});
  auto& attrs = doc.elements[0].paragraph()->attrs;
  for (int i = 0; i < 300; ++i) {
    attrs["k" + std::to_string(i)] = big;
  }
  Editor ed(std::move(doc));
  for (int i = 0; i < 3; ++i) {
    ed.snapshot();
    append_char(ed, 'x');
    EXPECT_EQ(ed.undo_history().size(), 1u);
    EXPECT_EQ(ed.undo_costs().size(), 1u);
    EXPECT_GT(ed.undo_cost_sum(), Editor::kUndoMaxCost);
  }
  EXPECT_EQ(ed.undo_history().front().text(), "axx\n");
}

TEST(Undo, SnapshotsSharePictureData) {
  const std::string b64(std::size_t{2} << 20, 'Q'); // a 2 MiB picture as base64
  um::Document doc = make_doc({"a\n"});
  doc.text = "\xC2\xB8"
             "a\n";
  auto* para = doc.elements[0].paragraph();
  para->inlines[0].run()->start = 1;
  para->inlines.insert(para->inlines.begin(),
                       um::OtherInline{"image", 0, 1, {{"imageData", um::SharedText(b64)}}});
  Editor ed(std::move(doc));
  const auto& live =
      ed.document().elements[0].paragraph()->inlines[0].other()->attrs.at("imageData");
  ASSERT_TRUE(live.is_shared_storage());
  for (int i = 0; i < 50; ++i) {
    ed.snapshot();
    editor_testing::raw(ed).doc_.text.insert(2, "x");
    editor_testing::raw(ed).doc_.elements[0].paragraph()->inlines[1].run()->length += 1;
  }
  for (const auto& snap : ed.undo_history()) {
    const um::SharedText kept =
        snap.elements()[0].paragraph()->inlines[0].other()->attrs.at("imageData");
    ASSERT_TRUE(kept.is_shared_storage());
    ASSERT_EQ(kept.data(), live.data()); // the same bytes, not a copy
  }
  ed.undo_step();
  const auto& back =
      ed.document().elements[0].paragraph()->inlines[0].other()->attrs.at("imageData");
  EXPECT_EQ(back.data(), ed.redo_history()
                             .back()
                             .elements()[0]
                             .paragraph()
                             ->inlines[0]
                             .other()
                             ->attrs.at("imageData")
                             .data());
  // The estimate still counts the picture bytes in every step.
  EXPECT_GE(ed.undo_cost_sum(), 49 * b64.size());
}

TEST(Undo, GroupsMakeOneStep) {
  Editor ed(make_doc({"a\n"}));
  ed.begin_undo_group();
  ed.begin_undo_group();
  for (int i = 0; i < 5; ++i) {
    ed.snapshot();
    append_char(ed, 'x');
  }
  ed.end_undo_group(); // depth 2 -> 1: the group goes on
  EXPECT_TRUE(editor_testing::raw(ed).group_snapshot_taken_);
  ed.snapshot();
  append_char(ed, 'y');
  editor_testing::raw(ed).typing_ = true;
  ed.end_undo_group();
  EXPECT_EQ(ed.undo_group_depth(), 0u);
  EXPECT_FALSE(editor_testing::raw(ed).group_snapshot_taken_);
  EXPECT_FALSE(ed.typing());
  EXPECT_EQ(ed.undo_history().size(), 1u);
  ed.snapshot();
  EXPECT_EQ(ed.undo_history().size(), 2u);
  ed.undo_step();
  ed.undo_step();
  EXPECT_EQ(ed.document().text, "a\n");

  // Closing at depth 0 stays at 0 and clears typing; opening saturates.
  editor_testing::raw(ed).typing_ = true;
  ed.end_undo_group();
  EXPECT_EQ(ed.undo_group_depth(), 0u);
  EXPECT_FALSE(ed.typing());
  editor_testing::raw(ed).group_depth_ = UINT32_MAX;
  ed.begin_undo_group();
  EXPECT_EQ(ed.undo_group_depth(), UINT32_MAX);
}

TEST(Undo, RestoredRegionWithoutBoundsFallsBackToTheBody) {
  // Body "ab\n" then a footer "f\n": the body's last caret position is 2.
  um::Document doc = make_doc({"ab\n"});
  um::OtherElement footer{std::string(um::kFooterName), {}, {}};
  um::Paragraph fp;
  um::Run fr;
  fr.start = 3;
  fr.length = 2;
  fp.inlines.push_back(fr);
  footer.children.push_back(fp);
  doc.elements.push_back(footer);
  doc.text += "f\n";
  Editor ed(std::move(doc));
  editor_testing::raw(ed).region_ = Region::Header; // a header that the document does not have
  editor_testing::place_caret(ed, 4);
  ed.snapshot();
  editor_testing::raw(ed).doc_.page.top_margin = 5.0;
  editor_testing::raw(ed).region_ = Region::Body;
  ed.undo_step();
  EXPECT_EQ(ed.region(), Region::Body);
  EXPECT_EQ(ed.head(), 2u);
  EXPECT_EQ(ed.anchor(), 2u);
}

// A cell selection of the replaced text must not survive into the restored
// one: its ranges may lie past the restored text's end.
TEST(Undo, UndoAndRedoDropTheCellSelection) {
  Editor ed(make_doc({"ab\n"}));
  ed.snapshot();
  for (char c : std::string("cdefghij")) {
    append_char(ed, c);
  }
  const auto select_cells = [](Editor& e) {
    editor_testing::place(e, 2, 4);
    editor_testing::raw(e).extra_ranges_ = {{6, 8}, {9, 10}};
    editor_testing::raw(e).cell_selection_ = true;
    e.cell_anchor() = 2;
  };
  for (const auto& [name, step] :
       {std::pair<const char*, void (Editor::*)()>{"undo", &Editor::undo_step},
        {"redo", &Editor::redo_step}}) {
    select_cells(ed);
    (ed.*step)();
    EXPECT_TRUE(ed.extra_ranges().empty()) << name;
    EXPECT_FALSE(ed.cell_selection()) << name;
    EXPECT_FALSE(ed.cell_anchor()) << name;
  }
  EXPECT_EQ(ed.document().text, "abcdefghij\n");
}

// The merge rules live in the edits; these check the steps they leave.
TEST(UndoSteps, TypingAndDeletionMerge) {
  struct Case {
    const char* name;
    std::function<void(Editor&)> keys;
    std::size_t steps;
  };
  const Case cases[] = {
      {"three letters",
       [](Editor& ed) {
         ed.insert("a");
         ed.insert("b");
         ed.insert("c");
       },
       1},
      {"two letters, Enter, a letter",
       [](Editor& ed) {
         ed.insert("a");
         ed.insert("b");
         ed.press_enter();
         ed.insert("c");
       },
       3},
      {"letter over a selection, then letters",
       [](Editor& ed) {
         ed.insert("a");
         ed.set_selection(0, 1);
         ed.insert("b");
         ed.insert("c");
       },
       2},
      {"three backspaces",
       [](Editor& ed) {
         ed.set_caret(5);
         ed.backspace();
         ed.backspace();
         ed.backspace();
       },
       1},
      {"backspace, backspace, delete",
       [](Editor& ed) {
         ed.set_caret(5);
         ed.backspace();
         ed.backspace();
         ed.delete_forward();
       },
       2},
      {"backspace, caret move, backspace",
       [](Editor& ed) {
         ed.set_caret(5);
         ed.backspace();
         ed.set_caret(3);
         ed.backspace();
       },
       2},
      {"edits in a group, then a letter",
       [](Editor& ed) {
         ed.begin_undo_group();
         ed.insert("a");
         ed.press_enter();
         ed.insert("b");
         ed.end_undo_group();
         ed.insert("c");
       },
       2},
  };
  for (const auto& c : cases) {
    Editor ed(make_doc({"abcdefgh\n"}));
    const um::Document start = ed.document();
    c.keys(ed);
    EXPECT_EQ(ed.undo_history().size(), c.steps) << c.name;
    while (ed.can_undo()) {
      ed.undo_step();
    }
    EXPECT_EQ(ed.document(), start) << c.name;
  }
}

} // namespace

// A snapshot holds what its edit changed: 1,000 one-paragraph edits spread
// over a 20-page document (600 paragraphs, about 58 KB of text) keep the
// whole history's estimate at a small part of whole copies, and undoing them
// all gives back the original document exactly. (editor_bench runs the same
// edits on 100 pages and reports the process's peak memory.)
TEST(Undo, StepsShareWhatTheirEditLeftAlone) {
  std::vector<std::string> paras;
  for (int i = 0; i < 600; ++i) {
    std::string t;
    for (int w = 0; w < 8 + i % 9; ++w) {
      t += w % 3 == 0 ? "davacı " : "mahkemesince ";
    }
    paras.push_back(t + "son.\n");
  }
  const um::Document original = make_doc(paras);
  Editor ed(original);
  constexpr int kEdits = 1000;
  const um::Offset chars = base::utf8_char_count(original.text);
  for (int i = 0; i < kEdits; ++i) {
    // A caret that wanders over the whole document, several kinds of edit.
    editor_testing::raw(ed).anchor_ = editor_testing::raw(ed).head_ =
        (static_cast<um::Offset>(i) * 7919u) % chars;
    editor_testing::raw(ed).typing_ = false;
    switch (i % 4) {
    case 0:
      ed.insert("ş");
      break;
    case 1:
      ed.press_enter();
      break;
    case 2:
      ed.backspace();
      break;
    default:
      ed.insert("kelime");
      break;
    }
  }
  EXPECT_EQ(ed.undo_history().size(), Editor::kUndoMaxSteps);
  EXPECT_EQ(ed.undo_cost_sum(), sum(ed.undo_costs()));
  // Whole copies would cost more than the text's 58 KB each.
  EXPECT_LT(ed.undo_cost_sum(), ed.undo_history().size() * original.text.size() / 4);

  // Within the count cap, undo-all reaches the start again.
  Editor small(original);
  for (int i = 0; i < 400; ++i) {
    editor_testing::raw(small).anchor_ = editor_testing::raw(small).head_ =
        (static_cast<um::Offset>(i) * 104729u) % chars;
    editor_testing::raw(small).typing_ = false;
    if (i % 3 == 0) {
      small.press_enter();
    } else if (i % 3 == 1) {
      small.insert("ğ");
    } else {
      small.delete_forward();
    }
  }
  const std::string edited = small.document().text;
  const std::vector<um::Element> edited_elements = small.document().elements;
  while (small.can_undo()) {
    small.undo_step();
  }
  EXPECT_EQ(small.document().text, original.text);
  EXPECT_TRUE(small.document().elements == original.elements);
  while (small.can_redo()) {
    small.redo_step();
  }
  EXPECT_EQ(small.document().text, edited);
  EXPECT_TRUE(small.document().elements == edited_elements);
}
