// UTF-8 and UTF-16 helpers for both targets: strict and lossy decoding,
// encoding, iteration over code points, and the conversions between character
// offsets and byte offsets that every text offset of a document goes through.
//
// Text held in std::string is UTF-8. The counting and offset functions assume
// valid UTF-8 (every reader validates what it takes in) and count lead bytes;
// on invalid input they stay in bounds but their counts follow the bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace base {

inline constexpr char32_t kReplacementChar = U'\uFFFD';
inline constexpr char32_t kMaxCodePoint = 0x10FFFF;

// A Unicode scalar value: a code point that is not a surrogate.
constexpr bool is_scalar_value(char32_t c) {
  return c <= kMaxCodePoint && (c < 0xD800 || c > 0xDFFF);
}

// ---- UTF-8 encoding ----

// Bytes that `c` takes in UTF-8 (3 for a non-scalar value, which encodes as U+FFFD).
constexpr std::size_t utf8_encoded_length(char32_t c) {
  if (c < 0x80)
    return 1;
  if (c < 0x800)
    return 2;
  if (c < 0x10000 || !is_scalar_value(c))
    return 3;
  return 4;
}

// Appends the UTF-8 form of `c`; a surrogate or a value beyond U+10FFFF
// appends U+FFFD instead, so the output is always valid UTF-8.
void append_utf8(std::string& out, char32_t c);
std::string encode_utf8(char32_t c);
std::string encode_utf8(std::u32string_view text);

// ---- UTF-8 decoding ----

// One step of decoding at a byte position. An invalid sequence yields U+FFFD,
// valid false, and the length of its maximal subpart (the longest prefix of a
// well-formed sequence, at least one byte), so that stepping through any bytes
// gives one U+FFFD per maximal subpart, as WHATWG and Rust's from_utf8_lossy do.
struct DecodedChar {
  char32_t value = 0;
  uint32_t length = 0; // bytes consumed; 0 only when pos is at or past the end
  bool valid = false;
};
namespace utf_internal {
DecodedChar decode_utf8_sequence(std::string_view text, std::size_t pos);
} // namespace utf_internal
// ASCII and two-byte characters (most of Turkish text) are decoded in line.
inline DecodedChar decode_utf8_char(std::string_view text, std::size_t pos) {
  if (pos + 1 < text.size()) {
    const auto b0 = static_cast<unsigned char>(text[pos]);
    if (b0 < 0x80) {
      return {b0, 1, true};
    }
    const auto b1 = static_cast<unsigned char>(text[pos + 1]);
    if (b0 >= 0xC2 && b0 <= 0xDF && (b1 & 0xC0) == 0x80) {
      return {static_cast<char32_t>((b0 & 0x1Fu) << 6 | (b1 & 0x3Fu)), 2, true};
    }
  }
  return utf_internal::decode_utf8_sequence(text, pos);
}

// Strict: overlong forms, surrogates (ED A0..BF), values beyond U+10FFFF and
// truncated sequences are all refused.
bool is_valid_utf8(std::string_view text);
// As is_valid_utf8, with a Turkish message naming the byte position of the fault.
std::expected<void, Error> check_utf8(std::string_view text);
std::expected<std::u32string, Error> decode_utf8(std::string_view text);

// Lossy: each maximal invalid subpart becomes one U+FFFD.
std::u32string decode_utf8_lossy(std::string_view text);
std::string utf8_lossy(std::string_view text); // valid UTF-8 out

// Iteration over the code points of UTF-8 text (lossy, so safe on any bytes):
//   for (char32_t c : base::utf8_chars(text)) ...
class Utf8Chars {
public:
  class Iterator {
  public:
    using value_type = char32_t;
    using difference_type = std::ptrdiff_t;
    Iterator() = default;
    Iterator(std::string_view text, std::size_t pos) : text_(text), pos_(pos) { load(); }
    char32_t operator*() const { return current_.value; }
    Iterator& operator++() {
      pos_ += current_.length;
      load();
      return *this;
    }
    Iterator operator++(int) {
      Iterator old = *this;
      ++*this;
      return old;
    }
    bool operator==(const Iterator& other) const { return pos_ == other.pos_; }
    // Byte offset of the current character and its length in bytes.
    std::size_t offset() const { return pos_; }
    uint32_t length() const { return current_.length; }

  private:
    void load() {
      if (pos_ >= text_.size()) {
        pos_ = text_.size();
        current_ = {};
        return;
      }
      const auto b = static_cast<unsigned char>(text_[pos_]);
      current_ = b < 0x80 ? DecodedChar{b, 1, true} : decode_utf8_char(text_, pos_);
    }
    std::string_view text_;
    std::size_t pos_ = 0;
    DecodedChar current_;
  };

  explicit Utf8Chars(std::string_view text) : text_(text) {}
  Iterator begin() const { return Iterator(text_, 0); }
  Iterator end() const { return Iterator(text_, text_.size()); }

private:
  std::string_view text_;
};
inline Utf8Chars utf8_chars(std::string_view text) {
  return Utf8Chars(text);
}

// ---- Character offsets in UTF-8 text ----
// A character is a Unicode scalar value. Offsets of the document model count
// characters; these convert them to byte positions and back.

// Number of characters (lead bytes).
std::size_t utf8_char_count(std::string_view text);
// Byte position where character `index` starts; text.size() for index ==
// character count; nothing beyond that.
std::optional<std::size_t> utf8_byte_offset(std::string_view text, std::size_t index);
// As utf8_byte_offset, an index beyond the end giving text.size().
std::size_t utf8_byte_offset_clamped(std::string_view text, std::size_t index);
// Number of characters that start before byte position `offset` (clamped to
// the size): the character index of `offset` when it is a boundary.
std::size_t utf8_char_index(std::string_view text, std::size_t offset);
// True at 0, at the end, and before any byte that is not a continuation byte.
bool is_utf8_char_boundary(std::string_view text, std::size_t offset);
// The characters [start, start + length) of the text, both ends clamped to it.
std::string_view utf8_char_range(std::string_view text, std::size_t start, std::size_t length);

// ---- UTF-16 ----

enum class ByteOrder : uint8_t { kLittleEndian, kBigEndian };

// Strict: an unpaired surrogate is an error (Turkish message with the unit index).
std::expected<std::string, Error> decode_utf16(std::u16string_view units);
// Lossy: each unpaired surrogate becomes one U+FFFD.
std::string decode_utf16_lossy(std::u16string_view units);

// From bytes in pairs of the given order. Strict also refuses an odd number of
// bytes; lossy turns a final odd byte into one U+FFFD (as Python does). A
// caller that wants a final odd byte ignored drops it before calling.
std::expected<std::string, Error> decode_utf16_bytes(std::span<const uint8_t> bytes,
                                                     ByteOrder order);
std::string decode_utf16_bytes_lossy(std::span<const uint8_t> bytes, ByteOrder order);

// UTF-8 (decoded lossily) to UTF-16, without a byte order mark.
std::u16string encode_utf16(std::string_view text);
std::vector<uint8_t> encode_utf16_bytes(std::string_view text, ByteOrder order);

} // namespace base
