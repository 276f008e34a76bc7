// libFuzzer target for fonts, which come from strangers: parsing a face (or
// a collection's face) and every reader of a parsed face (outlines, boxes,
// advances, character map, MATH, subsets) plus the catalogue functions that
// work on raw bytes. Any input must give values or errors, never a crash,
// a hang or an unbounded allocation.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "font/faces.h"
#include "font/font.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 1)
    return 0;
  // The first byte picks the face and the subset mode; the rest is the file.
  const uint8_t control = data[0];
  const std::span<const uint8_t> file(data + 1, size - 1);

  (void)font::face_count(file);
  const uint32_t index = control & 1;
  (void)font::face_info(file, index);
  const char32_t probe[] = {U'A', U'ğ', U'\U0001F600'};
  (void)font::face_covers(file, index, probe);
  if (auto face = font::extract_face(file, index))
    (void)font::Font::parse(std::move(*face));

  auto f = font::Font::parse_index(std::vector<uint8_t>(file.begin(), file.end()), index);
  if (!f)
    return 0;
  const uint32_t n = f->num_glyphs;
  std::vector<uint16_t> some;
  font::Outline reused;
  for (uint32_t g = 0; g < n && g < 64; ++g) {
    (void)f->outline(static_cast<uint16_t>(g));
    (void)f->outline_into(static_cast<uint16_t>(g), reused);
    (void)f->glyph_bbox(static_cast<uint16_t>(g));
    (void)f->advance(static_cast<uint16_t>(g));
    (void)f->math_vert_variants(static_cast<uint16_t>(g));
    if (g % 3 == 0)
      some.push_back(static_cast<uint16_t>(g));
  }
  (void)f->outline(0xFFFF);
  for (char32_t c : {U'\0', U' ', U'A', U'ş', U'€', U'\U0001D400', U'\U0010FFFF'}) {
    (void)f->glyph_for_char(c);
  }
  (void)f->math_constants();
  if (auto sub = f->subset(some, (control & 2) != 0)) {
    if (auto again = font::Font::parse(std::move(*sub))) {
      for (uint16_t g : some)
        (void)again->outline(g);
    }
  }
  return 0;
}
