// Decoded pictures as PDF image objects: 8-bit DeviceRGB samples, lossless
// (zlib, PNG predictors when smaller) or, for large pictures with a target
// size, resampled and JPEG-encoded when that is smaller; any transparency as
// a DeviceGray soft mask in the object after it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "udf-pdf/compress.h"
#include "udf-pdf/pdf_writer.h"

namespace udf_pdf::export_ {

// The pixel size of the picture's largest printed size at 150 dots per inch.
struct ImageTarget {
  uint32_t width = 0;
  uint32_t height = 0;
};

// Pictures below this many pixels always stay lossless.
inline constexpr uint32_t kMinJpegPixels = 200000;
inline constexpr int kJpegQuality = 85;

struct ImageObjects {
  int32_t id = 0;     // the image object pages refer to
  uint32_t count = 0; // numbers used: 1, or 2 with a soft mask
};

// Writes the image object `id` and, when some alpha is below 255, its soft
// mask `id` + 1. `rgba` is 4 bytes a pixel, rows top to bottom (a trailing
// group of fewer than 4 bytes is ignored). The caller keeps 1 ≤ id and
// id + 1 ≤ kMaxObjectId.
ImageObjects write_image_xobject(PdfWriter& writer, int32_t id, uint32_t width, uint32_t height,
                                 std::span<const uint8_t> rgba,
                                 const std::optional<ImageTarget>& target);

// The colours of a file: as the document has them (DeviceRGB), or each as
// its grey (DeviceGray) for a job printed in grey. Grey pictures never try
// JPEG.
enum class Colours : uint8_t { rgb, grey };

// write_image_xobject in two steps: the objects' dictionaries and streams,
// made apart from the writer (the splitting, compressing and any JPEG, the
// costly part, so that the pictures of an export can be made on several
// threads), and then the writing under `id` (and `id` + 1 for the mask).
struct ImageStreams {
  Dict image; // every key but /Length and /SMask
  std::vector<uint8_t> data;
  bool has_mask = false;
  Dict mask;
  std::vector<uint8_t> mask_data;
};
ImageStreams make_image_streams(uint32_t width, uint32_t height, std::span<const uint8_t> rgba,
                                const std::optional<ImageTarget>& target,
                                Colours colours = Colours::rgb);
ImageObjects write_image_streams(PdfWriter& writer, int32_t id, const ImageStreams& streams);

// The grey of a pixel as printing in grey takes it:
// (299 × red + 587 × green + 114 × blue) / 1000, integer division.
constexpr uint8_t grey_of(uint8_t r, uint8_t g, uint8_t b) {
  return static_cast<uint8_t>((299u * r + 587u * g + 114u * b) / 1000u);
}

// The size the picture is stored at for this target when JPEG is tried:
// both axes capped to the target once either exceeds 1.3 times it.
struct PixelSize {
  uint32_t width = 0;
  uint32_t height = 0;
  bool operator==(const PixelSize&) const = default;
};
PixelSize jpeg_output_size(uint32_t width, uint32_t height, const ImageTarget& target);

// Catmull-Rom resampling of 8-bit samples with `channels` (1 or 3) a pixel;
// empty when either size is 0 or the input is short.
std::vector<uint8_t> resample(std::span<const uint8_t> samples, uint32_t channels, uint32_t width,
                              uint32_t height, uint32_t out_width, uint32_t out_height);

// A baseline JFIF file of the RGB samples at quality 85; nothing when the
// encoder refuses (for instance a side beyond 65535).
std::optional<std::vector<uint8_t>> encode_jpeg(std::span<const uint8_t> rgb, uint32_t width,
                                                uint32_t height);

} // namespace udf_pdf::export_
