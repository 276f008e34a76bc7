// Decoder of raw DEFLATE streams (zip entries, images): stored, fixed and
// dynamic Huffman blocks. Input comes from strangers, so every code table is
// checked as strictly as zlib checks it, and output is capped by the caller.
// Decoding is table driven: a root table indexed by the next bits of a
// 64-bit bit buffer, with sub-tables for the few longer codes.
#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <utility>

#include "base/byte_reader.h"
#include "base/deflate.h"
#include "base/deflate_tables.h"

namespace base {
namespace {

using namespace deflate_internal;

constexpr unsigned kLitRootBits = 11;
constexpr unsigned kDistRootBits = 8;
constexpr unsigned kCodeLenRootBits = 7; // code-length codes are at most 7 bits long
// Room past the logical end of the output, so that a match copy may write
// whole 8-byte words and overshoot its end.
constexpr std::size_t kSlack = 48;
// No DEFLATE stream expands one input byte into more than this many output
// bytes (a 258-byte match in two bits), which bounds what a size hint may
// reserve.
constexpr std::size_t kMaxExpansion = 1032;

// A table entry, 32 bits:
//   bits 0..7    bits to consume: the code's and, for a length or distance,
//                its extra bits after it, so that one shift takes both (in a
//                sub-table: beyond the root bits; in a sub-table link: the
//                root bits). At most 28, so bits 6 and 7 are always clear.
//   bits 8..11   the code's own bits (the extra value sits above them in
//                the consumed bits), or the index bits of the linked
//                sub-table
//   bits 12..15  kind flags below (none: a length or distance base)
//   bits 16..31  literal byte, base value, code-length symbol, or the
//                sub-table's offset in the table
constexpr uint32_t kLiteralFlag = 1u << 12;
constexpr uint32_t kSubtableFlag = 1u << 13;
constexpr uint32_t kEndFlag = 1u << 14;
constexpr uint32_t kInvalidFlag = 1u << 15;
constexpr uint32_t kInvalidEntry = kInvalidFlag;

// Masking with 63 rather than 255 lets a shift take the entry itself as its
// count (x86 shifts mask their count the same way).
constexpr unsigned entry_bits(uint32_t e) {
  return e & 63;
}
constexpr unsigned entry_code_bits(uint32_t e) {
  return (e >> 8) & 0xF;
}
constexpr uint32_t entry_value(uint32_t e) {
  return e >> 16;
}

enum class CodeKind { kLitLen, kDist, kCodeLen };

uint32_t symbol_entry(CodeKind kind, unsigned sym, unsigned bits) {
  const uint32_t code = (bits << 8) | bits; // no extra bits
  switch (kind) {
  case CodeKind::kLitLen:
    if (sym < 256) {
      return (sym << 16) | kLiteralFlag | code;
    }
    if (sym == 256) {
      return kEndFlag | code;
    }
    if (sym - 257 < kLengthBase.size()) {
      return (uint32_t{kLengthBase[sym - 257]} << 16) | (bits << 8) |
             (bits + kLengthExtra[sym - 257]);
    }
    return kInvalidFlag | code; // 286 and 287 exist only to complete the fixed code
  case CodeKind::kDist:
    if (sym < kDistBase.size()) {
      return (uint32_t{kDistBase[sym]} << 16) | (bits << 8) | (bits + kDistExtra[sym]);
    }
    return kInvalidFlag | code; // 30 and 31, likewise
  case CodeKind::kCodeLen:
    return (sym << 16) | code;
  }
  return kInvalidEntry;
}

// The base value of a length or distance entry plus its extra bits, from
// the bit buffer as it was before the entry's bits were consumed.
inline std::size_t entry_base_plus_extra(uint32_t e, uint64_t before) {
  return entry_value(e) + static_cast<std::size_t>(
                              (before & ((uint64_t{1} << entry_bits(e)) - 1)) >> entry_code_bits(e));
}

unsigned reverse_bits(unsigned code, unsigned length) {
  unsigned r = 0;
  for (unsigned i = 0; i < length; ++i) {
    r = (r << 1) | (code & 1);
    code >>= 1;
  }
  return r;
}

// Builds the decoding table of a canonical Huffman code. Refuses what zlib
// refuses: an over-subscribed set of lengths, and an incomplete one, except
// a single code of one bit for literals/lengths or distances (encoders emit
// that for a block with one distance). No lengths at all is accepted for
// distances (a block of literals only); every entry is then invalid.
bool build_table(std::span<const uint8_t> lengths, CodeKind kind, unsigned root,
                 std::vector<uint32_t>& table) {
  std::array<unsigned, kMaxCodeBits + 1> count{};
  for (uint8_t len : lengths) {
    ++count[len];
  }
  count[0] = 0;
  unsigned max_len = 0;
  int left = 1;
  for (unsigned len = 1; len <= kMaxCodeBits; ++len) {
    left = left * 2 - static_cast<int>(count[len]);
    if (left < 0) {
      return false;
    }
    if (count[len] != 0) {
      max_len = len;
    }
  }
  table.assign(std::size_t{1} << root, kInvalidEntry);
  if (max_len == 0) {
    return kind != CodeKind::kCodeLen;
  }
  if (left > 0 && (kind == CodeKind::kCodeLen || max_len != 1)) {
    return false;
  }

  // Symbols in canonical order (by length, then by value) with their codes.
  std::array<unsigned, kMaxCodeBits + 2> offset{};
  for (unsigned len = 1; len <= kMaxCodeBits; ++len) {
    offset[len + 1] = offset[len] + count[len];
  }
  std::array<uint16_t, 320> sorted{};
  for (unsigned sym = 0; sym < lengths.size(); ++sym) {
    if (lengths[sym] != 0) {
      sorted[offset[lengths[sym]]++] = static_cast<uint16_t>(sym);
    }
  }
  const unsigned total = offset[kMaxCodeBits + 1];
  std::array<uint16_t, 320> codes{};
  unsigned code = 0;
  unsigned prev_len = 0;
  for (unsigned i = 0; i < total; ++i) {
    const unsigned len = lengths[sorted[i]];
    code <<= (len - prev_len);
    prev_len = len;
    codes[i] = static_cast<uint16_t>(code++);
  }

  const unsigned root_size = 1u << root;
  unsigned sub_prefix = ~0u; // root index of the sub-table being filled
  std::size_t sub_start = 0;
  unsigned sub_bits = 0;
  for (unsigned i = 0; i < total; ++i) {
    const unsigned sym = sorted[i];
    const unsigned len = lengths[sym];
    const unsigned rev = reverse_bits(codes[i], len);
    if (len <= root) {
      const uint32_t e = symbol_entry(kind, sym, len);
      for (unsigned j = rev; j < root_size; j += 1u << len) {
        table[j] = e;
      }
      continue;
    }
    const unsigned prefix = rev & (root_size - 1);
    if (prefix != sub_prefix) {
      // Codes sharing these root bits follow one another in canonical order,
      // the longest last: it fixes the sub-table's size.
      unsigned last = i;
      const unsigned top = codes[i] >> (len - root);
      while (last + 1 < total &&
             (unsigned{codes[last + 1]} >> (unsigned{lengths[sorted[last + 1]]} - root)) == top) {
        ++last;
      }
      sub_prefix = prefix;
      sub_bits = lengths[sorted[last]] - root;
      sub_start = table.size();
      table.resize(sub_start + (std::size_t{1} << sub_bits), kInvalidEntry);
      table[prefix] =
          (static_cast<uint32_t>(sub_start) << 16) | kSubtableFlag | (sub_bits << 8) | root;
    }
    const uint32_t e = symbol_entry(kind, sym, len - root);
    for (unsigned j = rev >> root; j < (1u << sub_bits); j += 1u << (len - root)) {
      table[sub_start + j] = e;
    }
  }
  return true;
}

struct FixedTables {
  std::vector<uint32_t> lit;
  std::vector<uint32_t> dist;
};

const FixedTables& fixed_tables() {
  static const FixedTables tables = [] {
    FixedTables t;
    std::array<uint8_t, 288> lit{};
    std::fill(lit.begin(), lit.begin() + 144, 8);
    std::fill(lit.begin() + 144, lit.begin() + 256, 9);
    std::fill(lit.begin() + 256, lit.begin() + 280, 7);
    std::fill(lit.begin() + 280, lit.end(), 8);
    std::array<uint8_t, 32> dist{};
    dist.fill(5);
    build_table(lit, CodeKind::kLitLen, kLitRootBits, t.lit);
    build_table(dist, CodeKind::kDist, kDistRootBits, t.dist);
    return t;
  }();
  return tables;
}

std::unexpected<Error> corrupt(const char* what) {
  return std::unexpected(Error{std::string("Sıkıştırılmış veri bozuk: ") + what});
}
std::unexpected<Error> truncated() {
  return corrupt("veri beklenenden önce bitiyor.");
}

// Little-endian 64-bit word at `p`. The bit buffer's refill reads the input
// span this way rather than through ByteReader, for speed; every call is
// preceded by a check that eight bytes remain.
inline uint64_t load_le64(const uint8_t* p) {
  return static_cast<uint64_t>(p[0]) | static_cast<uint64_t>(p[1]) << 8 |
         static_cast<uint64_t>(p[2]) << 16 | static_cast<uint64_t>(p[3]) << 24 |
         static_cast<uint64_t>(p[4]) << 32 | static_cast<uint64_t>(p[5]) << 40 |
         static_cast<uint64_t>(p[6]) << 48 | static_cast<uint64_t>(p[7]) << 56;
}

inline uint64_t low_bits(uint64_t v, unsigned n) {
  return v & ((uint64_t{1} << n) - 1);
}

class Inflater {
public:
  Inflater(std::span<const uint8_t> input, std::size_t max_output, std::size_t size_hint)
      : in_(input), max_output_(max_output) {
    std::size_t bound = input.size() > (SIZE_MAX - 4096) / kMaxExpansion
                            ? SIZE_MAX - 4096
                            : input.size() * kMaxExpansion + 4096;
    bound = std::min(bound, max_output);
    std::size_t initial =
        size_hint != 0 ? size_hint : std::max<std::size_t>(input.size() * 4, 4096);
    initial = std::min(initial, bound);
    out_.resize(initial + kSlack);
  }

