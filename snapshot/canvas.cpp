// Drawing on the canvas, its BMP form and band updates of a page BMP, and
// the alpha-weighted box downscale of RGBA images.
#include "snapshot/canvas.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "base/numeric.h"
#include "snapshot/bytes.h"

namespace snapshot {
namespace {

struct Channels {
  float r, g, b;
};

Channels unpack_bgr(uint32_t bgr) {
  return {static_cast<float>(bgr & 0xFF), static_cast<float>((bgr >> 8) & 0xFF),
          static_cast<float>((bgr >> 16) & 0xFF)};
}

// A colour channel written to the canvas: add 0.5, clamp, truncate.
uint8_t to_channel(float v) {
  return base::saturating_cast<uint8_t>(base::clamp(v + 0.5f, 0.0f, 255.0f));
}

} // namespace

Canvas::Canvas(uint32_t w, uint32_t h) {
  const uint64_t count = uint64_t{w} * h;
  // On wasm32 size_t is 32 bits: a count that does not fit would wrap to a
  // short buffer that every later write overruns.
  if (count > std::numeric_limits<std::size_t>::max() / sizeof(Rgb)) {
    return;
  }
  // Copied from a white row in blocks: a trivially copyable range is one
  // memcpy, where filling element by element stores 3 bytes at a time.
  static constexpr std::array<Rgb, 4096> kWhiteRow{};
  const auto n = static_cast<std::size_t>(count);
  pixels.reserve(n);
  while (pixels.size() < n) {
    const std::size_t k = std::min(kWhiteRow.size(), n - pixels.size());
    pixels.insert(pixels.end(), kWhiteRow.begin(),
                  kWhiteRow.begin() + static_cast<std::ptrdiff_t>(k));
  }
  width = w;
  height = h;
}

void Canvas::stroke_rect(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t bgr) {
  const Channels c = unpack_bgr(bgr);
  const Rgb colour{to_channel(c.r), to_channel(c.g), to_channel(c.b)};
  // 64-bit corners: x + w − 1 must not overflow at the ends of the range.
  const int64_t x0 = x;
  const int64_t y0 = y;
  const int64_t x1 = int64_t{x} + w - 1;
  const int64_t y1 = int64_t{y} + h - 1;
  const int64_t cw = width;
  const int64_t ch = height;
  auto set = [&](int64_t col, int64_t row) {
    if (col >= 0 && col < cw && row >= 0 && row < ch) {
      pixels[static_cast<std::size_t>(row * cw + col)] = colour;
    }
  };
  if (w >= 1) {
    const int64_t from = std::max<int64_t>(x0, 0);
    const int64_t to = std::min<int64_t>(x1, cw - 1);
    for (int64_t col = from; col <= to; ++col) {
      set(col, y0);
      set(col, y1);
    }
  }
  if (h >= 1) {
    const int64_t from = std::max<int64_t>(y0, 0);
    const int64_t to = std::min<int64_t>(y1, ch - 1);
    for (int64_t row = from; row <= to; ++row) {
      set(x0, row);
      set(x1, row);
    }
  }
}

void Canvas::blit_coverage(const raster::Coverage& mask, int32_t x, int32_t y, uint32_t bgr) {
  const Channels c = unpack_bgr(bgr);
  const int64_t ox = int64_t{x} + mask.left;
  const int64_t oy = int64_t{y} + mask.top;
  const int64_t cw = width;
  const int64_t ch = height;
  const int64_t mw = mask.width;
  for (int64_t r = 0; r < mask.height; ++r) {
    const int64_t row = oy + r;
    if (row < 0) {
      continue;
    }
    if (row >= ch) {
      break;
    }
    const int64_t c_from = std::max<int64_t>(0, -ox);
    const int64_t c_to = std::min<int64_t>(mw, cw - ox);
    for (int64_t col = c_from; col < c_to; ++col) {
      const uint64_t src = static_cast<uint64_t>(r * mw + col);
      // A mask whose data is shorter than its size is drawn only as far as
      // its data goes.
      if (src >= mask.data.size()) {
        return;
      }
      float a = static_cast<float>(mask.data[src]) / 255.0f;
      if (!(a > 0.0f)) {
        continue;
      }
      a = base::fmin(a, 1.0f);
      Rgb& p = pixels[static_cast<std::size_t>(row * cw + ox + col)];
      const float keep = 1.0f - a;
      p.r = to_channel(a * c.r + keep * static_cast<float>(p.r));
      p.g = to_channel(a * c.g + keep * static_cast<float>(p.g));
      p.b = to_channel(a * c.b + keep * static_cast<float>(p.b));
    }
  }
}

std::vector<uint8_t> Canvas::to_bmp() const {
  const uint64_t stride = bmp_stride(width);
  const uint64_t image_size = stride * height;
  const uint64_t file_size = kBmpHeaderSize + image_size;
  std::vector<uint8_t> out(static_cast<std::size_t>(file_size), 0);
  out[0] = 'B';
  out[1] = 'M';
  // The 32-bit size fields of a page too large for them wrap; no page the
  // renderer makes comes near 4 GiB.
  bytes::put_u32le(out, 2, static_cast<uint32_t>(file_size));
  bytes::put_u32le(out, 10, kBmpHeaderSize);
  bytes::put_u32le(out, 14, 40);
  bytes::put_u32le(out, 18, width);
  bytes::put_u32le(out, 22, height);
  bytes::put_u16le(out, 26, 1);
  bytes::put_u16le(out, 28, 24);
  bytes::put_u32le(out, 34, static_cast<uint32_t>(image_size));
  bytes::put_u32le(out, 38, 2835); // 72 dpi
  bytes::put_u32le(out, 42, 2835);
  for (uint32_t y = 0; y < height; ++y) {
    const std::size_t row = kBmpHeaderSize + static_cast<std::size_t>((height - 1 - y) * stride);
    const Rgb* src = pixels.data() + index(0, y);
    for (uint32_t x = 0; x < width; ++x) {
      out[row + 3 * std::size_t{x}] = src[x].b;
      out[row + 3 * std::size_t{x} + 1] = src[x].g;
      out[row + 3 * std::size_t{x} + 2] = src[x].r;
    }
  }
  return out;
}

void Canvas::write_bmp_rows(std::span<uint8_t> target, uint32_t y0, uint32_t page_width,
                            uint32_t page_height) const {
  const uint32_t cols = std::min(page_width, width);
  if (height == 0 || cols == 0 || y0 >= page_height) {
    return;
  }
  const uint32_t rows = std::min(height, page_height - y0);
  const uint64_t stride = bmp_stride(page_width);
  for (uint32_t i = 0; i < rows; ++i) {
    const uint64_t file_row = uint64_t{page_height} - 1 - y0 - i;
    const uint64_t at = kBmpHeaderSize + file_row * stride;
    if (at + uint64_t{3} * cols > target.size()) {
      continue;
    }
    uint8_t* dst = target.data() + at;
    const Rgb* src = pixels.data() + index(0, i);
    for (uint32_t x = 0; x < cols; ++x) {
      dst[3 * x] = src[x].b;
      dst[3 * x + 1] = src[x].g;
      dst[3 * x + 2] = src[x].r;
    }
  }
}

RgbaImage box_shrink_rgba(std::span<const uint8_t> rgba, uint32_t width, uint32_t height,
                          uint32_t fx, uint32_t fy) {
  // A factor of 0 is a caller's mistake; it is taken as 1 rather than
  // dividing by zero.
  fx = std::max<uint32_t>(fx, 1);
  fy = std::max<uint32_t>(fy, 1);
  RgbaImage out;
  out.width = static_cast<uint32_t>(std::max<uint64_t>((uint64_t{width} + fx - 1) / fx, 1));
  out.height = static_cast<uint32_t>(std::max<uint64_t>((uint64_t{height} + fy - 1) / fy, 1));
  out.rgba.assign(static_cast<std::size_t>(uint64_t{out.width} * out.height * 4), 0);
  for (uint32_t oy = 0; oy < out.height; ++oy) {
    const uint64_t r_from = uint64_t{oy} * fy;
    const uint64_t r_to = std::min<uint64_t>(r_from + fy, height);
    for (uint32_t ox = 0; ox < out.width; ++ox) {
      const uint64_t c_from = uint64_t{ox} * fx;
      const uint64_t c_to = std::min<uint64_t>(c_from + fx, width);
      float sr = 0, sg = 0, sb = 0, sa = 0;
      uint32_t count = 0;
      for (uint64_t r = r_from; r < r_to; ++r) {
        for (uint64_t c = c_from; c < c_to; ++c) {
          const uint64_t at = (r * width + c) * 4;
          // Pixels missing from a short buffer count as transparent.
          const bool present = at + 4 <= rgba.size();
          const float a = present ? static_cast<float>(rgba[at + 3]) / 255.0f : 0.0f;
          if (present) {
            sr += a * static_cast<float>(rgba[at]);
            sg += a * static_cast<float>(rgba[at + 1]);
            sb += a * static_cast<float>(rgba[at + 2]);
          }
          sa += a;
          ++count;
        }
      }
      if (!(sa > 0.000001f)) {
        continue;
      }
      uint8_t* p = out.rgba.data() + (static_cast<std::size_t>(oy) * out.width + ox) * 4;
      p[0] = base::saturating_cast<uint8_t>(base::clamp(sr / sa, 0.0f, 255.0f));
      p[1] = base::saturating_cast<uint8_t>(base::clamp(sg / sa, 0.0f, 255.0f));
      p[2] = base::saturating_cast<uint8_t>(base::clamp(sb / sa, 0.0f, 255.0f));
      p[3] = base::saturating_cast<uint8_t>(
          base::clamp(std::round(sa / static_cast<float>(count) * 255.0f), 0.0f, 255.0f));
    }
  }
  return out;
}

} // namespace snapshot
