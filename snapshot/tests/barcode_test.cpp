// Code 39 barcodes on a canvas and as pictures, QR Code pictures: sizes,
// rows, captions and refusals.
#include <gtest/gtest.h>

#include "base/base64.h"
#include "layout/code39.h"
#include "layout/qr.h"
#include "snapshot/barcode.h"
#include "snapshot/image.h"
#include "snapshot/tests/render_fixtures.h"

namespace {

using snapshot::Canvas;

// Draws Code 39 barcodes onto small canvases and checks which rows carry ink, then builds barcode
// and QR pictures, decodes them again and compares sizes and sample pixels. The font set is shared
// by the tests that draw captions. black_rows measures the bars in one column, while ink_rows also
// sees the caption's grey edges.
const snapshot::fontset::FontSet& fonts() {
  return render_test::test_fonts();
}

layout::PlacedObject item(float x, float y, float w) {
  layout::PlacedObject o;
  o.x = x;
  o.y = y;
  o.w = w;
  o.h = 44;
  return o;
}

// Rows holding a black pixel, as [first, end).
std::pair<uint32_t, uint32_t> black_rows(const Canvas& c, uint32_t x) {
  // A column without black gives {height, 0}. Gaps between black rows are not noticed, since only
  // the first and last count.
  uint32_t first = c.height, end = 0;
  for (uint32_t y = 0; y < c.height; ++y) {
    if (c.at(x, y) == snapshot::Rgb{0, 0, 0}) {
      first = std::min(first, y);
      end = y + 1;
    }
  }
  return {first, end};
}

// Counts pixels, not rows: anything that is not pure white within rows from..to-1, cut at the
// canvas bottom.
std::size_t ink_rows(const Canvas& c, uint32_t from, uint32_t to) {
  std::size_t n = 0;
  for (uint32_t y = from; y < to && y < c.height; ++y) {
    for (uint32_t x = 0; x < c.width; ++x) {
      n += c.at(x, y) != snapshot::kWhite;
    }
  }
  return n;
}

TEST(DrawBarcode, BarHeightAndCaptionSizeFollowTheScale) {
  struct Case {
    float s;
    uint32_t bar_rows;
  } cases[] = {{1, 30}, {3, 90}, {2.5f, 75}};
  // The bars are 30 units high at scale 1, so 2.5 gives 75 rows.
  for (const auto& c : cases) {
    Canvas canvas(static_cast<uint32_t>(200 * c.s), static_cast<uint32_t>(60 * c.s));
    snapshot::draw_barcode(canvas, fonts(), "ABC", item(0, 0, 85.5f), c.s, 0, 0, canvas.height);
    // The first element is a dark narrow bar at column 0.
    const auto [first, end] = black_rows(canvas, 0);
    EXPECT_EQ(first, 0u) << c.s;
    EXPECT_EQ(end, c.bar_rows) << c.s;
    // The caption's ink lies below the bars and above the baseline's descent.
    EXPECT_GT(ink_rows(canvas, c.bar_rows, canvas.height), 0u) << c.s;
  }
}

TEST(DrawBarcode, LowerCaseIsDrawnUpperCase) {
  Canvas a(300, 60), b(300, 60);
  snapshot::draw_barcode(a, fonts(), "abc", item(5, 2, 90), 1, 0, 0, 60);
  snapshot::draw_barcode(b, fonts(), "ABC", item(5, 2, 90), 1, 0, 0, 60);
  EXPECT_EQ(a.pixels, b.pixels);
}

// The asterisk is Code 39's start and stop character, so it can't be part of the text.
TEST(DrawBarcode, RefusedTextDrawsNothingNotEvenTheCaption) {
  Canvas canvas(300, 60);
  snapshot::draw_barcode(canvas, fonts(), "A*B", item(0, 0, 90), 1, 0, 0, 60);
  EXPECT_EQ(ink_rows(canvas, 0, 60), 0u);
}

TEST(DrawBarcode, BarsAreClippedByTheRegionButTheCaptionOnlyByTheCanvas) {
  // The canvas holds page rows 35..59: the region y0 = 35 lies below the
  // bars (rows 0..29), so only the caption shows.
  Canvas canvas(300, 25);
  // The offset of -35 moves page row 35 to canvas row 0, matching the region's first row.
  snapshot::draw_barcode(canvas, fonts(), "ABC", item(0, 0, 90), 1, -35, 35, 60);
  EXPECT_GT(ink_rows(canvas, 0, 25), 0u);
  // Region rows 0..9 on a canvas holding page rows 0..39: bars only in
  // rows 0..9, and the caption (below row 30) still drawn.
  Canvas two(300, 50);
  snapshot::draw_barcode(two, fonts(), "ABC", item(0, 0, 90), 1, 0, 0, 10);
  EXPECT_EQ(black_rows(two, 0).second, 10u);
  EXPECT_EQ(ink_rows(two, 10, 30), 0u);
  EXPECT_GT(ink_rows(two, 30, 50), 0u);
}

TEST(BarcodePicture, SizesOfTheTable) {
  struct Case {
    const char* text;
    float width_pt;
    uint32_t width_px;
  } cases[] = {{"ABC", 85.5f, 257}, {"1", 85.5f - 2 * 14.4f, 171}, {"NRV-2024", 157.5f, 473}};
  for (const auto& c : cases) {
    const auto pic = snapshot::barcode_png_base64(c.text, fonts());
    ASSERT_TRUE(pic) << c.text;
    EXPECT_FLOAT_EQ(pic->width_pt, c.width_pt) << c.text;
    EXPECT_FLOAT_EQ(pic->height_pt, 44.0f);
    const auto img = snapshot::decode_image_base64(pic->base64);
    ASSERT_TRUE(img);
    // Three pixels a point, rounded up: 85.5 × 3 = 256.5 gives 257 and 56.7 × 3 = 170.1 gives 171.
    // A character adds 14.4 points, so the five more in "NRV-2024" make 85.5 + 72 = 157.5.
    EXPECT_EQ(img->width, c.width_px) << c.text;
    EXPECT_EQ(img->height, 132u);
  }
  EXPECT_FALSE(snapshot::barcode_png_base64("", fonts()));
  EXPECT_FALSE(snapshot::barcode_png_base64("*", fonts()));
  EXPECT_FALSE(snapshot::barcode_png_base64("ç", fonts()));
}

TEST(BarcodePicture, BarsFillRowsZeroTo89) {
  const auto pic = snapshot::barcode_png_base64("ABC", fonts());
  ASSERT_TRUE(pic);
  const auto img = snapshot::decode_image_base64(pic->base64);
  ASSERT_TRUE(img);
  // Reads the red byte of a four-byte pixel, which is enough for a black and white picture.
  auto dark = [&](uint32_t x, uint32_t y) { return img->rgba[(y * img->width + x) * 4] == 0; };
  EXPECT_TRUE(dark(0, 0));
  EXPECT_TRUE(dark(0, 89));
  EXPECT_FALSE(dark(0, 90));
}

TEST(QrPicture, SideAndModules) {
  // The encoder's own matrix serves as the reference for the picture. The loops below rely on its
  // 21 modules a side, hence the fatal check.
  const auto code = layout::qr::encode("HELLO");
  ASSERT_TRUE(code);
  ASSERT_EQ(code->size, 21u);
  struct Case {
    uint32_t module;
    uint32_t side;
  } cases[] = {{4, 116}, {0, 29}, {1, 29}, {3, 87}};
  // The side is 21 modules plus a quiet zone of 4 on both sides, times the module size: 29 × 4 =
  // 116. A module size of 0 is drawn as 1.
  for (const auto& c : cases) {
    const auto b64 = snapshot::qr_png_base64("HELLO", c.module);
    ASSERT_TRUE(b64);
    const auto bytes = base::base64_decode_lenient(*b64);
    // The PNG signature (8 bytes), the chunk length and type (8) and width and height (8) put the
    // bit depth at byte 24.
    ASSERT_GT(bytes.size(), 26u);
    EXPECT_EQ(bytes[24], 8); // bit depth
    EXPECT_EQ(bytes[25], 0); // greyscale
    const auto img = snapshot::decode_image_bytes(bytes);
    ASSERT_TRUE(img);
    EXPECT_EQ(img->width, c.side);
    EXPECT_EQ(img->height, c.side);
    const uint32_t m = std::max<uint32_t>(c.module, 1);
    for (uint32_t r = 0; r < 21; ++r) {
      for (uint32_t col = 0; col < 21; ++col) {
        // Samples the last column and first row of the module, so a shift or a wrong module width
        // shows. For m = 3, module (0, 0) is read at x = 14, y = 12.
        const uint32_t x = (col + 4) * m + m - 1, y = (r + 4) * m;
        const uint8_t v = img->rgba[(y * img->width + x) * 4];
        ASSERT_EQ(v, code->get(col, r) ? 0 : 255);
      }
    }
    EXPECT_EQ(img->rgba[0], 255); // quiet zone
  }
  EXPECT_FALSE(snapshot::qr_png_base64(std::string(500, 'x'), 4));
  EXPECT_FALSE(snapshot::qr_png_base64("HELLO", 4000000000u)); // absurd module size
}

} // namespace
