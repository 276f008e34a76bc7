// Checks of raw DEFLATE and CRC-32 that need no peer, so they run in the
// wasm build too: hand-built streams for each block kind and each way a
// stream can be malformed, truncation, bit flips, the output cap, and round
// trips at every level.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/deflate.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Takes the bytes as they stand, without a terminator, so UTF-8 text keeps its multi-byte letters.
Bytes bytes_of(std::string_view s) {
  return Bytes(s.begin(), s.end());
}

// Deterministic pseudo-random numbers, the same on every target.
struct Rng {
  uint64_t state;
  uint32_t next() {
    // Unsigned arithmetic wraps modulo 2^64, which is the generator's modulus. The low bits of
    // such a generator repeat after short periods, so the top 31 are returned: results stay below
    // 2^31.
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<uint32_t>(state >> 33);
  }
};

// Writes a bit stream as DEFLATE packs it: fields least significant bit
// first, Huffman codes most significant bit first.
struct Bits {
  Bytes out;
  // Between calls acc holds the count pending bits at its low end, and count is below 8, because
  // put() moves each full byte to out at once.
  uint64_t acc = 0;
  unsigned count = 0;
  // Lowest bit first. From an empty state put(1, 1) and put(2, 2) add the bits 1, 0, 1, leaving
  // acc at 5. n may be at most 32, the width of value.
  void put(uint32_t value, unsigned n) {
    for (unsigned i = 0; i < n; ++i) {
      acc |= static_cast<uint64_t>((value >> i) & 1) << count;
      if (++count == 8) {
        out.push_back(static_cast<uint8_t>(acc));
        acc = 0;
        count = 0;
      }
    }
  }
  void code(uint32_t value, unsigned n) {
    // Counts from n - 1 down to 0; testing before the decrement keeps the unsigned index from
    // wrapping into the loop, and n = 0 writes nothing.
    for (unsigned i = n; i-- > 0;) {
      put((value >> i) & 1, 1);
    }
  }
  // Pads the last byte with zero bits. This also gives the byte boundary at which a stored block's
  // length field must start.
  Bytes finish() {
    if (count != 0) {
      out.push_back(static_cast<uint8_t>(acc));
      acc = 0;
      count = 0;
    }
    return out;
  }
};

// Canonical Huffman codes (MSB first) for the given lengths.
std::vector<uint32_t> canonical(std::span<const uint8_t> lengths) {
  std::array<unsigned, 17> count{};
  for (uint8_t l : lengths) {
    ++count[l];
  }
  // Symbols without a code were counted under 0; left in, they would push up the first code of
  // each length.
  count[0] = 0;
  std::array<uint32_t, 17> next{};
  uint32_t c = 0;
  for (unsigned l = 1; l <= 16; ++l) {
    // The first code of a length follows the last one of the length before, with a zero bit added.
    // For lengths 2, 2, 1 the one-bit code is 0, so the two-bit codes start at (0 + 1) << 1 = 2
    // and come out as 2 and 3.
    c = (c + count[l - 1]) << 1;
    next[l] = c;
  }
  std::vector<uint32_t> codes(lengths.size());
  for (std::size_t s = 0; s < lengths.size(); ++s) {
    if (lengths[s] != 0) {
      // Symbols of equal length get consecutive codes in symbol order; unused ones keep 0.
      // Over-subscribed lengths are not refused, which the malformed cases rely on.
      codes[s] = next[lengths[s]]++;
    }
  }
  return codes;
}

// The order in which a dynamic header sends the lengths of the code-length code. Tables here are
// indexed by symbol and go through this order only when written.
constexpr std::array<uint8_t, 19> kOrder = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                            11, 4,  12, 3, 13, 2, 14, 1, 15};

// One step of the code-length sequence. Symbols 0 to 15 are a length as is and ignore extra; 16
// repeats the previous length 3 + extra times, 17 gives 3 + extra zeros and 18 gives 11 + extra
// zeros.
struct ClOp {
  unsigned symbol;
  unsigned extra = 0;
};

// A dynamic block header with the given code-length code and sequence.
void put_dynamic_header(Bits& b, bool final_block, unsigned nlit, unsigned ndist,
                        const std::array<uint8_t, 19>& cl_lens, const std::vector<ClOp>& ops) {
  b.put(final_block ? 1 : 0, 1);
  b.put(2, 2);
  // The counts are sent less their minimum, so nlit must be at least 257 and ndist at least 1, or
  // the subtraction wraps.
  b.put(nlit - 257, 5);
  b.put(ndist - 1, 5);
  // All 19 lengths are always sent, zeros included, so no trailing ones need to be trimmed.
  b.put(19 - 4, 4);
  for (uint8_t sym : kOrder) {
    b.put(cl_lens[sym], 3);
  }
  const auto cl_codes = canonical(cl_lens);
  // The sequence is written as given, without a check that it adds up to nlit + ndist lengths.
  // Malformed cases use this to send too many, or none.
  for (const ClOp& op : ops) {
    b.code(cl_codes[op.symbol], cl_lens[op.symbol]);
    if (op.symbol == 16) {
      b.put(op.extra, 2);
    } else if (op.symbol == 17) {
      b.put(op.extra, 3);
    } else if (op.symbol == 18) {
      b.put(op.extra, 7);
    }
  }
}

