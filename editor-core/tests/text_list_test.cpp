// Typed list markers: the marker grammar, bodies and Roman numerals, level
// markers, format codes and the NumberType values written for attribute lists.
#include "editor-core/text_list.h"

#include <gtest/gtest.h>

namespace tl = editor_core::text_list;
using tl::KindTag;
using tl::ListFormat;
using tl::ListKind;

namespace {

// Length counts characters, not bytes, and includes the tab. For a text that is no marker the
// fields after found are not compared.
struct ParseCase {
  const char* text;
  bool found;
  const char* body;
  std::size_t length;
  char32_t suffix;
};

TEST(TextListParse, MarkerGrammar) {
  // Limits are tested from both sides: 8 digits pass and 9 fail, 16 letters pass and 17 fail.
  // Inside a multi-level marker a group of 7 digits is already too long. Letters must be one
  // letter repeated or a Roman numeral, in a single case, which rules out "ab" and "iI". The tab
  // is required, and a bullet reports a space as its suffix.
  const ParseCase cases[] = {
      {"12.\tText", true, "12", 4, U'.'},
      {"b)\t", true, "b", 3, U')'},
      {"xiv.\t", true, "xiv", 5, U'.'},
      {"1)\t", true, "1", 3, U')'},
      {"1.\t", true, "1", 3, U'.'},
      {"12345678.\t", true, "12345678", 10, U'.'},
      {"BBB)\tx", true, "BBB", 5, U')'},
      {"\xE2\x80\xA2\tText", true, "\xE2\x80\xA2", 2, U' '}, // •
      {"\xE2\x80\x93\t", true, "\xE2\x80\x93", 2, U' '},     // –
      {"ab.\t", false, "", 0, 0},
      {"Ab.\t", false, "", 0, 0},
      {"iI.\t", false, "", 0, 0},
      {"1. Text", false, "", 0, 0},
      {"123456789.\t", false, "", 0, 0},
      {"(a)\t", false, "", 0, 0},
      {"a1.\t", false, "", 0, 0},
      {"1.1\t", false, "", 0, 0},
      {"1234567.1.\t", false, "", 0, 0},
      {"\xE2\x80\xA2 Text", false, "", 0, 0},
      {"\xE2\x80\xA2", false, "", 0, 0},
      {"*\t", false, "", 0, 0},
      {"", false, "", 0, 0},
      {"aaaaaaaaaaaaaaaaa.\t", false, "", 0, 0}, // 17 letters
      {"aaaaaaaaaaaaaaaa.\t", true, "aaaaaaaaaaaaaaaa", 18, U'.'},
      {"iiii.\t", true, "iiii", 6, U'.'}, // one letter repeated, though no numeral
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto m = tl::parse_marker(c.text);
    // This must be an ASSERT on has_value: past it, an empty result can only be an expected one,
    // so the reads below have a marker to look at.
    ASSERT_EQ(m.has_value(), c.found);
    if (!m) {
      continue;
    }
    EXPECT_EQ(m->body, c.body);
    EXPECT_EQ(m->length, c.length);
    EXPECT_EQ(m->suffix, c.suffix);
  }
}

TEST(TextListParse, MultiLevel) {
  auto m = tl::parse_marker("1.1.\tx");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->levels, (std::vector<uint64_t>{1, 1}));
  EXPECT_EQ(m->body, "1.1");
  EXPECT_EQ(m->length, 5u);

  // The body is rebuilt from the values and loses the leading zero, while the length still covers
  // what was typed: 01.2. and the tab make 6. Code that cuts a marker out of the text needs the
  // length, not the size of the body.
  m = tl::parse_marker("01.2.\t");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->body, "1.2");
  EXPECT_EQ(m->length, 6u);

  m = tl::parse_marker("3.10.2.\t");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->levels, (std::vector<uint64_t>{3, 10, 2}));
  EXPECT_FALSE(m->bullet);
}

