// Caret index on hand-built layout results: the shapes real layouts give
// (plain lines, leads, tables, anchors) and those they cannot (ligatures,
// clusters, NaN coordinates), checked query by query.
#include "layout/caret.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <ostream>
#include <vector>

#include <gtest/gtest.h>

#include "base/utf.h"
#include "layout/caret_internal.h"
#include "layout/document.h"
#include "layout/tests/generated_docs.h"
#include "layout/tests/test_fonts.h"

namespace {

using layout::CaretIndex;
using layout::CaretLine;
using layout::CellRect;
using layout::GlyphRun;
using layout::kNoOffset;
using layout::LayoutResult;
using layout::OffsetRange;
using layout::Page;
using layout::PlacedGlyph;
using layout::SelectionRect;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

} // namespace

namespace layout {
void PrintTo(const SelectionRect& r, std::ostream* os) {
  *os << "{page " << r.page << ", " << r.x << ", " << r.y << ", " << r.w << " x " << r.h << "}";
}
} // namespace layout

namespace {

struct G {
  float x, advance;
  std::size_t offset;
};

GlyphRun run_of(float baseline, float size, std::vector<G> glyphs) {
  GlyphRun r;
  r.family = "Times New Roman";
  r.size = size;
  r.baseline = baseline;
  for (const G& g : glyphs) {
    r.add_glyph(g.x, g.advance, g.offset, 1);
  }
  return r;
}

// A run of `count` glyphs of equal width from offset `first`, starting at x.
GlyphRun text_run(float baseline, std::size_t first, std::size_t count, float x,
                  float width = 6.0f) {
  std::vector<G> gs;
  for (std::size_t i = 0; i < count; ++i) {
    gs.push_back(G{x + width * static_cast<float>(i), width, first + i});
  }
  return run_of(baseline, 10.0f, gs);
}

LayoutResult result_of(std::vector<Page> pages) {
  LayoutResult r;
  r.pages = std::move(pages);
  return r;
}

TEST(CaretIndex, EmptyIndexAnswersNeutrally) {
  for (const LayoutResult& r : {result_of({}), result_of({Page{}})}) {
    const CaretIndex idx = r.caret_index();
    EXPECT_TRUE(idx.lines.empty());
    for (std::size_t off : {std::size_t{0}, std::size_t{7}, kNoOffset}) {
      EXPECT_EQ(idx.line_start(off), off);
      EXPECT_EQ(idx.line_end(off), off);
      EXPECT_FALSE(idx.caret(off).has_value());
      EXPECT_EQ(idx.vertical_move(off, true, 10.0f), off);
      EXPECT_EQ(idx.vertical_move(off, false, 10.0f), off);
    }
    EXPECT_EQ(idx.hit_test(0, 50.0f, 50.0f), 0u);
    EXPECT_TRUE(idx.selection_rects(0, 100).empty());
  }
}

TEST(CaretIndex, GroupsByBaselineAndSkipsGlyphsWithoutOffset) {
  const std::vector<GlyphRun> runs = {
      run_of(100.0f, 10.0f, {{10, 5, 0}, {15, 5, kNoOffset}}),
      run_of(120.0f, 12.0f, {{10, 5, 8}}),
      run_of(100.005f, 14.0f, {{30, 5, 2}}),
  };
  const auto groups = layout::group_glyphs_by_line(runs);
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_FLOAT_EQ(groups[0].baseline, 100.0f);
  EXPECT_FLOAT_EQ(groups[0].size, 14.0f);
  ASSERT_EQ(groups[0].stops.size(), 2u);
  EXPECT_EQ(groups[0].stops[1].offset, 2u);
  EXPECT_FLOAT_EQ(groups[0].stops[1].x_end, 35.0f);
  EXPECT_EQ(groups[1].stops.size(), 1u);
}

TEST(CaretIndex, LineRecordOfOneBaseline) {
  Page p;
  // Glyphs given right to left: the stops come out sorted by x.
  p.runs.push_back(run_of(100.0f, 10.0f, {{30, 6, 2}, {18, 6, 1}}));
  p.runs.push_back(run_of(100.0f, 12.0f, {{12, 6, 0}}));
  const CaretIndex idx = result_of({p}).caret_index();
  ASSERT_EQ(idx.lines.size(), 1u);
  const CaretLine& l = idx.lines[0];
  ASSERT_EQ(l.stops.size(), 3u);
  EXPECT_EQ(l.stops[0].offset, 0u);
  EXPECT_EQ(l.stops[2].offset, 2u);
  EXPECT_EQ(l.start, 0u);
  EXPECT_EQ(l.end, 3u);
  EXPECT_FLOAT_EQ(l.x0, 36.0f);
  EXPECT_FLOAT_EQ(l.x1, 36.0f);
  EXPECT_FLOAT_EQ(l.top, 100.0f - 0.83f * 12.0f);
  EXPECT_FLOAT_EQ(l.height, (0.83f + 0.22f) * 12.0f);
  EXPECT_FALSE(l.in_cell);
}

TEST(CaretIndex, ObjectsRaiseTheLineBox) {
  Page p;
  p.runs.push_back(text_run(100.0f, 0, 2, 10.0f));
  layout::PlacedObject img;
  img.offset = 2;
  img.x = 22;
  img.y = 60; // baseline at 60 + 45 - 5 = 100
  img.w = 30;
  img.h = 45;
  img.descent = 5;
  p.objects.push_back(img);
  const CaretIndex idx = result_of({p}).caret_index();
  ASSERT_EQ(idx.lines.size(), 1u);
  const CaretLine& l = idx.lines[0];
  EXPECT_EQ(l.end, 3u);
  EXPECT_FLOAT_EQ(l.top, 60.0f);
  EXPECT_FLOAT_EQ(l.height, 40.0f + 5.0f);
  EXPECT_FLOAT_EQ(l.x0, 52.0f);
}

// Caret places inside one line, including clusters no real layout makes.
TEST(CaretIndex, CaretInsideLigaturesAndClusters) {
  struct Case {
    const char* name;
    std::vector<G> glyphs;
    std::size_t offset;
    float want_x;
  };
  const std::vector<Case> cases = {
      // "fi" ligature at [10,20] covering 0 and 1, next glyph at 26.
      {"ligature inner", {{10, 10, 0}, {26, 6, 2}}, 1, 20.0f},
      {"ligature start", {{10, 10, 0}, {26, 6, 2}}, 0, 10.0f},
      {"after ligature", {{10, 10, 0}, {26, 6, 2}}, 2, 26.0f},
      // Three-character cluster [10,20] covering 0..2, next glyph at 26.
      {"cluster second", {{10, 10, 0}, {26, 6, 3}}, 1, 20.0f},
      {"cluster third", {{10, 10, 0}, {26, 6, 3}}, 2, 24.0f},
      {"cluster third touching", {{10, 10, 0}, {20, 6, 3}}, 2, 20.0f},
      {"line end", {{10, 10, 0}, {26, 6, 3}}, 4, 32.0f},
      {"past line end", {{10, 10, 0}, {26, 6, 3}}, 9, 32.0f},
  };
  for (const Case& c : cases) {
    Page p;
    p.runs.push_back(run_of(100.0f, 10.0f, c.glyphs));
    const CaretIndex idx = result_of({p}).caret_index();
    ASSERT_EQ(idx.lines.size(), 1u) << c.name;
    EXPECT_FLOAT_EQ(layout::line_caret_x(idx.lines[0], c.offset), c.want_x) << c.name;
  }
}

TEST(CaretIndex, OffsetBeyondEveryLineUsesTheLineWithLargestEnd) {
  Page p;
  p.runs.push_back(text_run(100.0f, 0, 5, 10.0f));  // end 5, x0 40
  p.runs.push_back(text_run(120.0f, 5, 10, 10.0f)); // end 15, x0 70
  p.runs.push_back(text_run(140.0f, 15, 2, 10.0f)); // end 17, x0 22 (last line)
  Page q;
  q.runs.push_back(text_run(100.0f, 30, 3, 50.0f)); // end 33, x0 68
  const CaretIndex idx = result_of({p, q}).caret_index();
  const auto c = idx.caret(1000);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->page, 1u);
  EXPECT_FLOAT_EQ(c->x, 68.0f);
  // Between the pages' offsets: the line ending last before it.
  const auto mid = idx.caret(20);
  ASSERT_TRUE(mid);
  EXPECT_EQ(mid->page, 0u);
  EXPECT_FLOAT_EQ(mid->x, 22.0f);
  EXPECT_FLOAT_EQ(mid->baseline, 140.0f);
  // Before every line: the first line.
  Page r;
  r.runs.push_back(text_run(100.0f, 10, 2, 10.0f));
  const auto before = result_of({r}).caret_index().caret(3);
  ASSERT_TRUE(before);
  EXPECT_FLOAT_EQ(before->x, 22.0f);
}

