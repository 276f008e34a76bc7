// The structured formula editor: caret paths, typing rules for fences and
// scripts, deletion, selection, styles, matrix rows and columns, and the
// undo history.
#include <gtest/gtest.h>

#include <string>

#include "math/edit.h"
#include "math/tests/tree_util.h"

namespace math::edit {
namespace {

using math::testing::dump;

// Drives a MathEditor through typed characters, insertions, caret moves and edits, and compares
// the outcome as LaTeX text, as a dumped tree or as a caret string. Characters are fed in one at a
// time, so the typing rules see each of them, and the caret's path and index become short text
// that the tables can hold. Tests that need a particular starting point write caret_path,
// caret_index or anchor directly, so those values have to fit the loaded formula. Each test builds
// its own editors, and no state passes from one to the next.
void type(MathEditor& e, std::u32string_view s) {
  for (char32_t c : s)
    e.insert_char(c);
}

// An empty path is the root list and prints as "/", so "/2" is index 2 there. Otherwise each step
// prints atom index, cell and slot kind: "1.0.2/1" is index 1 in the denominator (kind 2) of root
// atom 1. The kind is the enum's number, so renumbering SlotKind changes the expected strings.
std::string path_text(const SlotPath& p, uint32_t index) {
  std::string s = p.empty() ? "/" : "";
  for (const SlotStep& st : p) {
    s += std::to_string(st.index) + "." + std::to_string(st.cell) + "." +
         std::to_string(static_cast<int>(st.kind)) + "/";
  }
  return s + std::to_string(index);
}

std::string caret(const MathEditor& e) {
  return path_text(e.caret_path, e.caret_index);
}

TEST(EditTest, TypingBuildsTheExpectedLatex) {
  struct Case {
    const char* name;
    void (*run)(MathEditor&);
    const char* latex;
    // Shows what the LaTeX hides: an empty script is written as nothing, yet "0.0.4/0" proves that
    // the caret stands in one.
    const char* caret;
  };
  const Case cases[] = {
      {"fraction does not take the atom before",
       [](MathEditor& e) {
         type(e, U"a");
         // The caret starts in the numerator, so b lands there, and moving right from the
         // numerator's end enters the denominator. The a stays atom 0, which makes the fraction
         // atom 1 in "1.0.2/1".
         e.insert_frac();
         type(e, U"b");
         e.move_right();
         type(e, U"c");
       },
       "a\\frac{b}{c}", "1.0.2/1"},
      {"selection becomes the numerator",
       [](MathEditor& e) {
         type(e, U"x+1");
         e.select_all();
         // The selected atoms already fill the numerator, so the caret goes on to the empty
         // denominator.
         e.insert_frac();
       },
       "\\frac{x+1}{}", "0.0.2/0"},
      {"script at the start has an empty base", [](MathEditor& e) { e.insert_script(true); }, "",
       "0.0.4/0"},
      {"space leaves a script",
       [](MathEditor& e) {
         type(e, U"x");
         e.insert_script(true);
         // Inside a script the space is a key, not a character: it moves the caret out and adds no
         // atom. The root then holds x with its script and y, hence "/2".
         type(e, U"2 y");
       },
       "x^{2}y", "/2"},
      {"script key again leaves the script",
       [](MathEditor& e) {
         type(e, U"x");
         e.insert_script(true);
         type(e, U"2");
         e.insert_script(true);
         type(e, U"y");
       },
       "x^{2}y", "/2"},
      {"other script key moves to the other script",
       [](MathEditor& e) {
         type(e, U"x");
         e.insert_script(true);
         type(e, U"2");
         // Both scripts belong to the same atom, so the path keeps atom 0 and only the kind
         // changes, from 4 (superscript) to 5 (subscript).
         e.insert_script(false);
         type(e, U"i");
       },
       "x^{2}_{i}", "0.0.5/1"},
      {"fence typed and closed", [](MathEditor& e) { type(e, U"(a)"); }, "\\left( a \\right)",
       "/1"},
      {"closing character elsewhere is a symbol", [](MathEditor& e) { type(e, U"a)"); }, "a)",
       "/2"},
      {"bracket fence over a selection",
       [](MathEditor& e) {
         type(e, U"ab");
         e.select_left();
         // Only b is selected, so a stays outside. The caret ends after the new fence, which is
         // root atom 1, at "/2".
         e.insert_char(U'[');
       },
       "a\\left[ b \\right]", "/2"},
      {"big operator goes to its lower limit", [](MathEditor& e) { e.insert_bigop(0x2211); },
       "\\sum ", "0.0.5/0"},
      {"big operator limits",
       [](MathEditor& e) {
         e.insert_bigop(0x2211);
         type(e, U"i");
         // The caret is in the lower limit, and the superscript key takes it to the upper limit of
         // the same operator instead of giving the i a script.
         e.insert_script(true);
         type(e, U"n");
       },
       "\\sum ^{n}_{i}", "0.0.4/1"},
      {"typed brace and caret survive", [](MathEditor& e) { type(e, U"a}^\\ b"); },
       "a\\mathnormal}\\mathnormal^\\backslash\\text{ }b", "/6"},
      {"matrix goes to its first cell",
       [](MathEditor& e) {
         e.insert_matrix(2, 2, kMatrixBrackets);
         type(e, U"a");
       },
       "\\begin{bmatrix}a &  \\\\  & \\end{bmatrix}", "0.0.9/1"},
      {"zero-sized matrix has one cell", [](MathEditor& e) { e.insert_matrix(0, 0, 0); },
       "\\begin{matrix}\\end{matrix}", "0.0.9/0"},
      {"function",
       [](MathEditor& e) {
         // A function has no slot to enter: the caret stops after it, and x becomes a second atom.
         e.insert_func("sin");
         type(e, U"x");
       },
       "\\sin x", "/2"},
      {"name of another command is refused", [](MathEditor& e) { e.insert_func("frac"); }, "",
       "/0"},
      {"name that is not a word is refused", [](MathEditor& e) { e.insert_func("a b"); }, "", "/0"},
      {"keyword as function", [](MathEditor& e) { e.insert_func("text"); }, "\\mathnormal\\text ",
       "/1"},
      {"root with selection keeps an empty index",
       [](MathEditor& e) {
         type(e, U"x");
         e.select_all();
         // The selection becomes the body and the caret ends after the root. The index exists
         // though nothing is in it, which is why "[]" is written.
         e.insert_root();
       },
       "\\sqrt[]{x}", "/1"},
      {"accent enters its body",
       [](MathEditor& e) {
         e.insert_accent(kAccentHat);
         type(e, U"x");
       },
       "\\hat{x}", "0.0.8/1"},
      {"paste replaces the selection",
       [](MathEditor& e) {
         type(e, U"ab");
         e.select_all();
         // The pasted text is parsed first, so two atoms are replaced by one, an alpha carrying a
         // script, and the caret ends at "/1". The letter is written back as a character, not as a
         // command.
         e.insert_latex("\\alpha^2");
       },
       "α^{2}", "/1"},
      {"empty paste still deletes the selection",
       [](MathEditor& e) {
         type(e, U"ab");
         e.select_all();
         e.insert_latex("");
       },
       "", "/0"},
      {"whitespace delimiters become none",
       [](MathEditor& e) {
         e.insert_fenced(U' ', U'\n');
         type(e, U"a");
       },
       "\\left. a \\right.", "0.0.7/1"},
  };
  for (const Case& c : cases) {
    MathEditor e;
    c.run(e);
    EXPECT_EQ(e.to_latex(), c.latex) << c.name;
    EXPECT_EQ(caret(e), c.caret) << c.name;
    // Holds for the cases that select something too: the edit uses up the selection and must leave
    // no anchor behind.
    EXPECT_FALSE(e.anchor.has_value()) << c.name;
  }
}

TEST(EditTest, RightVisitsEveryPositionInDocumentOrder) {
  // Cells are numbered row by row through the whole matrix: x is 0, y is 1 and z is 2. The second
  // row is shorter and gets no cell 3, so the walk leaves the matrix after z.
  MathEditor e = MathEditor::from_latex("\\frac{a}{b}^{2}\\begin{matrix}x&y\\\\z\\end{matrix}");
  e.caret_index = 0;
  std::vector<std::string> seen{caret(e)};
  // The limit only stops a walk that never settles. Fourteen moves reach the end, and the
  // fifteenth leaves the caret where it was, which ends the loop.
  for (int i = 0; i < 20; ++i) {
    e.move_right();
    if (seen.back() == caret(e))
      break;
    seen.push_back(caret(e));
  }
  const std::vector<std::string> expected = {"/0",      "0.0.1/0", "0.0.1/1", "0.0.2/0", "0.0.2/1",
                                             "0.0.4/0", "0.0.4/1", "/1",      "1.0.9/0", "1.0.9/1",
                                             "1.1.9/0", "1.1.9/1", "1.2.9/0", "1.2.9/1", "/2"};
  EXPECT_EQ(seen, expected);
  // And Left walks the same way back.
  for (std::size_t i = expected.size(); i-- > 1;) {
    e.move_left();
    EXPECT_EQ(caret(e), expected[i - 1]);
  }
  e.move_left();
  EXPECT_EQ(caret(e), "/0");
}

TEST(EditTest, Deletion) {
  {
    MathEditor e;
    e.insert_frac();
    e.backspace();
    EXPECT_TRUE(e.root.empty()) << "empty fraction removed";
  }
  {
    MathEditor e;
    e.insert_frac();
    type(e, U"a");
    // This puts the caret at the numerator's start with an a behind it. Since the fraction is not
    // empty, backspace steps out in front of it and deletes nothing.
    e.move_left();
    e.backspace();
    EXPECT_EQ(e.to_latex(), "\\frac{a}{}");
    EXPECT_EQ(caret(e), "/0");
  }
  {
    MathEditor e;
    e.insert_frac();
    type(e, U"ab");
    e.move_right();
    e.backspace();
    EXPECT_EQ(caret(e), "0.0.1/2") << "denominator start goes to the numerator's end";
    e.delete_fwd();
    EXPECT_EQ(e.to_latex(), "\\frac{ab}{}") << "delete at the end of a list does nothing";
  }
  {
    MathEditor e;
    e.insert_bigop(0x2211);
    e.backspace();
    EXPECT_EQ(caret(e), "0.0.4/0") << "lower limit start goes to the upper limit";
    // The upper limit comes first in document order, so there is no slot left to go back to and
    // the caret leaves the operator.
    e.backspace();
    EXPECT_EQ(caret(e), "/0");
    EXPECT_EQ(e.root.size(), 1u) << "the operator stays";
  }
  {
    MathEditor e;
    type(e, U"x");
    e.insert_script(false);
    e.backspace();
    EXPECT_EQ(caret(e), "/0");
    // The tree is dumped here because LaTeX would show only "x": the emptied subscript is still
    // present on the atom.
    EXPECT_EQ(dump(e.root), "x_()") << "a symbol is never empty";
  }
  {
    MathEditor e;
    e.backspace();
    e.delete_fwd();
    EXPECT_TRUE(e.root.empty());
    type(e, U"abc");
    e.move_left();
    e.move_left();
    // Two moves left from index 3 put the caret at 1, so the atom after it, b, is removed.
    e.delete_fwd();
    EXPECT_EQ(e.to_latex(), "ac");
    e.select_all();
    EXPECT_TRUE(e.delete_selection());
    EXPECT_FALSE(e.delete_selection());
    EXPECT_TRUE(e.root.empty());
  }
}

TEST(EditTest, Selection) {
  MathEditor e = MathEditor::from_latex("x+\\frac{ab}{c}");
  // The fraction is atom 2, after x and +. Index 1 puts the caret between a and b.
  e.caret_path = {SlotStep{2, 0, SlotKind::Numerator}};
  e.caret_index = 1;
  e.select_all();
  EXPECT_EQ(e.selected_latex(), "ab") << "select-all stays in the caret's list";

  // Anchor inside the numerator, caret climbing out: the whole fraction.
  e.anchor.reset();
  e.caret_index = 1;
  e.select_right();
  // The first step goes to the numerator's end, the second out of the fraction to "/3". A plain
  // move_right would have entered the denominator instead.
  e.select_right();
  ASSERT_TRUE(e.has_selection());
  EXPECT_EQ(caret(e), "/3");
  EXPECT_EQ(e.selected_latex(), "\\frac{ab}{c}");
  e.select_left();
  // The caret is now at root index 1 while the anchor is still inside atom 2. Both ends have to
  // lie in one list, so the range runs from 1 to behind the fraction.
  e.select_left();
  EXPECT_EQ(e.selected_latex(), "+\\frac{ab}{c}") << "the anchor's end widens to its atom";

  // Anchor and caret equal: no selection, and an edit drops the anchor.
  MathEditor f = MathEditor::from_latex("ab");
  f.anchor = Position{{}, 1};
  f.caret_index = 1;
  EXPECT_FALSE(f.has_selection());
  EXPECT_EQ(f.selected_latex(), "");
  // Returns false because nothing was styled, yet still clears the leftover anchor.
  EXPECT_FALSE(f.toggle_selection_bold());
  EXPECT_FALSE(f.anchor.has_value());

  MathEditor empty;
  empty.select_all();
  EXPECT_FALSE(empty.anchor.has_value());
}

TEST(EditTest, StylesOnTheSelection) {
  MathEditor e = MathEditor::from_latex("a\\mathbf{b}\\frac{c}{d}");
  e.caret_index = 0;
  e.select_all();
  // The selection is mixed, as b is bold already, so the first toggle makes everything bold,
  // including the lists inside the fraction. In "<12>" the first digit is bold and the second
  // italic.
  EXPECT_TRUE(e.toggle_selection_bold());
  EXPECT_EQ(dump(e.root), "a<12> b<12> frac(c<12>|d<12>)<12>");
  EXPECT_TRUE(e.has_selection()) << "styles keep the selection";
  // With everything bold the toggle turns it off by storing 0, not the 2 that an atom without a
  // bold command is read with.
  EXPECT_TRUE(e.toggle_selection_bold());
  EXPECT_EQ(dump(e.root), "a<02> b<02> frac(c<02>|d<02>)<02>");
  EXPECT_TRUE(e.toggle_selection_italic());
  EXPECT_TRUE(e.set_selection_font(4));
  // Neighbours with equal style share one wrapper. The numerator and denominator are lists of
  // their own, so c and d are wrapped again.
  EXPECT_EQ(e.to_latex(),
            "\\mathit{\\nrfont{4}{ab\\frac{\\mathit{\\nrfont{4}{c}}}{\\mathit{\\nrfont{4}{d}}}}}");
  e.anchor.reset();
  EXPECT_FALSE(e.toggle_selection_italic());
  EXPECT_FALSE(e.set_selection_font(1));
}

TEST(EditTest, MatrixRowsAndColumns) {
  struct Case {
    const char* latex;
    SlotStep cell;
    bool (MathEditor::*edit)();
    bool ok;
    const char* tree;
    // The flat cell number expected for the caret, compared only when the edit succeeds.
    uint32_t new_cell;
  };
  // In the trees a comma separates cells and a semicolon rows. Adding a column beside c in a 2 by
  // 2 matrix makes rows three wide, so the new cell is 1 * 3 + 1 = 4. Adding a row below a short
  // row first pads that row to two cells, and the new row starts at 2 * 2 = 4. Deleting the last
  // remaining row or column is refused.
  const Case cases[] = {
      {"\\begin{matrix}a&b\\end{matrix}",
       {0, 0, SlotKind::Cell},
       &MathEditor::matrix_del_row,
       false,
       "mat0[a,b]",
       0},
      {"\\begin{matrix}a\\\\b&c\\end{matrix}",
       {0, 0, SlotKind::Cell},
       &MathEditor::matrix_del_row,
       true,
       "mat0[b,c]",
       0},
      {"\\begin{matrix}a\\\\b\\end{matrix}",
       {0, 1, SlotKind::Cell},
       &MathEditor::matrix_del_col,
       false,
       "mat0[a;b]",
       1},
      {"\\begin{matrix}a&b\\\\c\\end{matrix}",
       {0, 2, SlotKind::Cell},
       &MathEditor::matrix_del_row,
       true,
       "mat0[a,b]",
       0},
      {"\\begin{matrix}a&b\\\\c&d\\end{matrix}",
       {0, 2, SlotKind::Cell},
       &MathEditor::matrix_add_col,
       true,
       "mat0[a,,b;c,,d]",
       4},
      {"\\begin{matrix}a&b\\\\c\\end{matrix}",
       {0, 2, SlotKind::Cell},
       &MathEditor::matrix_add_row,
       true,
       "mat0[a,b;c,;,]",
       4},
      {"\\begin{matrix}a&b\\\\c&d\\end{matrix}",
       {0, 3, SlotKind::Cell},
       &MathEditor::matrix_del_col,
       true,
       "mat0[a;c]",
       1},
      {"\\begin{matrix}a&b\\\\c&d\\end{matrix}",
       {0, 1, SlotKind::Cell},
       &MathEditor::matrix_del_col,
       true,
       "mat0[a;c]",
       0},
  };
  for (const Case& c : cases) {
    MathEditor e = MathEditor::from_latex(c.latex);
    e.caret_path = {c.cell};
    e.caret_index = 0;
    EXPECT_EQ((e.*c.edit)(), c.ok) << c.latex;
    EXPECT_EQ(dump(e.root), c.tree) << c.latex;
    if (c.ok) {
      EXPECT_EQ(e.caret_path.size(), 1u);
      EXPECT_EQ(e.caret_path[0].cell, c.new_cell) << c.latex;
    }
  }
  // Deep inside a cell the caret path is cut back to the cell.
  MathEditor e = MathEditor::from_latex("\\begin{matrix}\\frac{a}{b}\\end{matrix}");
  // The first step names the cell and the second the numerator within it; the row edit must find
  // the matrix by going up this path.
  e.caret_path = {SlotStep{0, 0, SlotKind::Cell}, SlotStep{0, 0, SlotKind::Numerator}};
  e.caret_index = 1;
  EXPECT_TRUE(e.matrix_add_row());
  EXPECT_EQ(caret(e), "0.1.9/0");
  MathEditor none = MathEditor::from_latex("x");
  EXPECT_FALSE(none.matrix_add_col());
}

TEST(EditTest, UndoHistoryIsCapped) {
  MathEditor e;
  for (int i = 0; i < 250; ++i)
    e.insert_char(U'a');
  int undone = 0;
  while (e.undo())
    ++undone;
  // Every typed character is one step and 200 are kept, so the oldest 50 insertions can no longer
  // be undone and their atoms remain.
  EXPECT_EQ(undone, 200);
  EXPECT_EQ(e.root.size(), 50u);
  EXPECT_TRUE(e.redo());
  EXPECT_EQ(e.root.size(), 51u);
  // A new edit after an undo starts another course of history, so the steps waiting for redo must
  // go.
  e.insert_char(U'b');
  EXPECT_TRUE(e.redo_stack.empty());
  EXPECT_FALSE(e.redo());
}

TEST(EditTest, UndoSkipsStepsThatChangedNothing) {
  MathEditor e;
  type(e, U"ab");
  e.delete_fwd(); // at the end: nothing changes
  e.backspace();
  EXPECT_EQ(e.to_latex(), "a");
  // Had delete_fwd recorded a step, this undo would appear to do nothing. It has to restore the b
  // that backspace took.
  EXPECT_TRUE(e.undo());
  EXPECT_EQ(e.to_latex(), "ab");
  EXPECT_EQ(caret(e), "/2");
  EXPECT_TRUE(e.undo());
  EXPECT_EQ(e.to_latex(), "a");
  EXPECT_TRUE(e.undo());
  EXPECT_EQ(e.to_latex(), "");
  EXPECT_FALSE(e.undo());
  EXPECT_TRUE(e.redo());
  EXPECT_TRUE(e.redo());
  EXPECT_TRUE(e.redo());
  EXPECT_EQ(e.to_latex(), "a");
}

TEST(EditTest, NonCharactersAreNotTyped) {
  MathEditor e;
  // A surrogate, and on the next line the first value past the end of Unicode; neither is a
  // character.
  e.insert_char(0xD800);
  e.insert_char(0x110000);
  EXPECT_TRUE(e.root.empty());
  // Ten billion cells: the request is refused as a whole and not cut down to a smaller matrix.
  e.insert_matrix(100000, 100000, 0);
  EXPECT_TRUE(e.root.empty());
}

TEST(EditTest, NestingIsBoundedSoTheLatexReadsBack) {
  MathEditor e;
  for (int i = 0; i < 100; ++i) e.insert_frac();
  EXPECT_EQ(nesting_depth(e.root), kMaxEditNesting);
  // The root list counts as level 1 but needs no step, so the path is one shorter than the depth.
  EXPECT_EQ(e.caret_path.size(), kMaxEditNesting - 1);
  const std::string deepest = e.to_latex();
  // The root, the script and the pasted group would each open one more list at the deepest level.
  e.insert_sqrt();
  e.insert_script(true);
  e.insert_latex("{x}");
  EXPECT_EQ(e.to_latex(), deepest) << "refused edits change nothing";
  // A symbol opens no list, so typing still works at the limit.
  type(e, U"x");
  EXPECT_EQ(nesting_depth(e.root), kMaxEditNesting);
  // Every level bold, italic and in another family: the text still reads
  // back whole.
  e.caret_path.clear();
  e.select_all();
  e.set_selection_font(7);
  e.toggle_selection_bold();
  e.toggle_selection_italic();
  // Three style wrappers around each level make the text nest deeper than the tree, so
  // kMaxEditNesting has to leave room below the reader's kMaxListDepth. Otherwise the reader would
  // cut the formula short and the trees would differ.
  EXPECT_EQ(parse(e.to_latex()), e.root);
}

// Geometry with faces that have no glyphs: only the structure's fixed
// proportions give positions, which is enough to steer the caret.
TEST(EditTest, VerticalMovesAndPointer) {
  TypesetContext ctx;
  ctx.constants = fallback_constants();
  MathEditor e = MathEditor::from_latex("\\frac{a}{b}");
  e.caret_path = {SlotStep{0, 0, SlotKind::Numerator}};
  e.caret_index = 1;
  e.move_down(ctx, 100);
  EXPECT_EQ(e.caret_path, (SlotPath{SlotStep{0, 0, SlotKind::Denominator}}));
  e.move_up(ctx, 100);
  EXPECT_EQ(e.caret_path, (SlotPath{SlotStep{0, 0, SlotKind::Numerator}}));
  e.move_up(ctx, 100);
  EXPECT_TRUE(e.caret_path.empty()) << "up from a numerator goes to the enclosing list";

  MathEditor s = MathEditor::from_latex("x_{1}");
  s.move_down(ctx, 100);
  EXPECT_EQ(caret(s), "0.0.5/0") << "down into the subscript of the atom before the caret";

  const MathLayout lay = e.layout(ctx, 100);
  ASSERT_FALSE(lay.carets.empty());
  const CaretStop target = lay.carets.back();
  // Aims at the middle of the last stop's height, so the point lies within that stop and not on
  // its edge.
  EXPECT_TRUE(e.set_cursor_to_point(ctx, 100, target.x, (target.top + target.bottom) / 2));
  EXPECT_TRUE(e.find_caret(lay).has_value());

  MathEditor d = MathEditor::from_latex("abc");
  d.caret_index = 0;
  d.extend_to_point(ctx, 100, 1e6f, 0);
  // The anchor is set at the old caret even though the caret does not move. The two are then
  // equal, which counts as no selection.
  EXPECT_TRUE(d.anchor.has_value());
  const MathLayout dl = d.layout(ctx, 100);
  EXPECT_EQ(d.caret_index, 0u) << "zero-width glyphs: every stop ties, the first wins";
  EXPECT_FALSE(d.selection_rect(dl).has_value() && d.has_selection());
}

} // namespace
} // namespace math::edit
