// Calling the engine's exports in process as the page does: argument buffers
// copied into engine memory and released after the call, packed results
// copied out and released. Shared by the hostile-document suite and the
// export fuzz target.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

#include "editor-wasm/exports.h"
#include "editor-wasm/frame.h"

namespace engine_calls {

// An argument buffer in engine memory for the length of a call.
class Arg {
public:
  explicit Arg(std::span<const uint8_t> bytes)
      : length_(static_cast<uint32_t>(bytes.size())),
        address_(nr_alloc(static_cast<int32_t>(length_))) {
    if (length_ > 0) {
      std::memcpy(editor_wasm::memory_span(address_, length_).data(), bytes.data(), length_);
    }
  }
  explicit Arg(std::string_view text)
      : Arg(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size())) {}
  Arg(const Arg&) = delete;
  Arg& operator=(const Arg&) = delete;
  ~Arg() { nr_free(address_, static_cast<int32_t>(length_)); }
  uint32_t address() const { return address_; }
  uint32_t length() const { return length_; }

private:
  uint32_t length_;
  uint32_t address_;
};

// Argument buffers for a test's calls, all released at its end.
class Args {
public:
  struct Held {
    uint32_t address = 0;
    uint32_t length = 0;
  };
  Args() = default;
  Args(const Args&) = delete;
  Args& operator=(const Args&) = delete;
  Held add(std::string_view bytes) {
    const uint32_t n = static_cast<uint32_t>(bytes.size());
    const uint32_t p = nr_alloc(static_cast<int32_t>(n));
    if (n > 0) {
      std::memcpy(editor_wasm::memory_span(p, n).data(), bytes.data(), n);
    }
    held_.push_back({p, n});
    return held_.back();
  }
  Held add(const std::vector<uint8_t>& bytes) {
    return add(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  }
  ~Args() {
    for (const Held& a : held_) {
      nr_free(a.address, static_cast<int32_t>(a.length));
    }
  }

private:
  std::vector<Held> held_;
};

// The bytes of a packed result, which is released.
inline std::vector<uint8_t> take(uint64_t packed) {
  const auto address = static_cast<uint32_t>(packed >> 32);
  const auto length = static_cast<uint32_t>(packed);
  const auto span = editor_wasm::memory_span(address, length);
  std::vector<uint8_t> out(span.begin(), span.end());
  nr_free(address, static_cast<int32_t>(length));
  return out;
}

// Releases a packed result unread.
inline void release(uint64_t packed) {
  nr_free(static_cast<uint32_t>(packed >> 32), static_cast<int32_t>(packed & 0xFFFFFFFF));
}

} // namespace engine_calls