TEST(CaretIndex, LineStartAndEnd) {
  Page p;
  p.runs.push_back(text_run(100.0f, 0, 5, 10.0f));
  p.runs.push_back(text_run(120.0f, 5, 4, 10.0f));
  p.anchors.push_back(layout::CaretAnchor{20, 10, 10, 130, 14, 141});
  const CaretIndex idx = result_of({p}).caret_index();
  struct Case {
    std::size_t offset, start, end;
  };
  // Offset 5 ends the first line and starts the second: the first line wins.
  for (const Case c : std::vector<Case>{
           {0, 0, 5}, {3, 0, 5}, {5, 0, 5}, {6, 5, 9}, {9, 5, 9}, {12, 12, 12}, {20, 20, 20}}) {
    EXPECT_EQ(idx.line_start(c.offset), c.start) << c.offset;
    EXPECT_EQ(idx.line_end(c.offset), c.end) << c.offset;
  }
}

// Tabs before the first glyph: the lead spreads their caret places.
TEST(CaretIndex, LeadStopsSpreadLeadingTabs) {
  Page p;
  p.runs.push_back(run_of(100.0f, 10.0f, {{150, 6, 3}, {156, 6, 4}}));
  p.leads.push_back(layout::LineLead{0, 100.0f, 72.0f});
  p.leads.push_back(layout::LineLead{kNoOffset, 100.0f, 60.0f}); // no offset: ignored
  p.leads.push_back(layout::LineLead{40, 200.0f, 72.0f});        // other baseline
  const CaretIndex idx = result_of({p}).caret_index();
  ASSERT_EQ(idx.lines.size(), 1u);
  const CaretLine& l = idx.lines[0];
  ASSERT_EQ(l.leads.size(), 1u);
  EXPECT_EQ(l.start, 0u);
  const auto stops = layout::lead_stops(l);
  ASSERT_EQ(stops.size(), 3u);
  const float want[] = {72.0f, 98.0f, 124.0f};
  for (std::size_t k = 0; k < 3; ++k) {
    EXPECT_EQ(stops[k].offset, k);
    EXPECT_FLOAT_EQ(stops[k].x, want[k]);
    EXPECT_FLOAT_EQ(layout::line_caret_x(l, k), want[k]);
  }
  // A click into the tab space lands between the tabs.
  EXPECT_EQ(idx.hit_test(0, 99.0f, 95.0f), 1u);
  EXPECT_EQ(idx.hit_test(0, 120.0f, 95.0f), 2u);
  EXPECT_EQ(idx.hit_test(0, 140.0f, 95.0f), 3u);
  EXPECT_EQ(idx.hit_test(0, 10.0f, 95.0f), 0u);
}

TEST(CaretIndex, LineOffsetAtXTakesTheFirstOfEqualCandidates) {
  CaretLine l;
  l.stops = {{0, 10, 20}, {1, 20, 30}, {5, 40, 50}};
  l.start = 0;
  l.end = 6;
  l.x0 = l.x1 = 50;
  struct Case {
    float x;
    std::size_t want;
  };
  for (const Case c : std::vector<Case>{{0, 0},
                                        {14.9f, 0},
                                        {15, 0}, // tie between 10 and 20: the earlier
                                        {16, 1},
                                        {20, 1},
                                        {31, 2}, // x_end of offset 1 gives 2
                                        {36, 5},
                                        {46, 6},
                                        {400, 6},
                                        {kNaN, 0}}) {
    EXPECT_EQ(layout::line_offset_at_x(l, c.x), c.want) << c.x;
  }
}

// Two side-by-side cells with one baseline: one caret line per cell.
struct TwoCells : ::testing::Test {
  Page page;
  void SetUp() override {
    page.cells.push_back(CellRect{10, 72, 200, 100, 160});
    page.cells.push_back(CellRect{20, 200, 400, 100, 160});
    page.runs.push_back(text_run(114.0f, 10, 5, 80.0f));  // cell 1: 80..110
    page.runs.push_back(text_run(114.0f, 20, 5, 210.0f)); // cell 2: 210..240
  }
};

TEST_F(TwoCells, SharedBaselineSplitsIntoOneLinePerCell) {
  const CaretIndex idx = result_of({page}).caret_index();
  ASSERT_EQ(idx.lines.size(), 2u);
  EXPECT_EQ(idx.lines[0].start, 10u);
  EXPECT_EQ(idx.lines[0].end, 15u);
  EXPECT_EQ(idx.lines[1].start, 20u);
  EXPECT_EQ(idx.lines[1].end, 25u);
  EXPECT_TRUE(idx.lines[0].in_cell);
  EXPECT_TRUE(idx.lines[1].in_cell);
  ASSERT_EQ(idx.cells.size(), 2u);
  EXPECT_EQ(idx.line_column(idx.lines[0]), (layout::XSpan{72, 200}));
  EXPECT_EQ(idx.line_column(idx.lines[1]), (layout::XSpan{200, 400}));
  EXPECT_EQ(idx.cell_bounds_at(0, 300, 150), (layout::XSpan{200, 400}));
  EXPECT_FALSE(idx.cell_bounds_at(0, 300, 170).has_value());
  EXPECT_FALSE(idx.cell_bounds_at(1, 300, 150).has_value());
}

// A line of a cell whose text starts with a space, the cell's content
// starting on its left edge, which it shares with the cell before: the
// space (a lead) is the line's, not the neighbour's. Enter before a space in
// any column but the first made such a line; its first caret place was on
// no line, and the caret was drawn on the line before.
TEST_F(TwoCells, ALeadOnTheSharedEdgeIsTheLineOfItsOwnCell) {
  page.runs.back() = text_run(114.0f, 20, 5, 203.0f);
  page.leads.push_back(layout::LineLead{19, 114.0f, 200.0f});
  const CaretIndex idx = result_of({page}).caret_index();
  ASSERT_EQ(idx.lines.size(), 2u);
  EXPECT_EQ(idx.lines[0].start, 10u);
  EXPECT_TRUE(idx.lines[0].leads.empty());
  EXPECT_EQ(idx.lines[1].start, 19u);
  ASSERT_EQ(idx.lines[1].leads.size(), 1u);
  const layout::CaretLine* line = idx.line_of(19);
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line, &idx.lines[1]);
  const auto caret = idx.caret(19);
  ASSERT_TRUE(caret.has_value());
  EXPECT_FLOAT_EQ(caret->x, 200.0f);
}

