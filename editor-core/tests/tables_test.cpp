// Table structure edits: inserting tables, rows and columns, deleting them,
// merging and splitting cells with their span and width bookkeeping, undo of
// each edit, and a merged table saved, re-opened and laid out.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "base/number_text.h"
#include "editor-core/blocks.h"
#include "editor-core/editor.h"
#include "editor-core/offsets.h"
#include "editor-core/tables.h"
#include "editor-core/testing/checker.h"
#include "editor-core/testing/raw_state.h"
#include "editor-core/tests/text_doc.h"
#include "layout/document.h"
#include "layout/tests/test_fonts.h"
#include "udf-io/parse.h"
#include "udf-io/write.h"

namespace editor_core {
namespace {

using udf_model::Document;
using udf_model::Paragraph;
using udf_model::Run;
using udf_model::Table;
using udf_model::TableCell;
using udf_model::TableRow;

// The run holds offsets into the document's text, not characters, so start and length must match
// the text set beside it. The length includes the paragraph's line feed.
Paragraph text_para(Offset start, Offset length) {
  Paragraph p;
  Run r;
  r.start = start;
  r.length = length;
  p.inlines.emplace_back(std::move(r));
  return p;
}

// "Intro\n", a table whose cell (r, c) holds "rRcC\n" in the editor's cell
// indents, then "End\n". The weights, when given, become the table's
// "columnSpans".
Document table_doc(std::size_t rows, std::size_t cols, std::string weights = "") {
  udf_model::AttrMap attrs{{"border", "borderCell"}};
  // Without weights the key stays absent, and the table's columns then count 1 each.
  if (!weights.empty()) {
    attrs["columnSpans"] = weights;
  }
  std::vector<std::vector<std::string>> cells(rows);
  for (std::size_t r = 0; r < rows; ++r) {
    for (std::size_t c = 0; c < cols; ++c) {
      cells[r].push_back("r" + std::to_string(r) + "c" + std::to_string(c) + "\n");
    }
  }
  editor_test::DocBuilder b({.table_attrs = attrs, .cell_style = editor_test::indented_cell()});
  b.para("Intro\n").grid(cells).para("End\n");
  return b.doc;
}

// A failed write is reported as a test failure here, and the empty vector lets the caller go on.
std::vector<uint8_t> saved(const Editor& ed) {
  auto bytes = udf_io::write::write_udf(ed.document());
  EXPECT_TRUE(bytes.has_value());
  return bytes.value_or(std::vector<uint8_t>{});
}

// Paragraph spans follow each other without gap or overlap and end at the
// text's end; every inline stays inside the text.
std::string layout_fault(const Editor& ed) {
  // An empty string means no fault. The cursor holds the end of the previous span: for "Intro\n"
  // and a first cell "r0c0\n" it goes 0, 6, 11. The full document check comes last, once the spans
  // are known to cover the text.
  const Offset len = ed.text_len();
  Offset cursor = 0;
  for (const auto& span : paragraph_spans(ed.document().elements)) {
    if (span.start != cursor) {
      return "span starts at " + std::to_string(span.start) + ", expected " +
             std::to_string(cursor);
    }
    if (span.end > len) {
      return "span ends past the text at " + std::to_string(span.end);
    }
    cursor = span.end;
  }
  // Catches text after the last span, which the loop cannot see.
  if (cursor != len) {
    return "spans end at " + std::to_string(cursor) + " of " + std::to_string(len);
  }
  return editor_testing::check_document(ed).value_or("");
}

// Index 1 suits documents with one paragraph before the table. After a structure edit the table
// has to be fetched again, as its rows and cells may have moved.
const Table& table_of(const Editor& ed, std::size_t index = 1) {
  return *ed.document().elements.at(index).table();
}

std::string attr(const udf_model::AttrMap& attrs, std::string_view key) {
  const auto it = attrs.find(key);
  return it == attrs.end() ? std::string("<none>") : it->second.str();
}

// Offset of the first character of cell (r, c) of the table at index 1.
Offset cell_start(const Editor& ed, std::size_t r, std::size_t c) {
  return table_text::cell_range(paragraph_spans(ed.document().elements), editor_core::TableRef{1},
                                r, c)
      .value()
      .first;
}

// Sets both ends of the selection, so a test can then move head_ alone to select from here.
void put_caret(Editor& ed, Offset at) {
  editor_testing::place(ed, at, at);
}

TEST(TableHelpers, CellSpanAndWeights) {
  struct Case {
    const char* value;
    uint32_t span;
  };
  // Whatever cannot be read as a positive uint32_t counts as a span of 1. 4294967296 is 2^32, one
  // more than the type holds, while a leading plus sign is accepted.
  for (const Case& c : {Case{nullptr, 1}, Case{"2", 2}, Case{"+3", 3}, Case{"0", 1}, Case{"x", 1},
                        Case{"-2", 1}, Case{"4294967296", 1}}) {
    udf_model::AttrMap attrs;
    if (c.value != nullptr) {
      attrs["cellSpan"] = c.value;
    }
    EXPECT_EQ(cell_span_of(attrs), c.span) << (c.value ? c.value : "absent");
  }

  struct WeightCase {
    uint16_t columns;
    const char* spans;
    std::vector<float> weights;
  };
  // A list is used when it gives one valid weight per column; otherwise all columns get 1. In
  // "1,x,3" the unreadable piece drops out and two weights remain for two columns. In "1,-1,3" the
  // negative piece is not dropped, so the result is not {1, 3}.
  for (const WeightCase& c : {
           WeightCase{3, "1, 2 ,1", {1, 2, 1}}, WeightCase{3, "1,2", {1, 1, 1}}, // wrong count
           WeightCase{2, "0,0", {1, 1}},                                         // zero sum
           WeightCase{2, "1,-1", {1, 1}},                                        // negative
           WeightCase{2, "1,inf", {1, 1}},                                       // not finite
           WeightCase{2, "1,x,3", {1, 3}},  // unreadable piece skipped
           WeightCase{2, "1,-1,3", {1, 1}}, // a negative piece still counts
           WeightCase{0, "", {1}},          // at least one column
       }) {
    // The table needs no rows: the weights come from column_count and the attribute alone.
    Table t;
    t.column_count = c.columns;
    if (*c.spans != '\0') {
      t.attrs["columnSpans"] = c.spans;
    }
    EXPECT_EQ(table_col_weights(t), c.weights) << c.spans;
  }
}

// A cell's width is the sum of the weights it spans. Here the first cell takes 1 and the second
// takes 2 + 1 = 3, which uses up the weights. The average for the third is (1 + 2 + 1) / 3.
TEST(TableHelpers, RowWidthsFollowSpans) {
  std::vector<TableCell> cells(3);
  cells[1].attrs["cellSpan"] = "2";
  const std::vector<float> weights{1, 2, 1};
  // The third cell starts past the weights and counts their average.
  EXPECT_EQ(row_widths_by_cell_span(cells, weights), (std::vector<float>{1, 3, 4.0f / 3.0f}));
  // A span no grid can have stays bounded and finishes at once.
  cells[2].attrs["cellSpan"] = "4000000000";
  const auto widths = row_widths_by_cell_span(cells, weights);
  ASSERT_EQ(widths.size(), 3u);
  EXPECT_GT(widths[2], 1e9f);

  // shortest_fixed writes no needless zeros, so 100 stays "100", while fixed_digits keeps the
  // number of decimals asked for, so 75 with one decimal is "75.0".
  EXPECT_EQ(base::shortest_fixed(100.0f), "100");
  EXPECT_EQ(base::shortest_fixed(33.5f), "33.5");
  EXPECT_EQ(base::shortest_fixed(0.001f), "0.001");
  EXPECT_EQ(base::fixed_digits(75.0f, 1), "75.0");
  EXPECT_EQ(base::fixed_digits(0.5f, 2), "0.50");
}

// The paragraph "Abc" has no line feed, and a table cannot follow an unfinished paragraph, so one
// is added first. As nothing follows the table, an empty paragraph is added after it as well.
TEST(InsertTable, TerminatesLastParagraphAndAddsTrailingParagraph) {
  editor_test::DocBuilder b;
  Editor ed = b.para("Abc").editor();
  put_caret(ed, 1);
  ed.insert_table(2, 3);

  // Four characters for "Abc\n", six line feeds for the 2 by 3 empty cells and one for the
  // trailing paragraph.
  EXPECT_EQ(ed.document().text, "Abc\n" + std::string(6, '\n') + "\n");
  ASSERT_EQ(ed.document().elements.size(), 3u);
  // The run grew from 3 to 4: the added line feed belongs to the paragraph's run, or the spans
  // would leave a gap at offset 3.
  EXPECT_EQ(ed.document().elements[0].paragraph()->inlines[0].length(), 4u);
  const Table& t = table_of(ed);
  EXPECT_EQ(t.column_count, 3);
  EXPECT_EQ(t.rows.size(), 2u);
  EXPECT_EQ(attr(t.attrs, "border"), "borderCell");
  // The border is the one attribute of a new table; in particular it has no columnSpans.
  EXPECT_EQ(t.attrs.size(), 1u);
  EXPECT_EQ(t.rows[0].cells[0].elements[0].paragraph()->style.left_indent, 3.0f);
  EXPECT_EQ(t.rows[0].cells[0].elements[0].paragraph()->style.right_indent, 1.0f);
  ASSERT_NE(ed.document().elements[2].paragraph(), nullptr);
  // The caret goes to the first cell, which starts right after "Abc\n".
  EXPECT_EQ(ed.head(), 4u);
  EXPECT_EQ(table_text::caret_cell(ed), (CellPath{1, 0, 0, 0}));
  EXPECT_EQ(layout_fault(ed), "");
  EXPECT_EQ(ed.undo_history().size(), 1u);
  EXPECT_TRUE(ed.is_dirty());
}

// The paragraph already ends in a line feed and another paragraph follows, so the text grows by
// the two cells alone.
TEST(InsertTable, BeforeAParagraphAddsNoTrailingParagraph) {
  editor_test::DocBuilder b;
  Editor ed = b.para("Abc\n").para("Def\n").editor();
  ed.insert_table(1, 2);
  EXPECT_EQ(ed.document().text, "Abc\n\n\nDef\n");
  ASSERT_EQ(ed.document().elements.size(), 3u);
  EXPECT_NE(ed.document().elements[1].table(), nullptr);
  // "Def" started at 4 and moved by the two new line feeds to 6. Runs after the table must be
  // shifted by the inserted length.
  EXPECT_EQ(ed.document().elements[2].paragraph()->inlines[0].start(), 6u);
  EXPECT_EQ(layout_fault(ed), "");
}

// Header and footer hold paragraphs only: no table goes into them or after
// them, and in the body the table stays between them.
TEST(InsertTable, OnlyInTheBody) {
  // The text is "H\nBody\nF\n": the header starts at 0, the body at 2 and the footer at 7.
  const auto make = [] {
    editor_test::DocBuilder b;
    b.header({"H\n"}).para("Body\n").footer({"F\n"});
    return b.doc;
  };
  for (const Region region : {Region::Header, Region::Footer}) {
    Editor ed(make());
    // The region is set by hand along with the caret, so that both say the caret is in the header
    // or the footer.
    editor_testing::raw(ed).region_ = region;
    put_caret(ed, region == Region::Header ? 0 : 7);
    const auto before = saved(ed);
    ed.insert_table(2, 2);
    // The internal function must refuse on its own too, not rely on insert_table to do so.
    editor_core::internal::Blocks::insert_table_internal_opts(ed, 1, 1, true);
    EXPECT_EQ(saved(ed), before);
    EXPECT_TRUE(ed.undo_history().empty());
  }
  Editor ed(make());
  put_caret(ed, 3);
  ed.insert_table(1, 2);
  // Header, body paragraph, table, trailing paragraph and footer. The footer does not count as a
  // paragraph following the table, so an empty one is added, which is the third line feed after
  // "Body\n".
  ASSERT_EQ(ed.document().elements.size(), 5u);
  EXPECT_NE(ed.document().elements[2].table(), nullptr);
  EXPECT_EQ(ed.document().text, "H\nBody\n\n\n\nF\n");
  EXPECT_EQ(editor_testing::check_document(ed), std::nullopt);
}

TEST(InsertTable, WithRunsCoversEveryLineFeed) {
  Editor ed;
  editor_core::internal::Blocks::insert_table_internal_opts(ed, 2, 2, true);
  // Unlike insert_table, the internal call records no undo step of its own.
  EXPECT_TRUE(ed.undo_history().empty());
  // The blank document's paragraph first gets its own line feed.
  const Table& t = *ed.document().elements[1].table();
  // Offset 0 is the blank paragraph's line feed, so the four cells own offsets 1 to 4, row by row.
  Offset expected = 1;
  for (const auto& row : t.rows) {
    for (const auto& cell : row.cells) {
      const auto& run = *cell.elements[0].paragraph()->inlines[0].run();
      EXPECT_EQ(run.start, expected);
      EXPECT_EQ(run.length, 1u);
      ++expected;
    }
  }
  EXPECT_EQ(layout_fault(ed), "");
}

TEST(TableRows, InsertAboveAndBelowAndDelete) {
  Editor ed(table_doc(2, 2));
  put_caret(ed, cell_start(ed, 1, 1) + 1);
  // True inserts above. The new row starts at 16, where "r1c0" was, and the caret goes to its
  // first cell although it came from column 1.
  ed.insert_row(true);
  EXPECT_EQ(table_of(ed).rows.size(), 3u);
  EXPECT_EQ(ed.document().text, "Intro\nr0c0\nr0c1\n\n\nr1c0\nr1c1\nEnd\n");
  EXPECT_EQ(ed.head(), 16u);
  EXPECT_EQ(table_text::caret_cell(ed), (CellPath{1, 1, 0, 0}));
  EXPECT_EQ(layout_fault(ed), "");

  ed.insert_row(false); // below the new empty row
  EXPECT_EQ(table_of(ed).rows.size(), 4u);
  EXPECT_EQ(table_text::caret_cell(ed), (CellPath{1, 2, 0, 0}));
  EXPECT_EQ(layout_fault(ed), "");

  // Deleting row 0 keeps the caret's column: it ends in cell 1 of the row that moved up to index
  // 0. The text loses both cells of the row with their line feeds.
  put_caret(ed, cell_start(ed, 0, 1) + 2);
  ed.delete_row();
  EXPECT_EQ(table_of(ed).rows.size(), 3u);
  EXPECT_EQ(ed.document().text, "Intro\n\n\n\n\nr1c0\nr1c1\nEnd\n");
  EXPECT_EQ(table_text::caret_cell(ed), (CellPath{1, 0, 1, 0}));
  EXPECT_EQ(layout_fault(ed), "");
}

TEST(TableColumns, InsertLeftRightAndDelete) {
  Editor ed(table_doc(2, 2));
  put_caret(ed, cell_start(ed, 0, 1));
  // True inserts to the left. The caret stays in "r0c1", whose index becomes 2 because the new
  // column takes index 1.
  ed.insert_column(true);
  EXPECT_EQ(table_of(ed).column_count, 3);
  EXPECT_EQ(ed.document().text, "Intro\nr0c0\n\nr0c1\nr1c0\n\nr1c1\nEnd\n");
  EXPECT_EQ(table_text::caret_cell(ed), (CellPath{1, 0, 2, 0}));
  EXPECT_EQ(layout_fault(ed), "");

  // A column to the right leaves the caret's index at 2. Each row gains one line feed, placed
  // after its own "c1" cell.
  ed.insert_column(false);
  EXPECT_EQ(table_of(ed).column_count, 4);
  EXPECT_EQ(ed.document().text, "Intro\nr0c0\n\nr0c1\n\nr1c0\n\nr1c1\n\nEnd\n");
  EXPECT_EQ(table_text::caret_cell(ed), (CellPath{1, 0, 2, 0}));
  EXPECT_EQ(layout_fault(ed), "");

  // The column is taken from the caret's cell, even in row 1, and removed from both rows. The
  // caret stays in that row at index 0, now an empty cell.
  put_caret(ed, cell_start(ed, 1, 0));
  ed.delete_column();
  EXPECT_EQ(table_of(ed).column_count, 3);
  EXPECT_EQ(ed.document().text, "Intro\n\nr0c1\n\n\nr1c1\n\nEnd\n");
  EXPECT_EQ(table_text::caret_cell(ed), (CellPath{1, 1, 0, 0}));
  EXPECT_EQ(layout_fault(ed), "");
}

TEST(TableColumns, InsertRightInShortRowAppends) {
  Document doc = table_doc(2, 3);
  // Row 1 keeps one cell; its text "r1c1\nr1c2\n" goes with the cells.
  Table& t = *doc.elements[1].table();
  // Cells, text and runs have to shrink together, since the runs hold offsets. Three cells of row
  // 0 end at 21 and "r1c0\n" at 26, so "End\n" must be a run from 26 of length 4.
  t.rows[1].cells.resize(1);
  doc.text = "Intro\nr0c0\nr0c1\nr0c2\nr1c0\nEnd\n";
  doc.elements[2].paragraph()->inlines[0] = text_para(26, 4).inlines[0];
  Editor ed(std::move(doc));
  // Confirms that the document built by hand is consistent, so a fault found later comes from the
  // edit.
  ASSERT_EQ(layout_fault(ed), "");
  put_caret(ed, cell_start(ed, 0, 2));
  ed.insert_column(false);
  // The new column belongs at index 3, but row 1 has one cell, so its new cell is added at the end
  // of the row.
  EXPECT_EQ(table_of(ed).rows[1].cells.size(), 2u);
  EXPECT_EQ(ed.document().text, "Intro\nr0c0\nr0c1\nr0c2\n\nr1c0\n\nEnd\n");
  EXPECT_EQ(layout_fault(ed), "");
}

// A merged cell that covers the deleted column loses one from its span, not its text. The span
// goes from 2 to 1, and a span of 1 is stored by removing the attribute. The row below has an
// ordinary cell there and loses "r1c0".
TEST(TableColumns, DeleteThroughMergedCellNarrowsIt) {
  Editor ed(table_doc(2, 3));
  editor_testing::place(ed, cell_start(ed, 0, 0), cell_start(ed, 0, 1) + 1);
  ASSERT_TRUE(ed.merge_cells());
  put_caret(ed, cell_start(ed, 0, 0));
  ed.delete_column();
  const Table& t = table_of(ed);
  EXPECT_EQ(t.column_count, 2);
  ASSERT_EQ(t.rows[0].cells.size(), 2u);
  EXPECT_EQ(attr(t.rows[0].cells[0].attrs, "cellSpan"), "<none>");
  ASSERT_EQ(t.rows[1].cells.size(), 2u); // the other row loses its first cell
  EXPECT_EQ(ed.document().text, "Intro\nr0c0r0c1\nr0c2\nr1c1\nr1c2\nEnd\n");
  EXPECT_EQ(layout_fault(ed), "");
}

// The edits check their conditions before recording an undo step, so a refused one leaves the
// history empty as well as the bytes unchanged.
TEST(TableStructure, PreconditionsUnmetLeaveNoUndoStep) {
  struct Case {
    const char* name;
    std::size_t rows, cols;
    std::function<void(Editor&)> op;
  };
  const std::vector<Case> cases = {
      {"delete_column with one column", 2, 1, [](Editor& e) { e.delete_column(); }},
      {"delete_row with one row", 1, 2, [](Editor& e) { e.delete_row(); }},
      {"split unmerged cell", 2, 2, [](Editor& e) { EXPECT_FALSE(e.split_cell()); }},
      {"merge with empty selection", 2, 2, [](Editor& e) { EXPECT_FALSE(e.merge_cells()); }},
      {"merge across rows", 2, 2,
       [](Editor& e) {
         // The anchor is still at the start of (0, 0), so moving the head into row 1 makes the
         // selection cross rows.
         editor_testing::raw(e).head_ = cell_start(e, 1, 1) + 1;
         EXPECT_FALSE(e.merge_cells());
       }},
      {"merge inside one cell", 2, 2,
       [](Editor& e) {
         // Two characters further on is still inside "r0c0", so there is no second cell to merge.
         editor_testing::raw(e).head_ = editor_testing::raw(e).anchor_ + 2;
         EXPECT_FALSE(e.merge_cells());
       }},
      {"insert_row outside a table", 2, 2,
       [](Editor& e) {
         put_caret(e, 1);
         e.insert_row(false);
       }},
      {"delete_table outside a table", 2, 2,
       [](Editor& e) {
         put_caret(e, e.text_len() - 2);
         e.delete_table();
       }},
  };
  for (const Case& c : cases) {
    Editor ed(table_doc(c.rows, c.cols));
    put_caret(ed, cell_start(ed, 0, 0));
    const auto before = saved(ed);
    c.op(ed);
    EXPECT_TRUE(ed.undo_history().empty()) << c.name;
    EXPECT_EQ(saved(ed), before) << c.name;
  }
}

TEST(MergeCells, SpansAndRowWidths) {
  Editor ed(table_doc(2, 3, "1,2,1"));
  // A selection that ends exactly at the next cell's start takes it in.
  editor_testing::place(ed, cell_start(ed, 0, 0) + 1, cell_start(ed, 0, 1));
  // The columns weigh 1, 2 and 1, so the merged cell is 1 + 2 = 3 wide next to a cell of 1. Row 1
  // keeps following the table's weights and gets no columnSpans.
  ASSERT_TRUE(ed.merge_cells());
  {
    // The reference to the row is kept inside this block, because the next merge changes the row's
    // cells.
    const TableRow& row = table_of(ed).rows[0];
    ASSERT_EQ(row.cells.size(), 2u);
    EXPECT_EQ(attr(row.cells[0].attrs, "cellSpan"), "2");
    EXPECT_EQ(attr(row.attrs, "columnSpans"), "3,1");
    // The two paragraphs became one, its line feed still owned.
    ASSERT_EQ(row.cells[0].elements.size(), 1u);
    // The line feed between the two texts is gone: "r0c0" and "r0c1" now share one paragraph with
    // one line feed at its end.
    EXPECT_EQ(ed.document().text, "Intro\nr0c0r0c1\nr0c2\nr1c0\nr1c1\nr1c2\nEnd\n");
    EXPECT_EQ(table_text::caret_cell(ed), (CellPath{1, 0, 0, 0}));
    EXPECT_EQ(attr(table_of(ed).rows[1].attrs, "columnSpans"), "<none>");
    EXPECT_EQ(layout_fault(ed), "");
  }

  // Merging the spanning cell with its neighbour adds their spans.
  editor_testing::place(ed, cell_start(ed, 0, 0), cell_start(ed, 0, 1) + 2);
  ASSERT_TRUE(ed.merge_cells());
  // Spans add up to 2 + 1 = 3 and the width to 3 + 1 = 4, the sum of all the weights.
  EXPECT_EQ(attr(table_of(ed).rows[0].cells[0].attrs, "cellSpan"), "3");
  EXPECT_EQ(attr(table_of(ed).rows[0].attrs, "columnSpans"), "4");
  EXPECT_EQ(ed.document().text, "Intro\nr0c0r0c1r0c2\nr1c0\nr1c1\nr1c2\nEnd\n");
  EXPECT_EQ(layout_fault(ed), "");

  // Splitting gives back three cells; the row widths no longer fit and go.
  put_caret(ed, cell_start(ed, 0, 0) + 3);
  ASSERT_TRUE(ed.split_cell());
  const TableRow& row = table_of(ed).rows[0];
  ASSERT_EQ(row.cells.size(), 3u);
  EXPECT_EQ(attr(row.cells[0].attrs, "cellSpan"), "<none>");
  EXPECT_EQ(attr(row.attrs, "columnSpans"), "<none>");
  // The text does not go back to the cells it came from. It stays in the first cell, and the two
  // new cells hold a line feed each.
  EXPECT_EQ(ed.document().text, "Intro\nr0c0r0c1r0c2\n\n\nr1c0\nr1c1\nr1c2\nEnd\n");
  EXPECT_EQ(table_text::caret_cell(ed), (CellPath{1, 0, 0, 0}));
  EXPECT_EQ(layout_fault(ed), "");
}

// Splitting one merged cell must not lose the widths that another merged cell in the same row
// still needs.
TEST(MergeCells, SplitKeepsWidthsOfAnotherMergedCell) {
  Editor ed(table_doc(1, 4, "1,2,1,4"));
  editor_testing::place(ed, cell_start(ed, 0, 0), cell_start(ed, 0, 1) + 1);
  ASSERT_TRUE(ed.merge_cells()); // [0,1] 3 | 1 | 4
  // Cell indices shift after a merge: cell 1 is now the third column, with weight 1, and cell 2
  // the fourth, with weight 4. That gives 1 + 4 = 5.
  editor_testing::place(ed, cell_start(ed, 0, 1), cell_start(ed, 0, 2) + 1);
  ASSERT_TRUE(ed.merge_cells()); // 3 | [2,3] 5
  EXPECT_EQ(attr(table_of(ed).rows[0].attrs, "columnSpans"), "3,5");
  put_caret(ed, cell_start(ed, 0, 0));
  ASSERT_TRUE(ed.split_cell());
  // The row still has a merged cell: widths from the table weights.
  EXPECT_EQ(attr(table_of(ed).rows[0].attrs, "columnSpans"), "1,2,5");
  EXPECT_EQ(layout_fault(ed), "");
}

// A cell that holds a nested table keeps its paragraphs apart when merged:
// removing the line feed before the nested table would leave a paragraph
// without terminator that nothing can join.
TEST(MergeCells, CellWithNestedTableKeepsItsParagraphs) {
  Document doc = Document::blank();
  doc.elements.clear();
  // Offsets: "Intro\n" 0 to 6, "r0c0\n" to 11, "x\n" to 13, the nested table's "n\n" to 15, "y\n"
  // to 17, "End\n" to 21. The runs below have to match these numbers.
  doc.text = "Intro\nr0c0\nx\nn\ny\nEnd\n";
  doc.elements.emplace_back(text_para(0, 6));
  Table outer;
  outer.column_count = 2;
  TableRow row;
  TableCell left;
  left.elements.emplace_back(text_para(6, 5));
  TableCell right;
  right.elements.emplace_back(text_para(11, 2));
  Table inner;
  inner.column_count = 1;
  inner.rows.resize(1);
  inner.rows[0].cells.resize(1);
  inner.rows[0].cells[0].elements.emplace_back(text_para(13, 2));
  right.elements.emplace_back(std::move(inner));
  right.elements.emplace_back(text_para(15, 2));
  row.cells = {std::move(left), std::move(right)};
  outer.rows.push_back(std::move(row));
  doc.elements.emplace_back(std::move(outer));
  doc.elements.emplace_back(text_para(17, 4));
  Editor ed(std::move(doc));
  ASSERT_EQ(editor_testing::check_document(ed), std::nullopt);

  // The selection runs from the start of the left cell into the "x" paragraph of the right one, so
  // it touches both cells.
  editor_testing::place(ed, 6, 12);
  ASSERT_TRUE(ed.merge_cells());
  const auto& cells = table_of(ed).rows[0].cells;
  ASSERT_EQ(cells.size(), 1u);
  EXPECT_EQ(attr(cells[0].attrs, "cellSpan"), "2");
  // The left cell's paragraph, then "x", the nested table and "y". An ordinary merge would have
  // joined the paragraphs and removed a line feed, but here the text is unchanged.
  EXPECT_EQ(cells[0].elements.size(), 4u);
  EXPECT_EQ(ed.document().text, "Intro\nr0c0\nx\nn\ny\nEnd\n");
  EXPECT_EQ(editor_testing::check_document(ed), std::nullopt);
}

TEST(DeleteTable, RemovesItsTextAndElement) {
  Editor ed(table_doc(2, 2));
  put_caret(ed, cell_start(ed, 1, 0));
  ed.delete_table();
  EXPECT_EQ(ed.document().text, "Intro\nEnd\n");
  EXPECT_EQ(ed.document().elements.size(), 2u);
  // The caret goes to where the table stood, which is now the start of "End".
  EXPECT_EQ(ed.head(), 6u);
  EXPECT_EQ(layout_fault(ed), "");

  // A document that holds only the table keeps one empty paragraph.
  Editor only;
  // insert_table leaves a paragraph after the table, so a document with nothing but a table has to
  // be made by hand: start with no elements, insert, then drop the trailing paragraph together
  // with its line feed.
  editor_testing::raw(only).doc_.elements.clear();
  editor_testing::raw(only).doc_.text.clear();
  only.insert_table(1, 1);
  editor_testing::raw(only).doc_.elements.pop_back();
  editor_testing::raw(only).doc_.text.pop_back();
  put_caret(only, 0);
  only.delete_table();
  ASSERT_EQ(only.document().elements.size(), 1u);
  // Deleting the table would leave no element to hold the caret, so an empty paragraph takes its
  // place, with no text.
  EXPECT_NE(only.document().elements[0].paragraph(), nullptr);
  EXPECT_EQ(only.document().text, "");
}

TEST(NormalizeTableCells, IndentsAndMissingRowWidths) {
  Document doc = table_doc(2, 2, "1,3");
  Table& t = *doc.elements[1].table();
  // Clearing the indents gives normalize_table_cells something to put back, besides the missing
  // row widths.
  for (auto& row : t.rows) {
    for (auto& cell : row.cells) {
      cell.elements[0].paragraph()->style.left_indent = 0;
      cell.elements[0].paragraph()->style.right_indent = 0;
    }
  }
  // A merged cell without row widths, as a foreign writer may leave it.
  t.rows[0].cells[0].attrs["cellSpan"] = "2";
  Editor ed(std::move(doc));
  EXPECT_TRUE(ed.normalize_table_cells());
  // The second cell lies past the two weights and counts their average.
  EXPECT_EQ(attr(table_of(ed).rows[0].attrs, "columnSpans"), "4,2");
  EXPECT_EQ(table_of(ed).rows[1].cells[1].elements[0].paragraph()->style.left_indent, 3.0f);
  // A second call finds nothing to change and returns false. Normalising is not an undo step
  // either.
  EXPECT_FALSE(ed.normalize_table_cells());
  EXPECT_TRUE(ed.undo_history().empty());
}

// Every structural edit is one undo step that gives the saved bytes back, and
// redo gives the edited bytes again.
TEST(TableUndo, EachEditIsOneStep) {
  struct Case {
    const char* name;
    std::function<void(Editor&)> prepare; // builds the state before the step
    std::function<void(Editor&)> op;
  };
  // Most cases need no preparation: they start from the caret in cell (1, 1).
  const auto none = [](Editor&) {};
  // Moves the head into (1, 2) while the anchor stays in (1, 1), then merges the two. It is the
  // tested step in one case and the preparation in two others.
  const auto merge_row1 = [](Editor& e) {
    editor_testing::raw(e).head_ = cell_start(e, 1, 2) + 1;
    EXPECT_TRUE(e.merge_cells());
  };
  const std::vector<Case> cases = {
      {"insert_table", none, [](Editor& e) { e.insert_table(2, 2); }},
      {"insert_row above", none, [](Editor& e) { e.insert_row(true); }},
      {"insert_row below", none, [](Editor& e) { e.insert_row(false); }},
      {"delete_row", none, [](Editor& e) { e.delete_row(); }},
      {"insert_column left", none, [](Editor& e) { e.insert_column(true); }},
      {"insert_column right", none, [](Editor& e) { e.insert_column(false); }},
      {"delete_column", none, [](Editor& e) { e.delete_column(); }},
      {"merge_cells", none, merge_row1},
      {"split_cell", merge_row1, [](Editor& e) { EXPECT_TRUE(e.split_cell()); }},
      {"delete_column through a merged cell", merge_row1, [](Editor& e) { e.delete_column(); }},
      {"delete_table", none, [](Editor& e) { e.delete_table(); }},
  };
  for (const Case& c : cases) {
    Editor setup(table_doc(3, 3, "2,1,1"));
    put_caret(setup, cell_start(setup, 1, 1) + 1);
    c.prepare(setup);
    // A second editor is opened on the prepared document so that the preparation is not in its
    // history. The count of 1 below then belongs to the tested edit. The selection has to be
    // carried over by hand.
    Editor ed(setup.document());
    editor_testing::place(ed, setup.anchor(), setup.head());
    const auto before = saved(ed);
    c.op(ed);
    const auto after = saved(ed);
    // An edit that did nothing would pass the undo and redo comparisons, so a change is required
    // first.
    EXPECT_NE(after, before) << c.name;
    EXPECT_EQ(ed.undo_history().size(), 1u) << c.name;
    EXPECT_FALSE(ed.typing()) << c.name;
    EXPECT_TRUE(ed.is_dirty()) << c.name;
    EXPECT_EQ(layout_fault(ed), "") << c.name;
    ed.undo_step();
    EXPECT_EQ(saved(ed), before) << c.name;
    ed.redo_step();
    EXPECT_EQ(saved(ed), after) << c.name;
  }
}

// Seeded mixes of structure edits keep the spans contiguous and every merged
// row's widths valid, and undoing them all gives the first document back.
TEST(TableEdits, RandomMixesStayConsistentAndUndoFully) {
  for (uint32_t seed = 1; seed <= 20; ++seed) {
    // minstd_rand gives the same sequence for a seed on every platform, so the seed and step in a
    // failure message are enough to run it again.
    std::minstd_rand rng(seed);
    Editor ed(table_doc(3, 3, "1,2,3"));
    const auto first = saved(ed);
    for (int step = 0; step < 60; ++step) {
      const auto spans = paragraph_spans(ed.document().elements);
      // Somewhere in the table (or, now and then, outside it).
      const Offset len = ed.text_len();
      // The check for an empty text avoids a remainder by zero.
      put_caret(ed, len == 0 ? 0 : static_cast<Offset>(rng() % len));
      const unsigned pick = static_cast<unsigned>(rng() % 9);
      switch (pick) {
      case 0:
        ed.insert_row(rng() % 2 == 0);
        break;
      case 1:
        ed.delete_row();
        break;
      case 2:
        ed.insert_column(rng() % 2 == 0);
        break;
      case 3:
        ed.delete_column();
        break;
      case 4:
        // The selection covers 1 to 12 characters after the caret and is cut at the text's end. It
        // may stay within a cell, cross rows or leave the table. Refused merges are part of the
        // mix, so the result is not checked.
        editor_testing::raw(ed).head_ =
            std::min<Offset>(editor_testing::raw(ed).anchor_ + 1 + rng() % 12, len);
        ed.merge_cells();
        break;
      case 5:
        ed.split_cell();
        break;
      case 6:
        ed.set_table_border_style(rng() % 2 == 0, 0x336699, true, 0.5f);
        break;
      case 7: {
        const float w[] = {1, 2, 3, 4, 5};
        const Table* t =
            ed.document().elements.size() > 1 ? ed.document().elements[1].table() : nullptr;
        // The array holds five weights, and a wider table would read past its end. The null check
        // covers the case where element 1 is not a table.
        if (t != nullptr && t->column_count <= 5) {
          ed.set_table_column_spans(std::span<const float>(w, t->column_count));
        }
        break;
      }
      default:
        // Tab is in the mix because forward from the last cell it adds a row, which is an edit to
        // undo as well.
        ed.cell_tab(rng() % 2 == 0);
        break;
      }
      // Checking after each step stops the run at the edit that broke the document, not at a later
      // one.
      ASSERT_EQ(layout_fault(ed), "") << "seed " << seed << " step " << step << " op " << pick;
      for (const auto& element : ed.document().elements) {
        const Table* t = element.table();
        if (t == nullptr) {
          continue;
        }
        for (const auto& row : t->rows) {
          const bool merged =
              std::any_of(row.cells.begin(), row.cells.end(),
                          [](const TableCell& c) { return cell_span_of(c.attrs) > 1; });
          // A row with a merged cell needs valid widths of its own. Rows without one may have
          // none, as they follow the table's weights.
          if (merged) {
            ASSERT_TRUE(valid_row_spans(row).has_value())
                << "seed " << seed << " step " << step << " op " << pick;
          }
        }
      }
    }
    // Undoes until nothing is left, so the comparison covers the whole chain of edits and not just
    // the last.
    while (ed.can_undo()) {
      ed.undo_step();
    }
    EXPECT_EQ(saved(ed), first) << "seed " << seed;
  }
}

// A table built and merged through the editor survives saving, re-opening
// and layout, and the merged cell is drawn at the width of its columns.
TEST(TableRoundTrip, MergedTableSavesReopensAndLaysOut) {
  Editor ed(table_doc(3, 3, "1,2,1"));
  put_caret(ed, cell_start(ed, 0, 0));
  editor_testing::place(ed, cell_start(ed, 0, 0), cell_start(ed, 0, 1) + 1);
  ASSERT_TRUE(ed.merge_cells());
  put_caret(ed, cell_start(ed, 2, 1));
  // The caret moves to the first cell of the new row 3, so the background set below goes to that
  // cell, while the border setter covers the whole table.
  ed.insert_row(false);
  ed.set_table_border_style(true, 0x0000FF, true, 1.5f);
  ed.set_cell_background(true, 0x00FF00);
  ed.normalize_table_cells();
  ASSERT_EQ(layout_fault(ed), "");

  const auto bytes = saved(ed);
  auto reopened = udf_io::parse_udf(bytes);
  ASSERT_TRUE(reopened.has_value()) << reopened.error().message;
  EXPECT_EQ(reopened->text, ed.document().text);
  ASSERT_NE(reopened->elements.at(1).table(), nullptr);
  const Table& t = *reopened->elements[1].table();
  EXPECT_EQ(t.column_count, 3);
  EXPECT_EQ(attr(t.rows[0].cells[0].attrs, "cellSpan"), "2");
  // The row's widths must survive saving along with the span: 1 + 2 for the merged cell and 1 for
  // the other.
  EXPECT_EQ(attr(t.rows[0].attrs, "columnSpans"), "3,1");
  EXPECT_EQ(attr(t.rows[3].cells[0].attrs, "background"), udf_model::color_to_udf_int({0x00FF00}));
  EXPECT_EQ(attr(t.rows[2].cells[2].attrs, "borderWidth"), "1.50");
  EXPECT_EQ(t.rows.size(), 4u);

  layout_test::TestFonts fonts;
  layout::LayoutOptions options;
  const auto result = layout::layout_document_with(*reopened, fonts, options);
  ASSERT_FALSE(result.pages.empty());
  std::vector<layout::CellRect> first_row;
  // These offsets come from the editor but also fit the re-opened document, since both texts were
  // found equal above.
  const Offset row0 = cell_start(ed, 0, 0);
  const Offset row1 = cell_start(ed, 1, 0);
  const layout::Page& page = result.pages[0];
  for (const auto& cell : page.cells) {
    // Cells of the first row are picked by text offset: from the start of row 0 up to, but not
    // including, the start of row 1.
    if (page.offset_of(cell.offset) >= row0 && page.offset_of(cell.offset) < row1) {
      first_row.push_back(cell);
    }
  }
  // One rectangle for the merged cell and one for "r0c2". A third would mean the span was ignored.
  ASSERT_EQ(first_row.size(), 2u);
  const float merged = first_row[0].x1 - first_row[0].x0;
  const float next = first_row[1].x1 - first_row[1].x0;
  // Weights of 3 and 1 must give a drawn width ratio of 3; the tolerance leaves room for rounding
  // in the layout.
  EXPECT_NEAR(merged / next, 3.0f, 0.05f);
}

} // namespace
} // namespace editor_core
