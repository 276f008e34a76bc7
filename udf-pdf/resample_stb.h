// The one doorway to stb_image_resize, whose implementation is compiled
// privately (static functions) in resample_stb.cpp.
#pragma once

#include <cstdint>

namespace udf_pdf::internal {

// Catmull-Rom resampling of 8-bit samples, `channels` a pixel, rows packed;
// false when stb refuses. Sizes are the caller's to check (each side and
// row length within int).
bool catmull_rom_resize(const uint8_t* in, uint32_t width, uint32_t height, uint8_t* out,
                        uint32_t out_width, uint32_t out_height, uint32_t channels);

} // namespace udf_pdf::internal
