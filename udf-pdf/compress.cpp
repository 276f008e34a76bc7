// zlib streams over base's DEFLATE, and the per-row PNG filter choice for
// image samples.
#include "udf-pdf/compress.h"

#include <array>
#include <cstdlib>

#include "base/deflate.h"

namespace udf_pdf::export_ {
namespace {

// CMF 0x78 (deflate, 32 KiB window); FLG names the level class, and its
// check bits make CMF × 256 + FLG a multiple of 31.
constexpr uint8_t kZlibCmf = 0x78;
// The bytes are fixed because CMF is fixed: at level 9, 0x78DA is 30938, which is 31 × 998.
// Another CMF would need new values here.
constexpr uint8_t zlib_flg(int level) {
  return level >= 7 ? 0xDA : level == 6 ? 0x9C : level >= 2 ? 0x5E : 0x01;
}

constexpr uint32_t kAdlerMod = 65521;
// Largest run of bytes whose sums cannot overflow 32 bits before the modulo.
constexpr std::size_t kAdlerRun = 5552;

// Picks the neighbour closest to left + up - upper_left. With left 10, up 20 and upper_left 15 the
// estimate is 15, so upper_left wins at distance 0. Ties go to left, then up; a PNG decoder breaks
// them the same way, so the order must stay.
uint8_t paeth(uint8_t left, uint8_t up, uint8_t upper_left) {
  const int p = int{left} + up - upper_left;
  const int pa = std::abs(p - left);
  const int pb = std::abs(p - up);
  const int pc = std::abs(p - upper_left);
  if (pa <= pb && pa <= pc) {
    return left;
  }
  return pb <= pc ? up : upper_left;
}

// A byte counts as its distance from zero modulo 256: 255 stands for -1 and costs 1, 128 costs
// 128.
uint32_t signed_cost(uint8_t b) {
  return b < 128 ? b : 256u - b;
}

} // namespace

uint32_t adler32(std::span<const uint8_t> bytes, uint32_t adler) {
  uint32_t a = adler & 0xFFFF;
  uint32_t b = adler >> 16;
  std::size_t i = 0;
  while (i < bytes.size()) {
    const std::size_t end = std::min(bytes.size(), i + kAdlerRun);
    for (; i < end; ++i) {
      a += bytes[i];
      b += a;
    }
    // Reducing once per run instead of per byte is enough, as kAdlerRun bounds the growth of both
    // sums.
    a %= kAdlerMod;
    b %= kAdlerMod;
  }
  return (b << 16) | a;
}

std::vector<uint8_t> deflate(std::span<const uint8_t> bytes, int level) {
  const std::vector<uint8_t> raw = base::deflate_raw(bytes, level);
  std::vector<uint8_t> out;
  // Two header bytes and four trailer bytes around the raw data.
  out.reserve(raw.size() + 6);
  out.push_back(kZlibCmf);
  out.push_back(zlib_flg(level));
  out.insert(out.end(), raw.begin(), raw.end());
  // The checksum covers the uncompressed input, not `raw`, and goes out high byte first.
  const uint32_t sum = adler32(bytes);
  for (int shift = 24; shift >= 0; shift -= 8) {
    out.push_back(static_cast<uint8_t>(sum >> shift));
  }
  return out;
}

std::vector<uint8_t> png_predict(std::span<const uint8_t> samples, uint32_t bytes_per_pixel,
                                 uint32_t columns) {
  std::vector<uint8_t> out;
  const std::size_t row_len = std::size_t{bytes_per_pixel} * columns;
  // Without this a zero row length would reach the division below.
  if (row_len == 0) {
    return out;
  }
  const std::size_t n = bytes_per_pixel;
  const std::size_t rows = (samples.size() + row_len - 1) / row_len;
  out.reserve(samples.size() + rows);
  std::vector<uint8_t> zero_row(row_len, 0);
  std::array<std::vector<uint8_t>, 5> candidate;
  for (auto& c : candidate) {
    c.resize(row_len);
  }
  // The first row is predicted from a row of zeros.
  std::span<const uint8_t> prev(zero_row);
  for (std::size_t start = 0; start < samples.size(); start += row_len) {
    const std::span<const uint8_t> row =
        samples.subspan(start, std::min(row_len, samples.size() - start));
    const std::size_t len = row.size();
    std::array<uint32_t, 5> cost{};
    for (std::size_t i = 0; i < len; ++i) {
      const uint8_t x = row[i];
      const uint8_t left = i >= n ? row[i - n] : 0;
      const uint8_t up = prev[i];
      const uint8_t upper_left = i >= n ? prev[i - n] : 0;
      // The index is the PNG filter number (none, sub, up, average, Paeth) and is written as the
      // row's leading byte, so the order is fixed.
      const uint8_t f[5] = {x, static_cast<uint8_t>(x - left), static_cast<uint8_t>(x - up),
                            static_cast<uint8_t>(x - ((left + up) >> 1)),
                            static_cast<uint8_t>(x - paeth(left, up, upper_left))};
      for (int k = 0; k < 5; ++k) {
        candidate[k][i] = f[k];
        cost[k] += signed_cost(f[k]);
      }
    }
    int best = 0;
    for (int k = 1; k < 5; ++k) {
      if (cost[k] < cost[best]) {
        best = k;
      }
    }
    out.push_back(static_cast<uint8_t>(best));
    out.insert(out.end(), candidate[best].begin(),
               candidate[best].begin() + static_cast<std::ptrdiff_t>(len));
    // Prediction uses the unfiltered row above, which the decoder has already restored. Only the
    // last row can be short, so `prev` is never shorter than the row being filtered.
    prev = row;
  }
  return out;
}

CompressedSamples compress_samples(std::span<const uint8_t> samples, uint32_t bytes_per_pixel,
                                   uint32_t columns) {
  CompressedSamples plain{deflate(samples), false};
  CompressedSamples predicted{deflate(png_predict(samples, bytes_per_pixel, columns)), true};
  return predicted.data.size() < plain.data.size() ? std::move(predicted) : std::move(plain);
}

} // namespace udf_pdf::export_
