// 64-bit FNV-1a (offset basis 0xcbf29ce484222325, prime 0x100000001b3): the
// digest by which pictures and backgrounds are told apart in page
// fingerprints, strip signatures and the renderer's image caches.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace base {

inline constexpr uint64_t kFnvOffsetBasis = 0xcbf29ce484222325ull;
inline constexpr uint64_t kFnvPrime = 0x100000001b3ull;

constexpr uint64_t fnv1a64(std::string_view bytes) {
  uint64_t h = kFnvOffsetBasis;
  for (const char c : bytes) {
    h ^= static_cast<uint8_t>(c);
    h *= kFnvPrime;
  }
  return h;
}

inline uint64_t fnv1a64(std::span<const uint8_t> bytes) {
  return fnv1a64(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

} // namespace base
