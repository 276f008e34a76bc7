// The four process-wide image caches and the lookups through them.
#include "snapshot/cache.h"

#include <atomic>
#include <variant>

#include "base/base64.h"
#include "snapshot/modules.h"

namespace snapshot {
namespace {

using ScaledKey = std::tuple<uint64_t, uint32_t, uint32_t>;

// Counters only; relaxed atomics natively, plain in the single-threaded
// engine (std::atomic of uint64_t is lock-free on both).
std::atomic<uint64_t> g_background_decodes{0};
// Raised before the decoder runs, so failed attempts count as well.
std::atomic<uint64_t> g_picture_decodes{0};

// The static is built on the first call, which C++ makes thread-safe, and the same cache is
// returned from then on.
ClearingCache<uint64_t, DecodedImage>& decoded_backgrounds() {
  static ClearingCache<uint64_t, DecodedImage> cache(kDecodedBackgroundEntries);
  return cache;
}
ClearingCache<ScaledKey, DecodedImage>& scaled_backgrounds() {
  // The cache is emptied only when it holds more than its limit, so with a limit of 2 three sizes
  // can be present and the fourth insertion clears them.
  static ClearingCache<ScaledKey, DecodedImage> cache(kScaledBackgroundEntries);
  return cache;
}
// Decoded pictures by (picture hash, reduction factors): (hash, 1, 1) holds a
// picture as decoded, other factors a large picture reduced for one size.
LruCache<ScaledKey, DecodedImage>& decoded_pictures() {
  static LruCache<ScaledKey, DecodedImage> cache(kDecodedPictureBytes);
  return cache;
}
// Keyed by picture hash and target size, so each displayed size of a picture has its own entry and
// its own share of the byte budget.
LruCache<ScaledKey, ScaledPicture>& scaled_pictures() {
  static LruCache<ScaledKey, ScaledPicture> cache(kScaledPictureBytes);
  return cache;
}
// Picture headers by hash; a null entry is a picture that cannot be drawn.
ClearingCache<uint64_t, ImageSize>& picture_sizes() {
  static ClearingCache<uint64_t, ImageSize> cache(kPictureSizeEntries);
  return cache;
}

// The header is at the start of a PNG and usually within the first few
// kilobytes of a JPEG; only when that does not tell is the whole picture
// decoded from base64.
constexpr std::size_t kHeaderPeekBytes = 64 * 1024;

// Gives the picture's dimensions without decoding its pixels, and null for one that cannot be
// drawn. Both answers are stored under the hash.
std::shared_ptr<const ImageSize> picture_size(uint64_t hash, std::string_view base64) {
  if (auto known = picture_sizes().get(hash)) {
    // A hit may hold a null pointer, which is the remembered failure and is passed on as it is;
    // only an empty optional leads to reading the header.
    return *known;
  }
  const std::vector<uint8_t> head = base::base64_decode_lenient_prefix(base64, kHeaderPeekBytes);
  std::optional<ImageSize> size = image_size(head);
  // A head shorter than the limit was already the whole picture, so decoding it all again would
  // tell nothing new.
  if (!size && head.size() >= kHeaderPeekBytes) {
    size = image_size(base::base64_decode_lenient(base64));
  }
  auto value = size ? std::make_shared<const ImageSize>(*size) : nullptr;
  picture_sizes().put(hash, value);
  return value;
}

// Overwrites a size read from a good header once the pixels fail to decode. Later calls then stop
// at picture_size, and picture_pixels gives nothing for this hash.
void forget_picture(uint64_t hash) {
  picture_sizes().put(hash, nullptr);
}

// Works from the cheapest step to the dearest: finished result, header, decoded pixels, then
// decoding and scaling. Both public picture lookups end here and must pass the hash that belongs
// to the base64 text, since the caches compare hashes only.
std::shared_ptr<const ScaledPicture> scaled_picture_by_hash(uint64_t hash, std::string_view base64,
                                                            uint32_t width, uint32_t height) {
  if (!scaled_size_allowed(width, height)) {
    return nullptr;
  }
  const ScaledKey key{hash, width, height};
  if (auto hit = scaled_pictures().get(key)) {
    return hit;
  }
  const auto size = picture_size(hash, base64);
  if (!size) {
    return nullptr; // known not to decode, or beyond the caps
  }
  // Four bytes a pixel against 12 MiB: 2000 x 1500 takes 12,000,000 bytes and is not large, while
  // 2400 x 1800 takes 17,280,000 and is.
  const bool large = uint64_t{size->width} * size->height * 4 > kLargePictureBytes;
  const BoxFactors f =
      large ? picture_prereduction(size->width, size->height, width, height) : BoxFactors{};
  const bool reduced = f.fx >= 2 || f.fy >= 2;
  // The factors are part of the key, so a reduced copy is never taken for the full picture, and
  // target sizes with equal factors share one decoded entry.
  const ScaledKey decoded_key{hash, f.fx, f.fy};
  std::shared_ptr<const DecodedImage> decoded = decoded_pictures().get(decoded_key);
  if (!decoded) {
    g_picture_decodes.fetch_add(1, std::memory_order_relaxed);
    auto image = decode_image_bytes_reduced(base::base64_decode_lenient(base64), f.fx, f.fy);
    if (!image) {
      forget_picture(hash);
      return nullptr;
    }
    // Read before the move below, which takes the pixel buffer out of the image.
    const uint64_t bytes = image->rgba.size();
    decoded = std::make_shared<const DecodedImage>(std::move(*image));
    decoded_pictures().put(decoded_key, decoded, bytes);
  }
  // The local pointer keeps the decoded pixels alive even if another thread evicts their entry
  // meanwhile.
  auto scaled = reduced ? scale_picture_prereduced(*decoded, width, height)
                        : scale_picture(*decoded, width, height);
  // A scaling failure is not remembered; the next call tries again, from the decoded pixels if
  // they are still cached.
  if (!scaled) {
    return nullptr;
  }
  const uint64_t bytes = scaled->byte_count();
  auto value = std::make_shared<const ScaledPicture>(std::move(*scaled));
  scaled_pictures().put(key, value, bytes);
  return value;
}

// Does no caching itself: null stands for a module without bytes as well as for data that does not
// decode, and scaled_background stores that answer.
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

// The reference only views the text, so the source's characters must outlive it. Data brings its
// digest along, while a module name is hashed when background_hash needs it.
BackgroundRef background_ref(const layout::BackgroundSource& source) {
  if (const auto* name = std::get_if<layout::BackgroundName>(&source)) {
    return BackgroundRef{true, name->name};
  }
  const udf_model::SharedText& data = std::get<layout::BackgroundData>(source).data;
  return BackgroundRef{false, data.view(), data.digest()};
}

uint64_t background_hash(const BackgroundRef& bg) {
  // A digest given by the caller saves a pass over the text, which for image data can be long. It
  // has to equal fnv1a64 of the text, or one background would occupy two entries.
  const uint64_t h = bg.digest ? *bg.digest : fnv1a64(bg.text);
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
  // The first test is for a miss, the second for a null value; either way the lookup goes on to
  // the decoded image.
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
    // Stored before the null check so that a failure is remembered too. It is forgotten when the
    // cache is next emptied, and the background is then tried again.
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
  // Hashes the whole base64 text on each call, even on a hit; scaled_picture_shared avoids this by
  // using the document's digest.
  return scaled_picture_by_hash(picture_hash(base64), base64, width, height);
}

std::shared_ptr<const ScaledPicture> scaled_picture_shared(const udf_model::SharedText& base64,
                                                           uint32_t width, uint32_t height) {
  return scaled_picture_by_hash(base64.digest(), base64.view(), width, height);
}

std::optional<uint64_t> picture_pixels(const udf_model::SharedText& base64) {
  const auto size = picture_size(base64.digest(), base64.view());
  if (!size) {
    return std::nullopt;
  }
  // Widened before multiplying, so the count cannot wrap at 32 bits.
  return uint64_t{size->width} * size->height;
}

// Each figure takes its cache's lock separately, so with other threads at work the numbers need
// not belong to one moment.
ImageCacheStats image_cache_stats() {
  ImageCacheStats s;
  s.decoded_backgrounds = decoded_backgrounds().size();
  s.scaled_backgrounds = scaled_backgrounds().size();
  s.decoded_pictures = decoded_pictures().size();
  s.scaled_pictures = scaled_pictures().size();
  s.decoded_picture_bytes = decoded_pictures().total_bytes();
  s.scaled_picture_bytes = scaled_pictures().total_bytes();
  s.picture_sizes = picture_sizes().size();
  s.background_decodes = g_background_decodes.load(std::memory_order_relaxed);
  s.picture_decodes = g_picture_decodes.load(std::memory_order_relaxed);
  return s;
}

// The caches are emptied one after another, not as one step, so another thread may insert in
// between. Images already handed out stay valid through their shared pointers.
void clear_image_caches() {
  decoded_backgrounds().clear();
  scaled_backgrounds().clear();
  decoded_pictures().clear();
  scaled_pictures().clear();
  picture_sizes().clear();
  g_background_decodes.store(0, std::memory_order_relaxed);
  g_picture_decodes.store(0, std::memory_order_relaxed);
}

} // namespace snapshot
