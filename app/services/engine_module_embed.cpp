// The engine module built by the wasm tree, included byte for byte into the
// program's read-only data.
#include "app/services/engine_module.h"

#if defined(NR_ENGINE_WASM)
__asm__(".section .rodata.norvak_engine,\"a\"\n"
        ".balign 16\n"
        ".globl nr_engine_module_begin\n"
        ".hidden nr_engine_module_begin\n"
        "nr_engine_module_begin:\n"
        ".incbin \"" NR_ENGINE_WASM "\"\n"
        ".globl nr_engine_module_end\n"
        ".hidden nr_engine_module_end\n"
        "nr_engine_module_end:\n"
        ".previous\n");
extern "C" __attribute__((visibility("hidden"))) const uint8_t nr_engine_module_begin[];
extern "C" __attribute__((visibility("hidden"))) const uint8_t nr_engine_module_end[];
#endif

namespace norvak_app {

std::span<const uint8_t> engine_module() {
#if defined(NR_ENGINE_WASM)
  return {nr_engine_module_begin, nr_engine_module_end};
#else
  return {};
#endif
}

} // namespace norvak_app
