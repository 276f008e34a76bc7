// Moving between cells with Enter and Tab, cell, row, column and table
// selections, and the appearance attributes set on a table (border mode,
// border colour and width, cell fill, column weights, preferred width).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "editor-core/editor.h"
#include "editor-core/offsets.h"
#include "editor-core/tables.h"
#include "editor-core/testing/raw_state.h"
#include "editor-core/tests/text_doc.h"
#include "udf-io/write.h"

namespace editor_core {
namespace {

using udf_model::Document;
using udf_model::Table;

// "Intro\n", a table whose cell (r, c) holds "rRcC\n" (ASCII, 5 characters),
// then "End\n". Row lengths may differ; the first row is the widest.
Document table_doc(const std::vector<std::size_t>& row_cells) {
  // Row r gets row_cells[r] cells, so {3, 1} gives a row of three cells above a row of one. The
  // tests use this to check moves into a shorter row.
  std::vector<std::vector<std::string>> cells;
  for (std::size_t r = 0; r < row_cells.size(); ++r) {
    std::vector<std::string>& row = cells.emplace_back();
    for (std::size_t c = 0; c < row_cells[r]; ++c) {
      row.push_back("r" + std::to_string(r) + "c" + std::to_string(c) + "\n");
    }
  }
  editor_test::DocBuilder b({.table_attrs = {{"border", "borderCell"}}});
  b.para("Intro\n").grid(cells).para("End\n");
  return b.doc;
}

// The table is element 1, after "Intro\n". Spans are computed from the current document on each
// call, so the offset is right after an edit too. A missing cell makes value() throw, which fails
// the test.
Offset cell_start(const Editor& ed, std::size_t r, std::size_t c) {
  return table_text::cell_range(paragraph_spans(ed.document().elements), editor_core::TableRef{1},
                                r, c)
      .value()
      .first;
}

// Anchor and head at the same offset make an empty selection, which cell_enter needs.
void put_caret(Editor& ed, Offset at) {
  editor_testing::place(ed, at, at);
}

// Serialised bytes stand for the whole document when a test checks that nothing changed. A failed
// write gives an empty vector.
std::vector<uint8_t> saved(const Editor& ed) {
  return udf_io::write::write_udf(ed.document()).value_or(std::vector<uint8_t>{});
}

// The reference points into the editor's document, so the tests fetch the table again after an
// edit instead of keeping it.
const Table& table_of(const Editor& ed) {
  return *ed.document().elements.at(1).table();
}

std::string attr(const udf_model::AttrMap& attrs, std::string_view key) {
  const auto it = attrs.find(key);
  return it == attrs.end() ? std::string("<none>") : it->second.str();
}

TEST(CellTab, WalksCellsAndAddsARowAtTheEnd) {
  Editor ed(table_doc({2, 2}));
  // The caret starts in the middle of a cell, yet Tab must land on the start of the next one, not
  // two characters into it.
  put_caret(ed, cell_start(ed, 0, 0) + 2);
  // Typing is switched on by hand so that the check in the loop shows the first Tab ending it.
  editor_testing::raw(ed).typing_ = true;
  // Tab goes right along the row, then wraps from (0, 1) to the first cell of row 1.
  const std::vector<std::pair<std::size_t, std::size_t>> order = {{0, 1}, {1, 0}, {1, 1}};
  for (const auto& [r, c] : order) {
    EXPECT_EQ(ed.cell_tab(true), CellMove::Moved);
    EXPECT_EQ(ed.head(), cell_start(ed, r, c));
    EXPECT_EQ(ed.anchor(), ed.head());
    EXPECT_FALSE(ed.typing());
  }
  // Plain moves leave the undo history empty. The Tab below starts in the last cell, (1, 1), so it
  // has to add a row, and that edit is one undo step.
  EXPECT_TRUE(ed.undo_history().empty());
  EXPECT_EQ(ed.cell_tab(true), CellMove::RowAdded);
  EXPECT_EQ(table_of(ed).rows.size(), 3u);
  // The first three numbers of the path are the element index, the row and the cell: table 1, new
  // row 2, first cell.
  EXPECT_EQ(table_text::caret_cell(ed), (CellPath{1, 2, 0, 0}));
  EXPECT_EQ(ed.undo_history().size(), 1u);

  // Back to the first cell; there Shift+Tab does nothing.
  for (int i = 0; i < 4; ++i) {
    // Four steps lead back from (2, 0): (1, 1), (1, 0), (0, 1), (0, 0).
    EXPECT_EQ(ed.cell_tab(false), CellMove::Moved);
  }
  EXPECT_EQ(ed.head(), cell_start(ed, 0, 0));
  // Bytes taken here show that the refused Shift+Tab leaves the document alone. Unlike Tab in the
  // last cell, it adds no row.
  const auto before = saved(ed);
  EXPECT_EQ(ed.cell_tab(false), CellMove::NotHandled);
  EXPECT_EQ(ed.cell_tab_target(false), std::nullopt);
  EXPECT_EQ(saved(ed), before);
  EXPECT_EQ(ed.undo_history().size(), 1u);

  // Offset 2 lies inside "Intro".
  put_caret(ed, 2);
  EXPECT_EQ(ed.cell_tab(true), CellMove::NotHandled); // outside a table
}

TEST(CellEnter, MovesDownOrAddsARow) {
  Editor ed(table_doc({3, 1}));
  put_caret(ed, cell_start(ed, 0, 2) + 1);
  // The next row is shorter: into its last cell.
  EXPECT_EQ(ed.cell_enter(), CellMove::Moved);
  // The caret came from column 2, but row 1 has a single cell, so the column is cut down to 0.
  EXPECT_EQ(ed.head(), cell_start(ed, 1, 0));
  EXPECT_TRUE(ed.undo_history().empty());

  // In the last row a row is added and the column kept.
  put_caret(ed, cell_start(ed, 1, 0));
  EXPECT_EQ(ed.cell_enter(), CellMove::RowAdded);
  EXPECT_EQ(table_of(ed).rows.size(), 3u);
  EXPECT_EQ(table_text::caret_cell(ed), (CellPath{1, 2, 0, 0}));

  // Not with a selection, nor outside a table.
  editor_testing::place(ed, cell_start(ed, 0, 0), cell_start(ed, 0, 0) + 2);
  // Two selected characters are enough for Enter to be refused, even though both ends lie in the
  // same cell.
  EXPECT_EQ(ed.cell_enter(), CellMove::NotHandled);
  put_caret(ed, 1);
  EXPECT_EQ(ed.cell_enter(), CellMove::NotHandled);
}

// Cell (r, c) starts at 6 + 5 * (2r + c) here, so (1, 1) starts at 21 and the caret used below is
// at 23. The expected ranges are written out as plain offsets from this layout.
TEST(TableSelection, CellRowColumnTable) {
  Editor ed(table_doc({2, 2, 2}));
  const Offset inside = cell_start(ed, 1, 1) + 2;
  // A column is not contiguous text, so it needs one range per row: the top row's cell is the
  // primary range and the cells below it go into extra. The other selections fit in one range.
  struct Case {
    const char* name;
    std::function<bool(Editor&)> select;
    Range primary;
    std::vector<Range> extra;
  };
  // Every range stops before the line feed of its last cell. Cell (1, 1) covers 21 to 26 with its
  // line feed at 25, so it selects {21, 25}. Row 1 is {16, 25}, with the line feed between its two
  // cells inside. The "at" cases name the table by its start offset, 6, and do not depend on the
  // caret's row or column.
  const std::vector<Case> cases = {
      {"cell", [](Editor& e) { return e.select_cell(); }, {21, 25}, {}},
      {"row", [](Editor& e) { return e.select_row(); }, {16, 25}, {}},
      {"column", [](Editor& e) { return e.select_column(); }, {11, 15}, {{21, 25}, {31, 35}}},
      {"table", [](Editor& e) { return e.select_table(); }, {6, 35}, {}},
      {"row at", [](Editor& e) { return e.select_row_at(6, 2); }, {26, 35}, {}},
      {"column at",
       [](Editor& e) { return e.select_column_at(6, 0); },
       {6, 10},
       {{16, 20}, {26, 30}}},
  };
  for (const Case& c : cases) {
    put_caret(ed, inside);
    // Pending style, typing and last delete are filled in by hand so that the checks below prove
    // each selection clears them.
    editor_testing::raw(ed).pending_style_ = udf_model::CharStyle{};
    editor_testing::raw(ed).typing_ = true;
    editor_testing::raw(ed).last_delete_ = 1;
    ASSERT_TRUE(c.select(ed)) << c.name;
    EXPECT_EQ(ed.anchor(), c.primary.first) << c.name;
    EXPECT_EQ(ed.head(), c.primary.second) << c.name;
    EXPECT_EQ(ed.extra_ranges(), c.extra) << c.name;
    EXPECT_TRUE(ed.cell_selection()) << c.name;
    EXPECT_FALSE(ed.pending_style()) << c.name;
    EXPECT_FALSE(ed.typing()) << c.name;
    EXPECT_EQ(ed.last_delete(), 0) << c.name;
  }
  // The selection left by the last case still lies in the table, so its start is found.
  EXPECT_EQ(ed.current_table_start(), Offset{6});
  EXPECT_FALSE(ed.select_row_at(7, 0));    // no table starts there
  EXPECT_FALSE(ed.select_row_at(6, 9));    // no such row
  EXPECT_FALSE(ed.select_column_at(6, 5)); // no row has that cell
  EXPECT_FALSE(ed.select_column_in(0, 0)); // element 0 is a paragraph
}

TEST(TableSelection, EmptyRowSelectsItsLineFeedsButTheLast) {
  Editor ed;
  ed.insert_table(2, 3);
  // The blank paragraph's line feed is at 0, row 0 holds offsets 1 to 3 and row 1 holds 4 to 6.
  // Offset 4 is therefore the first cell of row 1.
  put_caret(ed, 4);
  ASSERT_TRUE(ed.select_row());
  EXPECT_EQ(ed.anchor(), 4u);
  // The row's last line feed, at 6, stays outside the selection, as it does for rows with text.
  EXPECT_EQ(ed.head(), 6u);
}

TEST(TableSelection, AnEmptyRowSelectedMergesIntoOneCell) {
  Editor ed;
  ed.insert_table(2, 3);
  put_caret(ed, 4);
  // The selection ends at 6, exactly where the third cell starts. The merge must still count that
  // cell, or the span would be 2.
  ASSERT_TRUE(ed.select_row());
  ASSERT_TRUE(ed.merge_cells());
  // The second row (offsets 4 to 6) became one cell; the first is as it was.
  ASSERT_EQ(table_of(ed).rows[1].cells.size(), 1u);
  EXPECT_EQ(attr(table_of(ed).rows[1].cells[0].attrs, "cellSpan"), "3");
  EXPECT_EQ(table_of(ed).rows[0].cells.size(), 3u);
}

// Each operation is run with the caret in "End" and must leave the bytes, the caret, the history
// and the cell selection flag as they were.
TEST(TableSelection, OutsideATableNothingChanges) {
  struct Case {
    const char* name;
    std::function<void(Editor&)> op;
  };
  const std::vector<Case> cases = {
      {"select_cell", [](Editor& e) { EXPECT_FALSE(e.select_cell()); }},
      {"select_row", [](Editor& e) { EXPECT_FALSE(e.select_row()); }},
      {"select_column", [](Editor& e) { EXPECT_FALSE(e.select_column()); }},
      {"select_table", [](Editor& e) { EXPECT_FALSE(e.select_table()); }},
      {"current_table_start", [](Editor& e) { EXPECT_FALSE(e.current_table_start()); }},
      {"table_state", [](Editor& e) { EXPECT_EQ(e.table_state().first, TableWidth::NoTable); }},
      {"set_table_border", [](Editor& e) { e.set_table_border("borderNone"); }},
      {"set_table_border_style", [](Editor& e) { e.set_table_border_style(true, 1, true, 1); }},
      {"set_cell_background", [](Editor& e) { e.set_cell_background(true, 1); }},
      {"set_table_column_spans",
       [](Editor& e) {
         // Two weights fit the two columns, so the caret's place is the one reason left to refuse
         // them.
         const float w[] = {1, 1};
         e.set_table_column_spans(w);
       }},
      {"set_table_preferred_width", [](Editor& e) { e.set_table_preferred_width(true, 50); }},
  };
  for (const Case& c : cases) {
    Editor ed(table_doc({2, 2}));
    put_caret(ed, ed.text_len() - 2);
    const auto before = saved(ed);
    c.op(ed);
    EXPECT_EQ(saved(ed), before) << c.name;
    EXPECT_EQ(ed.anchor(), ed.text_len() - 2) << c.name;
    EXPECT_TRUE(ed.undo_history().empty()) << c.name;
    EXPECT_FALSE(ed.cell_selection()) << c.name;
  }
}

// The mode is stored exactly as passed, and one call makes one undo step.
TEST(TableAppearance, BorderModes) {
  for (const char* mode : {"borderCell", "borderTable", "borderRow", "borderNone", "custom"}) {
    Editor ed(table_doc({1, 1}));
    put_caret(ed, cell_start(ed, 1, 0));
    ed.set_table_border(mode);
    EXPECT_EQ(attr(table_of(ed).attrs, "border"), mode);
    EXPECT_EQ(ed.undo_history().size(), 1u);
  }
}

// One call frames all the cells, whichever cell holds the caret. The flag before each value says
// whether that value is set or removed.
TEST(TableAppearance, BorderColourWidthAndSpec) {
  Editor ed(table_doc({2, 2}));
  put_caret(ed, cell_start(ed, 1, 1));
  ed.set_table_border_style(true, 0xFF0000, true, 1.0f);
  const std::string red = udf_model::color_to_udf_int(udf_model::Color{0xFF0000});
  // In this grid the expected spec grows by 4 in the second column and by 8 in the second row: 19
  // + 4 + 8 = 31 at (1, 1).
  const char* specs[2][2] = {{"19", "23"}, {"27", "31"}};
  for (std::size_t r = 0; r < 2; ++r) {
    for (std::size_t c = 0; c < 2; ++c) {
      const auto& attrs = table_of(ed).rows[r].cells[c].attrs;
      EXPECT_EQ(attr(attrs, "borderColor"), red);
      EXPECT_EQ(attr(attrs, "borderWidth"), "1.00");
      EXPECT_EQ(attr(attrs, "borderSpec"), specs[r][c]);
    }
  }
  // Thin widths keep two decimals; a width that is not finite frames nothing.
  ed.set_table_border_style(false, 0, true, 0.5f);
  EXPECT_EQ(attr(table_of(ed).rows[0].cells[0].attrs, "borderWidth"), "0.50");
  // Leaving the colour out removes the one set before; the earlier colour is not kept.
  EXPECT_EQ(attr(table_of(ed).rows[0].cells[0].attrs, "borderColor"), "<none>");
  ed.set_table_border_style(false, 0, true, std::numeric_limits<float>::infinity());
  EXPECT_EQ(attr(table_of(ed).rows[0].cells[0].attrs, "borderWidth"), "<none>");

  // Both values are set again so that the next call, with both flags off, has something to clear.
  // The cells must end with no attributes at all, borderSpec included.
  ed.set_table_border_style(true, 0x123456, true, 2.0f);
  ed.set_table_border_style(false, 0, false, 0.0f);
  for (const auto& row : table_of(ed).rows) {
    for (const auto& cell : row.cells) {
      EXPECT_TRUE(cell.attrs.empty());
    }
  }
  // Five calls make five steps, those that only remove attributes included.
  EXPECT_EQ(ed.undo_history().size(), 5u);
}

TEST(TableAppearance, CellBackgroundOnlyOnTheCaretCell) {
  Editor ed(table_doc({2, 2}));
  put_caret(ed, cell_start(ed, 1, 0) + 1);
  // Unlike the border setters, this one touches a single cell, and clearing it is a second undo
  // step.
  ed.set_cell_background(true, 0x00FF80);
  EXPECT_EQ(attr(table_of(ed).rows[1].cells[0].attrs, "background"),
            udf_model::color_to_udf_int(udf_model::Color{0x00FF80}));
  EXPECT_EQ(attr(table_of(ed).rows[0].cells[0].attrs, "background"), "<none>");
  ed.set_cell_background(false, 0);
  EXPECT_EQ(attr(table_of(ed).rows[1].cells[0].attrs, "background"), "<none>");
  EXPECT_EQ(ed.undo_history().size(), 2u);
}

TEST(TableAppearance, ColumnWeights) {
  Editor ed(table_doc({3, 3}));
  // Merge the first two cells of row 1 so that its widths follow the weights.
  editor_testing::place(ed, cell_start(ed, 1, 0), cell_start(ed, 1, 1) + 1);
  ASSERT_TRUE(ed.merge_cells());
  // Without table weights each column counts 1, so the merged cell gets 1 + 1 = 2.
  ASSERT_EQ(attr(table_of(ed).rows[1].attrs, "columnSpans"), "2,1");
  const std::size_t steps = ed.undo_history().size();

  struct Case {
    std::vector<float> weights;
    const char* table;
    const char* row1;
  };
  // The cases share one editor and their order matters: the four refused lists come first, while
  // the table still has no weights. The accepted list makes the merged cell 1.5 + 33.5 = 35.
  for (const Case& c : {
           Case{{1, 2}, "<none>", "2,1"},                                          // wrong count
           Case{{1, 0, 1}, "<none>", "2,1"},                                       // zero weight
           Case{{1, -2, 1}, "<none>", "2,1"},                                      // negative
           Case{{1, std::numeric_limits<float>::quiet_NaN(), 1}, "<none>", "2,1"}, // not a number
           Case{{1.5f, 33.5f, 0.001f}, "1.5,33.5,0.001", "35,0.001"},
       }) {
    ed.set_table_column_spans(c.weights);
    EXPECT_EQ(attr(table_of(ed).attrs, "columnSpans"), c.table);
    EXPECT_EQ(attr(table_of(ed).rows[1].attrs, "columnSpans"), c.row1);
  }
  // Refused weights add no undo step, so the five calls add one. Row 0 has no merged cell and gets
  // no widths of its own.
  EXPECT_EQ(ed.undo_history().size(), steps + 1);
  EXPECT_EQ(attr(table_of(ed).rows[0].attrs, "columnSpans"), "<none>");
}

TEST(TableAppearance, PreferredWidthAndState) {
  Editor ed(table_doc({2}));
  put_caret(ed, cell_start(ed, 0, 1));
  EXPECT_EQ(ed.table_state(), (std::pair{TableWidth::Auto, 0.0f}));
  struct Case {
    bool flag;
    float percent;
    const char* stored;
    TableWidth state;
  };
  // Widths are stored with one decimal, so 33.33 becomes "33.3". Both 100 and 0 remove the
  // attribute. The case with 60 stores a value again so that the one with the flag off has
  // something to remove.
  for (const Case& c : {Case{true, 50.0f, "50.0", TableWidth::Preferred},
                        Case{true, 33.33f, "33.3", TableWidth::Preferred},
                        Case{true, 100.0f, "<none>", TableWidth::Auto},
                        Case{true, 60.0f, "60.0", TableWidth::Preferred},
                        Case{false, 60.0f, "<none>", TableWidth::Auto},
                        Case{true, 0.0f, "<none>", TableWidth::Auto}}) {
    ed.set_table_preferred_width(c.flag, c.percent);
    EXPECT_EQ(attr(table_of(ed).attrs, "fillMajorSpace"), c.stored) << c.percent;
    EXPECT_EQ(ed.table_state().first, c.state) << c.percent;
  }
  ed.set_table_preferred_width(true, 50.0f);
  EXPECT_EQ(ed.table_state(), (std::pair{TableWidth::Preferred, 50.0f}));
  // A stored value out of range or unreadable reads as no preferred width.
  Editor other(table_doc({1}));
  // The attribute is written straight into the document, because the setter would not store such
  // values.
  for (const char* stored : {"150", "abc", "0", "-5"}) {
    editor_testing::raw(other).doc_.elements[1].table()->attrs["fillMajorSpace"] = stored;
    put_caret(other, 6);
    EXPECT_EQ(other.table_state().first, TableWidth::Auto) << stored;
  }
}

// Each setter is one undo step that restores the saved bytes exactly.
TEST(TableAppearance, EachSetterIsOneUndoStep) {
  const std::vector<std::function<void(Editor&)>> setters = {
      [](Editor& e) { e.set_table_border("borderRow"); },
      [](Editor& e) { e.set_table_border_style(true, 0x00AA00, true, 0.75f); },
      [](Editor& e) { e.set_cell_background(true, 0xFFEE00); },
      [](Editor& e) {
        // The list needs one weight per column, two here, or the setter would refuse it and there
        // would be no step to undo.
        const float w[] = {3, 1};
        e.set_table_column_spans(w);
      },
      [](Editor& e) { e.set_table_preferred_width(true, 40.0f); },
  };
  for (std::size_t i = 0; i < setters.size(); ++i) {
    // A new editor per setter keeps the history count to that setter alone.
    Editor ed(table_doc({2, 2}));
    put_caret(ed, cell_start(ed, 1, 1));
    const auto before = saved(ed);
    setters[i](ed);
    EXPECT_EQ(ed.undo_history().size(), 1u) << i;
    EXPECT_TRUE(ed.is_dirty()) << i;
    // Without this check a setter that did nothing would pass the comparison after undo.
    EXPECT_NE(saved(ed), before) << i;
    ed.undo_step();
    EXPECT_EQ(saved(ed), before) << i;
  }
}

} // namespace
} // namespace editor_core
