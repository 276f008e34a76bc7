// Reading content.xml: the element structure, kept fragments, the content
// text, the nesting limit, offset capping and every error with its Turkish
// text. Inputs are built in the test (it also runs in the engine build).
#include <gtest/gtest.h>

#include <string>

#include "udf-io/parse.h"

namespace {

using udf_io::Error;
using udf_io::parse::parse_content_xml;
using udf_model::AttrMap;

// The body is pasted in unescaped, so a test can pass broken markup as easily as valid elements.
// The default version is one the reader accepts, which lets a test that is not about versions
// leave it out.
std::string wrap(const std::string& body, const char* format_id = "1.8") {
  return std::string("<template format_id=\"") + format_id + "\">" + body + "</template>";
}

// The text comes before the blocks and is 11 characters long: ten letters and the closing line
// break.
std::string elements(const std::string& blocks) {
  return wrap("<content><![CDATA[abcdefghij\n]]></content><elements resolver=\"hvl-default\">" +
              blocks + "</elements>");
}

// Values are wrapped in SharedText so that the result has the same type as the reader's attribute
// maps and can be compared with == as a whole. A whole-map comparison also fails on an extra
// attribute, which single lookups would miss.
AttrMap map_of(std::initializer_list<std::pair<const char*, const char*>> pairs) {
  AttrMap m;
  for (const auto& [k, v] : pairs) {
    m.emplace(k, udf_model::SharedText(v));
  }
  return m;
}

struct ErrorCase {
  std::string xml;
  Error::Kind kind;
  std::string message;  // exact, or a prefix when it ends with "*"
};

// Each row pairs a complete input with the error it must give. The order of the checks matters:
// the root has to be found first, then its version accepted, and after that its children are read.
TEST(ReadContent, Errors) {
  using K = Error::Kind;
  // A self-closing root is reported exactly like a missing one, and an empty format_id exactly
  // like an absent one. For a version that is present but refused, the message is the attribute's
  // value unchanged, so "1.8 " keeps its trailing blank and is not trimmed into an accepted
  // version. For unclosed elements the message names the innermost open one: a paragraph with an
  // open content inside reports content.
  const ErrorCase cases[] = {
      {"", K::Xml, "<template> kök elementi bulunamadı"},
      {"<template format_id=\"1.8\"/>", K::Xml, "<template> kök elementi bulunamadı"},
      {"<?xml version=\"1.0\"?><other/>", K::Xml, "<template> kök elementi bulunamadı"},
      {"<template>", K::UnsupportedFormat, "format_id yok"},
      {"<template format_id=\"\"></template>", K::UnsupportedFormat, "format_id yok"},
      {wrap("", "1.10"), K::UnsupportedFormat, "1.10"},
      {wrap("", "2.0"), K::UnsupportedFormat, "2.0"},
      {wrap("", "1.3"), K::UnsupportedFormat, "1.3"},
      {wrap("", "1.8 "), K::UnsupportedFormat, "1.8 "},
      // Nothing after the root's start tag is examined once the version fails.
      {"<template format_id=\"0.9\"><broken", K::UnsupportedFormat, "0.9"},
      {"<template format_id=\"1.8\">", K::Xml, "kapanmayan <template>"},
      {"<template format_id=\"1.8\"><content>x", K::Xml, "kapanmayan <content>"},
      {"<template format_id=\"1.8\"><properties>", K::Xml, "kapanmayan <properties>"},
      {"<template format_id=\"1.8\"><styles><style name=\"a\">", K::Xml, "kapanmayan <style>"},
      {"<template format_id=\"1.8\"><styles>", K::Xml, "kapanmayan <styles>"},
      {"<template format_id=\"1.8\"><elements>", K::Xml, "kapanmayan <elements>"},
      {"<template format_id=\"1.8\"><elements><paragraph>", K::Xml, "kapanmayan <paragraph>"},
      {"<template format_id=\"1.8\"><elements><paragraph><content>", K::Xml,
       "kapanmayan <content>"},
      {"<template format_id=\"1.8\"><elements><table>", K::Xml, "kapanmayan <table>"},
      {"<template format_id=\"1.8\"><elements><table><row>", K::Xml, "kapanmayan <row>"},
      {"<template format_id=\"1.8\"><elements><table><row><cell>", K::Xml, "kapanmayan <cell>"},
      {"<template format_id=\"1.8\"><elements><header>", K::Xml, "kapanmayan <header>"},
      {"<template format_id=\"1.8\"><webID>", K::Xml, "kapanmayan <webID>"},
      // Wrong end tags and attribute faults are the XML reader's.
      {"<template format_id=\"1.8\"><elements></paragraph>", K::Xml, "XML hatası*"},
      {elements("<paragraph a=\"1\" a=\"2\"/>"), K::Xml, "XML hatası*"},
      {elements("<paragraph a=\"&nbsp;\"/>"), K::Xml, "XML hatası*"},
      {elements("<paragraph a=1/>"), K::Xml, "XML hatası*"},
      {wrap("<content>a &nbsp; b</content>"), K::Xml, "XML hatası*"},
      {"<template format_id=\"1.8\" format_id=\"1.8\"></template>", K::Xml, "XML hatası*"},
  };
  for (const auto& c : cases) {
    auto doc = parse_content_xml(c.xml);
    // This has to be an ASSERT, because the lines below read doc.error(), which exists only when
    // parsing failed.
    ASSERT_FALSE(doc) << c.xml;
    EXPECT_EQ(doc.error().kind, c.kind) << c.xml << ": " << doc.error().message;
    // The star is cut off and the rest compared as a prefix. "XML hatası*" therefore fixes the
    // start of the message and leaves the XML reader's own detail after it free to change.
    if (c.message.ends_with("*")) {
      EXPECT_TRUE(doc.error().message.starts_with(c.message.substr(0, c.message.size() - 1)))
          << c.xml << ": " << doc.error().message;
    } else {
      EXPECT_EQ(doc.error().message, c.message) << c.xml;
    }
  }
}

TEST(ReadContent, SupportedVersionsAndDefaults) {
  // Together with the refusals of 1.3, 1.10 and 2.0 in the error table, this fixes both ends of
  // the accepted range.
  for (const char* id : {"1.4", "1.5", "1.6", "1.7", "1.8", "1.9"}) {
    auto doc = parse_content_xml(wrap("", id));
    ASSERT_TRUE(doc) << id;
    EXPECT_EQ(doc->format_id, id);
  }
  // An empty root is a valid document. The resolver gets its default name even though there is no
  // elements element to carry one; an attribute that is present but empty stays empty, as
  // ResolverAndBlockKinds shows.
  auto doc = parse_content_xml(wrap(""));
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->text, "");
  EXPECT_TRUE(doc->elements.empty());
  EXPECT_TRUE(doc->styles.empty());
  EXPECT_EQ(doc->resolver, "hvl-default");
  EXPECT_EQ(doc->page, udf_model::PageFormat{});
  EXPECT_TRUE(doc->raw_extras.empty());
  // Parsing content.xml alone leaves these two as they are: zip entries and the bare flag belong
  // to reading a whole file.
  EXPECT_TRUE(doc->extra_parts.empty());
  EXPECT_FALSE(doc->bare);
}

