// The registry-number stamp: when it shows, its cache, and its tiles in
// page coordinates.
#include <gtest/gtest.h>

#include "snapshot/render.h"
#include "snapshot/stamp.h"
#include "snapshot/tests/render_fixtures.h"

namespace {

using snapshot::Canvas;

const snapshot::fontset::FontSet& fonts() {
  return render_test::test_fonts();
}

// One empty page of 300 by 400 without glyphs or fills of its own, so any tint found on a canvas
// comes from the stamp. A nullopt text leaves the layout without a watermark.
layout::LayoutResult stamped(std::optional<std::string> text, float alpha) {
  layout::LayoutResult r;
  r.pages.emplace_back();
  r.page_width = 300;
  r.page_height = 400;
  r.watermark = std::move(text);
  r.watermark_opacity = alpha;
  return r;
}

// Counts pixels tinted from white towards blue: blue still full, red and green equal and lowered,
// such as (128, 128, 255). White fails p.r < 255, and black or grey fails p.b == 255, so neither
// is counted.
std::size_t blue_pixels(const Canvas& c) {
  std::size_t n = 0;
  for (const auto& p : c.pixels) {
    n += p.b == 255 && p.r < 255 && p.r == p.g;
  }
  return n;
}

class StampTest : public ::testing::Test {
protected:
  // The overlay cache is shared by the whole process, so without this the entry counts would
  // depend on which tests ran before.
  void SetUp() override { snapshot::clear_overlay_cache(); }
};

TEST_F(StampTest, WhenTheStampShows) {
  struct Case {
    const char* what;
    std::optional<std::string> text;
    float alpha;
    bool shows;
    std::size_t cached;
  } cases[] = {
      {"no text", std::nullopt, 0.5f, false, 0},
      {"opacity 0: built, cached, invisible", "2024/123", 0.0f, false, 1},
      {"only spaces", "   ", 0.5f, false, 0},
      {"text", "2024/123", 0.5f, true, 1},
      {"negative opacity", "2024/123", -1.0f, false, 1},
  };
  for (const auto& c : cases) {
    // Each row counts from an empty cache. Otherwise "only spaces" would still find the entry of
    // the row before it and see 1 instead of 0.
    snapshot::clear_overlay_cache();
    Canvas canvas(300, 400);
    snapshot::stamp_overlay(canvas, fonts(), stamped(c.text, c.alpha), 1, 0, 400);
    EXPECT_EQ(blue_pixels(canvas) > 0, c.shows) << c.what;
    EXPECT_EQ(snapshot::overlay_cache_size(), c.cached) << c.what;
  }
}

TEST_F(StampTest, OneEntryPerTextAndSizeAndAFifthEmptiesTheCache) {
  Canvas canvas(300, 400);
  snapshot::stamp_overlay(canvas, fonts(), stamped("A1", 0.1f), 1, 0, 400);
  snapshot::stamp_overlay(canvas, fonts(), stamped("A1", 0.1f), 1, 0, 400);
  EXPECT_EQ(snapshot::overlay_cache_size(), 1u);
  // The same text at 2 instead of 1 needs a mask of another size, so it gets a second entry.
  snapshot::stamp_overlay(canvas, fonts(), stamped("A1", 0.1f), 2, 0, 400);
  EXPECT_EQ(snapshot::overlay_cache_size(), 2u);
  snapshot::stamp_overlay(canvas, fonts(), stamped("B2", 0.1f), 1, 0, 400);
  snapshot::stamp_overlay(canvas, fonts(), stamped("C3", 0.1f), 1, 0, 400);
  EXPECT_EQ(snapshot::overlay_cache_size(), 4u);
  // The fifth different entry drops the four held and is then stored alone, so the count goes from
  // 4 to 1, not to 5.
  snapshot::stamp_overlay(canvas, fonts(), stamped("D4", 0.1f), 1, 0, 400);
  EXPECT_EQ(snapshot::overlay_cache_size(), 1u);
}

TEST_F(StampTest, MaskIsTheTextRotatedUpwardToTheRight) {
  const auto mask = snapshot::overlay_mask(fonts(), "IIIIIIIIII", 22);
  ASSERT_TRUE(mask);
  // A row of strokes rising at 40 degrees: wider than high, and its ink in
  // the lower-left and upper-right corners rather than the other two.
  EXPECT_GT(mask->width, mask->height);
  // Counts inked mask values in a half-open rectangle. Rows are stored top first, so the lower
  // half starts at h / 2.
  auto ink = [&](uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
    std::size_t n = 0;
    for (uint32_t y = y0; y < y1; ++y) {
      for (uint32_t x = x0; x < x1; ++x) {
        n += mask->data[y * mask->width + x] != 0;
      }
    }
    return n;
  };
  const uint32_t w = mask->width, h = mask->height;
  EXPECT_GT(ink(0, h / 2, w / 3, h), 0u);
  EXPECT_GT(ink(2 * w / 3, 0, w, h / 2), 0u);
  EXPECT_EQ(ink(0, 0, w / 4, h / 4), 0u);
  EXPECT_EQ(ink(3 * w / 4, 3 * h / 4, w, h), 0u);
}

TEST_F(StampTest, StripsShowTheSameStampAsTheWholePage) {
  const auto r = stamped("UYAP-2024/98765", 0.4f);
  snapshot::GlyphCache cache;
  for (float s : {1.0f, 1.7f}) {
    const uint32_t rows = snapshot::page_rows(r, s);
    const Canvas whole =
        snapshot::render_page_region(r.pages[0], r, fonts(), s, false, cache, 0, rows);
    // Guards the comparison below: two pages without a stamp would also be equal.
    EXPECT_GT(blue_pixels(whole), 1000u);
    for (uint32_t y0 = 0; y0 < rows; y0 += 64) {
      // The last strip may be shorter: with 400 rows it runs from 384 to 400.
      const uint32_t y1 = std::min(rows, y0 + 64);
      const Canvas strip =
          snapshot::render_page_region(r.pages[0], r, fonts(), s, false, cache, y0, y1);
      for (uint32_t y = 0; y < strip.height; ++y) {
        for (uint32_t x = 0; x < strip.width; ++x) {
          // Row y of a strip is row y0 + y of the page. ASSERT ends the test at the first
          // difference instead of reporting every pixel.
          ASSERT_EQ(strip.at(x, y), whole.at(x, y0 + y)) << s << " " << y0;
        }
      }
    }
  }
}

TEST_F(StampTest, AbsurdlyLongTextIsNotBuilt) {
  const std::string text(200000, 'W');
  EXPECT_FALSE(snapshot::overlay_mask(fonts(), text, 22));
  EXPECT_EQ(snapshot::overlay_cache_size(), 0u);
}

} // namespace
