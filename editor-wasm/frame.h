// What every export of the engine module shares: the export marker, the
// memory through which bytes cross the boundary (the module's linear memory,
// or a table of buffers in the native build so that the same exports can be
// called from native tests), packed results, and the borrow-checked cells
// that hold the module's global state.
#pragma once

#include <cstdint>
#include <optional>
#include <source_location>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#if defined(__wasm__)
#define NR_EXPORT(name) extern "C" __attribute__((export_name(#name)))
#else
#define NR_EXPORT(name) extern "C" __attribute__((visibility("default")))
#endif

namespace editor_wasm {

// Address of the empty buffer: a valid non-null address that owns nothing.
inline constexpr uint32_t kEmptyAddress = 1;
// The packed empty result: address 1, length 0.
inline constexpr uint64_t kEmptyResult = uint64_t{kEmptyAddress} << 32;

// A new zero-filled buffer of `length` bytes (0 gives kEmptyAddress); a
// negative length or exhausted memory is fatal (reported, then a trap).
// `zeroed` false leaves the bytes as they are, for a caller that writes
// every one of them.
uint32_t alloc_buffer(int64_t length, bool zeroed = true);
void free_buffer(uint32_t address, int64_t length);

// The bytes [address, address + length) of engine memory; a range that does
// not lie inside memory is fatal (the host handed a broken argument). The
// length is taken as unsigned 32-bit, sums are computed in 64 bits.
std::span<uint8_t> memory_span(uint32_t address, uint32_t length);

// A text argument, invalid UTF-8 replaced by U+FFFD.
std::string text_arg(uint32_t address, uint32_t length);
// A byte argument, copied.
std::vector<uint8_t> bytes_arg(uint32_t address, uint32_t length);

// A variable result: a buffer of exactly these bytes, packed as
// (address << 32) | length; empty bytes give kEmptyResult.
uint64_t bytes_result(std::span<const uint8_t> bytes);
uint64_t text_result(std::string_view text);
// A result buffer that the caller fills in place (no second copy).
struct ResultBuffer {
  uint8_t* data = nullptr;
  uint64_t packed = kEmptyResult;
};
ResultBuffer new_result(uint32_t length);
// The same without zero-filling, for a result whose every byte the caller
// writes (strip images: clearing them first cost as much as the copy-out).
ResultBuffer new_result_for_overwrite(uint32_t length);

// Hands the text of a fatal error to the host (env.host_log in the module,
// standard error elsewhere).
void report_to_host(std::string_view text);

[[noreturn]] void fatal(std::string_view message,
                        std::source_location where = std::source_location::current());

// Whether a taken cell met at entry was left by an export that trapped. The
// module is single-threaded and its exports return before the next one
// starts, so outside a fatal report a taken cell can only be one whose
// export never returned: the module keeps answering after a trap. Natively a
// fatal error ends the process, so a taken cell there is always re-entry.
bool borrow_left_by_trap();

// One global value behind a borrow flag. Exports take the cells they use at
// entry and give them back on return; taking a cell that is already taken
// is fatal when the host calls in from inside host_log (re-entry), and is
// taken over when the export that held it trapped.
template <typename T> class Cell {
public:
  class Borrow {
  public:
    explicit Borrow(Cell& cell) : cell_(&cell) {}
    Borrow(const Borrow&) = delete;
    Borrow& operator=(const Borrow&) = delete;
    ~Borrow() { cell_->taken_ = false; }
    T& operator*() const { return cell_->value_; }
    T* operator->() const { return &cell_->value_; }

  private:
    Cell* cell_;
  };

  Borrow take(std::source_location where = std::source_location::current()) {
    if (taken_ && !borrow_left_by_trap()) {
      fatal("iç içe çağrı: hücre zaten kullanımda", where);
    }
    taken_ = true;
    return Borrow(*this);
  }

private:
  T value_{};
  bool taken_ = false;
};

} // namespace editor_wasm
