// The content.xml writer and the container writer: exact text for the cases
// that fix the format (blank document, attribute order, defaults left out,
// running offsets, numbers), and the guards that keep a written file readable.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "base/zip.h"
#include "udf-io/parse.h"
#include "udf-io/write.h"

namespace udf_io::write {
namespace {

using udf_model::AttrMap;
using udf_model::Document;
using udf_model::Element;
using udf_model::OtherElement;
using udf_model::OtherInline;
using udf_model::Paragraph;

// Shared by the writer test and two container tests. The CDATA holds a single line feed, and the
// one run, at offset 0 with length 1, covers it. The line feed after the closing tag belongs to
// the expected text too.
const std::string kBlankXml =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n"
    "<template format_id=\"1.8\">\n"
    "<content><![CDATA[\n"
    "]]></content>\n"
    "<properties><pageFormat mediaSizeName=\"1\" leftMargin=\"42.52\" rightMargin=\"42.52\" "
    "topMargin=\"42.52\" bottomMargin=\"42.52\" paperOrientation=\"1\" headerFOffset=\"20\" "
    "footerFOffset=\"20\" /></properties>\n"
    "<elements resolver=\"hvl-default\">\n"
    "<paragraph><content startOffset=\"0\" length=\"1\" /></paragraph>\n"
    "</elements>\n"
    "<styles><style name=\"default\" /><style name=\"hvl-default\" family=\"Times New Roman\" "
    "size=\"12\" /></styles>\n"
    "</template>\n";

// Leaves the style and the attributes at their defaults, so a test sees only the two offsets
// unless it sets more.
udf_model::Run run(udf_model::Offset start, udf_model::Offset length) {
  udf_model::Run r;
  r.start = start;
  r.length = length;
  return r;
}

Paragraph paragraph_of(std::vector<udf_model::Inline> inlines) {
  Paragraph p;
  p.inlines = std::move(inlines);
  return p;
}

// The lines of the written elements section, without the enclosing tags.
std::string elements_of(const Document& doc) {
  // The content section comes before the elements and its CDATA is unescaped, so the document's
  // text must not contain "<elements" or "</elements>", or the search would stop there. Starting
  // after the next line feed skips the opening tag with its resolver.
  const std::string xml = write_content_xml(doc);
  const std::size_t open = xml.find("<elements");
  const std::size_t begin = xml.find('\n', open) + 1;
  const std::size_t end = xml.find("</elements>");
  return xml.substr(begin, end - begin);
}

// Starts the running offset at 0 and drops its final value; tests that check how far it moves call
// write_paragraph themselves.
std::string one_paragraph(const Paragraph& p) {
  std::string out;
  udf_model::Offset offset = 0;
  write_paragraph(out, p, offset);
  return out;
}

TEST(ContentXml, BlankDocumentIsExact) {
  EXPECT_EQ(write_content_xml(Document::blank()), kBlankXml);
}

// The $ename marker is not written as an attribute but becomes the tag, giving <field> in place of
// <content>. The remaining keys come out in byte order, so fieldName precedes fieldType although
// it is listed after it. Tab stops are three numbers joined by colons, with commas between stops.
TEST(ContentXml, ParagraphAttributesAndRuns) {
  Paragraph p;
  p.style.alignment = 1;
  p.style.left_indent = 10;
  p.style.tabs = {{72.0f, 0, 0}, {144.5f, 2, 1}};
  auto bold = run(0, 5);
  bold.style.bold = true;
  auto field = run(5, 3);
  field.attrs = {{"$ename", "field"}, {"fieldType", "0"}, {"fieldName", "ad"}};
  p.inlines = {bold, field};
  EXPECT_EQ(one_paragraph(p),
            "<paragraph Alignment=\"1\" LeftIndent=\"10\" TabSet=\"72:0:0,144.5:2:1\"><content "
            "startOffset=\"0\" length=\"5\" bold=\"true\" /><field startOffset=\"5\" length=\"3\" "
            "fieldName=\"ad\" fieldType=\"0\" /></paragraph>\n");
}

// Sets the typed fields together to fix their order: Hanging comes last among the paragraph's own
// attributes, and the map's entries follow the typed ones. A swap in the writer shows up here even
// if the values are right.
TEST(ContentXml, EveryTypedAttributeInItsOrder) {
  Paragraph p;
  auto& s = p.style;
  s.alignment = 3, s.left_indent = 1, s.right_indent = 2, s.first_line_indent = -3;
  s.space_above = 4, s.space_below = 5, s.line_spacing = 0.5f, s.hanging = 7;
  s.tabs = {{0.0f, 4, 0}};
  s.bulleted = s.numbered = s.page_break_before = true;
  p.attrs = {{"ListLevel", "1"}, {"NumberType", "2"}};
  auto r = run(3, 4);
  auto& c = r.style;
  c.family = "Arial", c.size = 12.5f;
  c.bold = c.italic = c.underline = c.strikethrough = c.superscript = c.subscript = true;
  // Colours are written as signed 32-bit numbers with the top byte set to FF: 0xFF0000 becomes
  // 0xFFFF0000, which is -65536, and 0x336699 becomes 0xFF336699, which is -13408615.
  c.foreground = {0xFF0000}, c.background = {0x336699};
  r.attrs = {{"urlLinkData", "http://a?b=1&c=2"}};
  p.inlines = {r};
  EXPECT_EQ(one_paragraph(p),
            "<paragraph Alignment=\"3\" LeftIndent=\"1\" RightIndent=\"2\" FirstLineIndent=\"-3\" "
            "SpaceAbove=\"4\" SpaceBelow=\"5\" LineSpacing=\"0.5\" TabSet=\"0:4:0\" "
            "Bulleted=\"true\" Numbered=\"true\" PageBreakBefore=\"true\" Hanging=\"7\" "
            "ListLevel=\"1\" NumberType=\"2\"><content startOffset=\"3\" length=\"4\" "
            "family=\"Arial\" size=\"12.5\" bold=\"true\" italic=\"true\" underline=\"true\" "
            "strikethrough=\"true\" superscript=\"true\" subscript=\"true\" "
            "foreground=\"-65536\" background=\"-13408615\" "
            "urlLinkData=\"http://a?b=1&amp;c=2\" /></paragraph>\n");
}

// The threshold only decides whether the attribute appears; the number itself is not rounded, so
// 0.0005 is written in full. NaN is left out while infinity is written as "inf". The value 1e30f
// shows the exact integer the float holds, not a 1 followed by zeros.
TEST(ContentXml, OptionalNumbersBelowHalfAThousandthAreLeftOut) {
  const struct {
    float value;
    const char* attribute; // "" when left out
  } cases[] = {
      {0.0004f, ""},
      {-0.0004f, ""},
      {0.0005f, " LeftIndent=\"0.0005\""},
      {-0.0005f, " LeftIndent=\"-0.0005\""},
      {12.0f, " LeftIndent=\"12\""},
      {-0.0f, ""},
      {std::numeric_limits<float>::quiet_NaN(), ""},
      {std::numeric_limits<float>::infinity(), " LeftIndent=\"inf\""},
      {1e30f, " LeftIndent=\"1000000015047466219876688855040\""},
  };
  for (const auto& c : cases) {
    Paragraph p;
    p.style.left_indent = c.value;
    p.inlines = {run(0, 1)};
    EXPECT_EQ(one_paragraph(p), std::string("<paragraph") + c.attribute +
                                    "><content startOffset=\"0\" length=\"1\" /></paragraph>\n")
        << c.value;
  }
}

// The default is 12, or 12000 thousandths. 11.9996 gives 11999.6, which rounds to 12000 and is
// left out; 11.9994 gives 11999.4, which rounds to 11999 and is written, with its own digits. Size
// 0 is written, because the comparison is with 12 and not with zero.
TEST(ContentXml, RunSizeComparedInThousandths) {
  const struct {
    float size;
    const char* attribute;
  } cases[] = {{12.0f, ""},
               {11.9996f, ""},
               {12.0004f, ""},
               {12.5f, " size=\"12.5\""},
               {11.9994f, " size=\"11.9994\""},
               {0.0f, " size=\"0\""}};
  for (const auto& c : cases) {
    auto r = run(0, 1);
    r.style.size = c.size;
    EXPECT_EQ(one_paragraph(paragraph_of({r})),
              std::string("<paragraph><content startOffset=\"0\" length=\"1\"") + c.attribute +
                  " /></paragraph>\n")
        << c.size;
  }
}

// Fractions get the shortest digits that read back as the same value, whole numbers their exact
// digits, and neither uses an exponent. Negative zero loses its sign. 9007199254740993 is 2^53 +
// 1, which a double cannot hold, so the literal is already ...992 before number_text sees it.
TEST(ContentXml, NumberRule) {
  const struct {
    double value;
    const char* text;
  } doubles[] = {
      {20.0, "20"},
      {-0.0, "0"},
      {42.52, "42.52"},
      {0.1, "0.1"},
      {0.0000001, "0.0000001"},
      {-2.5, "-2.5"},
      {1e21, "1000000000000000000000"},
      {123456789.125, "123456789.125"},
      {1.0 / 3.0, "0.3333333333333333"},
      {5e-324, nullptr},
      {std::nan(""), "NaN"},
      {INFINITY, "inf"},
      {-INFINITY, "-inf"},
      {9007199254740993.0, "9007199254740992"},
      {-9.5e18, "-9500000000000000000"},
  };
  for (const auto& c : doubles) {
    const std::string text = number_text(c.value);
    // A null text marks the one value whose expected string is built in code: 323 zeros after the
    // point and then the 5, since 5e-324 has its digit in the 324th decimal place.
    if (c.text) {
      EXPECT_EQ(text, c.text) << c.value;
    } else {
      // The smallest subnormal: shortest digits "5", positional.
      EXPECT_EQ(text, "0." + std::string(323, '0') + "5");
    }
  }
  // Floats must be formatted as floats. Widened to double, 0.1f would print as 0.10000000149011612
  // instead of 0.1, and a third would show digits the float never held. 16777217 is 2^24 + 1,
  // which a float rounds to 16777216.
  const struct {
    float value;
    const char* text;
  } floats[] = {{0.1f, "0.1"},
                {144.5f, "144.5"},
                {11.9994f, "11.9994"},
                {0.0000001f, "0.0000001"},
                {1.0f / 3.0f, "0.33333334"},
                {-0.0f, "0"},
                {16777217.0f, "16777216"},
                {3.4028235e38f, "340282346638528859811704183484516925440"}};
  for (const auto& c : floats) {
    EXPECT_EQ(number_text(c.value), c.text) << c.value;
  }
}

// A line feed is added only when the text does not already end in one. "]]>" would close the
// section, so it is cut after "]]": x]]>y becomes "x]]", a closed and reopened section, then ">y".
// Text ending in "]]" needs no cut, because the added line feed separates it from the closing
// mark. Markup characters stay unescaped inside CDATA.
TEST(ContentXml, CdataLineFeed) {
  const struct {
    const char* text;
    const char* cdata;
  } cases[] = {
      {"", "<content><![CDATA[\n]]></content>\n"},
      {"abc", "<content><![CDATA[abc\n]]></content>\n"},
      {"abc\n", "<content><![CDATA[abc\n]]></content>\n"},
      {"a\r\n b \n", "<content><![CDATA[a\r\n b \n]]></content>\n"},
      {"x]]>y", "<content><![CDATA[x]]]]><![CDATA[>y\n]]></content>\n"},
      {"]]>]]>", "<content><![CDATA[]]]]><![CDATA[>]]]]><![CDATA[>\n]]></content>\n"},
      {"ends]]", "<content><![CDATA[ends]]\n]]></content>\n"},
      {"<&>\"", "<content><![CDATA[<&>\"\n]]></content>\n"},
  };
  for (const auto& c : cases) {
    Document doc = Document::blank();
    doc.text = c.text;
    EXPECT_NE(write_content_xml(doc).find(c.cdata), std::string::npos) << c.text;
  }
}

// An empty paragraph (or page break) after the text's final line feed has a
// placeholder past the text: the text gets the line feeds it stands for, so
// the file opens with every run inside its text.
TEST(ContentXml, PlaceholdersPastTheTextGetTheirLineFeeds) {
  // In the first case the run ends at 4, so the empty paragraph stands at 4 to 5 while the text
  // has only 4 characters: one line feed is added. With a page break before it, the two take 4 and
  // 5, so two are added. In the third case the text already has its fifth character.
  const OtherElement page_break{"page-break", {}, {}};
  const struct {
    const char* name;
    std::string text;
    std::vector<Element> elements;
    const char* cdata;
  } cases[] = {
      {"empty paragraph after the last line feed",
       "abc\n",
       {paragraph_of({run(0, 4)}), Paragraph{}},
       "<![CDATA[abc\n\n]]>"},
      {"empty paragraph and page break",
       "abc\n",
       {paragraph_of({run(0, 4)}), page_break, Paragraph{}},
       "<![CDATA[abc\n\n\n]]>"},
      {"every leaf owned",
       "abc\n\n",
       {paragraph_of({run(0, 4)}), Paragraph{}},
       "<![CDATA[abc\n\n]]>"},
      {"a run past the text is written as it is",
       "ab\n",
       {paragraph_of({run(0, 9)}), Paragraph{}},
       "<![CDATA[ab\n]]>"},
  };
  for (const auto& c : cases) {
    Document doc = Document::blank();
    doc.text = c.text;
    doc.elements = c.elements;
    const std::string xml = write_content_xml(doc);
    EXPECT_NE(xml.find(c.cdata), std::string::npos) << c.name << "\n" << xml;
  }
  // The same first case taken through the container and the parser. The reopened text has 5
  // characters, and the second paragraph's run, start 4 and length 1, must end exactly there.
  Document doc = Document::blank();
  doc.text = "abc\n";
  doc.elements = {paragraph_of({run(0, 4)}), Paragraph{}};
  const auto bytes = write_udf(doc);
  ASSERT_TRUE(bytes.has_value());
  const auto back = udf_io::parse_udf(*bytes);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->text, "abc\n\n");
  // Must stop the test on a wrong count, since the next line indexes the second element.
  ASSERT_EQ(back->elements.size(), 2u);
  const auto& placeholder = back->elements[1].paragraph()->inlines.at(0);
  EXPECT_EQ(placeholder.start() + placeholder.length(), 5u) << "inside the reopened text";
}

// Elements without runs of their own take the next free offset and one character: the first run
// ends at 10, so the two empty paragraphs get 10 and 11 and the page break 12. The page break's
// stored startOffset of 40 is overridden, as it would no longer match its place.
TEST(ContentXml, RunningOffsetForEmptyParagraphsAndPageBreaks) {
  Document doc = Document::blank();
  OtherElement page_break{"page-break", {{"startOffset", "40"}, {"length", "1"}}, {}};
  doc.elements = {paragraph_of({run(0, 10)}), Paragraph{}, Paragraph{}, page_break};
  EXPECT_EQ(elements_of(doc), "<paragraph><content startOffset=\"0\" length=\"10\" /></paragraph>\n"
                              "<paragraph><content startOffset=\"10\" length=\"1\" /></paragraph>\n"
                              "<paragraph><content startOffset=\"11\" length=\"1\" /></paragraph>\n"
                              "<page-break startOffset=\"12\" length=\"1\" />\n");

  // The next offset is the furthest end among the inlines, not the end of the last one: runs 5 to
  // 7 and 0 to 5, in that order, still give 7. Inlines other than runs count too, so an image at 3
  // with length 1 gives 4.
  const struct {
    std::vector<udf_model::Inline> inlines;
    udf_model::Offset next;
  } cases[] = {
      {{run(0, 5), run(5, 2)}, 7},
      {{run(5, 2), run(0, 5)}, 7},
      {{run(9, 0)}, 9},
      {{OtherInline{"image", 3, 1, {}}}, 4},
      {{run(std::numeric_limits<udf_model::Offset>::max(), 5)},
       std::numeric_limits<udf_model::Offset>::max()}, // saturates, no wrap
  };
  for (const auto& c : cases) {
    std::string out;
    udf_model::Offset offset = 0;
    // Here the offset passed by reference is the result under test; the text is printed only to
    // explain a failure.
    write_paragraph(out, paragraph_of(c.inlines), offset);
    EXPECT_EQ(offset, c.next) << out;
  }
}

// One offset runs through nested content in document order. The empty paragraph in the first cell
// takes 0, the run in the second ends at 7, the footer's paragraph takes 7 and the last paragraph
// 8. The unknown element holds no paragraph, gets no offsets of its own and does not move the
// count.
TEST(ContentXml, TablesAndKeptElementsCarryTheOffset) {
  udf_model::Table table;
  table.column_count = 2;
  table.attrs = {{"border", "1"}};
  udf_model::TableCell a{{Paragraph{}}, {{"cellSpan", "1"}}};
  udf_model::TableCell b{{paragraph_of({run(4, 3)})}, {}};
  table.rows = {{{a, b}, {{"columnSpans", "1,1"}}}};
  OtherElement footer{
      "footer", {{"startPage", "1"}, {"pageNumber-spec", "BSP32_2088"}}, {Paragraph{}}};
  OtherElement unknown{"custom", {{"k", "v"}}, {}};
  Document doc = Document::blank();
  doc.elements = {table, footer, unknown, Paragraph{}};
  EXPECT_EQ(elements_of(doc),
            "<table columnCount=\"2\" border=\"1\">\n"
            "<row columnSpans=\"1,1\">\n"
            "<cell cellSpan=\"1\">\n"
            "<paragraph><content startOffset=\"0\" length=\"1\" /></paragraph>\n"
            "</cell>\n"
            "<cell>\n"
            "<paragraph><content startOffset=\"4\" length=\"3\" /></paragraph>\n"
            "</cell>\n"
            "</row>\n"
            "</table>\n"
            "<footer pageNumber-spec=\"BSP32_2088\" startPage=\"1\">\n"
            "<paragraph><content startOffset=\"7\" length=\"1\" /></paragraph>\n"
            "</footer>\n"
            "<custom k=\"v\" />\n"
            "<paragraph><content startOffset=\"8\" length=\"1\" /></paragraph>\n");
}

// Unlike optional numbers, the column count is written even when it is 0, and a table without rows
// keeps separate opening and closing tags.
TEST(ContentXml, EmptyTableWritesColumnCountZero) {
  Document doc = Document::blank();
  doc.elements = {udf_model::Table{}};
  EXPECT_EQ(elements_of(doc), "<table columnCount=\"0\">\n</table>\n");
}

// Byte order puts "B" before "a" and the two-byte "ç" last. Four keys are dropped: the $ename
// marker, the empty one, the one starting with a digit and the one with a space. A colon is
// allowed in a name. Apostrophe, tab and line feed pass through unescaped. The marker does not
// rename this element, whose tag stays "x".
TEST(ContentXml, MapsInByteOrderEscapedWithoutMarkersOrBadNames) {
  OtherElement e{"x",
                 {{"b", "say \"hi\" & 'bye' <now>\t\n"},
                  {"B", "upper"},
                  {"a", ""},
                  {"$ename", "field"},
                  {"", "empty key"},
                  {"1bad", "digit first"},
                  {"has space", "v"},
                  {"ns:ok", "colon"},
                  {"\xC3\xA7", "turkish"}},
                 {}};
  Document doc = Document::blank();
  doc.elements = {e};
  EXPECT_EQ(elements_of(doc),
            "<x B=\"upper\" a=\"\" b=\"say &quot;hi&quot; &amp; 'bye' &lt;now&gt;\t\n\" "
            "ns:ok=\"colon\" \xC3\xA7=\"turkish\" />\n");
}

TEST(ContentXml, MapNeverRepeatsATypedAttribute) {
  // Typed values that did not parse stay in the map; the element writes the
  // typed field, so the map's copy must not be written as well.
  Document doc = Document::blank();
  // The margins and the media size are written for any page, so their copies in the map are
  // dropped; "other" has no typed field and follows them.
  doc.page.extras = {{"leftMargin", "abc"}, {"mediaSizeName", "999"}, {"other", "1"}};
  auto r = run(0, 3);
  r.style.size = 14;
  r.style.bold = true;
  // The rule depends on what is really written: size and bold are set, so the map's copies go, but
  // italic is false and therefore left out, which lets the map's "kept" through.
  r.attrs = {{"startOffset", "12abc"}, {"size", "huge"}, {"bold", "x"}, {"italic", "kept"}};
  auto plain = run(3, 1);
  plain.attrs = {{"size", "abc"}}; // typed size is the default: the map's text goes out
  // An image's offset and length always come from its typed fields, so the stored length of -1
  // loses to 1.
  OtherInline img{"image", 4, 1, {{"length", "-1"}, {"imageData", "AA=="}}};
  Paragraph p = paragraph_of({r, plain, img});
  p.style.alignment = 2;
  // The same rule for paragraphs: the alignment of 2 replaces "x", while the indent is 0 and not
  // written, so the map's "bad" is kept.
  p.attrs = {{"Alignment", "x"}, {"LeftIndent", "bad"}};
  udf_model::Table t;
  t.attrs = {{"columnCount", "99999"}};
  // A style's name is written from its field, and so is its resolver when it has one. The second
  // style has none, so there the map's resolver is written instead.
  udf_model::NamedStyle style{"s", "base", {{"name", "dup"}, {"resolver", "dup"}, {"size", "10"}}};
  udf_model::NamedStyle no_resolver{"n", std::nullopt, {{"resolver", "kept"}}};
  doc.elements = {p, t};
  doc.styles = {style, no_resolver};
  // Naming an existing style keeps the writer from adding base styles, so the expected list holds
  // just these two.
  doc.resolver = "s";
  const std::string xml = write_content_xml(doc);
  EXPECT_NE(xml.find("<pageFormat mediaSizeName=\"1\" leftMargin=\"42.52\" rightMargin=\"42.52\" "
                     "topMargin=\"42.52\" bottomMargin=\"42.52\" paperOrientation=\"1\" "
                     "headerFOffset=\"20\" footerFOffset=\"20\" other=\"1\" />"),
            std::string::npos)
      << xml;
  EXPECT_NE(xml.find("<paragraph Alignment=\"2\" LeftIndent=\"bad\"><content startOffset=\"0\" "
                     "length=\"3\" size=\"14\" bold=\"true\" italic=\"kept\" /><content "
                     "startOffset=\"3\" length=\"1\" size=\"abc\" /><image startOffset=\"4\" "
                     "length=\"1\" imageData=\"AA==\" /></paragraph>"),
            std::string::npos)
      << xml;
  EXPECT_NE(xml.find("<table columnCount=\"0\">"), std::string::npos) << xml;
  EXPECT_NE(xml.find("<styles><style name=\"s\" resolver=\"base\" size=\"10\" /><style name=\"n\" "
                     "resolver=\"kept\" /></styles>"),
            std::string::npos)
      << xml;
}

// When the document's resolver names a style in the list, nothing is added, as with "mine" or the
// empty name. Otherwise whichever of "default" and "hvl-default" is absent is appended after the
// existing styles. A style already present is left as it is: the fourth case keeps "hvl-default"
// without a font, and no style called "other" is made up.
TEST(ContentXml, StyleListGetsTheMissingBaseStyles) {
  auto named = [](std::string name) {
    udf_model::NamedStyle s;
    s.name = std::move(name);
    return s;
  };
  const struct {
    std::vector<std::string> styles;
    std::string resolver;
    std::string written;
  } cases[] = {
      {{},
       "hvl-default",
       "<style name=\"default\" /><style name=\"hvl-default\" family=\"Times New Roman\" "
       "size=\"12\" />"},
      {{"mine"}, "mine", "<style name=\"mine\" />"},
      {{"default"},
       "hvl-default",
       "<style name=\"default\" /><style name=\"hvl-default\" family=\"Times New Roman\" "
       "size=\"12\" />"},
      {{"hvl-default", "x"},
       "other",
       "<style name=\"hvl-default\" /><style name=\"x\" /><style name=\"default\" />"},
      {{""}, "", "<style name=\"\" />"},
  };
  for (const auto& c : cases) {
    Document doc = Document::blank();
    // Clearing first matters: the list would otherwise start with whatever the blank document
    // brings.
    doc.styles.clear();
    for (const auto& n : c.styles) {
      doc.styles.push_back(named(n));
    }
    doc.resolver = c.resolver;
    EXPECT_NE(write_content_xml(doc).find("<styles>" + c.written + "</styles>\n"),
              std::string::npos)
        << c.resolver;
  }
}

// Zeros for media size and orientation are written, not taken as unset, and margins keep full
// double precision. The background image gets its own element beside pageFormat, where a margin of
// 1 comes out as 28 and the attributes are in byte order.
TEST(ContentXml, PageFormatBackgroundAndRawFragments) {
  Document doc = Document::blank();
  doc.format_id = "1.7";
  doc.resolver = "a\"b";
  doc.page.media_size = 0;
  doc.page.orientation = 0;
  doc.page.left_margin = 56.69291338582677;
  doc.page.footer_offset = 0.1;
  doc.page.bg_image = udf_model::build_bg_image_attrs("img.png", "", 1, 1, 1, 1);
  // Raw fragments are expected unchanged, one per line, after the styles and before the closing
  // tag; the single-quoted attribute shows they are not reformatted.
  doc.raw_extras = {"<webID id=\"W1\"/>", "<templateData><x a='1'/></templateData>"};
  const std::string xml = write_content_xml(doc);
  EXPECT_TRUE(xml.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<template "
                              "format_id=\"1.7\">\n"));
  EXPECT_NE(xml.find("<properties><pageFormat mediaSizeName=\"0\" leftMargin=\"56.69291338582677\" "
                     "rightMargin=\"42.52\" topMargin=\"42.52\" bottomMargin=\"42.52\" "
                     "paperOrientation=\"0\" headerFOffset=\"20\" footerFOffset=\"0.1\" />"
                     "<bgImage bgImageBottomMargin=\"28\" bgImageLeftMargin=\"28\" "
                     "bgImageRigtMargin=\"28\" bgImageSource=\"img.png\" bgImageUpMargin=\"28\" />"
                     "</properties>\n"),
            std::string::npos)
      << xml;
  EXPECT_NE(xml.find("<elements resolver=\"a&quot;b\">\n"), std::string::npos);
  EXPECT_TRUE(xml.ends_with("</styles>\n<webID id=\"W1\"/>\n<templateData><x a='1'/>"
                            "</templateData>\n</template>\n"))
      << xml;
}

