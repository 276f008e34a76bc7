// The compressors against zlib (every stream must inflate back), the PNG
// filter choice against a PNG decoder, and the image objects' choice of
// form, soft mask and JPEG size.
#include <gtest/gtest.h>

#include <random>

#include "snapshot/image.h"
#include "snapshot/tests/test_png.h"
#include "udf-pdf/compress.h"
#include "udf-pdf/image_object.h"
#include "udf-pdf/tests/pdf_test_util.h"

namespace {

using namespace udf_pdf::export_;

std::vector<uint8_t> noise(std::size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(n);
  for (auto& b : v) {
    b = static_cast<uint8_t>(rng());
  }
  return v;
}

TEST(Compress, ZlibStreamsInflateBackWithZlib) {
  for (const auto& input : {std::vector<uint8_t>{}, pdf_test::bytes_of("BT\n/F0 12 Tf\nET\n"),
                            noise(100000, 1), std::vector<uint8_t>(300000, 'a')}) {
    const auto z = deflate(input);
    ASSERT_GE(z.size(), 6u);
    EXPECT_EQ(z[0], 0x78);
    EXPECT_EQ((z[0] * 256 + z[1]) % 31, 0); // the header check bits
    const auto back = pdf_test::inflate(z);
    ASSERT_TRUE(back) << input.size();
    EXPECT_EQ(*back, input);
  }
  EXPECT_EQ(adler32(pdf_test::bytes_of("Wikipedia")), 0x11E60398u);
  // Long runs of 0xFF: the sums must be reduced before they overflow.
  const std::vector<uint8_t> ff(1 << 20, 0xFF);
  EXPECT_EQ(adler32(ff), adler32_z(1, ff.data(), ff.size()));
}

// A PNG file whose IDAT holds `filtered` (rows with their filter bytes).
std::vector<uint8_t> png_of_filtered_rows(uint32_t w, uint32_t h, uint8_t colour_type,
                                          const std::vector<uint8_t>& filtered) {
  using snapshot::testing::put_chunk;
  using snapshot::testing::put_u32;
  std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  std::vector<uint8_t> ihdr;
  put_u32(ihdr, w);
  put_u32(ihdr, h);
  ihdr.insert(ihdr.end(), {8, colour_type, 0, 0, 0});
  put_chunk(out, "IHDR", ihdr);
  put_chunk(out, "IDAT", deflate(filtered));
  put_chunk(out, "IEND", {});
  return out;
}

// Predicted rows are exactly the filtered rows of a PNG: wrapped in a PNG
// file they must decode to the original samples.
TEST(Compress, PredictedRowsDecodeAsPng) {
  const uint32_t w = 37, h = 23;
  for (uint32_t channels : {1u, 3u}) {
    std::vector<uint8_t> samples;
    std::vector<std::vector<uint8_t>> rows;
    for (uint32_t y = 0; y < h; ++y) {
      std::vector<uint8_t> row;
      for (uint32_t x = 0; x < w * channels; ++x) {
        row.push_back(static_cast<uint8_t>(x * 7 + y * 13 + (x * y) % 5));
      }
      samples.insert(samples.end(), row.begin(), row.end());
      rows.push_back(row);
    }
    const auto filtered = png_predict(samples, channels, w);
    ASSERT_EQ(filtered.size(), samples.size() + h);
    const auto png = png_of_filtered_rows(w, h, channels == 3 ? 2 : 0, filtered);
    const auto decoded = snapshot::decode_png_bytes(png);
    ASSERT_TRUE(decoded);
    for (uint32_t i = 0; i < w * h; ++i) {
      for (uint32_t c = 0; c < channels; ++c) {
        ASSERT_EQ(decoded->rgba[i * 4 + c], samples[i * channels + c]) << i;
      }
    }
  }
}

TEST(Compress, FilterChoicePerRowAndTies) {
  // One row of equal bytes: None costs 5 × 10, Sub 10 + 0, Up (row above is
  // zero) 50, Average 5 + ..., Paeth equals Sub: Sub wins, Paeth's tie loses.
  const std::vector<uint8_t> row(5, 10);
  auto f = png_predict(row, 1, 5);
  ASSERT_EQ(f.size(), 6u);
  EXPECT_EQ(f[0], 1);
  EXPECT_EQ(std::vector<uint8_t>(f.begin() + 1, f.end()), (std::vector<uint8_t>{10, 0, 0, 0, 0}));
  // All zero: every filter costs 0, None is first.
  f = png_predict(std::vector<uint8_t>(8, 0), 1, 4);
  EXPECT_EQ(f, (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  // A short last row and no columns.
  EXPECT_EQ(png_predict(std::vector<uint8_t>(7, 0), 1, 4).size(), 9u);
  EXPECT_TRUE(png_predict(std::vector<uint8_t>(7, 1), 3, 0).empty());
  // Noise does not predict well: the plain form is kept.
  EXPECT_FALSE(compress_samples(noise(3000, 2), 3, 100).predicted);
  std::vector<uint8_t> gradient;
  for (int i = 0; i < 30000; ++i) {
    gradient.push_back(static_cast<uint8_t>(i % 300 * 255 / 300));
  }
  EXPECT_TRUE(compress_samples(gradient, 3, 100).predicted);
}

struct Written {
  ImageObjects result;
  std::map<int, pdf_test::Object> objects;
};

Written write_one(uint32_t w, uint32_t h, const std::vector<uint8_t>& rgba,
                  std::optional<ImageTarget> target = std::nullopt) {
  udf_pdf::PdfWriter writer;
  Written out;
  out.result = write_image_xobject(writer, 7, w, h, rgba, target);
  writer.object(1, udf_pdf::Dict());
  const auto pdf = writer.finish(1);
  out.objects = *pdf_test::read_objects(pdf);
  return out;
}

std::vector<uint8_t> rgba_of(uint32_t w, uint32_t h, bool photo, uint8_t alpha = 255) {
  std::vector<uint8_t> v;
  std::mt19937 rng(5);
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      const uint8_t n = photo ? static_cast<uint8_t>(rng() % 48) : 0;
      v.push_back(static_cast<uint8_t>(x * 255 / w + n));
      v.push_back(static_cast<uint8_t>(y * 255 / h + n));
      v.push_back(photo ? static_cast<uint8_t>((x ^ y) + n) : 90);
      v.push_back(alpha);
    }
  }
  return v;
}

TEST(ImageObject, OpaqueAndTransparentPictures) {
  auto opaque = write_one(3, 2, rgba_of(3, 2, false));
  EXPECT_EQ(opaque.result.id, 7);
  EXPECT_EQ(opaque.result.count, 1u);
  EXPECT_EQ(opaque.objects.count(8), 0u);
  EXPECT_EQ(opaque.objects[7].dict.find("/SMask"), std::string::npos);

  auto rgba = rgba_of(3, 2, false);
  rgba[4 * 4 + 3] = 254;
  auto masked = write_one(3, 2, rgba);
  EXPECT_EQ(masked.result.count, 2u);
  EXPECT_NE(masked.objects[7].dict.find("/SMask 8 0 R"), std::string::npos);
  const std::string& m = masked.objects[8].dict;
  EXPECT_NE(m.find("/ColorSpace /DeviceGray"), std::string::npos) << m;
  const auto alpha = pdf_test::inflate(masked.objects[8].data);
  ASSERT_TRUE(alpha);
  // Plain or predicted, the alpha bytes come back.
  std::vector<uint8_t> plain = *alpha;
  if (m.find("/Predictor 15") != std::string::npos) {
    plain.clear();
    for (std::size_t r = 0; r < 2; ++r) {
      ASSERT_EQ((*alpha)[r * 4], 0) << "None filter expected on constant rows";
      plain.insert(plain.end(), alpha->begin() + static_cast<long>(r * 4 + 1),
                   alpha->begin() + static_cast<long>(r * 4 + 4));
    }
  }
  EXPECT_EQ(plain, (std::vector<uint8_t>{255, 255, 255, 255, 254, 255}));
  // Keys in their order after /Length.
  EXPECT_EQ(opaque.objects[7].dict.rfind("/Type /XObject /Subtype /Image /Filter /FlateDecode", 40),
            opaque.objects[7].dict.find("/Type"));
}

TEST(ImageObject, JpegOutputSizes) {
  const struct {
    uint32_t w, h;
    ImageTarget t;
    PixelSize out;
  } cases[] = {
      {2000, 1000, {1000, 900}, {1000, 900}},   // one axis over: both capped
      {1250, 1000, {1000, 1000}, {1250, 1000}}, // within 1.3 ×
      {1299, 10, {999, 999}, {999, 10}},        // 999 × 13 / 10 = 1298
      {1298, 10, {999, 999}, {1298, 10}},       {5, 5, {0, 0}, {1, 1}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(jpeg_output_size(c.w, c.h, c.t), c.out) << c.w << "x" << c.h;
  }
}

TEST(ImageObject, JpegOnlyForLargePicturesAndOnlyWhenSmaller) {
  // 199999 pixels: never JPEG, whatever the target.
  auto small = write_one(199999, 1, rgba_of(199999, 1, true), ImageTarget{10, 10});
  EXPECT_NE(small.objects[7].dict.find("/FlateDecode"), std::string::npos);
  EXPECT_NE(small.objects[7].dict.find("/Width 199999 /Height 1"), std::string::npos);

  // A noisy photograph of 800 × 250 with transparency, target 400 × 100:
  // JPEG at the capped size, its mask resampled to match and lossless.
  auto photo_rgba = rgba_of(800, 250, true, 200);
  auto photo = write_one(800, 250, photo_rgba, ImageTarget{400, 100});
  const std::string& d = photo.objects[7].dict;
  EXPECT_NE(d.find("/Filter /DCTDecode /Width 400 /Height 100"), std::string::npos) << d;
  EXPECT_EQ(d.find("/DecodeParms"), std::string::npos);
  EXPECT_EQ(photo.objects[7].data[0], 0xFF);
  EXPECT_EQ(photo.objects[7].data[1], 0xD8);
  const auto decoded = snapshot::decode_image_bytes(photo.objects[7].data);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->width, 400u);
  EXPECT_EQ(decoded->height, 100u);
  EXPECT_NE(photo.objects[8].dict.find("/FlateDecode"), std::string::npos);
  EXPECT_NE(photo.objects[8].dict.find("/Width 400 /Height 100"), std::string::npos);

  // Flat colour compresses better losslessly: kept at its own size.
  auto flat = write_one(800, 250, rgba_of(800, 250, false), ImageTarget{400, 100});
  EXPECT_NE(flat.objects[7].dict.find("/FlateDecode"), std::string::npos);
  EXPECT_NE(flat.objects[7].dict.find("/Width 800 /Height 250"), std::string::npos);
}

TEST(ImageObject, ResampleRefusesWhatItCannotHold) {
  EXPECT_TRUE(resample(std::vector<uint8_t>(12), 3, 2, 2, 0, 5).empty());
  EXPECT_TRUE(resample(std::vector<uint8_t>(11), 3, 2, 2, 1, 1).empty());
  EXPECT_EQ(resample(std::vector<uint8_t>(12, 40), 3, 2, 2, 1, 1),
            (std::vector<uint8_t>{40, 40, 40}));
  EXPECT_FALSE(encode_jpeg(std::vector<uint8_t>(3 * 70000), 70000, 1));
  EXPECT_FALSE(encode_jpeg(std::vector<uint8_t>(2), 1, 1));
}

} // namespace
