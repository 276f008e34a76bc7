// The one doorway to stb_image, whose implementation is compiled privately
// (static functions) in image_stb.cpp so no other module's copy can clash.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "snapshot/image.h"

namespace snapshot::internal {

enum class StbKind : uint8_t { kPng, kJpeg };

// Reads the header only; nothing when stb does not recognise the file.
struct StbInfo {
  uint32_t width = 0;
  uint32_t height = 0;
};
std::optional<StbInfo> stb_info(std::span<const uint8_t> bytes);

// Decodes to RGBA, reduced by whole factors (1 and 1: as decoded); nothing
// on any decoder error.
std::optional<DecodedImage> stb_decode_rgba(std::span<const uint8_t> bytes, uint32_t fx = 1,
                                            uint32_t fy = 1);

} // namespace snapshot::internal
