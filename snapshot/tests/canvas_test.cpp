// The canvas: rectangle outlines and coverage blending (clipping, colour
// packing, rounding), the BMP layout byte by byte, band updates of a page
// BMP, the PNG stream decoded again with our own inflate, and the
// alpha-weighted box downscale.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "base/deflate.h"
#include "snapshot/canvas.h"
#include "snapshot/tests/test_canvas.h"

namespace {

using snapshot::Canvas;
using snapshot::Rgb;
using snapshot::testing::noise;

// Checks the canvas against results worked out by hand: small drawings as text art, single blended
// pixels, BMP bytes at fixed offsets and box-shrunk images. PNG output goes through a small reader
// written here, which verifies the checksums, undoes the row filters and hands back RGB bytes to
// compare with the canvas. Several cases use extreme coordinates, empty sizes or short buffers, to
// hold the drawing code to its clipping rules.
uint32_t le32(const std::vector<uint8_t>& b, std::size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (uint32_t{b[at + 3]} << 24);
}
// PNG stores numbers with the high byte first. That byte is widened before the shift because a
// promoted int would overflow into its sign bit.
uint32_t be32(std::span<const uint8_t> b, std::size_t at) {
  return (uint32_t{b[at]} << 24) | (b[at + 1] << 16) | (b[at + 2] << 8) | b[at + 3];
}

// The canvas as rows of '#' (black) and '.' (white), for small drawings.
std::vector<std::string> art(const Canvas& c) {
  // Any other colour becomes '?', so a blended pixel can't pass for black or white.
  std::vector<std::string> rows;
  for (uint32_t y = 0; y < c.height; ++y) {
    std::string r;
    for (uint32_t x = 0; x < c.width; ++x) {
      const Rgb p = c.at(x, y);
      r += p == Rgb{0, 0, 0} ? '#' : p == snapshot::kWhite ? '.' : '?';
    }
    rows.push_back(r);
  }
  return rows;
}

TEST(Canvas, StartsWhite) {
  const Canvas c(7, 3);
  EXPECT_EQ(c.pixels.size(), 21u);
  for (const Rgb& p : c.pixels)
    EXPECT_EQ(p, snapshot::kWhite);
  EXPECT_EQ(Canvas(0, 5).pixels.size(), 0u);
  // A size past what this target can address is an empty canvas, not a
  // wrapped-around short buffer (4 G × 4 G pixels exceed any address space).
  const Canvas huge(0xFFFFFFFFu, 0xFFFFFFFFu);
  EXPECT_EQ(huge.width, 0u);
  EXPECT_EQ(huge.height, 0u);
  EXPECT_TRUE(huge.pixels.empty());
}

TEST(Canvas, StrokeRectCases) {
  struct Case {
    // The stroke covers columns x and x + w - 1 and rows y and y + h - 1. For {-2, -1, 4, 3} these
    // are columns -2 and 1 and rows -1 and 1, so only column 1 and row 1 show.
    int32_t x, y, w, h;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {1, 1, 4, 3, {"......", ".####.", ".#..#.", ".####.", "......"}},
      {0, 0, 6, 5, {"######", "#....#", "#....#", "#....#", "######"}},
      // w = 1 and h = 1: the two columns (rows) coincide.
      {2, 1, 1, 3, {"......", "..#...", "..#...", "..#...", "......"}},
      {1, 2, 3, 1, {"......", "......", ".###..", "......", "......"}},
      // w = 0: only the columns x and x − 1; h = 0: only the rows y and y − 1.
      {3, 1, 0, 2, {"......", "..##..", "..##..", "......", "......"}},
      {1, 3, 2, 0, {"......", "......", ".##...", ".##...", "......"}},
      {2, 2, 0, 0, {"......", "......", "......", "......", "......"}},
      // Partly or wholly outside: only the visible part.
      {-2, -1, 4, 3, {".#....", "##....", "......", "......", "......"}},
      {4, 3, 5, 5, {"......", "......", "......", "....##", "....#."}},
      {10, 10, 3, 3, {"......", "......", "......", "......", "......"}},
      // Extreme sizes must not overflow into a visible stroke.
      {0,
       0,
       std::numeric_limits<int32_t>::max(),
       std::numeric_limits<int32_t>::max(),
       {"######", "#.....", "#.....", "#.....", "#....."}},
      {std::numeric_limits<int32_t>::min(),
       1,
       std::numeric_limits<int32_t>::max(),
       1,
       {"......", "......", "......", "......", "......"}},
  };
  for (const Case& c : cases) {
    Canvas canvas(6, 5);
    canvas.stroke_rect(c.x, c.y, c.w, c.h, 0);
    EXPECT_EQ(art(canvas), c.expected) << c.x << "," << c.y << " " << c.w << "x" << c.h;
  }
}

TEST(Canvas, ColoursArePackedBlueGreenRed) {
  Canvas c(2, 1);
  // The low byte is red: 0x00332211 draws red 0x11, green 0x22, blue 0x33.
  c.stroke_rect(0, 0, 1, 1, 0x00332211);
  EXPECT_EQ(c.at(0, 0), (Rgb{0x11, 0x22, 0x33}));
  EXPECT_EQ(snapshot::rgb_to_bgr(0x112233), 0x332211u);
  raster::Coverage full{{255}, 1, 1, 0, 0};
  c.blit_coverage(full, 1, 0, snapshot::rgb_to_bgr(0xAABBCC));
  EXPECT_EQ(c.at(1, 0), (Rgb{0xAA, 0xBB, 0xCC}));
}

TEST(Canvas, BlitCoverageBlends) {
  struct Case {
    // The result is a × colour + (1 - a) × background + 0.5, truncated, with a = coverage / 255.
    // In the last case a = 0.251: red 149.8 + 0.5 gives 150, green 74.9 + 0.5 gives 75, blue 64 +
    // 0.5 gives 64.
    uint8_t coverage;
    Rgb background;
    uint32_t bgr;
    Rgb expected;
  };
  const Case cases[] = {
      {255, {255, 255, 255}, 0x00123456, {0x56, 0x34, 0x12}}, // full: the colour exactly
      {0, {10, 20, 30}, 0x00000000, {10, 20, 30}},            // none: unchanged
      {128, {255, 255, 255}, 0x00000000, {127, 127, 127}},    // 0.49804 × 255 + 0.5, truncated
      {128, {0, 0, 0}, 0x00FFFFFF, {128, 128, 128}},          // 0.50196 × 255 + 0.5
      {64, {200, 100, 0}, 0x00FF0000, {150, 75, 64}},         // blue over orange
  };
  for (const Case& c : cases) {
    Canvas canvas(1, 1);
    canvas.pixels[0] = c.background;
    canvas.blit_coverage(raster::Coverage{{c.coverage}, 1, 1, 0, 0}, 0, 0, c.bgr);
    EXPECT_EQ(canvas.pixels[0], c.expected) << int{c.coverage};
  }
}

TEST(Canvas, BlitCoverageIsPlacedByOffsetsAndClipped) {
  // A 3 × 2 mask of full coverage whose top-left lies at (−1, −2) from its origin.
  const raster::Coverage mask{std::vector<uint8_t>(6, 255), 3, 2, -1, -2};
  // The mask's corner lands at (x - 1, y - 2), so {5, 5} starts at (4, 3) and leaves one pixel on
  // the 5 × 4 canvas. In the last case the right edge would overflow 32 bits if it were added up
  // in int32_t.
  struct Case {
    int32_t x, y;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {2, 3, {".....", ".###.", ".###.", "....."}},
      {0, 1, {"##...", ".....", ".....", "....."}}, // left and top cut off
      {5, 5, {".....", ".....", ".....", "....#"}}, // right and bottom cut off
      {-10, 2, {".....", ".....", ".....", "....."}},
      {std::numeric_limits<int32_t>::max(),
       std::numeric_limits<int32_t>::max(),
       {".....", ".....", ".....", "....."}},
  };
  for (const Case& c : cases) {
    Canvas canvas(5, 4);
    canvas.blit_coverage(mask, c.x, c.y, 0);
    EXPECT_EQ(art(canvas), c.expected) << c.x << "," << c.y;
  }
  // The empty coverage (a space) and a mask shorter than its size.
  Canvas canvas(5, 4);
  canvas.blit_coverage(raster::Coverage{}, 2, 2, 0);
  // Two values for a declared 3 × 3: the two present are drawn and the missing ones leave the
  // canvas as it was.
  canvas.blit_coverage(raster::Coverage{{255, 255}, 3, 3, 0, 0}, 0, 0, 0);
  EXPECT_EQ(art(canvas), (std::vector<std::string>{"##...", ".....", ".....", "....."}));
}

TEST(Canvas, BmpHeaderAndStride) {
  struct Case {
    // The stride is 3 × w rounded up to a multiple of 4, and the file is 54 header bytes plus
    // stride × h. For 5 × 2 that is 15 rounded to 16, and 54 + 32 = 86.
    uint32_t w, h, stride, file_size;
  };
  const Case cases[] = {
      {1, 1, 4, 58}, {5, 2, 16, 86}, {4, 3, 12, 90}, {0, 0, 0, 54}, {3, 0, 12, 54}};
  for (const Case& c : cases) {
    const std::vector<uint8_t> bmp = Canvas(c.w, c.h).to_bmp();
    ASSERT_EQ(bmp.size(), c.file_size) << c.w << "x" << c.h;
    EXPECT_EQ(snapshot::bmp_stride(c.w), c.stride);
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
    // Offsets into the two BMP headers: file size at 2, start of the pixels at 10, size of the
    // second header at 14, width and height at 18 and 22, compression at 30, pixel bytes at 34,
    // pixels per metre at 38 and 42. A positive height marks rows stored bottom-up.
    const std::pair<std::size_t, uint32_t> fields[] = {
        {2, c.file_size},     {6, 0},     {10, 54},   {14, 40}, {18, c.w}, {22, c.h}, {30, 0},
        {34, c.stride * c.h}, {38, 2835}, {42, 2835}, {46, 0},  {50, 0}};
    for (const auto& [at, value] : fields)
      EXPECT_EQ(le32(bmp, at), value) << "offset " << at;
    // Planes and bits per pixel are 16-bit neighbours; le32 would read both at once.
    EXPECT_EQ(bmp[26] | (bmp[27] << 8), 1);  // planes
    EXPECT_EQ(bmp[28] | (bmp[29] << 8), 24); // bits per pixel
  }
}

TEST(Canvas, BmpRowsAreBottomUpBlueGreenRedPadded) {
  Canvas c(2, 2);
  c.at(0, 0) = {1, 2, 3};
  c.at(1, 0) = {4, 5, 6};
  c.at(0, 1) = {7, 8, 9};
  c.at(1, 1) = {10, 11, 12};
  const std::vector<uint8_t> bmp = c.to_bmp();
  const std::vector<uint8_t> pixels(bmp.begin() + 54, bmp.end());
  // The lower row comes first, with blue before red, and its 6 bytes are padded to 8.
  EXPECT_EQ(pixels, (std::vector<uint8_t>{9, 8, 7, 12, 11, 10, 0, 0, 3, 2, 1, 6, 5, 4, 0, 0}));
}

TEST(Canvas, WriteBmpRowsFillsBandsOfAPage) {
  const uint32_t pw = 5, ph = 100;
  const Canvas page = noise(pw, ph, 7);
  // Band 0 (rows 0..63) is file rows 99 down to 36; band 1 (64..99) is 35..0.
  std::vector<uint8_t> target = Canvas(pw, ph).to_bmp();
  // The second band starts at page row 64 and has 36 rows of page left; its other 28 rows must be
  // dropped, not written in front of file row 0.
  for (uint32_t y0 : {0u, 64u}) {
    Canvas band(pw, 64);
    for (uint32_t y = 0; y < 64 && y0 + y < ph; ++y)
      for (uint32_t x = 0; x < pw; ++x)
        band.at(x, y) = page.at(x, y0 + y);
    band.write_bmp_rows(target, y0, pw, ph);
    if (y0 == 0) {
      // File rows 35..0 still hold the white page.
      const std::vector<uint8_t> white = Canvas(pw, ph).to_bmp();
      // The first band ends at file row 36, so all bytes before 54 + 36 × 16 = 630, header
      // included, must still equal the blank page.
      const std::size_t band_start = 54 + 36 * snapshot::bmp_stride(pw);
      EXPECT_TRUE(std::equal(target.begin(), target.begin() + band_start, white.begin()));
    }
  }
  EXPECT_EQ(target, page.to_bmp());
}

TEST(Canvas, WriteBmpRowsLeavesHeaderAndPaddingAndClips) {
  const uint32_t pw = 3, ph = 4; // stride 12: three padding bytes a row
  // Filled with a marker value so that a byte written by mistake in the header or the padding can
  // be seen.
  std::vector<uint8_t> target(54 + 12 * ph, 0xAB);
  // Wider than the page and running past its bottom: clipped to both.
  const Canvas band = noise(5, 3, 1);
  band.write_bmp_rows(target, 2, pw, ph);
  for (std::size_t i = 0; i < 54; ++i)
    ASSERT_EQ(target[i], 0xAB) << i;
  for (uint32_t file_row = 0; file_row < ph; ++file_row) {
    const std::size_t at = 54 + 12 * file_row;
    // Page row y is file row ph - 1 - y. Starting at page row 2, band rows 0 and 1 go to file rows
    // 1 and 0, and band row 2 would be page row 4, past the bottom.
    const bool written = file_row <= 1; // page rows 2 and 3
    for (uint32_t x = 0; x < 3; ++x) {
      const Rgb want = written ? band.at(x, ph - 1 - file_row - 2) : Rgb{0xAB, 0xAB, 0xAB};
      // The file holds blue, green, red, so the bytes are read back in reverse.
      EXPECT_EQ((Rgb{target[at + 3 * x + 2], target[at + 3 * x + 1], target[at + 3 * x]}), want)
          << file_row << "," << x;
    }
    for (std::size_t p = 9; p < 12; ++p)
      EXPECT_EQ(target[at + p], 0xAB);
  }
  // Nothing to write, or a target too short: no write outside the buffer.
  std::vector<uint8_t> small(60, 0);
  // A page of this size needs 54 + 48 = 102 bytes, and the buffer has 60. The next call starts at
  // page row 4, just past the last one.
  band.write_bmp_rows(small, 0, pw, ph);
  band.write_bmp_rows(small, 4, pw, ph);
  Canvas(0, 0).write_bmp_rows(target, 0, pw, ph);
  EXPECT_EQ(small, std::vector<uint8_t>(60, 0));
}

// Minimal PNG reader for the test: chunk CRCs, the zlib stream with its
// Adler-32, and the five row filters.
struct DecodedPng {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rgb;
  std::vector<std::string> chunks;
};

// Both sums are reduced after each byte, so they can't overflow. The single byte 1 gives a = 2 and
// b = 2, hence 0x00020002.
uint32_t adler32(std::span<const uint8_t> d) {
  uint32_t a = 1, b = 0;
  for (uint8_t v : d) {
    a = (a + v) % 65521;
    b = (b + a) % 65521;
  }
  return (b << 16) | a;
}

// Uses EXPECT rather than ASSERT because a fatal assertion can only stand in a function returning
// void. A failed check is therefore recorded and decoding goes on; only a failed inflate returns
// early.
DecodedPng decode_png(const std::vector<uint8_t>& png) {
  DecodedPng out;
  const std::vector<uint8_t> sig = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  EXPECT_TRUE(std::equal(sig.begin(), sig.end(), png.begin()));
  std::vector<uint8_t> z;
  std::size_t at = 8;
  // A chunk takes 12 bytes besides its data: length, type and CRC at 4 each.
  while (at + 12 <= png.size()) {
    const std::span<const uint8_t> s(png);
    const uint32_t len = be32(s, at);
    const std::string type(png.begin() + static_cast<std::ptrdiff_t>(at + 4),
                           png.begin() + static_cast<std::ptrdiff_t>(at + 8));
    out.chunks.push_back(type);
    // The CRC covers the type and the data but not the length, hence 4 + len bytes from at + 4.
    EXPECT_EQ(base::crc32(s.subspan(at + 4, 4 + len)), be32(s, at + 8 + len)) << type;
    if (type == "IHDR") {
      out.width = be32(s, at + 8);
      out.height = be32(s, at + 12);
      EXPECT_EQ(len, 13u);
      // Bit depth 8, colour type 2 (RGB), then compression, filter method and interlace, all 0.
      EXPECT_EQ((std::vector<uint8_t>(png.begin() + static_cast<std::ptrdiff_t>(at + 16),
                                      png.begin() + static_cast<std::ptrdiff_t>(at + 21))),
                (std::vector<uint8_t>{8, 2, 0, 0, 0}));
    } else if (type == "IDAT") {
      // The zlib stream may be split over several IDAT chunks, so their data is joined before
      // inflating.
      z.insert(z.end(), s.begin() + static_cast<std::ptrdiff_t>(at + 8),
               s.begin() + static_cast<std::ptrdiff_t>(at + 8 + len));
    }
    at += 12 + len;
  }
  // The last chunk must end exactly at the end of the file, with no bytes left over.
  EXPECT_EQ(at, png.size());
  EXPECT_GE(z.size(), 6u);
  // The two zlib header bytes, read as one big-endian number, must be a multiple of 31.
  EXPECT_EQ((z[0] * 256 + z[1]) % 31, 0);
  EXPECT_EQ(z[0] & 0x0F, 8); // deflate
  const std::size_t row = 3 * std::size_t{out.width};
  // Skips the two header bytes, since inflate_raw takes the bare deflate stream.
  auto raw = base::inflate_raw(std::span<const uint8_t>(z).subspan(2), 1u << 28);
  EXPECT_TRUE(raw.has_value());
  if (!raw)
    return out;
  // The 6 bytes around the deflate data are the 2 of the header and the 4 of the Adler-32, which
  // starts at consumed + 2.
  EXPECT_EQ(raw->consumed + 6, z.size());
  EXPECT_EQ(adler32(raw->data), be32(z, raw->consumed + 2));
  EXPECT_EQ(raw->data.size(), out.height * (row + 1));
  // Stands for the row above the first one, which PNG filters take as zeros.
  std::vector<uint8_t> prev(row, 0);
  // Also stops where the inflated data ends, so a stream that is too short can't be read past its
  // end.
  for (uint32_t y = 0; y < out.height && (y + 1) * (row + 1) <= raw->data.size(); ++y) {
    const uint8_t* f = raw->data.data() + y * (row + 1);
    std::vector<uint8_t> cur(row);
    for (std::size_t i = 0; i < row; ++i) {
      // The decoded bytes to the left (a), above (b) and above left (c). The distance is 3 because
      // filters work on the same channel of the neighbouring pixel; left of the row they are 0.
      const int a = i >= 3 ? cur[i - 3] : 0, b = prev[i], c = i >= 3 ? prev[i - 3] : 0;
      int pred = 0;
      switch (f[0]) {
      case 0:
        pred = 0;
        break;
      case 1:
        pred = a;
        break;
      case 2:
        pred = b;
        break;
      case 3:
        pred = (a + b) / 2;
        break;
      case 4: {
        // Paeth picks the neighbour nearest to a + b - c, and ties go to a, then b, then c. For a
        // = 10, b = 20, c = 15 the estimate is 15, so c is taken.
        const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
        pred = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
        break;
      }
      default:
        ADD_FAILURE() << "filter " << int{f[0]};
      }
      // The sum wraps modulo 256, as the filter's subtraction did: 250 + 10 gives 4.
      cur[i] = static_cast<uint8_t>(f[1 + i] + pred);
    }
    out.rgb.insert(out.rgb.end(), cur.begin(), cur.end());
    // The next row's filter refers to decoded bytes, not to the filtered ones in the stream.
    prev = cur;
  }
  return out;
}

std::vector<uint8_t> rgb_bytes(const Canvas& c) {
  std::vector<uint8_t> v;
  for (const Rgb& p : c.pixels)
    v.insert(v.end(), {p.r, p.g, p.b});
  return v;
}

TEST(Canvas, PngDecodesToTheCanvas) {
  // Noise, flat areas and gradients, so that every row filter gets chosen.
  Canvas mixed(67, 40);
  // Four bands of ten rows: a smooth gradient, noise with a new seed on each row, a gradient whose
  // x × y wraps past 255, and white.
  for (uint32_t y = 0; y < mixed.height; ++y)
    for (uint32_t x = 0; x < mixed.width; ++x)
      mixed.at(x, y) = y < 10   ? Rgb{static_cast<uint8_t>(x * 3), static_cast<uint8_t>(y * 5), 7}
                       : y < 20 ? noise(mixed.width, 1, y).at(x, 0)
                       : y < 30 ? Rgb{static_cast<uint8_t>(x + y), static_cast<uint8_t>(x * y), 200}
                                : snapshot::kWhite;
  const Canvas cases[] = {Canvas(1, 1), noise(5, 3, 3), noise(4, 4, 4), mixed, Canvas(300, 200)};
  for (const Canvas& c : cases) {
    const auto png = c.to_png();
    ASSERT_TRUE(png.has_value()) << png.error().message;
    const DecodedPng d = decode_png(*png);
    EXPECT_EQ(d.width, c.width);
    EXPECT_EQ(d.height, c.height);
    EXPECT_EQ(d.chunks.front(), "IHDR");
    EXPECT_EQ(d.chunks.back(), "IEND");
    for (const std::string& t : d.chunks)
      EXPECT_TRUE(t == "IHDR" || t == "IDAT" || t == "IEND") << t;
    EXPECT_EQ(d.rgb, rgb_bytes(c)) << c.width << "x" << c.height;
  }
  // A white page compresses to almost nothing.
  EXPECT_LT(Canvas(300, 200).to_png()->size(), 1000u);
}

TEST(Canvas, PngOfNoPixelsIsAnError) {
  // PNG does not allow a zero width or height, so one zero side is enough for the error.
  for (const Canvas& c : {Canvas(0, 0), Canvas(0, 3), Canvas(3, 0)}) {
    const auto png = c.to_png();
    ASSERT_FALSE(png.has_value());
    EXPECT_FALSE(png.error().message.empty());
  }
}

TEST(BoxShrink, Cases) {
  using Bytes = std::vector<uint8_t>;
  struct Case {
    const char* name;
    Bytes rgba;
    // fx and fy are the block's width and height in source pixels; the output size is w / fx by h
    // / fy, rounded up and at least 1.
    uint32_t w, h, fx, fy;
    uint32_t out_w, out_h;
    Bytes expected;
  };
  const Case cases[] = {
      {"3 × 1 by 2: the second pixel covers only the third",
       {10, 20, 30, 255, 30, 40, 50, 255, 99, 98, 97, 255},
       3,
       1,
       2,
       1,
       2,
       1,
       {20, 30, 40, 255, 99, 98, 97, 255}},
      {"one opaque red among three transparent pixels",
       {255, 0, 0, 255, 0, 0, 0, 0, 0, 255, 0, 0, 0, 0, 255, 0},
       2,
       2,
       2,
       2,
       1,
       1,
       {255, 0, 0, 64}},
      {"colour weighted by alpha",
       {255, 0, 0, 255, 0, 0, 255, 51},
       2,
       1,
       2,
       1,
       1,
       1,
       {212, 0, 42, 153}},
      {"all transparent stays zero", {9, 9, 9, 0, 9, 9, 9, 0}, 2, 1, 2, 2, 1, 1, {0, 0, 0, 0}},
      {"factor 1 keeps the image",
       {1, 2, 3, 4, 5, 6, 7, 8},
       1,
       2,
       1,
       1,
       1,
       2,
       {1, 2, 3, 4, 5, 6, 7, 8}},
      {"empty image gives one zero pixel", {}, 0, 0, 3, 3, 1, 1, {0, 0, 0, 0}},
      {"a factor of 0 counts as 1", {1, 2, 3, 255}, 1, 1, 0, 0, 1, 1, {1, 2, 3, 255}},
      {"pixels missing from a short buffer are transparent",
       {200, 100, 50, 255},
       2,
       1,
       2,
       1,
       1,
       1,
       {200, 100, 50, 128}},
  };
  // In the alpha-weighted case the alphas add up to 306: red is 255 × 255 / 306 = 212.5, expected
  // as 212, blue is 255 × 51 / 306 = 42.5, expected as 42, and alpha is 306 / 2 = 153. A plain
  // average would let nearly transparent pixels tint the result as much as opaque ones.
  for (const Case& c : cases) {
    const snapshot::RgbaImage r = snapshot::box_shrink_rgba(c.rgba, c.w, c.h, c.fx, c.fy);
    EXPECT_EQ(r.width, c.out_w) << c.name;
    EXPECT_EQ(r.height, c.out_h) << c.name;
    EXPECT_EQ(r.rgba, c.expected) << c.name;
  }
}

TEST(BoxShrink, OddSizesRoundUpAndKeepFlatColour) {
  // 7 × 5 opaque grey by 3 × 2: 3 × 3 pixels, partial blocks included.
  std::vector<uint8_t> src;
  for (int i = 0; i < 35; ++i)
    src.insert(src.end(), {90, 120, 150, 255});
  const snapshot::RgbaImage r = snapshot::box_shrink_rgba(src, 7, 5, 3, 2);
  EXPECT_EQ(r.width, 3u);
  EXPECT_EQ(r.height, 3u);
  // The last column's blocks are one pixel wide and the last row's one pixel high. Their alpha
  // stays 255 only if the sum is divided by the pixels inside the image; dividing by the full
  // block width would leave 85 in the last column.
  for (std::size_t i = 0; i < r.rgba.size(); i += 4) {
    EXPECT_EQ((std::vector<uint8_t>(r.rgba.begin() + i, r.rgba.begin() + i + 4)),
              (std::vector<uint8_t>{90, 120, 150, 255}));
  }
}

} // namespace
