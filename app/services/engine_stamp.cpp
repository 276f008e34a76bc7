// The engine stamp.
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
