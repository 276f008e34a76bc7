// Background module ids and the per-thread registry; built-in images exist
// only in the desktop build.
#include "snapshot/modules.h"

#include <gtest/gtest.h>

#include "snapshot/image.h"

namespace snapshot {
namespace {

// Checks that many spellings of a module path reduce to one id, and that registering and looking
// up bytes both go by that id. The first test feeds bg_module_id a table of texts, with nullopt
// for those it must refuse. The other two share the registry of their thread, and nothing here
// empties it between tests, so each registers under an id of its own, yargitay or teftis.
TEST(BgModuleId, NormalisesPathsAndIds) {
  struct Case {
    std::string_view text;
    std::optional<std::string> id;
  };
  const Case cases[] = {
      {"resources/modules/yargitay/1.png", "yargitay"},
      {" /resources/modules/adalet/solust/1_small.jpg ", "adalet/solust"},
      {"adalet/yuzuncuyil2", "adalet/yuzuncuyil2"},
      {"///dis/1.jpg", "dis"},
      {"\u00A0teftis\t", "teftis"}, // Unicode white space
      {"adlitip/1_small.png", "adlitip"},
      {"adalet/yuzuncuyil/1.png", "adalet/yuzuncuyil"},
      {"Yargitay", std::nullopt},
      {"resources/modules/yargitay/2.png", std::nullopt},
      {"resources/modules/yargitay", "yargitay"},
      {"modules/yargitay/1.png", std::nullopt},
      {"adalet/1.png/1.png", std::nullopt}, // one suffix only
      {"", std::nullopt},
      {"../adalet", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(bg_module_id(c.text), c.id) << c.text;
  }
}

TEST(BgModuleRegistry, FirstRegistrationWins) {
  EXPECT_TRUE(register_bg_module("yargitay", {1, 2, 3}));
  // The path reduces to yargitay, which is already taken, so these bytes must be dropped; the
  // lookup below, through a third spelling, still has to find 1, 2, 3.
  EXPECT_FALSE(register_bg_module("resources/modules/yargitay/1.png", {4, 5}));
  EXPECT_FALSE(register_bg_module("not-a-module", {6}));
  auto bytes = bg_module_bytes("/resources/modules/yargitay/1_small.png");
  ASSERT_TRUE(bytes.has_value());
  EXPECT_EQ(std::vector<uint8_t>(bytes->begin(), bytes->end()), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_FALSE(bg_module_bytes("not-a-module").has_value());
}

TEST(BgModuleRegistry, BuiltInImagesOnlyOnTheDesktop) {
#if defined(__wasi__)
  EXPECT_FALSE(bg_module_bytes("teftis").has_value());
  EXPECT_TRUE(register_bg_module("teftis", {7, 7}));
  ASSERT_TRUE(bg_module_bytes("teftis").has_value());
  EXPECT_EQ(bg_module_bytes("teftis")->size(), 2u);
#else
  auto bytes = bg_module_bytes("teftis");
  ASSERT_TRUE(bytes.has_value());
  // Decoding shows that the bytes are a whole picture, not merely present.
  auto img = decode_image_bytes(*bytes);
  ASSERT_TRUE(img.has_value());
  EXPECT_EQ(img->width, 800u);
  EXPECT_EQ(img->height, 1050u);
#endif
}

} // namespace
} // namespace snapshot