TEST(ReadContent, ContentText) {
  struct Case {
    std::string body;
    std::string text;
  };
  // In the second case the plain piece before the CDATA becomes "<x>" once trimmed and unescaped,
  // the CDATA keeps its literal "&lt;", and " y " shrinks to "y", which gives "<x>&lt;y". In the
  // third, the b tags vanish but the text between them still joins the content. The first shows
  // that a CRLF and a trailing blank survive inside CDATA.
  const Case cases[] = {
      // Plain text around CDATA is trimmed and unescaped; CDATA is verbatim.
      {"<content>\n  <![CDATA[a\r\nb ]]>\n</content>", "a\r\nb "},
      {"<content>&lt;x&gt; <![CDATA[&lt;]]> y </content>", "<x>&lt;y"},
      {"<content><![CDATA[ş]]><b>ğ</b><![CDATA[ü]]></content>", "şğü"},
      {"<content/>", ""},
      // Several content sections: the last one wins.
      {"<content>a</content><content>b</content>", "b"},
  };
  for (const auto& c : cases) {
    auto doc = parse_content_xml(wrap(c.body));
    ASSERT_TRUE(doc) << c.body;
    EXPECT_EQ(doc->text, c.text) << c.body;
  }
  // An empty-element content is a kept fragment.
  auto doc = parse_content_xml(wrap("<content/>"));
  ASSERT_TRUE(doc);
  ASSERT_EQ(doc->raw_extras.size(), 1u);
  EXPECT_EQ(doc->raw_extras[0], "<content/>");
}

