// QR Code encoder on known vectors: version choice and refusals, the
// Reed-Solomon example of ISO/IEC 18004, format and version information as
// the standard tabulates them, hand-counted penalties, and a segno matrix.
#include <gtest/gtest.h>

#include <string>

#include "layout/qr.h"

namespace {

using layout::qr::QrCode;

// Tests the encoder as a whole and in parts. encode() picks version and mask by itself, while
// encode_with_mask() fixes the mask so that format bits, penalties and a complete matrix can be
// compared for a known mask. Modules are addressed as column, then row, and stored row by row. Two
// helpers bridge the formats: one gathers the scattered format bits into a number, the other
// builds a code from rows of text so that the penalty can be checked on matrices small enough to
// count by hand.
TEST(Qr, VersionFollowsLengthAndRefusesOutsideOneTo179) {
  struct Case {
    size_t length;
    int version; // 0: refused
  } cases[] = {{0, 0},   {1, 1},   {13, 1},  {14, 2},  {25, 2},  {26, 3},  {41, 3},
               {42, 4},  {61, 4},  {62, 5},  {83, 5},  {84, 6},  {105, 6}, {106, 7},
               {121, 7}, {122, 8}, {151, 8}, {152, 9}, {179, 9}, {180, 0}, {400, 0}};
  // The lengths sit on both sides of each limit, such as 13 and 14, so a capacity that is off by
  // one fails here.
  for (const auto& c : cases) {
    const auto code = layout::qr::encode(std::string(c.length, 'a'));
    if (c.version == 0) {
      EXPECT_FALSE(code) << c.length;
      // A refused length has no code to look into, so the checks that dereference it are skipped.
      continue;
    }
    ASSERT_TRUE(code) << c.length;
    EXPECT_EQ(code->version, c.version) << c.length;
    // Each version adds four modules to a side: version 1 has 21, version 9 has 53.
    EXPECT_EQ(code->size, 4u * c.version + 17) << c.length;
    EXPECT_EQ(code->modules.size(), code->size * code->size);
    EXPECT_LT(code->mask, 8);
  }
}

TEST(Qr, ReedSolomonMatchesTheStandardsExample) {
  // "01234567" at 1-M: the worked example of ISO/IEC 18004.
  const uint8_t data[] = {0x10, 0x20, 0x0C, 0x56, 0x61, 0x80, 0xEC, 0x11,
                          0xEC, 0x11, 0xEC, 0x11, 0xEC, 0x11, 0xEC, 0x11};
  const std::vector<uint8_t> ec = {0xA5, 0x24, 0xD4, 0xC1, 0xED, 0x36, 0xC7, 0x87, 0x2C, 0x55};
  EXPECT_EQ(layout::qr::internal::reed_solomon(data, 10), ec);
}

// Reads the 15 format bits of one copy: bit i from its module.
uint32_t format_copy(const QrCode& q, bool second) {
  const size_t n = q.size;
  uint32_t bits = 0;
  for (size_t i = 0; i < 15; ++i) {
    size_t x, y;
    // The first copy goes down column 8 and then left along row 8 around the top left finder. It
    // leaves out (8, 6) and (6, 8), which belong to the timing patterns.
    if (!second) {
      static const uint8_t kPos[15][2] = {{8, 0}, {8, 1}, {8, 2}, {8, 3}, {8, 4},
                                          {8, 5}, {8, 7}, {8, 8}, {7, 8}, {5, 8},
                                          {4, 8}, {3, 8}, {2, 8}, {1, 8}, {0, 8}};
      x = kPos[i][0];
      y = kPos[i][1];
    } else if (i < 8) {
      // Bits 0 to 7 run leftwards from the right edge along row 8; at size 21 that is x = 20 down
      // to 13.
      x = n - 1 - i;
      y = 8;
    } else {
      // Bits 8 to 14 run down column 8 to the bottom edge; at size 21 that is y = 14 to 20, just
      // below the dark module at y = 13.
      x = 8;
      y = n - 15 + i;
    }
    bits |= uint32_t{q.get(x, y)} << i;
  }
  return bits;
}

TEST(Qr, FormatAndVersionInformationAsTabulated) {
  // Level M, masks 0 to 7, after the 0x5412 mask; versions 7 to 9.
  const uint32_t kFormat[8] = {0x5412, 0x5125, 0x5E7C, 0x5B4B, 0x45F9, 0x40CE, 0x4F97, 0x4AA0};
  const uint32_t kVersion[3] = {0x07C94, 0x085BC, 0x09A99};
  // These lengths give versions 1, 3, 7, 8 and 9, so codes without and with version information
  // are both covered.
  for (size_t length : {1u, 30u, 106u, 130u, 179u}) {
    const std::string text(length, 'x');
    for (uint8_t mask = 0; mask < 8; ++mask) {
      const auto q = layout::qr::internal::encode_with_mask(text, mask);
      ASSERT_TRUE(q);
      EXPECT_EQ(q->mask, mask);
      EXPECT_EQ(format_copy(*q, false), kFormat[mask]) << length << " mask " << int{mask};
      EXPECT_EQ(format_copy(*q, true), kFormat[mask]) << length << " mask " << int{mask};
      EXPECT_TRUE(q->get(8, q->size - 8)); // the dark module
      // Smaller versions carry no version information, and the index version - 7 would be out of
      // range for them.
      if (q->version < 7) {
        continue;
      }
      uint32_t upper = 0;
      uint32_t lower = 0;
      for (size_t i = 0; i < 18; ++i) {
        // The 18 bits fill a block of 3 by 6, and the lower block is the upper one with x and y
        // exchanged. At version 7 (size 45) bit 4 lies at (35, 1) and at (1, 35).
        upper |= uint32_t{q->get(q->size - 11 + i % 3, i / 3)} << i;
        lower |= uint32_t{q->get(i / 3, q->size - 11 + i % 3)} << i;
      }
      EXPECT_EQ(upper, kVersion[q->version - 7]);
      EXPECT_EQ(lower, kVersion[q->version - 7]);
    }
  }
}

// Only size and modules are filled in. The rows must form a square, because the size is taken from
// the number of rows.
QrCode from_rows(const std::vector<std::string>& rows) {
  QrCode q;
  q.size = rows.size();
  for (const auto& r : rows) {
    for (char c : r) {
      q.modules.push_back(c == '1');
    }
  }
  return q;
}

TEST(Qr, PenaltyOfHandCountedMatrices) {
  // A run of n equal modules, n at least 5, scores n - 2. In the last case ten light rows of 11
  // give 90; six columns of 11 and five of 10 give 54 + 40 = 94.
  struct Case {
    std::vector<std::string> rows;
    uint32_t penalty;
  } cases[] = {
      // 10 runs of five (3 each), 16 light squares (3 each), all light (k 10).
      {{"00000", "00000", "00000", "00000", "00000"}, 30 + 48 + 100},
      // A checkerboard: no run, no square, balanced.
      {{"0101", "1010", "0101", "1010"}, 0},
      // A finder-like row at the left edge (light beyond the edge before it):
      // runs 90 + 94, squares 93 × 3, finder 40, 5 of 121 dark (k 9).
      {{"10111010000", "00000000000", "00000000000", "00000000000", "00000000000", "00000000000",
        "00000000000", "00000000000", "00000000000", "00000000000", "00000000000"},
       184 + 279 + 40 + 90},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(layout::qr::internal::penalty(from_rows(c.rows)), c.penalty) << c.rows[0];
  }
}

TEST(Qr, EncodeKeepsTheLowestPenaltyAndTheLowerMaskOnTies) {
  for (size_t length : {1u, 20u, 77u, 179u}) {
    const std::string text(length, 'k');
    const auto best = layout::qr::encode(text);
    ASSERT_TRUE(best);
    const uint32_t best_penalty = layout::qr::internal::penalty(*best);
    for (uint8_t mask = 0; mask < 8; ++mask) {
      const auto other = layout::qr::internal::encode_with_mask(text, mask);
      const uint32_t p = layout::qr::internal::penalty(*other);
      // If mask 3 was chosen and mask 1 scored the same, this fails at mask 1; an equal score is
      // accepted only from the chosen mask upwards.
      EXPECT_TRUE(p > best_penalty || (p == best_penalty && mask >= best->mask))
          << length << " mask " << int{mask};
      if (mask == best->mask) {
        EXPECT_EQ(other->modules, best->modules);
      }
    }
  }
}

TEST(Qr, MatrixOfSegno) {
  // segno 1.4.1: make("Norvak", version=1, error="M", mode="byte", eci=True,
  // encoding="utf-8", mask=3, boost_error=False).
  const std::vector<std::string> expected = {
      "111111101100101111111", "100000101000101000001", "101110100100101011101",
      "101110101110001011101", "101110100110001011101", "100000100110001000001",
      "111111101010101111111", "000000001010000000000", "101101110000001001011",
      "010111000000100011101", "010110111000101011011", "000011010000110001110",
      "001111110011000000000", "000000001110010100001", "111111101110011010100",
      "100000101111111111001", "101110100101001100100", "101110101100010001000",
      "101110101011010001000", "100000100001101111010", "111111101111100110100",
  };
  // The mask is forced to the one in the segno call, so the comparison does not depend on how a
  // mask is chosen.
  const auto q = layout::qr::internal::encode_with_mask(std::string_view("Norvak"), 3);
  ASSERT_TRUE(q);
  std::vector<std::string> rows;
  for (size_t y = 0; y < q->size; ++y) {
    std::string r;
    for (size_t x = 0; x < q->size; ++x) {
      r.push_back(q->get(x, y) ? '1' : '0');
    }
    rows.push_back(r);
  }
  EXPECT_EQ(rows, expected);
}

} // namespace
