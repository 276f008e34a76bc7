// The hash behind page fingerprints: SipHash-1-3 with both key halves zero,
// over a byte stream fed by the typed writers below (little-endian integers,
// float bit patterns as stored, strings closed by the byte 0xFF).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace layout {

// Streaming SipHash-1-3 (one compression round, three finalisation rounds),
// zero key. Feeding a stream in pieces gives the value of feeding it whole.
class SipHasher13 {
public:
  void write(std::span<const uint8_t> bytes);
  void write_u8(uint8_t v) { write_le(v, 1); }
  void write_u16(uint16_t v) { write_le(v, 2); }
  void write_u32(uint32_t v) { write_le(v, 4); }
  void write_u64(uint64_t v) { write_le(v, 8); }
  // The IEEE-754 single-precision bits as stored: -0.0 and every NaN keep
  // their own pattern, so they hash apart from 0.0 and from each other.
  void write_f32(float v);
  // UTF-8 bytes, then 0xFF (a byte no UTF-8 text holds), so that adjacent
  // strings cannot run into each other.
  void write_str(std::string_view text);

  // The hash of everything written so far; writing may continue afterwards.
  uint64_t finish() const;

private:
  void write_le(uint64_t v, unsigned bytes);
  void compress(uint64_t m);

  uint64_t v0_ = 0x736f6d6570736575ULL; // the constants XORed with a zero key
  uint64_t v1_ = 0x646f72616e646f6dULL;
  uint64_t v2_ = 0x6c7967656e657261ULL;
  uint64_t v3_ = 0x7465646279746573ULL;
  uint64_t tail_ = 0;     // pending bytes, little-endian
  unsigned tail_len_ = 0; // 0 to 7
  uint64_t length_ = 0;   // bytes written, modulo 2^64
};

// SipHash-1-3 with a zero key of one byte string.
uint64_t siphash13(std::span<const uint8_t> bytes);

} // namespace layout
