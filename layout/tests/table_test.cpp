// Tables: attribute grammars, column geometry, row placement across pages
// (splits, forced progress, repeated header rows, border sides per mode),
// table grids, and whole tables laid out through the test fonts.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "layout/pager.h"
#include "layout/table.h"
#include "layout/tests/test_fonts.h"

namespace {

using layout::CellBox;
using layout::Pager;
using layout::TableBorderMode;
using layout::TableState;

// The body is 300 points high. The splits expected below depend on it: a pager set to y = 330 has
// 70 points left, one set to 390 has 10.
constexpr float kTop = 100.0f;
constexpr float kBottom = 400.0f;

// Both top and bottom pairs are equal, so a test can measure from kTop on a first page and on a
// continuation page alike.
Pager make_pager() {
  return Pager::make(kTop, kBottom, kTop, kBottom, 1, 1);
}

udf_model::TableCell cell_with(std::initializer_list<std::pair<const char*, const char*>> attrs) {
  udf_model::TableCell c;
  for (const auto& [k, v] : attrs) {
    c.attrs[k] = v;
  }
  return c;
}

// Only the number of cells matters here: {3, 1} gives a row of three empty cells and a row of one.
// An empty list gives a table without rows, to which the caller adds its own.
udf_model::Table table_of(std::vector<std::size_t> cells_per_row) {
  udf_model::Table t;
  for (const std::size_t n : cells_per_row) {
    udf_model::TableRow row;
    row.cells.resize(n);
    t.rows.push_back(std::move(row));
  }
  return t;
}

std::vector<float> widths(const layout::TableGeometry& g) {
  return g.col_widths;
}

// Compares with an absolute tolerance because thirds such as 400 / 3 have no exact float value.
void expect_widths(const std::vector<float>& got, const std::vector<float>& want,
                   const std::string& label) {
  // The size check guards the index into want below. A failed ASSERT leaves only this helper, so
  // the calling test goes on with its next statement.
  ASSERT_EQ(got.size(), want.size()) << label;
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_NEAR(got[i], want[i], 1e-3f) << label << " column " << i;
  }
}

// ---- Attribute grammars ----

TEST(TableAttributes, NumberListsDropWhatIsNoWidth) {
  // A list drops its unusable pieces and keeps the rest in order, so "10,,x, 20" gives two values
  // and not four. Callers that match values to columns by position must expect this shift.
  const struct {
    const char* text;
    std::vector<float> values;
  } cases[] = {
      {"10,,x, 20", {10, 20}},
      {" 1 , 2.5 ,3e1", {1, 2.5f, 30}},
      {"inf,5,NaN,infinity", {5}}, // non-finite: absent
      {"1e39,7", {7}},             // overflows single precision: absent
      {"-3,4,-0", {4, -0.0f}},     // a negative width means nothing
      {"", {}},
      {",", {}},
  };
  for (const auto& c : cases) {
    // This is exact float equality, under which -0 equals 0, so the "-0" case shows that the piece
    // is kept and not which sign it has.
    EXPECT_EQ(layout::table_number_list(c.text), c.values) << c.text;
  }
  // A single number is stricter than a list piece: " 5" is refused here, while " 1 " inside a list
  // is accepted.
  EXPECT_FALSE(layout::table_number(" 5").has_value()); // no trimming
  EXPECT_FALSE(layout::table_number("inf").has_value());
  // The largest finite float is about 3.4028e38, so 3.5e38 has no finite value and counts as no
  // number.
  EXPECT_FALSE(layout::table_number("3.5e38").has_value());
  // The sign is accepted here. Negative values are dropped by the list function, not by the number
  // grammar.
  EXPECT_EQ(layout::table_number("-2.5"), std::optional<float>(-2.5f));
}

