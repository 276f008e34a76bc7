// Base64, number text, UTF-8/UTF-16 and Unicode property tests that run on
// both targets.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "base/base64.h"
#include "base/number_text.h"
#include "base/unicode.h"
#include "base/utf.h"

namespace {

// The length comes from the iterator range, so zero bytes are kept.
std::string string_of(const std::vector<uint8_t>& v) {
  return {v.begin(), v.end()};
}

// ---------------------------------------------------------------- base64

TEST(Base64, KnownVectors) {
  // The rows cover input lengths of 0, 1 and 2 modulo 3, which decide the padding. For "f", 0x66
  // is 01100110: 011001 is 25, "Z", and the remaining 10 is filled up to 100000, 32, "g". Two pad
  // characters complete the group of four.
  struct Case {
    const char* plain;
    const char* encoded;
  } cases[] = {{"", ""},
               {"f", "Zg=="},
               {"fo", "Zm8="},
               {"foo", "Zm9v"},
               {"foob", "Zm9vYg=="},
               {"fooba", "Zm9vYmE="},
               {"foobar", "Zm9vYmFy"},
               {"abc", "YWJj"},
               {"a", "YQ=="}};
  for (const auto& c : cases) {
    EXPECT_EQ(base::base64_encode(std::string_view(c.plain)), c.encoded);
    auto strict = base::base64_decode_strict(c.encoded);
    ASSERT_TRUE(strict.has_value()) << c.encoded;
    EXPECT_EQ(string_of(*strict), c.plain);
    EXPECT_EQ(string_of(base::base64_decode_lenient(c.encoded)), c.plain);
  }
  // The 24 bits split into 62, 63, 62, 63, the last two symbols of the standard alphabet.
  const uint8_t all_high[] = {0xFB, 0xFF, 0xBF}; // uses "+" and "/"
  EXPECT_EQ(base::base64_encode(all_high), "+/+/");
}

TEST(Base64, RoundTripsEveryLengthUpTo70) {
  for (std::size_t n = 0; n <= 70; ++n) {
    std::vector<uint8_t> data(n);
    for (std::size_t i = 0; i < n; ++i) {
      data[i] = static_cast<uint8_t>(i * 97 + n * 31 + 7); // all byte values over the sizes
    }
    const std::string text = base::base64_encode(data);
    // Each started group of three bytes becomes four characters: n = 4 gives 6 / 3 * 4 = 8, and n
    // = 0 gives 0.
    ASSERT_EQ(text.size(), (n + 2) / 3 * 4) << n;
    auto strict = base::base64_decode_strict(text);
    ASSERT_TRUE(strict.has_value()) << n << ": " << strict.error().message;
    EXPECT_EQ(*strict, data) << n;
    EXPECT_EQ(base::base64_decode_lenient(text), data) << n;
    // Line-wrapped as mail and PEM write it: the lenient decoder ignores the breaks.
    std::string wrapped;
    // A break follows each fifth character. As 5 and 4 share no factor, the breaks drift through
    // the positions inside the groups of four.
    for (std::size_t i = 0; i < text.size(); ++i) {
      wrapped += text[i];
      if (i % 5 == 4)
        wrapped += "\r\n";
    }
    EXPECT_EQ(base::base64_decode_lenient(wrapped), data) << n;
  }
}

TEST(Base64, StrictRefusesWhatTheEncoderNeverWrites) {
  // Canonical form matters here: one byte string has one accepted spelling. "YR==" would decode to
  // "a" like "YQ==", but R is 010001 and its low four bits belong to no byte. In the same way
  // "YWK=" stands beside the proper "YWI=" for "ab".
  const char* bad[] = {
      "Y",        // length not a multiple of 4
      "YQ=",      //
      "YQ",       // unpadded
      "YW Jj",    // white space
      "YWJj\n",   //
      "Y===",     // three pad characters
      "====",     //
      "YQ==YWJj", // padding in the middle
      "Y=Jj",     //
      "YR==",     // non-zero unused bits
      "YWK=",     //
      "YW-j",     // URL-safe alphabet
      "YW_j",     //
      "YWJ\xC3",  // non-ASCII byte
  };
  for (const char* text : bad) {
    auto r = base::base64_decode_strict(text);
    ASSERT_FALSE(r.has_value()) << text;
    // rfind with start position 0 is a prefix test, so the message may go on with details after
    // these words.
    EXPECT_EQ(r.error().message.rfind("Geçersiz base64 verisi", 0), 0u) << r.error().message;
  }
}

TEST(Base64, LenientSkipsEveryOtherByteWhereverItStands) {
  // The decoder collects six bits per alphabet character and gives out whole bytes; leftover bits
  // are dropped, so "Y" alone yields nothing. In "YQ==YQ==" the bits 011000 010000 011000 010000
  // regroup as 01100001 00000110 00010000. "-" and "_" are skipped like other foreign characters,
  // not read as the URL-safe 62 and 63.
  struct Case {
    const char* text;
    const char* plain;
  } cases[] = {
      {"YW Jj", "abc"},
      {"YWJj====", "abc"},
      {"YQ", "a"},
      {"Y", ""},
      {"", ""},
      {"====", ""},
      {"=Y=W=J=j=", "abc"},
      {" \t\r\nYWJj\n", "abc"},
      {"Y-W_J.j", "abc"},
      {"YQ==YQ==", "a\x06\x10"},      // padding skipped, so the bits run on: 'a', then 0x06, 0x10
      {"Zm9v\xC3\xA7YmFy", "foobar"}, // a UTF-8 letter in the middle is skipped
      {"Zm9vYmE", "fooba"},           // missing padding
      {"YR==", "a"},                  // non-zero unused bits are dropped
  };
  for (const auto& c : cases) {
    EXPECT_EQ(string_of(base::base64_decode_lenient(c.text)), c.plain) << c.text;
  }
}

TEST(Base64, LenientPrefixStopsAfterTheLimit) {
  std::vector<uint8_t> data(100);
  for (std::size_t i = 0; i < data.size(); ++i)
    data[i] = static_cast<uint8_t>(255 - i);
  const std::string text = base::base64_encode(data);
  // The limit counts decoded bytes, not characters. Values such as 31 and 32 stop inside a group
  // of three bytes, 0 must give nothing, and 500 lies beyond the 100 bytes there are.
  for (std::size_t limit : {0u, 1u, 2u, 3u, 4u, 31u, 32u, 33u, 99u, 100u, 500u}) {
    const auto got = base::base64_decode_lenient_prefix(text, limit);
    const std::size_t want = limit < data.size() ? limit : data.size();
    // The size is asserted first because std::equal below reads as many bytes of data as got
    // holds.
    ASSERT_EQ(got.size(), want) << limit;
    EXPECT_TRUE(std::equal(got.begin(), got.end(), data.begin())) << limit;
  }
  // With separators between every character the slow path must stop too.
  std::string spaced;
  for (char ch : text)
    (spaced += ch) += ' ';
  // 32 bytes are ten whole groups and two bytes of the eleventh, so the stop falls inside a group
  // here as well.
  EXPECT_EQ(base::base64_decode_lenient_prefix(spaced, 32),
            std::vector<uint8_t>(data.begin(), data.begin() + 32));
}

// ---------------------------------------------------------------- UTF-8

TEST(Utf8, EncodesEachLengthAndReplacesNonScalars) {
  // The rows sit on both sides of each change in length: 0x7F/0x80, 0x7FF/0x800 and
  // 0xFFFF/0x10000. U+0131 shows the split: 00100 110001 becomes C4 B1. Surrogates and values
  // above 0x10FFFF come out as U+FFFD, so their encoded length is 3.
  struct Case {
    char32_t c;
    const char* utf8;
  } cases[] = {{U'\0', ""},
               {0x41, "A"},
               {0x7F, "\x7F"},
               {0x80, "\xC2\x80"},
               {0x131, "ı"},
               {0x7FF, "\xDF\xBF"},
               {0x800, "\xE0\xA0\x80"},
               {0xD7FF, "\xED\x9F\xBF"},
               {0xE000, "\xEE\x80\x80"},
               {0xFFFF, "\xEF\xBF\xBF"},
               {0x10000, "\xF0\x90\x80\x80"},
               {0x1F600, "😀"},
               {0x10FFFF, "\xF4\x8F\xBF\xBF"},
               {0xD800, "\xEF\xBF\xBD"},
               {0xDFFF, "\xEF\xBF\xBD"},
               {0x110000, "\xEF\xBF\xBD"}};
  for (const auto& c : cases) {
    // A C string cannot show the NUL character, so the row for U+0000 holds "" and the one-byte
    // result is built here.
    const std::string want = c.c == 0 ? std::string(1, '\0') : std::string(c.utf8);
    EXPECT_EQ(base::encode_utf8(c.c), want) << std::hex << static_cast<uint32_t>(c.c);
    EXPECT_EQ(base::utf8_encoded_length(c.c), want.size());
  }
}

TEST(Utf8, StrictAndLossyOnMalformedSequences) {
  // (bytes, number of U+FFFD in the lossy result, the lossy result with U+FFFD as "?")
  struct Case {
    // One U+FFFD replaces each longest run that could still begin a valid character, otherwise a
    // single byte. E2 82 is such a run and gives one; ED A0 gives two, because ED allows only 80
    // to 9F next. The literal before "b" is split because b is a hex digit and would join the
    // escape.
    std::string_view bytes;
    const char* lossy;
  } cases[] = {
      {"plain", "plain"},
      {"ağaç 😀", "ağaç 😀"},
      {"\xC0\x80", "??"},      // overlong NUL
      {"\xC1\xBF", "??"},      // overlong
      {"\xE0\x80\x80", "???"}, // overlong 3-byte: E0 then 80 is not allowed
      {"\xE0\x9F\xBF", "???"},
      {"\xF0\x80\x80\x80", "????"}, // overlong 4-byte
      {"\xF0\x8F\xBF\xBF", "????"},
      {"\xED\xA0\x80", "???"},                // high surrogate half
      {"\xED\xBF\xBF", "???"},                // low surrogate half
      {"\xED\xA0\x80\xED\xB0\x80", "??????"}, // a CESU-8 pair
      {"\xF4\x90\x80\x80", "????"},           // beyond U+10FFFF
      {"\xF5\x80\x80\x80", "????"},           // 0xF5 and above never lead
      {"\xF8\x88\x80\x80\x80", "?????"},
      {"\xFE", "?"},
      {"\xFF", "?"},
      {"\x80", "?"}, // lone continuation
      {"\x80\xBF\x80", "???"},
      {"\xC3", "?"},         // truncated 2-byte
      {"\xE2\x82", "?"},     // truncated 3-byte: one maximal subpart
      {"\xF0\x9F\x98", "?"}, // truncated 4-byte
      {"a\xF0\x9F\x98"
       "b",
       "a?b"},
      {"\xE2\x82"
       "\xE2\x82\xAC",
       "?€"},
      {"\xF0\x9F\x98\xC3\xA7", "?ç"},
      {"\xC3\xA7\xFF\xC3", "ç??"},
      {"\xE1\x80\xE2\xF0\x91\x92\xF1\xBF\x41", "????A"},                      // WHATWG's example
      {"\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64", "a???b?c??d"}, // Unicode's table 3-8
  };
  for (const auto& c : cases) {
    std::string want;
    // Each "?" stands for U+FFFD, so a row cannot contain a real question mark.
    for (const char* p = c.lossy; *p != 0; ++p) {
      if (*p == '?') {
        want += "\xEF\xBF\xBD";
      } else {
        want += *p;
      }
    }
    // The input is valid exactly when the lossy decoder has nothing to replace, so one expected
    // string serves both the strict and the lossy checks.
    const bool clean = want == std::string(c.bytes);
    EXPECT_EQ(base::is_valid_utf8(c.bytes), clean) << c.lossy;
    EXPECT_EQ(base::decode_utf8(c.bytes).has_value(), clean) << c.lossy;
    EXPECT_EQ(base::utf8_lossy(c.bytes), want) << c.lossy;
    // The direct lossy conversion, the detour through code points and the iterator below must
    // place their replacements identically.
    EXPECT_EQ(base::encode_utf8(base::decode_utf8_lossy(c.bytes)), want) << c.lossy;
    std::string iterated;
    for (char32_t ch : base::utf8_chars(c.bytes))
      base::append_utf8(iterated, ch);
    EXPECT_EQ(iterated, want) << c.lossy;
  }
}

TEST(Utf8, StrictErrorNamesTheBytePosition) {
  // Ten ASCII letters put the bad lead byte at offset 10, counted from 0; "(" is no continuation
  // byte.
  auto r = base::check_utf8("abcdefghij\xC3(");
  ASSERT_FALSE(r.has_value());
  EXPECT_NE(r.error().message.find("10"), std::string::npos) << r.error().message;
  // Faults after a long ASCII run are still found by the word-at-a-time scan.
  std::string long_text(1000, 'x');
  EXPECT_TRUE(base::is_valid_utf8(long_text));
  // C2 needs a continuation byte but is followed by "x". The same text passed just before, so this
  // byte alone causes the refusal.
  long_text[997] = '\xC2';
  EXPECT_FALSE(base::is_valid_utf8(long_text));
}

TEST(Utf8, DecodesEveryScalarValueAndRefusesSurrogates) {
  std::string all;
  std::u32string expect;
  // Every code point below 0x3000 is visited, then every 61st. Since 61 is odd, the steps still
  // run through all 64 values of the last continuation byte.
  for (char32_t c = 0; c <= base::kMaxCodePoint; c += (c < 0x3000 ? 1 : 61)) {
    if (!base::is_scalar_value(c))
      continue;
    base::append_utf8(all, c);
    expect.push_back(c);
  }
  auto decoded = base::decode_utf8(all);
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(*decoded, expect);
  EXPECT_EQ(base::utf8_char_count(all), expect.size());
  for (char32_t s : {0xD800u, 0xDBFFu, 0xDC00u, 0xDFFFu}) {
    // Built by hand because encode_utf8 would replace a surrogate with U+FFFD. 0xD800 gives ED A0
    // 80.
    const std::string raw = {static_cast<char>(0xE0 | (s >> 12)),
                             static_cast<char>(0x80 | ((s >> 6) & 0x3F)),
                             static_cast<char>(0x80 | (s & 0x3F))};
    EXPECT_FALSE(base::is_valid_utf8(raw));
  }
}

TEST(Utf8, OffsetConversionsOnMixedText) {
  // Characters: A, ğ(2), space, ş(2), 😀(4), i, İ(2), ı(2), €(3), z
  const std::string text = "Ağ ş😀iİı€z";
  // Byte offset at which character k starts; the end, 19, is not in the list and is checked
  // separately below.
  const std::size_t starts[] = {0, 1, 3, 4, 6, 10, 11, 13, 15, 18};
  ASSERT_EQ(text.size(), 19u);
  EXPECT_EQ(base::utf8_char_count(text), 10u);
  for (std::size_t k = 0; k < std::size(starts); ++k) {
    EXPECT_EQ(base::utf8_byte_offset(text, k), starts[k]) << k;
    EXPECT_EQ(base::utf8_char_index(text, starts[k]), k) << k;
    EXPECT_TRUE(base::is_utf8_char_boundary(text, starts[k]));
  }
  // An index equal to the character count means the end of the text. One more has no offset, while
  // the clamped form falls back to the end.
  EXPECT_EQ(base::utf8_byte_offset(text, 10), 19u);
  EXPECT_EQ(base::utf8_byte_offset(text, 11), std::nullopt);
  EXPECT_EQ(base::utf8_byte_offset_clamped(text, 500), 19u);
  EXPECT_EQ(base::utf8_char_index(text, 19), 10u);
  EXPECT_EQ(base::utf8_char_index(text, 500), 10u);
  // The index is the number of characters that start before the offset. A, ğ, the space, ş and 😀
  // start before byte 7, hence 5, although 😀 itself has index 4.
  EXPECT_EQ(base::utf8_char_index(text, 7), 5u); // inside 😀: it started before
  EXPECT_FALSE(base::is_utf8_char_boundary(text, 7));
  EXPECT_FALSE(base::is_utf8_char_boundary(text, 2));
  // The end of the text counts as a boundary elsewhere, but an offset beyond it does not.
  EXPECT_FALSE(base::is_utf8_char_boundary(text, 20));
  // The arguments are a start index and a count, not an end: characters 4, 5 and 6. A count that
  // runs past the end is cut, and a start past the end gives an empty result.
  EXPECT_EQ(base::utf8_char_range(text, 4, 3), "😀iİ");
  EXPECT_EQ(base::utf8_char_range(text, 8, 100), "€z");
  EXPECT_EQ(base::utf8_char_range(text, 100, 1), "");

  // Long text, so the eight-bytes-at-a-time paths cross word edges at every phase.
  std::string big;
  std::vector<std::size_t> big_starts;
  const char* pieces[] = {"a", "ç", "€", "😀", "bc", "Ğü"};
  for (int i = 0; i < 400; ++i) {
    // (i * 7) % 6 equals i % 6, so the pieces come in order, mixing lengths of one to four bytes.
    for (char32_t c : base::utf8_chars(pieces[(i * 7) % 6])) {
      // The offset is noted before the character is appended, which makes big_starts[k] the start
      // of character k.
      big_starts.push_back(big.size());
      base::append_utf8(big, c);
    }
  }
  ASSERT_EQ(base::utf8_char_count(big), big_starts.size());
  for (std::size_t k = 0; k < big_starts.size(); ++k) {
    ASSERT_EQ(base::utf8_byte_offset(big, k), big_starts[k]) << k;
    ASSERT_EQ(base::utf8_char_index(big, big_starts[k]), k) << k;
  }
  EXPECT_EQ(base::utf8_byte_offset(big, big_starts.size()), big.size());
  EXPECT_EQ(base::utf8_byte_offset(big, big_starts.size() + 1), std::nullopt);
}

TEST(Utf8, IteratorReportsOffsetsAndLengths) {
  const std::string text = "a\xFFğ😀";
  std::vector<std::pair<std::size_t, uint32_t>> seen;
  auto chars = base::utf8_chars(text);
  // Written with explicit iterators because offset() and length() belong to the iterator, not to
  // the character.
  for (auto it = chars.begin(); it != chars.end(); ++it)
    seen.emplace_back(it.offset(), it.length());
  // The broken byte FF has length 1: length() counts the input bytes used, not the three bytes
  // that U+FFFD would take when encoded.
  const std::vector<std::pair<std::size_t, uint32_t>> want = {{0, 1}, {1, 1}, {2, 2}, {4, 4}};
  EXPECT_EQ(seen, want);
}

// ---------------------------------------------------------------- UTF-16

TEST(Utf16, DecodesPairsAndHandlesUnpairedSurrogates) {
  // A pair carries the code point minus 0x10000 in two halves of ten bits. For U+1F600 that is
  // 0xF600: the upper half 0x3D gives 0xD83D and the lower half 0x200 gives 0xDE00. In the row
  // with two high surrogates only the first is replaced; the second must still be free to pair.
  struct Case {
    std::u16string units;
    const char* lossy; // "?" for U+FFFD
    bool valid;
  } cases[] = {
      {u"", "", true},
      {u"Ağaç", "Ağaç", true},
      {u"\U0001F600x", "😀x", true},
      {{0xD83D}, "?", false},                                // lone high at the end
      {{0xDE00}, "?", false},                                // lone low
      {{0xDE00, 0xD83D}, "??", false},                       // reversed pair
      {{0xD83D, 0x0041}, "?A", false},                       // high followed by a non-surrogate
      {{0xD83D, 0xD83D, 0xDE00}, "?😀", false},               // second high pairs
      {{0x0041, 0xDBFF, 0xDFFF}, "A\xF4\x8F\xBF\xBF", true}, // U+10FFFF
  };
  for (const auto& c : cases) {
    std::string want;
    for (const char* p = c.lossy; *p != 0; ++p) {
      if (*p == '?') {
        want += "\xEF\xBF\xBD";
      } else {
        want += *p;
      }
    }
    EXPECT_EQ(base::decode_utf16_lossy(c.units), want) << c.lossy;
    auto strict = base::decode_utf16(c.units);
    EXPECT_EQ(strict.has_value(), c.valid) << c.lossy;
    // Only valid input can make the round trip, since a replaced surrogate is lost.
    if (c.valid) {
      EXPECT_EQ(*strict, want);
      EXPECT_EQ(base::encode_utf16(want), c.units);
    }
    // The same units as bytes in both orders.
    for (auto order : {base::ByteOrder::kLittleEndian, base::ByteOrder::kBigEndian}) {
      std::vector<uint8_t> raw;
      for (char16_t u : c.units) {
        // Shifts split the unit the same way on either kind of host. 0xD83D becomes 3D D8 in
        // little-endian and D8 3D in big-endian order.
        const auto hi = static_cast<uint8_t>(u >> 8), lo = static_cast<uint8_t>(u);
        if (order == base::ByteOrder::kLittleEndian) {
          raw.insert(raw.end(), {lo, hi});
        } else {
          raw.insert(raw.end(), {hi, lo});
        }
      }
      EXPECT_EQ(base::decode_utf16_bytes_lossy(raw, order), want);
      EXPECT_EQ(base::decode_utf16_bytes(raw, order).has_value(), c.valid);
      if (c.valid) {
        EXPECT_EQ(base::encode_utf16_bytes(want, order), raw);
      }
    }
  }
}

TEST(Utf16, OddByteCount) {
  // One whole unit for "a" and half of another. Strict decoding refuses it; lossy decoding keeps
  // the "a" and turns the spare byte into one U+FFFD.
  const std::vector<uint8_t> odd = {'a', 0, 'b'};
  auto strict = base::decode_utf16_bytes(odd, base::ByteOrder::kLittleEndian);
  ASSERT_FALSE(strict.has_value());
  EXPECT_EQ(strict.error().message.rfind("Geçersiz UTF-16 verisi", 0), 0u);
  EXPECT_EQ(base::decode_utf16_bytes_lossy(odd, base::ByteOrder::kLittleEndian), "a\uFFFD");
  EXPECT_EQ(base::decode_utf16_bytes_lossy(std::vector<uint8_t>{0x00}, base::ByteOrder::kBigEndian),
            "\uFFFD");
  // A high surrogate cut off by the end is one truncated character: one U+FFFD.
  EXPECT_EQ(base::decode_utf16_bytes_lossy(std::vector<uint8_t>{'a', 0, 0x3D, 0xD8, 0x41},
                                           base::ByteOrder::kLittleEndian),
            "a\uFFFD");
  // DC00 is a lone low surrogate with a replacement of its own. D83D and the spare byte after it
  // then share the second one.
  EXPECT_EQ(base::decode_utf16_bytes_lossy(std::vector<uint8_t>{0xDC, 0x00, 0xD8, 0x3D, 0x00},
                                           base::ByteOrder::kBigEndian),
            "\uFFFD\uFFFD");
}

TEST(Utf16, EncodesInvalidUtf8Lossily) {
  // The broken byte becomes the single unit 0xFFFD, so this encoder takes invalid UTF-8 without
  // reporting an error.
  EXPECT_EQ(base::encode_utf16("a\xFF"
                               "b"),
            (std::u16string{u'a', 0xFFFD, u'b'}));
}

// ---------------------------------------------------------------- Unicode data

TEST(Unicode, TablesAreVersion15) {
  // Rows in the next test depend on this version, such as U+31350, so newer tables call for a look
  // at both.
  EXPECT_EQ(base::unicode::unicode_version(), "15.0.0");
}

TEST(Unicode, PropertiesOfSampleCharacters) {
  using base::unicode::GeneralCategory;
  // The flags cannot be derived from the category alone: U+2160 is Nl yet uppercase, and U+0345 is
  // a mark yet lowercase. The last two rows lie beyond U+10FFFF and expect Cn with no property, so
  // a lookup has to answer for values outside the code space too.
  struct Case {
    char32_t c;
    const char* category;
    bool space, alpha, upper, lower, numeric;
  } cases[] = {
      {U' ', "Zs", true, false, false, false, false},
      {U'\t', "Cc", true, false, false, false, false},
      {0x1C, "Cc", false, false, false, false, false}, // a separator control, not White_Space
      {0x85, "Cc", true, false, false, false, false},
      {0xA0, "Zs", true, false, false, false, false},
      {0x200B, "Cf", false, false, false, false, false}, // zero width space is not White_Space
      {0x2028, "Zl", true, false, false, false, false},
      {0x3000, "Zs", true, false, false, false, false},
      {U'A', "Lu", false, true, true, false, false},
      {U'ş', "Ll", false, true, false, true, false},
      {0x130, "Lu", false, true, true, false, false},  // İ
      {0x131, "Ll", false, true, false, true, false},  // ı
      {0x1C5, "Lt", false, true, false, false, false}, // Dž titlecase: neither upper nor lower
      {0xAA, "Lo", false, true, false, true, false},   // ª: Other_Lowercase
      {0x2160, "Nl", false, true, true, false, true},  // Ⅰ: Other_Uppercase and Alphabetic
      {0x345, "Mn", false, true, false, true, false},  // combining ypogegrammeni
      {0x5D0, "Lo", false, true, false, false, false},
      {U'7', "Nd", false, false, false, false, true},
      {0x663, "Nd", false, false, false, false, true},  // Arabic-Indic three
      {0xBD, "No", false, false, false, false, true},   // ½
      {0x4E00, "Lo", false, true, false, false, false}, // CJK, from a First/Last range
      {0x4E09, "Lo", false, true, false, false, false}, // 三: Python's isnumeric, but not Numeric
      {0xAC00, "Lo", false, true, false, false, false}, // Hangul range
      {0x1F600, "So", false, false, false, false, false},
      {0xD800, "Cs", false, false, false, false, false},
      {0xE000, "Co", false, false, false, false, false},
      {0x10FFFD, "Co", false, false, false, false, false},
      {0x378, "Cn", false, false, false, false, false},  // unassigned
      {0x31350, "Lo", false, true, false, false, false}, // CJK Extension H, new in 15.0
      {0x110000, "Cn", false, false, false, false, false},
      {0xFFFFFFFF, "Cn", false, false, false, false, false},
  };
  namespace u = base::unicode;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "U+" << std::hex << static_cast<uint32_t>(c.c));
    EXPECT_EQ(u::category_code(u::general_category(c.c)), c.category);
    EXPECT_EQ(u::is_whitespace(c.c), c.space);
    EXPECT_EQ(u::is_alphabetic(c.c), c.alpha);
    EXPECT_EQ(u::is_uppercase(c.c), c.upper);
    EXPECT_EQ(u::is_lowercase(c.c), c.lower);
    EXPECT_EQ(u::is_numeric(c.c), c.numeric);
    // Alphanumeric is expected to be exactly the union of the two properties, so it needs no
    // column.
    EXPECT_EQ(u::is_alphanumeric(c.c), c.alpha || c.numeric);
  }
}