// Code-length code of sixteen 4-bit codes, one per length 0..15, so that
// every length can be sent as is.
constexpr std::array<uint8_t, 19> kPlainCl = {4, 4, 4, 4, 4, 4, 4, 4, 4, 4,
                                              4, 4, 4, 4, 4, 4, 0, 0, 0};

void put_plain_dynamic_header(Bits& b, const std::vector<uint8_t>& lit,
                              const std::vector<uint8_t>& dist) {
  // Both alphabets form one run of lengths, literals first. Under kPlainCl the canonical code of
  // length l is l itself in four bits, so values must stay at 15 or below: 16 would be written as
  // a repeat.
  std::vector<ClOp> ops;
  for (uint8_t l : lit) {
    ops.push_back({l});
  }
  for (uint8_t l : dist) {
    ops.push_back({l});
  }
  put_dynamic_header(b, true, static_cast<unsigned>(lit.size()), static_cast<unsigned>(dist.size()),
                     kPlainCl, ops);
}

// Fixed-code fields.
void fixed_symbol(Bits& b, unsigned sym) {
  // The fixed code has four ranges with lengths 8, 9, 7 and 8. 'a' (97) becomes 0x30 + 97 = 0x91
  // in eight bits, 0xFF becomes 0x1FF in nine, and 260 becomes 4 in seven. 286 and 287 can be
  // written too, though they stand for no length.
  if (sym < 144) {
    b.code(0x30 + sym, 8);
  } else if (sym < 256) {
    b.code(0x190 + sym - 144, 9);
  } else if (sym < 280) {
    b.code(sym - 256, 7);
  } else {
    b.code(0xC0 + sym - 280, 8);
  }
}
void fixed_header(Bits& b, bool final_block = true) {
  b.put(final_block ? 1 : 0, 1);
  b.put(1, 2);
}

// The truncation and malformed-stream tests expect this text in front of the specific reason, byte
// for byte, so rewording the decoder's messages means changing it here as well.
const std::string kCorrupt = "Sıkıştırılmış veri bozuk: ";

// --- CRC-32 ------------------------------------------------------------------

uint32_t crc_bitwise(std::span<const uint8_t> d) {
  uint32_t c = 0xFFFFFFFFu;
  for (uint8_t byte : d) {
    c ^= byte;
    for (int k = 0; k < 8; ++k) {
      // 0u - (c & 1) is all ones when the low bit is set and 0 otherwise, so the polynomial is
      // mixed in without a branch.
      c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
    }
  }
  return ~c;
}

