// Pictures as image optimisation handles them: PNG, JPEG, GIF, BMP and TIFF
// files recognised from their content and read in their own pixel format
// (grey, grey with alpha, RGB, RGB with alpha; 8 bits a sample), resized by
// area averaging, and written again as PNG or JPEG. Reading looks at the
// header first and refuses a picture whose pixels would need more than the
// memory limit before anything is allocated for them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace norvak_app::imgopt {

// The decoded image a picture may need at most (512 MiB).
inline constexpr uint64_t kMaxPictureBytes = 536870912;

struct Picture {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t channels = 0;        // 1 grey, 2 grey + alpha, 3 RGB, 4 RGB + alpha
  std::vector<uint8_t> samples; // rows top to bottom, width × channels bytes a row

  bool has_alpha() const { return channels == 2 || channels == 4; }
};

// What the header says, before any pixel is decoded.
struct PictureHeader {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t channels = 0;
  // The bytes the decoder holds for the pixels, estimated from the header:
  // its own form of them (16-bit samples count two bytes); for TIFF,
  // libtiff's RGBA raster and a strip or tile in the file's own samples and
  // bits besides.
  uint64_t decoded_bytes = 0;
};

std::optional<PictureHeader> read_picture_header(std::span<const uint8_t> file);

// Nothing when the bytes are no picture of the five formats, the header's
// decoded size exceeds `max_bytes` or the decoder fails. 16-bit samples are
// kept at their high byte; palettes are expanded. A TIFF with more samples
// than colour and alpha (more than four, five with an extra sample) is no
// picture here.
std::optional<Picture> read_picture(std::span<const uint8_t> file,
                                    uint64_t max_bytes = kMaxPictureBytes);

// The pixels as 8-bit RGB (alpha dropped, grey repeated) or RGBA.
std::vector<uint8_t> to_rgb(const Picture& picture);
std::vector<uint8_t> to_rgba(const Picture& picture);

// Whether any pixel's alpha is below 255 (false without an alpha channel).
bool any_transparent(const Picture& picture);

// The picture fitted to `width` pixels, the height keeping the aspect ratio
// (rounded, at least 1), each output pixel the area-weighted mean of the
// source pixels it covers; same channels.
Picture downscale_to_width(const Picture& picture, uint32_t width);

// A PNG of the picture in its own channels; a baseline JPEG of its RGB at
// quality 85.
std::optional<std::vector<uint8_t>> encode_png(const Picture& picture);
std::optional<std::vector<uint8_t>> encode_jpeg(const Picture& picture);

} // namespace norvak_app::imgopt
