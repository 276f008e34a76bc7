// Inline items and tokens of paragraphs, measured with the test fonts:
// word spacing, links and fields, picture sizes, barcodes and the font
// fallback chain.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/base64.h"
#include "base/utf.h"
#include "font/font.h"
#include "layout/items.h"
#include "layout/tests/test_fonts.h"

namespace {

using layout::Item;
using layout::ItemKind;
using udf_model::CharStyle;
using udf_model::Inline;
using udf_model::OtherInline;
using udf_model::Run;

Run run(std::size_t start, std::size_t length, CharStyle cs = {}) {
  Run r;
  r.style = std::move(cs);
  r.start = start;
  r.length = length;
  return r;
}

// Every such inline covers one character, as an object does in the text. `start` is not checked
// against any text, so tests may place one past the end.
OtherInline other(std::string name, std::size_t start,
                  std::vector<std::pair<std::string, std::string>> attrs) {
  OtherInline o;
  o.name = std::move(name);
  o.start = start;
  o.length = 1;
  for (auto& [k, v] : attrs) {
    o.attrs[k] = v;
  }
  return o;
}

// The base64 text of a PNG file start (signature and IHDR) of the given size.
std::string png_base64(uint32_t width, uint32_t height, std::string_view chunk = "IHDR") {
  // After the 8-byte signature and the 4-byte chunk length comes the chunk name, then the width in
  // bytes 16 to 19 and the height in 20 to 23. A reader thus needs 24 bytes. The name is a
  // parameter so that a test can spoil it while leaving the size in place.
  std::vector<uint8_t> b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13};
  b.insert(b.end(), chunk.begin(), chunk.end());
  for (uint32_t v : {width, height}) {
    // PNG stores integers with the high byte first, so 68 becomes 0, 0, 0, 68.
    for (int shift = 24; shift >= 0; shift -= 8) {
      b.push_back(static_cast<uint8_t>(v >> shift));
    }
  }
  b.insert(b.end(), {8, 6, 0, 0, 0, 0x1F, 0x15, 0xC4, 0x89, 0, 0, 0, 0});
  return base::base64_encode(b);
}

// The style table outlives a single build, and items refer to styles by index. Tests that build in
// a loop therefore clear it first; otherwise style 0 would belong to an earlier case.
class ItemsTest : public ::testing::Test {
protected:
  layout_test::TestFonts fonts;
  layout::StyleTable table;

  // Keeps the decoded characters in a member, so they outlast the call; the next build replaces
  // them.
  layout::ParagraphItems build(std::vector<Inline> inlines, std::string_view text,
                               float word_spacing = 0.0f) {
    text_ = layout_test::chars(text);
    return layout::build_items(inlines, text_, fonts, table, word_spacing);
  }
  const font::Font& serif() { return fonts.load(layout_test::kLiberationSerif.regular); }
  // Points of `c` in Liberation Serif at `size`, as the font gives it.
  float serif_width(char32_t c, float size) {
    // Results are compared exactly, so the order of operations counts: dividing the size first and
    // multiplying after can round differently from the reverse. A character the font lacks is
    // measured as glyph 0.
    const font::Font& f = serif();
    return size / static_cast<float>(f.units_per_em) *
           static_cast<float>(f.advance(f.glyph_for_char(c).value_or(0)).value_or(0));
  }
  // Runs after every test of the fixture, so a font that fails to load is reported even where the
  // widths happen to match.
  void TearDown() override { EXPECT_TRUE(fonts.errors().empty()); }

private:
  std::u32string text_;
};

// Tabs are a kind of their own and are left out, so the expected lists count only real spaces.
std::vector<float> space_widths(const layout::ParagraphItems& built) {
  std::vector<float> out;
  for (const Item& i : built.items) {
    if (i.kind == ItemKind::Space) {
      out.push_back(i.width);
    }
  }
  return out;
}