TEST(Crc32, KnownValues) {
  struct Case {
    std::string_view text;
    uint32_t crc;
  };
  // Fixed values tie base::crc32 to the standard checksum independently of crc_bitwise. The empty
  // text gives 0 because the inversions at start and end cancel out.
  const Case cases[] = {
      {"", 0},
      {"a", 0xE8B7BE43u},
      {"abc", 0x352441C2u},
      {"123456789", 0xCBF43926u},
      {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
  };
  for (const Case& c : cases) {
    const Bytes b = bytes_of(c.text);
    EXPECT_EQ(base::crc32(b), c.crc) << c.text;
  }
}

TEST(Crc32, MatchesBitwiseAtEveryLengthAndRunningSplit) {
  Rng rng{7};
  Bytes data(300);
  for (auto& x : data) {
    x = static_cast<uint8_t>(rng.next());
  }
  // Nine starting offsets cover each alignment within eight bytes, and the short lengths cover the
  // leftovers before and after whole words, where code that takes several bytes at a time tends to
  // slip.
  for (std::size_t off = 0; off < 9; ++off) {
    for (std::size_t len = 0; off + len <= 100; ++len) {
      const std::span<const uint8_t> s(data.data() + off, len);
      ASSERT_EQ(base::crc32(s), crc_bitwise(s)) << off << " " << len;
    }
  }
  const uint32_t whole = base::crc32(data);
  for (std::size_t split = 0; split <= data.size(); split += 7) {
    const std::span<const uint8_t> all(data);
    // The checksum of the first part is handed in as the running value for the rest. At split 0
    // that is the checksum of no data, 0, which must act as a fresh start.
    EXPECT_EQ(base::crc32(all.subspan(split), base::crc32(all.first(split))), whole) << split;
  }
}

// --- inflate: well-formed streams ----------------------------------------------

struct GoodCase {
  const char* name;
  // Must end in the byte that holds the last bit of the final block. The test demands that the
  // whole stream is consumed and that each shorter prefix fails, so a spare byte at the end would
  // break both.
  Bytes stream;
  Bytes expected;
};

std::vector<GoodCase> good_cases() {
  std::vector<GoodCase> cases;
  {
    // 0x01 is the final flag with block type 0 and padding. The length 5 follows low byte first,
    // then its complement 0xFFFA.
    Bytes s = {0x01, 0x05, 0x00, 0xFA, 0xFF, 'h', 'e', 'l', 'l', 'o'};
    cases.push_back({"stored", s, bytes_of("hello")});
  }
  {
    // Empty non-final stored block, then a final one.
    Bytes s = {0x00, 0x00, 0x00, 0xFF, 0xFF, 0x01, 0x02, 0x00, 0xFD, 0xFF, 'o', 'k'};
    cases.push_back({"two stored blocks", s, bytes_of("ok")});
  }
  {
    Bits b;
    // Three header bits and the seven zero bits of symbol 256 make ten, so the stream takes two
    // bytes: 0x03, 0x00.
    fixed_header(b);
    fixed_symbol(b, 256);
    cases.push_back({"fixed empty", b.finish(), {}});
  }
  {
    // "abc" then length 6 (code 260) at distance 3 (code 2).
    Bits b;
    fixed_header(b);
    for (char c : std::string("abc")) {
      fixed_symbol(b, static_cast<uint8_t>(c));
    }
    fixed_symbol(b, 260);
    // The match is longer than its distance, so the second half of the copy reads bytes the first
    // half has just written. Distance codes are Huffman codes and go through code(), not put().
    b.code(2, 5);
    fixed_symbol(b, 256);
    cases.push_back({"fixed overlapping match", b.finish(), bytes_of("abcabcabc")});
  }
  {
    // Byte 0xFF (a 9-bit code), then 258 copies of it (code 285, distance 1),
    // then length 10+1 (code 265, one extra bit) at distance 5..6 (code 4).
    Bits b;
    fixed_header(b);
    fixed_symbol(b, 0xFF);
    fixed_symbol(b, 285);
    b.code(0, 5);
    fixed_symbol(b, 265);
    // Code 265 covers lengths 11 and 12, and the extra bit 1 selects 12: hence 259 + 12 bytes,
    // where 259 is the literal plus 258 copies. The extra bit after the distance code likewise
    // selects 6 out of 5 and 6.
    b.put(1, 1);
    b.code(4, 5);
    b.put(1, 1);
    fixed_symbol(b, 256);
    cases.push_back({"fixed long run and extra bits", b.finish(), Bytes(259 + 12, 0xFF)});
  }
  {
    // A fixed block that is not final, then a stored one at a byte boundary.
    Bits b;
    fixed_header(b, false);
    fixed_symbol(b, 'x');
    fixed_symbol(b, 256);
    // Header of the stored block, final and of type 0. It starts in mid-byte, right after the 18
    // bits of the first block; finish() then pads up to the length field.
    b.put(1, 1);
    b.put(0, 2);
    Bytes s = b.finish();
    for (uint8_t x : Bytes{0x01, 0x00, 0xFE, 0xFF, 'y'}) {
      s.push_back(x);
    }
    cases.push_back({"fixed then stored", s, bytes_of("xy")});
  }
  {
    // Dynamic: 'a' and end of block 2 bits, length code 257 one bit; a single
    // one-bit distance code, which is incomplete but allowed.
    std::vector<uint8_t> lit(258, 0);
    // 1/4 + 1/4 + 1/2 fills the code exactly. The canonical codes are 0 for 257, 10 for 'a' and 11
    // for 256.
    lit['a'] = 2;
    lit[256] = 2;
    lit[257] = 1;
    const std::vector<uint8_t> dist = {1};
    Bits b;
    put_plain_dynamic_header(b, lit, dist);
    const auto lc = canonical(lit);
    b.code(lc['a'], 2);
    // Symbol 257 is length 3 and distance code 0 is distance 1, so the one 'a' grows to four.
    b.code(lc[257], 1);
    b.code(0, 1);
    b.code(lc[256], 2);
    cases.push_back({"dynamic single distance code", b.finish(), bytes_of("aaaa")});
  }
  {
    // Dynamic with only the end-of-block code (one bit) and no distances.
    std::vector<uint8_t> lit(257, 0);
    lit[256] = 1;
    Bits b;
    // The header cannot announce fewer than one distance length, so "no distances" is a single
    // length of 0.
    put_plain_dynamic_header(b, lit, {0});
    b.code(0, 1);
    cases.push_back({"dynamic only end of block", b.finish(), {}});
  }
  {
    // Dynamic with codes of every length up to 15 bits (so sub-tables):
    // 'A'..'N' get 1..14 bits, 'O' and the end of block 15.
    std::vector<uint8_t> lit(257, 0);
    for (unsigned i = 0; i < 14; ++i) {
      lit['A' + i] = static_cast<uint8_t>(i + 1);
    }
    // Two codes of 15 bits close the set: 1/2 + 1/4 + ... + 1/2^14 + 2/2^15 = 1. With one of them
    // missing the code would be incomplete.
    lit['A' + 14] = 15;
    lit[256] = 15;
    const std::array<uint8_t, 19> cl = kPlainCl;
    std::vector<ClOp> ops;
    for (unsigned s = 0; s < 257; ++s) {
      ops.push_back({lit[s]});
    }
    ops.push_back({0}); // one distance length
    Bits b;
    put_dynamic_header(b, true, 257, 1, cl, ops);
    const auto lc = canonical(lit);
    // Runs through all the lengths upwards and downwards, then jumps between the longest code and
    // the one-bit code.
    std::string text = "ABCDEFGHIJKLMNOONMLKJIHGFEDCBAOAOA";
    for (char c : text) {
      b.code(lc[static_cast<uint8_t>(c)], lit[static_cast<uint8_t>(c)]);
    }
    b.code(lc[256], 15);
    cases.push_back({"dynamic fifteen-bit codes", b.finish(), bytes_of(text)});
  }
  {
    // Dynamic whose lengths use the repeat codes 17 and 18 for zeros, and
    // 16 for a run reaching from the literal lengths into the distances.
    std::array<uint8_t, 19> cl{};
    for (unsigned sym : {0u, 2u, 3u, 16u, 17u, 18u}) {
      cl[sym] = 3;
    }
    cl[1] = 2; // 1/4 + 6/8: complete
    std::vector<ClOp> ops;
    // Writes n zeros with the longest repeats first: 18 for 11 to 138, 17 for 3 to 10, single
    // zeros for the rest. 157 zeros become 138 + 19, that is {18, 127} and {18, 8}.
    auto zeros = [&](unsigned n) {
      while (n >= 11) {
        const unsigned k = std::min(n, 138u);
        ops.push_back({18, k - 11});
        n -= k;
      }
      if (n >= 3) {
        ops.push_back({17, n - 3});
        n = 0;
      }
      while (n-- > 0) {
        ops.push_back({0});
      }
    };
    // The 97 zeros before 'a' are split as 92 + 5 so that code 17 is used; in one piece they would
    // all go to code 18.
    zeros('a' - 5);
    zeros(5);           // a 17
    ops.push_back({2}); // 'a'
    ops.push_back({2}); // 'b'
    zeros(256 - 'c');
    ops.push_back({2});     // 256
    ops.push_back({16, 2}); // five more 2s: 257 and distances 0..3
    // Repeats by hand what ops describes, since the codes for the block's data are worked out from
    // it. The two must be changed together.
    std::vector<uint8_t> lit(258, 0);
    lit['a'] = 2;
    lit['b'] = 2;
    lit[256] = 2;
    lit[257] = 2;
    Bits b;
    put_dynamic_header(b, true, 258, 4, cl, ops);
    const auto lc = canonical(lit);
    b.code(lc['a'], 2);
    b.code(lc['b'], 2);
    b.code(lc[257], 2); // length 3
    // The four two-bit distance codes are 0 to 3, so 1 is distance 2. Three bytes copied from
    // there turn "ab" into "ababa".
    b.code(1, 2);       // distance 2
    b.code(lc[256], 2);
    cases.push_back({"dynamic repeat codes", b.finish(), bytes_of("ababa")});
  }
  return cases;
}

TEST(Inflate, DecodesHandBuiltStreams) {
  for (const GoodCase& c : good_cases()) {
    auto r = base::inflate_raw(c.stream, 1 << 20);
    ASSERT_TRUE(r.has_value()) << c.name << ": " << r.error().message;
    EXPECT_EQ(r->data, c.expected) << c.name;
    EXPECT_EQ(r->consumed, c.stream.size()) << c.name;

    // Bytes after the final block are not part of the stream.
    Bytes tail = c.stream;
    // The extra bytes let a decoder read ahead of the end; it must still report only the stream's
    // own bytes as consumed.
    for (uint8_t x : {0xDE, 0xAD, 0xBE, 0xEF, 0, 0, 0, 0, 0, 0, 0, 0}) {
      tail.push_back(x);
    }
    auto t = base::inflate_raw(tail, 1 << 20);
    ASSERT_TRUE(t.has_value()) << c.name;
    EXPECT_EQ(t->data, c.expected) << c.name;
    EXPECT_EQ(t->consumed, c.stream.size()) << c.name;

    // Every proper prefix is truncated.
    for (std::size_t n = 0; n < c.stream.size(); ++n) {
      auto p = base::inflate_raw(std::span<const uint8_t>(c.stream).first(n), 1 << 20);
      ASSERT_FALSE(p.has_value()) << c.name << " prefix " << n;
      EXPECT_EQ(p.error().message, kCorrupt + "veri beklenenden önce bitiyor.")
          << c.name << " prefix " << n;
    }
  }
}

// --- inflate: malformed streams ------------------------------------------------

struct BadCase {
  const char* name;
  Bytes stream;
  // A piece of the reason that follows kCorrupt. It tells apart streams that are refused at
  // different checks.
  const char* message_part;
};

std::vector<BadCase> bad_cases() {
  std::vector<BadCase> cases;
  cases.push_back({"block type 3", {0x07, 0x00}, "geçersiz blok türü"});
  cases.push_back(
      {"block type 3 after a block", {0x00, 0x00, 0x00, 0xFF, 0xFF, 0x07}, "blok türü"});
  // The complement of 5 is 0xFFFA; 0xFEFA differs from it in one bit.
  cases.push_back({"stored length check",
                   {0x01, 0x05, 0x00, 0xFA, 0xFE, 'h', 'e', 'l', 'l', 'o'},
                   "uzunluğu tutarsız"});
  {
    Bits b;
    b.put(1, 1);
    b.put(2, 2);
    b.put(30, 5); // 287 literal/length codes
    b.put(0, 5);
    b.put(0, 4);
    // Spare zero bits, here and in most cases below, so that the decoder reaches the intended
    // fault and does not report the data as ending early.
    b.put(0, 32);
    cases.push_back({"287 literal/length codes", b.finish(), "çok büyük"});
  }
  {
    Bits b;
    b.put(1, 1);
    b.put(2, 2);
    // 29 + 257 = 286 is the highest count allowed, which leaves the distance count as the only
    // fault.
    b.put(29, 5);
    b.put(30, 5); // 31 distance codes
    b.put(0, 4);
    b.put(0, 32);
    cases.push_back({"31 distance codes", b.finish(), "çok büyük"});
  }
  {
    std::array<uint8_t, 19> cl{};
    cl.fill(1); // over-subscribed
    Bits b;
    // No sequence is given: the code-length code has to be refused before a single length is read
    // with it.
    put_dynamic_header(b, true, 257, 1, cl, {});
    b.put(0, 32);
    cases.push_back(
        {"over-subscribed code-length code", b.finish(), "uzunluklarının kodu geçersiz"});
  }
  {
    std::array<uint8_t, 19> cl{};
    cl[0] = 1; // a lone one-bit code: incomplete, refused for this code
    Bits b;
    put_dynamic_header(b, true, 257, 1, cl, {});
    b.put(0, 32);
    cases.push_back({"incomplete code-length code", b.finish(), "uzunluklarının kodu geçersiz"});
  }
  {
    std::array<uint8_t, 19> cl{};
    Bits b;
    put_dynamic_header(b, true, 257, 1, cl, {});
    b.put(0, 32);
    cases.push_back({"empty code-length code", b.finish(), "uzunluklarının kodu geçersiz"});
  }
  {
    std::vector<uint8_t> lit(257, 0);
    // Three one-bit codes where only two fit. Symbol 256 is among them, so a missing end of block
    // cannot be the reason for the refusal.
    lit[0] = 1;
    lit[1] = 1;
    lit[256] = 1;
    Bits b;
    put_plain_dynamic_header(b, lit, {1});
    b.put(0, 32);
    cases.push_back({"over-subscribed literal code", b.finish(), "harf/uzunluk kod uzunlukları"});
  }
  {
    std::vector<uint8_t> lit(257, 0);
    // Two two-bit codes fill only half of the code space.
    lit[0] = 2;
    lit[256] = 2;
    Bits b;
    put_plain_dynamic_header(b, lit, {1});
    b.put(0, 32);
    cases.push_back({"incomplete literal code", b.finish(), "harf/uzunluk kod uzunlukları"});
  }
  {
    std::vector<uint8_t> lit(257, 0);
    // The literal code is complete here, so the fault lies in the distances: two two-bit codes
    // fill half the space. Only a lone one-bit distance code may be incomplete, as the good cases
    // show.
    lit[0] = 1;
    lit[256] = 1;
    Bits b;
    put_plain_dynamic_header(b, lit, {2, 2});
    b.put(0, 32);
    cases.push_back({"incomplete distance code", b.finish(), "uzaklık kod uzunlukları"});
  }
  {
    std::vector<uint8_t> lit(257, 0);
    // A complete code, but symbol 256 has length 0, so the block could never end.
    lit[0] = 1;
    lit[1] = 1;
    Bits b;
    put_plain_dynamic_header(b, lit, {1});
    b.put(0, 32);
    cases.push_back({"no end-of-block code", b.finish(), "blok sonu kodu eksik"});
  }
  {
    Bits b;
    std::array<uint8_t, 19> cl{};
    // Symbols 0 and 16 with one bit each form a valid code-length code; the fault is that the very
    // first step asks to repeat a previous length.
    cl[16] = 1;
    cl[0] = 1;
    put_dynamic_header(b, true, 257, 1, cl, {{16, 0}});
    b.put(0, 32);
    cases.push_back({"repeat with nothing before", b.finish(), "önceki uzunluk olmadan"});
  }
  {
    Bits b;
    std::array<uint8_t, 19> cl{};
    cl[18] = 1;
    cl[1] = 1;
    // 257 + 1 lengths: 138 + 138 zeros run past the end.
    put_dynamic_header(b, true, 257, 1, cl, {{18, 127}, {18, 127}});
    b.put(0, 32);
    cases.push_back({"repeat past the end", b.finish(), "sonunu aşıyor"});
  }
  {
    std::vector<uint8_t> lit(258, 0);
    lit['a'] = 1;
    lit[256] = 2;
    lit[257] = 2;
    Bits b;
    // A header without distance codes is valid in itself. The error may come only when symbol 257
    // in the data calls for a distance.
    put_plain_dynamic_header(b, lit, {0});
    const auto lc = canonical(lit);
    b.code(lc['a'], 1);
    b.code(lc[257], 2);
    b.put(0, 32);
    cases.push_back({"length without distance codes", b.finish(), "geçersiz uzaklık kodu"});
  }
  {
    std::vector<uint8_t> lit(258, 0);
    lit['a'] = 2;
    lit[256] = 2;
    lit[257] = 1;
    const auto lc = canonical(lit);
    // The lone distance code is 0; send 1 after the length code.
    Bits c;
    put_plain_dynamic_header(c, lit, {1});
    c.code(lc['a'], 2);
    c.code(lc[257], 1);
    c.code(1, 1);
    c.put(0, 32);
    cases.push_back({"unused half of a lone distance code", c.finish(), "geçersiz uzaklık kodu"});
  }
  // These two have bit patterns in the fixed code, 0xC6 and 0xC7, but no length belongs to them.
  for (unsigned sym : {286u, 287u}) {
    Bits b;
    fixed_header(b);
    fixed_symbol(b, 'a');
    fixed_symbol(b, sym);
    b.put(0, 32);
    cases.push_back({sym == 286 ? "fixed code 286" : "fixed code 287", b.finish(),
                     "geçersiz harf/uzunluk kodu"});
  }
  // Five bits give 32 distance codes, of which only 0 to 29 have a meaning.
  for (unsigned d : {30u, 31u}) {
    Bits b;
    fixed_header(b);
    fixed_symbol(b, 'a');
    fixed_symbol(b, 257);
    b.code(d, 5);
    b.put(0, 32);
    cases.push_back(
        {d == 30 ? "fixed distance 30" : "fixed distance 31", b.finish(), "geçersiz uzaklık kodu"});
  }
  {
    Bits b;
    fixed_header(b);
    fixed_symbol(b, 257);
    b.code(0, 5); // distance 1 with no output yet
    b.put(0, 32);
    cases.push_back({"distance before the start", b.finish(), "başından geriye"});
  }
  {
    Bits b;
    fixed_header(b);
    fixed_symbol(b, 'a');
    fixed_symbol(b, 'b');
    fixed_symbol(b, 257);
    b.code(2, 5); // distance 3 after two bytes
    b.put(0, 32);
    cases.push_back({"distance one past the start", b.finish(), "başından geriye"});
  }
  {
    // Long enough for the fast loop: 40 literals, then distance 16385+ (code
    // 28) in a stream of 40 bytes of output.
    Bits b;
    fixed_header(b);
    for (int i = 0; i < 40; ++i) {
      fixed_symbol(b, 'a' + i % 26);
    }
    fixed_symbol(b, 257);
    b.code(28, 5);
    // Thirteen zero extra bits give the smallest distance of code 28, 16385, far more than the 40
    // bytes written so far.
    b.put(0, 13);
    // Keeps plenty of input after the bad distance, so the decoder does not leave its fast loop
    // because the data is about to end.
    for (int i = 0; i < 40; ++i) {
      fixed_symbol(b, 'a');
    }
    fixed_symbol(b, 256);
    cases.push_back({"far distance in the fast loop", b.finish(), "başından geriye"});
  }
  return cases;
}

TEST(Inflate, RejectsMalformedStreams) {
  for (const BadCase& c : bad_cases()) {
    auto r = base::inflate_raw(c.stream, 1 << 20);
    ASSERT_FALSE(r.has_value()) << c.name;
    // The prefix and the reason are both checked, so a stream refused for some other fault does
    // not pass.
    EXPECT_EQ(r.error().message.rfind(kCorrupt, 0), 0u) << c.name << ": " << r.error().message;
    EXPECT_NE(r.error().message.find(c.message_part), std::string::npos)
        << c.name << ": " << r.error().message;
  }
}

TEST(Inflate, RejectsEmptyInput) {
  auto r = base::inflate_raw({}, 100);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message, kCorrupt + "veri beklenenden önce bitiyor.");
}