TEST(TableAttributes, CellSpansAreBounded) {
  // Two kinds of large number end differently. 1000000000 is read and then cut to the column
  // limit, while the 23-digit text gives no usable number and falls back to 1, as do zero,
  // negative, padded and non-numeric text.
  const struct {
    const char* text;
    std::size_t span;
  } cases[] = {
      {"2", 2},
      {"+3", 3},
      {"0", 1},
      {"x", 1},
      {" 2", 1},
      {"-2", 1},
      {"1000000000", layout::kMaxTableColumns},
      {"99999999999999999999999", 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(layout::cell_span(cell_with({{"cellSpan", c.text}})), c.span) << c.text;
  }
  // A cell without the attribute spans one column.
  EXPECT_EQ(layout::cell_span(udf_model::TableCell{}), 1u);
}

TEST(TableAttributes, BorderModes) {
  // Names match with exact case, so "BorderNone" is as unknown as the empty string, and both fall
  // back to BorderCell. A missing attribute ends the same way.
  const struct {
    const char* value;
    TableBorderMode mode;
  } cases[] = {
      {"borderNone", TableBorderMode::BorderNone}, {"borderTable", TableBorderMode::BorderTable},
      {"borderRow", TableBorderMode::BorderRow},   {"borderCell", TableBorderMode::BorderCell},
      {"BorderNone", TableBorderMode::BorderCell}, {"", TableBorderMode::BorderCell},
  };
  for (const auto& c : cases) {
    udf_model::AttrMap attrs;
    attrs["border"] = c.value;
    EXPECT_EQ(layout::table_border_mode(attrs), c.mode) << c.value;
  }
  EXPECT_EQ(layout::table_border_mode({}), TableBorderMode::BorderCell);
}

// ---- Column geometry ----

TEST(TableGeometry, WidthsFromAttributes) {
  // The two option sets differ only in advanced_mode, which decides whether fillMajorSpace counts.
  // With 50 the table takes 400 × 0.5 = 200 points and is centred, so left is (400 - 200) / 2 =
  // 100. Without the flag it keeps the full width.
  layout::LayoutOptions plain;
  layout::LayoutOptions advanced;
  advanced.advanced_mode = true;
  struct Case {
    const char* label;
    std::vector<std::size_t> rows;
    // The grid has as many columns as the larger of this count and the widest row: rows {3, 1}
    // with a count of 2 give three columns, one cell with a count of 4 gives four. Zero leaves the
    // decision to the rows.
    uint16_t column_count;
    std::vector<std::pair<const char*, const char*>> attrs;
    bool advanced;
    float left, width;
    std::vector<float> widths;
  };
  // Usable columnSpans are weights: 1,1,2 share 400 as 100, 100, 200. They apply only if as many
  // usable pieces remain as there are columns, so "-1,3" leaves one piece for two columns and
  // falls back to equal widths. A rowSpans value replaces its column's width with value × weight /
  // sum of weights: 100 and 200 over two equal columns give 50 and 100, and 90 over three gives 30
  // while the other columns keep 400 / 3.
  const Case cases[] = {
      {"spans 1,1,2", {3}, 0, {{"columnSpans", "1,1,2"}}, false, 0, 400, {100, 100, 200}},
      {"two spans, three columns",
       {3},
       0,
       {{"columnSpans", "1,2"}},
       false,
       0,
       400,
       {400.f / 3, 400.f / 3, 400.f / 3}},
      {"sum zero", {2}, 0, {{"columnSpans", "0,0"}}, false, 0, 400, {200, 200}},
      {"count below widest row", {3, 1}, 2, {}, false, 0, 400, {400.f / 3, 400.f / 3, 400.f / 3}},
      {"count above widest row", {1}, 4, {}, false, 0, 400, {100, 100, 100, 100}},
      {"fill 50 advanced", {1}, 0, {{"fillMajorSpace", "50"}}, true, 100, 200, {200}},
      {"fill 50 plain", {1}, 0, {{"fillMajorSpace", "50"}}, false, 0, 400, {400}},
      {"fill 0", {1}, 0, {{"fillMajorSpace", "0"}}, true, 0, 400, {400}},
      {"fill 100", {1}, 0, {{"fillMajorSpace", "100"}}, true, 0, 400, {400}},
      {"fill inf", {1}, 0, {{"fillMajorSpace", "inf"}}, true, 0, 400, {400}},
      {"rowSpans 100,200", {2}, 0, {{"rowSpans", "100,200"}}, false, 0, 400, {50, 100}},
      {"rowSpans partial", {3}, 0, {{"rowSpans", "90"}}, false, 0, 400, {30, 400.f / 3, 400.f / 3}},
      // 1000 + 1000 exceeds 400 + 72 and is scaled back to 472.
      {"rowSpans scaled", {2}, 0, {{"rowSpans", "2000,2000"}}, false, 0, 400, {236, 236}},
      {"columnSpans inf", {2}, 0, {{"columnSpans", "inf,1"}}, false, 0, 400, {200, 200}},
      {"columnSpans nan", {2}, 0, {{"columnSpans", "nan,1"}}, false, 0, 400, {200, 200}},
      {"columnSpans negative", {2}, 0, {{"columnSpans", "-1,3"}}, false, 0, 400, {200, 200}},
      // Unlike the editor's weights, an unusable piece is left out of the count.
      {"columnSpans negative piece",
       {2},
       0,
       {{"columnSpans", "1,-1,3"}},
       false,
       0,
       400,
       {100, 300}},
      // Each finite, the sum overflows: equal columns rather than zeros.
      {"columnSpans sum overflow",
       {2},
       0,
       {{"columnSpans", "3e38,3e38"}},
       false,
       0,
       400,
       {200, 200}},
      // 400 × 3e38 overflows before the division: equal columns.
      {"columnSpans product overflow",
       {2},
       0,
       {{"columnSpans", "3e38,1"}},
       false,
       0,
       400,
       {200, 200}},
      {"rowSpans huge", {2}, 0, {{"rowSpans", "3e38,3e38"}}, false, 0, 400, {236, 236}},
      // Weight 2 × 3.4e38 overflows: the rowSpans count as absent.
      {"rowSpans overflow",
       {2},
       0,
       {{"columnSpans", "2,2"}, {"rowSpans", "3.4e38,3.4e38"}},
       false,
       0,
       400,
       {200, 200}},
  };
  for (const auto& c : cases) {
    udf_model::Table t = table_of(c.rows);
    t.column_count = c.column_count;
    for (const auto& [k, v] : c.attrs) {
      t.attrs[k] = v;
    }
    // The table is laid out between 0 and 400, so left and width are 0 and 400 unless
    // fillMajorSpace narrows it.
    const auto g = layout::table_geometry(t, 0, 400, c.advanced ? advanced : plain);
    EXPECT_FLOAT_EQ(g.left, c.left) << c.label;
    EXPECT_FLOAT_EQ(g.width, c.width) << c.label;
    expect_widths(widths(g), c.widths, c.label);
    // There is one edge more than there are columns, since neighbours share an edge.
    ASSERT_EQ(g.col_edges.size(), g.columns + 1) << c.label;
    EXPECT_FLOAT_EQ(g.col_edges.front(), c.left) << c.label;
    for (float w : g.col_widths) {
      EXPECT_TRUE(std::isfinite(w)) << c.label;
    }
  }
}

TEST(TableGeometry, HostileColumnDemandsAreBounded) {
  // One cell asking for a billion columns, many cells asking for many, and
  // the largest columnCount the format can hold.
  udf_model::Table a = table_of({});
  udf_model::TableRow row;
  row.cells.push_back(cell_with({{"cellSpan", "1000000000"}}));
  a.rows.push_back(row);
  EXPECT_LE(layout::table_geometry(a, 0, 400, {}).columns, layout::kMaxTableColumns);

  udf_model::Table b = table_of({});
  udf_model::TableRow wide;
  // Each cell's demand and their sum both need a bound: 200 cells of 4000000000 ask for 8e11
  // columns, more than 32 bits can count.
  for (int i = 0; i < 200; ++i) {
    wide.cells.push_back(cell_with({{"cellSpan", "4000000000"}}));
  }
  b.rows.push_back(wide);
  EXPECT_LE(layout::table_geometry(b, 0, 400, {}).columns, layout::kMaxTableColumns);

  udf_model::Table c = table_of({1});
  // 65535 is the largest value of the 16-bit column count.
  c.column_count = 65535;
  EXPECT_LE(layout::table_geometry(c, 0, 400, {}).columns, layout::kMaxTableColumns);

  // Real cells are never lost to the bound: a row of 1500 cells keeps them.
  udf_model::Table d = table_of({1500});
  EXPECT_EQ(layout::table_geometry(d, 0, 400, {}).columns, 1500u);
}

// ---- Row placement ----

// A cell block of lines with the given heights; one glyph run per line with
// its baseline 80 % down the line, glyph offsets base + line index.
layout::Block block_of(std::vector<float> lines, float extra_below = 0, std::size_t base = 0) {
  // Runs, leads and line bottoms grow together, one entry per line. Lines of 20 and 20 with base
  // 500 give baselines 16 and 36, bottoms 20 and 40, and glyph offsets 500 and 501. All positions
  // count from the top of the block.
  layout::Block b;
  float y = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    layout::GlyphRun run;
    run.baseline = y + 0.8f * lines[i];
    run.add_glyph(0, 5, base + i, 1);
    b.runs.push_back(run);
    b.leads.push_back(layout::LineLead{layout::kNoOffset, run.baseline, 0});
    y += lines[i];
    b.line_bottoms.push_back(y);
  }
  // Height can exceed the last line bottom. The extra space belongs to the cell but holds no line
  // at which a row could be split.
  b.height = y + extra_below;
  return b;
}