// A page number no page has, the largest size value too, finds nothing
// (it once wrapped round to page 0's range and read past the page table).
TEST_F(TwoCells, PageBeyondTheLastFindsNothing) {
  const CaretIndex idx = result_of({page}).caret_index();
  constexpr std::size_t kMax = std::numeric_limits<std::size_t>::max();
  for (std::size_t p : {std::size_t{1}, kMax - 1, kMax}) {
    EXPECT_EQ(idx.hit_test(p, 90, 110), 0u) << p;
    EXPECT_FALSE(idx.cell_bounds_at(p, 90, 110).has_value()) << p;
  }
  for (const LayoutResult& r : {result_of({}), result_of({Page{}})}) {
    const CaretIndex empty = r.caret_index();
    EXPECT_EQ(empty.hit_test(kMax, 1, 1), 0u);
    EXPECT_FALSE(empty.cell_bounds_at(kMax, 1, 1).has_value());
  }
}

TEST_F(TwoCells, HitTestInsideCells) {
  const CaretIndex idx = result_of({page}).caret_index();
  struct Case {
    float x, y;
    std::size_t want;
  };
  for (const Case c : std::vector<Case>{
           {81, 110, 10},  // on the first glyph of cell 1
           {190, 110, 15}, // right of cell 1's text: its end, not cell 2's start
           {201, 150, 20}, // cell 2, below its line: nearest place in that line
           {300, 110, 25},
       }) {
    EXPECT_EQ(idx.hit_test(0, c.x, c.y), c.want) << c.x << "," << c.y;
  }
  // A cell without lines answers with its own offset.
  page.cells.push_back(CellRect{30, 72, 200, 160, 220});
  const CaretIndex idx2 = result_of({page}).caret_index();
  EXPECT_EQ(idx2.hit_test(0, 100, 200), 30u);
}

// A wrapped line in a cell has an anchor at its end, whose layout box starts
// a little higher than the glyph line's: it takes its line's box and comes
// right before it. A neighbour cell's line may touch this cell's edge.
// Clicks on the text must land in the text.
TEST_F(TwoCells, HitTestPrefersTheLineUnderTheClick) {
  page.anchors.push_back(layout::CaretAnchor{16, 112, 112, 102, 16, 114}); // end of cell 1's line
  page.runs.push_back(text_run(114.0f, 30, 3, 182.0f)); // reaches 200, cell 2's edge
  const CaretIndex idx = result_of({page}).caret_index();
  ASSERT_EQ(idx.lines.size(), 3u);
  EXPECT_EQ(idx.lines[0].start, 16u); // the anchor, right before its glyph line
  EXPECT_TRUE(idx.lines[0].stops.empty());
  EXPECT_EQ(idx.lines[0].top, idx.lines[1].top);
  EXPECT_EQ(idx.lines[0].height, idx.lines[1].height);
  EXPECT_EQ(idx.hit_test(0, 87.0f, 110.0f), 11u);
  EXPECT_EQ(idx.hit_test(0, 198.0f, 110.0f), 33u); // end of the longer line
  EXPECT_EQ(idx.hit_test(0, 223.0f, 110.0f), 22u);
  // Leading tabs of a line in cell 2 and cell 1's anchor overhanging into it.
  Page p;
  p.cells = page.cells;
  p.runs.push_back(text_run(114.0f, 40, 2, 300.0f));
  p.leads.push_back(layout::LineLead{38, 114.0f, 210.0f});
  p.anchors.push_back(layout::CaretAnchor{37, 230, 230, 102, 16, 114});
  const CaretIndex idx2 = result_of({p}).caret_index();
  EXPECT_EQ(idx2.hit_test(0, 255.0f, 110.0f), 39u); // the second tab's caret place
}

TEST_F(TwoCells, SelectionAcrossCellsHighlightsWholeCells) {
  const CaretIndex idx = result_of({page}).caret_index();
  // From the start of cell 1 into cell 2: both cell offsets are hit.
  const std::vector<OffsetRange> across = {{22, 10}};
  const auto rects = idx.selection_rects_cells(across, false);
  ASSERT_EQ(rects.size(), 2u);
  EXPECT_EQ(rects[0], (SelectionRect{0, 72, 100, 128, 60}));
  EXPECT_EQ(rects[1], (SelectionRect{0, 200, 100, 200, 60}));
  // From inside cell 1 only cell 2's offset is hit: one cell is not enough.
  const std::vector<OffsetRange> partial = {{12, 22}};
  EXPECT_EQ(idx.selection_rects_cells(partial, false), idx.selection_rects(12, 22));
  EXPECT_EQ(idx.selection_rects_cells(partial, false).size(), 2u);
  // Text outside the hit cells keeps its line rectangles.
  page.runs.push_back(text_run(300.0f, 40, 5, 80.0f));
  const CaretIndex idx3 = result_of({page}).caret_index();
  const std::vector<OffsetRange> beyond = {{10, 42}};
  const auto mixed = idx3.selection_rects_cells(beyond, false);
  ASSERT_EQ(mixed.size(), 3u);
  EXPECT_EQ(mixed[0], (SelectionRect{0, 80, 300 - 8.3f, 12, 10.5f}));
  EXPECT_EQ(mixed[1].x, 72.0f);
  EXPECT_EQ(mixed[2].x, 200.0f);

  // Inside one cell: line by line, unless whole cells are asked for.
  const std::vector<OffsetRange> inside = {{13, 11}};
  const auto plain = idx.selection_rects_cells(inside, false);
  ASSERT_EQ(plain.size(), 1u);
  EXPECT_EQ(plain[0].x, 86.0f);
  EXPECT_EQ(plain[0].w, 12.0f);
  // No cell offset lies in [11, 13]: still line by line.
  EXPECT_EQ(idx.selection_rects_cells(inside, true), plain);
  const std::vector<OffsetRange> at_cell = {{10, 13}};
  const auto whole = idx.selection_rects_cells(at_cell, true);
  ASSERT_EQ(whole.size(), 1u);
  EXPECT_EQ(whole[0], (SelectionRect{0, 72, 100, 128, 60}));
  EXPECT_EQ(idx.selection_rects_cells(at_cell, false).size(), 1u);
  EXPECT_EQ(idx.selection_rects_cells(at_cell, false)[0].w, 18.0f);
  // Empty ranges are dropped unless whole cells are asked for.
  const std::vector<OffsetRange> caret_only = {{10, 10}};
  EXPECT_TRUE(idx.selection_rects_cells(caret_only, false).empty());
  EXPECT_EQ(idx.selection_rects_cells(caret_only, true).size(), 1u);
}

// Column-aware vertical moves in a two-column table.
//   cell L [72,200]  x [100,170]: lines L1 (top ~105.7) and L2 (top ~145.7)
//   cell R [200,400] x [100,130]: line R1 (top ~105.7)
//   cell R2 [200,400] x [130,170]: line R2 (top ~135.7)
struct Columns : ::testing::Test {
  Page page;
  void SetUp() override {
    page.cells.push_back(CellRect{10, 72, 200, 100, 170});
    page.cells.push_back(CellRect{20, 200, 400, 100, 130});
    page.cells.push_back(CellRect{30, 200, 400, 130, 170});
    page.runs.push_back(text_run(114.0f, 10, 5, 80.0f));  // L1
    page.runs.push_back(text_run(154.0f, 15, 5, 80.0f));  // L2
    page.runs.push_back(text_run(114.0f, 20, 5, 210.0f)); // R1
    page.runs.push_back(text_run(144.0f, 30, 5, 210.0f)); // R2
  }
};

TEST_F(Columns, MovesStayInTheColumn) {
  const CaretIndex idx = result_of({page}).caret_index();
  // From L1 down: L2, although R2 lies nearer below.
  EXPECT_EQ(idx.vertical_move(11, true, 86.0f), 11u + 5u);
  // From R1 down: R2.
  EXPECT_EQ(idx.vertical_move(21, true, 216.0f), 31u);
  // Up again.
  EXPECT_EQ(idx.vertical_move(16, false, 86.0f), 11u);
  EXPECT_EQ(idx.vertical_move(31, false, 216.0f), 21u);
  // Nothing below the last lines of the page, nothing above the first.
  EXPECT_EQ(idx.vertical_move(17, true, 90.0f), 17u);
  EXPECT_EQ(idx.vertical_move(12, false, 90.0f), 12u);
}

