// Both Lanczos scalers against ImageMagick's Lanczos2 resize on opaque
// images, up and down, by whole and fractional ratios.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "snapshot/image.h"
#include "snapshot/scale.h"
#include "snapshot/tests/peer_util.h"

namespace snapshot {
namespace {

using testing::read_file;
using testing::run;
using testing::TempDir;

struct Diff {
  double mean = 0;
  int worst = 0;
};

TEST(ScalePeer, LanczosAgreesWithImageMagick) {
  if (!testing::have_peers()) {
    GTEST_SKIP() << "ImageMagick missing";
  }
  TempDir dir;
  const std::string src = dir.file("src.png");
  // Photographic content plus hard edges (a checker pattern), opaque.
  ASSERT_TRUE(run("convert rose: -resize 90x60! \\( -size 90x60 pattern:checkerboard \\) "
                  "-compose Multiply -composite -alpha off PNG24:" +
                  src));
  const auto source = decode_image_bytes(read_file(src));
  ASSERT_TRUE(source.has_value());

  struct Case {
    uint32_t w, h;
  };
  // Every destination keeps the pre-reductions out of play (background:
  // src / (2 dst) < 2; picture: larger side below 1001), so both scalers
  // run the plain filter that ImageMagick runs.
  const Case cases[] = {{45, 30}, {60, 40}, {31, 47}, {180, 120}, {127, 83}, {90, 60}, {25, 17}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    const std::string out = dir.file("im.rgb");
    ASSERT_TRUE(run("convert " + src + " -filter Lanczos2 -resize " + std::to_string(c.w) + "x" +
                    std::to_string(c.h) + "! -depth 8 RGB:" + out));
    const std::vector<uint8_t> want = read_file(out);
    ASSERT_EQ(want.size(), std::size_t{c.w} * c.h * 3);

    const auto bg = scale_background(*source, c.w, c.h);
    const auto pic = scale_picture(*source, c.w, c.h);
    ASSERT_TRUE(bg.has_value());
    ASSERT_TRUE(pic.has_value());
    Diff dbg, dpic;
    uint64_t tbg = 0, tpic = 0;
    for (std::size_t p = 0; p < std::size_t{c.w} * c.h; ++p) {
      const uint8_t pc[3] = {pic->pixels[p].r, pic->pixels[p].g, pic->pixels[p].b};
      for (int ch = 0; ch < 3; ++ch) {
        const int a = std::abs(int(bg->rgba[p * 4 + ch]) - int(want[p * 3 + ch]));
        const int b = std::abs(int(pc[ch]) - int(want[p * 3 + ch]));
        tbg += a;
        tpic += b;
        dbg.worst = std::max(dbg.worst, a);
        dpic.worst = std::max(dpic.worst, b);
      }
      EXPECT_EQ(bg->rgba[p * 4 + 3], 255);
      EXPECT_NEAR(pic->pixels[p].a, 1.0f, 1e-4);
    }
    dbg.mean = double(tbg) / double(want.size());
    dpic.mean = double(tpic) / double(want.size());
    std::printf("%ux%u: background mean %.3f worst %d, picture mean %.3f worst %d\n", c.w, c.h,
                dbg.mean, dbg.worst, dpic.mean, dpic.worst);
    // Ours truncates where ImageMagick rounds: a level off now and then
    // (measured: at most 1, mean below 0.01).
    EXPECT_LE(dbg.worst, 1);
    EXPECT_LE(dpic.worst, 1);
    EXPECT_LT(dbg.mean, 0.05);
    EXPECT_LT(dpic.mean, 0.05);
  }
}

} // namespace
} // namespace snapshot
