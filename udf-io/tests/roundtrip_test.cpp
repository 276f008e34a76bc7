// Reading and writing together: what the writer writes, the reader reads to
// the same document, and a second save gives the same bytes as the first.
// Everything kept on reading (unknown elements and attributes, top-level
// fragments, zip entries) is still there after saving; sign.sgn is not.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/zip.h"
#include "udf-io/parse.h"
#include "udf-io/write.h"

namespace udf_io {
namespace {

using udf_model::Document;

// The span points into the caller's string and copies nothing, so the string has to outlive every
// use of it.
std::span<const uint8_t> bytes_of(std::string_view s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// A content.xml with a bit of everything the reader keeps without
// interpreting, and typed values that do not parse.
const std::string kRichXml = R"XML(<?xml version="1.0" encoding="UTF-8" ?>
<!-- a comment, lost on reading -->
<template format_id="1.7" ignored="dropped">
<content>  <![CDATA[Başlık: İçerik ]]]]><![CDATA[> sonu
Satır iki	sekme
Üç
]]>  </content>
<properties><pageFormat mediaSizeName="999" leftMargin="abc" rightMargin="50.5" topMargin="1e1" bottomMargin="42.52" paperOrientation="0" headerFOffset="20" footerFOffset="nan" custom="x" /><bgImage bgImageSource="a.png" bgImageLeftMargin="28" zeta="1"/><other/></properties>
<elements resolver="hvl-default">
<header startPage="1"><paragraph><content startOffset="0" length="7" /></paragraph></header>
<paragraph Alignment="x" LeftIndent="bad" Hanging="2.5" TabSet="72:1:0,abc,144.5:2:1" ListLevel="1" NumberType="NUMBER_TYPE_DECIMAL" Numbered="true">
  <content startOffset="12abc" length="6" size="abc" bold="TRUE" family="Arial" foreground="-65536" background="nope"/>
  <field startOffset="6" length="8" fieldName="ad" fieldType="0" isErasable="true"/>
  <space startOffset="14" length="1"/><tab startOffset="15" length="1"/>
  <image startOffset="16" length="1" imageData="iVBORw0KGgo=" width="10"><child/></image>
</paragraph>
<page-break startOffset="40" length="1"/>
<paragraph/>
<table columnCount="99999" border="1">
  <row columnSpans="1,1"><cell cellSpan="1"><paragraph><content startOffset="17" length="2"/></paragraph></cell><cell/></row>
  <wrapper><row><cell background="-1"><paragraph/><custom deep="1"><paragraph/></custom></cell></row></wrapper>
</table>
<table/>
<footer pageNumber-spec="BSP32_2088" startPage="2" pageNumber-foo="x"><paragraph Alignment="1"><content startOffset="19" length="3"/></paragraph></footer>
</elements>
<styles><style name="default"/><style name="hvl-default" family="Times New Roman" size="12"/><style resolver="hvl-default" family="Arial"/></styles>
<webID id="W-42" />
<unknownTop a="1"><x>y</x></unknownTop>
</template>
)XML";

// Entries are written in the order given, which lets a test check that order after saving. If
// finishing fails, the failure is recorded and an empty vector comes back.
std::vector<uint8_t> zip_of(const std::vector<std::pair<std::string, std::string>>& entries) {
  base::ZipWriter zip;
  for (const auto& [name, data] : entries) {
    EXPECT_TRUE(zip.add(name, bytes_of(data)));
  }
  // finish() is called on an rvalue, so the writer is used up here and nothing can be added
  // afterwards.
  auto out = std::move(zip).finish();
  EXPECT_TRUE(out);
  return out ? *out : std::vector<uint8_t>{};
}

// The two saves are compared byte for byte. Most checks on the model use the second document,
// because that one has already been through the writer once.
struct Trip {
  Document first;               // read from the input
  std::vector<uint8_t> saved;   // first save
  Document second;              // read from the first save
  std::vector<uint8_t> resaved; // second save
};