  std::expected<InflateResult, Error> run() {
    for (;;) {
      if (!need(3)) {
        return truncated();
      }
      const bool final_block = take(1) != 0;
      const unsigned type = static_cast<unsigned>(take(2));
      std::expected<void, Error> r;
      if (type == 0) {
        r = stored_block();
      } else if (type == 1) {
        const FixedTables& f = fixed_tables();
        r = huffman_block(f.lit.data(), f.dist.data());
      } else if (type == 2) {
        r = dynamic_block();
      } else {
        return corrupt("geçersiz blok türü.");
      }
      if (!r) {
        return std::unexpected(std::move(r.error()));
      }
      if (final_block) {
        break;
      }
    }
    InflateResult result;
    result.consumed = in_pos_ - bitcnt_ / 8;
    out_.resize(out_pos_);
    result.data = std::move(out_);
    return result;
  }

private:
  // --- bits -------------------------------------------------------------
  // Bits above bitcnt_ in the buffer are zero or the true next input bits
  // (a partly loaded byte), never anything else.
  void refill_fast() {
    bitbuf_ |= load_le64(in_.data() + in_pos_) << bitcnt_;
    const unsigned bytes = (63 - bitcnt_) >> 3;
    in_pos_ += bytes;
    bitcnt_ += bytes * 8;
  }
  void refill() {
    if (in_.size() - in_pos_ >= 8) {
      refill_fast();
      return;
    }
    while (bitcnt_ <= 56 && in_pos_ < in_.size()) {
      bitbuf_ |= static_cast<uint64_t>(in_[in_pos_++]) << bitcnt_;
      bitcnt_ += 8;
    }
  }
  bool need(unsigned n) {
    if (bitcnt_ < n) {
      refill();
    }
    return bitcnt_ >= n;
  }
  uint64_t take(unsigned n) {
    const uint64_t v = low_bits(bitbuf_, n);
    bitbuf_ >>= n;
    bitcnt_ -= n;
    return v;
  }

