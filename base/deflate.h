// Raw DEFLATE (RFC 1951) compression and decompression, and CRC-32, for the
// zip container. Both directions are ours because no package gives the wasm
// build a zlib; zlib is the test peer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "base/error.h"

namespace base {

// CRC-32 (ISO 3309, as zip and PNG use it). Pass the previous value to
// continue a running checksum; start from 0.
uint32_t crc32(std::span<const uint8_t> data, uint32_t crc = 0);

// Compression levels in zlib's sense: 0 stores, 1 is the fast level, 6 the
// normal one, 9 the densest; values outside 0..9 are clamped.
inline constexpr int kDeflateStored = 0;
inline constexpr int kDeflateFast = 1;
inline constexpr int kDeflateNormal = 6;

// Compresses into a raw DEFLATE stream (no zlib or gzip wrapper). The output
// depends only on the data and the level.
std::vector<uint8_t> deflate_raw(std::span<const uint8_t> data, int level = kDeflateNormal);

struct InflateResult {
  std::vector<uint8_t> data;
  std::size_t consumed = 0;  // bytes of input up to the end of the final block
};

// Decompresses one raw DEFLATE stream. Output beyond `max_output` bytes is an
// error (zip-bomb guard), as is a truncated or malformed stream; bytes after
// the final block are left unread. `size_hint` only reserves memory, capped
// at `max_output`.
std::expected<InflateResult, Error> inflate_raw(std::span<const uint8_t> input,
                                                std::size_t max_output,
                                                std::size_t size_hint = 0);

}  // namespace base