TEST_F(Columns, MoveFallsBackToAnyLineWhenTheColumnEnds) {
  // Without L2 nothing lies below L1 in its column: the nearest line below
  // regardless of columns.
  page.runs.erase(page.runs.begin() + 1);
  const CaretIndex idx = result_of({page}).caret_index();
  EXPECT_EQ(idx.vertical_move(11, true, 86.0f), 30u);
}

TEST(CaretIndex, VerticalMoveAcrossPagesAndBands) {
  Page p;
  p.runs.push_back(text_run(100.0f, 0, 5, 10.0f));
  p.runs.push_back(text_run(120.0f, 5, 5, 10.0f));
  Page q;
  q.runs.push_back(text_run(100.0f, 10, 5, 10.0f));
  q.anchors.push_back(layout::CaretAnchor{15, 10, 10, 108, 12, 117});
  const CaretIndex idx = result_of({p, q}).caret_index();
  EXPECT_EQ(idx.vertical_move(2, true, 22.0f), 7u);
  EXPECT_EQ(idx.vertical_move(7, true, 22.0f), 12u);  // onto the next page
  EXPECT_EQ(idx.vertical_move(12, false, 22.0f), 7u); // back up
  EXPECT_EQ(idx.vertical_move(12, true, 22.0f), 15u); // the anchor below
  EXPECT_EQ(idx.vertical_move(15, true, 22.0f), 15u); // nothing further
  // A line too thin for its own row band is still where the caret goes.
  Page r;
  r.runs.push_back(text_run(100.0f, 0, 5, 10.0f));
  r.anchors.push_back(layout::CaretAnchor{9, 40, 40, 130, 0, 130});
  EXPECT_EQ(result_of({r}).caret_index().vertical_move(2, true, 22.0f), 9u);
  // The remembered x decides, not the current caret.
  EXPECT_EQ(idx.vertical_move(0, true, 1000.0f), 10u);
}

TEST(CaretIndex, HitTestOutsideTables) {
  Page p;
  // Line A right, line B left, nearly on the same height; line C far below.
  p.runs.push_back(text_run(111.0f, 0, 5, 300.0f));
  p.runs.push_back(text_run(111.3f, 10, 5, 72.0f));
  p.runs.push_back(text_run(200.0f, 20, 5, 60.0f));
  const CaretIndex idx = result_of({p}).caret_index();
  // Left of B's text, inside both boxes: B is closer horizontally.
  EXPECT_EQ(idx.hit_test(0, 60.0f, 105.0f), 10u);
  // Right of A: A's end.
  EXPECT_EQ(idx.hit_test(0, 500.0f, 105.0f), 5u);
  // Below everything: the last line.
  EXPECT_EQ(idx.hit_test(0, 62.0f, 400.0f), 20u);
  // No line on that page.
  EXPECT_EQ(idx.hit_test(3, 62.0f, 100.0f), 0u);
  // Lines in cells are ignored outside tables while the page has others.
  p.cells.push_back(CellRect{40, 50, 100, 180, 220});
  const CaretIndex idx2 = result_of({p}).caret_index();
  EXPECT_EQ(idx2.hit_test(0, 62.0f, 230.0f), 10u);
}

TEST(CaretIndex, SelectionRectsLineByLine) {
  Page p;
  p.runs.push_back(text_run(100.0f, 0, 5, 10.0f));
  p.runs.push_back(text_run(120.0f, 5, 5, 10.0f));
  p.anchors.push_back(layout::CaretAnchor{10, 40, 40, 110, 12, 119});
  const CaretIndex idx = result_of({p}).caret_index();
  const auto rects = idx.selection_rects(8, 2);
  ASSERT_EQ(rects.size(), 2u);
  EXPECT_FLOAT_EQ(rects[0].x, 22.0f);
  EXPECT_FLOAT_EQ(rects[0].w, 18.0f);
  EXPECT_FLOAT_EQ(rects[1].x, 10.0f);
  EXPECT_FLOAT_EQ(rects[1].w, 18.0f);
  EXPECT_TRUE(idx.selection_rects(3, 3).empty());
  // The anchor line alone gives nothing.
  EXPECT_TRUE(idx.selection_rects(10, 11).empty());
}

TEST(CaretIndex, LinesSortByPageThenTop) {
  Page p;
  p.runs.push_back(text_run(200.0f, 5, 2, 10.0f));
  p.runs.push_back(text_run(100.0f, 0, 2, 10.0f));
  p.anchors.push_back(layout::CaretAnchor{9, 0, 0, 150, 10, 160});
  Page q;
  q.runs.push_back(text_run(50.0f, 20, 2, 10.0f));
  const CaretIndex idx = result_of({p, q}).caret_index();
  ASSERT_EQ(idx.lines.size(), 4u);
  EXPECT_EQ(idx.lines[0].start, 0u);
  EXPECT_EQ(idx.lines[1].start, 9u);
  EXPECT_EQ(idx.lines[2].start, 5u);
  EXPECT_EQ(idx.lines[3].start, 20u);
  EXPECT_EQ(idx.lines[3].page, 1u);
}

// Damaged coordinates must not break sorting or searching.
TEST(CaretIndex, NaNCoordinatesSortLastAndNeverWin) {
  Page p;
  std::vector<G> gs;
  for (std::size_t i = 0; i < 40; ++i) {
    const float x = i % 3 == 0 ? kNaN : 200.0f - static_cast<float>(i);
    gs.push_back(G{x, 1.0f, i});
  }
  p.runs.push_back(run_of(100.0f, 10.0f, gs));
  for (int i = 0; i < 40; ++i) {
    p.runs.push_back(text_run(i % 2 ? kNaN : 300.0f + static_cast<float>(i), 100 + i, 1, 10.0f));
  }
  const CaretIndex idx = result_of({p}).caret_index();
  ASSERT_FALSE(idx.lines.empty());
  const CaretLine& first = idx.lines[0];
  float prev = -1e9f;
  bool seen_nan = false;
  for (const auto& s : first.stops) {
    if (std::isnan(s.x)) {
      seen_nan = true;
      continue;
    }
    EXPECT_FALSE(seen_nan) << "number after NaN";
    EXPECT_LE(prev, s.x);
    prev = s.x;
  }
  prev = -1e9f;
  seen_nan = false;
  for (const CaretLine& l : idx.lines) {
    if (std::isnan(l.top)) {
      seen_nan = true;
      continue;
    }
    EXPECT_FALSE(seen_nan) << "number after NaN";
    EXPECT_LE(prev, l.top);
    prev = l.top;
  }
  // Queries answer with offsets of the index and do not trap.
  EXPECT_LT(idx.hit_test(0, 150.0f, 95.0f), 200u);
  EXPECT_LT(idx.hit_test(0, kNaN, kNaN), 200u);
  EXPECT_LT(idx.vertical_move(120, true, kNaN), 200u);
  EXPECT_LT(idx.vertical_move(2, false, 150.0f), 200u);
  EXPECT_TRUE(idx.caret(5).has_value());
}

