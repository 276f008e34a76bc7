// The module frame: memory allocation for the host, and the fatal-error
// report, which hands its text to the host before the module traps.
#include "editor-wasm/frame.h"

#include <cstdlib>
#include <string_view>

#include "base/fatal.h"

extern "C" {
__attribute__((import_module("env"), import_name("host_log"))) void host_log(const char* text,
                                                                             uint32_t length);
}

namespace editor_wasm {
namespace {

void report_to_host(std::string_view text) {
  host_log(text.data(), static_cast<uint32_t>(text.size()));
}

}  // namespace
}  // namespace editor_wasm

extern "C" {

__attribute__((export_name("nr_init"))) void nr_init() {
  base::set_fatal_reporter(&editor_wasm::report_to_host);
}

// A zero-filled buffer of `length` bytes; length 0 gives the empty address
// without allocating. A negative length or exhausted memory traps.
__attribute__((export_name("nr_alloc"))) uint32_t nr_alloc(int32_t length) {
  if (length < 0) {
    __builtin_trap();
  }
  if (length == 0) {
    return editor_wasm::kEmptyAddress;
  }
  void* p = std::calloc(static_cast<std::size_t>(length), 1);
  if (p == nullptr) {
    __builtin_trap();
  }
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p));
}

__attribute__((export_name("nr_free"))) void nr_free(uint32_t address, int32_t length) {
  if (address == 0 || length == 0 || address == editor_wasm::kEmptyAddress) {
    return;
  }
  std::free(reinterpret_cast<void*>(static_cast<uintptr_t>(address)));
}

}  // extern "C"
