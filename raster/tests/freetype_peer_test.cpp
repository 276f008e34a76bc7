// The rasteriser against FreeType's unhinted anti-aliased rendering
// (FT_LOAD_NO_HINTING, FT_RENDER_MODE_NORMAL) over every glyph of Liberation
// Serif and DejaVu Sans at several sizes: the same placement within a pixel
// and nearly the same coverage.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BBOX_H
#include FT_OUTLINE_H
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "font/font.h"
#include "raster/rasterize.h"

namespace {

struct FtLibrary {
  FT_Library lib = nullptr;
  FtLibrary() { FT_Init_FreeType(&lib); }
  ~FtLibrary() { FT_Done_FreeType(lib); }
};

struct FtFace {
  FT_Face face = nullptr;
  ~FtFace() {
    if (face)
      FT_Done_Face(face);
  }
};

// One glyph compared in a common pixel frame (origin at the pen position).
struct Diff {
  uint64_t abs_sum = 0; // sum of |ours − FreeType| over the union of both boxes
  uint64_t pixels = 0;  // pixels in that union
  uint64_t ours_ink = 0;
  uint64_t ft_ink = 0;
};

Diff compare(const raster::Coverage& ours, const FT_Bitmap& bm, int ft_left, int ft_top) {
  // FreeType's top is rows above the baseline (y up); ours is y down.
  const int ft_y0 = -ft_top;
  const int x0 = std::min<int>(ours.left, ft_left);
  const int y0 = std::min<int>(ours.top, ft_y0);
  const int x1 =
      std::max<int>(ours.left + static_cast<int>(ours.width), ft_left + static_cast<int>(bm.width));
  const int y1 =
      std::max<int>(ours.top + static_cast<int>(ours.height), ft_y0 + static_cast<int>(bm.rows));
  Diff d;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      int a = 0;
      int b = 0;
      const int ox = x - ours.left, oy = y - ours.top;
      if (ox >= 0 && oy >= 0 && ox < static_cast<int>(ours.width) &&
          oy < static_cast<int>(ours.height)) {
        a = ours.data[static_cast<std::size_t>(oy) * ours.width + static_cast<std::size_t>(ox)];
      }
      const int fx = x - ft_left, fy = y - ft_y0;
      if (fx >= 0 && fy >= 0 && fx < static_cast<int>(bm.width) && fy < static_cast<int>(bm.rows)) {
        b = bm.buffer[fy * bm.pitch + fx];
      }
      d.abs_sum += static_cast<uint64_t>(std::abs(a - b));
      d.ours_ink += static_cast<uint64_t>(a);
      d.ft_ink += static_cast<uint64_t>(b);
      ++d.pixels;
    }
  }
  return d;
}

struct FaceCase {
  const char* path;
};

class FreeTypePeer : public ::testing::TestWithParam<FaceCase> {};

