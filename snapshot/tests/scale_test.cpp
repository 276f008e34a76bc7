// Resampling: the kernel, normalised background weights, the box
// pre-reductions and what uniform and transparent images turn into.
#include "snapshot/scale.h"

#include <gtest/gtest.h>

#include <cmath>

namespace snapshot {
namespace {

// Checks the resampling code from the inside out: first the kernel, then the weight rows built for
// one axis, then the choice of box reduction, and last the two scalers that turn a decoded image
// into a background or a picture. Single-colour images make the scaler results easy to predict,
// since weights that sum to 1 must give the same colour back at any size. The builder here writes
// four bytes per pixel, in the order red, green, blue, alpha.
DecodedImage uniform(uint32_t w, uint32_t h, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  DecodedImage img{w, h, {}};
  for (uint64_t i = 0; i < uint64_t{w} * h; ++i) {
    img.rgba.insert(img.rgba.end(), {r, g, b, a});
  }
  return img;
}

TEST(Lanczos, KernelValues) {
  struct Case {
    float x, want;
  };
  // The kernel is sinc(x) * sinc(x / 2) inside a radius of 2 and zero beyond: at 0.5 that is
  // 0.63662 * 0.90032 = 0.57316. The tiny second argument tests the neighbourhood of 0, where
  // sin(x) / x would otherwise become 0 / 0.
  const Case cases[] = {{0.0f, 1.0f},        {0.0000005f, 1.0f}, {0.5f, 0.5731591f}, {1.0f, 0.0f},
                        {1.5f, -0.0636844f}, {2.0f, 0.0f},       {7.0f, 0.0f}};
  for (const Case& c : cases) {
    EXPECT_NEAR(lanczos2(c.x), c.want, 1e-5) << c.x;
  }
}

TEST(AxisWeights, RowsAreNormalisedAndInside) {
  struct Case {
    uint32_t src, dst, taps;
  };
  // The tap counts fit 2 * ceil(2 * max(1, src / dst)) + 1. For 100 to 3 the radius is 66.7,
  // rounded up to 67, which gives 135; enlarging keeps the radius at 2 and so 5 taps.
  const Case cases[] = {{10, 5, 9}, {5, 10, 5}, {1, 50, 5}, {100, 3, 135}, {7, 7, 5}};
  for (const Case& c : cases) {
    const AxisWeights w = scaled_bg_cached(c.src, c.dst);
    EXPECT_EQ(w.taps, c.taps) << c.src << "->" << c.dst;
    ASSERT_EQ(w.starts.size(), c.dst);
    for (uint32_t i = 0; i < c.dst; ++i) {
      float sum = 0;
      for (uint32_t k = 0; k < w.taps; ++k) {
        const int64_t j = int64_t{w.starts[i]} + k;
        // Each row holds the full number of taps even where its window runs past the source, and
        // the surplus slots must be zero. With 1 source pixel and 5 taps the first weight alone
        // has to carry the whole sum.
        if (j >= c.src) {
          EXPECT_EQ(w.weights[i * w.taps + k], 0.0f); // beyond the source
        }
        sum += w.weights[i * w.taps + k];
      }
      EXPECT_GE(w.starts[i], 0);
      EXPECT_NEAR(sum, 1.0f, 1e-5) << c.src << "->" << c.dst << " row " << i;
    }
  }
}

TEST(Prereduction, Factors) {
  EXPECT_EQ(picture_prereduction(1000, 2000, 100, 200).fx, 5u);
  EXPECT_EQ(picture_prereduction(1000, 2000, 100, 200).fy, 5u);
  EXPECT_EQ(picture_prereduction(1000, 1000, 100, 100).fx, 1u); // larger side below 1001
  EXPECT_EQ(picture_prereduction(1000, 1000, 100, 100).fy, 1u);
  // Each axis has its own factor: the width is reduced by 2, while the height, 1001 to 1000, stays
  // as it is.
  EXPECT_EQ(picture_prereduction(3000, 1001, 1000, 1000).fx, 2u); // min(3, 2)
  EXPECT_EQ(picture_prereduction(3000, 1001, 1000, 1000).fy, 1u);
  // Background factors are src / (2 dst), rounded down and at least 1: 2480 / 200 = 12.4 and 3508
  // / 282 = 12.4 both give 12, while 2480 / 2000 gives 1.
  EXPECT_EQ(background_prereduction(2480, 3508, 100, 141).fx, 12u);
  EXPECT_EQ(background_prereduction(2480, 3508, 100, 141).fy, 12u);
  EXPECT_EQ(background_prereduction(2480, 3508, 1000, 1414).fx, 1u);
  EXPECT_EQ(background_prereduction(2480, 3508, 1000, 1414).fy, 1u);
  EXPECT_EQ(background_prereduction(400, 100, 100, 100).fx, 2u); // one axis suffices
  EXPECT_EQ(background_prereduction(400, 100, 100, 100).fy, 1u);
}

TEST(ScaleBackground, OnePixelFillsTheDestination) {
  const auto out = scale_background(uniform(1, 1, 10, 20, 30, 200), 50, 50);
  ASSERT_TRUE(out.has_value());
  ASSERT_EQ(out->rgba.size(), 50u * 50 * 4);
  for (std::size_t i = 0; i < out->rgba.size(); i += 4) {
    ASSERT_NEAR(out->rgba[i + 0], 10, 1);
    ASSERT_NEAR(out->rgba[i + 1], 20, 1);
    ASSERT_NEAR(out->rgba[i + 2], 30, 1);
    ASSERT_EQ(out->rgba[i + 3], 200);
  }
}

TEST(ScaleBackground, TransparentStaysEmptyAndLargeIsReduced) {
  // The source is red with alpha 0. All four bytes must come out as zero, so the hidden colour may
  // not leak into the result.
  const auto clear = scale_background(uniform(30, 20, 255, 0, 0, 0), 7, 5);
  ASSERT_TRUE(clear.has_value());
  for (uint8_t v : clear->rgba) {
    ASSERT_EQ(v, 0);
  }
  // 2480 x 3508 to 100 x 141 goes through the box reduction first and still
  // keeps a uniform colour.
  const auto big = scale_background(uniform(2480, 3508, 90, 60, 30, 255), 100, 141);
  ASSERT_TRUE(big.has_value());
  for (std::size_t i = 0; i < big->rgba.size(); i += 4) {
    ASSERT_NEAR(big->rgba[i], 90, 1);
    ASSERT_EQ(big->rgba[i + 3], 255);
  }
}

TEST(ScalePicture, UniformAndTransparent) {
  const auto out = scale_picture(uniform(13, 9, 200, 100, 50, 255), 31, 4);
  ASSERT_TRUE(out.has_value());
  ASSERT_EQ(out->pixels.size(), 31u * 4);
  // Eight bytes per pixel: three colour bytes, one of padding and a float alpha. Alpha here runs
  // from 0 to 1, unlike the byte that backgrounds use.
  EXPECT_EQ(out->byte_count(), 31u * 4 * 8);
  for (const PicturePixel& p : out->pixels) {
    ASSERT_NEAR(p.r, 200, 1);
    ASSERT_NEAR(p.g, 100, 1);
    ASSERT_NEAR(p.b, 50, 1);
    ASSERT_NEAR(p.a, 1.0f, 1e-5);
  }
  const auto clear = scale_picture(uniform(13, 9, 200, 100, 50, 0), 6, 6);
  ASSERT_TRUE(clear.has_value());
  for (const PicturePixel& p : clear->pixels) {
    // A fully transparent pixel comes out as the default pixel, so its 200, 100, 50 is dropped and
    // equal results compare equal.
    ASSERT_EQ(p, PicturePixel{});
  }
}

TEST(ScalePicture, HalfTransparentEdgeKeepsColour) {
  // Left half opaque red, right half transparent black: colour is weighted
  // by alpha, so the edge stays red and only alpha falls.
  DecodedImage img{8, 1, {}};
  for (int x = 0; x < 8; ++x) {
    img.rgba.insert(img.rgba.end(), {uint8_t(x < 4 ? 255 : 0), 0, 0, uint8_t(x < 4 ? 255 : 0)});
  }
  const auto out = scale_picture(img, 4, 1);
  ASSERT_TRUE(out.has_value());
  for (const PicturePixel& p : out->pixels) {
    // Without alpha a pixel has no colour to check. Where some is left, unweighted averaging with
    // the black half would pull red below 255.
    if (p.a > 0) {
      EXPECT_EQ(p.r, 255);
      EXPECT_EQ(p.g, 0);
    }
  }
  EXPECT_GT(out->pixels[0].a, 0.99f);
  EXPECT_LT(out->pixels[3].a, 0.05f);
}

TEST(Scale, RefusesEmptyAndOversizedRequests) {
  const DecodedImage img = uniform(2, 2, 1, 2, 3, 255);
  struct Case {
    uint32_t w, h;
    bool ok;
  };
  // A side may reach 32768 and no more. The area is limited as well: 8192 x 8192 is about 67
  // million pixels and passes, 10000 x 10000 is refused. The last case multiplies to 10^12, which
  // does not fit in 32 bits.
  const Case cases[] = {
      {0, 5, false},       {5, 0, false},         {32768, 1, true},   {32769, 1, false},
      {1, 2000000, false}, {10000, 10000, false}, {8192, 8192, true}, {1000000, 1000000, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(scaled_size_allowed(c.w, c.h), c.ok) << c.w << "x" << c.h;
  }
  EXPECT_FALSE(scale_picture(img, 40000, 1).has_value());
  EXPECT_FALSE(scale_background(img, 1, 40000).has_value());
  EXPECT_FALSE(scale_picture(DecodedImage{}, 4, 4).has_value());
  // Claims 3 x 3 pixels, which takes 36 bytes, but holds two; the scaler has to refuse it instead
  // of reading past the data.
  EXPECT_FALSE(scale_background(DecodedImage{3, 3, {1, 2}}, 4, 4).has_value());
}

} // namespace
} // namespace snapshot
