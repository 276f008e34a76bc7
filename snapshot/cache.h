// The process-wide image caches of the renderer: decoded and scaled page
// backgrounds, decoded and scaled pictures. Each cache has its own lock, held
// for one lookup or one insertion with its eviction; decoding and scaling
// run unlocked, so two threads may do the same work and the later insertion
// wins. Values are shared, immutable, and outlive their eviction while a
// renderer still holds them.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <tuple>

#include "base/fnv.h"
#include "base/lock.h"
#include "layout/result.h"
#include "snapshot/image.h"
#include "snapshot/scale.h"

namespace snapshot {

// 64-bit FNV-1a.
using base::fnv1a64;

// A page background: base64 image data, or a module path; `digest` is
// fnv1a64(text) when the caller knows it already (shared document data).
struct BackgroundRef {
  BackgroundRef(bool is_module_in, std::string_view text_in,
                std::optional<uint64_t> digest_in = std::nullopt)
      : is_module(is_module_in), text(text_in), digest(digest_in) {}
  bool is_module = false;
  std::string_view text;
  std::optional<uint64_t> digest;
};
BackgroundRef background_ref(const layout::BackgroundSource& source);

// Module paths hash XORed with the six ASCII bytes of "MODULE", so data and
// a path of equal text never share an entry.
inline constexpr uint64_t kModuleHashMark = 0x4D4F44554C45;
uint64_t background_hash(const BackgroundRef& bg);
uint64_t picture_hash(std::string_view base64);

// The background resampled to width x height through the two background
// caches; null when it gives no image (remembered: a background that failed
// to decode is not tried again while its empty entry stays) or the size is
// refused.
std::shared_ptr<const DecodedImage> scaled_background(const BackgroundRef& bg, uint32_t width,
                                                      uint32_t height);
// The picture (base64 PNG or JPEG) resampled to width x height through the
// two picture caches; null when it does not decode or the size is refused.
// A picture that does not decode, or lies beyond the decoder's caps, is
// remembered as such (its header is read once) and never decoded again. A
// large picture (above kLargePictureBytes of RGBA) shown smaller is kept in
// the decoded cache reduced for that size, straight from the decoder, so it
// stays cached and is not decoded again on the next repaint.
std::shared_ptr<const ScaledPicture> scaled_picture(std::string_view base64, uint32_t width,
                                                    uint32_t height);
// The same for a document's picture, whose digest is computed once.
std::shared_ptr<const ScaledPicture> scaled_picture_shared(const udf_model::SharedText& base64,
                                                           uint32_t width, uint32_t height);

// Pixels of the picture when it can be drawn at all (its header read once
// and remembered), else nothing.
std::optional<uint64_t> picture_pixels(const udf_model::SharedText& base64);

inline constexpr uint64_t kLargePictureBytes = uint64_t{12} << 20;
// Pictures whose headers are remembered; the table is emptied when full.
inline constexpr std::size_t kPictureSizeEntries = 4096;

inline constexpr std::size_t kDecodedBackgroundEntries = 8;
inline constexpr std::size_t kScaledBackgroundEntries = 2;
inline constexpr uint64_t kDecodedPictureBytes = uint64_t{48} * 1024 * 1024;
inline constexpr uint64_t kScaledPictureBytes = uint64_t{64} * 1024 * 1024;

// What the caches hold now, and how often a background or picture was
// decoded (for tests and diagnostics).
struct ImageCacheStats {
  std::size_t decoded_backgrounds = 0;
  std::size_t scaled_backgrounds = 0;
  std::size_t decoded_pictures = 0;
  std::size_t scaled_pictures = 0;
  uint64_t decoded_picture_bytes = 0;
  uint64_t scaled_picture_bytes = 0;
  uint64_t background_decodes = 0;
  uint64_t picture_decodes = 0;
  std::size_t picture_sizes = 0; // headers remembered
};
ImageCacheStats image_cache_stats();
// Empties every image cache and resets the counters.
void clear_image_caches();

// A cache emptied whole before an insertion when it holds more than
// `max_entries`. A null value is a stored empty entry.
template <class Key, class Value> class ClearingCache {
public:
  explicit ClearingCache(std::size_t max_entries) : max_entries_(max_entries) {}

  // Nothing on a miss; a null pointer for a stored empty entry.
  std::optional<std::shared_ptr<const Value>> get(const Key& key) {
    base::LockGuard lock(mutex_);
    auto it = entries_.find(key);
    if (it == entries_.end()) {
      return std::nullopt;
    }
    return it->second;
  }
  void put(const Key& key, std::shared_ptr<const Value> value) {
    base::LockGuard lock(mutex_);
    if (entries_.size() > max_entries_) {
      entries_.clear();
    }
    entries_.insert_or_assign(key, std::move(value));
  }
  std::size_t size() {
    base::LockGuard lock(mutex_);
    return entries_.size();
  }
  void clear() {
    base::LockGuard lock(mutex_);
    entries_.clear();
  }

private:
  base::Mutex mutex_;
  std::size_t max_entries_;
  std::map<Key, std::shared_ptr<const Value>> entries_;
};

// A cache that drops its least recently used entries while its byte total
// exceeds `max_bytes` and at least two entries remain, so the entry just
// inserted always stays.
template <class Key, class Value> class LruCache {
public:
  explicit LruCache(uint64_t max_bytes) : max_bytes_(max_bytes) {}

  std::shared_ptr<const Value> get(const Key& key) {
    base::LockGuard lock(mutex_);
    const uint64_t tick = ++tick_;
    auto it = entries_.find(key);
    if (it == entries_.end()) {
      return nullptr;
    }
    it->second.tick = tick;
    return it->second.value;
  }
  void put(const Key& key, std::shared_ptr<const Value> value, uint64_t bytes) {
    base::LockGuard lock(mutex_);
    const uint64_t tick = ++tick_;
    if (auto it = entries_.find(key); it != entries_.end()) {
      total_ = sat_sub(total_, it->second.bytes);
      entries_.erase(it);
    }
    entries_.emplace(key, Entry{std::move(value), bytes, tick});
    total_ = sat_add(total_, bytes);
    while (total_ > max_bytes_ && entries_.size() >= 2) {
      auto oldest = entries_.begin();
      for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->second.tick < oldest->second.tick) {
          oldest = it;
        }
      }
      total_ = sat_sub(total_, oldest->second.bytes);
      entries_.erase(oldest);
    }
  }
  bool contains(const Key& key) {
    base::LockGuard lock(mutex_);
    return entries_.contains(key);
  }
  std::size_t size() {
    base::LockGuard lock(mutex_);
    return entries_.size();
  }
  uint64_t total_bytes() {
    base::LockGuard lock(mutex_);
    return total_;
  }
  void clear() {
    base::LockGuard lock(mutex_);
    entries_.clear();
    total_ = 0;
    tick_ = 0;
  }

private:
  struct Entry {
    std::shared_ptr<const Value> value;
    uint64_t bytes = 0;
    uint64_t tick = 0;
  };
  static uint64_t sat_add(uint64_t a, uint64_t b) {
    return a > UINT64_MAX - b ? UINT64_MAX : a + b;
  }
  static uint64_t sat_sub(uint64_t a, uint64_t b) { return a < b ? 0 : a - b; }

  base::Mutex mutex_;
  uint64_t max_bytes_;
  uint64_t tick_ = 0;
  uint64_t total_ = 0;
  std::map<Key, Entry> entries_;
};

} // namespace snapshot
