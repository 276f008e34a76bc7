// Our BMP and PNG files read by independent tools: pngcheck validates every
// PNG (chunk CRCs, zlib stream), Python's zlib checks the Adler-32, and
// python3-pil decodes both formats, whose pixels must equal the canvas.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "snapshot/canvas.h"
#include "snapshot/tests/peer_util.h"
#include "snapshot/tests/test_canvas.h"

namespace {

using snapshot::Canvas;
using snapshot::Rgb;
namespace t = snapshot::testing;
using t::noise;

// Decodes each file given and writes "<mode> <width> <height> <zlib>" to
// stdout and the RGB bytes to <file>.rgb; <zlib> is "ok" when the IDAT
// stream of a PNG inflates with a valid Adler-32, "-" for other files.
constexpr const char* kReader = R"PY(
import sys, zlib
from PIL import Image
for path in sys.argv[1:]:
    data = open(path, 'rb').read()
    z = '-'
    if data[:8] == b'\x89PNG\r\n\x1a\n':
        at, idat = 8, b''
        while at < len(data):
            n = int.from_bytes(data[at:at + 4], 'big')
            if data[at + 4:at + 8] == b'IDAT':
                idat += data[at + 8:at + 8 + n]
            at += 12 + n
        zlib.decompress(idat)
        z = 'ok'
    im = Image.open(path)
    im.load()
    print(im.format, im.mode, im.size[0], im.size[1], z)
    open(path + '.rgb', 'wb').write(im.convert('RGB').tobytes())
)PY";

std::vector<uint8_t> rgb_bytes(const Canvas& c) {
  std::vector<uint8_t> v;
  for (const Rgb& p : c.pixels)
    v.insert(v.end(), {p.r, p.g, p.b});
  return v;
}

// A page-like picture: white with outlines, blended coverage and a noisy band.
Canvas page(uint32_t w, uint32_t h) {
  Canvas c(w, h);
  for (int32_t i = 0; i < 20; ++i) {
    c.stroke_rect(i * 7, i * 5, 40 + i, 30 + i, static_cast<uint32_t>(i * 0x0B1D07));
  }
  raster::Coverage ramp{std::vector<uint8_t>(256 * 8), 256, 8, 0, -8};
  for (std::size_t i = 0; i < ramp.data.size(); ++i)
    ramp.data[i] = static_cast<uint8_t>(i % 256);
  c.blit_coverage(ramp, 3, h - 4, 0x00402010);
  const Canvas n = noise(w, 9, 5);
  for (uint32_t y = 0; y < 9; ++y)
    for (uint32_t x = 0; x < w; ++x)
      c.at(x, h / 2 + y) = n.at(x, y);
  return c;
}

TEST(CanvasPeer, PilAndPngcheckReadOurFiles) {
  t::TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  t::write_file(dir.file("read.py"),
                std::vector<uint8_t>(kReader, kReader + std::char_traits<char>::length(kReader)));

  const Canvas cases[] = {Canvas(1, 1),   noise(5, 3, 1), noise(4, 4, 2),  noise(7, 1, 3),
                          noise(1, 9, 4), page(301, 203), page(1240, 1754)};
  int n = 0;
  for (const Canvas& c : cases) {
    const std::string name =
        std::to_string(n++) + "_" + std::to_string(c.width) + "x" + std::to_string(c.height);
    const std::string png_path = dir.file(name + ".png");
    const std::string bmp_path = dir.file(name + ".bmp");
    auto png = c.to_png();
    ASSERT_TRUE(png.has_value()) << png.error().message;
    t::write_file(png_path, *png);
    t::write_file(bmp_path, c.to_bmp());

    std::string out;
    EXPECT_TRUE(t::run("pngcheck -q '" + png_path + "' 2>&1", &out)) << name << ": " << out;

    ASSERT_TRUE(t::run("/usr/bin/python3 '" + dir.file("read.py") + "' '" + png_path + "' '" +
                           bmp_path + "' 2>&1",
                       &out))
        << out;
    const std::string size = std::to_string(c.width) + " " + std::to_string(c.height);
    EXPECT_EQ(out, "PNG RGB " + size + " ok\nBMP RGB " + size + " -\n") << name;
    EXPECT_EQ(t::read_file(png_path + ".rgb"), rgb_bytes(c)) << name << " (PNG)";
    EXPECT_EQ(t::read_file(bmp_path + ".rgb"), rgb_bytes(c)) << name << " (BMP)";
  }
}

TEST(CanvasPeer, BandUpdatedBmpReadsAsTheWholePage) {
  t::TempDir dir;
  t::write_file(dir.file("read.py"),
                std::vector<uint8_t>(kReader, kReader + std::char_traits<char>::length(kReader)));
  // A page of 203 rows refreshed in 64-row bands, the last one short.
  const Canvas full = page(301, 203);
  std::vector<uint8_t> bmp = Canvas(301, 203).to_bmp();
  for (uint32_t y0 = 0; y0 < full.height; y0 += 64) {
    Canvas band(full.width, 64);
    for (uint32_t y = 0; y < 64 && y0 + y < full.height; ++y)
      for (uint32_t x = 0; x < full.width; ++x)
        band.at(x, y) = full.at(x, y0 + y);
    band.write_bmp_rows(bmp, y0, full.width, full.height);
  }
  const std::string path = dir.file("bands.bmp");
  t::write_file(path, bmp);
  std::string out;
  ASSERT_TRUE(t::run("/usr/bin/python3 '" + dir.file("read.py") + "' '" + path + "' 2>&1", &out))
      << out;
  EXPECT_EQ(out, "BMP RGB 301 203 -\n");
  EXPECT_EQ(t::read_file(path + ".rgb"), rgb_bytes(full));
}

} // namespace
