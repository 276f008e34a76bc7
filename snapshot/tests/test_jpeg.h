// Baseline JPEG files for shared tests (stb_image_write, compiled in
// test_jpeg.cpp), so JPEG cases need no files.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace snapshot::testing {

// `pixels`: width * height * components bytes (1 grey, 3 RGB).
std::vector<uint8_t> make_jpeg(int width, int height, int components,
                               std::span<const uint8_t> pixels, int quality = 90);

} // namespace snapshot::testing