// The first and last flags mark the ends of the row and decide which cells get the outer left and
// right border sides. The caller must set them to match the cell's place in the row.
CellBox cell_box(float x, float w, layout::Block b, bool first, bool last, std::size_t off = 0) {
  CellBox c;
  c.x = x;
  c.width = w;
  c.content = std::move(b);
  c.first = first;
  c.last = last;
  c.offset = off;
  return c;
}

// The cells lie side by side at 0 to 100 and 100 to 200. Their offsets 0 and 10 tell them apart,
// since the glyph offsets of both blocks start at 0.
std::vector<CellBox> two_cells(std::vector<float> a, std::vector<float> b) {
  std::vector<CellBox> cells;
  cells.push_back(cell_box(0, 100, block_of(std::move(a)), true, false, 0));
  cells.push_back(cell_box(100, 100, block_of(std::move(b)), false, true, 10));
  return cells;
}

// Finishing consumes the pager, so its y has to be read before this call.
std::vector<layout::Page> finish(Pager& p) {
  return std::move(p).finish();
}

TEST(RowPlacement, FittingRowIsPlacedWhole) {
  Pager pager = make_pager();
  TableState st;
  auto cells = two_cells({20, 20}, {20, 20, 20});
  // The two flags after the row index say whether this is a header row and whether it is the last
  // row of the table.
  layout::place_table_row(pager, cells, 0, false, true, TableBorderMode::BorderCell, st);
  EXPECT_FLOAT_EQ(pager.y, kTop + 60);
  const auto pages = finish(pager);
  ASSERT_EQ(pages.size(), 1u);
  const auto& p = pages[0];
  ASSERT_EQ(p.cells.size(), 2u);
  for (const auto& c : p.cells) {
    EXPECT_FLOAT_EQ(c.y0, kTop);
    EXPECT_FLOAT_EQ(c.y1, kTop + 60); // all cells share the tallest height
  }
  // Pages store offsets in their own form, so a stored offset is turned back with offset_of before
  // it is compared.
  EXPECT_EQ(p.offset_of(p.cells[1].offset), 10u);
  EXPECT_EQ(p.runs.size(), 5u);
  EXPECT_FLOAT_EQ(p.runs[0].baseline, kTop + 16);
  ASSERT_EQ(p.borders.size(), 2u);
  EXPECT_EQ(p.borders[0].sides, layout::kSidesAll);
  // The second cell has no left side because the first cell's right side already draws the shared
  // line.
  EXPECT_EQ(p.borders[1].sides, layout::kSideTop | layout::kSideRight | layout::kSideBottom);
  EXPECT_FLOAT_EQ(p.borders[0].h, 60);
  EXPECT_FLOAT_EQ(p.borders[0].width, layout::kDefaultBorderWidth);
}