// --- round trips -----------------------------------------------------------------

// Text-like data: words from a small vocabulary with Turkish letters.
Bytes make_text(std::size_t size, uint64_t seed) {
  static const char* words[] = {"mahkeme", "karar", "dava",    "taraf", "ğüşiöç", "İSTANBUL",
                                "madde",   "hüküm", "gerekçe", "ve",    "ile",    "\n",
                                "tarih",   "2024",  "sayılı",  "kanun", ",",      "."};
  Rng rng{seed};
  Bytes out;
  while (out.size() < size) {
    const char* w = words[rng.next() % (sizeof words / sizeof *words)];
    out.insert(out.end(), w, w + std::char_traits<char>::length(w));
    out.push_back(' ');
  }
  // The loop stops at or past size, so the text is cut to measure, possibly inside a word or a
  // multi-byte letter. The codec sees only bytes.
  out.resize(size);
  return out;
}

// Data with next to nothing to gain from matches or short codes, where only stored blocks keep the
// output within the size bound of the round-trip test.
Bytes make_random(std::size_t size, uint64_t seed) {
  Rng rng{seed};
  Bytes out(size);
  for (auto& x : out) {
    x = static_cast<uint8_t>(rng.next() >> 7);
  }
  return out;
}

// Binary records: counters, small integers and runs, like tables in files.
Bytes make_binary(std::size_t size, uint64_t seed) {
  Rng rng{seed};
  Bytes out;
  uint32_t counter = 0;
  while (out.size() < size) {
    counter += 1 + rng.next() % 3;
    for (int i = 0; i < 4; ++i) {
      // Written low byte first by shifting, so the layout does not depend on the machine's byte
      // order.
      out.push_back(static_cast<uint8_t>(counter >> (8 * i)));
    }
    out.push_back(static_cast<uint8_t>(rng.next() % 5));
    if (rng.next() % 16 == 0) {
      out.insert(out.end(), rng.next() % 300, static_cast<uint8_t>(rng.next()));
    }
  }
  out.resize(size);
  return out;
}

