// What every export of the engine module shares: the host's log import and
// the allocation pair through which bytes cross the module boundary.
#pragma once

#include <cstdint>

namespace editor_wasm {

// Address of the empty buffer: a valid non-null address that owns nothing.
inline constexpr uint32_t kEmptyAddress = 1;

}  // namespace editor_wasm
