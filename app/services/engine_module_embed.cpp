// The engine module built by the wasm tree, included byte for byte into the
// program's read-only data.
#include "app/services/engine_module.h"

#include <sys/mman.h>
#include <unistd.h>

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

void release_engine_module_pages() {
  const std::span<const uint8_t> module = engine_module();
  const auto page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
  // Only the pages wholly inside the module: its neighbours are the
  // program's other read-only data.
  const uintptr_t begin = (reinterpret_cast<uintptr_t>(module.data()) + page - 1) & ~(page - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(module.data()) + module.size()) & ~(page - 1);
  if (module.empty() || end <= begin) {
    return;
  }
  (void)::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED);
}

} // namespace norvak_app
