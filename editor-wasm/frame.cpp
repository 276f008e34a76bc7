// The module frame: buffers for the host, argument and result packing, and
// the fatal-error report. In wasm an address is a pointer into linear memory;
// natively it is a 32-bit address in a table of buffers, so native tests call
// the very same exports with the same packed values.
#include "editor-wasm/frame.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

#include "base/fatal.h"
#include "base/utf.h"
#include "editor-wasm/exports.h"

namespace editor_wasm {
namespace {

#if !defined(__wasm__)
// Native stand-in for linear memory: every buffer gets a range of a 32-bit
// address space; addresses inside a buffer are valid like pointers are.
struct NativeMemory {
  // Keyed by start address, so the ordered lookup in find works for addresses inside a buffer.
  // Each block is owned through its own pointer, so its bytes stay put when other buffers come and
  // go.
  std::map<uint32_t, std::pair<std::unique_ptr<uint8_t[]>, uint32_t>> buffers;
  // Starts above 0 and 1, the null and the empty address, so neither is ever handed out.
  uint64_t next = 16;

  // upper_bound gives the first buffer that starts after the address, so the one before it is the
  // only candidate. With 5 bytes at 16 and another buffer at 32, address 18 steps back to 16;
  // length 3 ends at 21 and fits, length 4 gives null.
  uint8_t* find(uint32_t address, uint32_t length) {
    auto it = buffers.upper_bound(address);
    if (it == buffers.begin()) {
      return nullptr;
    }
    --it;
    const uint64_t base = it->first;
    const uint64_t size = it->second.second;
    if (uint64_t{address} + length > base + size) {
      return nullptr;
    }
    return it->second.first.get() + (address - base);
  }
};
NativeMemory& native_memory() {
  static NativeMemory memory;
  return memory;
}
#endif

} // namespace

void fatal(std::string_view message, std::source_location where) {
  base::fatal(message, where);
}

bool borrow_left_by_trap() {
#if defined(__wasm__)
  return !base::in_fatal_report();
#else
  return false;
#endif
}

uint32_t alloc_buffer(int64_t length, bool zeroed) {
  // A negative int32_t from nr_alloc widens to a negative int64_t and is caught here, before a
  // cast could turn it into a huge size.
  if (length < 0 || length > int64_t{UINT32_MAX}) {
    fatal("geçersiz arabellek uzunluğu");
  }
  if (length == 0) {
    return kEmptyAddress;
  }
#if defined(__wasm__)
  const auto n = static_cast<std::size_t>(length);
  void* p = zeroed ? std::calloc(n, 1) : std::malloc(n);
  if (p == nullptr) {
    // The heap has just run out, so the report must not need memory itself.
    base::fatal_without_allocating(
        "bellek yetersiz: arabellek ayrılamadı (motorun belleği tükendi)");
  }
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p));
#else
  NativeMemory& m = native_memory();
  // With no buffer left the addresses start over; otherwise next only grows and a long native run
  // would use up the 32-bit range.
  if (m.buffers.empty()) {
    m.next = 16;
  }
  const uint64_t size = static_cast<uint64_t>(length);
  if (m.next + size + 16 > UINT32_MAX) {
    fatal("bellek yetersiz: arabellek ayrılamadı");
  }
  const auto address = static_cast<uint32_t>(m.next);
  m.buffers.emplace(address,
                    std::make_pair(zeroed ? std::make_unique<uint8_t[]>(size)
                                          : std::make_unique_for_overwrite<uint8_t[]>(size),
                                   static_cast<uint32_t>(size)));
  // Rounds to a multiple of 16 with at least one unused byte between buffers: 5 bytes at 16 make
  // next 32, 16 bytes at 16 make it 48.
  m.next = (m.next + size + 16) / 16 * 16;
  return address;
#endif
}

void free_buffer(uint32_t address, int64_t length) {
  if (address == 0 || length == 0 || address == kEmptyAddress) {
    return;
  }
#if defined(__wasm__)
  std::free(reinterpret_cast<void*>(static_cast<uintptr_t>(address)));
#else
  // Only the start address frees; an address inside a buffer matches no key and erases nothing.
  native_memory().buffers.erase(address);
#endif
}

std::span<uint8_t> memory_span(uint32_t address, uint32_t length) {
  // Comes before the range checks, so an empty argument may carry any address, 0 and kEmptyAddress
  // included.
  if (length == 0) {
    return {};
  }
#if defined(__wasm__)
  // Asked anew on each call, since linear memory can grow, in 64 KiB pages, while the module runs.
  const uint64_t size = uint64_t{__builtin_wasm_memory_size(0)} * 65536;
  if (address == 0 || uint64_t{address} + length > size) {
    fatal("bellek dışı argüman");
  }
  return {reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(address)), length};
#else
  uint8_t* p = native_memory().find(address, length);
  if (p == nullptr) {
    fatal("bellek dışı argüman");
  }
  return {p, length};
#endif
}

std::string text_arg(uint32_t address, uint32_t length) {
  const auto bytes = memory_span(address, length);
  return base::utf8_lossy(
      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::vector<uint8_t> bytes_arg(uint32_t address, uint32_t length) {
  const auto bytes = memory_span(address, length);
  return {bytes.begin(), bytes.end()};
}

namespace {
ResultBuffer result_buffer(uint32_t length, bool zeroed) {
  if (length == 0) {
    return {};
  }
  const uint32_t address = alloc_buffer(length, zeroed);
  return {memory_span(address, length).data(), (uint64_t{address} << 32) | length};
}
} // namespace

ResultBuffer new_result(uint32_t length) {
  return result_buffer(length, true);
}

ResultBuffer new_result_for_overwrite(uint32_t length) {
  return result_buffer(length, false);
}

uint64_t bytes_result(std::span<const uint8_t> bytes) {
  if (bytes.size() > UINT32_MAX) {
    fatal("sonuç 4 GiB sınırını aşıyor");
  }
  ResultBuffer out = new_result(static_cast<uint32_t>(bytes.size()));
  // For empty input out.data is null, which memcpy must not be given even for zero bytes.
  if (!bytes.empty()) {
    std::memcpy(out.data, bytes.data(), bytes.size());
  }
  return out.packed;
}

uint64_t text_result(std::string_view text) {
  return bytes_result({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
}

} // namespace editor_wasm

NR_EXPORT(nr_init) void nr_init() {
  base::set_fatal_reporter(&editor_wasm::report_to_host);
}

NR_EXPORT(nr_alloc) uint32_t nr_alloc(int32_t length) {
  return editor_wasm::alloc_buffer(length);
}

NR_EXPORT(nr_free) void nr_free(uint32_t address, int32_t length) {
  editor_wasm::free_buffer(address, length);
}

#if !defined(__wasm__)
uint8_t* nr_native_memory(uint32_t address, uint32_t length) {
  return editor_wasm::memory_span(address, length).data();
}
#endif
