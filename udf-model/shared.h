// Immutable text and byte values that share their storage when copied. The
// editor keeps whole-document copies for undo; pictures travel as base64 text
// in attribute values and as zip parts, so copying a document must not copy
// them again. Both types behave as plain values: assign a new one to change.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/fnv.h"

namespace udf_model {

// A text value. Short values live inline (attribute values are mostly a few
// bytes); values from kShareFrom bytes on are held once and shared by copies.
class SharedText {
public:
  static constexpr std::size_t kShareFrom = 256;

  SharedText() = default;
  SharedText(std::string s) { assign(std::move(s)); } // NOLINT: implicit on purpose
  SharedText(std::string_view s) { assign(std::string(s)); }
  SharedText(const char* s) { assign(std::string(s)); }

  std::string_view view() const {
    return big_ ? std::string_view(big_->text) : std::string_view(small_);
  }
  operator std::string_view() const { return view(); } // NOLINT: implicit on purpose
  const std::string& str() const { return big_ ? big_->text : small_; }

  // base::fnv1a64 of the text. A shared value computes it once for all its
  // copies: a 3 MiB picture is not hashed again on every page and pass.
  uint64_t digest() const {
    if (!big_) {
      return base::fnv1a64(small_);
    }
    if (!big_->has_digest.load(std::memory_order_acquire)) {
      big_->digest.store(base::fnv1a64(big_->text), std::memory_order_relaxed);
      big_->has_digest.store(true, std::memory_order_release);
    }
    return big_->digest.load(std::memory_order_relaxed);
  }

  std::size_t size() const { return view().size(); }
  bool empty() const { return view().empty(); }
  const char* data() const { return view().data(); }
  bool starts_with(std::string_view prefix) const { return view().starts_with(prefix); }
  // Whether this value shares storage with copies (for tests and diagnostics).
  bool is_shared_storage() const { return static_cast<bool>(big_); }

  friend bool operator==(const SharedText& a, const SharedText& b) {
    return (a.big_ && a.big_ == b.big_) || a.view() == b.view();
  }
  friend bool operator==(const SharedText& a, std::string_view b) { return a.view() == b; }
  friend bool operator==(const SharedText& a, const std::string& b) { return a.view() == b; }
  friend bool operator==(const SharedText& a, const char* b) {
    return a.view() == std::string_view(b);
  }

private:
  // The shared text and its digest, worked out on first use (two threads may
  // both compute it; they store the same value).
  struct Big {
    explicit Big(std::string s) : text(std::move(s)) {}
    const std::string text;
    mutable std::atomic<uint64_t> digest{0};
    mutable std::atomic<bool> has_digest{false};
  };

  void assign(std::string s) {
    if (s.size() >= kShareFrom) {
      big_ = std::make_shared<const Big>(std::move(s));
    } else {
      small_ = std::move(s);
    }
  }

  std::string small_;
  std::shared_ptr<const Big> big_;
};

// A byte value (a preserved zip entry), always shared by copies.
class SharedBytes {
public:
  SharedBytes() = default;
  SharedBytes(std::vector<uint8_t> bytes) // NOLINT: implicit on purpose
      : bytes_(bytes.empty() ? nullptr
                             : std::make_shared<const std::vector<uint8_t>>(std::move(bytes))) {}
  SharedBytes(std::span<const uint8_t> bytes)
      : SharedBytes(std::vector<uint8_t>(bytes.begin(), bytes.end())) {}
  SharedBytes(std::string_view bytes)
      : SharedBytes(std::vector<uint8_t>(bytes.begin(), bytes.end())) {}

  std::span<const uint8_t> span() const {
    return bytes_ ? std::span<const uint8_t>(*bytes_) : std::span<const uint8_t>();
  }
  operator std::span<const uint8_t>() const { return span(); } // NOLINT: implicit on purpose
  // The bytes as characters, for entries that hold text.
  std::string_view as_chars() const {
    const auto s = span();
    return {reinterpret_cast<const char*>(s.data()), s.size()};
  }

  std::size_t size() const { return span().size(); }
  bool empty() const { return span().empty(); }
  const uint8_t* data() const { return span().data(); }
  const uint8_t* begin() const { return data(); }
  const uint8_t* end() const { return data() + size(); }

  friend bool operator==(const SharedBytes& a, const SharedBytes& b) {
    if (a.bytes_ == b.bytes_) {
      return true;
    }
    const auto x = a.span();
    const auto y = b.span();
    return x.size() == y.size() && std::equal(x.begin(), x.end(), y.begin());
  }

private:
  std::shared_ptr<const std::vector<uint8_t>> bytes_;
};

} // namespace udf_model
