// Bounds-checked reading of binary formats (fonts, zip, images) from a byte
// span. Every read is checked against the end of the data: a read that does
// not fit yields 0 (or an empty span) and marks the reader failed, so a parser
// reads a whole record and checks ok() once. Nothing is ever read through a
// cast pointer into the buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace base {

class ByteReader {
 public:
  ByteReader() = default;
  explicit ByteReader(std::span<const uint8_t> data, std::size_t offset = 0)
      : data_(data), pos_(offset) {
    if (offset > data.size()) {
      pos_ = data.size();
      ok_ = false;
    }
  }

  std::span<const uint8_t> data() const { return data_; }
  std::size_t size() const { return data_.size(); }
  std::size_t offset() const { return pos_; }
  std::size_t remaining() const { return data_.size() - pos_; }
  // False once any read, seek or skip went beyond the end.
  bool ok() const { return ok_; }

  bool seek(std::size_t offset) {
    if (offset > data_.size()) {
      ok_ = false;
      pos_ = data_.size();
      return false;
    }
    pos_ = offset;
    return true;
  }
  bool skip(std::size_t count) {
    if (count > remaining()) {
      ok_ = false;
      pos_ = data_.size();
      return false;
    }
    pos_ += count;
    return true;
  }

  // Big-endian reads (fonts and most binary formats).
  uint8_t u8() { return static_cast<uint8_t>(take_be(1)); }
  int8_t i8() { return static_cast<int8_t>(u8()); }
  uint16_t u16() { return static_cast<uint16_t>(take_be(2)); }
  int16_t i16() { return static_cast<int16_t>(u16()); }
  uint32_t u24() { return static_cast<uint32_t>(take_be(3)); }
  uint32_t u32() { return static_cast<uint32_t>(take_be(4)); }
  int32_t i32() { return static_cast<int32_t>(u32()); }
  uint64_t u64() { return take_be(8); }
  int64_t i64() { return static_cast<int64_t>(u64()); }

  // Little-endian reads (zip, BMP).
  uint16_t u16le() { return static_cast<uint16_t>(take_le(2)); }
  uint32_t u32le() { return static_cast<uint32_t>(take_le(4)); }
  uint64_t u64le() { return take_le(8); }

  // The next `count` bytes, or an empty span (and failed) when fewer remain.
  std::span<const uint8_t> bytes(std::size_t count) {
    if (count > remaining()) {
      ok_ = false;
      pos_ = data_.size();
      return {};
    }
    auto out = data_.subspan(pos_, count);
    pos_ += count;
    return out;
  }

  // A reader over [offset, offset + length) of the whole data, or nothing
  // when that range does not lie inside it. Does not move this reader.
  std::optional<ByteReader> sub(std::size_t offset, std::size_t length) const {
    auto r = range(offset, length);
    if (!r) {
      return std::nullopt;
    }
    return ByteReader(*r);
  }
  std::optional<std::span<const uint8_t>> range(std::size_t offset, std::size_t length) const {
    if (offset > data_.size() || length > data_.size() - offset) {
      return std::nullopt;
    }
    return data_.subspan(offset, length);
  }

  // Random access without moving the reader.
  std::optional<uint8_t> u8_at(std::size_t offset) const { return peek_be<uint8_t>(offset, 1); }
  std::optional<uint16_t> u16_at(std::size_t offset) const { return peek_be<uint16_t>(offset, 2); }
  std::optional<uint32_t> u32_at(std::size_t offset) const { return peek_be<uint32_t>(offset, 4); }
  std::optional<uint16_t> u16le_at(std::size_t offset) const {
    auto r = range(offset, 2);
    if (!r) {
      return std::nullopt;
    }
    return static_cast<uint16_t>((*r)[0] | ((*r)[1] << 8));
  }
  std::optional<uint32_t> u32le_at(std::size_t offset) const {
    auto r = range(offset, 4);
    if (!r) {
      return std::nullopt;
    }
    return static_cast<uint32_t>((*r)[0]) | (static_cast<uint32_t>((*r)[1]) << 8) |
           (static_cast<uint32_t>((*r)[2]) << 16) | (static_cast<uint32_t>((*r)[3]) << 24);
  }

 private:
  uint64_t take_be(std::size_t n) {
    if (n > remaining()) {
      ok_ = false;
      pos_ = data_.size();
      return 0;
    }
    uint64_t v = 0;
    for (std::size_t i = 0; i < n; ++i) {
      v = (v << 8) | data_[pos_ + i];
    }
    pos_ += n;
    return v;
  }
  uint64_t take_le(std::size_t n) {
    if (n > remaining()) {
      ok_ = false;
      pos_ = data_.size();
      return 0;
    }
    uint64_t v = 0;
    for (std::size_t i = 0; i < n; ++i) {
      v |= static_cast<uint64_t>(data_[pos_ + i]) << (8 * i);
    }
    pos_ += n;
    return v;
  }
  template <class T>
  std::optional<T> peek_be(std::size_t offset, std::size_t n) const {
    auto r = range(offset, n);
    if (!r) {
      return std::nullopt;
    }
    uint64_t v = 0;
    for (std::size_t i = 0; i < n; ++i) {
      v = (v << 8) | (*r)[i];
    }
    return static_cast<T>(v);
  }

  std::span<const uint8_t> data_;
  std::size_t pos_ = 0;
  bool ok_ = true;
};

}  // namespace base