TEST(RowPlacement, SplitBetweenLinesWhenFirstLinesFit) {
  Pager pager = make_pager();
  pager.y = 330; // 70 points left; the page holds content
  TableState st;
  // With 70 points left, the first cell fits 30 + 30 but not 90, and the second fits 50 but not
  // 100. Each cell is cut at its own line, not at a common height.
  auto cells = two_cells({30, 30, 30}, {50, 50});
  layout::place_table_row(pager, cells, 3, false, true, TableBorderMode::BorderCell, st);
  const auto pages = finish(pager);
  ASSERT_EQ(pages.size(), 2u);
  // Page 1: two lines of the first cell (60) and one of the second (50);
  // the piece reaches the page bottom.
  ASSERT_EQ(pages[0].cells.size(), 2u);
  EXPECT_FLOAT_EQ(pages[0].cells[0].y1, kBottom);
  EXPECT_EQ(pages[0].runs.size(), 3u);
  // Page 2: the rest, moved up by what page 1 took of each cell.
  ASSERT_EQ(pages[1].runs.size(), 2u);
  // Within its block the third line's baseline is 60 + 24 = 84. Page 1 took 60 of this cell, which
  // leaves 24 below the body top.
  EXPECT_FLOAT_EQ(pages[1].runs[0].baseline, kTop + 0.8f * 30); // third line of cell 1
  EXPECT_FLOAT_EQ(pages[1].runs[1].baseline, kTop + 0.8f * 50); // second line of cell 2
  EXPECT_EQ(pages[1].glyph_offset(pages[1].runs[0], pages[1].runs[0].glyphs[0]), 2u);
  // The remainders are 30 and 50 points high, and both cells take the taller one.
  EXPECT_FLOAT_EQ(pages[1].cells[0].y1, kTop + 50);
  // The state records one piece per page, and each keeps the row's index in the table, so a split
  // row can be recognised as one row.
  ASSERT_EQ(st.pieces.size(), 2u);
  EXPECT_EQ(st.pieces[0].row, 3u);
  EXPECT_EQ(st.pieces[1].page, 1u);
}

// One cell whose first line does not fit is enough to move the whole row, although two lines of
// the other cell would fit. Otherwise the piece on the first page would show a cell without its
// text.
TEST(RowPlacement, WholeRowMovesWhenAFirstLineDoesNotFit) {
  Pager pager = make_pager();
  pager.y = 330; // 70 left, but the second cell's first line is 80
  TableState st;
  auto cells = two_cells({30, 30, 30}, {80});
  layout::place_table_row(pager, cells, 0, false, true, TableBorderMode::BorderCell, st);
  const auto pages = finish(pager);
  ASSERT_EQ(pages.size(), 2u);
  // The first page must stay free of cell rectangles too, not only of text.
  EXPECT_TRUE(pages[0].cells.empty());
  EXPECT_TRUE(pages[0].runs.empty());
  EXPECT_EQ(pages[1].runs.size(), 4u);
  EXPECT_FLOAT_EQ(pages[1].cells[0].y0, kTop);
  EXPECT_FLOAT_EQ(pages[1].cells[0].y1, kTop + 90);
}

TEST(RowPlacement, SpaceBelowTheLastLineCannotStartASplit) {
  Pager pager = make_pager();
  pager.y = 330;
  TableState st;
  std::vector<CellBox> cells;
  // With no line bottoms there is nowhere to cut, so the 100 points move as a whole to the next
  // page, where they fit.
  cells.push_back(cell_box(0, 100, block_of({}, 100), true, true)); // space, no line
  layout::place_table_row(pager, cells, 0, false, true, TableBorderMode::BorderCell, st);
  const auto pages = finish(pager);
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_TRUE(pages[0].cells.empty());
  ASSERT_EQ(pages[1].cells.size(), 1u);
  EXPECT_FLOAT_EQ(pages[1].cells[0].y1, kTop + 100);
}

TEST(RowPlacement, EmptyPageSplitsAtOnceAndOverlongLinesOverflow) {
  Pager pager = make_pager();
  TableState st;
  std::vector<CellBox> cells;
  // On an empty page, moving the row would gain nothing, so it is split there although its 900
  // points exceed the body. A 500-point line is taller than any page and has to be placed all the
  // same, or the row would never end.
  cells.push_back(cell_box(0, 100, block_of({200, 200, 500}), true, true));
  layout::place_table_row(pager, cells, 0, false, true, TableBorderMode::BorderCell, st);
  const auto pages = finish(pager);
  // 200 | 200 (400 does not fit in 300) | 500, which overflows on its own
  // page; the row ends with a page break, so an empty fourth page follows.
  ASSERT_EQ(pages.size(), 4u);
  EXPECT_TRUE(pages[3].runs.empty());
  EXPECT_EQ(pages[0].runs.size(), 1u);
  EXPECT_EQ(pages[1].runs.size(), 1u);
  EXPECT_EQ(pages[2].runs.size(), 1u);
  EXPECT_FLOAT_EQ(pages[2].runs[0].baseline, kTop + 400);
}

