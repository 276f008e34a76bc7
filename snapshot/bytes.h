// The byte writers of the files the renderer writes: big-endian integers and
// chunks for PNG (the encoder, the barcode pictures, the palette repair of
// picture decoding) and little-endian fields for BMP headers.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "base/deflate.h"

namespace snapshot::bytes {

// The eight bytes every PNG file starts with.
inline constexpr std::array<uint8_t, 8> kPngSignature = {0x89, 'P',  'N',  'G',
                                                         '\r', '\n', 0x1A, '\n'};

inline void append_u32be(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) {
    out.push_back(static_cast<uint8_t>(v >> shift));
  }
}

// Writes over bytes already in `out` (a header laid out in advance).
inline void put_u16le(std::vector<uint8_t>& out, std::size_t at, uint32_t v) {
  out[at] = static_cast<uint8_t>(v);
  out[at + 1] = static_cast<uint8_t>(v >> 8);
}
inline void put_u32le(std::vector<uint8_t>& out, std::size_t at, uint32_t v) {
  put_u16le(out, at, v & 0xFFFF);
  put_u16le(out, at + 2, v >> 16);
}

// One PNG chunk: length, four-letter type, data, and the CRC-32 of type and
// data (not of the length).
inline void append_png_chunk(std::vector<uint8_t>& out, std::string_view type,
                             std::span<const uint8_t> data) {
  append_u32be(out, static_cast<uint32_t>(data.size()));
  const std::size_t type_at = out.size();
  out.insert(out.end(), type.begin(), type.end());
  out.insert(out.end(), data.begin(), data.end());
  append_u32be(out, base::crc32(std::span<const uint8_t>(out).subspan(type_at)));
}

} // namespace snapshot::bytes
