// The fixture documents rendered at half scale and compared with reference
// images that were checked by eye, within a small tolerance (so that a
// rasteriser tweak of one grey level does not fail, but a lost picture,
// border or line does). NR_UPDATE_REFERENCES=1 rewrites the references;
// NR_FIXTURE_UDF_DIR=folder also writes the fixtures as UDF files there,
// for trying the render tool on them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "snapshot/image.h"
#include "snapshot/render.h"
#include "snapshot/tests/peer_util.h"
#include "snapshot/tests/render_fixtures.h"
#include "udf-io/write.h"

namespace {

constexpr float kReferenceScale = 0.5f;
// A pixel counts as different beyond this many levels in any channel; at
// most this share of the pixels may differ.
constexpr int kChannelTolerance = 24;
constexpr double kDifferingShare = 0.002;

std::string reference_path(const std::string& name) {
  return std::string(NR_SOURCE_DIR) + "/snapshot/tests/reference/" + name + ".png";
}

TEST(ReferenceImages, FixturesLookAsCheckedByEye) {
  const bool update = std::getenv("NR_UPDATE_REFERENCES") != nullptr;
  const char* udf_dir = std::getenv("NR_FIXTURE_UDF_DIR");
  for (const auto& fixture : render_test::fixtures()) {
    if (udf_dir != nullptr) {
      if (auto bytes = udf_io::write::write_udf(fixture.document)) {
        snapshot::testing::write_file(std::string(udf_dir) + "/" + fixture.name + ".udf", *bytes);
      }
    }
    const auto r = render_test::lay_out(fixture);
    snapshot::GlyphCache cache;
    const auto png =
        snapshot::render_page_png(r, render_test::test_fonts(), 0, kReferenceScale, false, cache);
    ASSERT_TRUE(png);
    const std::string path = reference_path(fixture.name);
    if (update) {
      ASSERT_TRUE(snapshot::testing::write_file(path, *png)) << path;
      continue;
    }
    const auto expected = snapshot::decode_png_bytes(snapshot::testing::read_file(path));
    ASSERT_TRUE(expected) << "no reference image " << path;
    const auto got = snapshot::decode_png_bytes(*png);
    ASSERT_TRUE(got);
    ASSERT_EQ(got->width, expected->width) << fixture.name;
    ASSERT_EQ(got->height, expected->height) << fixture.name;
    std::size_t differing = 0;
    for (std::size_t i = 0; i < got->rgba.size(); i += 4) {
      for (std::size_t c = 0; c < 3; ++c) {
        if (std::abs(int{got->rgba[i + c]} - int{expected->rgba[i + c]}) > kChannelTolerance) {
          ++differing;
          break;
        }
      }
    }
    const double share = static_cast<double>(differing) / (got->rgba.size() / 4);
    EXPECT_LE(share, kDifferingShare) << fixture.name << ": " << differing << " pixels differ";
  }
}

} // namespace