TEST(RowPlacement, ProgressWhenTheRepeatedHeaderFillsThePage) {
  // A header taller than the body: after it, no row can ever fit, yet every
  // row must be placed and the table end.
  Pager pager = make_pager();
  TableState st;
  std::vector<CellBox> header;
  header.push_back(cell_box(0, 100, block_of({350}), true, true));
  // The header is handed over only here. Later rows repeat it without receiving it again, so every
  // row of a table must go through the same pager and state, in order.
  layout::place_table_row(pager, header, 0, true, false, TableBorderMode::BorderCell, st);
  for (std::size_t r = 1; r <= 10; ++r) {
    std::vector<CellBox> row;
    row.push_back(cell_box(0, 100, block_of({20, 20}), true, true));
    layout::place_table_row(pager, row, r, false, r == 10, TableBorderMode::BorderCell, st);
  }
  const auto pages = finish(pager);
  // Once the header is repeated, each row takes at most three pages.
  EXPECT_LE(pages.size(), 3u + 10 * 3);
  std::size_t glyphs = 0;
  for (const auto& p : pages) {
    for (const auto& c : p.cells) {
      EXPECT_GE(c.y1, c.y0); // never a piece of negative height
    }
    for (const auto& r : p.runs) {
      for (const auto& g : r.glyphs) {
        // Glyphs of a repeated header carry no source offset, so this counts only original text:
        // one header line and ten rows of two lines make 21. A lost line or one placed twice would
        // change the sum.
        glyphs += g.offset != layout::kNoGlyphOffset ? 1 : 0;
      }
    }
  }
  EXPECT_EQ(glyphs, 1u + 10 * 2); // every line placed exactly once
}

// Any comparison with NaN is false and nothing reaches infinity, so a loop that waits for a line
// to fit or for the height to be used up might never stop. The page limit shows that placement
// still ends.
TEST(RowPlacement, NonFiniteGeometryStillEnds) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  for (const float bad : {nan, inf}) {
    Pager pager = make_pager();
    TableState st;
    std::vector<CellBox> cells;
    layout::Block b = block_of({20, 20});
    // The bad value becomes a third line bottom with no run of its own, so splitting meets it
    // after two ordinary lines.
    b.line_bottoms.push_back(bad);
    b.height = bad;
    cells.push_back(cell_box(0, 100, std::move(b), true, true));
    layout::place_table_row(pager, cells, 0, false, true, TableBorderMode::BorderCell, st);
    EXPECT_LE(finish(pager).size(), 4u);
  }
}

TEST(RowPlacement, HeaderRepeatsOnContinuationPages) {
  Pager pager = make_pager();
  TableState st;
  // The start must be set before the first row is placed, because the grid of the first page is
  // later expected to begin at this y. Tests that record no grid leave it alone.
  st.start_page = 0;
  st.start_y = pager.y;
  std::vector<CellBox> header;
  header.push_back(cell_box(0, 200, block_of({20}, 0, 500), true, true, 500));
  header[0].fill = udf_model::Color{0x00FF00};
  layout::place_table_row(pager, header, 0, true, false, TableBorderMode::BorderCell, st);
  // The header and seven rows fill a page exactly, 20 + 7 × 40 = 300, and the copy takes the same
  // 20 points on later pages. Twenty rows therefore fall as 7, 7 and 6 on three pages.
  for (std::size_t r = 1; r <= 20; ++r) {
    std::vector<CellBox> row;
    row.push_back(cell_box(0, 200, block_of({40}, 0, r * 10), true, true, r * 10));
    layout::place_table_row(pager, row, r, false, r == 20, TableBorderMode::BorderCell, st);
  }
  const std::vector<float> edges = {0, 200};
  // The grids are written into the pager's pages, so this has to follow the last row and precede
  // finish. The 77 is an arbitrary table offset, looked up again through table_of below.
  layout::record_table_grids(pager, edges, 77, st);
  const auto pages = finish(pager);
  ASSERT_GE(pages.size(), 3u);
  // Page 0 is left out because it holds the original header, which does have a cell, a row piece
  // and offsets.
  for (std::size_t i = 1; i < pages.size(); ++i) {
    const auto& p = pages[i];
    // The copy comes first: its shading, its text without source offsets.
    ASSERT_FALSE(p.fills.empty());
    EXPECT_FLOAT_EQ(p.fills[0].y, kTop);
    EXPECT_EQ(p.fills[0].color.rgb, 0x00FF00u);
    EXPECT_EQ(p.glyph_offset(p.runs[0], p.runs[0].glyphs[0]), layout::kNoOffset);
    EXPECT_FLOAT_EQ(p.runs[0].baseline, kTop + 16);
    EXPECT_EQ(p.borders[0].sides, layout::kSidesAll);
    // No cell rectangle, row piece or anchor for the copy.
    ASSERT_FALSE(p.cells.empty());
    // The first recorded cell starts below the copy's 20 points, which shows that the copy left no
    // cell rectangle of its own.
    EXPECT_FLOAT_EQ(p.cells[0].y0, kTop + 20);
    ASSERT_EQ(p.tables.size(), 1u);
    EXPECT_FLOAT_EQ(p.tables[0].top, kTop); // the grid includes the copy's band
    EXPECT_EQ(p.table_of(p.tables[0].table), 77u);
    for (const auto& row : p.tables[0].rows) {
      EXPECT_NE(row.row, 0u);
    }
  }
  ASSERT_EQ(pages[0].tables.size(), 1u);
  EXPECT_FLOAT_EQ(pages[0].tables[0].top, kTop);
  EXPECT_FLOAT_EQ(pages[0].tables[0].bottom, kBottom);
  EXPECT_EQ(pages[0].tables[0].rows[0].row, 0u);
  // On the last page the grid ends with the last cell and not at the bottom of the body.
  EXPECT_EQ(pages.back().tables[0].bottom, pages.back().cells.back().y1);
}

