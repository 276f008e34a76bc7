// A small PNG writer for tests: any colour type and bit depth, filter 0,
// stored or deflated through base/. Lets shared tests build exactly the PNG
// variant a case needs without files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/deflate.h"

namespace snapshot::testing {

inline void put_u32(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v >> 24));
  out.push_back(static_cast<uint8_t>(v >> 16));
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v));
}

inline void put_chunk(std::vector<uint8_t>& out, const char* type,
                      const std::vector<uint8_t>& data) {
  put_u32(out, static_cast<uint32_t>(data.size()));
  std::vector<uint8_t> body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  out.insert(out.end(), body.begin(), body.end());
  put_u32(out, base::crc32(body));
}

// A zlib stream (header, raw DEFLATE, Adler-32) of the bytes.
inline std::vector<uint8_t> zlib_stream(const std::vector<uint8_t>& raw,
                                        int level = base::kDeflateNormal) {
  std::vector<uint8_t> z = {0x78, 0x01};
  const auto deflated = base::deflate_raw(raw, level);
  z.insert(z.end(), deflated.begin(), deflated.end());
  uint32_t a = 1, b = 0;
  for (uint8_t c : raw) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  put_u32(z, (b << 16) | a);
  return z;
}

// `rows` holds the packed scanlines without filter bytes.
inline std::vector<uint8_t> make_png(uint32_t w, uint32_t h, uint8_t depth, uint8_t colour_type,
                                     const std::vector<std::vector<uint8_t>>& rows,
                                     const std::vector<uint8_t>& palette = {},
                                     const std::vector<uint8_t>& trns = {}) {
  std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  std::vector<uint8_t> ihdr;
  put_u32(ihdr, w);
  put_u32(ihdr, h);
  ihdr.insert(ihdr.end(), {depth, colour_type, 0, 0, 0});
  put_chunk(out, "IHDR", ihdr);
  if (!palette.empty()) {
    put_chunk(out, "PLTE", palette);
  }
  if (!trns.empty()) {
    put_chunk(out, "tRNS", trns);
  }
  std::vector<uint8_t> raw;
  for (const auto& row : rows) {
    raw.push_back(0);
    raw.insert(raw.end(), row.begin(), row.end());
  }
  put_chunk(out, "IDAT", zlib_stream(raw));
  put_chunk(out, "IEND", {});
  return out;
}

} // namespace snapshot::testing