TEST(ReadContent, RawFragmentsKeepExactSource) {
  // The fragment mixes single quotes, an entity and inner line breaks, and the next one has a
  // blank before its slash. Writing these again from parsed values could change any of those
  // details, so the test passes only if the source is copied as it stands.
  const std::string data = "<data>\n  <adi a='1'>Ay&amp;şe</adi>\n</data>";
  const std::string web = "<webID id=\"42\" />";
  auto doc = parse_content_xml(wrap("\n  <!-- lost -->\n  " + data + "\n  text\n  " + web +
                                    "<elements/><?pi lost?>"));
  ASSERT_TRUE(doc);
  // Only elements are kept, in source order. The comment, the loose text and the processing
  // instruction between them leave no trace.
  ASSERT_EQ(doc->raw_extras.size(), 3u);
  EXPECT_EQ(doc->raw_extras[0], data);
  EXPECT_EQ(doc->raw_extras[1], web);
  // Empty-element tags of the known names are fragments too.
  EXPECT_EQ(doc->raw_extras[2], "<elements/>");
}

TEST(ReadContent, PropertiesAndStyles) {
  // The input repeats elements to show two different rules: a later bgImage replaces the earlier
  // one as a whole, while a second styles section adds to the list. Elements nested in pageFormat
  // or in a style are ignored, and so is an unknown child of properties, whose leftMargin must not
  // reach the page.
  auto doc = parse_content_xml(wrap(
      "<properties><bgImage bgImageSource=\"lost\"/>"
      "<pageFormat mediaSizeName=\"1\" leftMargin=\"70.0\" extra=\"x\"><inner/></pageFormat>"
      "<bgImage bgImageSource=\"kept\" bgImageRigtMargin=\"5\"/><other leftMargin=\"1\"/>"
      "</properties>"
      "<styles><style name=\"default\"/><style resolver=\"default\" family=\"Arial\">"
      "<ignored/></style></styles>"
      "<styles><style name=\"third\" name2=\"x\"/></styles>"));
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->page.left_margin, 70.0);
  // Attributes that have a field of their own leave the map once they parse, so mediaSizeName and
  // leftMargin are not listed here.
  EXPECT_EQ(doc->page.extras, map_of({{"extra", "x"}}));
  ASSERT_TRUE(doc->page.bg_image);
  EXPECT_EQ(*doc->page.bg_image, map_of({{"bgImageSource", "kept"}, {"bgImageRigtMargin", "5"}}));

  ASSERT_EQ(doc->styles.size(), 3u);
  EXPECT_EQ(doc->styles[0].name, "default");
  // An absent resolver is distinct from an empty one, whereas an absent name simply reads as an
  // empty string.
  EXPECT_FALSE(doc->styles[0].resolver);
  EXPECT_EQ(doc->styles[1].name, "");
  EXPECT_EQ(doc->styles[1].resolver, "default");
  // Name and resolver are taken out of the map, which leaves the other attributes.
  EXPECT_EQ(doc->styles[1].attrs, map_of({{"family", "Arial"}}));
  EXPECT_EQ(doc->styles[2].attrs, map_of({{"name2", "x"}}));
}