// The extra width is the factor times the run size, 0.5 * 12 = 6, and goes to the first space
// after something that is not a space. In "a  b" that gives 9 and 3. Leading spaces get nothing,
// and a carriage return between them changes nothing. A negative factor narrows the gap: 3 - 3 =
// 0.
TEST_F(ItemsTest, WordSpacingAtWordGapsOnly) {
  const float sp = serif_width(U' ', 12.0f); // 3 pt in Liberation Serif
  // The exact value matters, since the sums below are compared without tolerance.
  ASSERT_EQ(sp, 3.0f);
  struct Case {
    const char* text;
    float spacing;
    std::vector<float> want;
  } cases[] = {
      {"a  b", 0.5f, {sp + 6.0f, sp}}, // first of two spaces only
      {"  a", 0.5f, {sp, sp}},         // none at the paragraph start
      {"a b c", 0.0f, {sp, sp}},
      {"a \t b", 0.5f, {sp + 6.0f, sp + 6.0f}}, // a tab ends the space stretch
      {"a\n b", 0.5f, {sp + 6.0f}},             // a line feed leaves the flag as it was
      {" \r b", 0.25f, {sp, sp}},
      {"a b", -0.25f, {sp - 3.0f}},
  };
  for (const auto& c : cases) {
    table.clear();
    // Run lengths count characters, not UTF-8 bytes, so the text is decoded to measure it.
    const std::size_t n = layout_test::chars(c.text).size();
    EXPECT_EQ(space_widths(build({run(0, n)}, c.text, c.spacing)), c.want) << c.text;
  }
}

// Superscript text is drawn at 0.62 of its size, yet the spacing still follows the full size: the
// space is 7.44 / 4 = 1.86 wide and gains 6, not 3.72.
TEST_F(ItemsTest, WordSpacingUsesRunSizeAndObjectsEndSpaces) {
  CharStyle super;
  super.superscript = true;
  const auto built = build({run(0, 3, super)}, "a b", 0.5f);
  ASSERT_EQ(space_widths(built).size(), 1u);
  // The advance at the effective size, the spacing at the run size.
  EXPECT_EQ(space_widths(built)[0], serif_width(U' ', 0.62f * 12.0f) + 6.0f);

  table.clear();
  // The object takes position 1, so the second run starts at 2 with the space. That space follows
  // an object, not another space, and gets the full extra width.
  const auto with_image = build({run(0, 1), other("image", 1, {{"imageData", "x"}}), run(2, 2)},
                                "a\xEF\xBF\xBC b", 0.5f);
  EXPECT_EQ(space_widths(with_image), std::vector<float>{serif_width(U' ', 12.0f) + 6.0f});
}

// The run covers characters 2 to 7 and leaves out the final "b". Offsets stay those of the whole
// text and do not restart at the run. The return and the line feed at 6 and 7 give no items, so
// four remain.
TEST_F(ItemsTest, ItemFieldsOffsetsAndControlCharacters) {
  // "é" and "€" take 2 and 3 bytes: offsets count characters.
  const auto built = build({run(2, 6)}, "xxé€\ta\r\nb");
  const font::Font& f = serif();
  struct Want {
    ItemKind kind;
    uint32_t offset;
    char32_t ch;
  } want[] = {
      {ItemKind::Glyph, 2, U'é'},
      {ItemKind::Glyph, 3, U'€'},
      {ItemKind::Tab, 4, 0},
      {ItemKind::Glyph, 5, U'a'},
  };
  ASSERT_EQ(built.items.size(), std::size(want));
  for (std::size_t i = 0; i < std::size(want); ++i) {
    const Item& item = built.items[i];
    EXPECT_EQ(item.kind, want[i].kind) << i;
    EXPECT_EQ(item.offset, want[i].offset) << i;
    EXPECT_EQ(item.ch, want[i].ch) << i;
    // -1 marks an item without an entry in the object list; 0 would point at the first object.
    EXPECT_EQ(item.object, -1);
    EXPECT_EQ(item.style, 0u);
    if (item.kind == ItemKind::Glyph) {
      EXPECT_EQ(item.glyph, f.glyph_for_char(item.ch).value_or(0));
      EXPECT_EQ(item.width, serif_width(item.ch, 12.0f));
    } else {
      EXPECT_EQ(item.width, 0.0f); // a tab's width is set by line layout
    }
  }
}