TEST(Unicode, FullCaseMappings) {
  namespace u = base::unicode;
  // Results are strings because one character can become up to three. Title case is a mapping of
  // its own: ß gives "SS" in upper but "Ss" in title case, and U+1F80 gives two code points in
  // upper but one in title case. Surrogates are written as numbers because a literal cannot name
  // them with an escape.
  struct Case {
    char32_t c;
    std::u32string upper, lower, title;
  } cases[] = {
      {U'a', U"A", U"a", U"A"},
      {U'Z', U"Z", U"z", U"Z"},
      {U'1', U"1", U"1", U"1"},
      {U'ß', U"SS", U"ß", U"Ss"},
      {0x1E9E, U"\u1E9E", U"ß", U"\u1E9E"},      // capital sharp s
      {0x130, U"\u0130", U"i\u0307", U"\u0130"}, // İ: no Turkish rule
      {0x131, U"I", U"\u0131", U"I"},            // ı
      {U'i', U"I", U"i", U"I"},
      {0x3A3, U"\u03A3", U"\u03C3", U"\u03A3"}, // Σ: no final-sigma rule
      {0x3C2, U"\u03A3", U"\u03C2", U"\u03A3"}, // ς
      {0x1C4, U"\u01C4", U"\u01C6", U"\u01C5"}, // DŽ
      {0x1C5, U"\u01C4", U"\u01C6", U"\u01C5"}, // Dž
      {0xFB03, U"FFI", U"\uFB03", U"Ffi"},      // ﬃ: three code points
      {0x390, U"\u0399\u0308\u0301", U"\u0390", U"\u0399\u0308\u0301"},
      {0x149, U"\u02BCN", U"\u0149", U"\u02BCN"},      // ŉ
      {0x1F80, U"\u1F08\u0399", U"\u1F80", U"\u1F88"}, // iota subscript forms
      {0x1F88, U"\u1F08\u0399", U"\u1F80", U"\u1F88"},
      {0x10400, U"\U00010400", U"\U00010428", U"\U00010400"}, // Deseret, beyond the BMP
      {0xFF41, U"\uFF21", U"\uFF41", U"\uFF21"},              // fullwidth a
      {0x4E00, U"\u4E00", U"\u4E00", U"\u4E00"},
      {0xD800, {0xD800}, {0xD800}, {0xD800}},         // a surrogate maps to itself
      {0x110000, {0x110000}, {0x110000}, {0x110000}}, // so does a value beyond U+10FFFF
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "U+" << std::hex << static_cast<uint32_t>(c.c));
    EXPECT_EQ(u::to_upper(c.c).view(), c.upper);
    EXPECT_EQ(u::to_lower(c.c).view(), c.lower);
    EXPECT_EQ(u::to_title(c.c).view(), c.title);
  }
}

