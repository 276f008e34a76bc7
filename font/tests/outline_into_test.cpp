// Reading glyph after glyph of real faces into one reused Outline, as the
// glyph caches do, against reading each into a fresh one.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "font/font.h"
#include "font/tests/test_font.h"

namespace {

using font_test::outline_into_agrees;

struct FaceCase {
  const char* name;
  const char* path;
};
const FaceCase kFaces[] = {
    {"LiberationSerif", "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf"},
    {"DejaVuSans", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"},
};

bool is_composite(const font::Font& f, uint16_t g) {
  const auto range = f.glyph_range(g);
  return range && *range && (*range)->start < f.data.size() && (f.data[(*range)->start] & 0x80);
}

TEST(OutlineInto, EveryGlyphOfRealFacesIntoOneOutline) {
  for (const FaceCase& face : kFaces) {
    SCOPED_TRACE(face.name);
    const auto f = font::Font::from_file(face.path);
    ASSERT_TRUE(f) << f.error().message();
    // The composite with the most points, the smallest non-empty glyph and a
    // space, read in that order into one outline: each read replaces what
    // the one before left, and the later, smaller ones allocate nothing.
    uint16_t big = 0;
    uint16_t small = 0;
    std::size_t big_points = 0;
    std::size_t small_points = SIZE_MAX;
    for (uint32_t g = 0; g < f->num_glyphs; ++g) {
      const auto o = f->outline(static_cast<uint16_t>(g));
      ASSERT_TRUE(o) << "glyph " << g << ": " << o.error().message();
      const std::size_t n = o->points.size();
      if (is_composite(*f, static_cast<uint16_t>(g)) && n > big_points) {
        big = static_cast<uint16_t>(g);
        big_points = n;
      }
      if (n > 0 && n < small_points) {
        small = static_cast<uint16_t>(g);
        small_points = n;
      }
    }
    ASSERT_GT(big_points, small_points);
    const uint16_t space = f->glyph_for_char(U' ').value_or(0);
    ASSERT_TRUE(f->outline(space)->empty());

    font::Outline reused;
    ASSERT_TRUE(outline_into_agrees(*f, big, reused));
    ASSERT_EQ(reused.points.size(), big_points);
    const std::size_t capacity = reused.points.capacity();
    ASSERT_TRUE(outline_into_agrees(*f, small, reused));
    ASSERT_TRUE(outline_into_agrees(*f, space, reused));
    EXPECT_TRUE(reused.empty());
    EXPECT_EQ(reused.points.capacity(), capacity);

    for (uint32_t g = 0; g < f->num_glyphs; ++g)
      ASSERT_TRUE(outline_into_agrees(*f, static_cast<uint16_t>(g), reused));
  }
}

} // namespace
