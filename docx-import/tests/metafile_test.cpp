// The EMF rasteriser that the Word import uses as its vector-picture
// converter: what it accepts, the size it draws at, and the pixels, read
// back with Pillow and checked with pngcheck.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>

#include "base/base64.h"
#include "base/testing/peer.h"
#include "docx-import/tests/emf_builder.h"
#include "platform/metafile.h"

namespace {

using docx_import::testing::EmfBuilder;
using platform::EmfPixelSize;

// Width and height from the PNG's IHDR chunk, and its bit depth and colour type.
struct Ihdr {
  uint32_t width = 0, height = 0;
  int depth = 0, colour = 0;
};
Ihdr ihdr(const std::vector<uint8_t>& png) {
  const auto be = [&](std::size_t at) {
    return (uint32_t{png[at]} << 24) | (uint32_t{png[at + 1]} << 16) |
           (uint32_t{png[at + 2]} << 8) | png[at + 3];
  };
  if (png.size() < 29) {
    return {};
  }
  return {be(16), be(20), png[24], png[25]};
}

TEST(Metafile, AcceptsOnlyWellFormedEnhancedMetafiles) {
  const std::vector<uint8_t> good = EmfBuilder(40, 30).rect(0, 0, 20, 15, 0xFF0000).build();
  ASSERT_TRUE(platform::emf_to_png(good).has_value());

  std::vector<std::vector<uint8_t>> bad;
  bad.push_back({});
  bad.push_back(std::vector<uint8_t>(good.begin(), good.begin() + 44)); // 44 bytes: too short
  // A placeable Windows metafile of the older kind.
  std::vector<uint8_t> wmf = {0xD7, 0xCD, 0xC6, 0x9A};
  wmf.resize(200, 0);
  bad.push_back(wmf);
  auto signature = good;
  signature[40] = 'X';
  bad.push_back(signature);
  auto type = good;
  type[0] = 2; // the first record is no header
  bad.push_back(type);
  auto header_size = good;
  header_size[4] = 200; // the header reaches past the next record
  header_size[5] = 0xFF;
  bad.push_back(header_size);
  bad.push_back(EmfBuilder(40, 30).raw({39, 4000, 1, 0, 0, 0}).build()); // record overruns
  bad.push_back(EmfBuilder(40, 30).raw({39, 0}).build());                // record of no size
  bad.push_back(EmfBuilder(40, 30).raw({39, 22, 0, 0, 0, 0}).build());   // size not aligned
  auto truncated = good;
  truncated.resize(good.size() - 6);
  bad.push_back(truncated);
  std::vector<uint8_t> huge = good;
  huge.resize(platform::kEmfMaxBytes + 4, 0);
  bad.push_back(huge);
  for (std::size_t i = 0; i < bad.size(); ++i) {
    EXPECT_FALSE(platform::emf_pixel_size(bad[i]).has_value()) << i;
    EXPECT_FALSE(platform::emf_to_png(bad[i]).has_value()) << i;
  }
  // Offsets to parts that drawing never reads (a description far beyond the
  // data, a palette in the end record) are cleared before playback.
  auto description = good;
  description[60] = 10;   // ten characters of description...
  description[64] = 0xF0; // ...starting far beyond the data
  description[66] = 0x0F;
  auto palette = good;
  palette[palette.size() - 12] = 0xFF; // nPalEntries of EMR_EOF
  for (const auto& odd : {description, palette}) {
    EXPECT_EQ(platform::emf_to_png(odd), platform::emf_to_png(good));
  }
}

TEST(Metafile, SizeFromTheFrameAt200Dpi) {
  struct Case {
    double w_mm, h_mm;
    EmfPixelSize size;
  };
  for (const Case& c :
       {Case{210, 297, {1654, 2339}}, Case{420, 297, {2400, 1697}}, Case{297, 420, {1697, 2400}},
        Case{0.05, 0.05, {1, 1}}, Case{25.4, 12.7, {200, 100}}}) {
    const std::vector<uint8_t> emf = EmfBuilder(c.w_mm, c.h_mm).build();
    EXPECT_EQ(platform::emf_pixel_size(emf), c.size) << c.w_mm << " x " << c.h_mm;
  }
  const std::vector<uint8_t> a4 = EmfBuilder(210, 297).rect(10, 10, 100, 100, 0x00FF00).build();
  const auto png = platform::emf_to_png(a4);
  ASSERT_TRUE(png);
  const Ihdr h = ihdr(*png);
  EXPECT_EQ(h.width, 1654u);
  EXPECT_EQ(h.height, 2339u);
  EXPECT_EQ(h.depth, 8);
  EXPECT_EQ(h.colour, 2); // RGB, no alpha: the picture has no transparency
}

TEST(Metafile, PixelsReadBackByOtherTools) {
  using namespace base::testing;
  if (run_command("command -v pngcheck").status != 0 ||
      run_command(std::string(kPython3) + " -c 'import PIL'").status != 0) {
    GTEST_SKIP() << "pngcheck or Pillow is not installed";
  }
  // 50.8 x 25.4 mm: 400 x 200 pixels. A red square top left, a blue ellipse
  // bottom right, the rest left unpainted.
  const std::vector<uint8_t> emf = EmfBuilder(50.8, 25.4)
                                       .rect(0, 0, 12.7, 12.7, 0xFF0000)
                                       .ellipse(30, 12.7, 50.8, 25.4, 0x0000FF)
                                       .build();
  const auto png = platform::emf_to_png(emf);
  ASSERT_TRUE(png);
  TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  ASSERT_TRUE(write_file(dir.file("p.png"), *png));
  EXPECT_EQ(run_command("pngcheck -q '" + dir.file("p.png") + "'").status, 0);
  const auto out = run_python(dir, R"(
import sys
from PIL import Image
im = Image.open(sys.argv[1])
print(im.mode, im.size[0], im.size[1])
for x, y in [(20, 20), (200, 20), (300, 150), (390, 10), (10, 190)]:
    print(x, y, "%02x%02x%02x" % im.getpixel((x, y)))
)",
                              "'" + dir.file("p.png") + "'");
  ASSERT_TRUE(out);
  EXPECT_EQ(*out, "RGB 400 200\n"
                  "20 20 ff0000\n"
                  "200 20 ffffff\n"
                  "300 150 0000ff\n"
                  "390 10 ffffff\n"
                  "10 190 ffffff\n");
}