TEST(Unicode, StringCaseMapping) {
  namespace u = base::unicode;
  // Characters are mapped without regard to their neighbours or a locale, hence the plain σ at the
  // end of a word. The result can outgrow the input: İ takes two bytes, its lowercase i with
  // U+0307 three. Nor does the mapping reverse: ı becomes I, whose lowercase is i. Broken bytes
  // come out as U+FFFD.
  struct Case {
    std::string_view in, upper, lower;
  } cases[] = {
      {"", "", ""},
      {"Istanbul", "ISTANBUL", "istanbul"},
      {"İstanbul ılık", "İSTANBUL ILIK", "i\u0307stanbul ılık"},
      {"Straße", "STRASSE", "straße"},
      {"ΟΔΟΣ", "ΟΔΟΣ", "οδοσ"}, // no final sigma
      {"ﬃ 😀 Ǆ", "FFI 😀 Ǆ", "ﬃ 😀 ǆ"},
      {"a\xFF"
       "b",
       "A\uFFFDB", "a\uFFFDb"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(u::to_upper_str(c.in), c.upper) << c.in;
    EXPECT_EQ(u::to_lower_str(c.in), c.lower) << c.in;
  }
}

TEST(Unicode, TrimUsesUnicodeWhiteSpace) {
  namespace u = base::unicode;
  // Trimming has to look at whole characters, also from the end. A lone A0 byte is not U+00A0, and
  // E3 80 is only the beginning of U+3000, so both stay and protect the space before them.
  struct Case {
    std::string_view in, start, end, both;
  } cases[] = {
      {"", "", "", ""},
      {"   ", "", "", ""},
      {" a b ", "a b ", " a b", "a b"},
      {"\u00A0\u3000x\u2028\u0085", "x\u2028\u0085", "\u00A0\u3000x", "x"},
      {"\u200Bx\u200B", "\u200Bx\u200B", "\u200Bx\u200B", "\u200Bx\u200B"}, // ZWSP is kept
      {"\t\r\nş\v\f", "ş\v\f", "\t\r\nş", "ş"},
      {"\xC2 x \xA0", "\xC2 x \xA0", "\xC2 x \xA0", "\xC2 x \xA0"}, // broken bytes are not space
      {"x \xE3\x80", "x \xE3\x80", "x \xE3\x80", "x \xE3\x80"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(u::trim_start(c.in), c.start) << c.in;
    EXPECT_EQ(u::trim_end(c.in), c.end) << c.in;
    EXPECT_EQ(u::trim(c.in), c.both) << c.in;
  }
}

// ---------------------------------------------------------------- number text

TEST(NumberText, ShortestPositionalDigits) {
  // as_float picks the overload, because the shortest text depends on the type.
  // 0.30000001192092896 is the float nearest to 0.3 widened to double: as a float "0.3" is enough
  // to identify it, as a double it needs all its 17 digits.
  struct Case {
    double value;
    bool as_float;
    const char* text;
  };
  const Case cases[] = {
      {11, true, "11"},
      {10.5, true, "10.5"},
      {0.1, true, "0.1"},
      {0.1, false, "0.1"},
      {1e-4, true, "0.0001"},
      {-2.25, true, "-2.25"},
      {1e21, false, "1000000000000000000000"},
      // Large values print their exact integer digits, not rounded-off zeros.
      {3.4028234663852886e38, true, "340282346638528859811704183484516925440"},
      {0.30000001192092896, true, "0.3"},
      {0.30000001192092896, false, "0.30000001192092896"},
  };
  for (const auto& c : cases) {
    const std::string got = c.as_float ? base::shortest_fixed(static_cast<float>(c.value))
                                       : base::shortest_fixed(c.value);
    EXPECT_EQ(got, c.text) << c.value;
  }
  // The extremes fit: the smallest subnormal and the largest double.
  const std::string tiny = base::shortest_fixed(std::numeric_limits<double>::denorm_min());
  // The smallest subnormal is about 4.94e-324, and the single digit 5 is enough to identify it, so
  // the text is a long run of zeros ending in 5.
  EXPECT_EQ(tiny.substr(tiny.size() - 4), "0005");
  // The largest double is about 1.8e308, which has 309 digits before the point.
  EXPECT_EQ(base::shortest_fixed(std::numeric_limits<double>::max()).size(), 309u);
}

TEST(NumberText, ShortestReadsBackThroughTheCLibrary) {
  // strtof/strtod are independent of std::to_chars: every text reads back
  // to the same value, and never uses an exponent.
  uint32_t s = 12345;
  for (int i = 0; i < 20000; ++i) {
    s = s * 1664525u + 1013904223u;
    // The mask clears the sign and the lowest exponent bit. The exponent field therefore cannot
    // reach 0xFF, which marks infinity and NaN, while subnormals remain possible.
    const uint32_t bits = s & 0x7F7FFFFFu; // finite, positive
    float f = 0;
    static_assert(sizeof f == sizeof bits);
    // Copying the bytes reinterprets the bits as a float without breaking the aliasing rules.
    std::memcpy(&f, &bits, sizeof f);
    const std::string t = base::shortest_fixed(f);
    ASSERT_EQ(t.find_first_of("eE"), std::string::npos) << t;
    // The comparison is exact on purpose: a text one digit too short would read back as a
    // neighbouring float.
    ASSERT_EQ(std::strtof(t.c_str(), nullptr), f) << t;
  }
}

TEST(NumberText, FixedDecimals) {
  // Rounding works on the exact binary value, and true ties go to the even digit: 2.5 gives "2"
  // and 0.125 gives "0.12". 1.005 is stored slightly below its decimal form and gives "1.00",
  // while 0.05 is stored slightly above, so -0.05 gives "-0.1". A negative number of decimals acts
  // like 0.
  struct Case {
    double value;
    int decimals;
    const char* text;
  };
  const Case cases[] = {
      {75, 1, "75.0"},    {2.5, 0, "2"},        {0.125, 2, "0.12"}, {-0.05, 1, "-0.1"},
      {1.005, 2, "1.00"}, {12.34, 3, "12.340"}, {7, -3, "7"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(base::fixed_digits(c.value, c.decimals), c.text) << c.value << " " << c.decimals;
  }
}

} // namespace