// Runs read, write, read, write. EXPECT is used because ASSERT needs a function returning void.
// When a read fails, the trip comes back with its later members still empty, so a caller that only
// compares the two saves would see two equal empty vectors.
Trip round_trip(std::span<const uint8_t> input) {
  Trip t;
  auto first = parse_udf(input);
  EXPECT_TRUE(first) << first.error().to_string();
  if (!first) {
    return t;
  }
  t.first = std::move(*first);
  auto saved = write::write_udf(t.first);
  EXPECT_TRUE(saved);
  t.saved = std::move(*saved);
  auto second = parse_udf(t.saved);
  EXPECT_TRUE(second) << second.error().to_string();
  if (!second) {
    return t;
  }
  t.second = std::move(*second);
  auto resaved = write::write_udf(t.second);
  EXPECT_TRUE(resaved);
  t.resaved = std::move(*resaved);
  return t;
}

TEST(RoundTrip, SecondSaveGivesTheSameBytesAndKeepsWhatWasPreserved) {
  const std::string props = "<properties><entry key=\"uyapsicil\">2024/1</entry></properties>";
  // The byte 0x89 on its own is not valid UTF-8, so the entry survives only if its data is carried
  // as bytes and never treated as text.
  const std::string image(5000, '\x89');
  // The signature sits between entries that are kept, which shows that dropping it does not
  // disturb the order of the others. "a/" is a directory entry with no data.
  const auto input = zip_of({{"content.xml", kRichXml},
                             {"sign.sgn", "signature bytes"},
                             {"documentproperties.xml", props},
                             {"a/", ""},
                             {"resimler/1.png", image}});
  const Trip t = round_trip(input);
  EXPECT_EQ(t.saved, t.resaved);
  // The first save drops what cannot be written back (a typed attribute
  // that did not parse but is always written from its field); from then on
  // reading gives the same document.
  const auto third = parse_udf(t.resaved);
  ASSERT_TRUE(third);
  EXPECT_EQ(*third, t.second);

  const Document& d = t.second;
  // content.xml becomes the model itself and is not listed among the extra parts, so three of the
  // five input entries remain here.
  ASSERT_EQ(d.extra_parts.size(), 3u); // sign.sgn dropped
  EXPECT_EQ(d.extra_parts[0].name, "documentproperties.xml");
  EXPECT_EQ(d.extra_parts[0].data.as_chars(), props);
  EXPECT_EQ(d.extra_parts[1].name, "a/");
  EXPECT_TRUE(d.extra_parts[1].data.empty());
  EXPECT_EQ(d.extra_parts[2].name, "resimler/1.png");
  EXPECT_EQ(d.extra_parts[2].data.as_chars(), image);
  // The input holds these two values only in kept pieces: the first in documentproperties.xml, the
  // second in the webID fragment. Both lookups must still work after a save.
  EXPECT_EQ(d.uyap_sicil(), "2024/1");
  EXPECT_EQ(d.uyap_web_id(), "W-42");
  ASSERT_EQ(d.raw_extras.size(), 2u);
  EXPECT_EQ(d.raw_extras[0], "<webID id=\"W-42\" />");
  EXPECT_EQ(d.raw_extras[1], "<unknownTop a=\"1\"><x>y</x></unknownTop>");
  // The blanks around the CDATA sections are trimmed, and the sections join without a gap: "İçerik
  // ]]" and "> sonu" give "İçerik ]]> sonu". The last line break is inside the CDATA, so it stays.
  EXPECT_EQ(d.text, "Başlık: İçerik ]]> sonu\nSatır iki\tsekme\nÜç\n");
  EXPECT_EQ(d.format_id, "1.7");
  EXPECT_EQ(d.page.extras.at("custom"), "x");
  EXPECT_EQ(d.page.bg_image->at("zeta"), "1");

  // The archive is opened directly here, because the reader alone could not show whether the
  // signature was never written or merely skipped on reading.
  const auto zip = base::ZipReader::open(t.saved);
  ASSERT_TRUE(zip);
  // content.xml comes first, followed by the three kept parts.
  ASSERT_EQ(zip->size(), 4u);
  EXPECT_EQ(zip->entry(0).name, "content.xml");
  EXPECT_FALSE(zip->find("sign.sgn"));
}

