// Decoders against Pillow on fixtures made by ImageMagick (grey, grey with
// alpha, palette, RGB, RGBA, 16-bit, low bit depth, baseline, progressive,
// grey and CMYK JPEG), base64 against coreutils' base64 both ways, and the
// built-in background images read back by Pillow.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>

#include "base/base64.h"
#include "snapshot/image.h"
#include "snapshot/modules.h"
#include "snapshot/tests/peer_util.h"

namespace snapshot {
namespace {

using testing::read_file;
using testing::run;
using testing::TempDir;
using testing::write_file;

// Pillow's reading as RGBA. 16-bit grey keeps its high byte (as ours);
// CMYK comes as ink amounts, and the expected colour is the multiplicative
// model (255 - C)(255 - K) / 255.
constexpr const char* kPilToRgba = R"PY(
import sys
from PIL import Image
im = Image.open(sys.argv[1])
im.load()
w, h = im.size
if im.mode in ("I;16", "I;16B", "I"):
    px = [min(255, max(0, v >> 8)) for v in im.getdata()]
    out = bytearray()
    for v in px:
        out += bytes((v, v, v, 255))
elif im.mode == "CMYK":
    out = bytearray()
    for c, m, y, k in im.getdata():
        f = lambda v: ((255 - v) * (255 - k) + 127) // 255
        out += bytes((f(c), f(m), f(y), 255))
else:
    out = im.convert("RGBA").tobytes()
open(sys.argv[2], "wb").write(bytes(out))
print(w, h, im.mode)
)PY";

// One row of the decoder comparison. ImageMagick turns the shared source into the file, then
// Pillow and our decoder both read that same file, so the encoder's own losses never count as a
// disagreement.
struct Fixture {
  const char* name;
  const char* file;
  // Must end in an output format prefix such as PNG8: with no space after it, because the path is
  // glued straight on: "PNG8:" plus the path tells ImageMagick which format to write.
  const char* args; // ImageMagick arguments between the input and the output
  bool exact;       // PNG decoding is lossless: every byte must agree
};

TEST(ImagePeer, DecodersAgreeWithPillow) {
  if (!testing::have_peers()) {
    GTEST_SKIP() << "ImageMagick or Pillow missing";
  }
  TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  // The length comes from a string_view, which stops before the terminating NUL, so the script on
  // disk holds only Python text.
  write_file(dir.file("pil.py"),
             std::vector<uint8_t>(kPilToRgba, kPilToRgba + std::string_view(kPilToRgba).size()));
  // A colourful deterministic source with varying alpha.
  const std::string src = dir.file("src.png");
  // The exclamation mark forces exactly 83x57 whatever the aspect ratio, and the cloned i/w ramp
  // becomes the alpha, rising from left to right. The odd width exercises row padding: at 1 bit
  // per pixel 83 pixels take 11 bytes with 5 bits unused, and with 2x2 chroma sampling the last
  // 16-pixel block holds only 3 real columns.
  ASSERT_TRUE(run("convert rose: -resize 83x57! \\( +clone -fx 'i/w' \\) -alpha off -compose "
                  "CopyOpacity -composite PNG32:" +
                  src));

  // Rows for kinds without transparency switch alpha off, since the source carries a ramp.
  const Fixture fixtures[] = {
      {"grey", "grey.png",
       "-alpha off -colorspace Gray -define png:color-type=0 -depth 8 PNG:", true},
      {"grey+alpha", "greya.png", "-colorspace Gray -define png:color-type=4 -depth 8 PNG:", true},
      {"palette", "pal.png", "-alpha off -colors 50 PNG8:", true},
      {"palette+alpha", "pala.png", "-channel A -threshold 50% +channel -colors 40 PNG8:", true},
      {"rgb", "rgb.png", "-alpha off PNG24:", true},
      {"rgba", "rgba.png", "PNG32:", true},
      {"rgb 16", "rgb16.png", "-alpha off -depth 16 PNG48:", true},
      {"rgba 16", "rgba16.png", "-depth 16 PNG64:", true},
      {"grey 16", "grey16.png",
       "-alpha off -colorspace Gray -define png:color-type=0 -depth 16 PNG:", true},
      {"grey 1", "grey1.png",
       "-alpha off -monochrome -define png:bit-depth=1 -define png:color-type=0 PNG:", true},
      {"grey 4", "grey4.png",
       "-alpha off -colorspace Gray -define png:color-type=0 -depth 4 PNG:", true},
      {"interlaced", "adam7.png", "-interlace PNG PNG32:", true},
      {"jpeg", "base.jpg", "-alpha off -quality 90 JPEG:", false},
      {"jpeg 4:2:0", "sub.jpg", "-alpha off -quality 85 -sampling-factor 2x2 JPEG:", false},
      {"progressive", "prog.jpg", "-alpha off -quality 90 -interlace JPEG JPEG:", false},
      {"grey jpeg", "grey.jpg", "-alpha off -colorspace Gray -quality 90 JPEG:", false},
      {"cmyk jpeg", "cmyk.jpg", "-alpha off -colorspace CMYK -quality 95 JPEG:", false},
  };
  for (const Fixture& f : fixtures) {
    SCOPED_TRACE(f.name);
    const std::string out = dir.file(f.file);
    ASSERT_TRUE(run("convert " + src + " " + f.args + out)) << f.name;
    std::string info;
    // Pillow's pixels go to a raw .rgba file, while its printed size and mode land in info, which
    // the failure messages show.
    ASSERT_TRUE(
        run("/usr/bin/python3 " + dir.file("pil.py") + " " + out + " " + out + ".rgba", &info));
    const std::vector<uint8_t> want = read_file(out + ".rgba");
    const auto img = decode_image_bytes(read_file(out));
    ASSERT_TRUE(img.has_value()) << info;
    // Guards the fixture rather than the decoder: had ImageMagick written an RGB file, the CMYK
    // path would go untested while the comparison still passed.
    if (std::string_view(f.name) == "cmyk jpeg") {
      EXPECT_NE(info.find("CMYK"), std::string::npos) << info;
    }
    EXPECT_EQ(img->width, 83u);
    EXPECT_EQ(img->height, 57u);
    // Fatal on mismatch, because the loop below indexes our pixels by the length of Pillow's. Both
    // should be 83 * 57 * 4 = 18924 bytes.
    ASSERT_EQ(img->rgba.size(), want.size()) << info;
    if (f.exact) {
      EXPECT_EQ(img->rgba, want) << info;
      continue;
    }
    // JPEG decoders differ in their IDCT and upsampling by a few levels.
    uint64_t total = 0;
    int worst = 0;
    for (std::size_t i = 0; i < want.size(); ++i) {
      const int d = std::abs(int(img->rgba[i]) - int(want[i]));
      total += d;
      worst = std::max(worst, d);
    }
    // The mean runs over all four channels, so the 0.25 limit allows a total difference below
    // 18924 / 4 = 4731, one level per pixel on average. The separate worst-byte limit catches a
    // local error that this average would hide.
    const double mean = double(total) / double(want.size());
    EXPECT_LT(mean, 0.25) << info; // measured: below 0.07
    EXPECT_LE(worst, 6) << info;   // measured: at most 3
  }
}

// Checks against a known colour instead of Pillow, so an inversion shared by both decoders would
// still show.
TEST(ImagePeer, CmykJpegIsNotInverted) {
  if (!testing::have_peers()) {
    GTEST_SKIP() << "ImageMagick or Pillow missing";
  }
  TempDir dir;
  const std::string out = dir.file("red.jpg");
  ASSERT_TRUE(
      run("convert -size 16x16 xc:'rgb(220,30,40)' -colorspace CMYK -quality 100 JPEG:" + out));
  const auto img = decode_image_bytes(read_file(out));
  ASSERT_TRUE(img.has_value());
  // The picture is one flat colour, so the first pixel stands for all; the slack of 6 covers the
  // CMYK round trip and JPEG rounding.
  EXPECT_NEAR(img->rgba[0], 220, 6);
  EXPECT_NEAR(img->rgba[1], 30, 6);
  EXPECT_NEAR(img->rgba[2], 40, 6);
  EXPECT_EQ(img->rgba[3], 255);
}

TEST(Base64Peer, AgreesWithCoreutilsBothWays) {
  TempDir dir;
  std::mt19937 rng(1234);
  // Sizes 0 to 5 cover each padding case. 57 bytes encode to exactly 76 characters, one full
  // wrapped line, and 58 spill onto a second.
  for (std::size_t n : {0, 1, 2, 3, 4, 5, 57, 58, 59, 1000, 65537}) {
    SCOPED_TRACE(n);
    std::vector<uint8_t> bytes(n);
    for (auto& b : bytes) {
      b = static_cast<uint8_t>(rng());
    }
    const std::string bin = dir.file("bin");
    write_file(bin, bytes);
    std::string tool;
    // With -w0 the tool adds no line breaks, not even a final one, so its output can be compared
    // whole.
    ASSERT_TRUE(run("base64 -w0 " + bin, &tool));
    EXPECT_EQ(base::base64_encode(bytes), tool);
    EXPECT_EQ(base::base64_decode_lenient(tool), bytes);
    // The tool's wrapped output decodes too (line breaks are skipped).
    std::string wrapped;
    ASSERT_TRUE(run("base64 -w 76 " + bin, &wrapped));
    EXPECT_EQ(base::base64_decode_lenient(wrapped), bytes);
    // And the tool reads ours.
    const std::string ours = base::base64_encode(bytes);
    write_file(dir.file("b64"), std::vector<uint8_t>(ours.begin(), ours.end()));
    ASSERT_TRUE(run("base64 -d " + dir.file("b64") + " > " + dir.file("back")));
    EXPECT_EQ(read_file(dir.file("back")), bytes);
  }
}

TEST(BuiltInModules, KindsAndSizesAsPillowSeesThem) {
  if (!testing::have_peers()) {
    GTEST_SKIP() << "Pillow missing";
  }
  struct Case {
    const char* id;
    const char* format; // Pillow's format and mode, progressive flag
    uint32_t w, h;
  };
  const Case cases[] = {
      {"dis", "JPEG RGB 0", 2484, 3512},
      {"teftis", "JPEG RGB 0", 800, 1050},
      {"adalet", "JPEG RGB 0", 2481, 3508},
      {"adlitip", "JPEG RGB 0", 2480, 3508},
      {"yargitay", "PNG RGBA 0", 800, 1131},
      {"adalet/solust", "JPEG RGB 0", 2481, 3508},
      {"adalet/yuzuncuyil", "JPEG RGB 0", 2480, 3508},
      {"adalet/yuzuncuyil2", "JPEG RGB 1", 2480, 3508},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // Each resource is named 1.png, though the table expects JPEG data in all but one; format
    // detection has to go by content.
    const auto bytes = bg_module_bytes(std::string("resources/modules/") + c.id + "/1.png");
    ASSERT_TRUE(bytes.has_value());
    // The copy has no extension, so Pillow too must recognise the format from the bytes.
    const std::string path = dir.file("m");
    write_file(path, std::vector<uint8_t>(bytes->begin(), bytes->end()));
    std::string info;
    ASSERT_TRUE(run(
        "/usr/bin/python3 -c \"import sys; from PIL import Image; im = Image.open(sys.argv[1]); "
        "print(im.format, im.mode, int(bool(im.info.get('progressive', 0))), *im.size)\" " +
            path,
        &info));
    // For "dis" the expected line is "JPEG RGB 0 2484 3512" and a newline, in the order the Python
    // command prints it.
    EXPECT_EQ(info,
              std::string(c.format) + " " + std::to_string(c.w) + " " + std::to_string(c.h) + "\n");
    // Decoding with default options also shows that the largest background, 2484 x 3512 or about
    // 8.7 million pixels, fits under the default pixel cap.
    const auto img = decode_image_bytes(*bytes);
    ASSERT_TRUE(img.has_value());
    EXPECT_EQ(img->width, c.w);
    EXPECT_EQ(img->height, c.h);
  }
}

} // namespace
} // namespace snapshot
