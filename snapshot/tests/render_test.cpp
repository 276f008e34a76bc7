// The page region renderer: strips stacked equal one render of the whole
// page on the fixture documents, the rows a run can ink, the frame, and the
// drawing rules of each item kind on hand-built pages.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "base/base64.h"
#include "base/numeric.h"
#include "raster/gamma.h"
#include "snapshot/cache.h"
#include "snapshot/render.h"
#include "snapshot/stamp.h"
#include "snapshot/tests/render_fixtures.h"
#include "snapshot/tests/test_png.h"

namespace {

using snapshot::Canvas;
using snapshot::GlyphCache;
using snapshot::Rgb;

// Draws layout pages, taken from the fixtures or built by hand, into pixel canvases and checks the
// pixels. A helper fills a LayoutResult, render() draws a range of its rows with a glyph cache of
// its own, and the test then reads single pixels or counts the non-white ones. Tests that look at
// the cache or the margin guides, or that stack strips, call render_page_region directly, because
// there the cache or the guide flag matters. A blank page still gets its frame, so an ink count
// means something only against the count of a blank page.
const snapshot::fontset::FontSet& fonts() {
  return render_test::test_fonts();
}

// A function rather than a local value, because the builders in ItemCase are plain function
// pointers and their lambdas cannot capture. A face without a space would give glyph 0.
uint16_t space_glyph() {
  return render_test::test_fonts().select("Arial", false, false).glyph_for_char(U' ').value_or(0);
}

layout::LayoutResult blank_layout(float w = 200, float h = 300) {
  layout::LayoutResult r;
  r.pages.emplace_back();
  r.page_width = w;
  r.page_height = h;
  return r;
}

// Rows y0 up to but not including y1 of the page; row 0 of the canvas is page row y0. The cache is
// new on each call, so no glyph carries over between two renders.
Canvas render(const layout::LayoutResult& r, float s, uint32_t y0, uint32_t y1,
              std::size_t page = 0) {
  GlyphCache cache;
  return snapshot::render_page_region(r.pages[page], r, fonts(), s, false, cache, y0, y1);
}

Canvas whole(const layout::LayoutResult& r, float s, std::size_t page = 0) {
  return render(r, s, 0, snapshot::page_rows(r, s), page);
}

// Canvases of 64-row strips stacked, each with its own fresh glyph cache or
// one shared cache, as the callers do.
Canvas stacked(const layout::LayoutResult& r, float s, std::size_t page, GlyphCache& cache) {
  const uint32_t rows = snapshot::page_rows(r, s);
  Canvas out(snapshot::page_columns(r, s), rows);
  for (uint32_t y0 = 0; y0 < rows; y0 += 64) {
    // The last strip is shorter when the row count is no multiple of 64: 300 rows give four strips
    // of 64 and one of 44.
    const uint32_t y1 = std::min(rows, y0 + 64);
    Canvas strip = snapshot::render_page_region(r.pages[page], r, fonts(), s, false, cache, y0, y1);
    EXPECT_EQ(strip.height, y1 - y0);
    // Copies the strip as one block starting at row y0, which lands correctly only because strip
    // and page have the same width and rows lie one after another.
    std::copy(strip.pixels.begin(), strip.pixels.end(), out.pixels.begin() + out.index(0, y0));
  }
  return out;
}

std::size_t ink(const Canvas& c) {
  std::size_t n = 0;
  for (const auto& p : c.pixels) {
    n += p != snapshot::kWhite;
  }
  return n;
}

TEST(RenderStrips, StackedStripsEqualTheWholePage) {
  for (const auto& fixture : render_test::fixtures()) {
    const auto result = render_test::lay_out(fixture);
    for (float s : {1.0f, 1.5f, 96.0f / 72.0f}) {
      for (std::size_t p = 0; p < result.pages.size() && p < 3; ++p) {
        const Canvas a = whole(result, s, p);
        GlyphCache cache;
        const Canvas b = stacked(result, s, p, cache);
        // Both sizes must stop the test on a mismatch, since the loop below indexes the two pixel
        // arrays with one counter.
        ASSERT_EQ(a.width, b.width);
        ASSERT_EQ(a.height, b.height);
        std::size_t differing = 0;
        for (std::size_t i = 0; i < a.pixels.size(); ++i) {
          differing += a.pixels[i] != b.pixels[i];
        }
        EXPECT_EQ(differing, 0u) << fixture.name << " page " << p << " scale " << s;
        EXPECT_GT(ink(a), 1000u) << fixture.name;
      }
    }
  }
}

// Guards the fixtures themselves. If the table stopped running onto a second page, or the barcode
// page lost its barcode, the strip comparison could still pass while no longer exercising that
// kind of content.
TEST(RenderStrips, FixturesHaveTheContentTheyNameAndStripsCutThroughIt) {
  for (const auto& fixture : render_test::fixtures()) {
    const auto r = render_test::lay_out(fixture);
    const auto& p0 = r.pages[0];
    if (fixture.name == "table") {
      EXPECT_GE(r.pages.size(), 2u);
      EXPECT_FALSE(p0.borders.empty());
    } else if (fixture.name == "pictures") {
      EXPECT_GE(p0.objects.size(), 3u);
    } else if (fixture.name == "barcode") {
      ASSERT_FALSE(p0.objects.empty());
      EXPECT_TRUE(p0.objects[0].barcode.has_value());
    } else if (fixture.name == "verification") {
      EXPECT_FALSE(p0.overlays.empty());
      ASSERT_TRUE(r.watermark.has_value());
    } else if (fixture.name == "landscape") {
      EXPECT_GT(r.page_width, r.page_height);
    }
  }
}

// Rasterises each glyph on its own and checks that its mask rows lie within the span. The run is
// given no glyphs, so the span has to come from the run's size and baseline, the face and the
// scale, and must hold for whatever text is set in it.
TEST(RunRowSpan, CoversEveryPixelTheRunsGlyphsInk) {
  // Accented capitals and deep descenders reach beyond one em above and 0.4
  // em below the baseline in some faces; the span must hold their masks.
  const char32_t text[] = U"ÂÇĞİÖŞÜÅÉgjpqy|()[]{}ŞÇẲẪỄ";
  for (const char* family : {"Times New Roman", "Arial", "Courier New", "DejaVu Sans"}) {
    for (bool bold : {false, true}) {
      const font::Font& face = fonts().select(family, bold, false);
      for (float s : {1.0f, 2.0f, 4.17f}) {
        layout::GlyphRun run;
        run.family = family;
        run.size = 13.3f;
        run.baseline = 101.7f;
        const auto span = snapshot::run_row_span(run, face, s);
        // Mask offsets count from a whole pixel row: baseline 101.7 at scale 2 is 203.4, so row
        // 203.
        const int64_t base_row = base::round_to<int64_t>(s * run.baseline);
        for (char32_t c : text) {
          // Looping over the array also visits the terminating zero of the literal, which is no
          // character to test.
          if (c == 0) {
            continue;
          }
          const auto glyph = face.glyph_for_char(c).value_or(0);
          auto outline = face.outline(glyph);
          ASSERT_TRUE(outline.has_value());
          const auto cov = raster::rasterize(*outline, face.units_per_em, s * run.size);
          if (cov.empty()) {
            continue;
          }
          EXPECT_GE(base_row + cov.top, span.first) << family << " " << static_cast<uint32_t>(c);
          // The span's end is exclusive, as is top plus height: a mask with top -10 and height 12
          // on base row 102 fills rows 92 to 103 and needs an end of at least 104.
          EXPECT_LE(base_row + cov.top + int64_t{cov.height}, span.end)
              << family << " " << static_cast<uint32_t>(c);
        }
      }
    }
  }
}

TEST(RenderStrips, AccentedCapitalsJustBelowAStripEdgeStillReachIt) {
  // A run of tall marks whose baseline puts the top of its accents in the
  // strip above: that strip must show them exactly as the whole page does.
  auto r = blank_layout(300, 200);
  const font::Font& face = fonts().select("DejaVu Sans", false, false);
  layout::GlyphRun run;
  run.family = "DejaVu Sans";
  run.size = 40;
  float x = 20;
  for (char32_t c : U"ẲÂỄÅ") {
    if (c == 0) {
      continue;
    }
    const auto g = face.glyph_for_char(c).value_or(0);
    // Advances come in font units and are scaled to the run's size of 40: 1024 units in an em of
    // 2048 would move x by 20.
    const float adv = static_cast<float>(face.advance(g).value_or(0)) / face.units_per_em * 40;
    run.add_glyph(x, adv, layout::kNoOffset, g);
    x += adv;
  }
  // One em above the baseline is row 60 at the start and row 71.25 at the last step, so the sweep
  // carries the glyph tops across the strip edge at row 64, at fractional baselines too.
  for (float baseline = 100; baseline < 112; baseline += 0.75f) {
    run.baseline = baseline;
    r.pages[0].runs = {run};
    GlyphCache cache;
    const Canvas a = whole(r, 1);
    const Canvas b = stacked(r, 1, 0, cache);
    EXPECT_EQ(a.pixels, b.pixels) << baseline;
  }
}

TEST(RenderRegion, FrameShowsOnlyTheEdgesOfTheRegion) {
  const auto r = blank_layout(100, 200);
  const Rgb grey{180, 180, 180};
  const Canvas first = render(r, 1, 0, 64);
  const Canvas middle = render(r, 1, 64, 128);
  // The last 64 rows of a 200-row page, so the canvas row 63 checked below is page row 199, the
  // bottom edge of the frame.
  const Canvas last = render(r, 1, 136, 200);
  EXPECT_EQ(first.width, 100u);
  EXPECT_EQ(first.at(50, 0), grey);
  EXPECT_EQ(middle.at(50, 0), snapshot::kWhite);
  EXPECT_EQ(middle.at(0, 10), grey);
  EXPECT_EQ(middle.at(99, 10), grey);
  EXPECT_EQ(middle.at(50, 10), snapshot::kWhite);
  EXPECT_EQ(last.at(50, 63), grey);
  // Exactly the left and right columns over 64 rows. One stray horizontal edge in the middle
  // region would break the count.
  EXPECT_EQ(ink(middle), 2u * 64);

  // An empty range, and a reversed one below, still give a canvas of one row, so callers never
  // receive one of height 0 for them.
  const Canvas empty = render(r, 1, 50, 50);
  EXPECT_EQ(empty.height, 1u);
  const Canvas crossed = render(r, 1, 60, 20);
  EXPECT_EQ(crossed.height, 1u);
}

TEST(RenderRegion, MarginGuides) {
  auto r = blank_layout(100, 100);
  r.margin_left = r.margin_top = r.margin_right = r.margin_bottom = 10;
  GlyphCache cache;
  // The flag set to true turns the guides on; the render() helper passes false. With margins of 10
  // on a 100 x 100 page the far guides fall at 100 - 10 = 90.
  const Canvas c = snapshot::render_page_region(r.pages[0], r, fonts(), 1, true, cache, 0, 100);
  const Rgb guide{228, 228, 235};
  EXPECT_EQ(c.at(10, 50), guide);
  EXPECT_EQ(c.at(90, 50), guide);
  EXPECT_EQ(c.at(50, 10), guide);
  EXPECT_EQ(c.at(50, 90), guide);
  EXPECT_EQ(c.at(50, 50), snapshot::kWhite);
}

// One hand-built item with its expected result. Items have to stay clear of the frame: a pixel
// they share with it is already in the blank page's count and would be missing from inked.
struct ItemCase {
  const char* what;
  void (*build)(layout::Page&);
  uint32_t x, y; // a pixel to check
  Rgb expected;
  std::size_t inked; // non-white pixels besides the frame
};

TEST(RenderRegion, ItemKindsTable) {
  const Rgb red{255, 0, 0};
  const ItemCase cases[] = {
      {"fill",
       [](layout::Page& p) {
         // Origin, width and height: columns 10 to 14 by rows 10 to 13, 5 x 4 = 20 pixels.
         p.fills.push_back({10, 10, 5, 4, {0xFF0000}});
       },
       12, 12, red, 20},
      {"rule of thickness 0 is one row",
       [](layout::Page& p) {
         // The first and third numbers are the two x ends, so 30 - 10 = 20 columns; a thickness of
         // 0 is raised to one row.
         p.rules.push_back({10, 20, 30, 20, 0, {0xFF0000}});
       },
       15, 20, red, 20},
      {"rule with x1 <= x0 draws nothing",
       [](layout::Page& p) {
         p.rules.push_back({30, 20, 30, 20, 2, {0xFF0000}});
       },
       30, 20, snapshot::kWhite, 0},
      {"box sides 5: left and right only",
       [](layout::Page& p) {
         // The last number is a bit set of sides. 5 is 1 + 4, the two vertical sides, each 10
         // pixels high; 2, used further down, is the top side.
         p.borders.push_back({10, 10, 20, 10, 1, {0xFF0000}, 5});
       },
       10, 15, red, 20},
      {"box sides 15, corners overlap",
       [](layout::Page& p) {
         // Two sides of 20 and two of 10 make 60, less the four corner pixels that two sides
         // share: 56.
         p.borders.push_back({10, 10, 20, 10, 1, {0xFF0000}, 15});
       },
       15, 10, red, 2 * 20 + 2 * 10 - 4},
      {"thin box border is still one pixel",
       [](layout::Page& p) {
         p.borders.push_back({10, 10, 20, 10, 0.2f, {0xFF0000}, 2});
       },
       12, 10, red, 20},
      {"thick border stays inside its box",
       [](layout::Page& p) {
         // The top side grows downwards from the box edge: rows 10 to 12 over 20 columns, 60
         // pixels, with nothing above row 10.
         p.borders.push_back({10, 10, 20, 10, 3, {0xFF0000}, 2});
       },
       12, 12, red, 60},
      {"white highlight is no highlight",
       [](layout::Page& p) {
         layout::GlyphRun run;
         run.family = "Arial";
         run.size = 10;
         run.baseline = 50;
         run.background = {0xFFFFFF};
         run.add_glyph(20, 6, layout::kNoOffset, space_glyph()); // a space: no ink
         p.runs.push_back(run);
       },
       22, 48, snapshot::kWhite, 0},
      {"highlight without glyphs",
       [](layout::Page& p) {
         layout::GlyphRun run;
         run.family = "Arial";
         run.size = 10;
         run.baseline = 50;
         run.background = {0xFF0000};
         p.runs.push_back(run);
       },
       22, 48, snapshot::kWhite, 0},
      {"highlight band",
       [](layout::Page& p) {
         layout::GlyphRun run;
         run.family = "Arial";
         run.size = 10;
         run.baseline = 50;
         run.background = {0xFF0000};
         // The band is as wide as the glyph's advance, 6, and as high as the run's size, 10. The
         // glyph is a space, so no ink covers any of the 60 pixels.
         run.add_glyph(20, 6, layout::kNoOffset, space_glyph());
         p.runs.push_back(run);
       },
       22, 48, red, 6 * 10},
      {"picture that does not decode",
       [](layout::Page& p) {
         layout::PlacedObject o;
         o.image = std::string("R0lGODlhAQABAAAAACw=");
         o.x = o.y = 10;
         o.w = o.h = 20;
         p.objects.push_back(o);
         // A fill outside the picture's box. Its single pixel shows that the failed picture leaves
         // no mark and does not stop the rest of the page.
         p.fills.push_back({50, 50, 1, 1, {0xFF0000}});
       },
       50, 50, red, 1},
      {"barcode Code 39 cannot carry",
       [](layout::Page& p) {
         layout::PlacedObject o;
         // The asterisk is the start and stop character of Code 39, so it cannot stand inside the
         // data.
         o.barcode = "A*B";
         o.x = o.y = 10;
         o.w = 100;
         o.h = 44;
         p.objects.push_back(o);
         p.fills.push_back({50, 150, 1, 1, {0xFF0000}});
       },
       50, 150, red, 1},
  };
  const auto frame_only = ink(whole(blank_layout(), 1));
  for (const auto& c : cases) {
    auto r = blank_layout();
    c.build(r.pages[0]);
    const Canvas canvas = whole(r, 1);
    EXPECT_EQ(canvas.at(c.x, c.y), c.expected) << c.what;
    // The counts are unsigned: a canvas with less ink than the blank page would wrap to a huge
    // number and still fail the comparison.
    EXPECT_EQ(ink(canvas) - frame_only, c.inked) << c.what;
  }
}

TEST(RenderRegion, RunTangentToTheRegionIsSkippedWithoutLoss) {
  // Whatever the skip test decides, a region never loses ink that the whole
  // page shows in its rows.
  auto r = blank_layout(200, 200);
  layout::GlyphRun run;
  run.family = "Times New Roman";
  run.size = 20;
  run.add_glyph(20, 10, layout::kNoOffset,
                fonts().select("Times New Roman", false, false).glyph_for_char(U'g').value_or(0));
  for (float b = 50; b < 60; b += 0.5f) {
    run.baseline = b;
    r.pages[0].runs = {run};
    const Canvas all = whole(r, 1);
    // Row 58 lies below the letter at the first baselines and cuts through it at the later ones,
    // so the sweep passes from a run out of reach to one that must be drawn.
    const Canvas below = render(r, 1, 58, 120);
    for (uint32_t y = 0; y < below.height; ++y) {
      // Leaves out the first and last column, which hold the frame, and compares page content
      // only.
      for (uint32_t x = 1; x + 1 < below.width; ++x) {
        ASSERT_EQ(below.at(x, y), all.at(x, 58 + y)) << b;
      }
    }
  }
}

// Each page draws its distinct pictures in order while their decoded pixels
// fit its budget; the rest are left out on every strip of it.
TEST(RenderRegion, PicturesBeyondThePageBudgetAreLeftOut) {
  // Pictures of one declared size whose data differs by the tag, so that telling them apart cannot
  // rest on their dimensions. Each call builds a new text, so two calls with the same tag share
  // content but not storage.
  const auto huge = [](uint8_t tag) {
    // The header of an 8192 x 8192 picture is all the budget reads.
    auto png = snapshot::testing::make_png(8192, 8192, 1, 0, {{tag}});
    return udf_model::SharedText(base::base64_encode(png));
  };
  const auto object = [](udf_model::SharedText image) {
    layout::PlacedObject o;
    o.image = std::move(image);
    o.w = o.h = 10;
    return o;
  };
  layout::Page page;
  page.objects.push_back(object(huge(1)));
  page.objects.push_back(object(huge(2)));
  layout::PlacedObject barcode = object({});
  barcode.barcode = "NR-1";
  page.objects.push_back(barcode);
  page.objects.push_back(object(huge(1))); // the first one again: counted once
  page.objects.push_back(object(huge(3))); // 3 x 64 Mpixel is past 128 Mpixel
  page.objects.push_back(object(udf_model::SharedText("bm90IGFuIGltYWdl")));
  const std::vector<bool> drawn = snapshot::pictures_within_budget(page);
  // One flag per object, in page order. The first two pictures use 64 + 64 = 128 Mpixel, which
  // exactly fills the budget and is still allowed; the repeat of the first costs nothing and stays
  // drawn. The barcode has no picture, so its flag is false.
  EXPECT_EQ(drawn, (std::vector<bool>{true, true, false, true, false, false}));
}

TEST(GlyphCacheTest, SizesOfOneQuarterPixelShareAnEntry) {
  auto r = blank_layout();
  const uint16_t g = fonts().select("Arial", false, false).glyph_for_char(U'A').value_or(0);
  // In quarter pixels 12 is 48 and 12.05 is 48.2, which both come to 48, so the two runs ask for
  // the same mask.
  for (float size : {12.0f, 12.05f}) {
    layout::GlyphRun run;
    run.family = "Arial";
    run.size = size;
    run.baseline = 40 + size * 3;
    run.add_glyph(20, 8, layout::kNoOffset, g);
    r.pages[0].runs.push_back(run);
  }
  // One cache has to live through all three renders, since the counts below add up over them.
  GlyphCache cache;
  snapshot::render_page_region(r.pages[0], r, fonts(), 1, false, cache, 0, 300);
  EXPECT_EQ(cache.size(), 1u);
  EXPECT_EQ(cache.rasterised(), 1u);
  // Same glyph, family spelt differently: its own entry (the key is exact).
  r.pages[0].runs[1].family = "arial";
  snapshot::render_page_region(r.pages[0], r, fonts(), 1, false, cache, 0, 300);
  EXPECT_EQ(cache.size(), 2u);
  // A second render reuses every entry.
  snapshot::render_page_region(r.pages[0], r, fonts(), 1, false, cache, 0, 300);
  EXPECT_EQ(cache.rasterised(), 2u);
}

// Rebuilds the expected pixels by hand: rasterise the glyph, pass each coverage value through the
// gamma table, then blend blue over white. A whole-numbered x and baseline let the mask offsets be
// added without rounding.
TEST(RenderRegion, GlyphsAreBlendedWithTheTextGamma) {
  auto r = blank_layout();
  const uint16_t g = fonts().select("Arial", false, false).glyph_for_char(U'O').value_or(0);
  layout::GlyphRun run;
  run.family = "Arial";
  run.size = 30;
  run.baseline = 60;
  run.color = {0x0000FF};
  run.add_glyph(20, 20, layout::kNoOffset, g);
  r.pages[0].runs.push_back(run);
  const Canvas c = whole(r, 1);
  const auto& face = fonts().select("Arial", false, false);
  const auto cov = raster::rasterize(*face.outline(g), face.units_per_em, 30);
  const auto& lut = raster::gamma_lut();
  for (uint32_t y = 0; y < cov.height; ++y) {
    for (uint32_t x = 0; x < cov.width; ++x) {
      const uint8_t v = lut[cov.data[y * cov.width + x]];
      // Left and top may be negative, top being so for ink above the baseline, so the sum is
      // formed in signed numbers and only then made unsigned.
      const Rgb px = c.at(static_cast<uint32_t>(20 + cov.left + static_cast<int32_t>(x)),
                          static_cast<uint32_t>(60 + cov.top + static_cast<int32_t>(y)));
      const float a = v / 255.0f;
      // Blue ink on white paper leaves blue at 255 while red and green fall with coverage: a table
      // value of 51 gives a = 0.2 and 0.8 * 255 + 0.5 = 204.5, cut to 204.
      const auto expect_rg = static_cast<uint8_t>((1 - a) * 255 + 0.5f);
      ASSERT_EQ(px.r, expect_rg);
      ASSERT_EQ(px.g, expect_rg);
      ASSERT_EQ(px.b, 255);
    }
  }
}

TEST(RenderRegion, PictureIsScaledIntoItsBox) {
  auto r = blank_layout();
  layout::PlacedObject o;
  o.image = render_test::picture_base64(10, 10, 0);
  o.x = 20;
  o.y = 30;
  o.w = 40;
  o.h = 20;
  r.pages[0].objects.push_back(o);
  // The box covers columns 20 to 59 and rows 30 to 49, so each of the 10 x 10 source pixels
  // spreads over 4 x 2. Pixel (21, 31) therefore comes from the source's first corner.
  const Canvas c = whole(r, 1);
  EXPECT_EQ(c.at(21, 31), snapshot::kWhite); // transparent corner
  EXPECT_NE(c.at(30, 40), snapshot::kWhite); // inside
  EXPECT_EQ(c.at(61, 40), snapshot::kWhite); // right of the box
  EXPECT_EQ(c.at(30, 51), snapshot::kWhite); // below the box
}

// Coordinates far outside the integer range, where a plain conversion from float is undefined in
// C++, for each kind of item. The checks need the render to return at all and the canvas to keep
// the page's size.
TEST(RenderRegion, HostileSizesFinishAndStayInTheCanvas) {
  auto r = blank_layout();
  auto& p = r.pages[0];
  layout::PlacedObject huge;
  huge.image = render_test::picture_base64(4, 4, 0);
  huge.w = 3e30f;
  huge.h = 3e30f;
  p.objects.push_back(huge);
  layout::PlacedObject bar;
  bar.barcode = "ABC";
  bar.x = -1e30f;
  bar.w = 3e30f;
  p.objects.push_back(bar);
  p.borders.push_back({0, 0, 1e30f, 1e30f, 1e30f, {0xFF0000}, 15});
  p.rules.push_back({-1e30f, 5, 1e30f, 0, 1e30f, {0x00FF00}});
  // Comparisons with NaN are false, so a clamp written as two comparisons can let it through.
  p.fills.push_back({std::numeric_limits<float>::quiet_NaN(), 0, 1e38f, 1e38f, {0x0000FF}});
  layout::GlyphRun run;
  run.family = "Arial";
  run.size = 1e30f;
  run.baseline = 50;
  run.add_glyph(0, 1, layout::kNoOffset, 36);
  p.runs.push_back(run);
  layout::PlacedObject far;
  far.image = huge.image;
  // 3e38 + 3e38 exceeds the largest float, so the bottom edge of this box becomes infinity.
  far.y = 3e38f;
  far.w = far.h = 3e38f;
  p.objects.push_back(far);
  p.fills.push_back({0, -3e38f, 10, 3e38f, {0x0000FF}});
  r.watermark = "2024/1";
  r.watermark_opacity = 0.5f;
  const Canvas c = whole(r, 1);
  EXPECT_EQ(c.width, 200u);
  EXPECT_EQ(c.height, 300u);
  // A region far below the page: one strip, quickly, nothing but the frame.
  GlyphCache cache;
  // These rows fit in 32 unsigned bits but not in 32 signed ones, and the region must still come
  // back with its 64 rows.
  const Canvas deep =
      snapshot::render_page_region(p, r, fonts(), 1, false, cache, 4000000000u, 4000000064u);
  EXPECT_EQ(deep.height, 64u);
}

} // namespace
