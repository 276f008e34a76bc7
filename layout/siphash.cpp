// SipHash-1-3 (Aumasson and Bernstein's construction with one compression
// and three finalisation rounds) with a zero key, fed as a stream.
#include "layout/siphash.h"

#include <bit>

namespace layout {
namespace {

// Bytes collect in tail_ until eight are pending, then compress mixes that little-endian word into
// the four state words v0_ to v3_. The typed writers all funnel into write, which also keeps the
// running length. finish works on a copy of the state, so it can be called mid-stream and writing
// can go on.
struct State {
  uint64_t v0, v1, v2, v3;
  void round() {
    v0 += v1;
    v1 = std::rotl(v1, 13);
    v1 ^= v0;
    v0 = std::rotl(v0, 32);
    v2 += v3;
    v3 = std::rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = std::rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = std::rotl(v1, 17);
    v1 ^= v2;
    v2 = std::rotl(v2, 32);
  }
};

} // namespace

void SipHasher13::compress(uint64_t m) {
  State s{v0_, v1_, v2_, v3_};
  s.v3 ^= m;
  s.round();
  s.v0 ^= m;
  v0_ = s.v0;
  v1_ = s.v1;
  v2_ = s.v2;
  v3_ = s.v3;
}

void SipHasher13::write(std::span<const uint8_t> bytes) {
  length_ += bytes.size();
  for (uint8_t b : bytes) {
    // The byte is widened to 64 bits before the shift, which reaches 56 for the eighth byte.
    tail_ |= uint64_t{b} << (8 * tail_len_);
    if (++tail_len_ == 8) {
      compress(tail_);
      tail_ = 0;
      tail_len_ = 0;
    }
  }
}

void SipHasher13::write_le(uint64_t v, unsigned bytes) {
  uint8_t buf[8];
  for (unsigned i = 0; i < bytes; ++i) {
    buf[i] = static_cast<uint8_t>(v >> (8 * i));
  }
  write(std::span<const uint8_t>(buf, bytes));
}

void SipHasher13::write_f32(float v) {
  write_u32(std::bit_cast<uint32_t>(v));
}

void SipHasher13::write_str(std::string_view text) {
  write(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  write_u8(0xFF);
}

uint64_t SipHasher13::finish() const {
  // At most seven bytes are pending here, so the top byte of tail_ is zero and takes the length
  // modulo 256.
  const uint64_t last = tail_ | (length_ << 56);
  State s{v0_, v1_, v2_, v3_};
  s.v3 ^= last;
  s.round();
  s.v0 ^= last;
  s.v2 ^= 0xFF;
  s.round();
  s.round();
  s.round();
  return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

uint64_t siphash13(std::span<const uint8_t> bytes) {
  SipHasher13 h;
  h.write(bytes);
  return h.finish();
}

} // namespace layout