// Ranges are cut to the three characters of the text. The rows with the largest size_t guard the
// arithmetic: 1 plus that maximum wraps to 0, and the maximum plus 2 wraps to 1, so a plain start
// + length would give a wrong end.
TEST_F(ItemsTest, RangesAreClamped) {
  struct Case {
    std::size_t start, length, want;
  } cases[] = {
      {0, 3, 3},
      {1, 100, 2},
      {3, 1, 0},
      {50, 2, 0},
      {1, std::numeric_limits<std::size_t>::max(), 2},
      {std::numeric_limits<std::size_t>::max(), 2, 0},
  };
  for (const auto& c : cases) {
    table.clear();
    const auto built = build({run(c.start, c.length)}, "abc");
    EXPECT_EQ(built.items.size(), c.want) << c.start << "+" << c.length;
    EXPECT_EQ(table.size(), 1u); // the run's style is interned even when empty
  }
}

// A field has no run of its own and takes the style of the run before it, then applies its own
// attributes. Link colour and underline belong to the link's items alone and must not leak into
// that inherited style.
TEST_F(ItemsTest, LinksAndFields) {
  CharStyle own;
  own.foreground = udf_model::Color{0x00AA00};
  own.size = 10;
  udf_model::Run link = run(0, 1, own);
  link.attrs["urlLinkData"] = "";
  // Four inlines of one character each, so item n comes from inline n. The second field sets only
  // its size and superscript, which shows what it inherits.
  const auto built =
      build({link,
             other("field", 1,
                   {{"family", "Arial"},
                    {"size", "14"},
                    {"bold", "true"},
                    {"italic", "True"},
                    {"underline", "true"},
                    {"foreground", "-65536"}}),
             other("field", 2, {{"size", "nan"}, {"superscript", "true"}}), run(3, 1, own)},
            "abcd");
  ASSERT_EQ(built.items.size(), 4u);
  const auto& link_style = table[built.items[0].style];
  EXPECT_EQ(link_style.foreground, layout::kLinkColor);
  EXPECT_TRUE(link_style.underline);
  EXPECT_EQ(link_style.size, 10.0f);

  const auto& field = table[built.items[1].style];
  EXPECT_EQ(field.family, "Arial");
  EXPECT_EQ(field.size, 14.0f);
  EXPECT_TRUE(field.bold);
  // Flags are matched with case: "True" is not "true", so the inherited value stays.
  EXPECT_FALSE(field.italic);
  EXPECT_TRUE(field.underline);
  EXPECT_EQ(field.foreground, own.foreground); // the run's own colour, not the link's
  EXPECT_EQ(fonts.file_for(field.family, true, false), layout_test::kLiberationSans.bold);

  const auto& script_field = table[built.items[2].style];
  // The inherited 10 points scaled for superscript give 6.2. The 14 points of the first field do
  // not carry over, because fields do not change the style that later inlines inherit.
  EXPECT_EQ(script_field.size, 0.62f * 10.0f); // "nan" leaves the size
  EXPECT_FALSE(script_field.underline);
  const auto& plain = table[built.items[3].style]; // a run without the link
  EXPECT_EQ(plain.foreground, own.foreground);
  EXPECT_FALSE(plain.underline);
}