TEST(RoundTrip, KeptElementsAndAttributesSurvive) {
  // The XML is passed without a zip around it. The reader marks such a document as bare, and the
  // writer then returns plain XML instead of an archive.
  const Trip t = round_trip(bytes_of(kRichXml));
  EXPECT_TRUE(t.second.bare);
  EXPECT_EQ(std::string(t.saved.begin(), t.saved.end()), write::write_content_xml(t.second));
  EXPECT_EQ(t.saved, t.resaved);
  const auto& els = t.second.elements;
  // The seven blocks are the header, a paragraph, the page break, an empty paragraph, two tables
  // and the footer.
  ASSERT_EQ(els.size(), 7u);
  ASSERT_NE(els[0].other(), nullptr);
  EXPECT_EQ(els[0].other()->name, "header");
  const udf_model::Paragraph* p = els[1].paragraph();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->attrs.at("ListLevel"), "1");
  EXPECT_EQ(p->attrs.at("NumberType"), "NUMBER_TYPE_DECIMAL");
  // A typed attribute that does not parse stays in the map as text and is written from there.
  // Hanging did parse, so it is found in the style.
  EXPECT_EQ(p->attrs.at("LeftIndent"), "bad");
  EXPECT_TRUE(p->style.numbered);
  EXPECT_EQ(p->style.hanging, 2.5f);
  // Content, field, space, tab and image each become one item.
  ASSERT_EQ(p->inlines.size(), 5u);
  const udf_model::Run* first = p->inlines[0].run();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->style.family, "Arial");
  // The file stores the colour as a signed 32-bit number. -65536 has the bit pattern FFFF0000, and
  // without its top byte that leaves FF0000.
  EXPECT_EQ(first->style.foreground, udf_model::Color{0xFF0000});
  EXPECT_EQ(first->attrs.at("size"), "abc");
  EXPECT_EQ(first->attrs.at("background"), "nope");
  // A field is a run with a flag. Its name has no member of its own and stays an attribute.
  EXPECT_TRUE(p->inlines[1].run()->is_field());
  EXPECT_EQ(p->inlines[1].run()->attrs.at("fieldName"), "ad");
  const udf_model::OtherInline* image = p->inlines[4].other();
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->name, "image");
  EXPECT_EQ(image->attrs.at("imageData"), "iVBORw0KGgo=");
  ASSERT_NE(els[2].other(), nullptr);
  EXPECT_EQ(els[2].other()->name, "page-break");
  const udf_model::Table* table = els[4].table();
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->attrs.at("border"), "1");
  // The row inside the unknown wrapper is still there after saving, as the table's second row.
  ASSERT_EQ(table->rows.size(), 2u);
  // A cell's background is not interpreted as a colour; it stays the text that was read.
  EXPECT_EQ(table->rows[1].cells[0].attrs.at("background"), "-1");
  ASSERT_EQ(table->rows[1].cells[0].elements.size(), 2u);
  // An unknown block inside a cell is kept at its place after the paragraph, along with its
  // attributes.
  EXPECT_EQ(table->rows[1].cells[0].elements[1].other()->attrs.at("deep"), "1");
  ASSERT_NE(els[5].other(), nullptr);
  // The self-closing table is still a kept element after the save and has not turned into a Table
  // without rows.
  EXPECT_EQ(els[5].other()->name, "table");
  const udf_model::OtherElement* footer = els[6].other();
  ASSERT_NE(footer, nullptr);
  EXPECT_EQ(footer->attrs.at("pageNumber-spec"), "BSP32_2088");
  EXPECT_EQ(footer->attrs.at("pageNumber-foo"), "x");
  ASSERT_EQ(t.second.styles.size(), 3u);
  EXPECT_EQ(t.second.styles[2].name, "");
  EXPECT_EQ(t.second.styles[2].resolver, "hvl-default");
}