TEST(ReadContent, ResolverAndBlockKinds) {
  // The form of the tag decides the kind of block as well as its name. A self-closing paragraph is
  // still a paragraph, but a self-closing table is kept as an uninterpreted element with its whole
  // attribute map, including a columnCount that is not a number.
  auto doc = parse_content_xml(wrap(
      "<elements resolver=\"\">"
      "<paragraph Alignment=\"1\" ListLevel=\"2\"/>"
      "<table columnCount=\"x\" border=\"1\"/>"
      "<page-break startOffset=\"40\" length=\"1\"/>"
      "<paragraph><content startOffset=\"0\" length=\"2\"><b>lost</b></content>"
      "<image startOffset=\"2\" length=\"1\"><x/></image>text</paragraph>"
      "</elements>"));
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->resolver, "");
  ASSERT_EQ(doc->elements.size(), 4u);

  const auto* empty_p = doc->elements[0].paragraph();
  ASSERT_TRUE(empty_p);
  EXPECT_EQ(empty_p->style.alignment, 1);
  EXPECT_TRUE(empty_p->inlines.empty());
  // Alignment parsed and moved into the style, so it is no longer in the map. ListLevel has no
  // typed field and stays as text.
  EXPECT_EQ(empty_p->attrs, map_of({{"ListLevel", "2"}}));

  const auto* empty_table = doc->elements[1].other();
  ASSERT_TRUE(empty_table);
  EXPECT_EQ(empty_table->name, "table");
  EXPECT_EQ(empty_table->attrs, map_of({{"border", "1"}, {"columnCount", "x"}}));

  const auto* page_break = doc->elements[2].other();
  ASSERT_TRUE(page_break);
  EXPECT_EQ(page_break->name, "page-break");
  // On a kept block the position is just another attribute. It is neither parsed nor capped,
  // unlike the start and length of an inline item.
  EXPECT_EQ(page_break->attrs, map_of({{"length", "1"}, {"startOffset", "40"}}));

  const auto* p = doc->elements[3].paragraph();
  ASSERT_TRUE(p);
  // The text and the child elements inside the two inline items are dropped and do not become
  // items themselves.
  ASSERT_EQ(p->inlines.size(), 2u);
  ASSERT_TRUE(p->inlines[0].run());
  EXPECT_EQ(p->inlines[0].run()->length, 2u);
  ASSERT_TRUE(p->inlines[1].other());
  EXPECT_EQ(p->inlines[1].other()->name, "image");
}

TEST(ReadContent, Tables) {
  // The nested table sits inside a cell, so its row must go to the inner table and not be counted
  // with the outer rows. The self-closing row and the paragraph placed directly in the table add
  // nothing.
  auto doc = parse_content_xml(elements(
      "<table columnCount=\"99999\" border=\"1\">"
      "<row rowSpan=\"1\"><cell/><cell w=\"2\"><paragraph/><table columnCount=\"2\"><row><cell>"
      "<paragraph/></cell></row></table></cell><wrap><cell></cell></wrap></row>"
      "<row/>"
      "<wrapper><row><cell><page-break/></cell></row></wrapper>"
      "<paragraph><content/></paragraph>"
      "</table>"));
  ASSERT_TRUE(doc);
  ASSERT_EQ(doc->elements.size(), 1u);
  const auto* t = doc->elements[0].table();
  ASSERT_TRUE(t);
  EXPECT_EQ(t->column_count, 0);  // does not parse, and is dropped anyway
  EXPECT_EQ(t->attrs, map_of({{"border", "1"}}));
  ASSERT_EQ(t->rows.size(), 2u);
  EXPECT_EQ(t->rows[0].attrs, map_of({{"rowSpan", "1"}}));
  // The empty-element cell adds nothing; the cell in a wrapper counts.
  ASSERT_EQ(t->rows[0].cells.size(), 2u);
  EXPECT_EQ(t->rows[0].cells[0].attrs, map_of({{"w", "2"}}));
  ASSERT_EQ(t->rows[0].cells[0].elements.size(), 2u);
  const auto* inner = t->rows[0].cells[0].elements[1].table();
  ASSERT_TRUE(inner);
  EXPECT_EQ(inner->column_count, 2);
  // A cell written with separate start and end tags counts even when it holds nothing, unlike the
  // self-closing one.
  EXPECT_TRUE(t->rows[0].cells[1].elements.empty());
  // The row inside an unknown wrapper is found.
  ASSERT_EQ(t->rows[1].cells.size(), 1u);
  ASSERT_EQ(t->rows[1].cells[0].elements.size(), 1u);
  EXPECT_TRUE(t->rows[1].cells[0].elements[0].other());
}

// The tags are nested around one another inside elements. With two levels and innermost_empty set,
// the result is <o><o/></o>; without it, the innermost element has a start and an end tag.
std::string nested(int levels, bool innermost_empty) {
  std::string open;
  std::string close;
  for (int i = 0; i < levels; ++i) {
    if (innermost_empty && i == levels - 1) {
      open += "<o/>";
    } else {
      open += "<o>";
      close = "</o>" + close;
    }
  }
  return wrap("<elements>" + open + close + "</elements>");
}

