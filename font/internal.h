// Helpers shared by the table readers of font/: checked big-endian reads at
// 64-bit positions (table offsets plus field offsets can pass 4 GiB, and
// size_t is 32 bits in the engine module) and the location of a face.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "base/byte_reader.h"

namespace font::internal {

inline constexpr uint32_t kVersionTrueType = 0x00010000;
inline constexpr uint32_t kVersionTrue = 0x74727565;   // "true", old Apple TrueType
inline constexpr uint32_t kCollectionTag = 0x74746366; // "ttcf"

inline bool is_truetype_version(uint32_t v) {
  return v == kVersionTrueType || v == kVersionTrue;
}

// True when [pos, pos + n) lies inside the data.
inline bool fits(std::span<const uint8_t> d, uint64_t pos, uint64_t n) {
  return pos <= d.size() && n <= d.size() - pos;
}

inline std::optional<uint8_t> u8_at(std::span<const uint8_t> d, uint64_t pos) {
  if (!fits(d, pos, 1))
    return std::nullopt;
  return d[static_cast<std::size_t>(pos)];
}
inline std::optional<uint16_t> u16_at(std::span<const uint8_t> d, uint64_t pos) {
  if (!fits(d, pos, 2))
    return std::nullopt;
  const auto p = static_cast<std::size_t>(pos);
  return static_cast<uint16_t>((d[p] << 8) | d[p + 1]);
}
inline std::optional<int16_t> i16_at(std::span<const uint8_t> d, uint64_t pos) {
  auto v = u16_at(d, pos);
  if (!v)
    return std::nullopt;
  return static_cast<int16_t>(*v);
}
inline std::optional<uint32_t> u32_at(std::span<const uint8_t> d, uint64_t pos) {
  if (!fits(d, pos, 4))
    return std::nullopt;
  const auto p = static_cast<std::size_t>(pos);
  return (static_cast<uint32_t>(d[p]) << 24) | (static_cast<uint32_t>(d[p + 1]) << 16) |
         (static_cast<uint32_t>(d[p + 2]) << 8) | static_cast<uint32_t>(d[p + 3]);
}

// A reader positioned at `pos`, or a failed one when pos is past the end.
inline base::ByteReader reader_at(std::span<const uint8_t> d, uint64_t pos) {
  if (pos > d.size()) {
    base::ByteReader r(d);
    r.skip(d.size() + 1); // marks it failed
    return r;
  }
  return base::ByteReader(d, static_cast<std::size_t>(pos));
}

// Offset of face `index` in a file: the collection's offset entry, or 0 for
// a plain file and index 0. Nothing when the face does not exist.
std::optional<uint64_t> locate_face(std::span<const uint8_t> d, uint32_t index);

// Big-endian writes for the font files we build.
inline void put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v));
}
inline void put32(std::vector<uint8_t>& out, uint32_t v) {
  put16(out, static_cast<uint16_t>(v >> 16));
  put16(out, static_cast<uint16_t>(v));
}
inline void set32(std::vector<uint8_t>& out, std::size_t pos, uint32_t v) {
  out[pos] = static_cast<uint8_t>(v >> 24);
  out[pos + 1] = static_cast<uint8_t>(v >> 16);
  out[pos + 2] = static_cast<uint8_t>(v >> 8);
  out[pos + 3] = static_cast<uint8_t>(v);
}
inline void pad4(std::vector<uint8_t>& out) {
  while (out.size() % 4 != 0)
    out.push_back(0);
}

} // namespace font::internal
