// Base64 and picture decoding for the page renderer. The pixel cap is tested
// on the header before the decoder allocates anything, so a picture that
// claims a huge size costs nothing.
#include "snapshot/image.h"

#include <algorithm>
#include <array>

#include "base/base64.h"
#include "base/byte_reader.h"
#include "snapshot/bytes.h"
#include "snapshot/image_stb.h"

namespace snapshot {
namespace {

using snapshot::bytes::kPngSignature;

bool starts_with(std::span<const uint8_t> bytes, std::span<const uint8_t> prefix) {
  if (bytes.size() < prefix.size()) {
    return false;
  }
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (bytes[i] != prefix[i]) {
      return false;
    }
  }
  return true;
}

constexpr uint32_t kIhdr = 0x49484452;
constexpr uint32_t kIend = 0x49454E44;

bool is_png(std::span<const uint8_t> bytes) {
  return starts_with(bytes, kPngSignature);
}

// Every chunk's declared length fits in the bytes that follow it, up to IEND
// (or to the end of the file). stb gathers IDAT data into a buffer grown to
// the declared lengths before it reads them: a 188-byte file declaring 1.6 GB
// would make it reserve 2 GiB.
bool png_chunks_fit(std::span<const uint8_t> bytes) {
  base::ByteReader r(bytes, kPngSignature.size());
  while (r.remaining() >= 8) {
    const uint32_t length = r.u32();
    const uint32_t type = r.u32();
    if (!r.ok() || length > r.remaining() || r.remaining() - length < 4) {
      return false;
    }
    if (type == kIend) {
      return true;
    }
    r.skip(static_cast<std::size_t>(length) + 4);
  }
  return true;
}

// Bytes of a PNG's raw samples from its IHDR: what stb inflates before it
// converts, channels as the colour type has them, at the file's bit depth.
std::optional<uint64_t> png_raw_bytes(std::span<const uint8_t> bytes) {
  base::ByteReader r(bytes, kPngSignature.size() + 4);
  if (r.u32() != kIhdr) {
    return std::nullopt;
  }
  const uint64_t w = r.u32();
  const uint64_t h = r.u32();
  const uint64_t depth = r.u8();
  const uint8_t colour = r.u8();
  if (!r.ok()) {
    return std::nullopt;
  }
  const uint64_t channels = colour == 2 ? 3 : colour == 4 ? 2 : colour == 6 ? 4 : 1;
  return (w * channels * depth + 7) / 8 * h + h;
}

// What a JPEG's markers say before stb reads them: whether every Huffman
// table is sound, and a progressive file's coefficient buffers (2 bytes per
// sample of each component, from its SOF2 frame; 0 for a baseline file).
struct JpegMarkers {
  bool sound = true;
  uint64_t coefficient_bytes = 0;
};

// The Huffman tables of one DHT segment: stb 2.27 builds a table from 16
// code counts without checking that they add up to at most 256 symbols, and
// writes past its arrays when they do not.
bool huffman_tables_sound(base::ByteReader body) {
  while (body.remaining() > 0) {
    const uint8_t kind = body.u8();
    if ((kind >> 4) > 1 || (kind & 15) > 3) {
      return false;
    }
    uint32_t symbols = 0;
    for (int i = 0; i < 16; ++i) {
      symbols += body.u8();
    }
    if (!body.ok() || symbols > 256 || !body.skip(symbols)) {
      return false;
    }
  }
  return true;
}

// Walks every marker segment of the file after its start-of-image marker
// (which ends at `start`), the tables between the scans of a progressive
// file included (entropy-coded data is passed over up to the next marker).
JpegMarkers jpeg_markers(std::span<const uint8_t> bytes, std::size_t start = 2) {
  JpegMarkers out;
  base::ByteReader r(bytes, start);
  while (r.remaining() >= 2) {
    if (r.u8() != 0xFF) {
      continue; // inside entropy-coded data
    }
    uint8_t marker = r.u8();
    while (marker == 0xFF && r.ok()) {
      marker = r.u8();
    }
    if (!r.ok() || marker == 0xD9) {
      break; // end of the file's image
    }
    if (marker == 0x00 || marker == 0x01 || marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7)) {
      continue; // a stuffed byte, or a marker without a length
    }
    const uint16_t length = r.u16();
    if (!r.ok() || length < 2) {
      out.sound = false;
      return out;
    }
    const std::size_t body_at = r.offset();
    if (!r.skip(length - 2u)) {
      // Cut short: stb reads the missing bytes as 0 and builds a Huffman
      // table from what is there; other segments it finds the end of.
      out.sound = marker != 0xC4;
      return out;
    }
    base::ByteReader body(bytes.first(body_at + length - 2u), body_at);
    if (marker == 0xC4 && !huffman_tables_sound(body)) {
      out.sound = false;
      return out;
    }
    if (marker == 0xC2) {
      body.u8(); // precision
      const uint64_t h = body.u16();
      const uint64_t w = body.u16();
      const uint64_t components = body.u8();
      if (body.ok()) {
        out.coefficient_bytes = std::max(out.coefficient_bytes, w * h * components * 2);
      }
    }
  }
  return out;
}