TEST(Container, BlankDocumentIsOneDeflatedEntry) {
  const auto bytes = write_udf(Document::blank());
  ASSERT_TRUE(bytes) << bytes.error().message;
  const auto zip = base::ZipReader::open(*bytes);
  ASSERT_TRUE(zip) << zip.error().message;
  ASSERT_EQ(zip->size(), 1u);
  const base::ZipEntry& e = zip->entry(0);
  EXPECT_EQ(e.name, "content.xml");
  EXPECT_EQ(e.method, base::kZipDeflated);
  // A DOS date packs years since 1980, month and day as year * 512 + month * 32 + day, so 1
  // January 1980 is 32 + 1 = 0x21.
  EXPECT_EQ(e.dos_date, 0x0021);
  EXPECT_EQ(e.dos_time, 0);
  const auto data = zip->read(0);
  ASSERT_TRUE(data);
  EXPECT_EQ(std::string(data->begin(), data->end()), kBlankXml);
}

// A bare document is saved as plain XML without an archive. Plain XML has no room for further
// parts, so adding one makes the writer produce a ZIP although the flag is still set.
TEST(Container, BareStaysBareOnlyWithoutParts) {
  Document doc = Document::blank();
  doc.bare = true;
  const auto bare = write_udf(doc);
  ASSERT_TRUE(bare);
  EXPECT_EQ(std::string(bare->begin(), bare->end()), kBlankXml);

  doc.extra_parts.push_back({"documentproperties.xml", udf_model::SharedBytes("<p/>")});
  const auto zipped = write_udf(doc);
  ASSERT_TRUE(zipped);
  // The length check has to come first because the lines below index the bytes; a ZIP file's first
  // header starts with the letters PK.
  ASSERT_GE(zipped->size(), 4u);
  EXPECT_EQ((*zipped)[0], 'P');
  EXPECT_EQ((*zipped)[1], 'K');
}

