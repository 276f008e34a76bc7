// stb_image_resize with static linkage, so no other module's copy can clash.
#include "udf-pdf/resample_stb.h"

#define STB_IMAGE_RESIZE_STATIC
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include <stb_image_resize.h>

namespace udf_pdf::internal {

// Hands packed rows to stb_image_resize, where a stride of 0 means no padding. Every channel is
// filtered alike, without alpha weighting, and values are taken as linear, so no gamma conversion
// happens. Samples beyond an edge repeat the edge pixel.
bool catmull_rom_resize(const uint8_t* in, uint32_t width, uint32_t height, uint8_t* out,
                        uint32_t out_width, uint32_t out_height, uint32_t channels) {
  return stbir_resize_uint8_generic(in, static_cast<int>(width), static_cast<int>(height), 0, out,
                                    static_cast<int>(out_width), static_cast<int>(out_height), 0,
                                    static_cast<int>(channels), STBIR_ALPHA_CHANNEL_NONE, 0,
                                    STBIR_EDGE_CLAMP, STBIR_FILTER_CATMULLROM,
                                    STBIR_COLORSPACE_LINEAR, nullptr) != 0;
}

} // namespace udf_pdf::internal