  // Decodes one symbol near the end of the input, with the extra bits of a
  // length or distance (`value`: the symbol, or the base plus the extra
  // bits); false when the stream ends inside the code or its extra bits.
  // Missing bits read as zeros in the lookup, which is harmless: an entry
  // is used only when all its bits were present.
  bool decode_careful(const uint32_t* table, unsigned root, uint32_t& entry, std::size_t& value) {
    refill();
    uint32_t e = table[low_bits(bitbuf_, root)];
    unsigned used = 0;
    if (e & kSubtableFlag) {
      used = root;
      e = table[entry_value(e) + low_bits(bitbuf_ >> root, entry_code_bits(e))];
    }
    if (used + entry_bits(e) > bitcnt_) {
      return false;
    }
    value = entry_base_plus_extra(e, bitbuf_ >> used);
    used += entry_bits(e);
    bitbuf_ >>= used;
    bitcnt_ -= used;
    entry = e;
    return true;
  }

  // --- output -----------------------------------------------------------
  std::expected<void, Error> ensure_output(std::size_t n) {
    if (n > max_output_ - out_pos_) {
      return std::unexpected(Error{"Sıkıştırılmış veri açıldığında izin verilen " +
                                   std::to_string(max_output_) + " baytı aşıyor."});
    }
    const std::size_t need = out_pos_ + n + kSlack;
    if (need > out_.size()) {
      const std::size_t limit = max_output_ > SIZE_MAX - kSlack ? SIZE_MAX : max_output_ + kSlack;
      std::size_t grown = out_.size() > limit / 2 ? limit : out_.size() * 2;
      out_.resize(std::max(need, grown));
    }
    return {};
  }
  // Where the fast loop must stop: room for a longest match plus the copy's
  // overshoot, and within the cap.
  std::size_t fast_output_end() const { return std::min(out_.size() - kSlack, max_output_); }