// Sizes come from three sources in turn. The attributes count only as a pair, when both are
// finite, not negative, within float range and free of trailing text; zero is allowed. Otherwise
// the PNG header gives pixels, 68 by 34 becoming 63 by 31.5 points. Without a usable header the
// picture counts as 24 pixels square.
TEST_F(ItemsTest, ImageSizes) {
  const float k = layout::kPointsPerPixel;
  const std::string png = png_base64(68, 34);
  std::string wrapped = png; // white space and line breaks inside base64
  // The later position is changed first, so that the second insertion still lands at 4 of the
  // original text.
  wrapped.insert(10, "\r\n ");
  wrapped.insert(4, "=");
  // The length is given explicitly because the data contains zero bytes; without it the view would
  // end at the first one.
  const std::string jpeg = base::base64_encode(
      std::string_view("\xFF\xD8\xFF\xE0\0\x10JFIF\0\1\1\0\0\1\0\1\0\0xxxxxxxxxxxx", 32));
  struct Case {
    std::vector<std::pair<std::string, std::string>> attrs;
    float w, h;
  } cases[] = {
      {{{"imageData", png}, {"width", "10"}, {"height", "20.5"}}, 10.0f, 20.5f},
      {{{"imageData", png}, {"width", "0"}, {"height", "0"}}, 0.0f, 0.0f},
      {{{"imageData", png}, {"width", "10"}}, 68 * k, 34 * k}, // no height: the header
      {{{"imageData", png}, {"width", "-1"}, {"height", "5"}}, 68 * k, 34 * k},
      {{{"imageData", png}, {"width", "inf"}, {"height", "5"}}, 68 * k, 34 * k},
      {{{"imageData", png}, {"width", "1e39"}, {"height", "5"}}, 68 * k, 34 * k},
      {{{"imageData", png}, {"width", "10pt"}, {"height", "5"}}, 68 * k, 34 * k},
      {{{"imageData", wrapped}}, 68 * k, 34 * k},
      {{{"imageData", png_base64(1, 100000)}}, 1 * k, 100000 * k},
      {{{"imageData", jpeg}}, 22.235294f, 22.235294f},
      {{{"imageData", png_base64(0, 10)}}, 22.235294f, 22.235294f},
      {{{"imageData", png_base64(10, 0)}}, 22.235294f, 22.235294f},
      {{{"imageData", png_base64(10, 10, "IHDX")}}, 22.235294f, 22.235294f},
      {{{"imageData", png.substr(0, 30)}}, 22.235294f, 22.235294f}, // 22 bytes only
      {{{"imageData", ""}}, 22.235294f, 22.235294f},
  };
  EXPECT_EQ(24 * k, 22.235294f);
  for (const auto& c : cases) {
    table.clear();
    // Built on an empty text with the image at 7: placing an image does not read the character it
    // stands for, and its offset is passed on as it is.
    const auto built = build({other("image", 7, c.attrs)}, "");
    ASSERT_EQ(built.objects.size(), 1u);
    ASSERT_EQ(built.items.size(), 1u);
    const auto& o = built.objects[0];
    // Every row lists the image data first, which is what index 0 relies on. The message prints
    // its length, as the data itself would swamp the output.
    EXPECT_EQ(o.width, c.w) << c.attrs[0].second.size();
    EXPECT_EQ(o.height, c.h);
    EXPECT_FALSE(o.barcode);
    // The object keeps the attribute text exactly as stored, line breaks included, not the decoded
    // bytes.
    EXPECT_EQ(o.image, c.attrs[0].second);
    const Item& item = built.items[0];
    EXPECT_EQ(item.kind, ItemKind::Object);
    EXPECT_EQ(item.object, 0);
    EXPECT_EQ(item.offset, 7u);
    EXPECT_EQ(item.glyph, 0u);
    EXPECT_EQ(item.ch, 0u);
    // The item repeats the object's size, so line layout can measure it like any other item.
    EXPECT_EQ(item.width, c.w);
    EXPECT_EQ(item.height, c.h);
  }
  // Without "imageData" an image gives nothing.
  EXPECT_TRUE(build({other("image", 0, {{"width", "5"}, {"height", "5"}})}, "").items.empty());
}

// The descent is held between 0 and the height, so 30 becomes 20 and -2 becomes 0. Infinity does
// not count as a large value: like "nan" it is unreadable and gives 0. Only a lower-case "true"
// turns the border on.
TEST_F(ItemsTest, ImageBorderAndDescent) {
  struct Case {
    const char* border;
    const char* descent;
    bool want_border;
    float want_descent;
  } cases[] = {
      {"true", "3", true, 3.0f},       {"True", "30", false, 20.0f}, // at most the height
      {"1", "-2", false, 0.0f},        {nullptr, "nan", false, 0.0f}, {nullptr, "inf", false, 0.0f},
      {nullptr, nullptr, false, 0.0f}, {"true", "20", true, 20.0f},
  };
  for (const auto& c : cases) {
    // The explicit size makes the content of the picture irrelevant and fixes the height that
    // limits the descent.
    std::vector<std::pair<std::string, std::string>> attrs = {
        {"imageData", "AAAA"}, {"width", "10"}, {"height", "20"}};
    if (c.border)
      attrs.emplace_back("imageBorder", c.border);
    if (c.descent)
      attrs.emplace_back("formulaDescent", c.descent);
    const auto built = build({other("image", 0, attrs)}, "");
    ASSERT_EQ(built.objects.size(), 1u);
    EXPECT_EQ(built.objects[0].border, c.want_border);
    EXPECT_EQ(built.objects[0].descent, c.want_descent) << (c.descent ? c.descent : "-");
    EXPECT_EQ(built.items[0].descent, c.want_descent);
  }
}

