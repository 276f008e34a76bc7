// Test documents for the crash tests: generation `gen` of a document is a
// header naming it and its length, a body whose bytes depend on it, and a
// trailer, so that any mix of two generations or any cut is detected.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

namespace app_testing {

inline std::string generation_bytes(uint32_t gen, std::size_t length) {
  char edge[48];
  std::snprintf(edge, sizeof edge, "GEN=%010u LEN=%010zu\n", gen, length);
  std::string out = edge;
  out.reserve(out.size() + length + 16);
  uint64_t x = 0x9E3779B97F4A7C15ull ^ gen;
  for (std::size_t i = 0; i < length; ++i) {
    x = x * 6364136223846793005ull + 1442695040888963407ull;
    out += static_cast<char>('a' + (x >> 59) % 26);
  }
  std::snprintf(edge, sizeof edge, "END=%010u\n", gen);
  out += edge;
  return out;
}

// The generation the bytes are, when they are exactly one.
inline std::optional<uint32_t> generation_of(const std::string& bytes) {
  unsigned gen = 0;
  std::size_t length = 0;
  if (std::sscanf(bytes.c_str(), "GEN=%10u LEN=%10zu", &gen, &length) != 2 ||
      bytes != generation_bytes(gen, length)) {
    return std::nullopt;
  }
  return gen;
}

} // namespace app_testing