  // --- blocks -----------------------------------------------------------
  std::expected<void, Error> stored_block() {
    take(bitcnt_ % 8);
    in_pos_ -= bitcnt_ / 8; // hand back whole bytes already in the buffer
    bitbuf_ = 0;
    bitcnt_ = 0;
    ByteReader r(in_, in_pos_);
    const uint16_t len = r.u16le();
    const uint16_t nlen = r.u16le();
    if (!r.ok()) {
      return truncated();
    }
    if (static_cast<uint16_t>(~len) != nlen) {
      return corrupt("saklanmış bloğun uzunluğu tutarsız.");
    }
    const std::span<const uint8_t> bytes = r.bytes(len);
    if (!r.ok()) {
      return truncated();
    }
    if (auto ok = ensure_output(len); !ok) {
      return ok;
    }
    if (len != 0) {
      std::memcpy(out_.data() + out_pos_, bytes.data(), len);
    }
    out_pos_ += len;
    in_pos_ = r.offset();
    return {};
  }

  std::expected<void, Error> dynamic_block() {
    if (!need(14)) {
      return truncated();
    }
    const unsigned nlit = static_cast<unsigned>(take(5)) + 257;
    const unsigned ndist = static_cast<unsigned>(take(5)) + 1;
    const unsigned ncode = static_cast<unsigned>(take(4)) + 4;
    if (nlit > 286 || ndist > 30) {
      return corrupt("harf/uzunluk ya da uzaklık kodu sayısı çok büyük.");
    }
    std::array<uint8_t, 19> code_lens{};
    for (unsigned i = 0; i < ncode; ++i) {
      if (!need(3)) {
        return truncated();
      }
      code_lens[kCodeLenOrder[i]] = static_cast<uint8_t>(take(3));
    }
    if (!build_table(code_lens, CodeKind::kCodeLen, kCodeLenRootBits, code_table_)) {
      return corrupt("kod uzunluklarının kodu geçersiz.");
    }
    std::array<uint8_t, 286 + 30> lens{};
    const unsigned total = nlit + ndist;
    unsigned i = 0;
    while (i < total) {
      uint32_t e = 0;
      std::size_t symbol = 0;
      if (!decode_careful(code_table_.data(), kCodeLenRootBits, e, symbol)) {
        return truncated();
      }
      const auto sym = static_cast<unsigned>(symbol);
      if (sym < 16) {
        lens[i++] = static_cast<uint8_t>(sym);
        continue;
      }
      unsigned repeat = 0;
      uint8_t value = 0;
      if (sym == 16) {
        if (i == 0) {
          return corrupt("önceki uzunluk olmadan tekrar kodu.");
        }
        if (!need(2)) {
          return truncated();
        }
        repeat = 3 + static_cast<unsigned>(take(2));
        value = lens[i - 1];
      } else if (sym == 17) {
        if (!need(3)) {
          return truncated();
        }
        repeat = 3 + static_cast<unsigned>(take(3));
      } else {
        if (!need(7)) {
          return truncated();
        }
        repeat = 11 + static_cast<unsigned>(take(7));
      }
      if (repeat > total - i) {
        return corrupt("tekrar kodu uzunluk listesinin sonunu aşıyor.");
      }
      std::fill_n(lens.begin() + i, repeat, value);
      i += repeat;
    }
    if (lens[256] == 0) {
      return corrupt("blok sonu kodu eksik.");
    }
    const std::span<const uint8_t> all(lens.data(), total);
    if (!build_table(all.first(nlit), CodeKind::kLitLen, kLitRootBits, lit_table_)) {
      return corrupt("harf/uzunluk kod uzunlukları geçersiz.");
    }
    if (!build_table(all.subspan(nlit), CodeKind::kDist, kDistRootBits, dist_table_)) {
      return corrupt("uzaklık kod uzunlukları geçersiz.");
    }
    return huffman_block(lit_table_.data(), dist_table_.data());
  }

