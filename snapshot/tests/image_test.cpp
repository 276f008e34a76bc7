// Base64 and picture decoding: every PNG colour type and bit depth coming
// out in one RGBA layout, JPEG through the same door, and the pixel cap
// refusing oversized pictures before they are allocated.
#include "snapshot/image.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/base64.h"
#include "snapshot/canvas.h"
#include "snapshot/tests/test_jpeg.h"
#include "snapshot/tests/test_png.h"

namespace snapshot {
namespace {

using testing::make_png;

std::vector<uint8_t> bytes_of(std::string_view s) {
  return {s.begin(), s.end()};
}

TEST(Base64, EncodeAndLenientDecode) {
  EXPECT_EQ(base::base64_encode(bytes_of("abc")), "YWJj");
  EXPECT_EQ(base::base64_encode(bytes_of("a")), "YQ==");
  EXPECT_EQ(base::base64_encode(bytes_of("")), "");
  struct Case {
    std::string_view text;
    std::string_view bytes;
  };
  const Case cases[] = {
      {"YWJj", "abc"}, {"YW Jj", "abc"},      {"YWJj====", "abc"}, {"YQ", "a"},
      {"Y", ""},       {"YW\nJj\r\n", "abc"}, {"-_Y=W=Jj", "abc"}, {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(base::base64_decode_lenient(c.text), bytes_of(c.bytes)) << c.text;
  }
}

TEST(DecodeImage, RefusesWhatIsNotPngOrJpeg) {
  const std::vector<std::vector<uint8_t>> inputs = {
      {},
      bytes_of("PNG"),
      bytes_of("GIF89a\x01\x00\x01\x00"),
      {0x89, 'P', 'N', 'G'},
      {0xFF, 0xD8},
      {0xFF, 0xD8, 0xFF, 0xE0, 0x00},
  };
  for (const auto& in : inputs) {
    EXPECT_FALSE(decode_image_bytes(in).has_value()) << in.size();
  }
  // A JPEG handed to the PNG-only entry.
  const uint8_t px[3] = {1, 2, 3};
  const std::vector<uint8_t> jpeg = testing::make_jpeg(1, 1, 3, px);
  EXPECT_TRUE(decode_image_bytes(jpeg).has_value());
  EXPECT_FALSE(decode_png_bytes(jpeg).has_value());
}

// Each PNG variant of a 2 x 1 image and the RGBA it must give.
TEST(DecodeImage, EveryPngKindGivesRgba) {
  struct Case {
    const char* name;
    uint8_t depth;
    uint8_t type;
    std::vector<uint8_t> row;
    std::vector<uint8_t> palette;
    std::vector<uint8_t> trns;
    std::vector<uint8_t> rgba;
  };
  const Case cases[] = {
      {"grey 8", 8, 0, {10, 200}, {}, {}, {10, 10, 10, 255, 200, 200, 200, 255}},
      {"grey+alpha 8", 8, 4, {10, 0, 200, 128}, {}, {}, {10, 10, 10, 0, 200, 200, 200, 128}},
      {"rgb 8", 8, 2, {1, 2, 3, 4, 5, 6}, {}, {}, {1, 2, 3, 255, 4, 5, 6, 255}},
      {"rgba 8", 8, 6, {1, 2, 3, 4, 5, 6, 7, 8}, {}, {}, {1, 2, 3, 4, 5, 6, 7, 8}},
      {"palette 8", 8, 3, {1, 0}, {9, 8, 7, 50, 60, 70}, {}, {50, 60, 70, 255, 9, 8, 7, 255}},
      {"palette 8 + tRNS",
       8,
       3,
       {1, 0},
       {9, 8, 7, 50, 60, 70},
       {255, 33},
       {50, 60, 70, 33, 9, 8, 7, 255}},
      // Two 4-bit indices in one byte: 1 then 0.
      {"palette 4", 4, 3, {0x10}, {9, 8, 7, 50, 60, 70}, {}, {50, 60, 70, 255, 9, 8, 7, 255}},
      {"palette 1", 1, 3, {0x80}, {9, 8, 7, 50, 60, 70}, {}, {50, 60, 70, 255, 9, 8, 7, 255}},
      // 16-bit samples keep their high byte.
      {"grey 16",
       16,
       0,
       {0x12, 0x34, 0xAB, 0xCD},
       {},
       {},
       {0x12, 0x12, 0x12, 255, 0xAB, 0xAB, 0xAB, 255}},
      {"rgb 16",
       16,
       2,
       {1, 0, 2, 0, 3, 0, 0xFF, 0xFF, 0x80, 0x01, 0, 0x7F},
       {},
       {},
       {1, 2, 3, 255, 255, 128, 0, 255}},
      {"rgba 16",
       16,
       6,
       {1, 9, 2, 9, 3, 9, 4, 9, 5, 9, 6, 9, 7, 9, 8, 9},
       {},
       {},
       {1, 2, 3, 4, 5, 6, 7, 8}},
      {"grey+alpha 16",
       16,
       4,
       {0x40, 0, 0x80, 0, 0xC0, 0, 0xFF, 0xFF},
       {},
       {},
       {0x40, 0x40, 0x40, 0x80, 0xC0, 0xC0, 0xC0, 0xFF}},
      // Low bit depths are scaled to the full 0..255 range.
      {"grey 1", 1, 0, {0x40}, {}, {}, {0, 0, 0, 255, 255, 255, 255, 255}},
      {"grey 2", 2, 0, {0x70}, {}, {}, {85, 85, 85, 255, 255, 255, 255, 255}},
      {"grey 4", 4, 0, {0x3F}, {}, {}, {51, 51, 51, 255, 255, 255, 255, 255}},
  };
  for (const Case& c : cases) {
    const auto png = make_png(2, 1, c.depth, c.type, {c.row}, c.palette, c.trns);
    const auto img = decode_image_bytes(png);
    ASSERT_TRUE(img.has_value()) << c.name;
    EXPECT_EQ(img->width, 2u) << c.name;
    EXPECT_EQ(img->height, 1u) << c.name;
    EXPECT_EQ(img->rgba, c.rgba) << c.name;
  }
}

TEST(DecodeImage, DamagedPngGivesNothing) {
  auto png = make_png(2, 2, 8, 2, {{1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6}});
  for (std::size_t cut : {png.size() - 12, std::size_t{40}, std::size_t{20}}) {
    std::vector<uint8_t> part(png.begin(), png.begin() + static_cast<std::ptrdiff_t>(cut));
    EXPECT_FALSE(decode_image_bytes(part).has_value()) << cut;
  }
}

TEST(DecodeImage, IndexBeyondThePaletteIsOpaqueBlack) {
  // The decoder would read stale memory for these; they come out black
  // (as libpng gives them), the same on every run.
  const auto png = make_png(3, 1, 8, 3, {{5, 0, 200}}, {1, 2, 3}, {128});
  const auto img = decode_image_bytes(png);
  ASSERT_TRUE(img.has_value());
  EXPECT_EQ(img->rgba, (std::vector<uint8_t>{0, 0, 0, 255, 1, 2, 3, 128, 0, 0, 0, 255}));
}

TEST(DecodeImage, PixelCapRefusesPngAndJpeg) {
  const auto png = make_png(2, 2, 8, 0, {{1, 2}, {3, 4}});
  EXPECT_TRUE(decode_image_bytes(png, DecodeOptions{4}).has_value());
  EXPECT_FALSE(decode_image_bytes(png, DecodeOptions{3}).has_value());

  std::vector<uint8_t> px(4 * 4 * 3, 128);
  std::vector<uint8_t> jpeg = testing::make_jpeg(4, 4, 3, px);
  const auto ok = decode_image_bytes(jpeg, DecodeOptions{16});
  ASSERT_TRUE(ok.has_value());
  EXPECT_EQ(ok->rgba.size(), 64u);
  EXPECT_FALSE(decode_image_bytes(jpeg, DecodeOptions{15}).has_value());

  // Headers that claim 60000 x 60000 pixels (3.6 Gpixel) are refused with
  // the default cap, before the decoder allocates anything.
  const auto huge_png = make_png(60000, 60000, 8, 0, {{0}});
  EXPECT_FALSE(decode_image_bytes(huge_png).has_value());
  for (std::size_t i = 2; i + 9 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) { // SOF0: length, precision, height, width
      jpeg[i + 5] = 0xEA, jpeg[i + 6] = 0x60, jpeg[i + 7] = 0xEA, jpeg[i + 8] = 0x60;
      break;
    }
  }
  EXPECT_FALSE(decode_image_bytes(jpeg).has_value());
}

TEST(DecodeImage, Base64Door) {
  const auto png = make_png(1, 1, 8, 6, {{9, 8, 7, 6}});
  const std::string text = base::base64_encode(png);
  const auto img = decode_image_base64(text.substr(0, 10) + "\n " + text.substr(10));
  ASSERT_TRUE(img.has_value());
  EXPECT_EQ(img->rgba, (std::vector<uint8_t>{9, 8, 7, 6}));
  EXPECT_FALSE(decode_image_base64("not an image").has_value());
}

// Structure that stb would trust is checked first: chunk lengths against the
// bytes present, Huffman code counts, the memory a header asks for.
TEST(DecodeImage, StructureIsCheckedBeforeTheDecoderReadsIt) {
  // A second IDAT that declares 1.6 GB: stb would reserve 2 GiB for it.
  auto png = make_png(4, 4, 8, 0, {{1, 2, 3, 4}, {1, 2, 3, 4}, {1, 2, 3, 4}, {1, 2, 3, 4}});
  EXPECT_TRUE(image_size(png).has_value());
  std::vector<uint8_t> lying(png.begin(), png.end() - 12); // without IEND
  testing::put_u32(lying, 0x60000000);
  lying.insert(lying.end(), {'I', 'D', 'A', 'T', 1, 2, 3, 4});
  EXPECT_FALSE(image_size(lying).has_value());
  EXPECT_FALSE(decode_image_bytes(lying).has_value());

  // 16-bit RGBA of 8000 x 8000: 512 MB of raw samples before any pixel.
  EXPECT_TRUE(image_size(make_png(8000, 8000, 8, 0, {{0}})).has_value());
  EXPECT_FALSE(image_size(make_png(8000, 8000, 16, 6, {{0}})).has_value());

  // A Huffman table of more than 256 codes, whole or cut short.
  const uint8_t px[3] = {10, 20, 30};
  std::vector<uint8_t> jpeg = testing::make_jpeg(1, 1, 3, px);
  ASSERT_TRUE(decode_image_bytes(jpeg).has_value());
  std::size_t dht = 0;
  for (std::size_t i = 2; i + 4 < jpeg.size() && dht == 0; ++i) {
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC4) {
      dht = i;
    }
  }
  ASSERT_NE(dht, 0u);
  std::vector<uint8_t> many_codes = jpeg;
  many_codes[dht + 4 + 1 + 12] = 0xF8; // one code length gets 248 more codes
  EXPECT_FALSE(image_size(many_codes).has_value());
  EXPECT_FALSE(decode_image_bytes(many_codes).has_value());
  std::vector<uint8_t> cut(many_codes.begin(), many_codes.begin() + static_cast<long>(dht) + 24);
  EXPECT_FALSE(decode_image_bytes(cut).has_value());
}

// Empty IDAT chunks before the data (allowed, and holding nothing) change
// nothing; stb would copy the first into a buffer it has not made yet.
TEST(DecodeImage, EmptyIdatBeforeTheData) {
  const auto png = make_png(2, 2, 8, 0, {{10, 20}, {30, 40}});
  const auto plain = decode_image_bytes(png);
  ASSERT_TRUE(plain.has_value());
  constexpr std::ptrdiff_t kAfterIhdr = 8 + 12 + 13;
  std::vector<uint8_t> empty_first(png.begin(), png.begin() + kAfterIhdr);
  testing::put_chunk(empty_first, "IDAT", {});
  testing::put_chunk(empty_first, "IDAT", {});
  empty_first.insert(empty_first.end(), png.begin() + kAfterIhdr, png.end());
  const auto decoded = decode_image_bytes(empty_first);
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(decoded->rgba, plain->rgba);
  EXPECT_EQ(decode_image_bytes_reduced(empty_first, 2, 2)->rgba,
            decode_image_bytes_reduced(png, 2, 2)->rgba);

  // Nothing but empty IDAT chunks: no picture.
  std::vector<uint8_t> only_empty(png.begin(), png.begin() + kAfterIhdr);
  testing::put_chunk(only_empty, "IDAT", {});
  testing::put_chunk(only_empty, "IEND", {});
  EXPECT_FALSE(decode_image_bytes(only_empty).has_value());
}

// The header probe and the decoder agree; a reduced decode is the box
// reduction of the full one.
TEST(DecodeImage, SizeProbeAndReducedDecode) {
  std::vector<std::vector<uint8_t>> rows;
  for (uint32_t y = 0; y < 9; ++y) {
    std::vector<uint8_t> row;
    for (uint32_t x = 0; x < 7; ++x) {
      row.insert(row.end(), {uint8_t(x * 30), uint8_t(y * 25), 90, uint8_t(40 + x * y * 3)});
    }
    rows.push_back(row);
  }
  const auto png = make_png(7, 9, 8, 6, rows);
  const auto size = image_size(png);
  ASSERT_TRUE(size.has_value());
  EXPECT_EQ(size->width, 7u);
  EXPECT_EQ(size->height, 9u);
  const auto full = decode_image_bytes(png);
  ASSERT_TRUE(full.has_value());
  for (const auto& [fx, fy] : {std::pair{2u, 2u}, std::pair{3u, 1u}, std::pair{7u, 9u}}) {
    const auto reduced = decode_image_bytes_reduced(png, fx, fy);
    ASSERT_TRUE(reduced.has_value());
    const RgbaImage want = box_shrink_rgba(full->rgba, 7, 9, fx, fy);
    EXPECT_EQ(reduced->width, want.width);
    EXPECT_EQ(reduced->height, want.height);
    EXPECT_EQ(reduced->rgba, want.rgba) << fx << "x" << fy;
  }
  EXPECT_EQ(decode_image_bytes_reduced(png, 1, 1), full); // as decoded, not rounded
  EXPECT_FALSE(image_size(bytes_of("not a picture")).has_value());
}

} // namespace
} // namespace snapshot