// content.xml is written first whatever parts the document has, then the parts in list order, the
// directory entry included. Reading back the last one proves the bytes of a binary part survive
// compression.
TEST(Container, PartsFollowContentXmlInOrder) {
  Document doc = Document::blank();
  const std::vector<uint8_t> image(3000, 0xAB);
  doc.extra_parts = {{"documentproperties.xml", udf_model::SharedBytes("<props/>")},
                     {"a/", udf_model::SharedBytes()},
                     {"resimler/resim1.png", image}};
  const auto bytes = write_udf(doc);
  ASSERT_TRUE(bytes) << bytes.error().message;
  const auto zip = base::ZipReader::open(*bytes);
  ASSERT_TRUE(zip);
  ASSERT_EQ(zip->size(), 4u);
  const char* names[] = {"content.xml", "documentproperties.xml", "a/", "resimler/resim1.png"};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(zip->entry(i).name, names[i]);
  }
  const auto last = zip->read(3);
  ASSERT_TRUE(last);
  EXPECT_EQ(*last, image);
}

// Saving twice must give identical bytes, which needs the fixed entry date: a clock time would
// break it. The fast variant may compress differently, so only the unpacked content.xml is
// compared. Passing no level must equal plain write_udf.
TEST(Container, DeterministicAndFastHoldsTheSameText) {
  Document doc = Document::blank();
  for (int i = 0; i < 200; ++i) {
    doc.text += "Satır " + std::to_string(i) + " çğıöşü\n";
  }
  const auto a = write_udf(doc);
  const auto b = write_udf(doc);
  const auto fast = write_udf_fast(doc);
  ASSERT_TRUE(a && b && fast);
  EXPECT_EQ(*a, *b);
  const auto za = base::ZipReader::open(*a);
  const auto zf = base::ZipReader::open(*fast);
  ASSERT_TRUE(za && zf);
  EXPECT_EQ(*za->read(0), *zf->read(0));
  EXPECT_EQ(write_udf_level(doc, std::nullopt), a);
}

