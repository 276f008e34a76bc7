// The engine build holds no built-in background images: the host registers
// the ones a document needs (register_bg_module).
#include "snapshot/modules_builtin.h"

namespace snapshot::internal {

std::optional<std::span<const uint8_t>> builtin_bg_module(std::string_view) {
  return std::nullopt;
}

} // namespace snapshot::internal
