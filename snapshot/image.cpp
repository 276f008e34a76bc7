// Base64 and picture decoding for the page renderer. The pixel cap is tested
// on the header before the decoder allocates anything, so a picture that
// claims a huge size costs nothing.
#include "snapshot/image.h"

#include <array>

#include "base/base64.h"
#include "base/byte_reader.h"
#include "base/deflate.h"
#include "snapshot/image_stb.h"

namespace snapshot {
namespace {

constexpr std::array<uint8_t, 8> kPngSignature = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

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

bool within_cap(const internal::StbInfo& info, const DecodeOptions& options) {
  return static_cast<uint64_t>(info.width) * info.height <= options.max_pixels;
}

std::optional<DecodedImage> decode_checked(std::span<const uint8_t> bytes,
                                           const DecodeOptions& options) {
  auto info = internal::stb_info(bytes);
  if (!info || !within_cap(*info, options)) {
    return std::nullopt;
  }
  auto image = internal::stb_decode_rgba(bytes);
  if (!image || image->width != info->width || image->height != info->height ||
      image->rgba.size() != static_cast<std::size_t>(image->width) * image->height * 4) {
    return std::nullopt;
  }
  return image;
}

void put_u32be(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) {
    out.push_back(static_cast<uint8_t>(v >> shift));
  }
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
      put_u32be(out, 768);
      const std::size_t body = out.size();
      put_u32be(out, type);
      auto entries = r.bytes(length);
      out.insert(out.end(), entries.begin(), entries.end());
      out.resize(body + 4 + 768, 0);
      put_u32be(out, base::crc32(std::span<const uint8_t>(out).subspan(body)));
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

} // namespace

std::string base64_encode(std::span<const uint8_t> bytes) {
  return base::base64_encode(bytes);
}

std::vector<uint8_t> base64_decode(std::string_view text) {
  return base::base64_decode_lenient(text);
}

std::optional<DecodedImage> decode_png_bytes(std::span<const uint8_t> bytes,
                                             const DecodeOptions& options) {
  // The decoder would take other formats too; this entry is for PNG only.
  if (!starts_with(bytes, kPngSignature)) {
    return std::nullopt;
  }
  if (auto padded = pad_short_palette(bytes)) {
    return decode_checked(*padded, options);
  }
  return decode_checked(bytes, options);
}

std::optional<DecodedImage> decode_image_bytes(std::span<const uint8_t> bytes,
                                               const DecodeOptions& options) {
  if (bytes.size() >= 4 && bytes[0] == 0x89 && bytes[1] == 'P' && bytes[2] == 'N' &&
      bytes[3] == 'G') {
    return decode_png_bytes(bytes, options);
  }
  if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xD8) {
    return decode_checked(bytes, options);
  }
  return std::nullopt;
}

std::optional<DecodedImage> decode_image_base64(std::string_view text,
                                                const DecodeOptions& options) {
  const std::vector<uint8_t> bytes = base64_decode(text);
  return decode_image_bytes(bytes, options);
}

} // namespace snapshot
