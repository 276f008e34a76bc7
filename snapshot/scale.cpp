// Lanczos resampling for backgrounds and pictures. Arithmetic is in 32-bit
// floats throughout, as both targets must give the same pixels.
#include "snapshot/scale.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/numeric.h"
#include "snapshot/canvas.h"

namespace snapshot {
namespace {

// Both scalers first check sizes, then shrink a large source by whole box factors, then run the
// Lanczos filter over what is left. Backgrounds are filtered along rows and then down columns,
// with per-axis weights that are already normalised and a ring of filtered rows shared by
// neighbouring output rows. Pictures are summed over the full two-dimensional window of each
// output pixel and divided by the weight sum at the end. Both paths weigh colour by alpha and
// divide it out again, so transparent pixels do not tint their neighbours.
constexpr float kPi = std::numbers::pi_v<float>;

// The clamp is needed because the negative lobes of the kernel can push a filtered value below 0
// or above 255.
uint8_t channel(float v) {
  return static_cast<uint8_t>(base::saturating_cast<int32_t>(base::clamp(v, 0.0f, 255.0f)));
}

// The image after an optional box reduction; `owned` keeps a reduced copy.
struct Source {
  // Points at the caller's image until reduce() redirects it to `owned` in this same object. A
  // Source must therefore stay in place after that, and the caller's image must outlive it.
  const DecodedImage* image = nullptr;
  DecodedImage owned;
};

void reduce(Source& s, BoxFactors f) {
  // With both factors at 1 the caller's image is used directly, without a copy.
  if (f.fx < 2 && f.fy < 2) {
    return;
  }
  RgbaImage r = box_shrink_rgba(s.image->rgba, s.image->width, s.image->height, f.fx, f.fy);
  s.owned = DecodedImage{r.width, r.height, std::move(r.rgba)};
  s.image = &s.owned;
}

// The exact match of buffer length and dimensions is what lets the filter loops index pixels
// without checking the buffer.
bool usable(const DecodedImage& img) {
  return img.width > 0 && img.height > 0 &&
         img.rgba.size() == static_cast<std::size_t>(img.width) * img.height * 4;
}

// Picture form of one axis: per destination index the window [first, end)
// and its weights, not normalised.
struct Window {
  int64_t first = 0;
  int64_t end = 0;
  std::vector<float> w;
};

// dst must not be 0, since the ratio divides by it; the caller checks this through
// scaled_size_allowed. For src 100 and dst 50, index 0 has its centre at 0.5 and takes source
// indices 0 to 4.
std::vector<Window> picture_axis(uint32_t src, uint32_t dst) {
  std::vector<Window> out(dst);
  const float r = static_cast<float>(src) / static_cast<float>(dst);
  // When shrinking, the kernel is stretched by the ratio so that it covers every source pixel;
  // when enlarging, it keeps its natural reach of two source pixels each side.
  const float f = base::fmax(r, 1.0f);
  for (uint32_t i = 0; i < dst; ++i) {
    // Maps pixel centres, not corners: at a ratio of 2, destination 0 lands on 0.5, midway between
    // source pixels 0 and 1.
    const float c = r * (static_cast<float>(i) + 0.5f) - 0.5f;
    Window& win = out[i];
    win.first = std::max<int64_t>(base::saturating_cast<int64_t>(std::floor(c - 2.0f * f)), 0);
    win.end = base::clamp<int64_t>(base::saturating_cast<int64_t>(std::ceil(c + 2.0f * f)), 0,
                                   static_cast<int64_t>(src));
    for (int64_t j = win.first; j < win.end; ++j) {
      win.w.push_back(lanczos2(std::fabs(static_cast<float>(j) - c) / f));
    }
  }
  return out;
}

} // namespace

bool scaled_size_allowed(uint32_t width, uint32_t height) {
  return width > 0 && height > 0 && width <= kMaxScaledSide && height <= kMaxScaledSide &&
         uint64_t{width} * height <= kMaxScaledPixels;
}

// x must not be negative, as any negative value would return 1; callers pass a fabs. Between 1 and
// 2 the result is negative, about -0.064 at 1.5.
float lanczos2(float x) {
  // At 0 the formula would be 0/0; its limit is 1.
  if (x < 0.000001f) {
    return 1.0f;
  }
  if (x >= 2.0f) {
    return 0.0f;
  }
  const float px = kPi * x;
  return 2.0f * std::sin(px) * std::sin(px / 2.0f) / (px * px);
}

// Computes the weights afresh on each call; nothing is kept between calls.
AxisWeights scaled_bg_cached(uint32_t src, uint32_t dst) {
  AxisWeights out;
  if (dst == 0) {
    return out;
  }
  const float r = static_cast<float>(src) / static_cast<float>(dst);
  const float f = base::fmax(r, 1.0f);
  const float support = 2.0f * f;
  // The extra tap covers a window whose two ends both round outwards: with f = 2 and a centre of
  // 4.5 it runs from 0 to 8, which is 9 taps.
  out.taps = base::saturating_cast<uint32_t>(std::ceil(4.0f * f)) + 1;
  out.starts.assign(dst, 0);
  out.weights.assign(static_cast<std::size_t>(dst) * out.taps, 0.0f);
  for (uint32_t i = 0; i < dst; ++i) {
    const float c = r * (static_cast<float>(i) + 0.5f) - 0.5f;
    const int64_t first =
        std::max<int64_t>(base::saturating_cast<int64_t>(std::floor(c - support)), 0);
    const int64_t end =
        std::min<int64_t>(src, base::saturating_cast<int64_t>(std::ceil(c + support)));
    float* row = &out.weights[static_cast<std::size_t>(i) * out.taps];
    float sum = 0.0f;
    for (int64_t j = first; j < end && j - first < out.taps; ++j) {
      const float w = lanczos2(std::fabs(static_cast<float>(j) - c) / f);
      row[j - first] = w;
      sum += w;
    }
    // Dividing by the sum keeps a flat colour flat even where the image edge cuts the window. A
    // sum near 0 is left undivided.
    if (std::fabs(sum) > 0.000001f) {
      for (uint32_t k = 0; k < out.taps; ++k) {
        row[k] /= sum;
      }
    }
    out.starts[i] = static_cast<int32_t>(first);
  }
  return out;
}

// Rounding down leaves at least about twice the target size for the Lanczos step: 1000 to 100
// gives factor 5 and 200 pixels, while 390 to 100 gives 1.
BoxFactors background_prereduction(uint32_t src_w, uint32_t src_h, uint32_t dst_w, uint32_t dst_h) {
  if (dst_w == 0 || dst_h == 0) {
    return {};
  }
  const uint32_t fx = static_cast<uint32_t>(uint64_t{src_w} / (uint64_t{2} * dst_w));
  const uint32_t fy = static_cast<uint32_t>(uint64_t{src_h} / (uint64_t{2} * dst_h));
  if (fx >= 2 || fy >= 2) {
    // A side shorter than twice its target divides to 0, so it is raised to 1, meaning no
    // reduction on that axis.
    return {std::max(fx, 1u), std::max(fy, 1u)};
  }
  return {};
}

BoxFactors picture_prereduction(uint32_t src_w, uint32_t src_h, uint32_t dst_w, uint32_t dst_h) {
  if (dst_w == 0 || dst_h == 0 || std::max(src_w, src_h) < 1001) {
    return {};
  }
  auto factor = [](uint64_t src, uint64_t dst) {
    const uint64_t down = std::max<uint64_t>(src / dst, 1);
    // Rounds up, unlike the background factors: 1500 to 400 gives 2 here, where
    // background_prereduction gives 1.
    const uint64_t half_up = std::max<uint64_t>((src + 2 * dst - 1) / (2 * dst), 1);
    return static_cast<uint32_t>(std::min(down, half_up));
  };
  const BoxFactors f{factor(src_w, dst_w), factor(src_h, dst_h)};
  if (f.fx >= 2 || f.fy >= 2) {
    return f;
  }
  return {};
}

std::optional<DecodedImage> scale_background(const DecodedImage& source, uint32_t width,
                                             uint32_t height) {
  if (!usable(source) || !scaled_size_allowed(width, height)) {
    return std::nullopt;
  }
  Source s{&source, {}};
  reduce(s, background_prereduction(source.width, source.height, width, height));
  const DecodedImage& src = *s.image;
  const AxisWeights xw = scaled_bg_cached(src.width, width);
  const AxisWeights yw = scaled_bg_cached(src.height, height);

  // Ring of horizontally filtered rows, premultiplied (R a, G a, B a, a).
  const uint32_t slots = yw.taps;
  // -1 marks an empty slot. There are as many slots as taps, so the consecutive rows of one window
  // never share a slot and the pointers gathered in `rows` stay valid together. With 9 slots, rows
  // 4 to 12 use slots 4 to 8, then 0 to 3.
  std::vector<int64_t> slot_row(slots, -1);
  std::vector<float> ring(static_cast<std::size_t>(slots) * width * 4, 0.0f);
  auto filter_row = [&](int64_t sy, float* out) {
    const uint8_t* row = &src.rgba[static_cast<std::size_t>(sy) * src.width * 4];
    for (uint32_t x = 0; x < width; ++x) {
      float acc[4] = {0, 0, 0, 0};
      const float* w = &xw.weights[static_cast<std::size_t>(x) * xw.taps];
      for (uint32_t k = 0; k < xw.taps; ++k) {
        const int64_t sx = int64_t{xw.starts[x]} + k;
        // Near the right edge the fixed tap count can reach past the row, so those taps must be
        // skipped before the pixel is read.
        if (w[k] == 0.0f || sx < 0 || sx >= src.width) {
          continue;
        }
        const uint8_t* p = &row[static_cast<std::size_t>(sx) * 4];
        const float a = static_cast<float>(p[3]) / 255.0f;
        acc[0] += w[k] * (static_cast<float>(p[0]) * a);
        acc[1] += w[k] * (static_cast<float>(p[1]) * a);
        acc[2] += w[k] * (static_cast<float>(p[2]) * a);
        acc[3] += w[k] * a;
      }
      for (int c = 0; c < 4; ++c) {
        out[x * 4 + c] = acc[c];
      }
    }
  };

  DecodedImage out{width, height,
                   std::vector<uint8_t>(static_cast<std::size_t>(width) * height * 4, 0)};
  std::vector<const float*> rows;
  std::vector<float> vs;
  for (uint32_t y = 0; y < height; ++y) {
    rows.clear();
    vs.clear();
    const float* v = &yw.weights[static_cast<std::size_t>(y) * yw.taps];
    for (uint32_t k = 0; k < yw.taps; ++k) {
      const int64_t sy = int64_t{yw.starts[y]} + k;
      if (v[k] == 0.0f || sy < 0 || sy >= src.height) {
        continue;
      }
      const std::size_t slot = static_cast<std::size_t>(sy % slots);
      float* data = &ring[slot * width * 4];
      // Filters a row only when its slot holds another one, so overlapping windows reuse the work.
      if (slot_row[slot] != sy) {
        filter_row(sy, data);
        slot_row[slot] = sy;
      }
      rows.push_back(data);
      vs.push_back(v[k]);
    }
    uint8_t* dst = &out.rgba[static_cast<std::size_t>(y) * width * 4];
    for (uint32_t x = 0; x < width; ++x) {
      float acc[4] = {0, 0, 0, 0};
      for (std::size_t i = 0; i < rows.size(); ++i) {
        for (int c = 0; c < 4; ++c) {
          acc[c] += vs[i] * rows[i][x * 4 + c];
        }
      }
      const float a = base::clamp(acc[3], 0.0f, 1.0f);
      // Below this alpha the division would be unstable, so the pixel keeps its initial
      // transparent black.
      if (a > 0.001f) {
        // Divides by the unclamped alpha, so that overshoot in both sums cancels: 210 / 1.05 gives
        // 200, where the clamped alpha would give 210.
        dst[x * 4 + 0] = channel(acc[0] / acc[3]);
        dst[x * 4 + 1] = channel(acc[1] / acc[3]);
        dst[x * 4 + 2] = channel(acc[2] / acc[3]);
        // The lower limit of 1 keeps a pixel that passed the threshold from rounding to fully
        // transparent: 0.0015 × 255 is about 0.38.
        dst[x * 4 + 3] =
            static_cast<uint8_t>(base::clamp(base::round_to<int32_t>(a * 255.0f), 1, 255));
      }
    }
  }
  return out;
}

std::optional<ScaledPicture> scale_picture(const DecodedImage& source, uint32_t width,
                                           uint32_t height) {
  if (!usable(source) || !scaled_size_allowed(width, height)) {
    return std::nullopt;
  }
  Source s{&source, {}};
  reduce(s, picture_prereduction(source.width, source.height, width, height));
  return scale_picture_prereduced(*s.image, width, height);
}

// Repeats the checks because it can also be called directly. The work per output pixel is the
// product of both window lengths, which is why large sources are reduced beforehand.
std::optional<ScaledPicture> scale_picture_prereduced(const DecodedImage& src, uint32_t width,
                                                      uint32_t height) {
  if (!usable(src) || !scaled_size_allowed(width, height)) {
    return std::nullopt;
  }
  const std::vector<Window> xs = picture_axis(src.width, width);
  const std::vector<Window> ys = picture_axis(src.height, height);

  ScaledPicture out{width, height,
                    std::vector<PicturePixel>(static_cast<std::size_t>(width) * height)};
  for (uint32_t y = 0; y < height; ++y) {
    const Window& wy = ys[y];
    for (uint32_t x = 0; x < width; ++x) {
      const Window& wx = xs[x];
      // `sw` sums the weights and `swa` the weights times alpha. An opaque red of 200 and a
      // transparent pixel, each weighted 0.5, give sr 100, swa 0.5 and sw 1: colour 200 at alpha
      // 0.5.
      float sr = 0, sg = 0, sb = 0, sw = 0, swa = 0;
      for (int64_t j = wy.first; j < wy.end; ++j) {
        const float vy = wy.w[static_cast<std::size_t>(j - wy.first)];
        if (vy == 0.0f) {
          continue;
        }
        const uint8_t* row = &src.rgba[static_cast<std::size_t>(j) * src.width * 4];
        for (int64_t i = wx.first; i < wx.end; ++i) {
          const float w = vy * wx.w[static_cast<std::size_t>(i - wx.first)];
          if (w == 0.0f) {
            continue;
          }
          const uint8_t* p = &row[static_cast<std::size_t>(i) * 4];
          const float a = static_cast<float>(p[3]) / 255.0f;
          sr += w * a * static_cast<float>(p[0]);
          sg += w * a * static_cast<float>(p[1]);
          sb += w * a * static_cast<float>(p[2]);
          sw += w;
          swa += w * a;
        }
      }
      PicturePixel& px = out.pixels[static_cast<std::size_t>(y) * width + x];
      // The windows are not normalised and have negative weights, so either sum can be near 0 and
      // `swa` can be negative; such a pixel stays transparent.
      if (std::fabs(sw) >= 0.000001f && swa > 0.000001f) {
        const float alpha = base::clamp(swa / sw, 0.0f, 1.0f);
        if (alpha > 0.001f) {
          px = PicturePixel{channel(sr / swa), channel(sg / swa), channel(sb / swa), alpha};
        }
      }
    }
  }
  return out;
}

} // namespace snapshot