// A part may not reuse the name of the entry the writer makes itself, nor that of an earlier part.
// Either clash fails the whole save instead of dropping the part, and the message starts with the
// offending name.
TEST(Container, RefusedPartIsReportedByName) {
  Document doc = Document::blank();
  doc.extra_parts = {{"content.xml", udf_model::SharedBytes("x")}};
  const auto bytes = write_udf(doc);
  ASSERT_FALSE(bytes);
  EXPECT_TRUE(bytes.error().is_container());
  EXPECT_TRUE(bytes.error().message.starts_with("content.xml entry açılamadı: "))
      << bytes.error().message;

  doc.extra_parts = {{"p", udf_model::SharedBytes("1")}, {"p", udf_model::SharedBytes("2")}};
  const auto twice = write_udf(doc);
  ASSERT_FALSE(twice);
  EXPECT_TRUE(twice.error().message.starts_with("p entry açılamadı: ")) << twice.error().message;
}

// A file with an empty <paragraph/> between two paragraphs: the empty one
// has no line feed of its own, and its placeholder must not take the next
// paragraph's first character (which came back as a paragraph "d").
TEST(ContentXml, MidDocumentEmptyParagraphKeepsItsShapeAfterSaving) {
  // The text has 8 characters and the paragraphs cover 0 to 4 and 4 to 8, so the empty one between
  // them has no character left. A one-character run at offset 4 would claim the "d" of "def".
  const std::string file =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<template format_id=\"1.8\">\n"
      "<content><![CDATA[abc\ndef\n]]></content>\n"
      "<elements resolver=\"hvl-default\">\n"
      "<paragraph><content startOffset=\"0\" length=\"4\" /></paragraph>\n"
      "<paragraph/>\n"
      "<paragraph><content startOffset=\"4\" length=\"4\" /></paragraph>\n"
      "</elements>\n</template>\n";
  const auto doc = udf_io::parse::parse_content_xml(file);
  ASSERT_TRUE(doc);
  const std::string saved = write_content_xml(*doc);
  const auto reopened = udf_io::parse::parse_content_xml(saved);
  ASSERT_TRUE(reopened);
  ASSERT_EQ(reopened->elements.size(), 3u);
  EXPECT_TRUE(reopened->elements[1].paragraph()->inlines.empty());
  EXPECT_EQ(reopened->text, "abc\ndef\n");
  // A second save must reproduce the first exactly, so repeated opening and saving cannot shift
  // the text or the offsets. The case after it has a spare line feed at offset 2, between runs
  // ending at 2 and starting at 3, and there the paragraph does get a run.
  EXPECT_EQ(write_content_xml(*reopened), saved);
  // An empty paragraph whose line feed nobody covers keeps its placeholder.
  EXPECT_EQ(elements_of(udf_io::parse::parse_content_xml(
                            "<template format_id=\"1.8\"><content><![CDATA[a\n\nb\n]]></content>"
                            "<elements><paragraph><content startOffset=\"0\" length=\"2\" />"
                            "</paragraph><paragraph/><paragraph><content startOffset=\"3\" "
                            "length=\"2\" /></paragraph></elements></template>")
                            .value()),
            "<paragraph><content startOffset=\"0\" length=\"2\" /></paragraph>\n"
            "<paragraph><content startOffset=\"2\" length=\"1\" /></paragraph>\n"
            "<paragraph><content startOffset=\"3\" length=\"2\" /></paragraph>\n");
}