TEST_P(FreeTypePeer, EveryGlyphMatchesFreeType) {
  const std::string path = GetParam().path;
  auto font = font::Font::from_file(path);
  ASSERT_TRUE(font.has_value()) << path << ": " << font.error().message();
  FtLibrary ft;
  FtFace face;
  ASSERT_EQ(FT_New_Face(ft.lib, path.c_str(), 0, &face.face), 0) << path;
  ASSERT_EQ(face.face->units_per_EM, font->units_per_em);

  // Pixels per em: 12 pt and 48 pt at 96 dpi, and two sizes between.
  struct SizeCase {
    float size;
    double max_mean_abs; // of 255, per pixel of the union of both masks
    double max_ink_rel;  // total ink of the face, relative
  };
  const SizeCase sizes[] = {
      {9.0f, 5.0, 0.04}, {16.0f, 3.5, 0.01}, {25.5f, 2.5, 0.01}, {64.0f, 1.0, 0.01}};
  for (const auto& [size, max_mean_abs, max_ink_rel] : sizes) {
    ASSERT_EQ(FT_Set_Char_Size(face.face, 0, static_cast<FT_F26Dot6>(size * 64), 72, 72), 0);
    Diff total;
    uint64_t glyphs = 0, outline_errors = 0, origin_off = 0, control_box_cases = 0;
    uint64_t ink_outliers = 0;
    for (uint32_t g = 0; g < font->num_glyphs; ++g) {
      const auto outline = font->outline(static_cast<uint16_t>(g));
      if (!outline) {
        ++outline_errors;
        continue;
      }
      ASSERT_EQ(FT_Load_Glyph(face.face, g, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP), 0) << g;
      const FT_GlyphSlot slot = face.face->glyph;
      // The exact box of the curves, before rendering (26.6 pixels, y up).
      FT_BBox exact{};
      FT_Outline_Get_BBox(&slot->outline, &exact);
      ASSERT_EQ(FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL), 0) << g;
      const raster::Coverage ours = raster::rasterize(*outline, font->units_per_em, size);
      if (outline->empty()) {
        EXPECT_TRUE(ours.empty()) << g;
        continue;
      }
      if (slot->bitmap.width == 0 || slot->bitmap.rows == 0 || ours.empty()) {
        continue; // hairline glyphs that one side leaves empty
      }
      ++glyphs;
      // FreeType places its bitmap by the box of all points, control points
      // included; we box the flattened curve, which lies inside the exact
      // box of the curves. So: within a pixel of FreeType's origin, or, where
      // a control point lies far outside the curve, of the exact box's.
      const int exact_left = static_cast<int>(std::floor(exact.xMin / 64.0));
      const int exact_top = -static_cast<int>(std::ceil(exact.yMax / 64.0));
      const bool near_ft = std::abs(ours.left - slot->bitmap_left) <= 1 &&
                           std::abs(ours.top + slot->bitmap_top) <= 1;
      const bool near_exact =
          std::abs(ours.left - exact_left) <= 1 && std::abs(ours.top - exact_top) <= 1;
      if (!near_ft) {
        ++control_box_cases;
      }
      if (!near_ft && !near_exact) {
        ++origin_off;
        ADD_FAILURE() << path << " glyph " << g << " size " << size << ": ours (" << ours.left
                      << ", " << ours.top << "), FreeType (" << slot->bitmap_left << ", "
                      << -slot->bitmap_top << "), exact box (" << exact_left << ", " << exact_top
                      << ")";
      }
      const Diff d = compare(ours, slot->bitmap, slot->bitmap_left, slot->bitmap_top);
      total.abs_sum += d.abs_sum;
      total.pixels += d.pixels;
      total.ours_ink += d.ours_ink;
      total.ft_ink += d.ft_ink;
      // A glyph's ink (in full pixels) may differ by sampling error on thin
      // horizontal strokes; more than 2 pixels plus 5 % means a lost or
      // doubled part.
      const double ink_diff =
          std::abs(static_cast<double>(d.ours_ink) - static_cast<double>(d.ft_ink)) / 255.0;
      if (ink_diff > 2.0 + 0.05 * static_cast<double>(d.ft_ink) / 255.0) {
        ++ink_outliers;
      }
    }
    const double mean_abs = static_cast<double>(total.abs_sum) / static_cast<double>(total.pixels);
    const double ink_rel =
        std::abs(static_cast<double>(total.ours_ink) - static_cast<double>(total.ft_ink)) /
        static_cast<double>(total.ft_ink);
    std::printf("%s size %.1f: %llu glyphs, mean |diff| %.3f of 255 per pixel, ink %+.3f%%, "
                "%llu ink outliers, %llu placed by the curve box\n",
                path.c_str(), size, static_cast<unsigned long long>(glyphs), mean_abs,
                100.0 * ink_rel, static_cast<unsigned long long>(ink_outliers),
                static_cast<unsigned long long>(control_box_cases));
    EXPECT_GT(glyphs, 2000u);
    EXPECT_EQ(outline_errors, 0u);
    EXPECT_EQ(origin_off, 0u);
    // Measured on both faces: mean |diff| about 4.1 of 255 at 9 px, 2.9 at
    // 16, 2.0 at 25.5 and 0.8 at 64 (four vertical samples per pixel row
    // against FreeType's exact cell areas); total ink within 3 % at 9 px and
    // 0.6 % above; ink outliers below 1 % of the glyphs.
    EXPECT_LT(mean_abs, max_mean_abs) << size;
    EXPECT_LT(ink_rel, max_ink_rel) << size;
    EXPECT_LT(static_cast<double>(ink_outliers), 0.01 * static_cast<double>(glyphs)) << size;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Faces, FreeTypePeer,
    ::testing::Values(FaceCase{"/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf"},
                      FaceCase{"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"}));

} // namespace