TEST(RowPlacement, HeaderRowThatDoesNotFitMovesWithoutRepeat) {
  Pager pager = make_pager();
  // Only 10 points are left for a 20-point header. Moving it causes a page break, and that break
  // must not put a copy of the header above the header itself.
  pager.y = 390;
  TableState st;
  std::vector<CellBox> header;
  header.push_back(cell_box(0, 200, block_of({20}), true, true));
  layout::place_table_row(pager, header, 0, true, true, TableBorderMode::BorderCell, st);
  const auto pages = finish(pager);
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[1].runs.size(), 1u); // once, not copy and row
  EXPECT_EQ(pages[1].cells.size(), 1u);
}

// Sides of every border box on every page for a 3 × 3 table whose middle row
// is split across two pages.
std::vector<std::vector<uint8_t>> sides_by_page(TableBorderMode mode) {
  Pager pager = make_pager();
  TableState st;
  // Row 0 takes 30 of the 100 points left, so row 1 starts at 330 with room for one of its
  // 40-point lines, and its other two go to page 2.
  pager.y = 300;
  for (std::size_t r = 0; r < 3; ++r) {
    std::vector<CellBox> row;
    const std::vector<float> lines =
        r == 1 ? std::vector<float>{40, 40, 40} : std::vector<float>{30};
    for (std::size_t c = 0; c < 3; ++c) {
      // All three cells of a row hold the same lines, so they split at the same place and every
      // page gets the same pattern of sides across the row.
      row.push_back(cell_box(100.0f * static_cast<float>(c), 100, block_of(lines), c == 0, c == 2));
    }
    layout::place_table_row(pager, row, r, false, r == 2, mode, st);
  }
  std::vector<std::vector<uint8_t>> out;
  for (const auto& p : finish(pager)) {
    std::vector<uint8_t> s;
    // Boxes are collected in drawing order, row by row and left to right, and the expected lists
    // rely on that order. A cell without any side adds no entry.
    for (const auto& b : p.borders) {
      s.push_back(b.sides);
    }
    out.push_back(s);
  }
  return out;
}

