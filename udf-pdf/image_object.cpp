// Image objects: splitting RGBA into colour and alpha, choosing lossless or
// JPEG, and writing the objects. JPEG comes from libjpeg-turbo, resampling
// from stb_image_resize (compiled privately in resample_stb.cpp).
#include "udf-pdf/image_object.h"

#include <turbojpeg.h>

#include <algorithm>
#include <limits>
#include <memory>

#include "udf-pdf/compress.h"
#include "udf-pdf/resample_stb.h"

namespace udf_pdf::export_ {
namespace {

// Deleter that lets a unique_ptr own the compressor handle, so each early return in encode_jpeg
// destroys it.
struct TjCloser {
  void operator()(void* handle) const { tjDestroy(handle); }
};
// The encoder's output buffer comes from the library's own allocator and must go back through
// tjFree, not delete.
struct TjFree {
  void operator()(unsigned char* buffer) const { tjFree(buffer); }
};

// Dictionary of a Flate-compressed image, for the lossless picture and the soft mask alike.
// ColorSpace and BitsPerComponent are left to the caller.
Dict image_dict(const CompressedSamples& samples, uint32_t colours, uint32_t width,
                uint32_t height) {
  Dict d;
  d.name("Type", "XObject").name("Subtype", "Image").name("Filter", "FlateDecode");
  // A predicted stream has a filter byte before each row, so the reader needs Colors and Columns
  // to find the row length: 100 RGB pixels take 1 + 300 bytes.
  if (samples.predicted) {
    d.dict("DecodeParms", Dict()
                              .integer("Predictor", 15)
                              .integer("Colors", colours)
                              .integer("BitsPerComponent", 8)
                              .integer("Columns", width));
  }
  d.integer("Width", width).integer("Height", height);
  return d;
}

} // namespace

// Each axis is capped on its own and never enlarged. For 2000 × 900 and a target of 1000 × 1000
// the limits are 1300 × 1300; the width exceeds its limit, so the result is 1000 × 900.
PixelSize jpeg_output_size(uint32_t width, uint32_t height, const ImageTarget& target) {
  // Unsigned 32-bit arithmetic, as the limits are defined: a target of 999
  // gives 1298, and a huge target wraps rather than overflowing.
  const uint32_t limit_w = target.width * 13u / 10u;
  const uint32_t limit_h = target.height * 13u / 10u;
  if (width > limit_w || height > limit_h) {
    // At least 1 on each axis, because resample refuses a size of 0.
    return {std::max(1u, std::min(width, target.width)),
            std::max(1u, std::min(height, target.height))};
  }
  return {width, height};
}

std::vector<uint8_t> resample(std::span<const uint8_t> samples, uint32_t channels, uint32_t width,
                              uint32_t height, uint32_t out_width, uint32_t out_height) {
  constexpr uint32_t kIntMax = std::numeric_limits<int>::max();
  // These products are used only once the checks below pass. The int limits on row length and
  // height keep them under 2^62, so a wrapped product is never relied on.
  const uint64_t in_need = uint64_t{width} * height * channels;
  const uint64_t out_need = uint64_t{out_width} * out_height * channels;
  if (width == 0 || height == 0 || out_width == 0 || out_height == 0 || samples.size() < in_need ||
      uint64_t{width} * channels > kIntMax || uint64_t{out_width} * channels > kIntMax ||
      height > kIntMax || out_height > kIntMax) {
    return {};
  }
  std::vector<uint8_t> out(static_cast<std::size_t>(out_need));
  if (!internal::catmull_rom_resize(samples.data(), width, height, out.data(), out_width,
                                    out_height, channels)) {
    return {};
  }
  return out;
}

std::optional<std::vector<uint8_t>> encode_jpeg(std::span<const uint8_t> rgb, uint32_t width,
                                                uint32_t height) {
  // JPEG stores each side in 16 bits. The limit also makes the casts to int below lossless.
  constexpr uint32_t kMaxSide = 65535;
  if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide ||
      rgb.size() < uint64_t{width} * height * 3) {
    return std::nullopt;
  }
  std::unique_ptr<void, TjCloser> handle(tjInitCompress());
  if (!handle) {
    return std::nullopt;
  }
  // Starting from a null buffer makes tjCompress2 allocate the output itself. The 0 after the
  // width is the row pitch and means tightly packed rows.
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  const int rc =
      tjCompress2(handle.get(), rgb.data(), static_cast<int>(width), 0, static_cast<int>(height),
                  TJPF_RGB, &buffer, &size, TJSAMP_420, kJpegQuality, 0);
  // Owned before the result code is looked at, so a buffer left by a failed call is freed too.
  std::unique_ptr<unsigned char, TjFree> owned(buffer);
  if (rc != 0 || buffer == nullptr) {
    return std::nullopt;
  }
  return std::vector<uint8_t>(buffer, buffer + size);
}

