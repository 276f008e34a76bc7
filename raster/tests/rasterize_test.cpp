// The rasteriser on outlines built in code: placement, exact span coverage,
// the winding rule, implied on-curve points, curve area, degenerate input,
// and identical masks in both builds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "raster/rasterize.h"

namespace {

using raster::Contour;
using raster::Coverage;
using raster::OutlinePoint;

OutlinePoint on(float x, float y) {
  return {x, y, true};
}
OutlinePoint off(float x, float y) {
  return {x, y, false};
}

// A rectangle in font units; clockwise in y-up space like TrueType's outer
// contours, or counter-clockwise when `reverse`.
Contour rect(float x0, float y0, float x1, float y1, bool reverse = false) {
  Contour c = {on(x0, y0), on(x0, y1), on(x1, y1), on(x1, y0)};
  if (reverse) {
    std::reverse(c.begin(), c.end());
  }
  return c;
}

Coverage draw(const std::vector<Contour>& contours, uint16_t upem, float size) {
  return raster::rasterize(font::Outline::of(contours), upem, size);
}

uint8_t at(const Coverage& c, uint32_t x, uint32_t y) {
  return c.data[y * c.width + x];
}

uint64_t ink(const Coverage& c) {
  uint64_t s = 0;
  for (uint8_t v : c.data)
    s += v;
  return s;
}

TEST(Rasterize, NothingToDrawGivesTheEmptyCoverage) {
  struct Case {
    const char* name;
    std::vector<Contour> contours;
    uint16_t upem;
  };
  const Case cases[] = {
      {"no contours (a space)", {}, 1000},
      {"units per em 0", {rect(0, 0, 100, 100)}, 0},
      {"empty contour", {Contour{}}, 1000},
  };
  for (const Case& c : cases) {
    const Coverage cov = draw(c.contours, c.upem, 12.0f);
    EXPECT_EQ(cov, Coverage{}) << c.name;
  }
}

TEST(Rasterize, ContourOfControlPointsOnlyIsDrawnThroughItsImpliedPoints) {
  // Every pair of control points implies an on-curve midpoint, so such a
  // contour (valid TrueType, a rounded shape) is drawn like its spelled-out form.
  const Contour implied = {off(0, 0), off(0, 1000), off(1000, 1000), off(1000, 0)};
  const Contour spelled = {on(0, 500),    off(0, 1000), on(500, 1000), off(1000, 1000),
                           on(1000, 500), off(1000, 0), on(500, 0),    off(0, 0)};
  const Coverage a = draw({implied}, 1000, 20.0f);
  EXPECT_EQ(a, draw({spelled}, 1000, 20.0f));
  EXPECT_EQ(a.width, 20u);
  // One control point alone implies only itself: no area.
  EXPECT_EQ(ink(draw({{off(300, 300)}}, 1000, 20.0f)), 0u);
}

TEST(Rasterize, AlignedSquareIsFullAndPlacedAboveTheBaseline) {
  for (bool reverse : {false, true}) {
    const Coverage cov = draw({{rect(0, 0, 1000, 1000, reverse)}}, 1000, 10.0f);
    ASSERT_EQ(cov.width, 10u);
    ASSERT_EQ(cov.height, 10u);
    EXPECT_EQ(cov.left, 0);
    EXPECT_EQ(cov.top, -10);
    for (uint8_t v : cov.data)
      ASSERT_EQ(v, 255);
  }
}

TEST(Rasterize, HalfPixelShiftSplitsTheEdgeColumns) {
  const Coverage cov = draw({{rect(50, 0, 1050, 1000)}}, 1000, 10.0f);
  ASSERT_EQ(cov.width, 11u);
  ASSERT_EQ(cov.height, 10u);
  EXPECT_EQ(cov.left, 0);
  for (uint32_t y = 0; y < cov.height; ++y) {
    EXPECT_EQ(at(cov, 0, y), 128);
    EXPECT_EQ(at(cov, 10, y), 128);
    for (uint32_t x = 1; x < 10; ++x)
      ASSERT_EQ(at(cov, x, y), 255) << x << "," << y;
  }
}

TEST(Rasterize, PlacementOfNegativeAndFractionalBoxes) {
  // Box from (-0.25, -1.5) to (2.5, 3.25) pixels, y up: floor/ceil outward.
  // 100 units per em at 1 pixel per em: one unit is a hundredth of a pixel.
  const Coverage big = draw({{rect(-25, -150, 250, 325)}}, 100, 1.0f);
  EXPECT_EQ(big.left, -1);   // floor(-0.25)
  EXPECT_EQ(big.width, 4u);  // ceil(2.5) - (-1)
  EXPECT_EQ(big.top, -4);    // floor(-3.25)
  EXPECT_EQ(big.height, 6u); // ceil(1.5) - (-4)
  // Left column: 0.75 of a pixel covered (x from -0.25 to 0) -> 0.25 coverage.
  EXPECT_EQ(at(big, 0, 2), 64); // trunc(0.25 * 255 + 0.5)
  EXPECT_EQ(at(big, 1, 2), 255);
  EXPECT_EQ(at(big, 3, 2), 128); // 2.0 .. 2.5
  EXPECT_EQ(at(big, 1, 5), 128); // y' from 1 to 1.5: two sub-rows
  // Top row: y' from -3.25 to -3, a quarter row = one of the four sub-rows.
  EXPECT_EQ(at(big, 1, 0), 64);
}

TEST(Rasterize, NonZeroWindingRule) {
  // Two overlapping squares in the same direction: the overlap is covered once.
  const Coverage same = draw({{rect(0, 0, 600, 600), rect(400, 0, 1000, 600)}}, 100, 10.0f);
  ASSERT_EQ(same.width, 100u);
  for (uint8_t v : same.data)
    ASSERT_EQ(v, 255);

  // A square inside another, drawn the other way: a hole.
  const Coverage hole =
      draw({{rect(0, 0, 1000, 1000), rect(300, 300, 700, 700, /*reverse=*/true)}}, 100, 10.0f);
  ASSERT_EQ(hole.width, 100u);
  EXPECT_EQ(at(hole, 50, 50), 0);
  EXPECT_EQ(at(hole, 10, 50), 255);
  EXPECT_EQ(at(hole, 50, 10), 255);
  EXPECT_EQ(ink(hole), uint64_t{255} * (100 * 100 - 40 * 40));

  // The same inner square drawn the same way: winding 2, still covered.
  const Coverage twice = draw({{rect(0, 0, 1000, 1000), rect(300, 300, 700, 700)}}, 100, 10.0f);
  EXPECT_EQ(at(twice, 50, 50), 255);
}

TEST(Rasterize, ImpliedOnCurvePointBetweenTwoControlPoints) {
  // P, C1, C2, E is P, C1, mid(C1, C2), C2, E: two quadratic curves.
  const Contour implied = {on(0, 0), off(0, 800), off(800, 800), on(800, 0)};
  const Contour spelled = {on(0, 0), off(0, 800), on(400, 800), off(800, 800), on(800, 0)};
  // A contour starting on a control point is rotated to its first on-curve point.
  const Contour rotated = {off(800, 800), on(800, 0), on(0, 0), off(0, 800)};
  for (float size : {7.0f, 33.3f}) {
    const Coverage a = draw({{implied}}, 1000, size);
    EXPECT_EQ(a, draw({{spelled}}, 1000, size)) << size;
    EXPECT_EQ(a, draw({{rotated}}, 1000, size)) << size;
  }
}

TEST(Rasterize, CurvedAreasMatchGeometry) {
  // A circle of radius r from eight quadratic arcs, control points on the
  // circumscribed octagon: the mask's ink is its area within a percent.
  const float r = 1000.0f;
  Contour circle;
  for (int i = 0; i < 8; ++i) {
    const double a = std::numbers::pi * i / 4;
    const double mid = a + std::numbers::pi / 8;
    const double c = r / std::cos(std::numbers::pi / 8);
    circle.push_back(on(static_cast<float>(r * std::cos(a)), static_cast<float>(r * std::sin(a))));
    circle.push_back(
        off(static_cast<float>(c * std::cos(mid)), static_cast<float>(c * std::sin(mid))));
  }
  for (float size : {20.0f, 64.0f, 200.0f}) {
    const Coverage cov = draw({{circle}}, 1000, size);
    const double radius_px = size; // r = 1000 units = 1 em
    const double area = ink(cov) / 255.0;
    EXPECT_NEAR(area, std::numbers::pi * radius_px * radius_px,
                0.01 * std::numbers::pi * radius_px * radius_px)
        << size;
    EXPECT_EQ(cov.width, static_cast<uint32_t>(2 * size));
    EXPECT_EQ(cov.top, -static_cast<int32_t>(size));
  }
  // A right triangle of legs 10 px: area 50, exact per sub-row.
  const Coverage tri = draw({{{on(0, 0), on(0, 1000), on(1000, 0)}}}, 1000, 10.0f);
  EXPECT_NEAR(ink(tri) / 255.0, 50.0, 0.1);
}

TEST(Rasterize, DegenerateSizesNeverCrash) {
  const std::vector<Contour> square = {rect(0, 0, 1000, 1000)};
  // Size 0 collapses every point onto the origin: a 1 × 1 mask of nothing.
  const Coverage zero = draw(square, 1000, 0.0f);
  EXPECT_EQ(zero.width, 1u);
  EXPECT_EQ(zero.height, 1u);
  EXPECT_EQ(zero.data, std::vector<uint8_t>{0});

  const Coverage nan = draw(square, 1000, std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(ink(nan), 0u);
  EXPECT_LE(nan.data.size(), 1u);

  // Sizes whose mask could not be held give nothing rather than exhausting memory.
  EXPECT_TRUE(draw(square, 1000, 1e30f).empty());
  const Coverage inf = draw(square, 1000, std::numeric_limits<float>::infinity());
  EXPECT_EQ(ink(inf), 0u);
  EXPECT_LE(inf.data.size(), 1u);
  EXPECT_TRUE(draw(square, 1, 60000.0f).empty());

  // A negative size mirrors the glyph through the origin.
  const Coverage neg = draw(square, 1000, -10.0f);
  EXPECT_EQ(neg.left, -10);
  EXPECT_EQ(neg.top, 0);
  EXPECT_EQ(ink(neg), 255u * 100);

  // A contour of one point, or of points on one line, has no area.
  EXPECT_EQ(ink(draw({{{on(10, 10)}}}, 1000, 12.0f)), 0u);
  EXPECT_EQ(ink(draw({{{on(0, 0), on(500, 500), on(1000, 1000)}}}, 1000, 12.0f)), 0u);
}

TEST(Rasterize, SelfIntersectingAndManyCrossingRows) {
  // A comb of 15 teeth: every sub-row through the teeth has 30 crossings,
  // above the limit where the crossings are merge-sorted.
  std::vector<Contour> comb;
  for (int i = 0; i < 15; ++i) {
    comb.push_back(rect(i * 200.0f, 0, i * 200.0f + 100, 1000, i % 2 == 1));
  }
  const Coverage cov = draw(comb, 100, 10.0f);
  // Teeth one pixel wide, directions alternating: non-zero everywhere inside.
  ASSERT_EQ(cov.width, 290u);
  for (uint32_t x = 0; x < cov.width; ++x) {
    EXPECT_EQ(at(cov, x, 50), (x / 10) % 2 == 0 ? 255 : 0) << x;
  }
  // A bow tie (self-intersecting): both lobes filled.
  const Coverage bow = draw({{{on(0, 0), on(1000, 1000), on(1000, 0), on(0, 1000)}}}, 100, 10.0f);
  EXPECT_NEAR(ink(bow) / 255.0, 5000.0, 5.0);
}

TEST(Rasterize, SameMaskInEveryBuild) {
  // A glyph-like outline (an "o" with curves and a hole) at several sizes;
  // FNV-1a of each mask as the native build computes it. The wasm build
  // must agree bit for bit.
  const Contour outer = {on(500, 0),    off(100, 0),    off(100, 500), off(100, 1000),
                         on(500, 1000), off(900, 1000), off(900, 500), off(900, 0)};
  const Contour inner = {on(500, 150), off(750, 150), off(750, 500), off(750, 850),
                         on(500, 850), off(250, 850), off(250, 500), off(250, 150)};
  struct Case {
    float size;
    uint32_t hash;
  };
  const Case cases[] = {
      {9.0f, 3336566514u}, {16.0f, 1289172565u}, {23.7f, 3446913690u}, {64.0f, 3453169316u}};
  for (const Case& c : cases) {
    const Coverage cov = draw({{outer, inner}}, 1000, c.size);
    uint32_t h = 2166136261u;
    auto mix = [&h](uint32_t v) {
      for (int i = 0; i < 4; ++i)
        h = (h ^ ((v >> (8 * i)) & 0xFF)) * 16777619u;
    };
    mix(cov.width);
    mix(cov.height);
    mix(static_cast<uint32_t>(cov.left));
    mix(static_cast<uint32_t>(cov.top));
    for (uint8_t v : cov.data)
      h = (h ^ v) * 16777619u;
    EXPECT_EQ(h, c.hash) << "size " << c.size;
  }
}

} // namespace
