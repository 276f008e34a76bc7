// Encoder of raw DEFLATE streams for the zip writer and PDF streams. Matches
// come from hash chains over a 32 KiB window (greedy at the fast levels, lazy
// from level 4, with zlib's per-level search limits); each block of symbols
// is then written stored, with the fixed code or with its own length-limited
// Huffman codes, whichever is shortest.
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "base/deflate.h"
#include "base/deflate_tables.h"
#include "base/numeric.h"

namespace base {
namespace {

using namespace deflate_internal;

constexpr unsigned kMinMatch = 3;
constexpr std::size_t kWindowSize = 32768;
constexpr std::size_t kWindowMask = kWindowSize - 1;
// One less than the window: a chain slot is reused by the position exactly
// one window later, so a candidate that far back could no longer be trusted.
constexpr std::size_t kMaxDistance = kWindowSize - 1;
// A three-byte match further back than this rarely pays for its distance code.
constexpr std::size_t kTooFar = 4096;
constexpr unsigned kHashBits = 15;
constexpr std::size_t kHashSize = std::size_t{1} << kHashBits;
// A block ends after this many symbols (zlib's default block size).
constexpr std::size_t kBlockSymbols = 16383;
constexpr std::size_t kMaxStoredBlock = 65535;
constexpr unsigned kMaxCodeLenBits = 7;
constexpr unsigned kLitLenSymbols = 286;
constexpr unsigned kDistSymbols = 30;
constexpr unsigned kCodeLenSymbols = 19;
constexpr unsigned kEndOfBlock = 256;
// Chain entries hold positions relative to a base that moves forward before
// they would overflow 32 bits (inputs beyond 3 GiB).
constexpr std::size_t kRebaseAt = std::size_t{3} << 30;

struct LevelConfig {
  unsigned good;  // reduce the search to a quarter once a match this long is held
  unsigned lazy;  // lazy levels: no lazy search above this; greedy: insert matches up to this
  unsigned nice;  // stop searching at a match this long
  unsigned chain; // candidates examined at most
  bool lazy_matching;
};

constexpr std::array<LevelConfig, 10> kLevels = {{
    {0, 0, 0, 0, false},
    {4, 4, 8, 4, false},
    {4, 5, 16, 8, false},
    {4, 6, 32, 32, false},
    {4, 4, 16, 16, true},
    {8, 16, 32, 32, true},
    {8, 16, 128, 128, true},
    {8, 32, 128, 256, true},
    {32, 128, 258, 1024, true},
    {32, 258, 258, 4096, true},
}};

// Length code (0..28) of each match length minus three.
constexpr std::array<uint8_t, 256> kLengthCode = [] {
  std::array<uint8_t, 256> t{};
  for (unsigned code = 0; code < 28; ++code) {
    for (unsigned k = 0; k < (1u << kLengthExtra[code]); ++k) {
      const unsigned i = kLengthBase[code] - 3 + k;
      if (i < 256) {
        t[i] = static_cast<uint8_t>(code);
      }
    }
  }
  t[255] = 28; // 258 has a code of its own
  return t;
}();

inline unsigned dist_code(unsigned distance) {
  const unsigned x = distance - 1;
  if (x < 4) {
    return x;
  }
  const unsigned nb = static_cast<unsigned>(std::bit_width(x)) - 1;
  return 2 * nb + ((x >> (nb - 1)) & 1);
}

inline uint64_t load_le64(const uint8_t* p) {
  return static_cast<uint64_t>(p[0]) | static_cast<uint64_t>(p[1]) << 8 |
         static_cast<uint64_t>(p[2]) << 16 | static_cast<uint64_t>(p[3]) << 24 |
         static_cast<uint64_t>(p[4]) << 32 | static_cast<uint64_t>(p[5]) << 40 |
         static_cast<uint64_t>(p[6]) << 48 | static_cast<uint64_t>(p[7]) << 56;
}

inline uint32_t hash3(const uint8_t* p) {
  const uint32_t v = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                     static_cast<uint32_t>(p[2]) << 16;
  return (v * 0x9E3779B1u) >> (32 - kHashBits);
}

// Bytes that `a` and `b` share at their start, at most `max_len`.
inline unsigned common_length(const uint8_t* a, const uint8_t* b, unsigned max_len) {
  unsigned len = 0;
  while (len + 8 <= max_len) {
    const uint64_t x = load_le64(a + len) ^ load_le64(b + len);
    if (x != 0) {
      return len + static_cast<unsigned>(std::countr_zero(x)) / 8;
    }
    len += 8;
  }
  while (len < max_len && a[len] == b[len]) {
    ++len;
  }
  return len;
}

// Writes bits least significant first, as DEFLATE packs them.
class BitWriter {
public:
  explicit BitWriter(std::size_t expected) { buf_.resize(std::max<std::size_t>(expected, 64)); }

