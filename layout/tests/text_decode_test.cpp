// The kept decoding of the document text against a fresh lossy decoding of
// the same bytes, over edits of text with valid, truncated and invalid
// sequences, at edges that cut sequences apart.
#include "layout/text_decode.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <string>

#include "base/utf.h"

namespace {

// Pieces the edits are made of: ASCII, two- to four-byte characters, their
// parts alone, overlongs, surrogates and bytes that never occur in UTF-8.
const char* const kPieces[] = {"a",
                               " ",
                               "\n",
                               "ş",
                               "İ",
                               "€",
                               "𝄞",
                               "\xC5",
                               "\x9F",
                               "\xE2\x82",
                               "\xF0\x9D\x84",
                               "\xC0\xAF",
                               "\xED\xA0\x80",
                               "\xFF",
                               "\xF4\x90\x80\x80",
                               "ığ"};

std::string random_bytes(std::mt19937& rng, std::size_t pieces) {
  std::string out;
  for (std::size_t i = 0; i < pieces; ++i) {
    out += kPieces[rng() % std::size(kPieces)];
  }
  return out;
}

TEST(DecodedText, EqualsAFreshDecodeAfterEveryEdit) {
  for (const std::size_t spacing :
       {std::size_t{1}, std::size_t{5}, layout::DecodedText::kDefaultSpacing}) {
    SCOPED_TRACE(spacing);
    std::mt19937 rng(31);
    layout::DecodedText decoded(spacing);
    std::string bytes = random_bytes(rng, 200);
    std::u32string before;
    for (int step = 0; step < 400; ++step) {
      decoded.update(bytes);
      ASSERT_EQ(decoded.chars(), base::decode_utf8_lossy(bytes)) << "step " << step;
      // What it reports unchanged is the old text's start and end.
      ASSERT_LE(decoded.same_head(), decoded.same_tail());
      ASSERT_EQ(decoded.chars().substr(0, decoded.same_head()),
                before.substr(0, decoded.same_head()));
      const std::size_t kept = decoded.chars().size() - decoded.same_tail();
      ASSERT_LE(kept, before.size());
      ASSERT_EQ(decoded.chars().substr(decoded.same_tail()), before.substr(before.size() - kept));
      // With what it replaced, the old text is whole again.
      ASSERT_EQ(decoded.chars().substr(0, decoded.same_head()) +
                    std::u32string(decoded.replaced()) +
                    decoded.chars().substr(decoded.same_tail()),
                before)
          << "step " << step;
      before = decoded.chars();
      // Replace a stretch at a byte position, which may cut a sequence apart.
      const std::size_t at = bytes.empty() ? 0 : rng() % (bytes.size() + 1);
      const std::size_t cut = std::min<std::size_t>(rng() % 6, bytes.size() - at);
      bytes.replace(at, cut, random_bytes(rng, rng() % 3));
    }
    decoded.update("");
    EXPECT_TRUE(decoded.chars().empty());
  }
}

TEST(DecodedText, DecodesOnlyAroundTheEdit) {
  std::string bytes;
  for (int i = 0; i < 20000; ++i) {
    bytes += "ğüşıöç ";
  }
  layout::DecodedText decoded;
  decoded.update(bytes);
  EXPECT_EQ(decoded.decoded(), bytes.size());
  bytes.insert(bytes.size() / 2, "ş");
  decoded.update(bytes);
  EXPECT_EQ(decoded.chars(), base::decode_utf8_lossy(bytes));
  EXPECT_LT(decoded.decoded(), 16u);
}

// A text decoded as far as a reader asks holds the fresh decoding's first
// characters at every step; whatever update comes next (described or not,
// of the same text or an edited one) gives the whole decoding.
TEST(DecodedText, DecodesAPrefixAsFarAsAskedThenTheRestOnUpdate) {
  std::mt19937 rng(7);
  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE(round);
    std::string bytes;
    // Long ASCII stretches between the pieces, so that whole words are read.
    for (int i = 0; i < 400; ++i) {
      bytes += random_bytes(rng, 1 + rng() % 4);
      bytes.append(rng() % 40, static_cast<char>('a' + rng() % 26));
    }
    const std::u32string full = base::decode_utf8_lossy(bytes);
    layout::DecodedText decoded(round % 2 == 0 ? 64 : layout::DecodedText::kDefaultSpacing);
    if (round == 0) {
      // Asked for characters far past the end (offsets a file may hold):
      // all of it, once.
      decoded.begin_partial(bytes);
      decoded.decode_through(bytes, std::numeric_limits<std::size_t>::max());
      EXPECT_FALSE(decoded.partial());
      ASSERT_EQ(decoded.chars(), full);
    }
    decoded.begin_partial(bytes);
    std::size_t asked = 0;
    while (decoded.partial() && asked < full.size()) {
      asked += rng() % 9000;
      decoded.decode_through(bytes, asked);
      ASSERT_GE(decoded.size(), std::min(asked + 1, full.size()));
      ASSERT_EQ(decoded.chars(), full.substr(0, decoded.size()));
    }
    std::string next = bytes;
    const std::size_t at = next.size() / 3;
    if (round % 3 == 1) {
      next.insert(at, "ş yeni");
    }
    if (round % 2 == 0) {
      decoded.update(next);
    } else {
      decoded.update(next, at, bytes.size() - at);
    }
    EXPECT_FALSE(decoded.partial());
    decoded.move_gap(decoded.size());
    ASSERT_EQ(decoded.chars(), base::decode_utf8_lossy(next));
    // And it keeps its places for the edits after.
    const std::size_t mid = next.size() / 2;
    const std::size_t tail = next.size() - mid - 3;
    next.replace(mid, 3, "ğüş");
    decoded.update(next, mid, tail);
    decoded.move_gap(decoded.size());
    ASSERT_EQ(decoded.chars(), base::decode_utf8_lossy(next));
  }
}

} // namespace
