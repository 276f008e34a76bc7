// QR Code encoder: bit stream, Reed-Solomon blocks, function patterns, data
// placement and mask choice, following ISO/IEC 18004 for model 2 at level M.
// Stateless; every step below is fixed so that both targets give one matrix.
#include "layout/qr.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace layout::qr {
namespace {

// The returned span views the text's own storage, so it is valid only while that storage lives.
// Both string_view overloads below use it within a single call.
std::span<const uint8_t> as_bytes(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// One row describes how a symbol's codewords split into blocks. Group 2 blocks, where present,
// hold one data codeword more than group 1 blocks. total_codewords is data plus error correction:
// version 8 has 2 × 38 + 2 × 39 = 154 data codewords and 4 × 22 = 88 EC codewords, 242 together.
struct VersionInfo {
  uint8_t group1_blocks;
  uint8_t group1_data;
  uint8_t group2_blocks;
  uint8_t group2_data;
  uint16_t total_codewords;
  uint8_t ec_per_block;
  // Data codewords less the three bytes of segment header: version 1 has 16, so 13 input bytes
  // fit. data_codewords relies on this bound.
  uint8_t max_input;
  std::array<uint8_t, 3> alignment; // centre coordinates; 0 ends the list
};

// Level M, versions 1 to 9 (index version − 1).
constexpr std::array<VersionInfo, 9> kVersions{{
    {1, 16, 0, 0, 26, 10, 13, {0, 0, 0}},
    {1, 28, 0, 0, 44, 16, 25, {6, 18, 0}},
    {1, 44, 0, 0, 70, 26, 41, {6, 22, 0}},
    {2, 32, 0, 0, 100, 18, 61, {6, 26, 0}},
    {2, 43, 0, 0, 134, 24, 83, {6, 30, 0}},
    {4, 27, 0, 0, 172, 16, 105, {6, 34, 0}},
    {4, 31, 0, 0, 196, 18, 121, {6, 22, 38}},
    {2, 38, 2, 39, 242, 22, 151, {6, 24, 42}},
    {3, 36, 2, 37, 292, 22, 179, {6, 26, 46}},
}};

// GF(256) with x^8 + x^4 + x^3 + x^2 + 1. The exponent table has 512 entries
// (the second half repeats the first) so that a sum of two logarithms needs no
// reduction.
struct Gf {
  std::array<uint8_t, 512> exp{};
  std::array<uint8_t, 256> log{};
  constexpr Gf() {
    // x runs through the powers of 2, reduced by the polynomial whenever bit 8 appears: after 128
    // comes 256 ^ 0x11D = 29. The 255 powers are the nonzero field elements, so log[0] is never
    // filled with a meaningful value.
    unsigned x = 1;
    for (unsigned i = 0; i < 255; ++i) {
      exp[i] = static_cast<uint8_t>(x);
      log[x] = static_cast<uint8_t>(i);
      x <<= 1;
      if (x & 0x100) {
        x ^= 0x11D;
      }
    }
    for (unsigned i = 255; i < 512; ++i) {
      exp[i] = exp[i - 255];
    }
  }
  constexpr uint8_t mul(uint8_t a, uint8_t b) const {
    // Zero has no logarithm, so it is answered before the tables are read. For other factors the
    // index is at most 254 + 254 = 508, inside the exponent table.
    if (a == 0 || b == 0) {
      return 0;
    }
    return exp[log[a] + log[b]];
  }
};
constexpr Gf kGf;

class BitWriter {
public:
  // Appends the low `count` bits of the value, highest first: put(26, 8) writes 00011010. A count
  // of 0 writes nothing, which the padding steps in data_codewords rely on.
  void put(uint32_t value, unsigned count) {
    for (unsigned i = count; i-- > 0;) {
      bits_.push_back(((value >> i) & 1u) != 0);
    }
  }
  size_t size() const { return bits_.size(); }
  // Packs the bits with the first one in the top bit of each byte. An incomplete last byte would
  // be dropped, so callers pad to a byte boundary first.
  std::vector<uint8_t> bytes() const {
    std::vector<uint8_t> out(bits_.size() / 8, 0);
    for (size_t i = 0; i < out.size() * 8; ++i) {
      out[i / 8] = static_cast<uint8_t>(out[i / 8] | (bits_[i] ? 0x80u >> (i % 8) : 0u));
    }
    return out;
  }

private:
  std::vector<bool> bits_;
};

constexpr uint32_t kEciMode = 0b0111;
constexpr uint32_t kEciUtf8 = 26;
constexpr uint32_t kByteMode = 0b0100;

// Picks the smallest version that holds n bytes: 13 gives version 1, 14 gives version 2. 0 means
// that none fits.
uint8_t version_for(size_t n) {
  for (size_t i = 0; i < kVersions.size(); ++i) {
    if (n <= kVersions[i].max_input) {
      return static_cast<uint8_t>(i + 1);
    }
  }
  return 0;
}

// Data codewords: header, bytes, terminator, bit padding and pad codewords.
std::vector<uint8_t> data_codewords(std::span<const uint8_t> bytes, const VersionInfo& v) {
  const size_t data_count =
      size_t{v.group1_blocks} * v.group1_data + size_t{v.group2_blocks} * v.group2_data;
  const size_t capacity = data_count * 8;
  BitWriter w;
  w.put(kEciMode, 4);
  w.put(kEciUtf8, 8);
  w.put(kByteMode, 4);
  // Byte mode has an 8-bit length field in versions 1 to 9. Version 10 and up use 16 bits, so
  // extending the table would also change the header size and the input limits.
  w.put(static_cast<uint32_t>(bytes.size()), 8);
  for (uint8_t b : bytes) {
    w.put(b, 8);
  }
  // The terminator is cut short when fewer than four bits remain. With 13 bytes in version 1 the
  // stream is 24 + 104 = 128 bits, exactly the capacity, and no terminator is written. With 5
  // bytes it is 64 bits, then 4 terminator and 4 padding bits make 9 codewords, and 7 pad
  // codewords follow.
  const size_t terminator = capacity - w.size() < 4 ? capacity - w.size() : 4;
  w.put(0, static_cast<unsigned>(terminator));
  w.put(0, static_cast<unsigned>((8 - w.size() % 8) % 8));
  std::vector<uint8_t> out = w.bytes();
  for (bool even = true; out.size() < data_count; even = !even) {
    out.push_back(even ? 0xEC : 0x11);
  }
  return out;
}

// Blocks in order, each followed by its EC codewords, then interleaved.
std::vector<uint8_t> interleaved_codewords(std::span<const uint8_t> data, const VersionInfo& v) {
  std::vector<std::vector<uint8_t>> blocks;
  std::vector<std::vector<uint8_t>> ecs;
  size_t pos = 0;
  const auto cut = [&](unsigned count, unsigned length) {
    for (unsigned b = 0; b < count; ++b) {
      blocks.emplace_back(data.begin() + pos, data.begin() + pos + length);
      ecs.push_back(internal::reed_solomon(blocks.back(), v.ec_per_block));
      pos += length;
    }
  };
  cut(v.group1_blocks, v.group1_data);
  cut(v.group2_blocks, v.group2_data);
  const size_t longest = v.group2_blocks ? v.group2_data : v.group1_data;
  std::vector<uint8_t> out;
  out.reserve(v.total_codewords);
  for (size_t i = 0; i < longest; ++i) {
    for (const auto& block : blocks) {
      // Shorter group 1 blocks have run out in the last round, where group 2 blocks alone
      // contribute. EC parts have equal lengths and need no such test.
      if (i < block.size()) {
        out.push_back(block[i]);
      }
    }
  }
  for (size_t i = 0; i < v.ec_per_block; ++i) {
    for (const auto& ec : ecs) {
      out.push_back(ec[i]);
    }
  }
  return out;
}

// A grid whose modules start unset; setting a module makes it a function
// module that data placement skips.
class Grid {
public:
  explicit Grid(size_t size) : size_(size), cells_(size * size, kUnset) {}
  size_t size() const { return size_; }
  // Unlike set, this does no bounds check: the coordinates must lie inside the grid.
  bool is_set(int x, int y) const { return cells_[index(x, y)] != kUnset; }
  // Coordinates outside the grid are ignored. draw_finder depends on this, since its separator
  // reaches one module past the symbol's edge.
  void set(int x, int y, bool dark) {
    if (x >= 0 && y >= 0 && static_cast<size_t>(x) < size_ && static_cast<size_t>(y) < size_) {
      cells_[index(x, y)] = dark ? 1 : 0;
    }
  }
  std::vector<bool> modules() const {
    std::vector<bool> out(cells_.size());
    for (size_t i = 0; i < cells_.size(); ++i) {
      out[i] = cells_[i] == 1;
    }
    return out;
  }

private:
  static constexpr int8_t kUnset = -1;
  size_t index(int x, int y) const {
    return static_cast<size_t>(y) * size_ + static_cast<size_t>(x);
  }
  size_t size_;
  std::vector<int8_t> cells_;
};

void draw_finder(Grid& g, int cx, int cy) {
  // 9 × 9 around the centre: the 7 × 7 finder and its light separator.
  for (int dy = -4; dy <= 4; ++dy) {
    for (int dx = -4; dx <= 4; ++dx) {
      // d is the ring number around the centre: 0 and 1 form the dark 3 × 3 core, 2 is light, 3 is
      // the dark frame and 4 the light separator.
      const int d = std::max(dx < 0 ? -dx : dx, dy < 0 ? -dy : dy);
      g.set(cx + dx, cy + dy, d != 2 && d != 4);
    }
  }
}

void draw_alignment(Grid& g, int cx, int cy) {
  for (int dy = -2; dy <= 2; ++dy) {
    for (int dx = -2; dx <= 2; ++dx) {
      g.set(cx + dx, cy + dy, std::max(dx < 0 ? -dx : dx, dy < 0 ? -dy : dy) != 1);
    }
  }
}

// The five data bits are followed by the 10-bit remainder of a BCH division by 0x537, then XORed
// with a fixed pattern that keeps the result from being all zero. Mask 0 gives 0x5412 itself; mask
// 1 has remainder 0x137 and gives 0x537 ^ 0x5412 = 0x5125.
uint32_t format_bits(uint8_t mask) {
  const uint32_t data = (0b00u << 3) | mask; // level M is 00
  uint32_t rem = data;
  for (int i = 0; i < 10; ++i) {
    rem = (rem << 1) ^ ((rem >> 9) * 0x537u);
  }
  return ((data << 10) | rem) ^ 0x5412u;
}

// Same division as in format_bits, with a 12-bit remainder and no final XOR: version 7 gives
// 0x07C94.
uint32_t version_bits(uint8_t version) {
  uint32_t rem = version;
  for (int i = 0; i < 12; ++i) {
    rem = (rem << 1) ^ ((rem >> 11) * 0x1F25u);
  }
  return (uint32_t{version} << 12) | rem;
}

// Must run before place_data, which takes whatever is still unset as room for data. The format and
// version areas are therefore filled here too.
void draw_function_patterns(Grid& g, const VersionInfo& v, uint8_t version, uint8_t mask) {
  const int size = static_cast<int>(g.size());
  draw_finder(g, 3, 3);
  draw_finder(g, size - 4, 3);
  draw_finder(g, 3, size - 4);
  for (uint8_t row : v.alignment) {
    for (uint8_t col : v.alignment) {
      // A centre already set lies in a finder, so that pattern is left out: version 7 has nine
      // coordinate pairs and draws six. The timing patterns must come later, because they run
      // through centres such as column 6, row 22, which would then look occupied.
      if (row != 0 && col != 0 && !g.is_set(col, row)) {
        draw_alignment(g, col, row);
      }
    }
  }
  for (int i = 8; i <= size - 9; ++i) {
    if (!g.is_set(i, 6)) {
      g.set(i, 6, i % 2 == 0);
    }
    if (!g.is_set(6, i)) {
      g.set(6, i, i % 2 == 0);
    }
  }
  // The fixed dark module. The second format copy starts one row below it, at size - 7, and leaves
  // it alone.
  g.set(8, size - 8, true);

  const uint32_t f = format_bits(mask);
  const auto bit = [](uint32_t bits, int i) { return ((bits >> i) & 1u) != 0; };
  // The first format copy bends around the top-left finder, jumping over row 6 and column 6, which
  // belong to the timing patterns. The second copy is split between the top-right and bottom-left
  // finders.
  for (int i = 0; i <= 5; ++i) {
    g.set(8, i, bit(f, i));
  }
  g.set(8, 7, bit(f, 6));
  g.set(8, 8, bit(f, 7));
  g.set(7, 8, bit(f, 8));
  for (int i = 9; i < 15; ++i) {
    g.set(14 - i, 8, bit(f, i));
  }
  for (int i = 0; i < 8; ++i) {
    g.set(size - 1 - i, 8, bit(f, i));
  }
  for (int i = 8; i < 15; ++i) {
    g.set(8, size - 15 + i, bit(f, i));
  }

  // Versions 7 and up carry the version number twice, as a 3 × 6 area beside the top-right finder
  // and its transpose above the bottom-left one. In version 7, size 45, the columns are 34 to 36,
  // next to the separator at 37.
  if (version >= 7) {
    const uint32_t vb = version_bits(version);
    for (int i = 0; i < 18; ++i) {
      const int a = size - 11 + i % 3;
      const int b = i / 3;
      g.set(a, b, bit(vb, i));
      g.set(b, a, bit(vb, i));
    }
  }
}

// True where the mask inverts a data module. The row comes first here, whereas Grid takes the
// column first.
bool mask_holds(uint8_t mask, int i, int j) { // i row, j column
  switch (mask) {
  case 0:
    return (i + j) % 2 == 0;
  case 1:
    return i % 2 == 0;
  case 2:
    return j % 3 == 0;
  case 3:
    return (i + j) % 3 == 0;
  case 4:
    return (i / 2 + j / 3) % 2 == 0;
  case 5:
    return (i * j) % 2 + (i * j) % 3 == 0;
  case 6:
    return ((i * j) % 2 + (i * j) % 3) % 2 == 0;
  default:
    return ((i + j) % 2 + (i * j) % 3) % 2 == 0;
  }
}

void place_data(Grid& g, std::span<const uint8_t> codewords, uint8_t mask) {
  const int size = static_cast<int>(g.size());
  const size_t total_bits = codewords.size() * 8;
  size_t next = 0;
  bool upward = true;
  // Walks two-column strips from the right edge, alternately up and down, right column before
  // left. In version 1 the strips start at columns 20, 18, … 8, then 5, 3 and 1, because stepping
  // over column 6 shifts the pairing by one.
  for (int right = size - 1; right >= 1; right -= 2) {
    if (right == 6) {
      right = 5; // skip the vertical timing pattern
    }
    for (int step = 0; step < size; ++step) {
      const int y = upward ? size - 1 - step : step;
      for (int x = right; x >= right - 1; --x) {
        if (g.is_set(x, y)) {
          continue;
        }
        bool bit = false; // remainder bits are 0
        if (next < total_bits) {
          bit = ((codewords[next / 8] >> (7 - next % 8)) & 1u) != 0;
          ++next;
        }
        // Remainder modules are masked like data ones. Function modules were skipped above and so
        // stay unmasked.
        g.set(x, y, bit != mask_holds(mask, y, x));
      }
    }
    upward = !upward;
  }
}

std::optional<QrCode> build(std::span<const uint8_t> codewords, uint8_t version, uint8_t mask) {
  const VersionInfo& v = kVersions[version - 1];
  Grid g(4u * version + 17u);
  draw_function_patterns(g, v, version, mask);
  place_data(g, codewords, mask);
  return QrCode{g.modules(), g.size(), mask, version};
}

// The codewords don't depend on the mask, so encode computes them once for its eight candidates.
// `version` is written only when codewords are returned.
std::optional<std::vector<uint8_t>> codewords_for(std::span<const uint8_t> bytes,
                                                  uint8_t& version) {
  // The upper limit equals the last max_input in kVersions, so version_for cannot return 0 below,
  // which would make the index wrap. The two must change together.
  if (bytes.empty() || bytes.size() > kMaxInputBytes) {
    return std::nullopt;
  }
  version = version_for(bytes.size());
  const VersionInfo& v = kVersions[version - 1];
  return interleaved_codewords(data_codewords(bytes, v), v);
}

} // namespace

namespace internal {

std::vector<uint8_t> reed_solomon(std::span<const uint8_t> data, size_t ec_count) {
  // Generator: product of (x − α^i), i = 0 … ec_count − 1, highest power first.
  std::vector<uint8_t> gen{1};
  for (size_t i = 0; i < ec_count; ++i) {
    const uint8_t root = kGf.exp[i];
    std::vector<uint8_t> next(gen.size() + 1, 0);
    for (size_t k = 0; k < gen.size(); ++k) {
      next[k] ^= gen[k];
      next[k + 1] ^= kGf.mul(gen[k], root);
    }
    gen = std::move(next);
  }
  std::vector<uint8_t> rem(ec_count, 0);
  for (uint8_t b : data) {
    // Polynomial long division, one data byte per step: the factor cancels the leading term, and
    // the remainder moves up one place while the scaled generator is added. With ec_count 1 this
    // reduces to the XOR of the data, so 1, 2, 3 gives 0.
    const uint8_t factor = static_cast<uint8_t>(b ^ (ec_count ? rem[0] : 0));
    for (size_t k = 0; k + 1 < ec_count; ++k) {
      rem[k] = static_cast<uint8_t>(rem[k + 1] ^ kGf.mul(gen[k + 1], factor));
    }
    if (ec_count) {
      rem[ec_count - 1] = kGf.mul(gen[ec_count], factor);
    }
  }
  return rem;
}

std::optional<QrCode> encode_with_mask(std::span<const uint8_t> bytes, uint8_t mask) {
  uint8_t version = 0;
  auto codewords = codewords_for(bytes, version);
  // A mask above 7 would spill into the level bits in format_bits, while mask_holds would treat it
  // as 7.
  if (!codewords || mask > 7) {
    return std::nullopt;
  }
  return build(*codewords, version, mask);
}

std::optional<QrCode> encode_with_mask(std::string_view text, uint8_t mask) {
  return encode_with_mask(as_bytes(text), mask);
}

// Sums four rules: long runs, finder-like sequences, 2 × 2 blocks and the dark share. The symbol
// must not be empty, as the last rule divides by its area.
uint32_t penalty(const QrCode& code) {
  const size_t n = code.size;
  uint32_t total = 0;
  // Reads line `line` at position `pos`, by rows or by columns; beyond the
  // edge the symbol counts as light.
  const auto at = [&](bool by_rows, size_t line, ptrdiff_t pos) {
    if (pos < 0 || static_cast<size_t>(pos) >= n) {
      return false;
    }
    return by_rows ? code.get(static_cast<size_t>(pos), line)
                   : code.get(line, static_cast<size_t>(pos));
  };
  constexpr std::array<bool, 7> kFinderLike{true, false, true, true, true, false, true};
  for (bool by_rows : {true, false}) {
    for (size_t line = 0; line < n; ++line) {
      size_t run = 0;
      // The extra round at pos == n closes a run that reaches the edge. A run of 5 costs 3, and
      // each further module costs 1 more.
      for (size_t pos = 0; pos <= n; ++pos) {
        const auto p = static_cast<ptrdiff_t>(pos);
        if (pos < n && pos > 0 && at(by_rows, line, p) == at(by_rows, line, p - 1)) {
          ++run;
          continue;
        }
        if (run >= 5) {
          total += static_cast<uint32_t>(run - 2);
        }
        run = 1;
      }
      for (size_t pos = 0; pos + 7 <= n; ++pos) {
        const auto p = static_cast<ptrdiff_t>(pos);
        bool match = true;
        for (size_t k = 0; k < 7 && match; ++k) {
          match = at(by_rows, line, p + static_cast<ptrdiff_t>(k)) == kFinderLike[k];
        }
        if (!match) {
          continue;
        }
        bool before = true;
        bool after = true;
        for (ptrdiff_t k = 1; k <= 4; ++k) {
          before = before && !at(by_rows, line, p - k);
          after = after && !at(by_rows, line, p + 6 + k);
        }
        // Four light modules on either side are enough, and having them on both still costs 40
        // once. Positions past the edge read as light, so a finder at the border counts.
        if (before || after) {
          total += 40;
        }
      }
    }
  }
  for (size_t y = 0; y + 1 < n; ++y) {
    for (size_t x = 0; x + 1 < n; ++x) {
      const bool c = code.get(x, y);
      // Blocks overlap: a uniform 3 × 3 area holds four of them and costs 12.
      if (code.get(x + 1, y) == c && code.get(x, y + 1) == c && code.get(x + 1, y + 1) == c) {
        total += 3;
      }
    }
  }
  int64_t dark = 0;
  for (bool m : code.modules) {
    dark += m ? 1 : 0;
  }
  const auto all = static_cast<int64_t>(n * n);
  const int64_t diff = 2 * dark - all;
  // Whole steps of 5 percentage points away from an even split, in integers so that no rounding
  // differs between targets. With 250 dark modules of 441, diff is 59, 590 / 441 gives 1, and the
  // cost is 10.
  const int64_t k = (10 * (diff < 0 ? -diff : diff)) / all;
  total += static_cast<uint32_t>(10 * k);
  return total;
}

} // namespace internal

std::optional<QrCode> encode(std::span<const uint8_t> bytes) {
  uint8_t version = 0;
  auto codewords = codewords_for(bytes, version);
  if (!codewords) {
    return std::nullopt;
  }
  std::optional<QrCode> best;
  uint32_t best_penalty = 0;
  for (uint8_t mask = 0; mask < 8; ++mask) {
    // build draws the grid afresh for each mask, since the format bits change along with the data
    // modules.
    auto candidate = build(*codewords, version, mask);
    const uint32_t p = internal::penalty(*candidate);
    if (!best || p < best_penalty) { // ties keep the lower mask
      best = std::move(candidate);
      best_penalty = p;
    }
  }
  return best;
}

std::optional<QrCode> encode(std::string_view text) {
  return encode(as_bytes(text));
}

} // namespace layout::qr