TEST(ReadContent, NestingLimit) {
  const std::string too_deep = "belge fazla iç içe geçmiş (derinlik > 64) — bozuk dosya olabilir";
  // 64 open levels is the last depth accepted and 65 the first refused.
  EXPECT_TRUE(parse_content_xml(nested(64, false)));
  auto deep = parse_content_xml(nested(65, false));
  ASSERT_FALSE(deep);
  EXPECT_EQ(deep.error(), Error::xml(too_deep));
  // An empty-element tag opens no list.
  EXPECT_TRUE(parse_content_xml(nested(65, true)));
  // With the innermost tag self-closing, 66 elements open 65 levels, one too many, while the 65
  // above open just 64.
  EXPECT_FALSE(parse_content_xml(nested(66, true)));
  // Table cells count one level each.
  std::string cells;
  for (int i = 0; i < 65; ++i) {
    // The string grows from the inside out, so 65 rounds give 65 cells, each one inside the next.
    cells = "<table><row><cell>" + cells + "</cell></row></table>";
  }
  auto t = parse_content_xml(wrap("<elements>" + cells + "</elements>"));
  ASSERT_FALSE(t);
  EXPECT_EQ(t.error().message, too_deep);
  // Deep XML that is not block nesting (inside a kept fragment) is fine.
  std::string deep_raw;
  for (int i = 0; i < 500; ++i) deep_raw = "<x>" + deep_raw + "</x>";
  EXPECT_TRUE(parse_content_xml(wrap(deep_raw)));
}

TEST(ReadContent, AbsurdOffsetsAreCapped) {
  // The first start is 2^64 - 1. Left uncapped, adding its length of 5 in 64 bits would wrap round
  // to 4 and look like a valid end. The second item lies in a table inside a header, which shows
  // that the cap also applies deep in the tree.
  auto doc = parse_content_xml(wrap(
      "<elements>"
      "<paragraph><content startOffset=\"18446744073709551615\" length=\"5\"/></paragraph>"
      "<header><table><row><cell><paragraph>"
      "<image startOffset=\"5000000000\" length=\"4611686018427387904\"/>"
      "</paragraph></cell></row></table></header>"
      "</elements>"));
  ASSERT_TRUE(doc);
  const auto* run = doc->elements[0].paragraph()->inlines[0].run();
  EXPECT_EQ(run->start, udf_model::kMaxFileOffset);
  EXPECT_EQ(run->length, 5u);
  const auto& cell = doc->elements[1].other()->children[0].table()->rows[0].cells[0];
  const auto* image = cell.elements[0].paragraph()->inlines[0].other();
  EXPECT_EQ(image->start, udf_model::kMaxFileOffset);
  EXPECT_EQ(image->length, udf_model::kMaxFileOffset);
  // A capped value still counts as parsed, so it does not stay behind as an attribute.
  EXPECT_TRUE(image->attrs.empty());
}

TEST(ReadContent, RootFoundInWrapperAndReadAgain) {
  // The second template is read on top of the first. Its version replaces the earlier one and its
  // style is added, but it has no content element, so the text "a" from the first remains.
  auto doc = parse_content_xml(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE x>\n<wrap>"
      "<template format_id=\"1.7\"><content>a</content></template>"
      "<template format_id=\"1.9\"><styles><style name=\"s\"/></styles></template>"
      "</wrap>");
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->format_id, "1.9");
  EXPECT_EQ(doc->text, "a");
  EXPECT_EQ(doc->styles.size(), 1u);
}

TEST(ReadContent, ByteOrderMarkAndSpecialText) {
  // A CDATA section cannot contain its own end mark, so "]]>" is split over two: the first holds
  // "]]" and the second ">". The pieces must be joined with nothing between them. The byte order
  // mark in front must not hide the root.
  auto doc = parse_content_xml("\xEF\xBB\xBF" +
                               wrap("<content><![CDATA[]]]]><![CDATA[>]]></content>"));
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->text, "]]>");
}

}  // namespace