// Byte frequencies in Fibonacci proportions: an unlimited Huffman code for
// them would need codes far longer than 15 bits.
Bytes make_fibonacci(std::size_t symbols) {
  Bytes out;
  uint64_t a = 1, b = 1;
  for (std::size_t s = 0; s < symbols; ++s) {
    // The counts run 1, 1, 2, 3, 5 and so on. Multiplying by the odd number 7 keeps the byte
    // values distinct for up to 256 symbols. The 24 used below add up to 121392 bytes.
    out.insert(out.end(), static_cast<std::size_t>(a), static_cast<uint8_t>(s * 7 + 1));
    const uint64_t c = a + b;
    a = b;
    b = c;
  }
  // Shuffle so that matches do not hide the skew.
  Rng rng{99};
  // Swaps each place, from the last down, with a random one at or before it; empty and one-byte
  // data skip the loop.
  for (std::size_t i = out.size(); i > 1; --i) {
    std::swap(out[i - 1], out[rng.next() % i]);
  }
  return out;
}

struct Input {
  std::string name;
  Bytes data;
};

std::vector<Input> inputs() {
  std::vector<Input> v;
  v.push_back({"empty", {}});
  v.push_back({"one byte", {0x42}});
  v.push_back({"hello", bytes_of("hello, hello, hello world")});
  v.push_back({"text 5 KB", make_text(5000, 1)});
  v.push_back({"text 100 KB", make_text(100000, 2)});
  v.push_back({"binary 100 KB", make_binary(100000, 3)});
  v.push_back({"random 100 KB", make_random(100000, 4)});
  v.push_back({"zeros 300 KB", Bytes(300000, 0)});
  {
    Bytes p;
    for (int i = 0; i < 100000; ++i) {
      p.push_back("abc"[i % 3]);
    }
    v.push_back({"period 3", p});
  }
  v.push_back({"fibonacci", make_fibonacci(24)});
  {
    // Three kinds of data in a row, so the encoder has to change its codes or block kind in
    // mid-stream.
    Bytes mixed = make_text(1 << 20, 5);
    Bytes r = make_random(700000, 6);
    Bytes b = make_binary(500000, 7);
    mixed.insert(mixed.end(), r.begin(), r.end());
    mixed.insert(mixed.end(), b.begin(), b.end());
    v.push_back({"mixed 2.2 MB", mixed});
  }
  return v;
}

