// The engine stamp: an FNV-1a hash of the embedded module and its length,
// computed once a process. A rebuilt module gets a new key, so the page never
// runs a compiled copy of an older one from its cache.
#include <cstdio>

#include "app/services/engine_module.h"

namespace norvak_app {

std::string engine_stamp(std::span<const uint8_t> module) {
  uint64_t hash = 0xcbf29ce484222325ull;
  for (uint8_t byte : module) {
    hash ^= byte;
    hash *= 0x100000001b3ull;
  }
  char text[48];
  std::snprintf(text, sizeof text, "%016llx-%zu", static_cast<unsigned long long>(hash),
                module.size());
  return text;
}

const std::string& compute_wasm_stamp() {
  static const std::string stamp = engine_stamp(engine_module());
  return stamp;
}

} // namespace norvak_app