TEST(TextListParse, OnlyFirstFortyCharactersCount) {
  // 19 groups "1." = 38 characters, then a tab at 39: found.
  std::string ok;
  // Nineteen levels still parse, so the depth of a typed marker is bounded by the examined
  // characters and not by a level count.
  for (int i = 0; i < 19; ++i) {
    ok += "1.";
  }
  EXPECT_TRUE(tl::parse_marker(ok + "\t"));
  // 20 groups put the tab at character 41: beyond the examined characters.
  EXPECT_FALSE(tl::parse_marker(ok + "1.\t"));
  // Multi-byte characters count as one each.
  EXPECT_FALSE(tl::parse_marker("\xC3\xA7.\t")); // ç is not an ASCII letter
}

TEST(TextListBody, Bodies) {
  // Letters repeat instead of counting on as ab, ac: the letter is (n - 1) % 26 and the repeat
  // count (n - 1) / 26 + 1. For 28 that is b, twice; for 391 it is a, 16 times. 16 is also the
  // cap, so 100000 gives no longer body.
  const ListKind small = ListKind::of(KindTag::CharSmall);
  EXPECT_EQ(ListFormat::body(small, 0), "");
  EXPECT_EQ(ListFormat::body(small, 1), "a");
  EXPECT_EQ(ListFormat::body(small, 26), "z");
  EXPECT_EQ(ListFormat::body(small, 27), "aa");
  EXPECT_EQ(ListFormat::body(small, 28), "bb");
  EXPECT_EQ(ListFormat::body(small, 53), "aaa");
  EXPECT_EQ(ListFormat::body(small, 391), std::string(16, 'a'));
  EXPECT_EQ(ListFormat::body(small, 100000).size(), 16u);
  EXPECT_EQ(ListFormat::body(ListKind::of(KindTag::CharBig), 3), "C");
  // Roman numerals end at 3999; beyond that the body falls back to plain digits.
  EXPECT_EQ(ListFormat::body(ListKind::of(KindTag::RomanBig), 4000), "4000");
  EXPECT_EQ(ListFormat::body(ListKind::of(KindTag::RomanSmall), 14), "xiv");
  EXPECT_EQ(ListFormat::body(ListKind::of(KindTag::Number), 0), "0");
  // A bullet ignores the value, here 7.
  EXPECT_EQ(ListFormat::body(ListKind::make_bullet(U'\u25A0'), 7), "\xE2\x96\xA0");
}

TEST(TextListRoman, RoundTripAndRejects) {
  for (uint64_t n = 1; n < 4000; ++n) {
    // Even numbers are written in capitals and odd ones in small letters, so one loop covers both
    // cases of roman_value.
    const std::string r = tl::roman(n, n % 2 == 0);
    ASSERT_EQ(tl::roman_value(r), n) << r;
  }
  EXPECT_EQ(tl::roman(3999, true), "MMMCMXCIX");
  EXPECT_EQ(tl::roman(0, false), "0");
  EXPECT_EQ(tl::roman_value("MMMCMXCIX"), 3999u);
  EXPECT_EQ(tl::roman_value("XIV"), 14u);
  // These use Roman letters in a wrong order or too often, or hold other letters. The marker
  // grammar still accepts "iiii" as a repeated letter, so a parsed marker need not have a Roman
  // value.
  for (const char* bad : {"iiii", "vx", "mmmm", "ic", "", "abc", "xiva", "IIII"}) {
    EXPECT_FALSE(tl::roman_value(bad)) << bad;
  }
}