// Every glyph offset of a plain line maps back to itself through the hit
// test at its caret place, and selections of neighbours never overlap.
TEST(CaretIndex, HitTestInvertsCaretOnPlainLines) {
  Page p;
  for (std::size_t line = 0; line < 4; ++line) {
    p.runs.push_back(text_run(100.0f + 20.0f * static_cast<float>(line), line * 10, 10, 72.0f,
                              5.0f + static_cast<float>(line)));
  }
  const CaretIndex idx = result_of({p}).caret_index();
  for (std::size_t off = 0; off < 40; ++off) {
    const auto c = idx.caret(off);
    ASSERT_TRUE(c);
    EXPECT_EQ(idx.hit_test(c->page, c->x, c->top + c->height / 2), off) << off;
  }
}

// ---- Properties over documents laid out by the engine ----

struct Laid {
  LayoutResult result;
  CaretIndex index;
  std::size_t text_length = 0;
};

Laid lay_out(uint64_t seed, std::size_t blocks) {
  static layout_test::TestFonts fonts;
  const udf_model::Document doc = layout_test::generated_document(seed, blocks);
  layout::LayoutOptions options;
  options.verification_footer = false;
  Laid l;
  l.result = layout::layout_document_with(doc, fonts, options);
  l.index = l.result.caret_index();
  l.text_length = base::decode_utf8_lossy(doc.text).size();
  return l;
}

// The line the index puts an offset's caret on.
const CaretLine* line_holding(const CaretIndex& idx, std::size_t offset) {
  return idx.line_of(offset);
}

// The offsets a click can produce on a line.
bool is_caret_place(const CaretLine& l, std::size_t offset) {
  if (offset == l.end) {
    return true;
  }
  for (const auto& s : l.stops) {
    if (s.offset == offset || s.offset + 1 == offset) {
      return true;
    }
  }
  for (const auto& ls : layout::lead_stops(l)) {
    if (ls.offset == offset) {
      return true;
    }
  }
  return false;
}

// A caret place exactly on a vertical cell edge.
bool on_cell_edge(const CaretIndex& idx, std::size_t page, float x) {
  for (const auto& c : idx.cells) {
    if (c.page == page && (std::fabs(c.rect.x0 - x) < 1e-3f || std::fabs(c.rect.x1 - x) < 1e-3f)) {
      return true;
    }
  }
  return false;
}

// A caret place drawn inside a cell whose content begins after the offset,
// or outside every cell for a line in a table: text or a wrapped line's end
// overhanging its cell into the next one or past the table.
bool overhangs_cell(const CaretIndex& idx, const CaretLine& line, std::size_t offset,
                    const layout::CaretRect& c) {
  const float y = c.top + c.height / 2;
  for (const auto& cell : idx.cells) {
    if (cell.page == c.page && c.x >= cell.rect.x0 && c.x <= cell.rect.x1 && y >= cell.rect.y0 &&
        y <= cell.rect.y1) {
      return cell.rect.offset > offset;
    }
  }
  return line.in_cell;
}

constexpr uint64_t kSeeds = 12;

TEST(CaretProperties, HitTestAtTheCaretGivesTheOffsetBack) {
  for (uint64_t seed = 1; seed <= kSeeds; ++seed) {
    const Laid l = lay_out(seed, 30);
    ASSERT_FALSE(l.index.lines.empty()) << seed;
    std::size_t checked = 0;
    for (std::size_t off = 0; off <= l.text_length; ++off) {
      const CaretLine* line = line_holding(l.index, off);
      if (!line || !is_caret_place(*line, off)) {
        continue;
      }
      const auto c = l.index.caret(off);
      ASSERT_TRUE(c);
      if (on_cell_edge(l.index, c->page, c->x)) {
        continue; // the first of the two cells sharing that edge takes the click
      }
      if (overhangs_cell(l.index, *line, off, *c)) {
        continue; // text overhanging its cell: the point lies in another cell
      }
      const std::size_t back = l.index.hit_test(c->page, c->x, c->top + c->height / 2);
      ++checked;
      if (back == off) {
        continue;
      }
      // A tie: another offset with the very same caret place.
      const auto cb = l.index.caret(back);
      ASSERT_TRUE(cb);
      EXPECT_EQ(cb->page, c->page) << "seed " << seed << " offset " << off << " -> " << back;
      EXPECT_NEAR(cb->x, c->x, 1e-3) << "seed " << seed << " offset " << off << " -> " << back;
      EXPECT_NEAR(cb->baseline, c->baseline, 1e-3)
          << "seed " << seed << " offset " << off << " -> " << back;
    }
    EXPECT_GT(checked, l.text_length / 2) << seed;
  }
}

TEST(CaretProperties, VerticalMovesLandOnALineInTheDirection) {
  for (uint64_t seed = 1; seed <= kSeeds; ++seed) {
    const Laid l = lay_out(seed, 30);
    for (std::size_t off = 0; off <= l.text_length; off += 3) {
      const CaretLine* cur = line_holding(l.index, off);
      const auto c = l.index.caret(off);
      if (!cur || !c) {
        continue;
      }
      for (const bool down : {true, false}) {
        const std::size_t to = l.index.vertical_move(off, down, c->x);
        bool any_in_direction = false;
        bool landed = false;
        for (const CaretLine& line : l.index.lines) {
          const bool in_dir = down ? (line.page > cur->page ||
                                      (line.page == cur->page && line.top > cur->top + 0.5f))
                                   : (line.page < cur->page ||
                                      (line.page == cur->page && line.top < cur->top - 0.5f));
          any_in_direction = any_in_direction || in_dir;
          if (in_dir && line.start <= to && to <= line.end) {
            landed = true;
            // The caret x stays within the bounds of the line it lands on.
            const float x = layout::line_caret_x(line, to);
            float lo = std::fmin(line.x0, line.x1);
            float hi = std::fmax(line.x0, line.x1);
            for (const auto& s : line.stops) {
              lo = std::fmin(lo, s.x);
              hi = std::fmax(hi, s.x_end);
            }
            for (const auto& ld : line.leads) {
              lo = std::fmin(lo, ld.x);
            }
            EXPECT_GE(x, lo - 1e-3f) << seed << " " << off;
            EXPECT_LE(x, hi + 1e-3f) << seed << " " << off;
          }
        }
        if (any_in_direction) {
          EXPECT_TRUE(landed) << "seed " << seed << " offset " << off << " down " << down;
        } else {
          EXPECT_EQ(to, off);
        }
        // In a table column, a move stays in the column while a line of the
        // column lies in that direction.
        if (const auto col = l.index.line_column(*cur); col && landed) {
          bool column_has_line = false;
          const float tx = col->x1 - col->x0 > 2.0f
                               ? std::fmin(std::fmax(c->x, col->x0 + 1), col->x1 - 1)
                               : c->x;
          for (std::size_t li = 0; li < l.index.lines.size(); ++li) {
            // The anchor at a soft wrap is no caret place (its offset starts
            // the next line).
            if (l.index.lookup.dead[li]) {
              continue;
            }
            const CaretLine& line = l.index.lines[li];
            const bool in_dir = down ? (line.page > cur->page ||
                                        (line.page == cur->page && line.top > cur->top + 0.5f))
                                     : (line.page < cur->page ||
                                        (line.page == cur->page && line.top < cur->top - 0.5f));
            const auto lc = l.index.line_column(line);
            if (in_dir && (!lc || (tx >= lc->x0 && tx <= lc->x1))) {
              column_has_line = true;
            }
          }
          if (column_has_line) {
            const CaretLine* dest = nullptr;
            for (const CaretLine& line : l.index.lines) {
              const bool in_dir = down ? (line.page > cur->page ||
                                          (line.page == cur->page && line.top > cur->top + 0.5f))
                                       : (line.page < cur->page ||
                                          (line.page == cur->page && line.top < cur->top - 0.5f));
              const auto lc = l.index.line_column(line);
              if (in_dir && line.start <= to && to <= line.end &&
                  (!lc || (tx >= lc->x0 && tx <= lc->x1))) {
                dest = &line;
              }
            }
            EXPECT_NE(dest, nullptr) << "left the column: seed " << seed << " offset " << off;
          }
        }
      }
    }
  }
}

