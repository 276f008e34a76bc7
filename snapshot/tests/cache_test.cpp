// The image caches: eviction rules of the two cache kinds, the remembered
// failure of a background, picture failures left uncached, hashes.
#include "snapshot/cache.h"

#include <gtest/gtest.h>

#include <string>

#include "base/base64.h"
#include "snapshot/tests/test_png.h"

namespace snapshot {
namespace {

std::string png_base64(uint8_t grey) {
  return base::base64_encode(
      testing::make_png(3, 2, 8, 0, {{grey, grey, grey}, {grey, grey, grey}}));
}

TEST(Fnv, KnownValues) {
  EXPECT_EQ(fnv1a64(std::string_view("")), 0xcbf29ce484222325ull);
  EXPECT_EQ(fnv1a64(std::string_view("a")), 0xaf63dc4c8601ec8cull);
  EXPECT_EQ(fnv1a64(std::string_view("foobar")), 0x85944171f73967e8ull);
  EXPECT_EQ(background_hash({true, ""}), 0xcbf29ce484222325ull ^ 0x4D4F44554C45ull);
  EXPECT_EQ(background_hash({false, "abc"}), picture_hash("abc"));
  EXPECT_NE(background_hash({true, "abc"}), background_hash({false, "abc"}));
}

TEST(LruCache, EvictsLeastRecentlyUsedAboveTheLimit) {
  LruCache<int, int> cache(100);
  auto v = [](int x) { return std::make_shared<const int>(x); };
  cache.put(1, v(1), 60);
  cache.put(2, v(2), 30);
  ASSERT_NE(cache.get(1), nullptr); // 1 is now more recent than 2
  cache.put(3, v(3), 30);           // 120 > 100: 2 goes
  EXPECT_TRUE(cache.contains(1));
  EXPECT_FALSE(cache.contains(2));
  EXPECT_TRUE(cache.contains(3));
  EXPECT_EQ(cache.total_bytes(), 90u);
  cache.put(3, v(33), 10); // replacing takes the old count off
  EXPECT_EQ(cache.total_bytes(), 70u);
  EXPECT_EQ(*cache.get(3), 33);
  cache.put(4, v(4), 500); // alone above the limit: everything else goes, it stays
  EXPECT_EQ(cache.size(), 1u);
  EXPECT_TRUE(cache.contains(4));
  EXPECT_EQ(cache.total_bytes(), 500u);
  EXPECT_EQ(cache.get(9), nullptr);
}

TEST(ClearingCache, EmptiedBeforeInsertionAboveTheLimit) {
  ClearingCache<int, int> cache(8);
  for (int i = 0; i < 9; ++i) {
    cache.put(i, std::make_shared<const int>(i));
  }
  EXPECT_EQ(cache.size(), 9u);
  cache.put(9, nullptr); // finds nine: emptied first
  EXPECT_EQ(cache.size(), 1u);
  auto stored = cache.get(9);
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(*stored, nullptr); // a stored empty entry
  EXPECT_FALSE(cache.get(0).has_value());
}

TEST(ImageCaches, UnknownModuleIsTriedOnce) {
  clear_image_caches();
  const BackgroundRef bg{true, "resources/modules/nope/1.png"};
  EXPECT_EQ(scaled_background(bg, 10, 10), nullptr);
  EXPECT_EQ(scaled_background(bg, 20, 20), nullptr);
  const ImageCacheStats s = image_cache_stats();
  EXPECT_EQ(s.background_decodes, 1u);
  EXPECT_EQ(s.decoded_backgrounds, 1u);
  EXPECT_EQ(s.scaled_backgrounds, 0u);
}

TEST(ImageCaches, BackgroundCachesEmptyWhenFull) {
  clear_image_caches();
  std::vector<std::string> data;
  for (int i = 0; i < 10; ++i) {
    data.push_back(png_base64(static_cast<uint8_t>(i * 20)));
  }
  for (int i = 0; i < 9; ++i) {
    ASSERT_NE(scaled_background({false, data[i]}, 4, 4), nullptr);
  }
  EXPECT_EQ(image_cache_stats().decoded_backgrounds, 9u);
  auto tenth = scaled_background({false, data[9]}, 4, 4);
  ASSERT_NE(tenth, nullptr);
  EXPECT_EQ(tenth->rgba[0], 180);
  EXPECT_EQ(image_cache_stats().decoded_backgrounds, 1u);
  // Scaled: more than 2 entries empty it before the next insertion.
  clear_image_caches();
  for (uint32_t w = 1; w <= 3; ++w) {
    scaled_background({false, data[0]}, w, 2);
  }
  EXPECT_EQ(image_cache_stats().scaled_backgrounds, 3u);
  auto a = scaled_background({false, data[0]}, 9, 2);
  EXPECT_EQ(image_cache_stats().scaled_backgrounds, 1u);
  EXPECT_EQ(scaled_background({false, data[0]}, 9, 2), a); // a hit is the same value
  EXPECT_EQ(image_cache_stats().background_decodes, 1u);
}

TEST(ImageCaches, PicturesCachedOnlyWhenTheyDecode) {
  clear_image_caches();
  EXPECT_EQ(scaled_picture("bm90IGFuIGltYWdl", 5, 5), nullptr);
  ImageCacheStats s = image_cache_stats();
  EXPECT_EQ(s.decoded_pictures, 0u);
  EXPECT_EQ(s.scaled_pictures, 0u);

  const std::string pic = png_base64(77);
  auto first = scaled_picture(pic, 5, 4);
  ASSERT_NE(first, nullptr);
  EXPECT_NEAR(first->pixels[0].r, 77, 1); // channels are truncated
  EXPECT_EQ(scaled_picture(pic, 5, 4), first);
  auto other = scaled_picture(pic, 6, 4); // decoded once, scaled twice
  ASSERT_NE(other, nullptr);
  s = image_cache_stats();
  EXPECT_EQ(s.picture_decodes, 1u); // the failed one never got past its header
  EXPECT_EQ(s.decoded_pictures, 1u);
  EXPECT_EQ(s.decoded_picture_bytes, 3u * 2 * 4);
  EXPECT_EQ(s.scaled_pictures, 2u);
  EXPECT_EQ(s.scaled_picture_bytes, (5u * 4 + 6u * 4) * 8);
}

TEST(ImageCaches, HugeDestinationsAreRefusedUnallocated) {
  clear_image_caches();
  const std::string pic = png_base64(1);
  EXPECT_EQ(scaled_picture(pic, 3000000, 3000000), nullptr);
  EXPECT_EQ(scaled_background({false, pic}, 1, 5000000), nullptr);
  const ImageCacheStats s = image_cache_stats();
  EXPECT_EQ(s.picture_decodes, 0u);
  EXPECT_EQ(s.background_decodes, 0u);
}

// A large picture shown small is kept reduced for that size, straight from
// the decoder: it stays in the decoded cache (far below its limit), later
// strips at the same size find it, and the pixels are those of scaling the
// full picture.
TEST(ImageCaches, LargePicturesAreKeptReducedForTheirSize) {
  clear_image_caches();
  std::vector<std::vector<uint8_t>> rows(2000, std::vector<uint8_t>(2000 * 3));
  for (std::size_t y = 0; y < rows.size(); ++y) {
    for (std::size_t i = 0; i < rows[y].size(); ++i) {
      rows[y][i] = static_cast<uint8_t>((y * 7 + i * 13) & 0xFF);
    }
  }
  const auto png = testing::make_png(2000, 2000, 8, 2, rows);
  const std::string pic = base::base64_encode(png);
  const auto a = scaled_picture(pic, 100, 100);
  ASSERT_NE(a, nullptr);
  ImageCacheStats s = image_cache_stats();
  EXPECT_EQ(s.picture_decodes, 1u);
  EXPECT_EQ(s.decoded_pictures, 1u);
  EXPECT_EQ(s.decoded_picture_bytes, 200u * 200 * 4); // reduced by 10 either way
  clear_image_caches();
  const auto full = decode_image_bytes(png);
  ASSERT_TRUE(full.has_value());
  const auto direct = scale_picture(*full, 100, 100);
  ASSERT_TRUE(direct.has_value());
  EXPECT_EQ(a->pixels, direct->pixels);
}

// Pictures that do not decode, or lie beyond the caps, are found out from
// their header once and never decoded.
TEST(ImageCaches, PicturesThatCannotBeDrawnAreRemembered) {
  clear_image_caches();
  const std::string huge = base::base64_encode(testing::make_png(60000, 60000, 8, 0, {{0}}));
  const std::string broken = base::base64_encode(testing::make_png(4, 4, 8, 0, {{0}}));
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(scaled_picture(huge, 10, 10), nullptr);
    EXPECT_EQ(scaled_picture(broken, 10, 10 + i), nullptr);
  }
  const ImageCacheStats s = image_cache_stats();
  EXPECT_EQ(s.picture_decodes, 1u); // the broken one, once; the huge one never
  EXPECT_EQ(s.picture_sizes, 2u);
}

} // namespace
} // namespace snapshot