TEST(Deflate, RoundTripsAtEveryLevel) {
  for (const Input& in : inputs()) {
    for (int level = 0; level <= 9; ++level) {
      const Bytes packed = base::deflate_raw(in.data, level);
      // The cap is exactly the size of the data, so filling it to the last byte must be allowed,
      // and for empty input a cap of 0 must work.
      auto r = base::inflate_raw(packed, in.data.size(), in.data.size());
      ASSERT_TRUE(r.has_value()) << in.name << " level " << level << ": " << r.error().message;
      // Compared inside ASSERT_TRUE so that a failure does not print whole buffers.
      ASSERT_TRUE(r->data == in.data) << in.name << " level " << level;
      EXPECT_EQ(r->consumed, packed.size()) << in.name << " level " << level;
      // No block is written longer than stored, which adds five bytes per
      // block (a block holds at least 16383 bytes unless it is the last).
      EXPECT_LE(packed.size(), in.data.size() + 5 * (in.data.size() / 16383 + 1) + 1)
          << in.name << " level " << level;
    }
  }
}

TEST(Deflate, CompressesWhatRepeats) {
  const Bytes zeros(300000, 0);
  EXPECT_LT(base::deflate_raw(zeros, 1).size(), 2000u);
  // 300000 zeros need about 1163 matches of 258 bytes. With fixed codes each takes 13 bits, about
  // 1890 bytes in all, so this limit can be met only with a dynamic code, while the one for level
  // 1 leaves room for fixed codes.
  EXPECT_LT(base::deflate_raw(zeros, 9).size(), 1000u);
  const Bytes text = make_text(100000, 2);
  const std::size_t l1 = base::deflate_raw(text, 1).size();
  const std::size_t l6 = base::deflate_raw(text, 6).size();
  const std::size_t l9 = base::deflate_raw(text, 9).size();
  EXPECT_LT(l1, text.size() / 2);
  EXPECT_LE(l6, l1);
  // A longer search does not guarantee a smaller result, so level 9 may come out up to one percent
  // larger than level 6.
  EXPECT_LE(l9, l6 + l6 / 100);
}

