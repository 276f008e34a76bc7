// The document model's helpers: the blank document, colours, tab sets, XML
// unescaping, fields, background-image attributes and the text grammars.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "base/fnv.h"
#include "udf-model/document.h"
#include "udf-model/text_rules.h"

namespace udf_model {
namespace {

// Pins the exact results of the document model's helpers, mostly by running tables of inputs and
// expected outputs through one call, with the input streamed into the failure message. Where a
// whole document is needed, a test starts from Document::blank(), puts its own paragraph in the
// first element and reads it back through typed accessors such as paragraph() and other(). The
// tests share no state, so they can run in any order. ASSERT checks stand before indexing or
// dereferencing, because a wrong count or a null pointer would otherwise crash the run instead of
// failing one test.
TEST(BlankDocument, HoldsOneEmptyParagraphAndTheBaseStyles) {
  const Document doc = Document::blank();
  EXPECT_EQ(doc.format_id, "1.8");
  EXPECT_TRUE(doc.text.empty());
  ASSERT_EQ(doc.elements.size(), 1u);
  const Paragraph* p = doc.elements[0].paragraph();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(*p, Paragraph{});
  EXPECT_TRUE(p->inlines.empty());
  // The resolver holds the name of the second style below, so the two strings have to change
  // together.
  EXPECT_EQ(doc.resolver, "hvl-default");
  ASSERT_EQ(doc.styles.size(), 2u);
  EXPECT_EQ(doc.styles[0].name, "default");
  EXPECT_FALSE(doc.styles[0].resolver.has_value());
  EXPECT_TRUE(doc.styles[0].attrs.empty());
  EXPECT_EQ(doc.styles[1].name, "hvl-default");
  EXPECT_FALSE(doc.styles[1].resolver.has_value());
  // Style attributes are kept as text, so the size is compared as "12" and not as a number.
  EXPECT_EQ(doc.styles[1].attrs, (AttrMap{{"family", "Times New Roman"}, {"size", "12"}}));
  EXPECT_EQ(doc.page.media_size, 1);
  EXPECT_EQ(doc.page.orientation, 1);
  for (double m :
       {doc.page.left_margin, doc.page.right_margin, doc.page.top_margin, doc.page.bottom_margin}) {
    EXPECT_EQ(m, 42.52);
  }
  EXPECT_EQ(doc.page.header_offset, 20.0);
  EXPECT_EQ(doc.page.footer_offset, 20.0);
  EXPECT_FALSE(doc.page.bg_image.has_value());
  EXPECT_TRUE(doc.page.extras.empty());
  EXPECT_TRUE(doc.raw_extras.empty());
  EXPECT_TRUE(doc.extra_parts.empty());
  EXPECT_FALSE(doc.bare);
}

// The fallback look of a run is compared field by field. The six flags share one expectation, so a
// failure there tells that some flag is set but not which one.
TEST(CharStyle, DefaultIsTimesTwelveBlackOnWhite) {
  const CharStyle s = CharStyle::default_style();
  EXPECT_EQ(s.family, "Times New Roman");
  EXPECT_EQ(s.size, 12.0f);
  EXPECT_EQ(s.foreground, Color{0x000000});
  EXPECT_EQ(s.background, Color{0xFFFFFF});
  EXPECT_FALSE(s.bold || s.italic || s.underline || s.strikethrough || s.superscript ||
               s.subscript);
}

// The model stores runs exactly as given: it does not clamp, merge, sort or drop them. Code that
// reads runs therefore has to check start and length against the text itself.
TEST(Model, RepresentsOverlappingOutOfRangeAndEmptyRuns) {
  Document doc = Document::blank();
  doc.text = "abc";
  Paragraph p;
  // The qualified name is needed inside a TEST body: the body belongs to a class derived from
  // testing::Test, whose own member function Run would hide the model's type.
  udf_model::Run a;
  a.start = 0, a.length = 3;
  udf_model::Run b;
  b.start = 1, b.length = 2; // overlaps a
  udf_model::Run c;
  c.start = 100, c.length = 5; // beyond the text
  udf_model::Run d;
  d.start = 2, d.length = 0;
  for (const udf_model::Run& r : {a, b, c, d}) {
    p.inlines.emplace_back(r);
  }
  doc.elements[0] = p;
  const Paragraph* q = doc.elements[0].paragraph();
  // Four runs went in and four must come out; the count also guards the two index accesses that
  // follow.
  ASSERT_EQ(q->inlines.size(), 4u);
  EXPECT_EQ(q->inlines[2].start(), 100u);
  EXPECT_EQ(q->inlines[3].length(), 0u);
}

// Copying a document is meant to be cheap even with large pictures, while a later change to one
// copy must not show in the other. Pointer comparisons prove the sharing, and value comparisons
// prove the independence.
TEST(Model, CopiesShareLargeValuesAndStayIndependent) {
  Document doc = Document::blank();
  // The 100000 characters make the value long enough to land in shared storage; the two characters
  // of "10" for the width do not, which is checked below.
  const std::string picture(100000, 'A');
  OtherInline image;
  image.name = "image";
  image.attrs["imageData"] = picture;
  image.attrs["width"] = "10";
  Paragraph p;
  p.inlines.emplace_back(image);
  doc.elements[0] = p;
  doc.extra_parts.push_back({"pic.png", std::vector<uint8_t>(5000, 7)});

  Document copy = doc;
  // Both references are taken before anything is modified, so they show the storage as the plain
  // copy left it.
  const auto& original_value =
      doc.elements[0].paragraph()->inlines[0].other()->attrs.at("imageData");
  const auto& copied_value =
      copy.elements[0].paragraph()->inlines[0].other()->attrs.at("imageData");
  EXPECT_TRUE(original_value.is_shared_storage());
  EXPECT_EQ(original_value.data(), copied_value.data()); // no deep copy of the picture
  EXPECT_EQ(doc.extra_parts[0].data.data(), copy.extra_parts[0].data.data());
  EXPECT_FALSE(
      doc.elements[0].paragraph()->inlines[0].other()->attrs.at("width").is_shared_storage());

  // This writes through the copy only. Had the assignment gone into the shared storage,
  // original_value, which refers into doc, would now read "B".
  copy.elements[0].paragraph()->inlines[0].other()->attrs["imageData"] = "B";
  EXPECT_EQ(original_value, picture); // the original keeps its value
  EXPECT_NE(doc, copy);
  copy.elements[0].paragraph()->inlines[0].other()->attrs["imageData"] = picture;
  EXPECT_EQ(doc, copy); // equality compares content, not storage
}

// The digest has to equal FNV-1a over the content whichever way the text is stored: large and
// shared, short, or empty. A copy has to report the same digest as its source.
TEST(Model, DigestOfASharedValueIsComputedOnceForItsCopies) {
  const std::string picture(300000, 'Q');
  const udf_model::SharedText a(picture);
  const udf_model::SharedText b = a; // shares the storage
  EXPECT_EQ(a.digest(), base::fnv1a64(picture));
  EXPECT_EQ(b.digest(), a.digest());
  const udf_model::SharedText small("abc");
  EXPECT_EQ(small.digest(), base::fnv1a64(std::string_view("abc")));
  // With no bytes to mix in, the hash stays at its starting value, so an empty text has a fixed
  // digest that is not zero.
  EXPECT_EQ(udf_model::SharedText().digest(), 0xcbf29ce484222325ull);
}

// The result is the signed 32-bit reading of the colour with its top byte set to 0xFF. For example
// 0xFF0000 becomes 0xFFFF0000, which is -65536. Bits above the low 24 are dropped, so 0x12345678
// and 0x345678 give the same text.
TEST(Color, ToUdfInt) {
  const struct {
    uint32_t rgb;
    const char* text;
  } cases[] = {
      {0x000000, "-16777216"}, {0xFFFFFF, "-1"},          {0xFF0000, "-65536"},
      {0x336699, "-13408615"}, {0x12345678, "-13347208"}, {0x345678, "-13347208"},
      {0x00FF00, "-16711936"}, {0x0000FF, "-16776961"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(color_to_udf_int(Color{c.rgb}), c.text) << std::hex << c.rgb;
  }
}

// Reading keeps the low 24 bits of a signed 64-bit number, so -65536 and 16711680 both give
// 0xFF0000. White space around the number is accepted, but white space after the sign is not. A
// number beyond 64 bits gives no colour instead of a wrapped one.
TEST(Color, FromUdfInt) {
  const struct {
    const char* text;
    std::optional<uint32_t> rgb;
  } cases[] = {
      {"-16777216", 0x000000},
      {"-1", 0xFFFFFF},
      {" -1", 0xFFFFFF},
      {"-1 ", 0xFFFFFF},
      {"\xC2\xA0-1\xE3\x80\x80", 0xFFFFFF}, // Unicode spaces are trimmed too
      {"-65536", 0xFF0000},
      {"16711680", 0xFF0000},
      {"-13347208", 0x345678},
      {"+255", 0x0000FF},
      {"0", 0x000000},
      {"-9223372036854775808", 0x000000},
      {"9223372036854775807", 0xFFFFFF},
      {"", std::nullopt},
      {"-", std::nullopt},
      {"0x10", std::nullopt},
      {"1.5", std::nullopt},
      {"9223372036854775808", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"- 1", std::nullopt},
      {"+-1", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto got = Color::from_udf_int(c.text);
    if (c.rgb) {
      ASSERT_TRUE(got.has_value()) << c.text;
      EXPECT_EQ(got->rgb, *c.rgb) << c.text;
    } else {
      EXPECT_FALSE(got.has_value()) << c.text;
    }
  }
}

// Each step adds 1 to red, 2 to green and 3 to blue, plus carries, so 255 colours are tried with
// all three channels moving together.
TEST(Color, RoundTripsEveryChannelValue) {
  for (uint32_t v = 0; v < 0x1000000; v += 0x010203) {
    const auto back = Color::from_udf_int(color_to_udf_int(Color{v}));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->rgb, v);
  }
}

// Items have the form position:number:number. An item whose position does not read is dropped,
// while a bad or missing second or third number only falls back to 0. The second number is
// accepted from 0 to 5, so "10:5" keeps 5 and "10:6:1" gets 0; a fourth piece is ignored. Order
// and duplicates are kept.
TEST(TabSet, ParsesItems) {
  using Stops = std::vector<TabStop>;
  const struct {
    const char* text;
    Stops stops;
  } cases[] = {
      {"72:1:0, 144.5:3:2,abc:1:1,200", {{72.0f, 1, 0}, {144.5f, 0, 2}, {200.0f, 0, 0}}},
      {"", {}},
      {",,", {}},
      {"10:2:300", {{10.0f, 2, 0}}},
      {"10:-1:7:9", {{10.0f, 0, 7}}},
      {"10:4:+3", {{10.0f, 4, 3}}},
      {"10:5", {{10.0f, 5, 0}}},
      {"10:6:1", {{10.0f, 0, 1}}},
      {"10:x:1", {{10.0f, 0, 1}}},
      {" 10 : 2 : 1 ", {{10.0f, 2, 1}}},
      {"1e2::", {{100.0f, 0, 0}}},
      {".5:1,5.:2", {{0.5f, 1, 0}, {5.0f, 2, 0}}},
      {":1:1", {}},
      {"30:1,10:1,30:1", {{30.0f, 1, 0}, {10.0f, 1, 0}, {30.0f, 1, 0}}}, // not sorted
      {"0x10:1", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TabStop::parse_tab_set(c.text), c.stops) << c.text;
  }
}

// 16777217 is 2^24 + 1, which lies halfway between two floats and goes to the even one, 16777216.
TEST(TabSet, PositionIsRoundedOnceToSinglePrecision) {
  // 0.1 has no exact float; the stop must hold the float nearest to it.
  const auto stops = TabStop::parse_tab_set("0.1:0:0,16777217:0:0");
  ASSERT_EQ(stops.size(), 2u);
  EXPECT_EQ(stops[0].position, 0.1f);
  EXPECT_EQ(stops[1].position, 16777216.0f);
}

// The text is read in a single pass, and what a replacement produces is not read again: "&amp;lt;"
// becomes "&lt;" and stops there. Numeric references and unknown names stay as they are.
TEST(XmlUnescape, ReplacesThePredefinedEntitiesOnce) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"&lt;b&gt;", "<b>"},      {"&amp;amp;", "&amp;"}, {"&amp;lt;", "&lt;"}, {"&#65;", "&#65;"},
      {"&quot;x&apos;", "\"x'"}, {"a & b", "a & b"},     {"&nbsp;", "&nbsp;"}, {"", ""},
      {"ABC&amp;D", "ABC&D"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(xml_unescape(c.in), c.out) << c.in;
  }
}

TEST(Fields, IsFieldNeedsExactMarker) {
  const struct {
    std::optional<const char*> marker;
    bool field;
  } cases[] = {{"field", true}, {"Field", false},      {"content", false},
               {"", false},     {std::nullopt, false}, {"field ", false}};
  for (const auto& c : cases) {
    udf_model::Run run;
    // An absent marker leaves the key out altogether, which is a different case from a marker that
    // is present but empty.
    if (c.marker) {
      run.attrs["$ename"] = *c.marker;
    }
    EXPECT_EQ(run.is_field(), c.field) << c.marker.value_or("(none)");
  }
  udf_model::Run run;
  run.attrs["fieldName"] = "field"; // the value alone does not make a field
  EXPECT_FALSE(run.is_field());
}

// Key names are matched by exact case, so "fieldname" survives although "fieldName" is removed.
// The link key stays as well, since it does not identify a field.
TEST(Fields, StripFieldIdentityKeepsOtherKeys) {
  AttrMap attrs{{"$ename", "field"},       {"fieldName", "ad"},         {"fieldType", "0"},
                {"isList", "true"},        {"isErasable", "false"},     {"fieldGroupName", "g"},
                {"fieldGroupLayout", "1"}, {"urlLinkData", "http://x"}, {"fieldname", "lower"}};
  strip_field_identity(attrs);
  EXPECT_EQ(attrs, (AttrMap{{"fieldname", "lower"}, {"urlLinkData", "http://x"}}));
  AttrMap empty;
  strip_field_identity(empty);
  EXPECT_TRUE(empty.empty());
}

TEST(BgImage, BuildsAttributes) {
  // Without a source and without data, judged after trimming, there is no image and so no
  // attributes, whatever the margins are.
  EXPECT_FALSE(build_bg_image_attrs("   ", "", 1, 2, 3, 4).has_value());
  EXPECT_FALSE(build_bg_image_attrs("", " \n", 1, 2, 3, 4).has_value());

  // When both are given the source wins and no data key is written. Margins come out as whole
  // numbers, 1, 2.5 and 0.5 giving 28, 70 and 14, and a negative margin becomes 0.
  const auto both = build_bg_image_attrs("x", "y", 1.0f, 2.5f, 0.5f, -3.0f);
  ASSERT_TRUE(both);
  EXPECT_EQ(*both, (AttrMap{{"bgImageSource", "x"},
                            {"bgImageLeftMargin", "28"},
                            {"bgImageRigtMargin", "70"},
                            {"bgImageUpMargin", "14"},
                            {"bgImageBottomMargin", "0"}}));

  const auto data_only = build_bg_image_attrs("", "  iVBOR  ", 0, 0, 0, 1e30f);
  ASSERT_TRUE(data_only);
  EXPECT_EQ(data_only->at("bgImageData"), "iVBOR");
  EXPECT_EQ(data_only->count("bgImageSource"), 0u);
  EXPECT_EQ(data_only->at("bgImageBottomMargin"), "9223372036854775807"); // saturates
  // NaN has no integer value, so it needs a defined result of its own, which is 0.
  const auto nan_margin =
      build_bg_image_attrs("s", "", std::numeric_limits<float>::quiet_NaN(), 0, 0, 0);
  EXPECT_EQ(nan_margin->at("bgImageLeftMargin"), "0");
}

TEST(TextRules, Grammars) {
  EXPECT_EQ(parse_unsigned("+12"), 12u);
  EXPECT_EQ(parse_unsigned("18446744073709551615"), std::numeric_limits<uint64_t>::max());
  EXPECT_FALSE(parse_unsigned("18446744073709551616"));
  for (const char* bad : {"", "+", "-1", " 1", "1 ", "++1", "1x"}) {
    EXPECT_FALSE(parse_unsigned(bad)) << bad;
  }
  EXPECT_EQ(parse_signed("-9223372036854775808"), std::numeric_limits<int64_t>::min());
  EXPECT_FALSE(parse_signed("-9223372036854775809"));
  EXPECT_FALSE(parse_signed("--1"));

  const struct {
    const char* text;
    std::optional<double> value;
  } floats[] = {
      {"12", 12.0},
      {"12.5", 12.5},
      {".5", 0.5},
      {"5.", 5.0},
      {"1e3", 1000.0},
      {"-2.5E-1", -0.25},
      {"+3", 3.0},
      {"42.52", 42.52},
      {"0.1", 0.1},
      {"1e400", INFINITY},
      {"", std::nullopt},
      {".", std::nullopt},
      {"e3", std::nullopt},
      {"1e", std::nullopt},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
      {"0x1p3", std::nullopt},
      {"1,5", std::nullopt},
      {"++1", std::nullopt},
      {"nan(1)", std::nullopt},
      {"INF", INFINITY},
      {"-Infinity", -INFINITY},
  };
  for (const auto& c : floats) {
    const auto got = parse_f64(c.text);
    EXPECT_EQ(got, c.value) << c.text;
  }
  // NaN is unequal to itself, so it cannot stand in the table above, which compares with
  // EXPECT_EQ.
  EXPECT_TRUE(std::isnan(*parse_f64("NaN")));
  EXPECT_EQ(parse_f32("1e39"), INFINITY);
  EXPECT_EQ(parse_f32("144.5"), 144.5f);
  // Halfway between two floats in decimal: must not round via double first.
  EXPECT_EQ(parse_f32("1.00000005960464477539062500001"), 1.00000011920928955078125f);
}

TEST(TextRules, NumberListSkipsOnlyUnreadablePieces) {
  const struct {
    const char* text;
    std::vector<float> values;
  } cases[] = {
      {"", {}},           {"1, 2 ,3", {1, 2, 3}},
      {"1,,x,3", {1, 3}}, {"\u00A01.5\u3000,2", {1.5f, 2}}, // Unicode white space trimmed
      {"-1,0", {-1, 0}},                                    // signs kept for the caller to judge
      {",", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_number_list(c.text), c.values) << c.text;
  }
  // 1e39 is beyond the range of float and reads as infinity. The values are tested one by one
  // because a vector holding NaN never equals another.
  const auto odd = parse_number_list("inf,nan,1e39");
  ASSERT_EQ(odd.size(), 3u);
  EXPECT_TRUE(std::isinf(odd[0]) && std::isnan(odd[1]) && std::isinf(odd[2]));
}

TEST(TextRules, TrimsUnicodeSpace) {
  EXPECT_EQ(trim_unicode_space(" \t\r\n x y \xE2\x80\xA8"), "x y");
  EXPECT_EQ(trim_unicode_space("\xC2\xA0\xC2\x85"), "");
  // The literal is split because "a" is a hexadecimal digit and would otherwise be read as part of
  // the \x8B escape.
  EXPECT_EQ(trim_unicode_space("\xE2\x80\x8B"
                               "a"),
            "\xE2\x80\x8B"
            "a"); // zero-width space is not white space
}

} // namespace
} // namespace udf_model
