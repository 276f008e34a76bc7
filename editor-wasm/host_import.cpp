// The module's single import: the host's log, which receives the text of a
// fatal error before the module traps. Linked into the engine module only.
#include <cstdint>
#include <string_view>

#include "editor-wasm/frame.h"

extern "C" {
__attribute__((import_module("env"), import_name("host_log"))) void host_log(const char* text,
                                                                             uint32_t length);
}

namespace editor_wasm {

void report_to_host(std::string_view text) {
  host_log(text.data(), static_cast<uint32_t>(text.size()));
}

} // namespace editor_wasm