std::optional<ImageSize> checked_size(std::span<const uint8_t> bytes,
                                      const DecodeOptions& options) {
  // The structure first: stb reads Huffman tables and chunk lengths while it
  // reads the header.
  if (is_png(bytes)) {
    const auto raw = png_raw_bytes(bytes);
    if (!raw || *raw > kMaxDecodeScratchBytes || !png_chunks_fit(bytes)) {
      return std::nullopt;
    }
  } else {
    const JpegMarkers markers = jpeg_markers(bytes);
    if (!markers.sound || markers.coefficient_bytes > kMaxDecodeScratchBytes) {
      return std::nullopt;
    }
  }
  const auto info = internal::stb_info(bytes);
  if (!info || static_cast<uint64_t>(info->width) * info->height > options.max_pixels) {
    return std::nullopt;
  }
  return ImageSize{info->width, info->height};
}

std::optional<DecodedImage> decode_checked(std::span<const uint8_t> bytes,
                                           const DecodeOptions& options, uint32_t fx = 1,
                                           uint32_t fy = 1) {
  const auto size = checked_size(bytes, options);
  if (!size) {
    return std::nullopt;
  }
  auto image = internal::stb_decode_rgba(bytes, fx, fy);
  if (!image) {
    return std::nullopt;
  }
  // box_shrink_rgba's size: each side divided by its factor, rounded up.
  const bool reduced = fx >= 2 || fy >= 2;
  const auto shrunk = [&](uint32_t side, uint32_t f) {
    return reduced ? static_cast<uint32_t>((uint64_t{side} + std::max(f, 1u) - 1) / std::max(f, 1u))
                   : side;
  };
  const uint32_t w = shrunk(size->width, fx);
  const uint32_t h = shrunk(size->height, fy);
  if (image->width != w || image->height != h ||
      image->rgba.size() != static_cast<std::size_t>(image->width) * image->height * 4) {
    return std::nullopt;
  }
  return image;
}

// stb_image leaves the palette entries past a short PLTE uninitialised, so
// an index beyond the palette would read stale memory. Such indices get
// opaque black (as libpng gives them): a copy of the file with the palette
// padded to 256 entries. Nothing when the file needs no padding.
std::optional<std::vector<uint8_t>> pad_short_palette(std::span<const uint8_t> bytes) {
  base::ByteReader r(bytes, kPngSignature.size());
  bool indexed = false;
  while (r.remaining() >= 12) {
    const std::size_t start = r.offset();
    const uint32_t length = r.u32();
    const uint32_t type = r.u32();
    if (!r.ok() || length > r.remaining() || r.remaining() - length < 4) {
      return std::nullopt;
    }
    if (type == 0x49484452) { // IHDR: colour type at offset 9 of the data
      auto colour = r.u8_at(r.offset() + 9);
      indexed = colour && *colour == 3;
    }
    if (type == 0x504C5445) { // PLTE
      if (!indexed || length % 3 != 0 || length >= 768) {
        return std::nullopt;
      }
      std::vector<uint8_t> out(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(start));
      auto entries = r.bytes(length);
      std::vector<uint8_t> palette(entries.begin(), entries.end());
      palette.resize(768, 0);
      snapshot::bytes::append_png_chunk(out, "PLTE", palette);
      r.skip(4);
      auto rest = bytes.subspan(r.offset());
      out.insert(out.end(), rest.begin(), rest.end());
      return out;
    }
    if (type == 0x49444154) { // IDAT before any PLTE: nothing to pad
      return std::nullopt;
    }
    r.skip(static_cast<std::size_t>(length) + 4);
  }
  return std::nullopt;
}