  // At most 32 bits at a time.
  void put(uint32_t bits, unsigned count) {
    acc_ |= static_cast<uint64_t>(bits) << count_;
    count_ += count;
    if (count_ >= 32) {
      room(4);
      for (int i = 0; i < 4; ++i) {
        buf_[len_++] = static_cast<uint8_t>(acc_ >> (8 * i));
      }
      acc_ >>= 32;
      count_ -= 32;
    }
  }
  // Pads with zero bits to a byte boundary.
  void align() {
    if (count_ % 8 != 0) {
      put(0, 8 - count_ % 8);
    }
    room(8);
    while (count_ >= 8) {
      buf_[len_++] = static_cast<uint8_t>(acc_);
      acc_ >>= 8;
      count_ -= 8;
    }
  }
  // Raw bytes; only after align().
  void append(std::span<const uint8_t> bytes) {
    room(bytes.size());
    if (!bytes.empty()) {
      std::memcpy(buf_.data() + len_, bytes.data(), bytes.size());
    }
    len_ += bytes.size();
  }
  unsigned bit_phase() const { return count_ % 8; }

  std::vector<uint8_t> finish() {
    align();
    buf_.resize(len_);
    return std::move(buf_);
  }

private:
  void room(std::size_t n) {
    if (buf_.size() - len_ < n) {
      buf_.resize(std::max(buf_.size() * 2, len_ + n));
    }
  }