// The width grows by 16 units per character over a fixed 47, at 0.9 points a unit: "ABC" gives 95
// units, or 85.5 points. Data with a character that cannot be encoded, such as "*" inside the
// text, produces neither an item nor an object.
TEST_F(ItemsTest, Barcodes) {
  struct Case {
    std::optional<std::string> data;
    bool placed;
    float width;
  } cases[] = {
      {"ABC", true, 0.9f * static_cast<float>(16 * 3 + 47)},
      {"abc-1", true, 0.9f * static_cast<float>(16 * 5 + 47)},
      {"A*B", false, 0},
      {"", false, 0},
      {"Ç", false, 0},
      {std::nullopt, false, 0},
  };
  CharStyle arial;
  arial.family = "Arial";
  for (const auto& c : cases) {
    table.clear();
    std::vector<std::pair<std::string, std::string>> attrs;
    if (c.data)
      attrs.emplace_back("barcodeData", *c.data);
    // The run of length 0 adds no item, but it still sets the style that the barcode takes over.
    const auto built = build({run(0, 0, arial), other("barcode", 3, attrs)}, "xxxx");
    ASSERT_EQ(built.items.size(), c.placed ? 1u : 0u) << c.data.value_or("-");
    if (!c.placed) {
      continue;
    }
    const auto& o = built.objects[0];
    // The data is kept as written, so "abc-1" stays in lower case.
    EXPECT_EQ(o.barcode, c.data);
    EXPECT_TRUE(o.image.empty());
    EXPECT_EQ(o.width, c.width);
    EXPECT_EQ(o.height, 44.0f);
    EXPECT_EQ(o.descent, 0.0f);
    EXPECT_FALSE(o.border);
    EXPECT_EQ(table[built.items[0].style].family, "Arial"); // the last run style
    EXPECT_EQ(built.items[0].offset, 3u);
  }
}

// Inline names are matched exactly. "Image" is not "image", and having image data does not turn
// another kind of inline into a picture.
TEST_F(ItemsTest, UnknownInlinesProduceNothing) {
  const auto built = build(
      {other("formula", 0, {{"imageData", "AAAA"}}), other("Image", 0, {{"imageData", "AAAA"}})},
      "ab");
  EXPECT_TRUE(built.items.empty());
  EXPECT_TRUE(built.objects.empty());
}