TEST(CaretProperties, SelectionRectsLieInTheirLinesAndAddUp) {
  for (uint64_t seed = 1; seed <= kSeeds; ++seed) {
    const Laid l = lay_out(seed, 30);
    layout_test::DocRandom rnd(seed);
    for (int trial = 0; trial < 60; ++trial) {
      const std::size_t a = rnd.below(l.text_length + 1);
      const std::size_t b = rnd.below(l.text_length + 1);
      const std::size_t mid = std::min(a, b) + rnd.below(std::max(a, b) - std::min(a, b) + 1);
      const auto whole = l.index.selection_rects(a, b);
      // Inside the line box of a line that overlaps the range.
      std::size_t expected = 0;
      for (const CaretLine& line : l.index.lines) {
        expected += std::max(line.start, std::min(a, b)) < std::min(line.end, std::max(a, b));
      }
      ASSERT_EQ(whole.size(), expected);
      std::size_t k = 0;
      for (const CaretLine& line : l.index.lines) {
        if (!(std::max(line.start, std::min(a, b)) < std::min(line.end, std::max(a, b)))) {
          continue;
        }
        const SelectionRect& r = whole[k++];
        EXPECT_EQ(r.page, line.page);
        EXPECT_EQ(r.y, line.top);
        EXPECT_EQ(r.h, line.height);
        EXPECT_GE(r.w, 0.0f);
        float lo = line.x0;
        float hi = line.x0;
        for (const auto& s : line.stops) {
          lo = std::fmin(lo, s.x);
          hi = std::fmax(hi, s.x_end);
        }
        for (const auto& ld : line.leads) {
          lo = std::fmin(lo, ld.x);
        }
        EXPECT_GE(r.x, lo - 1e-3f);
        EXPECT_LE(r.x + r.w, hi + 1e-3f);
      }
      // No two rectangles of lines outside tables overlap (beyond the
      // rounding of the line-box factors against font metrics). (Lines of cells
      // side by side on one baseline share the row's largest size, so a
      // small-text cell's box can reach into its line above.)
      std::vector<bool> in_cell;
      for (const CaretLine& line : l.index.lines) {
        if (std::max(line.start, std::min(a, b)) < std::min(line.end, std::max(a, b))) {
          in_cell.push_back(line.in_cell);
        }
      }
      for (std::size_t i = 0; i < whole.size(); ++i) {
        for (std::size_t j = i + 1; j < whole.size(); ++j) {
          if (in_cell[i] || in_cell[j]) {
            continue;
          }
          const SelectionRect& p = whole[i];
          const SelectionRect& q = whole[j];
          const float ox = std::fmin(p.x + p.w, q.x + q.w) - std::fmax(p.x, q.x);
          const float oy = std::fmin(p.y + p.h, q.y + q.h) - std::fmax(p.y, q.y);
          EXPECT_FALSE(p.page == q.page && ox > 0.01f && oy > 0.25f)
              << "seed " << seed << " rects " << i << " and " << j << ": "
              << ::testing::PrintToString(p) << " " << ::testing::PrintToString(q);
        }
      }
      // Splitting the selection splits the highlighted width, line by line.
      float w_whole = 0;
      float w_parts = 0;
      for (const auto& r : whole) {
        w_whole += r.w;
      }
      for (const auto& r : l.index.selection_rects(a, mid)) {
        w_parts += r.w;
      }
      for (const auto& r : l.index.selection_rects(mid, b)) {
        w_parts += r.w;
      }
      EXPECT_NEAR(w_whole, w_parts, 0.01f * static_cast<float>(whole.size() + 1))
          << "seed " << seed << " " << a << ".." << mid << ".." << b;
    }
  }
}

} // namespace

namespace {

// Long paragraphs that wrap: plain, justified, in attribute lists (bullet
// and numbers), a typed list item, and in table cells.
udf_model::Document wrapped_document() {
  udf_model::Document doc = udf_model::Document::blank();
  doc.elements.clear();
  const std::string long_text =
      "Mahkeme dava dosyasını inceledi ve davacı tarafından sunulan dilekçe üzerine hüküm "
      "kurulmuştur bu karar gerekçeli olarak yazılmıştır ve taraflara tebliğ edilecektir "
      "İstanbul ğüşıöç ile";
  std::size_t at = 0;
  const auto paragraph = [&](const std::string& text) {
    udf_model::Paragraph p;
    udf_model::Run r;
    r.start = at;
    r.length = base::utf8_char_count(text) + 1;
    doc.text += text + "\n";
    at += r.length;
    p.inlines.push_back(udf_model::Inline{r});
    return p;
  };
  doc.elements.push_back(udf_model::Element{paragraph(long_text)});
  udf_model::Paragraph justified = paragraph(long_text);
  justified.style.alignment = 3;
  doc.elements.push_back(udf_model::Element{justified});
  udf_model::Paragraph bullet = paragraph(long_text);
  bullet.style.bulleted = true;
  bullet.style.left_indent = 18;
  bullet.style.hanging = 18;
  doc.elements.push_back(udf_model::Element{bullet});
  udf_model::Paragraph numbered = paragraph(long_text);
  numbered.style.numbered = true;
  numbered.style.left_indent = 18;
  numbered.style.hanging = 18;
  doc.elements.push_back(udf_model::Element{numbered});
  doc.elements.push_back(udf_model::Element{paragraph("1.\t" + long_text)});
  udf_model::Table table;
  table.column_count = 2;
  udf_model::TableRow row;
  for (int c = 0; c < 2; ++c) {
    udf_model::TableCell cell;
    cell.elements.push_back(udf_model::Element{paragraph(long_text)});
    row.cells.push_back(std::move(cell));
  }
  table.rows.push_back(std::move(row));
  doc.elements.push_back(udf_model::Element{table});
  doc.elements.push_back(udf_model::Element{paragraph("Son")});
  return doc;
}

// Where the caret is drawn moves down with Down and up with Up whenever a
// line lies in that direction, and the start of every glyph line is drawn on
// that line (not at the end of the line above it, where its soft wrap is).
void expect_moves_leave_the_row(const Laid& l, const std::string& what) {
  const CaretIndex& idx = l.index;
  for (const CaretLine& line : idx.lines) {
    // A line starting where a glyph line before it ends (a word broken
    // between two letters) leaves that offset to the first line.
    const bool shared = std::any_of(idx.lines.begin(), idx.lines.end(), [&](const CaretLine& o) {
      return !o.stops.empty() && &o != &line && o.end == line.start;
    });
    if (line.stops.empty() || shared) {
      continue;
    }
    const auto c = idx.caret(line.start);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->page, line.page) << what << " line start " << line.start;
    EXPECT_NEAR(c->baseline, line.baseline, 0.01f) << what << " line start " << line.start;
  }
  for (std::size_t off = 0; off <= l.text_length; ++off) {
    const auto c = idx.caret(off);
    if (!c) {
      continue;
    }
    for (const bool down : {true, false}) {
      bool any = false;
      for (const CaretLine& line : idx.lines) {
        any = any ||
              (down ? line.page > c->page || (line.page == c->page && line.top > c->top + c->height)
                    : line.page < c->page ||
                          (line.page == c->page && line.top + line.height < c->top));
      }
      if (!any) {
        continue;
      }
      const auto to = idx.caret(idx.vertical_move(off, down, c->x));
      ASSERT_TRUE(to);
      // Rows are told apart by their tops, as the moves do.
      const bool moved =
          down ? to->page > c->page || (to->page == c->page && to->top > c->top + 0.5f)
               : to->page < c->page || (to->page == c->page && to->top < c->top - 0.5f);
      EXPECT_TRUE(moved) << what << " offset " << off << (down ? " down" : " up") << " stays at "
                         << c->top << " (now " << to->top << ")";
    }
  }
}