  std::vector<uint8_t> buf_;
  std::size_t len_ = 0;
  uint64_t acc_ = 0;
  unsigned count_ = 0;
};

// Optimal code lengths of at most `limit` bits (package-merge). Symbols of
// zero frequency get no code, except that at least two symbols always get
// one, so that every code is complete (decoders, zlib among them, refuse an
// incomplete code-length code, and old ones a lone one-bit code).
void limited_lengths(std::span<const uint32_t> freq, unsigned limit, std::span<uint8_t> lengths) {
  struct Leaf {
    uint64_t weight;
    unsigned symbol;
  };
  std::array<Leaf, kLitLenSymbols> leaves;
  unsigned n = 0;
  for (unsigned s = 0; s < freq.size(); ++s) {
    lengths[s] = 0;
    if (freq[s] != 0) {
      leaves[n++] = {freq[s], s};
    }
  }
  for (unsigned s = 0; n < 2 && s < freq.size(); ++s) {
    if (freq[s] == 0) {
      leaves[n++] = {0, s};
    }
  }
  // A total order (ties by symbol) keeps the output deterministic.
  std::sort(leaves.begin(), leaves.begin() + n, [](const Leaf& a, const Leaf& b) {
    return a.weight != b.weight ? a.weight < b.weight : a.symbol < b.symbol;
  });

  // Each level lists the leaves merged with the pairs of the level below;
  // a flag per item tells whether it is a leaf.
  std::vector<uint64_t> below(n);
  for (unsigned i = 0; i < n; ++i) {
    below[i] = leaves[i].weight;
  }
  std::vector<std::vector<uint8_t>> is_leaf(limit);
  is_leaf[0].assign(n, 1);
  std::vector<uint64_t> current;
  for (unsigned level = 1; level < limit; ++level) {
    const std::size_t packages = below.size() / 2;
    current.clear();
    is_leaf[level].clear();
    std::size_t li = 0;
    std::size_t pi = 0;
    while (li < n || pi < packages) {
      const bool take_leaf =
          pi == packages || (li < n && leaves[li].weight <= below[2 * pi] + below[2 * pi + 1]);
      if (take_leaf) {
        current.push_back(leaves[li++].weight);
      } else {
        current.push_back(below[2 * pi] + below[2 * pi + 1]);
        ++pi;
      }
      is_leaf[level].push_back(take_leaf ? 1 : 0);
    }
    below.swap(current);
  }

  // The 2n-2 lightest items of the top level make the code: every leaf
  // among them deepens its symbol by one; their packages select items of
  // the level below.
  std::size_t take = 2 * std::size_t{n} - 2;
  for (unsigned level = limit; level-- > 0;) {
    take = std::min(take, is_leaf[level].size());
    std::size_t leaves_taken = 0;
    for (std::size_t i = 0; i < take; ++i) {
      leaves_taken += is_leaf[level][i];
    }
    for (std::size_t i = 0; i < leaves_taken; ++i) {
      ++lengths[leaves[i].symbol];
    }
    take = 2 * (take - leaves_taken);
  }
}

// Canonical codes of the given lengths, bit-reversed for writing.
void canonical_codes(std::span<const uint8_t> lengths, std::span<uint16_t> codes) {
  std::array<unsigned, kMaxCodeBits + 2> count{};
  for (uint8_t len : lengths) {
    ++count[len];
  }
  count[0] = 0;
  std::array<unsigned, kMaxCodeBits + 2> next{};
  unsigned code = 0;
  for (unsigned len = 1; len <= kMaxCodeBits; ++len) {
    code = (code + count[len - 1]) << 1;
    next[len] = code;
  }
  for (std::size_t s = 0; s < lengths.size(); ++s) {
    const unsigned len = lengths[s];
    if (len == 0) {
      codes[s] = 0;
      continue;
    }
    unsigned c = next[len]++;
    unsigned r = 0;
    for (unsigned i = 0; i < len; ++i) {
      r = (r << 1) | (c & 1);
      c >>= 1;
    }
    codes[s] = static_cast<uint16_t>(r);
  }
}

struct FixedCode {
  std::array<uint8_t, 288> lit_len{};
  std::array<uint16_t, 288> lit_code{};
  std::array<uint8_t, 30> dist_len{};
  std::array<uint16_t, 30> dist_code{};
};

const FixedCode& fixed_code() {
  static const FixedCode code = [] {
    FixedCode f;
    std::fill(f.lit_len.begin(), f.lit_len.begin() + 144, 8);
    std::fill(f.lit_len.begin() + 144, f.lit_len.begin() + 256, 9);
    std::fill(f.lit_len.begin() + 256, f.lit_len.begin() + 280, 7);
    std::fill(f.lit_len.begin() + 280, f.lit_len.end(), 8);
    f.dist_len.fill(5);
    canonical_codes(f.lit_len, f.lit_code);
    // The fixed distance code has 32 five-bit codes: symbol s is code s.
    std::array<uint8_t, 32> d{};
    d.fill(5);
    std::array<uint16_t, 32> dc{};
    canonical_codes(d, dc);
    std::copy_n(dc.begin(), 30, f.dist_code.begin());
    return f;
  }();
  return code;
}

class Encoder {
public:
  Encoder(std::span<const uint8_t> input, int level)
      : in_(input), cfg_(kLevels[static_cast<std::size_t>(level)]), out_(input.size() / 3 + 64) {}

  std::vector<uint8_t> run() {
    if (cfg_.chain == 0) {
      write_stored(in_, true);
      return out_.finish();
    }
    head_.assign(kHashSize, 0);
    prev_.assign(kWindowSize, 0);
    syms_.resize(kBlockSymbols);
    if (cfg_.lazy_matching) {
      compress_lazy();
    } else {
      compress_greedy();
    }
    flush_block(true);
    return out_.finish();
  }

private:
  // --- match finding ------------------------------------------------------
  uint32_t insert(std::size_t pos) {
    const uint32_t h = hash3(in_.data() + pos);
    const uint32_t older = head_[h];
    prev_[pos & kWindowMask] = older;
    head_[h] = static_cast<uint32_t>(pos - base_ + 1);
    return older;
  }
  // The position a chain entry names, when it lies within reach of `pos`.
  bool reachable(uint32_t entry, std::size_t pos, std::size_t& cand) const {
    if (entry == 0) {
      return false;
    }
    cand = base_ + entry - 1;
    return pos - cand <= kMaxDistance;
  }
  void maybe_rebase(std::size_t pos) {
    if (pos - base_ < kRebaseAt) {
      return;
    }
    const uint32_t delta = static_cast<uint32_t>(pos - base_ - kWindowSize);
    for (uint32_t& v : head_) {
      v = v > delta ? v - delta : 0;
    }
    for (uint32_t& v : prev_) {
      v = v > delta ? v - delta : 0;
    }
    base_ += delta;
  }