TEST(Deflate, IsDeterministicAndClampsLevels) {
  const Bytes text = make_text(50000, 9);
  EXPECT_EQ(base::deflate_raw(text, 6), base::deflate_raw(text, 6));
  EXPECT_EQ(base::deflate_raw(text), base::deflate_raw(text, 6));
  EXPECT_EQ(base::deflate_raw(text, -3), base::deflate_raw(text, 0));
  EXPECT_EQ(base::deflate_raw(text, 42), base::deflate_raw(text, 9));
  // Level 0 stores in blocks of 65535 bytes: one final empty block for no data.
  EXPECT_EQ(base::deflate_raw({}, 0), (Bytes{0x01, 0x00, 0x00, 0xFF, 0xFF}));
  // 50000 bytes fit in one stored block, whose overhead is one byte for the header bits and
  // padding and four for the length and its complement.
  EXPECT_EQ(base::deflate_raw(text, 0).size(), text.size() + 5);
}

// --- the output cap and size hints --------------------------------------------------

TEST(Inflate, EnforcesOutputCap) {
  struct Case {
    const char* name;
    Bytes data;
    int level;
  };
  const Case cases[] = {
      {"stored", make_text(3000, 1), 0},
      {"fixed", bytes_of("abcabcabcabcabcabcabcabcabc"), 6},
      {"dynamic", make_text(70000, 1), 6},
      {"long matches", Bytes(100000, 'z'), 9},
  };
  for (const Case& c : cases) {
    const Bytes packed = base::deflate_raw(c.data, c.level);
    const std::size_t n = c.data.size();
    // A cap equal to the size is enough. SIZE_MAX would expose a bound computed by adding to the
    // cap, since the sum would wrap.
    for (std::size_t cap : {n, n + 1, std::size_t{SIZE_MAX}}) {
      auto r = base::inflate_raw(packed, cap);
      ASSERT_TRUE(r.has_value()) << c.name << " cap " << cap;
      EXPECT_TRUE(r->data == c.data) << c.name;
    }
    for (std::size_t cap : {n - 1, n / 2, std::size_t{0}}) {
      // The hint names the real size, above the cap, and must not raise it. None of the inputs is
      // empty, so n - 1 does not wrap.
      auto r = base::inflate_raw(packed, cap, n);
      ASSERT_FALSE(r.has_value()) << c.name << " cap " << cap;
      EXPECT_NE(r.error().message.find("izin verilen"), std::string::npos) << r.error().message;
      EXPECT_NE(r.error().message.find(std::to_string(cap)), std::string::npos);
    }
  }
}