TEST(CaretProperties, UpAndDownAtEverySoftWrap) {
  static layout_test::TestFonts fonts;
  layout::LayoutOptions options;
  options.verification_footer = false;
  const udf_model::Document doc = wrapped_document();
  Laid l;
  l.result = layout::layout_document_with(doc, fonts, options);
  l.index = l.result.caret_index();
  l.text_length = base::decode_utf8_lossy(doc.text).size();
  expect_moves_leave_the_row(l, "wrapped");
  for (uint64_t seed = 1; seed <= 4; ++seed) {
    expect_moves_leave_the_row(lay_out(seed, 30), "seed " + std::to_string(seed));
  }
}

} // namespace

namespace {

// Pages with many cells (nested, overlapping, crossed and NaN ones among
// them), so that the index takes its tree-based lookups: every line's
// stored column equals line_column's plain scan, every in_cell flag a plain
// containment test, and every stop lies in its line's cell.
TEST(CaretIndex, ManyCellsAgreeWithPlainScans) {
  layout_test::DocRandom rnd(77);
  for (int trial = 0; trial < 4; ++trial) {
    Page p;
    // Few cells are scanned, many go into the trees.
    const std::size_t n = trial < 2 ? 40 + rnd.below(200) : 300 + rnd.below(400);
    for (std::size_t i = 0; i < n; ++i) {
      const float x0 = static_cast<float>(rnd.below(500));
      const float y0 = static_cast<float>(rnd.below(700));
      const float w =
          rnd.chance(10) ? -0.3f : static_cast<float>(1 + rnd.below(rnd.chance(10) ? 400 : 40));
      const float h = static_cast<float>(1 + rnd.below(rnd.chance(10) ? 300 : 20));
      CellRect c{i, x0, x0 + w, y0, y0 + h};
      if (rnd.chance(2)) {
        c.x1 = kNaN;
      }
      p.cells.push_back(c);
    }
    std::size_t offset = 0;
    for (int line = 0; line < 200; ++line) {
      const float baseline = static_cast<float>(rnd.below(700)) + 0.25f;
      const std::size_t count = 1 + rnd.below(30);
      p.runs.push_back(text_run(baseline, offset, count, static_cast<float>(rnd.below(400)),
                                static_cast<float>(1 + rnd.below(9))));
      offset += count + 1;
      if (rnd.chance(30)) {
        const float x = static_cast<float>(rnd.below(500));
        p.anchors.push_back(layout::CaretAnchor{offset - 1, x, x, baseline - 8, 10, baseline});
      }
    }
    const CaretIndex idx = result_of({p}).caret_index();
    ASSERT_EQ(idx.lookup.columns.size(), idx.lines.size());
    const auto holds = [&](float x, float y) {
      for (const CellRect& c : p.cells) {
        if (x >= c.x0 - 0.5f && x <= c.x1 + 0.5f && y >= c.y0 - 0.5f && y <= c.y1 + 0.5f) {
          return true;
        }
      }
      return false;
    };
    for (std::size_t i = 0; i < idx.lines.size(); ++i) {
      const CaretLine& line = idx.lines[i];
      EXPECT_EQ(idx.lookup.columns[i], idx.line_column(line)) << trial << " line " << i;
      float lo = line.x0;
      float hi = line.x1;
      if (!line.stops.empty()) {
        lo = line.stops.front().x;
        hi = line.stops.back().x_end;
        if (holds((lo + hi) / 2.0f, line.baseline)) {
          EXPECT_TRUE(line.in_cell) << trial << " line " << i;
        }
      } else {
        EXPECT_EQ(line.in_cell, holds((lo + hi) / 2.0f, line.baseline)) << trial << " line " << i;
      }
    }
  }
}

} // namespace

