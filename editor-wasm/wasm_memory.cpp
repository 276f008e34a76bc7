// Memory exhaustion in the engine module. Without exceptions, libc++'s new
// and its container checks end in a bare trap that tells the host nothing;
// these replacements say why in host_log first. The message is formatted
// into a static buffer: nothing may be allocated once memory has run out.
// Linked into the engine module only.
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "base/fatal.h"

namespace {

char g_message[256];

[[noreturn]] void out_of_memory(std::size_t size) {
  std::snprintf(g_message, sizeof g_message,
                "bellek yetersiz: %zu bayt ayrılamadı (motorun belleği tükendi)", size);
  base::fatal_without_allocating(g_message);
}

void* allocate(std::size_t size) {
  if (void* p = std::malloc(size == 0 ? 1 : size)) {
    return p;
  }
  out_of_memory(size);
}

void* allocate_aligned(std::size_t size, std::align_val_t align) {
  const auto a = static_cast<std::size_t>(align);
  // aligned_alloc wants a size that is a multiple of the alignment.
  const std::size_t rounded = (size + a - 1) / a * a;
  if (void* p = std::aligned_alloc(a, rounded == 0 ? a : rounded)) {
    return p;
  }
  out_of_memory(size);
}

} // namespace

void* operator new(std::size_t size) {
  return allocate(size);
}
void* operator new[](std::size_t size) {
  return allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return std::malloc(size == 0 ? 1 : size);
}
void* operator new(std::size_t size, std::align_val_t align) {
  return allocate_aligned(size, align);
}
void* operator new[](std::size_t size, std::align_val_t align) {
  return allocate_aligned(size, align);
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
  std::free(p);
}

// The heap's break, as the allocator asks for more (sbrk). wasi-libc grows
// the linear memory by exactly what is asked, 64 KiB at a time for the
// allocator, and every growth costs the host a garbage collection: opening a
// large document grew the memory thousands of times and spent most of its
// time there. Memory is grown in steps of at least 16 MiB or an eighth of
// what is there (pages the host has not touched cost it nothing), and the
// break moves inside what has been grown.
namespace {
constexpr uintptr_t kPage = 65536;
constexpr uintptr_t kMinGrowPages = (uintptr_t{16} << 20) / kPage;
uintptr_t g_break = 0; // 0: not yet known
} // namespace

extern "C" void* sbrk(intptr_t increment) {
  const uintptr_t end = __builtin_wasm_memory_size(0) * kPage;
  if (g_break == 0) {
    g_break = end; // the allocator's region starts where the memory ends
  }
  if (increment < 0 || static_cast<uintptr_t>(increment) % kPage != 0) {
    base::fatal_without_allocating("sbrk: geçersiz artış");
  }
  const uintptr_t old = g_break;
  const uintptr_t want = static_cast<uintptr_t>(increment);
  if (want > UINTPTR_MAX - old) {
    return reinterpret_cast<void*>(-1);
  }
  if (old + want > end) {
    const uintptr_t needed = (old + want - end) / kPage;
    const uintptr_t have = end / kPage;
    uintptr_t step = needed;
    step = step > kMinGrowPages ? step : kMinGrowPages;
    step = step > have / 8 ? step : have / 8;
    // A large step the memory cannot take is tried again at what is needed.
    if (__builtin_wasm_memory_grow(0, step) == SIZE_MAX &&
        __builtin_wasm_memory_grow(0, needed) == SIZE_MAX) {
      return reinterpret_cast<void*>(-1);
    }
  }
  g_break = old + want;
  return reinterpret_cast<void*>(old);
}

// libc++ ends here for what would have been an exception: a vector asked for
// more than it can hold, a bad optional or variant access.
namespace std {
inline namespace __1 {
[[noreturn]] void __libcpp_verbose_abort(const char* format, ...) noexcept {
  va_list args;
  va_start(args, format);
  std::vsnprintf(g_message, sizeof g_message, format, args);
  va_end(args);
  base::fatal_without_allocating(g_message);
}
} // namespace __1
} // namespace std