TEST(Inflate, SizeHintOnlyReserves) {
  const Bytes data = make_text(20000, 3);
  const Bytes packed = base::deflate_raw(data);
  // A hint far too small, far too large (from a lying header), or zero.
  for (std::size_t hint : {std::size_t{0}, std::size_t{1}, std::size_t{19999},
                           std::size_t{SIZE_MAX}, std::size_t{1} << 31}) {
    // With a cap of SIZE_MAX nothing but the decoder itself limits what a huge hint reserves;
    // taking SIZE_MAX at its word would make the allocation fail.
    auto r = base::inflate_raw(packed, SIZE_MAX, hint);
    ASSERT_TRUE(r.has_value()) << hint;
    EXPECT_TRUE(r->data == data) << hint;
  }
}

// --- damaged streams -----------------------------------------------------------------

TEST(Inflate, SurvivesBitFlipsAndTruncation) {
  std::vector<Bytes> streams;
  const Bytes text = make_text(6000, 11);
  for (int level : {0, 1, 6, 9}) {
    streams.push_back(base::deflate_raw(text, level));
  }
  streams.push_back(base::deflate_raw(make_binary(3000, 12), 6));
  streams.push_back(base::deflate_raw(bytes_of("abracadabra abracadabra"), 6)); // fixed code
  // Well above the real sizes of 6000 bytes and less, but damage can turn a literal into a long
  // match, so the cap still has to hold.
  constexpr std::size_t kCap = 1 << 16;
  Rng rng{2024};
  for (const Bytes& s : streams) {
    for (int trial = 0; trial < 1500; ++trial) {
      Bytes damaged = s;
      const unsigned flips = 1 + rng.next() % 3;
      for (unsigned f = 0; f < flips; ++f) {
        // Mostly the header, where the code tables are.
        const std::size_t limit = (trial % 2 == 0) ? std::min<std::size_t>(s.size(), 80) : s.size();
        // Even trials hit only the first 80 bytes, odd ones the whole stream. The same bit may be
        // drawn twice, which undoes the flip.
        const std::size_t bit = rng.next() % (limit * 8);
        damaged[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
      }
      if (trial % 5 == 0) {
        // Every fifth trial is also cut, to any length from 0 up to the full size.
        damaged.resize(rng.next() % (damaged.size() + 1));
      }
      auto r = base::inflate_raw(damaged, kCap);
      // Either outcome is right: raw DEFLATE carries no checksum, so a flipped literal can still
      // decode. Only the bounds, or a non-empty message, can be demanded.
      if (r) {
        EXPECT_LE(r->data.size(), kCap);
        EXPECT_LE(r->consumed, damaged.size());
      } else {
        EXPECT_FALSE(r.error().message.empty());
      }
    }
  }
  // Noise, including noise that starts like each block kind.
  for (int trial = 0; trial < 3000; ++trial) {
    Bytes noise = make_random(1 + rng.next() % 400, rng.next());
    // Bits 1 and 2 are replaced by block type 0, 1 or 2 in turn; type 3 would be refused at once.
    // The final flag stays random: 0xFF with type 1 becomes 0xFB. The length is at least 1, so
    // there is a first byte.
    noise[0] = static_cast<uint8_t>((noise[0] & ~6u) | ((trial % 3) << 1));
    auto r = base::inflate_raw(noise, kCap);
    if (r) {
      EXPECT_LE(r->data.size(), kCap);
    }
  }
}

} // namespace
