// The fingerprint hash: SipHash-1-3 with a zero key on values taken from
// CPython (whose bytes hash it is under PYTHONHASHSEED=0), streaming in
// pieces, and the byte layout of the typed writers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "layout/siphash.h"

namespace {

// Pins the one-shot siphash13() to known values first, and then uses it as the reference for the
// streaming SipHasher13. A stream cut in pieces, or fed through the typed writers, must end with
// the hash of the same bytes given at once. The helpers turn text and hex digits into the byte
// vectors that the one-shot call takes.
std::vector<uint8_t> bytes_of(std::string_view s) {
  return {s.begin(), s.end()};
}

// Takes lower-case digits in pairs: "6f" gives 6 * 16 + 15 = 111. A single digit left over at the
// end is ignored.
std::vector<uint8_t> from_hex(std::string_view hex) {
  std::vector<uint8_t> out;
  const auto digit = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    out.push_back(static_cast<uint8_t>(digit(hex[i]) * 16 + digit(hex[i + 1])));
  }
  return out;
}

// PYTHONHASHSEED=0 python3 -c 'print(hash(bytes.fromhex(H)) & (2**64-1))'
TEST(SipHash13, ZeroKeyValuesOfCPython) {
  // SipHash consumes words of eight bytes, so the inputs of 7, 8 and 9 bytes test the last partial
  // word on both sides of that boundary.
  struct Case {
    const char* hex;
    uint64_t hash;
  } cases[] = {
      {"61", 4644417185603328019ULL},
      {"61626364656667", 7904145750247929094ULL},
      {"6162636465666768", 4574395652268504554ULL},
      {"616263646566676869", 17913969820989044453ULL},
      {"4e6f7276616b20447572757661", 18044649550708747291ULL},
      {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f"
       "202122232425262728292a2b2c2d2e2f303132333435363738393a3b3c3d3e3f",
       8493894268803903686ULL},
      {"c49fc3bcc59fc4b1c3b6c3a7", 10632013043528148451ULL},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(layout::siphash13(from_hex(c.hex)), c.hash) << c.hex;
  }
}

TEST(SipHash13, PiecesGiveTheValueOfTheWhole) {
  std::vector<uint8_t> all;
  for (int i = 0; i < 100; ++i) {
    // The cast wraps modulo 256 (i = 36 gives 255, i = 37 gives 6), and no value repeats within
    // the 100 bytes, so a lost or swapped piece changes the input.
    all.push_back(static_cast<uint8_t>(i * 7 + 3));
  }
  const uint64_t whole = layout::siphash13(all);
  // Cuts at 0 and 100 make one of the two writes empty; 7, 8 and 9 lie around the first word
  // boundary.
  for (size_t cut : {0u, 1u, 7u, 8u, 9u, 63u, 99u, 100u}) {
    layout::SipHasher13 h;
    h.write(std::span(all).first(cut));
    const uint64_t partial = h.finish(); // finishing does not end the stream
    h.write(std::span(all).subspan(cut));
    EXPECT_EQ(h.finish(), whole) << cut;
    EXPECT_EQ(partial, layout::siphash13(std::span(all).first(cut)));
  }
  layout::SipHasher13 bytewise;
  for (uint8_t b : all) {
    bytewise.write_u8(b);
  }
  EXPECT_EQ(bytewise.finish(), whole);
}

TEST(SipHash13, TypedWritersFeedLittleEndianBitPatterns) {
  // The bytes are what the writer must feed, lowest byte first: 1.0f has the bits 3F800000 and
  // arrives as 00 00 80 3F. A string is followed by 0xFF, a byte that UTF-8 text cannot contain.
  struct Case {
    void (*feed)(layout::SipHasher13&);
    std::vector<uint8_t> bytes;
  } cases[] = {
      {[](layout::SipHasher13& h) { h.write_u16(0x0201); }, {1, 2}},
      {[](layout::SipHasher13& h) { h.write_u32(0x04030201); }, {1, 2, 3, 4}},
      {[](layout::SipHasher13& h) { h.write_u64(0x0807060504030201ULL); },
       {1, 2, 3, 4, 5, 6, 7, 8}},
      {[](layout::SipHasher13& h) { h.write_u64(0); }, {0, 0, 0, 0, 0, 0, 0, 0}},
      {[](layout::SipHasher13& h) { h.write_f32(1.0f); }, {0x00, 0x00, 0x80, 0x3F}},
      {[](layout::SipHasher13& h) { h.write_f32(-0.0f); }, {0x00, 0x00, 0x00, 0x80}},
      {[](layout::SipHasher13& h) { h.write_str("ağ"); }, {'a', 0xC4, 0x9F, 0xFF}},
      {[](layout::SipHasher13& h) { h.write_str(""); }, {0xFF}},
  };
  for (const auto& c : cases) {
    layout::SipHasher13 h;
    c.feed(h);
    EXPECT_EQ(h.finish(), layout::siphash13(c.bytes));
  }
}

TEST(SipHash13, NearbyStreamsDiffer) {
  const auto of = [](void (*feed)(layout::SipHasher13&)) {
    layout::SipHasher13 h;
    feed(h);
    return h.finish();
  };
  // -0.0 is not normalised; the string terminator keeps "ab"+"c" apart
  // from "a"+"bc".
  EXPECT_NE(of([](auto& h) { h.write_f32(0.0f); }), of([](auto& h) { h.write_f32(-0.0f); }));
  // The streams are a b FF c FF and a FF b c FF; without the terminator both would be a b c.
  EXPECT_NE(of([](auto& h) {
              h.write_str("ab");
              h.write_str("c");
            }),
            of([](auto& h) {
              h.write_str("a");
              h.write_str("bc");
            }));
  // Zero bytes alone would look like padding, so the two hashes differ only if the length takes
  // part.
  EXPECT_NE(layout::siphash13(bytes_of(std::string(8, '\0'))),
            layout::siphash13(bytes_of(std::string(9, '\0'))));
}

} // namespace
