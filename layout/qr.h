// QR Code (model 2) encoder for the verification footer: a short byte string,
// in practice a UTF-8 web address, becomes a square matrix of modules. Always
// level M, one ECI (UTF-8) plus byte-mode segment, versions 1 to 9.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace layout::qr {

// The longest input a symbol can carry (version 9, level M, with the 24-bit
// ECI and byte-mode header).
inline constexpr size_t kMaxInputBytes = 179;

struct QrCode {
  // Row-major, size × size, true is dark; no quiet zone.
  std::vector<bool> modules;
  // Modules per side: 4 × version + 17.
  size_t size = 0;
  // The data mask pattern chosen, 0 to 7.
  uint8_t mask = 0;
  // The symbol version, 1 to 9.
  uint8_t version = 0;

  // The module in column x of row y; true for dark. Outside the symbol: light.
  bool get(size_t x, size_t y) const { return x < size && y < size && modules[y * size + x]; }
};

// The symbol for `bytes` (taken as they are, announced as UTF-8), with the
// mask of lowest penalty. Nothing for an empty input or one longer than
// kMaxInputBytes.
std::optional<QrCode> encode(std::span<const uint8_t> bytes);
std::optional<QrCode> encode(std::string_view text);

namespace internal {

// Reed-Solomon error-correction codewords of one block over GF(256)/0x11D.
std::vector<uint8_t> reed_solomon(std::span<const uint8_t> data, size_t ec_count);

// The symbol built with one given mask (0 to 7), the same refusals as encode.
std::optional<QrCode> encode_with_mask(std::span<const uint8_t> bytes, uint8_t mask);
std::optional<QrCode> encode_with_mask(std::string_view text, uint8_t mask);

// The mask-selection penalty of a finished symbol.
uint32_t penalty(const QrCode& code);

} // namespace internal

} // namespace layout::qr