  // Longest match for `pos` along the chain from `cand`, if longer than
  // `best`; otherwise `best` (and `match_pos` untouched).
  unsigned longest_match(std::size_t pos, std::size_t cand, unsigned best, std::size_t& match_pos) {
    const unsigned max_len =
        static_cast<unsigned>(std::min<std::size_t>(kMaxMatch, in_.size() - pos));
    if (best >= max_len) {
      return best;
    }
    unsigned chain = cfg_.chain;
    if (best >= cfg_.good) {
      chain >>= 2;
    }
    const unsigned nice = std::min(cfg_.nice, max_len);
    const uint8_t* data = in_.data();
    const uint8_t* scan = data + pos;
    for (;;) {
      const uint8_t* m = data + cand;
      if (m[best] == scan[best] && m[best - 1] == scan[best - 1] && m[0] == scan[0] &&
          m[1] == scan[1]) {
        const unsigned len = common_length(m, scan, max_len);
        if (len > best) {
          best = len;
          match_pos = cand;
          if (len >= nice) {
            break;
          }
        }
      }
      if (--chain == 0 || !reachable(prev_[cand & kWindowMask], pos, cand)) {
        break;
      }
    }
    return best;
  }

  void compress_greedy() {
    const std::size_t n = in_.size();
    std::size_t pos = 0;
    while (pos < n) {
      if (nsyms_ == kBlockSymbols) {
        flush_block(false);
      }
      maybe_rebase(pos);
      unsigned len = 0;
      std::size_t match_pos = 0;
      if (pos + kMinMatch <= n) {
        std::size_t cand = 0;
        if (reachable(insert(pos), pos, cand)) {
          len = longest_match(pos, cand, kMinMatch - 1, match_pos);
        }
      }
      if (len < kMinMatch) {
        tally_literal(in_[pos]);
        ++pos;
        continue;
      }
      tally_match(static_cast<unsigned>(pos - match_pos), len);
      const std::size_t end = pos + len;
      if (len <= cfg_.lazy) {
        for (std::size_t p = pos + 1; p < end && p + kMinMatch <= n; ++p) {
          insert(p);
        }
      }
      pos = end;
    }
  }

  // A match is taken only when the match starting one byte later is not
  // longer; otherwise the byte goes out as a literal.
  void compress_lazy() {
    const std::size_t n = in_.size();
    std::size_t pos = 0;
    unsigned match_len = kMinMatch - 1;
    std::size_t match_pos = 0;
    bool literal_pending = false;
    while (pos < n) {
      if (nsyms_ == kBlockSymbols) {
        flush_block(false);
      }
      maybe_rebase(pos);
      const unsigned prev_len = match_len;
      const std::size_t prev_pos = match_pos;
      match_len = kMinMatch - 1;
      if (pos + kMinMatch <= n) {
        std::size_t cand = 0;
        if (reachable(insert(pos), pos, cand) && prev_len < cfg_.lazy) {
          match_len = longest_match(pos, cand, prev_len, match_pos);
          if (match_len == kMinMatch && pos - match_pos > kTooFar) {
            match_len = kMinMatch - 1;
          }
        }
      }
      if (prev_len >= kMinMatch && match_len <= prev_len) {
        tally_match(static_cast<unsigned>(pos - 1 - prev_pos), prev_len);
        const std::size_t end = pos - 1 + prev_len;
        for (std::size_t p = pos + 1; p < end && p + kMinMatch <= n; ++p) {
          insert(p);
        }
        pos = end;
        literal_pending = false;
        match_len = kMinMatch - 1;
      } else {
        if (literal_pending) {
          tally_literal(in_[pos - 1]);
        }
        literal_pending = true;
        ++pos;
      }
    }
    if (literal_pending) {
      tally_literal(in_[pos - 1]);
    }
  }

  // --- blocks ---------------------------------------------------------------
  // A symbol: distance in the high half (0 for a literal), then the literal
  // byte or the match length minus three.
  void tally_literal(uint8_t c) {
    syms_[nsyms_++] = c;
    ++lit_freq_[c];
    ++emitted_;
  }
  void tally_match(unsigned distance, unsigned length) {
    syms_[nsyms_++] = (distance << 16) | (length - kMinMatch);
    ++lit_freq_[257 + kLengthCode[length - kMinMatch]];
    ++dist_freq_[dist_code(distance)];
    emitted_ += length;
  }

