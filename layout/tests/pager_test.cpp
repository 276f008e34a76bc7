// The pager: page limits before and after the header's and footer's start
// pages, the fit test at the bottom, and forced breaks that never make blank
// pages.
#include <gtest/gtest.h>

#include <optional>

#include "layout/pager.h"

namespace {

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

} // namespace