namespace {

// ---- Reuse after a relayout ----

// Pages of lines of the given lengths, offsets running on from page to page:
// each line a lead, its glyphs and the anchor at its end, whose offset starts
// the next line (also across a page break) or ends the text.
LayoutResult lined_pages(const std::vector<std::vector<std::size_t>>& pages) {
  std::vector<Page> out;
  std::size_t o = 0;
  for (const auto& lengths : pages) {
    Page p;
    float baseline = 100.0f;
    for (const std::size_t n : lengths) {
      p.leads.push_back(layout::LineLead{o, baseline, 72.0f});
      p.runs.push_back(text_run(baseline, o + 1, n, 80.0f));
      o += n + 1;
      const float end = 80.0f + 6.0f * static_cast<float>(n);
      p.anchors.push_back(layout::CaretAnchor{o, end, end, baseline - 8.3f, 10.5f, baseline});
      baseline += 20.0f;
    }
    out.push_back(std::move(p));
  }
  return result_of(std::move(out));
}

// The index updated from the previous one after a relayout (old pages at
// their own numbers shifted in place, changed pages spliced in, or pages
// renumbered) is the index built afresh, lookup included, and answers alike.
TEST(CaretIndexReuse, UpdatedIndexEqualsFreshOne) {
  using Origins = std::vector<std::optional<layout::PageOrigin>>;
  const std::size_t back6 = std::size_t{0} - 6;
  struct Case {
    const char* name;
    std::vector<std::vector<std::size_t>> before, after;
    Origins origins;
  };
  const std::vector<std::vector<std::size_t>> three = {{5, 5}, {5, 5}, {5, 5}};
  const Case cases[] = {
      {"a character typed on the middle page",
       three,
       {{5, 5}, {6, 5}, {5, 5}},
       {layout::PageOrigin{0, 0}, std::nullopt, layout::PageOrigin{2, 1}}},
      {"a line more",
       three,
       {{5, 5}, {5, 5, 1}, {5, 5}},
       {layout::PageOrigin{0, 0}, std::nullopt, layout::PageOrigin{2, 2}}},
      {"a line less",
       three,
       {{5, 5}, {5}, {5, 5}},
       {layout::PageOrigin{0, 0}, std::nullopt, layout::PageOrigin{2, back6}}},
      {"the first page changed",
       three,
       {{5, 4}, {5, 5}, {5, 5}},
       {std::nullopt, layout::PageOrigin{1, back6 + 5}, layout::PageOrigin{2, back6 + 5}}},
      {"the last page dropped",
       three,
       {{5, 5}, {5, 5}},
       {layout::PageOrigin{0, 0}, layout::PageOrigin{1, 0}}},
      {"a page added",
       three,
       {{5, 5}, {5, 5}, {5, 5}, {3}},
       {layout::PageOrigin{0, 0}, layout::PageOrigin{1, 0}, layout::PageOrigin{2, 0},
        std::nullopt}},
      {"a page inserted before old ones",
       three,
       {{5, 5}, {4}, {5, 5}, {5, 5}},
       {layout::PageOrigin{0, 0}, std::nullopt, layout::PageOrigin{1, 5},
        layout::PageOrigin{2, 5}}},
      {"nothing kept", three, {{2}, {5, 5, 5}}, {}},
  };
  for (const Case& c : cases) {
    const LayoutResult before = lined_pages(c.before);
    const LayoutResult after = lined_pages(c.after);
    layout::CaretCache cache;
    layout::PageOrigins first;
    first.made = 1;
    CaretIndex previous = layout::caret_index_with(before, cache, first, CaretIndex{});
    layout::PageOrigins origins;
    origins.from = 1;
    origins.made = 2;
    origins.pages = c.origins;
    const CaretIndex got = layout::caret_index_with(after, cache, origins, std::move(previous));
    const CaretIndex want = after.caret_index();

    ASSERT_EQ(got.lines.size(), want.lines.size()) << c.name;
    for (std::size_t i = 0; i < want.lines.size(); ++i) {
      const CaretLine& g = got.lines[i];
      const CaretLine& w = want.lines[i];
      EXPECT_EQ(g.page, w.page) << c.name << " line " << i;
      EXPECT_EQ(g.start, w.start) << c.name << " line " << i;
      EXPECT_EQ(g.end, w.end) << c.name << " line " << i;
      EXPECT_EQ(g.top, w.top) << c.name << " line " << i;
      ASSERT_EQ(g.stops.size(), w.stops.size()) << c.name << " line " << i;
      for (std::size_t k = 0; k < w.stops.size(); ++k) {
        EXPECT_EQ(g.stops[k].offset, w.stops[k].offset) << c.name << " line " << i;
        EXPECT_EQ(g.stops[k].x, w.stops[k].x) << c.name << " line " << i;
      }
      ASSERT_EQ(g.leads.size(), w.leads.size()) << c.name << " line " << i;
      for (std::size_t k = 0; k < w.leads.size(); ++k) {
        EXPECT_EQ(g.leads[k].offset, w.leads[k].offset) << c.name << " line " << i;
      }
    }
    const layout::CaretLookup& p = got.lookup;
    const layout::CaretLookup& q = want.lookup;
    const std::pair<const char*, bool> parts[] = {
        {"bounds", p.bounds == q.bounds},
        {"holders", p.glyph_holder == q.glyph_holder && p.holder == q.holder},
        {"dead", p.dead == q.dead},
        {"by start", p.by_start == q.by_start && p.widest_before == q.widest_before},
        {"columns", p.columns == q.columns},
        {"pages", p.page_lines == q.page_lines && p.page_cells == q.page_cells &&
                      p.page_free == q.page_free && p.page_columns == q.page_columns},
        {"page offsets", p.page_low == q.page_low && p.page_high == q.page_high},
    };
    for (const auto& [part, same] : parts) {
      EXPECT_TRUE(same) << c.name << ": lookup " << part;
    }
    const std::size_t end = want.lines.back().end + 2;
    for (std::size_t o = 0; o <= end; ++o) {
      const auto gc = got.caret(o);
      const auto wc = want.caret(o);
      ASSERT_EQ(gc.has_value(), wc.has_value()) << c.name << " offset " << o;
      EXPECT_EQ(gc->page, wc->page) << c.name << " offset " << o;
      EXPECT_EQ(gc->x, wc->x) << c.name << " offset " << o;
      EXPECT_EQ(gc->top, wc->top) << c.name << " offset " << o;
    }
  }
}

// The stops of a line read at their moved offsets after a shift, also those
// added after it; a new list starts unshifted.
TEST(CaretIndexReuse, StopsMoveWithTheirLine) {
  layout::CaretStops stops = {{10, 1, 2}, {11, 2, 3}};
  stops.shift(5);
  stops.push_back(layout::CaretStop{17, 3, 4});
  stops.shift(std::size_t{0} - 2);
  ASSERT_EQ(stops.size(), 3u);
  std::vector<std::size_t> offsets;
  for (const layout::CaretStop s : stops) {
    offsets.push_back(s.offset);
  }
  EXPECT_EQ(offsets, (std::vector<std::size_t>{13, 14, 15}));
  EXPECT_EQ(stops.back().x_end, 4.0f);
  const std::vector<layout::CaretStop> fresh = {{1, 0, 1}};
  stops.assign(fresh.begin(), fresh.end());
  EXPECT_EQ(stops.front().offset, 1u);
}

// Pieces of an updated index put in place in the old vector itself give what
// gathering them into a new one gives, and both what the pieces name: old
// runs moving right (an Enter), left (a Backspace) or both, old elements
// dropped, fresh runs between and runs fixed up as they are put in place.
// Strings, so that an element read after it was moved from shows empty.
TEST(CaretIndexReuse, PiecesPutInPlaceAsGathered) {
  using layout::caret_internal::Piece;
  struct Layout {
    std::size_t size = 0, before = 0;
    std::vector<Piece> pieces;
    std::size_t fresh = 0;
  };
  const auto old_run = [](std::size_t src, std::size_t dst, std::size_t len, bool fix = false) {
    Piece p{false, src, dst, len};
    p.fix = fix;
    return p;
  };
  const auto fresh_run = [](std::size_t src, std::size_t dst, std::size_t len) {
    return Piece{true, src, dst, len};
  };
  std::vector<Layout> layouts = {
      {10, 2, {fresh_run(0, 2, 3), old_run(3, 5, 7, true)}, 3},
      {10, 2, {old_run(5, 2, 5, true)}, 0},
      {12, 1, {old_run(1, 1, 2), old_run(6, 3, 2), fresh_run(0, 5, 6), old_run(8, 11, 4, true)}, 6},
      {8, 0, {old_run(0, 0, 8, true)}, 0},
      {8, 3, {old_run(4, 3, 1), fresh_run(0, 4, 1), old_run(5, 5, 3)}, 1},
      {6, 6, {fresh_run(0, 6, 2)}, 2},
  };
  // And many drawn at random: each old element after the kept ones taken,
  // dropped, or preceded by fresh ones.
  uint64_t seed = 0x9e3779b97f4a7c15u;
  const auto next = [&](std::size_t n) {
    seed = seed * 6364136223846793005u + 1442695040888963407u;
    return static_cast<std::size_t>((seed >> 33) % n);
  };
  for (int round = 0; round < 300; ++round) {
    Layout l;
    l.size = 1 + next(40);
    l.before = next(l.size + 1);
    std::size_t dst = l.before;
    for (std::size_t src = l.before; src < l.size;) {
      const std::size_t len = 1 + next(std::min<std::size_t>(6, l.size - src));
      switch (next(3)) {
      case 0:
        l.pieces.push_back(old_run(src, dst, len, next(2) == 1));
        dst += len;
        break;
      case 1:
        break; // dropped
      default:
        l.pieces.push_back(fresh_run(l.fresh, dst, len));
        l.fresh += len;
        dst += len;
        continue;
      }
      src += len;
    }
    layouts.push_back(std::move(l));
  }
  const auto fix = [](std::string& s) { s += "'"; };
  for (std::size_t k = 0; k < layouts.size(); ++k) {
    const Layout& l = layouts[k];
    std::vector<std::string> old, fresh;
    for (std::size_t i = 0; i < l.size; ++i) {
      old.push_back("old" + std::to_string(i));
    }
    for (std::size_t i = 0; i < l.fresh; ++i) {
      fresh.push_back("new" + std::to_string(i));
    }
    std::vector<std::string> want(old.begin(), old.begin() + static_cast<std::ptrdiff_t>(l.before));
    for (const Piece& p : l.pieces) {
      ASSERT_EQ(p.dst, want.size()) << "layout " << k;
      for (std::size_t i = 0; i < p.len; ++i) {
        want.push_back((p.fresh ? fresh : old)[p.src + i]);
        if (p.fix) {
          fix(want.back());
        }
      }
    }
    ASSERT_TRUE(layout::caret_internal::in_order(l.pieces)) << "layout " << k;
    std::vector<std::string> in_place = old, fresh_in_place = fresh;
    layout::caret_internal::stitch(in_place, l.pieces, want.size(), fresh_in_place, fix);
    EXPECT_EQ(in_place, want) << "layout " << k;
    std::vector<std::string> apart = old, fresh_apart = fresh;
    EXPECT_EQ(layout::caret_internal::gathered(apart, l.pieces, l.before, want.size(), fresh_apart,
                                               fix),
              want)
        << "layout " << k;
  }
  // Old runs out of their order are told apart.
  EXPECT_FALSE(layout::caret_internal::in_order(
      std::vector<Piece>{old_run(5, 0, 2), fresh_run(0, 2, 1), old_run(2, 3, 2)}));
}

} // namespace
