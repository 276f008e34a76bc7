// The four process-wide image caches and the lookups through them.
#include "snapshot/cache.h"

#include <atomic>
#include <variant>

#include "snapshot/modules.h"

namespace snapshot {
namespace {

using ScaledKey = std::tuple<uint64_t, uint32_t, uint32_t>;

// Counters only; relaxed atomics natively, plain in the single-threaded
// engine (std::atomic of uint64_t is lock-free on both).
std::atomic<uint64_t> g_background_decodes{0};
std::atomic<uint64_t> g_picture_decodes{0};

ClearingCache<uint64_t, DecodedImage>& decoded_backgrounds() {
  static ClearingCache<uint64_t, DecodedImage> cache(kDecodedBackgroundEntries);
  return cache;
}
ClearingCache<ScaledKey, DecodedImage>& scaled_backgrounds() {
  static ClearingCache<ScaledKey, DecodedImage> cache(kScaledBackgroundEntries);
  return cache;
}
LruCache<uint64_t, DecodedImage>& decoded_pictures() {
  static LruCache<uint64_t, DecodedImage> cache(kDecodedPictureBytes);
  return cache;
}
LruCache<ScaledKey, ScaledPicture>& scaled_pictures() {
  static LruCache<ScaledKey, ScaledPicture> cache(kScaledPictureBytes);
  return cache;
}

std::shared_ptr<const DecodedImage> decode_background(const BackgroundRef& bg) {
  g_background_decodes.fetch_add(1, std::memory_order_relaxed);
  std::optional<DecodedImage> image;
  if (bg.is_module) {
    if (auto bytes = bg_module_bytes(bg.text)) {
      image = decode_image_bytes(*bytes);
    }
  } else {
    image = decode_image_base64(bg.text);
  }
  if (!image) {
    return nullptr;
  }
  return std::make_shared<const DecodedImage>(std::move(*image));
}

} // namespace

uint64_t fnv1a64(std::span<const uint8_t> bytes) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (uint8_t b : bytes) {
    h ^= b;
    h *= 0x100000001b3ull;
  }
  return h;
}

uint64_t fnv1a64(std::string_view text) {
  return fnv1a64(
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

BackgroundRef background_ref(const layout::BackgroundSource& source) {
  if (const auto* name = std::get_if<layout::BackgroundName>(&source)) {
    return BackgroundRef{true, name->name};
  }
  return BackgroundRef{false, std::get<layout::BackgroundData>(source).data.view()};
}

uint64_t background_hash(const BackgroundRef& bg) {
  const uint64_t h = fnv1a64(bg.text);
  return bg.is_module ? h ^ kModuleHashMark : h;
}

uint64_t picture_hash(std::string_view base64) {
  return fnv1a64(base64);
}

std::shared_ptr<const DecodedImage> scaled_background(const BackgroundRef& bg, uint32_t width,
                                                      uint32_t height) {
  // Refused before anything is looked up, decoded or allocated.
  if (!scaled_size_allowed(width, height)) {
    return nullptr;
  }
  const uint64_t hash = background_hash(bg);
  const ScaledKey key{hash, width, height};
  if (auto hit = scaled_backgrounds().get(key); hit && *hit) {
    return *hit;
  }
  std::shared_ptr<const DecodedImage> decoded;
  if (auto stored = decoded_backgrounds().get(hash)) {
    if (!*stored) {
      return nullptr; // known to give no image
    }
    decoded = *stored;
  } else {
    decoded = decode_background(bg);
    decoded_backgrounds().put(hash, decoded);
    if (!decoded) {
      return nullptr;
    }
  }
  auto scaled = scale_background(*decoded, width, height);
  if (!scaled) {
    return nullptr;
  }
  auto value = std::make_shared<const DecodedImage>(std::move(*scaled));
  scaled_backgrounds().put(key, value);
  return value;
}

std::shared_ptr<const ScaledPicture> scaled_picture(std::string_view base64, uint32_t width,
                                                    uint32_t height) {
  if (!scaled_size_allowed(width, height)) {
    return nullptr;
  }
  const uint64_t hash = picture_hash(base64);
  const ScaledKey key{hash, width, height};
  if (auto hit = scaled_pictures().get(key)) {
    return hit;
  }
  std::shared_ptr<const DecodedImage> decoded = decoded_pictures().get(hash);
  if (!decoded) {
    g_picture_decodes.fetch_add(1, std::memory_order_relaxed);
    auto image = decode_image_base64(base64);
    if (!image) {
      return nullptr;
    }
    const uint64_t bytes = image->rgba.size();
    decoded = std::make_shared<const DecodedImage>(std::move(*image));
    decoded_pictures().put(hash, decoded, bytes);
  }
  auto scaled = scale_picture(*decoded, width, height);
  if (!scaled) {
    return nullptr;
  }
  const uint64_t bytes = scaled->byte_count();
  auto value = std::make_shared<const ScaledPicture>(std::move(*scaled));
  scaled_pictures().put(key, value, bytes);
  return value;
}

ImageCacheStats image_cache_stats() {
  ImageCacheStats s;
  s.decoded_backgrounds = decoded_backgrounds().size();
  s.scaled_backgrounds = scaled_backgrounds().size();
  s.decoded_pictures = decoded_pictures().size();
  s.scaled_pictures = scaled_pictures().size();
  s.decoded_picture_bytes = decoded_pictures().total_bytes();
  s.scaled_picture_bytes = scaled_pictures().total_bytes();
  s.background_decodes = g_background_decodes.load(std::memory_order_relaxed);
  s.picture_decodes = g_picture_decodes.load(std::memory_order_relaxed);
  return s;
}

void clear_image_caches() {
  decoded_backgrounds().clear();
  scaled_backgrounds().clear();
  decoded_pictures().clear();
  scaled_pictures().clear();
  g_background_decodes.store(0, std::memory_order_relaxed);
  g_picture_decodes.store(0, std::memory_order_relaxed);
}

} // namespace snapshot