  uint64_t stored_cost(std::size_t bytes) const {
    const std::size_t blocks = bytes == 0 ? 1 : (bytes + kMaxStoredBlock - 1) / kMaxStoredBlock;
    const unsigned pad = (8 - (out_.bit_phase() + 3) % 8) % 8;
    return 3 + pad + 32 + (blocks - 1) * 40 + 8 * uint64_t{bytes};
  }

  void write_stored(std::span<const uint8_t> bytes, bool last) {
    std::size_t off = 0;
    do {
      const std::size_t len = std::min(kMaxStoredBlock, bytes.size() - off);
      const bool final_block = last && off + len == bytes.size();
      out_.put(final_block ? 1 : 0, 3); // type 00
      out_.align();
      out_.put(static_cast<uint32_t>(len) | (static_cast<uint32_t>(~len & 0xFFFF) << 16), 32);
      out_.align();
      out_.append(bytes.subspan(off, len));
      off += len;
    } while (off < bytes.size());
  }

  void write_symbols(std::span<const uint8_t> lit_len, std::span<const uint16_t> lit_code,
                     std::span<const uint8_t> dist_len, std::span<const uint16_t> dist_code_bits) {
    for (std::size_t i = 0; i < nsyms_; ++i) {
      const uint32_t s = syms_[i];
      const unsigned distance = s >> 16;
      const unsigned v = s & 0xFFFF;
      if (distance == 0) {
        out_.put(lit_code[v], lit_len[v]);
        continue;
      }
      const unsigned lc = kLengthCode[v];
      const unsigned lsym = 257 + lc;
      out_.put(lit_code[lsym] | ((v + kMinMatch - kLengthBase[lc]) << lit_len[lsym]),
               lit_len[lsym] + kLengthExtra[lc]);
      const unsigned dc = dist_code(distance);
      out_.put(dist_code_bits[dc] | ((distance - kDistBase[dc]) << dist_len[dc]),
               dist_len[dc] + kDistExtra[dc]);
    }
    out_.put(lit_code[kEndOfBlock], lit_len[kEndOfBlock]);
  }

