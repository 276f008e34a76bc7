// The one doorway to stb_image for image optimisation, whose implementation
// is compiled privately (static functions) in picture_stb.cpp, with the
// formats the optimisation reads: PNG, JPEG, GIF and BMP.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "app/services/picture.h"

namespace norvak_app::imgopt::internal {

// The header's size and channels; nothing when stb does not recognise it.
std::optional<PictureHeader> stb_header(std::span<const uint8_t> file);

// The pixels in the file's own channels at 8 bits; nothing on any error.
std::optional<Picture> stb_decode(std::span<const uint8_t> file);

} // namespace norvak_app::imgopt::internal
