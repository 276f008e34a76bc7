// PNG files of 8-bit samples (the canvas's RGB; grey, grey with alpha and
// RGBA pictures for image optimisation): per-row adaptive filtering (the filter with
// the smallest sum of absolute differences, as common encoders choose), one
// zlib stream made of our raw DEFLATE with its Adler-32, split over IDAT
// chunks; no ancillary chunks.
#include <array>
#include <cstdlib>
#include <limits>

#include "base/deflate.h"
#include "snapshot/bytes.h"
#include "snapshot/canvas.h"

namespace snapshot {
namespace {

using bytes::append_png_chunk;
using bytes::append_u32be;
using bytes::kPngSignature;

// IDAT chunks are cut at this size; decoders take any split.
constexpr std::size_t kIdatChunk = std::size_t{1} << 20;
// PNG sizes are at most 2^31 − 1.
constexpr uint32_t kPngMaxSide = 0x7FFFFFFF;

uint32_t adler32(std::span<const uint8_t> data) {
  constexpr uint32_t kMod = 65521;
  // 5552 is the largest run whose sums cannot overflow 32 bits.
  constexpr std::size_t kRun = 5552;
  uint32_t a = 1;
  uint32_t b = 0;
  std::size_t i = 0;
  while (i < data.size()) {
    const std::size_t end = std::min(data.size(), i + kRun);
    for (; i < end; ++i) {
      a += data[i];
      b += a;
    }
    a %= kMod;
    b %= kMod;
  }
  return (b << 16) | a;
}

uint8_t paeth(uint8_t a, uint8_t b, uint8_t c) {
  const int p = int{a} + int{b} - int{c};
  const int pa = std::abs(p - int{a});
  const int pb = std::abs(p - int{b});
  const int pc = std::abs(p - int{c});
  if (pa <= pb && pa <= pc)
    return a;
  if (pb <= pc)
    return b;
  return c;
}

// Filters one row with type `type` into `out` (without the type byte);
// `bpp` bytes a pixel.
void filter_row(int type, std::span<const uint8_t> row, std::span<const uint8_t> prev,
                std::span<uint8_t> out, std::size_t bpp) {
  for (std::size_t i = 0; i < row.size(); ++i) {
    const uint8_t left = i >= bpp ? row[i - bpp] : 0;
    const uint8_t up = prev[i];
    const uint8_t up_left = i >= bpp ? prev[i - bpp] : 0;
    uint8_t pred = 0;
    switch (type) {
    case 1:
      pred = left;
      break;
    case 2:
      pred = up;
      break;
    case 3:
      pred = static_cast<uint8_t>((int{left} + int{up}) / 2);
      break;
    case 4:
      pred = paeth(left, up, up_left);
      break;
    default:
      break;
    }
    out[i] = static_cast<uint8_t>(row[i] - pred);
  }
}

uint64_t row_cost(std::span<const uint8_t> filtered) {
  uint64_t sum = 0;
  for (uint8_t v : filtered) {
    sum += static_cast<uint64_t>(std::abs(static_cast<int>(static_cast<int8_t>(v))));
  }
  return sum;
}

} // namespace

std::expected<std::vector<uint8_t>, base::Error> encode_png(std::span<const uint8_t> samples,
                                                            uint32_t width, uint32_t height,
                                                            uint32_t channels,
                                                            PngRowFilter filter) {
  static constexpr uint8_t kColourType[] = {0, 0, 4, 2, 6}; // by channel count
  if (width == 0 || height == 0) {
    return std::unexpected(
        base::Error{"PNG görüntüsü boş olamaz: genişlik ve yükseklik en az 1 piksel olmalı"});
  }
  if (width > kPngMaxSide || height > kPngMaxSide || channels < 1 || channels > 4) {
    return std::unexpected(base::Error{"görüntü PNG için çok büyük"});
  }
  const std::size_t row_bytes = std::size_t{width} * channels;
  const uint64_t raw_size = uint64_t{height} * (row_bytes + 1);
  if (raw_size > std::numeric_limits<std::size_t>::max() / 2 ||
      samples.size() < uint64_t{height} * row_bytes) {
    return std::unexpected(base::Error{"görüntü PNG için çok büyük"});
  }

  std::vector<uint8_t> raw;
  raw.reserve(static_cast<std::size_t>(raw_size));
  std::vector<uint8_t> prev(row_bytes, 0);
  std::vector<uint8_t> best(row_bytes);
  std::vector<uint8_t> trial(row_bytes);
  for (uint32_t y = 0; y < height; ++y) {
    const auto cur = samples.subspan(std::size_t{y} * row_bytes, row_bytes);
    int best_type = 0;
    uint64_t best_cost = std::numeric_limits<uint64_t>::max();
    const int last_type = filter == PngRowFilter::kAdaptive ? 4 : 0;
    for (int type = 0; type <= last_type; ++type) {
      filter_row(type, cur, prev, trial, channels);
      const uint64_t cost = row_cost(trial);
      if (cost < best_cost) {
        best_cost = cost;
        best_type = type;
        best.swap(trial);
      }
    }
    raw.push_back(static_cast<uint8_t>(best_type));
    raw.insert(raw.end(), best.begin(), best.end());
    prev.assign(cur.begin(), cur.end());
  }

  // zlib wrapper: deflate with a 32 KiB window at the default level (0x78
  // 0x9C), the raw stream, and the Adler-32 of the uncompressed bytes.
  std::vector<uint8_t> z = {0x78, 0x9C};
  const std::vector<uint8_t> deflated = base::deflate_raw(raw, base::kDeflateNormal);
  z.insert(z.end(), deflated.begin(), deflated.end());
  append_u32be(z, adler32(raw));

  std::vector<uint8_t> out(kPngSignature.begin(), kPngSignature.end());
  std::vector<uint8_t> ihdr;
  append_u32be(ihdr, width);
  append_u32be(ihdr, height);
  ihdr.push_back(8);                     // bit depth
  ihdr.push_back(kColourType[channels]); // grey, grey + alpha, RGB or RGBA
  ihdr.push_back(0);                     // compression: deflate
  ihdr.push_back(0);                     // filter method: adaptive
  ihdr.push_back(0);                     // not interlaced
  append_png_chunk(out, "IHDR", ihdr);
  const std::span<const uint8_t> zs(z);
  for (std::size_t at = 0; at < zs.size(); at += kIdatChunk) {
    append_png_chunk(out, "IDAT", zs.subspan(at, std::min(kIdatChunk, zs.size() - at)));
  }
  append_png_chunk(out, "IEND", {});
  return out;
}

std::expected<std::vector<uint8_t>, base::Error> Canvas::to_png() const {
  static_assert(sizeof(Rgb) == 3, "a canvas row is packed RGB");
  const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(pixels.data()),
                                       pixels.size() * sizeof(Rgb));
  return encode_png(bytes, width, height, 3);
}

} // namespace snapshot