  void flush_block(bool last) {
    lit_freq_[kEndOfBlock] = 1;
    std::array<uint8_t, kLitLenSymbols> lit_len{};
    std::array<uint8_t, kDistSymbols> dist_len{};
    limited_lengths(lit_freq_, kMaxCodeBits, lit_len);
    limited_lengths(dist_freq_, kMaxCodeBits, dist_len);

    unsigned nlit = kLitLenSymbols;
    while (nlit > 257 && lit_len[nlit - 1] == 0) {
      --nlit;
    }
    unsigned ndist = kDistSymbols;
    while (ndist > 1 && dist_len[ndist - 1] == 0) {
      --ndist;
    }

    // The code lengths of both codes as one run-length coded sequence.
    std::array<uint8_t, kLitLenSymbols + kDistSymbols> all{};
    std::copy_n(lit_len.begin(), nlit, all.begin());
    std::copy_n(dist_len.begin(), ndist, all.begin() + nlit);
    const unsigned total = nlit + ndist;
    struct Op {
      uint8_t symbol;
      uint8_t extra;
    };
    std::array<Op, kLitLenSymbols + kDistSymbols> ops{};
    unsigned nops = 0;
    std::array<uint32_t, kCodeLenSymbols> cl_freq{};
    auto emit = [&](unsigned symbol, unsigned extra) {
      ops[nops++] = {static_cast<uint8_t>(symbol), static_cast<uint8_t>(extra)};
      ++cl_freq[symbol];
    };
    for (unsigned i = 0; i < total;) {
      const uint8_t v = all[i];
      unsigned run = 1;
      while (i + run < total && all[i + run] == v) {
        ++run;
      }
      i += run;
      if (v == 0) {
        while (run >= 11) {
          const unsigned k = std::min(run, 138u);
          emit(18, k - 11);
          run -= k;
        }
        if (run >= 3) {
          emit(17, run - 3);
          run = 0;
        }
      } else {
        emit(v, 0);
        --run;
        while (run >= 3) {
          const unsigned k = std::min(run, 6u);
          emit(16, k - 3);
          run -= k;
        }
      }
      while (run-- > 0) {
        emit(v, 0);
      }
    }
    std::array<uint8_t, kCodeLenSymbols> cl_len{};
    limited_lengths(cl_freq, kMaxCodeLenBits, cl_len);
    unsigned ncl = kCodeLenSymbols;
    while (ncl > 4 && cl_len[kCodeLenOrder[ncl - 1]] == 0) {
      --ncl;
    }

    // Costs in bits of the three ways to write this block.
    const FixedCode& fixed = fixed_code();
    uint64_t extra = 0;
    uint64_t dyn = 3 + 5 + 5 + 4 + 3 * uint64_t{ncl};
    uint64_t fix = 3;
    for (unsigned s = 0; s < kLitLenSymbols; ++s) {
      dyn += uint64_t{lit_freq_[s]} * lit_len[s];
      fix += uint64_t{lit_freq_[s]} * fixed.lit_len[s];
      if (s >= 257) {
        extra += uint64_t{lit_freq_[s]} * kLengthExtra[s - 257];
      }
    }
    for (unsigned d = 0; d < kDistSymbols; ++d) {
      dyn += uint64_t{dist_freq_[d]} * dist_len[d];
      fix += uint64_t{dist_freq_[d]} * 5;
      extra += uint64_t{dist_freq_[d]} * kDistExtra[d];
    }
    for (unsigned c = 0; c < kCodeLenSymbols; ++c) {
      dyn += uint64_t{cl_freq[c]} * cl_len[c];
    }
    dyn += uint64_t{cl_freq[16]} * 2 + uint64_t{cl_freq[17]} * 3 + uint64_t{cl_freq[18]} * 7;
    dyn += extra;
    fix += extra;
    const std::span<const uint8_t> block_bytes = in_.subspan(block_start_, emitted_ - block_start_);
    const uint64_t stored = stored_cost(block_bytes.size());

    if (stored < fix && stored < dyn) {
      write_stored(block_bytes, last);
    } else if (fix <= dyn) {
      out_.put((last ? 1 : 0) | (1u << 1), 3);
      write_symbols(fixed.lit_len, fixed.lit_code, fixed.dist_len, fixed.dist_code);
    } else {
      std::array<uint16_t, kLitLenSymbols> lit_code{};
      std::array<uint16_t, kDistSymbols> dcode{};
      std::array<uint16_t, kCodeLenSymbols> cl_code{};
      canonical_codes(lit_len, lit_code);
      canonical_codes(dist_len, dcode);
      canonical_codes(cl_len, cl_code);
      out_.put((last ? 1 : 0) | (2u << 1), 3);
      out_.put(nlit - 257, 5);
      out_.put(ndist - 1, 5);
      out_.put(ncl - 4, 4);
      for (unsigned i = 0; i < ncl; ++i) {
        out_.put(cl_len[kCodeLenOrder[i]], 3);
      }
      for (unsigned i = 0; i < nops; ++i) {
        const Op op = ops[i];
        out_.put(cl_code[op.symbol], cl_len[op.symbol]);
        if (op.symbol == 16) {
          out_.put(op.extra, 2);
        } else if (op.symbol == 17) {
          out_.put(op.extra, 3);
        } else if (op.symbol == 18) {
          out_.put(op.extra, 7);
        }
      }
      write_symbols(lit_len, lit_code, dist_len, dcode);
    }

    nsyms_ = 0;
    lit_freq_.fill(0);
    dist_freq_.fill(0);
    block_start_ = emitted_;
  }

  std::span<const uint8_t> in_;
  LevelConfig cfg_;
  BitWriter out_;

  std::vector<uint32_t> head_;
  std::vector<uint32_t> prev_;
  std::size_t base_ = 0;

  std::vector<uint32_t> syms_;
  std::size_t nsyms_ = 0;
  std::array<uint32_t, kLitLenSymbols> lit_freq_{};
  std::array<uint32_t, kDistSymbols> dist_freq_{};
  std::size_t block_start_ = 0; // first input byte of the current block
  std::size_t emitted_ = 0;     // input bytes covered by symbols so far
};

} // namespace

std::vector<uint8_t> deflate_raw(std::span<const uint8_t> data, int level) {
  Encoder encoder(data, base::clamp(level, 0, 9));
  return encoder.run();
}

} // namespace base