TEST(RowPlacement, BorderSidesPerMode) {
  constexpr uint8_t L = layout::kSideLeft, T = layout::kSideTop, R = layout::kSideRight,
                    B = layout::kSideBottom;
  // Page 1: row 0 (first row: top) and the first piece of row 1 (one line,
  // 40 of the 70 left); page 2: the rest of row 1 (at the body top) and row 2.
  const struct {
    TableBorderMode mode;
    std::vector<std::vector<uint8_t>> sides;
  } cases[] = {
      {TableBorderMode::BorderCell,
       {{L | T | R | B, T | R | B, T | R | B, L | R | B, R | B, R | B},
        {L | T | R | B, T | R | B, T | R | B, L | R | B, R | B, R | B}}},
      {TableBorderMode::BorderRow,
       {{L | T | B, T | B, T | R | B, L | B, B, R | B},
        {L | T | B, T | B, T | R | B, L | B, B, R | B}}},
      // No bottom at the page break; the middle cell of the middle row has no
      // box at all; the last row closes the frame.
      {TableBorderMode::BorderTable, {{L | T, T, T | R, L, R}, {L | T, T, T | R, L | B, B, R | B}}},
      {TableBorderMode::BorderNone, {{}, {}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sides_by_page(c.mode), c.sides) << static_cast<int>(c.mode);
  }
}

// ---- Whole tables through the fonts ----

udf_model::Paragraph para(std::size_t start, std::size_t length) {
  // Length 0 leaves the paragraph without inlines, yet it still counts as one character of the
  // document, so offsets after it must leave room for that.
  udf_model::Paragraph p;
  if (length > 0) {
    udf_model::Run run;
    run.start = start;
    run.length = length;
    p.inlines.push_back(run);
  }
  return p;
}

udf_model::TableCell text_cell(std::size_t start, std::size_t length) {
  udf_model::TableCell c;
  c.elements.push_back(para(start, length));
  return c;
}

class TableLayout : public ::testing::Test {
protected:
  layout_test::TestFonts fonts;
  // Every start and length given to the cells indexes this text. The furthest range used ends at
  // 300, well inside the 2000 characters.
  std::u32string text = layout_test::chars(std::string(2000, 'a'));
  layout::LayoutOptions options;

  // Every call starts on a fresh page and reads the options as they are at that moment, so a test
  // can change them between two calls. The table spans 50 to 450, again 400 points wide, and start
  // is its offset in the document.
  std::vector<layout::Page> lay(const udf_model::Table& t, std::size_t start,
                                float* y_out = nullptr) {
    Pager pager = make_pager();
    layout::layout_table(t, text, fonts, 50, 450, pager, options, start);
    if (y_out) {
      *y_out = pager.y;
    }
    return std::move(pager).finish();
  }
};

// Without rows the pager does not move, and no grid is recorded that a lookup could find.
TEST_F(TableLayout, TableWithoutRowsPlacesNothing) {
  float y = 0;
  const auto pages = lay(udf_model::Table{}, 0, &y);
  EXPECT_FLOAT_EQ(y, kTop);
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_TRUE(pages[0].tables.empty());
  EXPECT_TRUE(pages[0].cells.empty());
}

TEST_F(TableLayout, CellOffsetsRunOnAcrossRows) {
  udf_model::Table t;
  udf_model::TableRow r0, r1;
  r0.cells = {text_cell(30, 3), text_cell(33, 4)};
  udf_model::TableCell empty;
  empty.elements.push_back(para(0, 0)); // a paragraph without inlines: one character
  // The offsets run on without gaps: 30 + 3 = 33, 33 + 4 = 37, and the empty paragraph takes one
  // character, so the next cell starts at 38.
  r1.cells = {empty, text_cell(38, 2)};
  t.rows = {r0, r1};
  const auto pages = lay(t, 30);
  const auto& cells = pages[0].cells;
  const auto at = [&](std::size_t stored) { return pages[0].offset_of(stored); };
  ASSERT_EQ(cells.size(), 4u);
  EXPECT_EQ(at(cells[0].offset), 30u);
  EXPECT_EQ(at(cells[1].offset), 33u);
  EXPECT_EQ(at(cells[2].offset), 37u);
  EXPECT_EQ(at(cells[3].offset), 38u);
  // The empty paragraph's caret place is its own offset.
  bool found = false;
  for (const auto& a : pages[0].anchors) {
    found = found || at(a.offset) == 37u;
  }
  EXPECT_TRUE(found);
  ASSERT_EQ(pages[0].tables.size(), 1u);
  EXPECT_EQ(pages[0].table_of(pages[0].tables[0].table), 30u);
  // Two equal columns of 200 points start at the left edge 50, which gives three edges.
  EXPECT_EQ(pages[0].tables[0].col_edges, (std::vector<float>{50, 250, 450}));
}

TEST_F(TableLayout, RowWidthsOwnOrFromTheGrid) {
  udf_model::Table t;
  t.rows.resize(4);
  t.rows[0].cells = {text_cell(0, 1), text_cell(1, 1), text_cell(2, 1)};
  t.rows[1].cells = {text_cell(3, 1), text_cell(4, 1)};
  // A row's own columnSpans override the table grid: 30 of 100 parts of 400 is 120, so the border
  // between the cells lies at 50 + 120 = 170.
  t.rows[1].attrs["columnSpans"] = "30,70";
  t.rows[2].cells = {text_cell(5, 1), text_cell(6, 1)};
  t.rows[3].cells = {text_cell(7, 1), text_cell(8, 1)};
  // The spans 2 + 1 cover all three grid columns, so this row follows the grid and its first cell
  // ends at 50 + 2 × 133.333. The row before it also has two cells but no spans, covers only two
  // of the three columns and is shared out in halves.
  t.rows[3].cells[0].attrs["cellSpan"] = "2";
  const auto pages = lay(t, 0);
  const auto& c = pages[0].cells;
  ASSERT_EQ(c.size(), 9u);
  const float w[9][2] = {{50, 183.333f}, {183.333f, 316.667f}, {316.667f, 450},
                         {50, 170},      {170, 450},       // 30 % and 70 %
                         {50, 250},      {250, 450},       // halves
                         {50, 316.667f}, {316.667f, 450}}; // grid: 2/3 and 1/3
  for (std::size_t i = 0; i < 9; ++i) {
    EXPECT_NEAR(c[i].x0, w[i][0], 1e-3f) << i;
    EXPECT_NEAR(c[i].x1, w[i][1], 1e-3f) << i;
  }
}

TEST_F(TableLayout, ShadingBordersAndDroppedRows) {
  options.advanced_mode = true;
  udf_model::Table t;
  t.rows.resize(3);
  t.rows[0].cells = {text_cell(0, 2), text_cell(2, 2)};
  // Colours are signed 32-bit decimals with red, green and blue in the low 24 bits: -65536 is
  // 0xFFFF0000, and without the top byte that leaves 0xFF0000.
  t.rows[0].cells[0].attrs["background"] = "-65536"; // red
  t.rows[0].cells[1].attrs["background"] = "-1";     // white: no shading
  t.rows[0].cells[0].attrs["borderWidth"] = "0";
  t.rows[0].cells[1].attrs["borderWidth"] = "inf";
  // As 32 bits this is 0xFF0000FF, so the stored colour is expected to be 0x0000FF.
  t.rows[0].cells[1].attrs["borderColor"] = "-16776961"; // blue
  // A row whose cells hold only nested tables is dropped.
  udf_model::TableCell nested;
  nested.elements.push_back(udf_model::Table{});
  // Nested tables are not laid out as cell content here, so neither cell has anything to place and
  // the whole row disappears. That leaves four cells and four border boxes from the other two
  // rows.
  t.rows[1].cells = {nested, nested};
  t.rows[2].cells = {text_cell(4, 2), text_cell(6, 2)};
  t.rows[2].cells[0].attrs["borderWidth"] = "2.5";
  const auto pages = lay(t, 0);
  const auto& p = pages[0];
  ASSERT_EQ(p.fills.size(), 1u);
  EXPECT_EQ(p.fills[0].color.rgb, 0xFF0000u);
  ASSERT_EQ(p.cells.size(), 4u);
  ASSERT_EQ(p.borders.size(), 4u);
  // A width of zero or one that is not finite falls back to 0.75, while the usable 2.5 is kept.
  EXPECT_FLOAT_EQ(p.borders[0].width, 0.75f);
  EXPECT_FLOAT_EQ(p.borders[1].width, 0.75f);
  EXPECT_EQ(p.borders[1].color.rgb, 0x0000FFu);
  EXPECT_FLOAT_EQ(p.borders[2].width, 2.5f);
  ASSERT_EQ(p.tables.size(), 1u);
  ASSERT_EQ(p.tables[0].rows.size(), 2u);
  EXPECT_EQ(p.tables[0].rows[1].row, 2u); // row indices count the dropped row
  // Without the advanced flag nothing is shaded.
  options.advanced_mode = false;
  EXPECT_TRUE(lay(t, 0)[0].fills.empty());
}

TEST_F(TableLayout, BorderTableClosesAtTheLastPlacedRow) {
  // The last row of the list is empty and dropped; the frame still closes
  // under the row above it.
  udf_model::Table t;
  t.attrs["border"] = "borderTable";
  t.rows.resize(2);
  t.rows[0].cells = {text_cell(0, 2)};
  udf_model::TableCell nested;
  nested.elements.push_back(udf_model::Table{});
  t.rows[1].cells = {nested};
  const auto pages = lay(t, 0);
  ASSERT_EQ(pages[0].borders.size(), 1u);
  // A single cell in a single placed row is at once first and last in both directions, so it gets
  // all four sides. If the dropped row still counted as the last one, the bottom side would be
  // absent.
  EXPECT_EQ(pages[0].borders[0].sides, layout::kSidesAll);
}

TEST_F(TableLayout, HostileSpansFinishWithSaneGeometry) {
  udf_model::Table t;
  // None of the three pieces is a usable width, so the list is left empty and the columns must
  // come out equal.
  t.attrs["columnSpans"] = "inf,1e39,nan";
  t.rows.resize(2);
  t.rows[0].cells = {text_cell(0, 5)};
  t.rows[0].cells[0].attrs["cellSpan"] = "1000000000";
  t.rows[0].cells[0].attrs["borderWidth"] = "nan";
  t.rows[1].cells = {text_cell(5, 5), text_cell(10, 5)};
  // One usable piece remains for two cells, so this row's own spans cannot apply.
  t.rows[1].attrs["columnSpans"] = "inf,1";
  const auto pages = lay(t, 0);
  for (const auto& p : pages) {
    for (const auto& c : p.cells) {
      EXPECT_TRUE(std::isfinite(c.x0) && std::isfinite(c.x1));
      EXPECT_GE(c.x0, 50.0f - 1e-3f);
      // The right edge gets one point of slack, while the left edge is held to rounding error.
      EXPECT_LE(c.x1, 450.0f + 1.0f + 1e-3f);
    }
    for (const auto& b : p.borders) {
      // The "nan" width and the cells without a width both end at 0.75.
      EXPECT_FLOAT_EQ(b.width, 0.75f);
    }
    for (const auto& g : p.tables) {
      EXPECT_LE(g.col_edges.size(), layout::kMaxTableColumns + 1);
    }
  }
}

TEST_F(TableLayout, NarrowCellsWithLargeIndentsStayInTheCell) {
  // A hundred columns of 4 points each; paragraphs with indents far larger
  // than the cell.
  udf_model::Table t;
  t.column_count = 100;
  t.rows.resize(1);
  for (std::size_t i = 0; i < 100; ++i) {
    udf_model::TableCell c = text_cell(i * 3, 3);
    auto& ps = c.elements[0].paragraph()->style;
    // Even columns get a negative indent and odd ones a positive indent. Taken as it stands, the
    // first cell's text would begin at 50 - 1000 - 300 = -1250, far to the left of the page.
    ps.left_indent = i % 2 ? 1000.0f : -1000.0f;
    ps.right_indent = 500.0f;
    ps.first_line_indent = -300.0f;
    // The cell is copied into the row, so its paragraph style has to be set before this line.
    t.rows[0].cells.push_back(c);
  }
  const auto pages = lay(t, 0);
  for (const auto& p : pages) {
    for (const auto& r : p.runs) {
      for (const auto& g : r.glyphs) {
        EXPECT_TRUE(std::isfinite(g.x));
        EXPECT_GE(g.x, 0.0f);
      }
    }
  }
}

TEST_F(TableLayout, TableAcrossPagesRepeatsHeaderRow) {
  udf_model::Table t;
  t.rows.resize(30);
  t.rows[0].attrs["rowType"] = "headerRow";
  t.rows[0].cells = {text_cell(0, 5)};
  for (std::size_t r = 1; r < 30; ++r) {
    t.rows[r].cells = {text_cell(5 + r * 4, 4)};
  }
  const auto pages = lay(t, 0);
  // The later checks index page 1 directly, so the test has to stop here if the rows fit on one
  // page.
  ASSERT_GE(pages.size(), 2u);
  // Taken from the original header on the first page. Each copy must start at the same x and hold
  // the same five glyphs.
  const auto header_x = pages[0].runs[0].glyphs[0].x;
  for (std::size_t i = 1; i < pages.size(); ++i) {
    ASSERT_FALSE(pages[i].runs.empty());
    EXPECT_EQ(pages[i].glyph_offset(pages[i].runs[0], pages[i].runs[0].glyphs[0]),
              layout::kNoOffset);
    EXPECT_FLOAT_EQ(pages[i].runs[0].glyphs[0].x, header_x);
    EXPECT_EQ(pages[i].runs[0].glyphs.size(), 5u);
  }
  // rowName beginning with "header" marks it too; "Header" does not.
  t.rows[0].attrs.clear();
  t.rows[0].attrs["rowName"] = "headerRow1";
  // This reads the offset stored in the glyph, whose marker for no source is kNoGlyphOffset. The
  // page's glyph_offset reports the same state as kNoOffset.
  EXPECT_EQ(lay(t, 0)[1].runs[0].glyphs[0].offset, layout::kNoGlyphOffset);
  t.rows[0].attrs["rowName"] = "Header";
  // With no header to repeat, the second page begins with the text of an ordinary row, whose first
  // glyph has a real offset.
  EXPECT_NE(lay(t, 0)[1].runs[0].glyphs[0].offset, layout::kNoGlyphOffset);
}

} // namespace
