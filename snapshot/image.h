// Pictures and page backgrounds as documents carry them: base64 text around
// PNG or JPEG files, decoded into one RGBA form that the scaler and the page
// renderer draw from. Decoding never fails loudly: a bad picture is left out.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace snapshot {

// A decoded picture: RGBA bytes (not premultiplied), row-major, top row
// first, exactly width * height * 4 of them.
struct DecodedImage {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> rgba;
  bool operator==(const DecodedImage&) const = default;
};

// Pictures above this many pixels are refused before anything is allocated
// for them (64 Mpixel: 256 MiB of RGBA, well beyond a 600 dpi A4 page).
inline constexpr uint64_t kDefaultMaxImagePixels = uint64_t{64} * 1024 * 1024;

// What a decoder may need beyond the RGBA result, estimated from the header
// alone: a PNG's raw samples (16-bit RGBA takes 8 bytes a pixel before it is
// reduced) and a progressive JPEG's coefficients (2 bytes a sample). A
// picture beyond it is refused like one beyond the pixel cap; a 600 dpi A4
// RGBA scan needs 140 MiB.
inline constexpr uint64_t kMaxDecodeScratchBytes = uint64_t{192} << 20;

struct DecodeOptions {
  // Largest width * height accepted, PNG and JPEG alike.
  uint64_t max_pixels = kDefaultMaxImagePixels;
};

// The size of a PNG or JPEG from its header, when it is within the caps of
// `options` and kMaxDecodeScratchBytes (nothing otherwise, or for anything
// that is not such a file). Reads no pixel data.
struct ImageSize {
  uint32_t width = 0;
  uint32_t height = 0;
};
std::optional<ImageSize> image_size(std::span<const uint8_t> bytes,
                                    const DecodeOptions& options = {});

// Whether stb_image may be given this JPEG: every marker segment is whole
// where stb would read it and every Huffman table holds at most 256 codes
// (stb builds its tables from the code counts unchecked and writes past
// them otherwise). True for bytes that stb would not take for a JPEG (one
// or more 0xFF bytes, then 0xD8). The renderer's decoders check it
// themselves; any other reader that hands JPEGs to stb checks it before stb
// sees the header.
bool jpeg_tables_sound(std::span<const uint8_t> bytes);

// A PNG file of any colour type and bit depth (palettes expanded, 16-bit
// samples reduced to their high byte, 1-, 2- and 4-bit samples scaled up),
// or nothing when it does not decode or exceeds the pixel cap.
std::optional<DecodedImage> decode_png_bytes(std::span<const uint8_t> bytes,
                                             const DecodeOptions& options = {});
// PNG (0x89 "PNG") or JPEG (0xFF 0xD8, baseline or progressive; grey, RGB,
// Adobe CMYK and YCCK) chosen by signature; anything else gives nothing.
std::optional<DecodedImage> decode_image_bytes(std::span<const uint8_t> bytes,
                                               const DecodeOptions& options = {});
// base::base64_decode_lenient followed by decode_image_bytes.
std::optional<DecodedImage> decode_image_base64(std::string_view text,
                                                const DecodeOptions& options = {});

// decode_image_bytes, then reduced by whole factors (box_shrink_rgba) straight
// from the decoder's buffer: a large picture shown small is never copied at
// full size. Factors of 1 give the picture as decoded.
std::optional<DecodedImage> decode_image_bytes_reduced(std::span<const uint8_t> bytes, uint32_t fx,
                                                       uint32_t fy,
                                                       const DecodeOptions& options = {});

} // namespace snapshot