// Take leftMargin="x": the field keeps its default and the text stays in the map. A writer that
// wrote both would produce leftMargin twice, which the reader refuses. The inputs fail in
// different ways: not a number, empty, a decimal comma, not finite, negative, or out of range,
// such as 1e39 for a float (largest about 3.4e38) and 1e999 for a double.
TEST(RoundTrip, TypedValuesThatDidNotParseNeverRepeatAnAttribute) {
  // Each input keeps a typed attribute in its map; after saving, the file
  // must read again (a repeated attribute would be refused).
  const char* bodies[] = {
      R"(<properties><pageFormat leftMargin="x" rightMargin="" topMargin="1,5" bottomMargin="inf" mediaSizeName="-1" paperOrientation="300" headerFOffset="a" footerFOffset="1e999"/></properties><elements resolver="hvl-default"><paragraph/></elements>)",
      R"(<elements resolver="hvl-default"><paragraph><content startOffset="-1" length="x"/><image startOffset="y" length="1e3"/></paragraph></elements>)",
      R"(<elements resolver="hvl-default"><paragraph><content startOffset="99999999999999999999999" length="3"/></paragraph></elements>)",
      R"(<elements resolver="hvl-default"><table columnCount="abc"><row><cell><paragraph/></cell></row></table></elements>)",
      R"(<elements resolver="hvl-default"><paragraph Alignment="9" LineSpacing="nan" SpaceAbove="1e39"><content startOffset="0" length="1" size="1e39" foreground="--1"/></paragraph></elements>)",
  };
  for (const char* body : bodies) {
    const std::string xml = std::string("<?xml version=\"1.0\"?><template "
                                        "format_id=\"1.8\"><content><![CDATA[abc\n]]></content>") +
                            body + "</template>";
    const Trip t = round_trip(bytes_of(xml));
    // An empty result means that a step of the trip failed. Without this check, two empty saves
    // would pass as equal.
    EXPECT_FALSE(t.resaved.empty()) << body;
    EXPECT_EQ(t.saved, t.resaved) << body;
  }
}

TEST(RoundTrip, ModelBuiltInCodeIsStableAfterOneSave) {
  Document doc = Document::blank();
  // The text contains the end mark of CDATA, markup characters and a CRLF, and it has to come back
  // unchanged.
  doc.text = "x]]>y <b> & \"q\"\r\nikinci\n";
  udf_model::Paragraph p;
  // Neither 0.1 nor one third has an exact binary value, so these floats come back equal only if
  // the writer prints enough digits.
  p.style.left_indent = 0.1f;
  p.style.line_spacing = 1.0f / 3.0f;
  p.style.tabs = {{0.1f, 5, 255}};
  udf_model::Run r;
  // The run covers the five characters "x]]>y", and the formula takes the one after them, at
  // offset 5.
  r.length = 5;
  r.style.size = 10.5f;
  r.style.background = {0x123456};
  // Attributes with an empty name or a name starting with "$" are not written. Just "k" is
  // expected back below.
  r.attrs = {{"", "dropped"}, {"$private", "dropped"}, {"k", "v"}};
  p.inlines = {r, udf_model::OtherInline{"formula", 5, 1, {{"formulaDescent", "2.5"}}}};
  doc.elements = {p, udf_model::Paragraph{}, udf_model::OtherElement{"page-break", {}, {}}};
  doc.page.left_margin = 56.69291338582677;
  doc.page.bg_image = udf_model::build_bg_image_attrs("", "AAAA", 1, 2, 3, 4);
  doc.raw_extras = {"<webID id='x'/>"};
  doc.extra_parts = {{"documentproperties.xml", udf_model::SharedBytes("<p/>")}};

  const auto saved = write::write_udf(doc);
  ASSERT_TRUE(saved);
  // The result is compared with the model built above, not with a second read, so anything lost in
  // the first save would show up here.
  const auto back = parse_udf(*saved);
  ASSERT_TRUE(back) << back.error().to_string();
  EXPECT_EQ(back->text, doc.text);
  const udf_model::Paragraph* q = back->elements[0].paragraph();
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(q->style, p.style); // floats read back bit for bit
  EXPECT_EQ(q->inlines[0].run()->style, r.style);
  EXPECT_EQ(q->inlines[0].run()->attrs, (udf_model::AttrMap{{"k", "v"}}));
  // The margin is a double with many digits, so this equality also requires that doubles are
  // written without rounding.
  EXPECT_EQ(back->page, doc.page);
  EXPECT_EQ(back->raw_extras, doc.raw_extras);
  EXPECT_EQ(back->extra_parts, doc.extra_parts);
  const auto resaved = write::write_udf(*back);
  ASSERT_TRUE(resaved);
  EXPECT_EQ(*resaved, *saved);
}

} // namespace
} // namespace udf_io