TEST(TextListFormat, CodesAndMarkers) {
  const char* codes[] = {"1.",           "1)",           "a.",           "a)",
                         "A.",           "A)",           "i.",           "i)",
                         "I.",           "I)",           "\xE2\x80\xA2", "\xE2\x97\xA6",
                         "\xE2\x96\xA0", "\xE2\x96\xBA", "\xE2\x97\x8B", "\xE2\x80\x93"};
  for (const char* code : codes) {
    const auto f = ListFormat::from_code(code);
    ASSERT_TRUE(f) << code;
    EXPECT_EQ(f->code(), code);
  }
  // A code is the marker for 1, so "b." is a fine marker but no code. A number without its suffix
  // is refused as well.
  for (const char* bad : {"b.", "1-", "1..", "", "*", "11", "1"}) {
    EXPECT_FALSE(ListFormat::from_code(bad)) << bad;
  }
  const auto dot = ListFormat::from_code("1.");
  EXPECT_EQ(dot->kind, ListKind::of(KindTag::Number));
  EXPECT_EQ(dot->suffix, U'.');
  const auto bullet = ListFormat::from_code("\xE2\x97\xA6");
  // The space only stands for "no suffix": the marker below is the bullet and the tab, with no
  // space between.
  EXPECT_EQ(bullet->suffix, U' ');
  EXPECT_EQ(bullet->marker(5), "\xE2\x97\xA6\t");
  EXPECT_EQ(ListFormat::from_code("i.")->marker(4), "iv.\t");
  EXPECT_EQ(ListFormat::from_code("1)")->marker(3), "3)\t");
  // A marker produced for any value parses back to that value.
  for (const char* code : {"1.", "1)", "a.", "A)", "i.", "I)"}) {
    const auto f = *ListFormat::from_code(code);
    // 390 is z written 15 times, still under the cap of 16 letters. Values above 16 * 26 = 416
    // could not come back from a letter marker.
    for (uint64_t n : {1u, 2u, 9u, 26u, 27u, 49u, 390u}) {
      const auto m = tl::parse_marker(f.marker(n) + "text");
      ASSERT_TRUE(m) << code << n;
      // The kind has to be passed in because the text alone is ambiguous: "i" is 9 as a letter and
      // 1 as a Roman numeral.
      EXPECT_EQ(tl::value_in(*m, f.kind), n) << code << n;
    }
  }
}

TEST(TextListFormat, LevelMarkers) {
  // The index is the level and entry 0 is unused, so level 1 stands at 3 and level 2 at 1. Four
  // entries make 3 the deepest level that can be written.
  const uint64_t counters[] = {0, 3, 1, 0};
  const auto num = *ListFormat::from_code("1.");
  EXPECT_EQ(tl::level_marker(num, counters, 2), "3.1.\t");
  EXPECT_EQ(tl::level_marker(num, counters, 1), "3.\t");
  EXPECT_EQ(tl::level_marker(num, counters, 0), "3.\t");     // 0 counts as 1
  EXPECT_EQ(tl::level_marker(num, counters, 9), "3.1.0.\t"); // clamped to 3
  // Formats other than "1." write only the counter of their own level, and there a counter of 0 is
  // raised to 1. The dotted form above keeps the 0.
  EXPECT_EQ(tl::level_marker(*ListFormat::from_code("a)"), counters, 2), "a)\t");
  EXPECT_EQ(tl::level_marker(*ListFormat::from_code("1)"), counters, 3), "1)\t"); // 0 -> 1
  // Bullets take nothing from the counters; the level picks the sign, and level 4 is back at the
  // round bullet. A dash stays a dash at any depth tested here.
  const uint64_t ten[10] = {};
  const auto bullet = *ListFormat::from_code("\xE2\x80\xA2");
  EXPECT_EQ(tl::level_marker(bullet, ten, 2), "\xE2\x97\xA6\t");
  EXPECT_EQ(tl::level_marker(bullet, ten, 3), "\xE2\x96\xA0\t");
  EXPECT_EQ(tl::level_marker(bullet, ten, 4), "\xE2\x80\xA2\t");
  const auto dash = *ListFormat::from_code("\xE2\x80\x93");
  EXPECT_EQ(tl::level_marker(dash, ten, 5), "\xE2\x80\x93\t");
}