// The chain is Cambria, Segoe UI Symbol, Arial Unicode MS, and it stops at the first family that
// has the character. The run's own family is left out whatever its case, since it has already
// failed. When none has the character, the item stays in the run's font with glyph 0.
TEST_F(ItemsTest, FallbackChain) {
  const font::Font& sans = fonts.load(layout_test::kDejaVuSans.regular);
  const font::Font& dserif = fonts.load(layout_test::kDejaVuSerif.regular);
  struct Case {
    const char* run_family;
    const char* text;
    const char* want_family; // the item's style family
    // Only whether this is null is used, to tell found from not found. The runs are bold, so the
    // glyph and metrics are checked against the bold face loaded later.
    const font::Font* want_font;
    std::vector<std::string> asked; // fallback families asked, in order
  } cases[] = {
      {"Times New Roman", "\u2713", "Segoe UI Symbol", &sans, {"Cambria", "Segoe UI Symbol"}},
      {"Times New Roman",
       "\u2900",
       "Arial Unicode MS",
       &dserif,
       {"Cambria", "Segoe UI Symbol", "Arial Unicode MS"}},
      {"Cambria", "\u2713", "Segoe UI Symbol", &sans, {"Segoe UI Symbol"}},
      {"CAMBRIA", "\u2713", "Segoe UI Symbol", &sans, {"Segoe UI Symbol"}},
      {"segoe ui symbol", "\u2900", "Arial Unicode MS", &dserif, {"Cambria", "Arial Unicode MS"}},
      {"Times New Roman",
       "\u4E2D",
       "Times New Roman",
       nullptr,
       {"Cambria", "Segoe UI Symbol", "Arial Unicode MS"}},
  };
  for (const auto& c : cases) {
    table.clear();
    CharStyle cs;
    cs.family = c.run_family;
    cs.size = 10;
    cs.bold = true;
    // Drops the requests of earlier cases and font loads, so that positions in the list count from
    // this build.
    fonts.clear_requests();
    const auto built = build({run(0, 1, cs)}, c.text);
    ASSERT_EQ(built.items.size(), 1u);
    const Item& item = built.items[0];
    const auto& st = table[item.style];
    EXPECT_EQ(st.family, c.want_family) << c.text;
    EXPECT_TRUE(st.bold);
    // After the run style and the run font: one request per fallback family
    // tried, then one for interning the winner's style.
    std::vector<std::string> asked;
    for (std::size_t i = 2; i < fonts.requests().size(); ++i) {
      asked.push_back(fonts.requests()[i].family);
      EXPECT_TRUE(fonts.requests()[i].bold);
    }
    std::vector<std::string> want_asked = c.asked;
    // The winner is asked for twice, once to look for the character and once for its style: the
    // first row gives Cambria, Segoe UI Symbol, Segoe UI Symbol.
    if (c.want_font != nullptr) {
      want_asked.push_back(c.want_family);
    }
    EXPECT_EQ(asked, want_asked) << c.text;
    const char32_t ch = layout_test::chars(c.text)[0];
    EXPECT_EQ(item.ch, ch);
    if (c.want_font == nullptr) {
      // Glyph 0 of the run's font with the advance shaping reported.
      const font::Font& run_font = fonts.load(fonts.file_for(c.run_family, true, false));
      EXPECT_EQ(item.glyph, 0u);
      EXPECT_EQ(item.style, 0u);
      EXPECT_EQ(item.width, 10.0f / static_cast<float>(run_font.units_per_em) *
                                static_cast<float>(run_font.advance(0).value_or(0)));
      continue;
    }
    // The bold face of the fallback family answers.
    const font::Font& bold_font = fonts.load(fonts.file_for(c.want_family, true, false));
    const uint16_t glyph = bold_font.glyph_for_char(ch).value_or(0);
    // Glyph 0 would mean the expected face lacks the character too, and the comparison after it
    // would prove nothing.
    ASSERT_NE(glyph, 0u);
    EXPECT_EQ(item.glyph, glyph);
    EXPECT_EQ(item.width, 10.0f * static_cast<float>(bold_font.advance(glyph).value_or(0)) /
                              static_cast<float>(bold_font.units_per_em));
    // Its metrics are the fallback font's.
    EXPECT_EQ(st.ascent, 10.0f / static_cast<float>(bold_font.units_per_em) *
                             static_cast<float>(bold_font.ascender));
  }
}

// Both check marks use one entry of the table, and the letters between and after them go back to
// style 0. Without sharing, each fallback character would add a style.
TEST_F(ItemsTest, FallbackStylesAreShared) {
  const auto built = build({run(0, 5)}, "a\u2713b\u2713c");
  ASSERT_EQ(built.items.size(), 5u);
  EXPECT_EQ(table.size(), 2u);
  EXPECT_EQ(built.items[1].style, 1u);
  EXPECT_EQ(built.items[3].style, 1u);
  EXPECT_EQ(built.items[4].style, 0u);
}

// Writes tokens as a short pattern: W with the number of items for a word, _ for a space, T for a
// tab. "ab c" would read W2_W1.
std::string describe(const std::vector<layout::Token>& tokens) {
  std::string out;
  for (const auto& t : tokens) {
    if (const auto* w = t.word()) {
      out += "W" + std::to_string(w->items.size());
    } else if (t.space()) {
      out += "_";
    } else {
      out += "T";
    }
  }
  return out;
}

TEST_F(ItemsTest, Tokenize) {
  const std::string img = png_base64(10, 10);
  struct Case {
    std::vector<Inline> inlines;
    const char* text;
    const char* want;
  };
  std::vector<Case> cases;
  // Neighbouring spaces stay separate tokens, hence the two underscores. The run asks for 10
  // characters of a text of 9 and is cut to fit.
  cases.push_back({{run(0, 10)}, "ab  c\td e", "W2__W1TW1_W1"});
  cases.push_back({{run(0, 1), other("image", 1, {{"imageData", img}}), run(2, 1)},
                   "a\xEF\xBF\xBC"
                   "b",
                   "W3"});                        // letter, image, letter: one word
  cases.push_back({{run(0, 5)}, "ab\ncd", "W4"}); // a line feed does not end the word
  cases.push_back({{run(0, 3)}, " \t ", "_T_"});
  cases.push_back({{}, "", ""});
  for (auto& c : cases) {
    table.clear();
    const auto built = build(c.inlines, c.text);
    EXPECT_EQ(describe(layout::tokenize(built.items)), c.want) << c.text;
  }
}