// Characters XML 1.0 cannot hold, wherever a document holds them, are
// written as U+FFFD: one character for one, so the offsets still match.
TEST(ContentXml, CharactersXmlCannotHoldAreReplaced) {
  Document doc = Document::blank();
  // The literal is split because a hex escape takes as many hex digits as follow: "\x01b" would be
  // one character. The family name below is split for the same reason. The bytes ED A0 80 encode a
  // lone surrogate, which counts as one character and gives one replacement, not three.
  doc.text = "a\x01"
             "b\x0B\x0C\x1F\xEF\xBF\xBE\xEF\xBF\xBF\xED\xA0\x80\tc\r\n";
  doc.elements = {paragraph_of({run(0, 12)})};
  doc.elements[0].paragraph()->inlines[0].run()->style.family = "Ari\x02"
                                                                "al";
  doc.elements[0].paragraph()->inlines[0].run()->attrs = {{"urlLinkData", "x\x1Ey"}};
  doc.format_id = "1.8";
  doc.raw_extras = {"<webID>\x03</webID>"};
  const std::string xml = write_content_xml(doc);
  for (const char bad : {'\x01', '\x02', '\x03', '\x0B', '\x0C', '\x1E', '\x1F'}) {
    // The character is printed as a number since it has no visible form.
    EXPECT_EQ(xml.find(bad), std::string::npos) << int(bad);
  }
  EXPECT_EQ(xml.find("\xEF\xBF\xBE"), std::string::npos);
  EXPECT_EQ(xml.find("\xED\xA0\x80"), std::string::npos);
  const auto back = udf_io::parse::parse_content_xml(xml);
  ASSERT_TRUE(back);
  const std::string r = "\xEF\xBF\xBD";
  // Six replacements follow the "b": three control characters, U+FFFE, U+FFFF and the surrogate.
  // Tab, CR and LF are legal in XML and come back unchanged.
  EXPECT_EQ(back->text, "a" + r + "b" + r + r + r + r + r + r + "\tc\r\n");
  EXPECT_EQ(back->elements[0].paragraph()->inlines[0].run()->style.family, "Ari" + r + "al");
  EXPECT_EQ(back->raw_extras[0].str(), "<webID>" + r + "</webID>");
}

// Positive and negative infinity and NaN each fall back to their own field's default, 42.52 for
// the margins and 20 for the footer offset. The finite 10.5 shows that a bad neighbour does not
// reset the other values. A paragraph's indent differs here, as its infinity is written out.
TEST(ContentXml, NonFinitePageLengthsAreWrittenAsTheirDefaults) {
  Document doc = Document::blank();
  doc.page.left_margin = std::numeric_limits<double>::infinity();
  doc.page.top_margin = -std::numeric_limits<double>::infinity();
  doc.page.footer_offset = std::numeric_limits<double>::quiet_NaN();
  doc.page.right_margin = 10.5;
  const std::string xml = write_content_xml(doc);
  EXPECT_NE(xml.find("<pageFormat mediaSizeName=\"1\" leftMargin=\"42.52\" rightMargin=\"10.5\" "
                     "topMargin=\"42.52\" bottomMargin=\"42.52\" paperOrientation=\"1\" "
                     "headerFOffset=\"20\" footerFOffset=\"20\" />"),
            std::string::npos)
      << xml;
}

} // namespace
} // namespace udf_io::write