TEST(TextListKinds, GuessAndValues) {
  struct Case {
    const char* text;
    ListKind kind;
  };
  const Case cases[] = {
      {"i.\t", ListKind::of(KindTag::RomanSmall)},
      {"v.\t", ListKind::of(KindTag::CharSmall)},
      {"vi.\t", ListKind::of(KindTag::RomanSmall)},
      {"II.\t", ListKind::of(KindTag::RomanBig)},
      {"ZZ.\t", ListKind::of(KindTag::CharBig)},
      {"I)\t", ListKind::of(KindTag::RomanBig)},
      {"7)\t", ListKind::of(KindTag::Number)},
      {"1.2.\t", ListKind::of(KindTag::Number)},
      {"\xE2\x96\xBA\t", ListKind::make_bullet(U'\u25BA')},
  };
  for (const auto& c : cases) {
    const auto m = tl::parse_marker(c.text);
    ASSERT_TRUE(m) << c.text;
    EXPECT_EQ(tl::guess_kind(*m), c.kind) << c.text;
  }
  const auto c = *tl::parse_marker("c)\t");
  // One marker can have a value in two kinds, but the case has to match: c is the third letter and
  // also Roman 100, and nothing as a capital.
  EXPECT_EQ(tl::value_in(c, ListKind::of(KindTag::CharSmall)), 3u);
  EXPECT_EQ(tl::value_in(c, ListKind::of(KindTag::RomanSmall)), 100u);
  EXPECT_FALSE(tl::value_in(c, ListKind::of(KindTag::CharBig)));
  EXPECT_FALSE(tl::value_in(c, ListKind::of(KindTag::Number)));
  EXPECT_EQ(tl::value_in(*tl::parse_marker("bb.\t"), ListKind::of(KindTag::CharSmall)), 28u);
  // A multi-level marker gives the number of its last level.
  EXPECT_EQ(tl::value_in(*tl::parse_marker("3.10.2.\t"), ListKind::of(KindTag::Number)), 2u);
  EXPECT_EQ(tl::value_in(*tl::parse_marker("12345678.\t"), ListKind::of(KindTag::Number)),
            12345678u);
  const auto bullet = *tl::parse_marker("\xE2\x80\xA2\t");
  // A bullet has the value 1 for its own sign and none for another, so lists with different
  // bullets can be told apart.
  EXPECT_EQ(tl::value_in(bullet, ListKind::make_bullet(U'\u2022')), 1u);
  EXPECT_FALSE(tl::value_in(bullet, ListKind::make_bullet(U'\u25E6')));
  EXPECT_FALSE(tl::value_in(bullet, ListKind::of(KindTag::Number)));
}

TEST(TextListKinds, NumberTypes) {
  struct Case {
    const char* code;
    bool multi;
    const char* value;
  };
  // The multi flag changes the value only for "1."; "I)" gets its usual one with the flag set.
  const Case cases[] = {
      {"1.", false, ""},
      {"1.", true, "NUMBER_TYPE_NUMBER_DOT_3"},
      {"1)", false, "NUMBER_TYPE_NUMBER_PARANTHESE"},
      {"a.", false, "NUMBER_TYPE_CHAR_SMALL_DOT"},
      {"a)", false, "NUMBER_TYPE_CHAR_SMALL_PARANTHESE"},
      {"A.", false, "NUMBER_TYPE_CHAR_BIG_DOT"},
      {"A)", false, "NUMBER_TYPE_CHAR_BIG_PARANTHESE"},
      {"i.", false, "NUMBER_TYPE_ROMAN_SMALL_DOT"},
      {"i)", false, "NUMBER_TYPE_ROMAN_SMALL_PARANTHESE"},
      {"I.", false, "NUMBER_TYPE_ROMAN_BIG_DOT"},
      {"I)", true, "NUMBER_TYPE_ROMAN_BIG_PARANTHESE"},
      {"\xE2\x80\xA2", false, ""},
  };
  for (const auto& c : cases) {
    const auto f = *ListFormat::from_code(c.code);
    const std::string v = tl::number_type_for(f.suffix, f.kind, c.multi);
    EXPECT_EQ(v, c.value) << c.code;
    // Bullets are left out because they write an empty value, which reads back as "1.".
    if (!f.kind.is_bullet()) {
      EXPECT_EQ(tl::format_for_number_type(v), f) << c.code; // reads back
    }
  }
  // Reading accepts more names than the table above writes; these two still yield a suffix and a
  // kind.
  EXPECT_EQ(tl::format_for_number_type("NUMBER_TYPE_NUMBER_D_PARANTHESE").suffix, U')');
  EXPECT_EQ(tl::format_for_number_type("NUMBER_TYPE_CHAR_SMALL_TRE"),
            (ListFormat{U'.', ListKind::of(KindTag::CharSmall)}));
  EXPECT_EQ(tl::format_for_number_type(""), *ListFormat::from_code("1."));
}

} // namespace