// Word spacing is already part of the item widths, so tokens only add up or copy them. The two
// spaces keep offsets 2 and 3, and the second word's items still start at 4.
TEST_F(ItemsTest, TokenWidthsAndOffsets) {
  const auto built = build({run(0, 6)}, "ab  cd", 0.5f);
  const auto tokens = layout::tokenize(built.items);
  ASSERT_EQ(tokens.size(), 4u);
  EXPECT_EQ(tokens[0].word()->width, built.items[0].width + built.items[1].width);
  EXPECT_EQ(tokens[1].space()->width, built.items[2].width);
  EXPECT_EQ(tokens[1].space()->offset, 2u);
  EXPECT_EQ(tokens[2].space()->offset, 3u);
  EXPECT_EQ(tokens[3].word()->items[0].offset, 4u);
}

} // namespace

namespace {

// Gives Cambria a font that has the check mark, so the search ends there and never gets to Segoe
// UI Symbol. The style is named after the family asked for, not after the font file behind it.
TEST_F(ItemsTest, FirstFallbackFamilyWins) {
  fonts.map_family("Cambria", layout_test::kDejaVuSans);
  const auto built = build({run(0, 1)}, "\u2713");
  ASSERT_EQ(built.items.size(), 1u);
  EXPECT_EQ(table[built.items[0].style].family, "Cambria");
}

// Every float of a paragraph's items and styles in hexadecimal, so the
// native and the wasm run are compared bit for bit against one text.
TEST_F(ItemsTest, SameBitsOnBothTargets) {
  // The inputs are chosen to cover many calculations at once: a subscript size of 0.62 * 10.5, a
  // fallback glyph inside that run, a second family with a fractional size, word spacing of 0.37
  // and a picture measured from its header.
  udf_model::CharStyle sub;
  sub.subscript = true;
  sub.size = 10.5f;
  udf_model::CharStyle arial;
  arial.family = "Arial";
  arial.size = 9.25f;
  const auto built = build(
      {run(0, 4, sub), run(4, 3, arial), other("image", 7, {{"imageData", png_base64(31, 17)}})},
      "a\u2713 bc d\uFFFC", 0.37f);
  std::string dump;
  char buf[96];
  for (const auto& i : built.items) {
    // The %a format writes a floating-point value exactly, and widening a float to double loses
    // nothing, so equal text means equal bits.
    std::snprintf(buf, sizeof buf, "%u:%a:%u:%u ", static_cast<unsigned>(i.kind),
                  static_cast<double>(i.width), i.style, static_cast<unsigned>(i.glyph));
    dump += buf;
  }
  for (const auto& s : table) {
    std::snprintf(buf, sizeof buf, "[%a %a %a %a %a]", static_cast<double>(s.size),
                  static_cast<double>(s.ascent), static_cast<double>(s.descent),
                  static_cast<double>(s.line_gap), static_cast<double>(s.baseline_shift));
    dump += buf;
  }
  // Eight items and three styles: the subscript run, its fallback and Arial. The fallback style
  // has the same size and baseline shift as the run but its own ascent and descent. Regrouping a
  // calculation or changing a test font can alter this text even where the layout looks the same.
  EXPECT_EQ(dump, "0:0x1.71d972p+1:0:68 "
                  "0:0x1.5d1948p+2:1:4004 "
                  "1:0x1.60ccccp+2:0:3 "
                  "0:0x1.a0a3d8p+1:0:69 "
                  "0:0x1.28p+2:2:70 "
                  "1:0x1.7f843ep+2:2:3 "
                  "0:0x1.493ep+2:2:71 "
                  "3:0x1.cb8788p+4:2:0 "
                  "[0x1.a0a3d8p+2 0x1.7346p+2 0x1.687dc4p+0 0x1.1b2f5cp-2 0x1.ae147ap+0]"
                  "[0x1.a0a3d8p+2 0x1.82bc16p+2 0x1.890a9p+0 0x0p+0 0x1.ae147ap+0]"
                  "[0x1.28p+3 0x1.0bf6p+3 0x1.f5dp+0 0x1.35ep-2 0x0p+0]");
}

} // namespace