  std::expected<void, Error> huffman_block(const uint32_t* lit, const uint32_t* dist) {
    for (;;) {
      // Fast loop: enough input for a whole symbol with its distance (at
      // most 48 bits, and a refill leaves 56) and enough output room for a
      // longest match, so neither is checked per symbol.
      const std::size_t out_end = fast_output_end();
      uint8_t* const out = out_.data();
      // The decoder's state lives in locals here: stores through the byte
      // pointer `out` may alias any member, which would otherwise keep the
      // bit buffer in memory.
      const uint8_t* const in = in_.data();
      const std::size_t in_size = in_.size();
      std::size_t in_pos = in_pos_;
      std::size_t out_pos = out_pos_;
      uint64_t bitbuf = bitbuf_;
      unsigned bitcnt = bitcnt_;
      const auto save = [&] {
        in_pos_ = in_pos;
        out_pos_ = out_pos;
        bitbuf_ = bitbuf;
        bitcnt_ = bitcnt;
      };
      // Each symbol's root entry is looked up before the previous match is
      // copied, so that the lookup overlaps the copy; a lookup is valid once
      // the buffer holds kLitRootBits, as a refill leaves the low bits alone.
      if (in_size - in_pos >= 8 && out_pos + kMaxMatch <= out_end) {
        bitbuf |= load_le64(in + in_pos) << bitcnt;
        in_pos += (63 - bitcnt) >> 3;
        bitcnt |= 56;
        uint32_t e = lit[low_bits(bitbuf, kLitRootBits)];
        for (;;) {
          if (e & kLiteralFlag) {
            // Runs of literals are the common case: a root entry is at most
            // kLitRootBits long, so one refill covers three of them.
            bitbuf >>= entry_bits(e);
            bitcnt -= entry_bits(e);
            out[out_pos++] = static_cast<uint8_t>(entry_value(e));
            e = lit[low_bits(bitbuf, kLitRootBits)];
            if (e & kLiteralFlag) {
              bitbuf >>= entry_bits(e);
              bitcnt -= entry_bits(e);
              out[out_pos++] = static_cast<uint8_t>(entry_value(e));
              e = lit[low_bits(bitbuf, kLitRootBits)];
              if (e & kLiteralFlag) {
                bitbuf >>= entry_bits(e);
                bitcnt -= entry_bits(e);
                out[out_pos++] = static_cast<uint8_t>(entry_value(e));
                e = lit[low_bits(bitbuf, kLitRootBits)];
              }
            }
          } else {
            if (e & kSubtableFlag) {
              bitbuf >>= kLitRootBits;
              bitcnt -= kLitRootBits;
              e = lit[entry_value(e) + low_bits(bitbuf, entry_code_bits(e))];
            }
            const uint64_t before = bitbuf;
            bitbuf >>= entry_bits(e);
            bitcnt -= entry_bits(e);
            if (e & kLiteralFlag) {
              out[out_pos++] = static_cast<uint8_t>(entry_value(e));
              e = lit[low_bits(bitbuf, kLitRootBits)];
            } else {
              if (e & (kEndFlag | kInvalidFlag)) {
                save();
                if (e & kEndFlag) {
                  return {};
                }
                return corrupt("geçersiz harf/uzunluk kodu.");
              }
              const std::size_t length = entry_base_plus_extra(e, before);
              uint32_t d = dist[low_bits(bitbuf, kDistRootBits)];
              if (d & kSubtableFlag) {
                bitbuf >>= kDistRootBits;
                bitcnt -= kDistRootBits;
                d = dist[entry_value(d) + low_bits(bitbuf, entry_code_bits(d))];
              }
              const uint64_t dist_before = bitbuf;
              bitbuf >>= entry_bits(d);
              bitcnt -= entry_bits(d);
              if (d & kInvalidFlag) {
                save();
                return corrupt("geçersiz uzaklık kodu.");
              }
              const std::size_t distance = entry_base_plus_extra(d, dist_before);
              if (distance > out_pos) {
                save();
                return corrupt("uzaklık açılmış verinin başından geriye gidiyor.");
              }
              if (in_size - in_pos < 8) {
                copy_match(out + out_pos, distance, length);
                out_pos += length;
                break;
              }
              bitbuf |= load_le64(in + in_pos) << bitcnt;
              in_pos += (63 - bitcnt) >> 3;
              bitcnt |= 56;
              e = lit[low_bits(bitbuf, kLitRootBits)];
              copy_match(out + out_pos, distance, length);
              out_pos += length;
              // The buffer is full again: only the output bound is left to check.
              if (out_pos + kMaxMatch > out_end) {
                break;
              }
              continue;
            }
          }
          if (in_size - in_pos < 8 || out_pos + kMaxMatch > out_end) {
            break;
          }
          bitbuf |= load_le64(in + in_pos) << bitcnt;
          in_pos += (63 - bitcnt) >> 3;
          bitcnt |= 56;
        }
      }
      save();

      // Careful path: one symbol with every check, then back to the fast loop.
      uint32_t e = 0;
      std::size_t length = 0;
      if (!decode_careful(lit, kLitRootBits, e, length)) {
        return truncated();
      }
      if (e & kLiteralFlag) {
        if (auto ok = ensure_output(1); !ok) {
          return ok;
        }
        out_[out_pos_++] = static_cast<uint8_t>(entry_value(e));
        continue;
      }
      if (e & kEndFlag) {
        return {};
      }
      if (e & kInvalidFlag) {
        return corrupt("geçersiz harf/uzunluk kodu.");
      }
      uint32_t d = 0;
      std::size_t distance = 0;
      if (!decode_careful(dist, kDistRootBits, d, distance)) {
        return truncated();
      }
      if (d & kInvalidFlag) {
        return corrupt("geçersiz uzaklık kodu.");
      }
      if (distance > out_pos_) {
        return corrupt("uzaklık açılmış verinin başından geriye gidiyor.");
      }
      if (auto ok = ensure_output(length); !ok) {
        return ok;
      }
      uint8_t* dst = out_.data() + out_pos_;
      const uint8_t* src = dst - distance;
      for (std::size_t k = 0; k < length; ++k) {
        dst[k] = src[k];
      }
      out_pos_ += length;
    }
  }

