// The pager: page limits before and after the header's and footer's start
// pages, the fit test at the bottom, and forced breaks that never make blank
// pages; the offsets of closed pages stored relative to their smallest one,
// and each glyph run's relative to the run's own.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "layout/pager.h"

namespace {

using layout::GlyphRun;
using layout::kNoOffset;
using layout::Page;
using layout::Pager;

// A4 with margins 42.52, header body top 60 and footer body bottom 780.
constexpr float kT = 42.52f, kPlainBottom = 841.89f - 42.52f;
constexpr float kBodyTop = 60.0f, kBodyBottom = 780.0f;

Pager plain() {
  return Pager::make(kBodyTop, kBodyBottom, kT, kPlainBottom, 1, 1);
}

float slot(Pager& pager, float height) {
  std::optional<float> none;
  return pager.line_slot(height, none);
}

void put_line(Pager& pager, float height, std::optional<float> space = std::nullopt) {
  pager.line_slot(height, space);
}

TEST(PagerTest, LimitsFollowTheStartPages) {
  struct Case {
    uint32_t header_start, footer_start;
    float y0;
    float top[3], bottom[3]; // pages 1 to 3
  };
  const Case cases[] = {
      {1, 1, kBodyTop, {kBodyTop, kBodyTop, kBodyTop}, {kBodyBottom, kBodyBottom, kBodyBottom}},
      {2, 1, kT, {kT, kBodyTop, kBodyTop}, {kBodyBottom, kBodyBottom, kBodyBottom}},
      {1, 3, kBodyTop, {kBodyTop, kBodyTop, kBodyTop}, {kPlainBottom, kPlainBottom, kBodyBottom}},
      {3, 2, kT, {kT, kT, kBodyTop}, {kPlainBottom, kBodyBottom, kBodyBottom}},
      // A start page at the 32-bit limit: every page is plain, nothing wraps.
      {UINT32_MAX, UINT32_MAX, kT, {kT, kT, kT}, {kPlainBottom, kPlainBottom, kPlainBottom}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.header_start << "/" << c.footer_start);
    const Pager pager =
        Pager::make(kBodyTop, kBodyBottom, kT, kPlainBottom, c.header_start, c.footer_start);
    EXPECT_EQ(pager.y, c.y0);
    for (std::size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(pager.top_of(i), c.top[i]);
      EXPECT_EQ(pager.bottom_of(i), c.bottom[i]);
    }
  }
}

TEST(PagerTest, ForcedBreaksNeverMakeBlankPages) {
  Pager pager = plain();
  pager.break_now(); // first thing of the document
  EXPECT_TRUE(pager.pages.empty());
  put_line(pager, 14);
  pager.break_now();
  pager.break_now(); // two in a row give one new page
  EXPECT_EQ(pager.pages.size(), 1u);
  EXPECT_EQ(pager.y, kBodyTop);
  pager.y = kBodyTop + 0.01f; // within the tolerance: still empty
  pager.break_now();
  EXPECT_EQ(pager.pages.size(), 1u);
  pager.y = kBodyTop + 0.02f;
  pager.break_now();
  EXPECT_EQ(pager.pages.size(), 2u);
  const auto pages = std::move(pager).finish(); // the empty last page is kept
  EXPECT_EQ(pages.size(), 3u);
}

TEST(PagerTest, LineFitsExactlyAtTheBottom) {
  struct Case {
    float extra;
    std::size_t pages;
  };
  for (const Case c : {Case{0.0f, 0}, Case{0.001f, 1}}) {
    Pager pager = plain();
    put_line(pager, 20); // content: y = 80
    const float h = kBodyBottom - pager.y + c.extra;
    const float top = slot(pager, h);
    EXPECT_EQ(pager.pages.size(), c.pages) << c.extra;
    EXPECT_EQ(top, c.pages ? kBodyTop : 80.0f);
  }
}

TEST(PagerTest, SpaceAboveIsKeptAtTheTopOfANewPage) {
  Pager pager = plain();
  put_line(pager, 700); // y = 760
  std::optional<float> space = 20.0f;
  const float top = pager.line_slot(14, space);
  EXPECT_FALSE(space.has_value()); // only the first line carries it
  EXPECT_EQ(pager.pages.size(), 1u);
  EXPECT_EQ(top, kBodyTop + 20.0f);
  EXPECT_EQ(pager.y, kBodyTop + 34.0f);
}

TEST(PagerTest, OverlongLineStaysOnItsEmptyPage) {
  Pager pager = plain();
  const float top = slot(pager, 2000);
  EXPECT_EQ(top, kBodyTop);
  EXPECT_TRUE(pager.pages.empty()); // placed, overhanging the bottom
  put_line(pager, 10);
  EXPECT_EQ(pager.pages.size(), 1u);
  EXPECT_EQ(pager.y, kBodyTop + 10.0f);
}

TEST(PagerTest, HeaderFromPageTwoMovesTheBodyTopAfterTheFirstPage) {
  Pager pager = Pager::make(kBodyTop, kBodyBottom, kT, kPlainBottom, 2, 3);
  EXPECT_EQ(slot(pager, 10), kT);
  pager.break_now();
  EXPECT_EQ(pager.y, kBodyTop);
  // Page 2 still ends at the plain bottom (footer from page 3).
  put_line(pager, kPlainBottom - kBodyTop - 1.0f);
  EXPECT_EQ(pager.pages.size(), 1u);
  put_line(pager, 2.0f);
  EXPECT_EQ(pager.pages.size(), 2u);
}

// A run whose glyphs stand for these offsets (kNoOffset: no character).
GlyphRun run_over(const std::vector<std::size_t>& offsets) {
  GlyphRun run;
  float x = 72;
  for (const std::size_t o : offsets) {
    run.add_glyph(x, 6, o, 1);
    x += 6;
  }
  return run;
}

std::vector<std::size_t> glyph_offsets(const Page& page, const GlyphRun& run) {
  std::vector<std::size_t> out;
  for (const auto& g : run.glyphs) {
    out.push_back(page.glyph_offset(run, g));
  }
  return out;
}

TEST(GlyphRunTest, BaseIsTheSmallestOffsetWhateverTheOrder) {
  struct Case {
    const char* name;
    std::vector<std::size_t> offsets;
    std::size_t base;
  };
  constexpr std::size_t kFar = (std::size_t{1} << 31) + 5; // beyond 31 bits, as a base
  const Case cases[] = {
      {"left to right", {40, 41, 43}, 40},
      {"right to left", {43, 42, 40}, 40},
      {"mixed, none first", {kNoOffset, 12, 10, kNoOffset, 11}, 10},
      {"no character", {kNoOffset, kNoOffset}, kNoOffset},
      {"empty", {}, kNoOffset},
      {"far in the text", {kFar + 2, kFar, kFar + 1}, kFar},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const GlyphRun run = run_over(c.offsets);
    EXPECT_EQ(run.base, c.base);
    ASSERT_EQ(run.glyphs.size(), c.offsets.size());
    for (std::size_t i = 0; i < c.offsets.size(); ++i) {
      EXPECT_EQ(run.stored_offset(run.glyphs[i]), c.offsets[i]) << i;
      EXPECT_EQ(run.glyphs[i].offset == layout::kNoGlyphOffset, c.offsets[i] == kNoOffset) << i;
    }
    GlyphRun copy = run;
    copy.drop_offsets();
    EXPECT_EQ(copy.base, kNoOffset);
    for (const auto& g : copy.glyphs) {
      EXPECT_EQ(copy.stored_offset(g), kNoOffset);
    }
  }
}

TEST(PagerTest, ClosedPageKeepsEveryGlyphOffsetAndMovedPartsArrive) {
  Pager pager = plain();
  Page& page = pager.current;
  page.runs.push_back(run_over({kNoOffset, kNoOffset})); // a list marker
  page.runs.push_back(run_over({205, 204, 206}));
  page.anchors.push_back({207, 0, 0, 0, 0, 0});
  // A line moved here from a page whose base was 1000: stored relative to
  // it, and 1000 + 300 in this layout (an edit added 300 characters).
  const layout::PageCounts from = {0, 2, 0, 0, 0, 1, 0, 0, 0, 0};
  page.runs.push_back(run_over({10, 12}));
  page.runs.push_back(run_over({kNoOffset}));
  page.leads.push_back({11, 0, 0});
  const layout::PageCounts to = {0, 4, 0, 0, 0, 1, 0, 0, 0, 1};
  pager.pending.push_back(Pager::Pending{from, to, 1300, 1310});
  page.runs.push_back(run_over({208, 209}));
  pager.y += 20;
  pager.close_current();
  ASSERT_EQ(pager.pages.size(), 1u);
  const Page& closed = pager.pages[0];
  EXPECT_EQ(closed.base, 204u);
  EXPECT_EQ(pager.lows, std::vector<std::size_t>{204});
  using V = std::vector<std::size_t>;
  EXPECT_EQ(glyph_offsets(closed, closed.runs[0]), (V{kNoOffset, kNoOffset}));
  EXPECT_EQ(glyph_offsets(closed, closed.runs[1]), (V{205, 204, 206}));
  EXPECT_EQ(glyph_offsets(closed, closed.runs[2]), (V{1310, 1312}));
  EXPECT_EQ(glyph_offsets(closed, closed.runs[3]), (V{kNoOffset}));
  EXPECT_EQ(glyph_offsets(closed, closed.runs[4]), (V{208, 209}));
  EXPECT_EQ(closed.offset_of(closed.anchors[0].offset), 207u);
  EXPECT_EQ(closed.offset_of(closed.leads[0].offset), 1311u);
  // Runs without a character keep no base, however the page moves.
  EXPECT_EQ(closed.runs[0].base, kNoOffset);
  EXPECT_EQ(closed.runs[3].base, kNoOffset);
}

TEST(PagerTest, ShiftsMoveRunsModuloTheWordAndLowestSkipsRunsWithoutText) {
  Page page;
  page.runs.push_back(run_over({kNoOffset}));
  page.runs.push_back(run_over({30, 31}));
  page.runs.push_back(run_over({25, 27}));
  const Page before = page;
  const layout::PageCounts none{};
  const layout::PageCounts all = layout::all_of_page();
  EXPECT_EQ(layout::lowest_offset(page, none, all), 25u);
  const layout::PageCounts first_two = {0, 2, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(layout::lowest_offset(page, none, first_two), 30u);
  EXPECT_EQ(layout::lowest_offset(page, none, {0, 1, 0, 0, 0, 0, 0, 0, 0, 0}), kNoOffset);
  // Down past zero and back: every stored offset as it was.
  layout::shift_offsets(page, none, all, std::size_t{0} - 40);
  EXPECT_EQ(page.runs[0].base, kNoOffset);
  EXPECT_EQ(page.runs[2].base, std::size_t{0} - 15);
  layout::shift_offsets(page, first_two, all, 5);
  layout::shift_offsets(page, none, all, 40);
  using V = std::vector<std::size_t>;
  EXPECT_EQ(glyph_offsets(page, page.runs[0]), V{kNoOffset});
  EXPECT_EQ(glyph_offsets(page, page.runs[1]), (V{30, 31}));
  EXPECT_EQ(glyph_offsets(page, page.runs[2]), (V{30, 32})); // the only one moved by 5
  EXPECT_EQ(page.runs[1].glyphs[1].offset, before.runs[1].glyphs[1].offset);
}

} // namespace