TEST(Metafile, ConvertsFromSeveralThreads) {
  const std::vector<uint8_t> emf = EmfBuilder(20, 20).rect(0, 0, 10, 10, 0x123456).build();
  std::vector<std::optional<std::vector<uint8_t>>> results(4);
  std::vector<std::thread> threads;
  for (auto& r : results) {
    threads.emplace_back([&r, &emf] {
      for (int i = 0; i < 5; ++i) {
        r = platform::emf_to_png(emf);
      }
    });
  }
  for (auto& t : threads) {
    t.join();
  }
  for (const auto& r : results) {
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, *results[0]);
  }
}

// Filled ellipses over an A4 frame, each with a brush of its own: about
// `records` records, which take the drawing longer the more there are.
std::vector<uint8_t> busy_metafile(std::size_t records) {
  EmfBuilder emf(210, 297);
  for (std::size_t i = 0; i < records / 3; ++i) {
    const double x = static_cast<double>((i * 37) % 200);
    const double y = static_cast<double>((i * 91) % 280);
    emf.ellipse(x, y, x + 10, y + 15, static_cast<uint32_t>(i * 2654435761u) & 0xFFFFFF);
  }
  return emf.build();
}

// The drawing runs in a child stopped at its share of processor time, and
// what it used is taken from the import's budget; once less than a second
// is left, no picture is drawn.
TEST(Metafile, ProcessorTimeComesOutOfTheImportsBudget) {
  const std::vector<uint8_t> small = EmfBuilder(20, 20).rect(0, 0, 10, 10, 0x123456).build();
  // Far more work than a second of drawing (several seconds unbounded).
  const std::vector<uint8_t> heavy = busy_metafile(100000);
  ASSERT_TRUE(platform::emf_pixel_size(heavy));

  platform::EmfBudget budget(1.5);
  ASSERT_TRUE(platform::emf_to_png(small, budget));
  const double after_small = budget.cpu_seconds_left();
  EXPECT_LT(after_small, 1.5);
  ASSERT_GE(after_small, 1.0) << "a small picture takes a fraction of a second";
  // Given one whole second, the heavy one is stopped there and left out.
  EXPECT_FALSE(platform::emf_to_png(heavy, budget));
  EXPECT_LE(budget.cpu_seconds_left(), after_small - 0.9);
  // With less than a second left the small one is not drawn either...
  EXPECT_FALSE(platform::emf_to_png(small, budget));
  // ...while a picture of its own still is.
  EXPECT_TRUE(platform::emf_to_png(small));
}

// A metafile that passes the record walk but makes libemf2svg read past its
// buffer (found by fuzzing): the picture is lost, the process goes on.
TEST(Metafile, ALibraryCrashCostsOnlyThePicture) {
  auto emf = base::base64_decode_strict(
      "AQAAAGwAAAAAAAAAAAAAAMAAAABgAAAAAAAAAAAAAABwFwAAuAsAAABNAEUgRgEA+AAAAAkAAAADAAAAAAAAAAAAAAAA"
      "AAAAAAQAAAADAABAAQAA8AAAAAAAAAAAAAAAAAAAAADiBACAqQMAJwAAABgAAAABAAAAAAAAAC6LVwAAAAAAJQAAAAwA"
      "AAABAAAAKgAAABgAAABgAAAAEAAAALkAAABZAAD88QAAABQAAAAAAAAAEAAAABQAAAI=");
  ASSERT_TRUE(emf && emf->size() > 44);
  const char signature[] = " EMF"; // as the fuzz target writes it in
  std::copy(signature, signature + 4, emf->begin() + 40);
  ASSERT_TRUE(platform::emf_pixel_size(*emf)) << "the record walk lets it through";
  // Under the sanitizers the library's read always faults; without them it
  // faults or reads garbage, depending on what lies past the buffer. Either
  // way this process lives on.
  for (int i = 0; i < 3; ++i) {
    (void)platform::emf_to_png(*emf);
  }
  // A good picture still converts afterwards.
  EXPECT_TRUE(platform::emf_to_png(EmfBuilder(20, 20).rect(0, 0, 10, 10, 0x123456).build()));
}

} // namespace