// Builds the lossless form first and lets a JPEG replace it only when that comes out smaller.
// `out` carries the stored size through all the fallbacks and must match whichever form is kept,
// since the mask is written at that size.
ImageStreams make_image_streams(uint32_t width, uint32_t height, std::span<const uint8_t> rgba,
                                const std::optional<ImageTarget>& target, Colours colours) {
  const std::size_t pixels_in = rgba.size() / 4;
  const uint32_t channels = colours == Colours::grey ? 1 : 3;
  std::vector<uint8_t> colour(pixels_in * channels);
  std::vector<uint8_t> alpha(pixels_in);
  // One alpha below 255 is enough to need a mask; if there is none, the alpha plane is dropped.
  bool transparent = false;
  for (std::size_t i = 0; i < pixels_in; ++i) {
    const uint8_t* p = &rgba[i * 4];
    if (channels == 1) {
      colour[i] = grey_of(p[0], p[1], p[2]);
    } else {
      colour[i * 3] = p[0];
      colour[i * 3 + 1] = p[1];
      colour[i * 3 + 2] = p[2];
    }
    alpha[i] = p[3];
    transparent = transparent || alpha[i] != 255;
  }

  // Made even when JPEG will be tried, as it is both the fallback and the size to beat.
  CompressedSamples lossless = compress_samples(colour, channels, width);

  // A 32-bit product, as the threshold is defined; the sample check below
  // keeps a wrapped product from reaching the encoder.
  const uint32_t pixel_count = width * height;
  std::optional<std::vector<uint8_t>> jpeg;
  PixelSize out{width, height};
  // A picture of 500 × 400 pixels just reaches the threshold of 200000. Grey pictures have one
  // channel and stop at the first test.
  if (channels == 3 && target && target->width != 0 && target->height != 0 &&
      pixel_count >= kMinJpegPixels && colour.size() >= uint64_t{width} * height * 3) {
    out = jpeg_output_size(width, height, *target);
    if (out == PixelSize{width, height}) {
      jpeg = encode_jpeg(colour, width, height);
    } else {
      const auto scaled = resample(colour, 3, width, height, out.width, out.height);
      // A failed resample leaves `jpeg` empty, which the test below turns into the lossless form.
      if (!scaled.empty()) {
        jpeg = encode_jpeg(scaled, out.width, out.height);
      }
    }
    // On a tie the lossless form wins. The size is reset with it, because the lossless samples
    // were never resampled.
    if (!jpeg || jpeg->size() >= lossless.data.size()) {
      jpeg.reset();
      out = {width, height};
    }
  }
  // The mask follows the stored size; resampled before anything is written,
  // so a failure can still fall back to the lossless form.
  if (transparent && jpeg && out != PixelSize{width, height}) {
    std::vector<uint8_t> scaled_alpha = resample(alpha, 1, width, height, out.width, out.height);
    if (scaled_alpha.empty()) {
      jpeg.reset();
      out = {width, height};
    } else {
      alpha = std::move(scaled_alpha);
    }
  }

  ImageStreams streams;
  if (jpeg) {
    streams.image.name("Type", "XObject").name("Subtype", "Image").name("Filter", "DCTDecode");
    streams.image.integer("Width", out.width).integer("Height", out.height);
    streams.data = std::move(*jpeg);
  } else {
    // Every path that leaves `jpeg` empty has `out` back at width × height, so picture and mask
    // agree here as well. The dictionary is built before the data is moved out.
    streams.image = image_dict(lossless, channels, width, height);
    streams.data = std::move(lossless.data);
  }
  streams.image.name("ColorSpace", channels == 1 ? "DeviceGray" : "DeviceRGB")
      .integer("BitsPerComponent", 8);
  if (transparent) {
    // The mask stays lossless even beside a JPEG picture.
    CompressedSamples mask = compress_samples(alpha, 1, out.width);
    streams.has_mask = true;
    streams.mask = image_dict(mask, 1, out.width, out.height);
    streams.mask.name("ColorSpace", "DeviceGray").integer("BitsPerComponent", 8);
    streams.mask_data = std::move(mask.data);
  }
  return streams;
}

// The returned count tells the caller how many object numbers are used up, starting at `id`.
ImageObjects write_image_streams(PdfWriter& writer, int32_t id, const ImageStreams& streams) {
  if (!streams.has_mask) {
    writer.stream(id, streams.image, streams.data);
    return {id, 1};
  }
  // The streams are made without knowing their object numbers, so the mask reference is added
  // here, to a copy.
  Dict image = streams.image;
  image.ref("SMask", id + 1);
  writer.stream(id, image, streams.data);
  writer.stream(id + 1, streams.mask, streams.mask_data);
  return {id, 2};
}

ImageObjects write_image_xobject(PdfWriter& writer, int32_t id, uint32_t width, uint32_t height,
                                 std::span<const uint8_t> rgba,
                                 const std::optional<ImageTarget>& target) {
  return write_image_streams(writer, id, make_image_streams(width, height, rgba, target));
}

} // namespace udf_pdf::export_