// stb copies each IDAT's data into a buffer it makes at the first IDAT with
// data: an empty IDAT before that one is copied to a null pointer, which the
// compiler may take as a promise that the buffer exists. A copy of the file
// without its empty IDAT chunks (they hold nothing); nothing when no empty
// IDAT comes first.
std::optional<std::vector<uint8_t>> drop_leading_empty_idat(std::span<const uint8_t> bytes) {
  constexpr uint32_t kIdat = 0x49444154;
  base::ByteReader r(bytes, kPngSignature.size());
  while (r.remaining() >= 12) {
    const uint32_t length = r.u32();
    const uint32_t type = r.u32();
    if (!r.ok() || length > r.remaining() || r.remaining() - length < 4 || type == kIend) {
      return std::nullopt;
    }
    if (type == kIdat) {
      if (length != 0) {
        return std::nullopt;
      }
      break;
    }
    r.skip(static_cast<std::size_t>(length) + 4);
  }
  std::vector<uint8_t> out(bytes.begin(), bytes.begin() + kPngSignature.size());
  base::ByteReader all(bytes, kPngSignature.size());
  while (all.remaining() >= 12) {
    const std::size_t start = all.offset();
    const uint32_t length = all.u32();
    const uint32_t type = all.u32();
    if (!all.ok() || length > all.remaining() || all.remaining() - length < 4) {
      break;
    }
    all.skip(static_cast<std::size_t>(length) + 4);
    if (type != kIdat || length != 0) {
      out.insert(out.end(), bytes.begin() + static_cast<std::ptrdiff_t>(start),
                 bytes.begin() + static_cast<std::ptrdiff_t>(all.offset()));
    }
  }
  const auto rest = bytes.subspan(all.offset());
  out.insert(out.end(), rest.begin(), rest.end());
  return out;
}

// A PNG decoded after the copies stb needs to read it soundly.
std::optional<DecodedImage> decode_png_checked(std::span<const uint8_t> bytes,
                                               const DecodeOptions& options, uint32_t fx,
                                               uint32_t fy) {
  const auto padded = pad_short_palette(bytes);
  const std::span<const uint8_t> file = padded ? std::span<const uint8_t>(*padded) : bytes;
  if (const auto trimmed = drop_leading_empty_idat(file)) {
    return decode_checked(*trimmed, options, fx, fy);
  }
  return decode_checked(file, options, fx, fy);
}

} // namespace

std::optional<DecodedImage> decode_png_bytes(std::span<const uint8_t> bytes,
                                             const DecodeOptions& options) {
  // The decoder would take other formats too; this entry is for PNG only.
  if (!starts_with(bytes, kPngSignature)) {
    return std::nullopt;
  }
  return decode_png_checked(bytes, options, 1, 1);
}

std::optional<DecodedImage> decode_image_bytes(std::span<const uint8_t> bytes,
                                               const DecodeOptions& options) {
  return decode_image_bytes_reduced(bytes, 1, 1, options);
}

std::optional<DecodedImage> decode_image_bytes_reduced(std::span<const uint8_t> bytes, uint32_t fx,
                                                       uint32_t fy, const DecodeOptions& options) {
  if (bytes.size() >= 4 && bytes[0] == 0x89 && bytes[1] == 'P' && bytes[2] == 'N' &&
      bytes[3] == 'G') {
    if (!is_png(bytes)) {
      return std::nullopt;
    }
    return decode_png_checked(bytes, options, fx, fy);
  }
  if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xD8) {
    return decode_checked(bytes, options, fx, fy);
  }
  return std::nullopt;
}

std::optional<ImageSize> image_size(std::span<const uint8_t> bytes, const DecodeOptions& options) {
  const bool png = bytes.size() >= 4 && bytes[0] == 0x89 && bytes[1] == 'P' && bytes[2] == 'N' &&
                   bytes[3] == 'G';
  if (png ? !is_png(bytes) : !(bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xD8)) {
    return std::nullopt;
  }
  return checked_size(bytes, options);
}

bool jpeg_tables_sound(std::span<const uint8_t> bytes) {
  // stb takes any run of 0xFF fill bytes before the D8 of the start marker.
  std::size_t at = 0;
  while (at < bytes.size() && bytes[at] == 0xFF) {
    ++at;
  }
  if (at == 0 || at == bytes.size() || bytes[at] != 0xD8) {
    return true;
  }
  return jpeg_markers(bytes, at + 1).sound;
}

std::optional<DecodedImage> decode_image_base64(std::string_view text,
                                                const DecodeOptions& options) {
  const std::vector<uint8_t> bytes = base::base64_decode_lenient(text);
  return decode_image_bytes(bytes, options);
}

} // namespace snapshot