  // Copies a match forward; may write up to 43 bytes past its end (a
  // period of 14 laid down, then 32 bytes, for a match of 3; the output
  // keeps kSlack spare bytes for that). The first 32 bytes are
  // copied unconditionally: most matches are shorter, and a loop whose trip
  // count varies from match to match costs a mispredicted branch each time.
  [[gnu::always_inline]] static inline void copy_match(uint8_t* dst, std::size_t distance,
                                                       std::size_t length) {
    const uint8_t* src = dst - distance;
    uint8_t* const end = dst + length;
    if (distance >= 16) {
      copy_chunks<16>(dst, src, end);
    } else if (distance >= 8) {
      copy_chunks<8>(dst, src, end);
    } else if (distance == 1) {
      uint64_t v = *src * uint64_t{0x0101010101010101};
      for (int k = 0; k < 4; ++k) {
        std::memcpy(dst + 8 * k, &v, 8);
      }
      for (dst += 32; dst < end; dst += 8) {
        std::memcpy(dst, &v, 8);
      }
    } else {
      // A short period: lay down its first repetitions byte by byte until
      // they span a multiple of the distance of at least 8 bytes, which is
      // itself a period, then copy whole words that no longer overlap.
      std::size_t period = distance;
      while (period < 8) {
        period += distance;
      }
      for (std::size_t k = 0; k < period; ++k) {
        dst[k] = src[k];
      }
      copy_chunks<8>(dst + period, dst, end);
    }
  }
  // Copy in N-byte pieces for a source at least N bytes behind the
  // destination, so that no piece reads bytes it writes.
  template <std::size_t N>
  static void copy_chunks(uint8_t* dst, const uint8_t* src, uint8_t* end) {
    for (std::size_t k = 0; k < 32; k += N) {
      std::memcpy(dst + k, src + k, N);
    }
    dst += 32;
    src += 32;
    while (dst < end) {
      std::memcpy(dst, src, N);
      dst += N;
      src += N;
    }
  }

  std::span<const uint8_t> in_;
  std::size_t in_pos_ = 0;
  uint64_t bitbuf_ = 0;
  unsigned bitcnt_ = 0;

  std::vector<uint8_t> out_;
  std::size_t out_pos_ = 0;
  std::size_t max_output_;

  std::vector<uint32_t> lit_table_;
  std::vector<uint32_t> dist_table_;
  std::vector<uint32_t> code_table_;
};

} // namespace

std::expected<InflateResult, Error> inflate_raw(std::span<const uint8_t> input,
                                                std::size_t max_output, std::size_t size_hint) {
  Inflater inflater(input, max_output, size_hint);
  return inflater.run();
}

} // namespace base
