// Every glyph of Liberation Serif and DejaVu Sans at several sizes hashed
// mask by mask (box and coverage bytes): the rasteriser's speed work must
// leave each byte as it was, and this pins them all.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "font/font.h"
#include "raster/rasterize.h"

namespace {

// FNV-1a, 64-bit.
struct Fnv {
  uint64_t h = 14695981039346656037ull;
  void byte(uint8_t v) { h = (h ^ v) * 1099511628211ull; }
  void word(uint32_t v) {
    for (int i = 0; i < 4; ++i)
      byte(static_cast<uint8_t>(v >> (8 * i)));
  }
};

struct FaceMasks {
  const char* path;
  float size;
  uint64_t hash;
};

uint64_t mask_hash(const raster::Coverage& cov, Fnv fnv = {}) {
  fnv.word(cov.width);
  fnv.word(cov.height);
  fnv.word(static_cast<uint32_t>(cov.left));
  fnv.word(static_cast<uint32_t>(cov.top));
  for (uint8_t v : cov.data)
    fnv.byte(v);
  return fnv.h;
}

class FaceMaskHash : public ::testing::TestWithParam<FaceMasks> {};

TEST_P(FaceMaskHash, EveryGlyphKeepsItsMask) {
  const FaceMasks& c = GetParam();
  auto font = font::Font::from_file(c.path);
  ASSERT_TRUE(font.has_value()) << c.path << ": " << font.error().message();
  Fnv fnv;
  for (uint32_t g = 0; g < font->num_glyphs; ++g) {
    const auto outline = font->outline(static_cast<uint16_t>(g));
    ASSERT_TRUE(outline.has_value()) << g;
    const raster::Coverage cov = raster::rasterize(*outline, font->units_per_em, c.size);
    fnv.h = mask_hash(cov, fnv);
  }
  EXPECT_EQ(fnv.h, c.hash) << c.path << " size " << c.size;
}

// Masks over a million rows tall, where the lower sub-row samples no longer
// fall exactly on eighths of a pixel: a thin bar with a curved side.
TEST(FaceMaskHash, TallMasksKeepTheirBytes) {
  const raster::Contour bar = {
      {0, 0, true}, {0.0009f, 500, false}, {0.002f, 1000, true}, {0.002f, 0, true}};
  struct Case {
    float size;
    uint64_t hash;
  };
  const Case cases[] = {{1.2e6f, 5700304001494595118ull},
                        {2.5e6f, 17129604183673584480ull},
                        {5.5e6f, 18395001393107707863ull}};
  for (const Case& c : cases) {
    const raster::Coverage cov = raster::rasterize(font::Outline::of({&bar, 1}), 1000, c.size);
    EXPECT_GT(cov.height, 1u << 20);
    EXPECT_EQ(mask_hash(cov), c.hash) << c.size;
  }
}

constexpr const char* kSerif = "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf";
constexpr const char* kSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Hashes as the rasteriser computed them before its buffers and sweep were
// reworked; sizes from text sizes at 72 and 96 dpi to a large heading, one
// mirrored.
INSTANTIATE_TEST_SUITE_P(Faces, FaceMaskHash,
                         ::testing::Values(FaceMasks{kSerif, 9.0f, 14202323600473775052ull},
                                           FaceMasks{kSerif, 16.0f, 9616220354743682966ull},
                                           FaceMasks{kSerif, 25.5f, 13506345015026013965ull},
                                           FaceMasks{kSerif, 64.0f, 11805642214822556614ull},
                                           FaceMasks{kSerif, 133.7f, 16372660725343789983ull},
                                           FaceMasks{kSerif, -21.3f, 2871097360989049578ull},
                                           FaceMasks{kSans, 9.0f, 15942364967752482080ull},
                                           FaceMasks{kSans, 16.0f, 7218996089199742261ull},
                                           FaceMasks{kSans, 25.5f, 1104903005415644531ull},
                                           FaceMasks{kSans, 64.0f, 7891916743029582691ull},
                                           FaceMasks{kSans, 133.7f, 10042573991840516066ull},
                                           FaceMasks{kSans, -21.3f, 10537316956279231258ull}));

} // namespace
