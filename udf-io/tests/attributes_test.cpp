// The attribute grammars of content.xml and which attributes leave the map.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "udf-io/attributes.h"

namespace {

using udf_io::parse::take_bool;
using udf_io::parse::take_color;
using udf_io::parse::take_f32;
using udf_io::parse::take_f64;
using udf_io::parse::take_i64;
using udf_io::parse::take_u16;
using udf_io::parse::take_u8;
using udf_io::parse::take_usize;
using udf_model::AttrMap;

// The single key "k" is the one the take checks below look up, so the attribute name plays no part
// in these cases.
AttrMap one(const char* value) { return AttrMap{{"k", udf_model::SharedText(value)}}; }

// Runs `take` on a map holding only k=value; checks the result and that the
// entry left the map exactly when a value came out.
template <class Take, class T>
void expect_take(Take take, const char* value, std::optional<T> expected) {
  // Taking alters the map, so each case needs a fresh one.
  AttrMap m = one(value);
  const auto got = take(m, "k");
  EXPECT_EQ(got, expected) << "value \"" << value << "\"";
  // Text that does not parse must stay in the map, which lets a caller keep the raw attribute; a
  // parsed value must not be left there as a duplicate.
  EXPECT_EQ(m.contains("k"), !expected.has_value()) << "value \"" << value << "\"";
}

// Offsets are capped at 1073741823 (2^30 - 1), and a capped value still counts as parsed, so its
// entry leaves the map. Only text past 64 bits is refused: 2^64 - 1 gives the cap, 2^64 gives no
// value and stays.
TEST(Attributes, Unsigned) {
  using O = std::optional<udf_model::Offset>;
  const std::pair<const char*, O> cases[] = {
      {"0", 0},          {"42", 42},        {"+7", 7},           {"007", 7},
      {"", std::nullopt}, {"+", std::nullopt}, {"-1", std::nullopt}, {" 1", std::nullopt},
      {"1 ", std::nullopt}, {"12abc", std::nullopt}, {"1.0", std::nullopt}, {"++1", std::nullopt},
      {"0x10", std::nullopt}, {"１", std::nullopt},  // full-width digit
      // Beyond the cap (and beyond 32 bits) reads the same in both targets.
      {"1073741823", 1073741823}, {"1073741824", 1073741823}, {"4294967296", 1073741823},
      {"18446744073709551615", 1073741823},
      {"18446744073709551616", std::nullopt},  // beyond 64 bits does not parse
  };
  for (const auto& [text, want] : cases) {
    expect_take(take_usize, text, want);
  }
}

// Unlike offsets, the narrow types refuse what does not fit instead of capping it: 255 is taken,
// 256 stays in the map. A minus sign is refused even for "-0", whose value would fit.
TEST(Attributes, NarrowUnsigned) {
  using O8 = std::optional<uint8_t>;
  for (const auto& [text, want] : std::initializer_list<std::pair<const char*, O8>>{
           {"0", 0}, {"255", 255}, {"+255", 255}, {"256", std::nullopt}, {"-0", std::nullopt}}) {
    expect_take(take_u8, text, want);
  }
  using O16 = std::optional<uint16_t>;
  for (const auto& [text, want] : std::initializer_list<std::pair<const char*, O16>>{
           {"65535", 65535}, {"65536", std::nullopt}, {"99999", std::nullopt}, {"3", 3}}) {
    expect_take(take_u16, text, want);
  }
}

// Both ends of the int64_t range parse, and one step past either end gives no value rather than
// the nearest limit. One sign at most is accepted, and it needs a digit after it.
TEST(Attributes, Signed) {
  using O = std::optional<int64_t>;
  const std::pair<const char*, O> cases[] = {
      {"0", 0},
      {"-1", -1},
      {"+5", 5},
      {"9223372036854775807", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
      {"9223372036854775808", std::nullopt},
      {"-9223372036854775809", std::nullopt},
      {"-", std::nullopt},
      {"+-1", std::nullopt},
      {"--1", std::nullopt},
      {" 1", std::nullopt},
  };
  for (const auto& [text, want] : cases) {
    expect_take(take_i64, text, want);
  }
}

// Too small and too large are treated differently: 1e-400 underflows to 0 and is taken, while
// 1e309 would become infinity and is refused, as are spelled-out infinities and NaN. A digit may
// be missing on one side of the point but not on both.
TEST(Attributes, Floats) {
  using O = std::optional<double>;
  const std::pair<const char*, O> cases[] = {
      {"12", 12.0},        {"12.5", 12.5},       {".5", 0.5},          {"5.", 5.0},
      {"1e3", 1000.0},     {"-2.5E-1", -0.25},   {"+3", 3.0},          {"-0", -0.0},
      {"0.1", 0.1},        {"1e-400", 0.0},      {"", std::nullopt},   {".", std::nullopt},
      {"e5", std::nullopt}, {"1e", std::nullopt}, {"1e+", std::nullopt}, {" 1", std::nullopt},
      {"1 ", std::nullopt}, {"1,5", std::nullopt}, {"0x1p3", std::nullopt},
      {"inf", std::nullopt}, {"-Infinity", std::nullopt}, {"NaN", std::nullopt},
      {"nan", std::nullopt}, {"1e309", std::nullopt},  // overflows to infinity
      {"1.5.2", std::nullopt}, {"1e5.5", std::nullopt},
  };
  for (const auto& [text, want] : cases) {
    expect_take(take_f64, text, want);
  }
  using F = std::optional<float>;
  // Range is judged in single precision: 1e39 fits a double easily, yet must be refused here.
  const std::pair<const char*, F> f32_cases[] = {
      {"12.5", 12.5f},
      {"0.1", 0.1f},  // rounded once, straight to single precision
      {"3.4028235e38", 3.4028235e38f},
      {"1e39", std::nullopt},  // beyond single precision: does not parse
      {"-1e39", std::nullopt},
      {"nan", std::nullopt},
  };
  for (const auto& [text, want] : f32_cases) {
    expect_take(take_f32, text, want);
  }
  // A decimal that lies just past the midpoint between two floats: rounding
  // through double first would land on the lower one.
  AttrMap m = one("1.00000005960464477550");
  // The midpoint is 1 + 2^-24, and the text exceeds it by about 1e-19, far less than a double can
  // resolve near 1. Going through double would give exactly the midpoint, and the tie would then
  // go to the even neighbour, 1.0f, instead of the next float up.
  EXPECT_EQ(take_f32(m, "k"), std::nextafter(1.0f, 2.0f));
}

// The result is the low 24 bits of a signed decimal: -65536 is 0xFFFF0000 in 32 bits, which leaves
// 0xFF0000, the same colour as the positive 16711680. White space around the number is allowed
// here, though the plain number readers refuse it.
TEST(Attributes, Colour) {
  using O = std::optional<udf_model::Color>;
  const std::pair<const char*, O> cases[] = {
      {"-16777216", udf_model::Color{0x000000}},
      {"-1", udf_model::Color{0xFFFFFF}},
      {" -65536 ", udf_model::Color{0xFF0000}},
      {"\xC2\xA0-65536\t", udf_model::Color{0xFF0000}},  // Unicode white space trims
      {"16711680", udf_model::Color{0xFF0000}},
      {"+255", udf_model::Color{0x0000FF}},
      {"-13347208", udf_model::Color{0x345678}},
      {"", std::nullopt},
      {"-", std::nullopt},
      {"0x10", std::nullopt},
      {"1.5", std::nullopt},
      {"99999999999999999999", std::nullopt},
  };
  for (const auto& [text, want] : cases) {
    expect_take(take_color, text, want);
  }
}

// Only the exact text "true" is true; any other text is false and is still consumed, unlike a
// number that fails to parse.
TEST(Attributes, BooleanAlwaysLeavesTheMap) {
  const std::pair<const char*, bool> cases[] = {
      {"true", true}, {"True", false}, {"TRUE", false}, {"1", false},
      {"yes", false}, {"", false},     {" true", false},
  };
  for (const auto& [text, want] : cases) {
    AttrMap m = one(text);
    EXPECT_EQ(take_bool(m, "k"), want) << text;
    EXPECT_FALSE(m.contains("k")) << text;
  }
  AttrMap empty;
  // An absent attribute gives no value rather than false, so a caller can tell the two apart.
  EXPECT_EQ(take_bool(empty, "k"), std::nullopt);
}

AttrMap map_of(std::initializer_list<std::pair<const char*, const char*>> pairs) {
  AttrMap m;
  for (const auto& [k, v] : pairs) {
    m.emplace(k, udf_model::SharedText(v));
  }
  return m;
}

TEST(Attributes, CharStyle) {
  AttrMap m = map_of({{"family", "Arial"},
                      {"size", "abc"},
                      {"bold", "TRUE"},
                      {"italic", "true"},
                      {"foreground", " -65536 "},
                      {"background", "x"},
                      {"other", "kept"}});
  // Styles are read by taking from the map passed in, so what remains in it afterwards is part of
  // the result.
  const udf_model::CharStyle s = udf_io::parse::char_style_from_raw(m);
  EXPECT_EQ(s.family, "Arial");
  EXPECT_EQ(s.size, 12.0f);
  EXPECT_FALSE(s.bold);
  EXPECT_TRUE(s.italic);
  EXPECT_EQ(s.foreground.rgb, 0xFF0000u);
  EXPECT_EQ(s.background.rgb, 0xFFFFFFu);
  // Size and background kept their defaults, and their unparsed text stays beside the unknown
  // name. "TRUE" for bold is gone, since booleans are consumed whatever they say.
  EXPECT_EQ(m, map_of({{"size", "abc"}, {"background", "x"}, {"other", "kept"}}));

  // An empty family is a valid value and is taken, while a size too large for a float falls back
  // to 12 and stays.
  AttrMap empty_family = map_of({{"family", ""}, {"size", "1e39"}});
  const udf_model::CharStyle e = udf_io::parse::char_style_from_raw(empty_family);
  EXPECT_EQ(e.family, "");
  EXPECT_EQ(e.size, 12.0f);
  EXPECT_EQ(empty_family, map_of({{"size", "1e39"}}));
}

TEST(Attributes, ParagraphStyle) {
  struct Case {
    const char* alignment;
    uint8_t want;
    // Whether the attribute is still in the map after reading.
    bool stays;
  };
  // "7" and "-1" are integers outside the accepted alignments: they become 0 and are consumed. "x"
  // also gives 0, but stays because it is no integer.
  const Case cases[] = {
      {"2", 2, false}, {"3", 3, false}, {"7", 0, false}, {"-1", 0, false}, {"x", 0, true},
  };
  for (const auto& c : cases) {
    AttrMap m = map_of({{"Alignment", c.alignment}});
    EXPECT_EQ(udf_io::parse::paragraph_style_from_raw(m).alignment, c.want) << c.alignment;
    EXPECT_EQ(m.contains("Alignment"), c.stays) << c.alignment;
  }

  AttrMap m = map_of({{"LeftIndent", "10.5"},
                      {"LineSpacing", "nan"},
                      {"TabSet", "72:1:0, 144.5:3:2,abc:1:1,200"},
                      {"Bulleted", "true"},
                      {"Numbered", "yes"},
                      {"PageBreakBefore", "true"},
                      {"Hanging", "4"},
                      {"NumberType", "NUMBER_TYPE_NUMBER_DOT"}});
  const udf_model::ParagraphStyle s = udf_io::parse::paragraph_style_from_raw(m);
  EXPECT_EQ(s.left_indent, 10.5f);
  EXPECT_EQ(s.line_spacing, 0.0f);
  // Four pieces give three stops: "abc" has no position and is dropped without spoiling the rest,
  // while "200" needs no further parts. The assertion also guards the index below.
  ASSERT_EQ(s.tabs.size(), 3u);
  // The blank after the comma is ignored, and the middle part, 3, is read as 0 while the last part
  // is kept.
  EXPECT_EQ(s.tabs[1], (udf_model::TabStop{144.5f, 0, 2}));
  EXPECT_TRUE(s.bulleted);
  EXPECT_FALSE(s.numbered);
  EXPECT_TRUE(s.page_break_before);
  EXPECT_EQ(s.hanging, 4.0f);
  // TabSet is consumed despite its bad piece. NumberType stays as raw text, although it is no
  // parse failure.
  EXPECT_EQ(m, map_of({{"LineSpacing", "nan"}, {"NumberType", "NUMBER_TYPE_NUMBER_DOT"}}));
}

TEST(Attributes, PageFormat) {
  // With no attributes at all, the result must equal a default-constructed format.
  const udf_model::PageFormat d = udf_io::parse::page_from_raw({});
  EXPECT_EQ(d, udf_model::PageFormat{});
  EXPECT_EQ(d.media_size, 1);
  EXPECT_EQ(d.left_margin, 42.52);
  EXPECT_EQ(d.footer_offset, 20.0);

  const udf_model::PageFormat p = udf_io::parse::page_from_raw(
      map_of({{"mediaSizeName", "3"},
              {"paperOrientation", "0"},
              {"leftMargin", "70.87"},
              {"rightMargin", "wide"},
              {"headerFOffset", "1e400"},
              {"footerFOffset", "15"},
              {"foo", "bar"}}));
  EXPECT_EQ(p.media_size, 3);
  EXPECT_EQ(p.orientation, 0);
  EXPECT_EQ(p.left_margin, 70.87);
  EXPECT_EQ(p.right_margin, 42.52);
  EXPECT_EQ(p.header_offset, 20.0);
  EXPECT_EQ(p.footer_offset, 15.0);
  EXPECT_FALSE(p.bg_image);
  // Leftovers travel in the returned format: unknown names, plus known ones whose value failed.
  // Here "wide" and the overflowing 1e400 leave the defaults 42.52 and 20 in place, and both texts
  // are preserved.
  EXPECT_EQ(p.extras, map_of({{"rightMargin", "wide"}, {"headerFOffset", "1e400"}, {"foo", "bar"}}));
}

TEST(Attributes, MakeInline) {
  // startOffset that does not parse: offset 0, the attribute stays.
  auto a = udf_io::parse::make_inline("content", map_of({{"startOffset", "12abc"}, {"length", "3"}}));
  // A null run would be dereferenced below, so the test must stop here if another kind of item
  // came back.
  ASSERT_TRUE(a.run());
  EXPECT_EQ(a.run()->start, 0u);
  EXPECT_EQ(a.run()->length, 3u);
  // Each attribute is judged by itself: the bad offset does not prevent the length from being
  // taken.
  EXPECT_EQ(a.run()->attrs, map_of({{"startOffset", "12abc"}}));

  for (const char* name : {"space", "tab"}) {
    auto r = udf_io::parse::make_inline(name, map_of({{"startOffset", "1"}, {"bold", "true"}}));
    ASSERT_TRUE(r.run()) << name;
    EXPECT_TRUE(r.run()->style.bold);
    EXPECT_TRUE(r.run()->attrs.empty()) << name;  // written back as content
    EXPECT_FALSE(r.run()->is_field());
  }

  auto f = udf_io::parse::make_inline("field", map_of({{"fieldName", "adi"}, {"length", "2"}}));
  ASSERT_TRUE(f.run());
  EXPECT_TRUE(f.run()->is_field());
  // A field keeps its element name under "$ename", unlike space and tab, which leave no trace of
  // theirs.
  EXPECT_EQ(f.run()->attrs, map_of({{"$ename", "field"}, {"fieldName", "adi"}}));

  auto o = udf_io::parse::make_inline(
      "image", map_of({{"startOffset", "4"}, {"length", "1"}, {"bold", "true"}, {"imageData", "AA=="}}));
  ASSERT_TRUE(o.other());
  EXPECT_EQ(o.other()->name, "image");
  EXPECT_EQ(o.other()->start, 4u);
  // Only the offsets are taken from a non-run item. Its "bold" stays raw, whereas in a run it
  // would move into the style.
  EXPECT_EQ(o.other()->attrs, map_of({{"bold", "true"}, {"imageData", "AA=="}}));
}

}  // namespace
