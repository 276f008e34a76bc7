// The bytes of a fuzzer's input read as a program: small numbers and pieces
// taken in turn, everything past the end reading as 0 or empty, so that every
// input is a valid program. Header-only, for the fuzz targets.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

namespace base::testing {

class FuzzInput {
public:
  explicit FuzzInput(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  bool done() const { return pos_ >= bytes_.size(); }
  uint8_t u8() { return pos_ < bytes_.size() ? bytes_[pos_++] : 0; }
  uint16_t u16() { return static_cast<uint16_t>(u8() | (u8() << 8)); }
  bool flag() { return (u8() & 1) != 0; }
  // The next n bytes, or as many as are left.
  std::span<const uint8_t> take(std::size_t n) {
    n = std::min(n, bytes_.size() - std::min(pos_, bytes_.size()));
    const auto out = bytes_.subspan(pos_, n);
    pos_ += n;
    return out;
  }

private:
  std::span<const uint8_t> bytes_;
  std::size_t pos_ = 0;
};

} // namespace base::testing
