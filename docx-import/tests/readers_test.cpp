// The small readers of the Word import: local names and attribute lookup,
// the paragraph and run property readers, the style sheet with its
// inheritance, and the numbering definitions.
#include <gtest/gtest.h>

#include <string>

#include "base/xml_reader.h"
#include "docx-import/numbering.h"
#include "docx-import/props.h"
#include "docx-import/styles.h"
#include "docx-import/xml_names.h"
#include "udf-model/limits.h"

namespace docx_import {
namespace {

// The first start or empty-element tag of `xml`.
base::XmlEvent first_tag(base::XmlReader& reader) {
  // Declarations, text and other events before the tag are passed over. A reader error and the end
  // of input both give back an empty event, but only the error also records a test failure, so a
  // text with no tag at all shows up in the caller's comparison.
  while (true) {
    auto ev = reader.next();
    EXPECT_TRUE(ev.has_value());
    if (!ev || ev->type == base::XmlEventType::Eof) {
      return {};
    }
    if (ev->type == base::XmlEventType::Start || ev->type == base::XmlEventType::Empty) {
      return *ev;
    }
  }
}

TEST(XmlNames, LocalNamesAfterTheFirstColon) {
  struct Case {
    std::string_view raw, local;
  };
  // Only the first colon cuts, so "a:b:c" keeps "b:c", and a name that ends in its colon leaves an
  // empty local name. The byte 0xFF is not valid UTF-8 and comes back as U+FFFD, the bytes EF BF
  // BD.
  for (const Case& c :
       {Case{"w:t", "t"}, Case{"t", "t"}, Case{"abc:t", "t"}, Case{"w:hyperlink", "hyperlink"},
        Case{"a:b:c", "b:c"}, Case{"x:", ""}, Case{"w:\xFF", "\xEF\xBF\xBD"}}) {
    EXPECT_EQ(end_local_name(c.raw), c.local) << c.raw;
  }
  const std::string xml = "<w:pPr/>";
  base::XmlReader reader(xml);
  EXPECT_EQ(start_local_name(first_tag(reader)), "pPr");
}

TEST(XmlNames, AttributeByLocalName) {
  struct Case {
    std::string tag;
    std::string_view wanted;
    std::optional<std::string> value;
  };
  // The prefix plays no part in the match: the first attribute with the wanted local name wins, so
  // w:val="first" beats the plain val after it, and xmlns:w is found under "w". An empty value is
  // still a value; only a missing attribute gives nullopt.
  const Case cases[] = {
      {R"(<x w:val="0"/>)", "val", "0"},
      {R"(<x r:embed="rId4"/>)", "embed", "rId4"},
      {R"(<x xmlns:w="urn:w"/>)", "w", "urn:w"},
      {R"(<x w:val="first" val="second"/>)", "val", "first"},
      {R"(<x val="a&amp;b"/>)", "val", "a&amp;b"}, // entities left as written
      {R"(<x val=""/>)", "val", ""},
      {R"(<x/>)", "val", std::nullopt},
      {R"(<x other="1"/>)", "val", std::nullopt},
      {"<x val=\"\xFF\"/>", "val", "\xEF\xBF\xBD"},
      // A repeated name and a name without a value are passed over, and the
      // attributes after them still count.
      {R"(<x a="1" a="2" val="3"/>)", "val", "3"},
      {R"(<x broken val='q'/>)", "val", "q"},
  };
  for (const Case& c : cases) {
    base::XmlReader reader(c.tag);
    EXPECT_EQ(attr_value(first_tag(reader), c.wanted), c.value) << c.tag;
  }
}

TEST(XmlNames, NumberTexts) {
  // The whole text has to be a number: a space on either side, a hex prefix or a decimal comma
  // refuses it. Too large and too small are treated differently: 1e39 is beyond the largest float
  // (about 3.4e38) and is refused, while 1e-60 becomes zero.
  EXPECT_EQ(parse_f32("21"), 21.0f);
  EXPECT_EQ(parse_f32("+1.5e2"), 150.0f);
  EXPECT_EQ(parse_f32("-.5"), -0.5f);
  EXPECT_EQ(parse_f32("1e-60"), 0.0f); // underflow reads as zero
  for (std::string_view bad : {"", " 1", "1 ", "abc", "inf", "nan", "0x10", "1e39", "1,5"}) {
    EXPECT_FALSE(parse_f32(bad).has_value()) << bad;
  }
  // A leading plus is accepted, but a sign alone or a minus is not. 18446744073709551615 is 2^64 -
  // 1, the largest value that fits; one more is refused and does not wrap round to 0.
  EXPECT_EQ(parse_u64("+5"), 5u);
  EXPECT_EQ(parse_u64("18446744073709551615"), UINT64_MAX);
  for (std::string_view bad : {"", "+", "-2", "2x", "18446744073709551616"}) {
    EXPECT_FALSE(parse_u64(bad).has_value()) << bad;
  }
}

// Every self-closing element of `tags` handed to `read`, starting from `start`.
template <typename Props>
Props read_all(std::string_view tags, Props start,
               void (*read)(const base::XmlEvent&, std::string_view, Props&)) {
  // The root element lets a test pass several sibling tags, or none, as one document.
  const std::string xml = "<block>" + std::string(tags) + "</block>";
  base::XmlReader reader(xml);
  // A reader error ends the loop just as Eof does and is not reported, so a mistyped tag in a test
  // shows only as properties that were never read.
  while (auto ev = reader.next()) {
    if (ev->type == base::XmlEventType::Eof) {
      break;
    }
    // The start and end of the block are not Empty events and are skipped; so is a property
    // written as a start and end pair, which is why the tests below use self-closing tags.
    if (ev->type == base::XmlEventType::Empty) {
      // Each tag is read into the same `start`, so a later tag sees what the earlier ones left.
      // The checks that a second tag resets a value depend on this.
      read(*ev, start_local_name(*ev), start);
    }
  }
  return start;
}

// `start` stands for values already inherited. Giving it lets a test tell a property that was left
// alone from one that was cleared.
ParagraphProps para(std::string_view tags, ParagraphProps start = {}) {
  return read_all(tags, start, &read_para_prop);
}

RunProps run(std::string_view tags, RunProps start = {}) {
  return read_all(tags, start, &read_run_property);
}

TEST(PropertyReaders, Paragraph) {
  // Alignment is a number: 0 left, 1 centre, 2 right, 3 justified. "start" and "end" read as left
  // and right, and "distribute" counts as justified.
  EXPECT_EQ(para(R"(<w:jc w:val="center"/>)").alignment, 1);
  EXPECT_EQ(para(R"(<w:jc w:val="end"/>)").alignment, 2);
  EXPECT_EQ(para(R"(<w:jc w:val="distribute"/>)").alignment, 3);
  EXPECT_EQ(para(R"(<w:jc w:val="center"/><w:jc/>)").alignment, 0); // no val: left again
  EXPECT_EQ(para(R"(<w:jc w:val="start"/>)").alignment, 0);

  // Lengths are in twentieths of a point, so 720 gives 36 points and 180 gives 9. With both w:left
  // and w:start present, left wins; the 1440 of w:start would have given 72.
  const ParagraphProps ind = para(R"(<w:ind w:left="720" w:start="1440" w:end="360"
                                           w:firstLine="240" w:hanging="180"/>)");
  EXPECT_EQ(ind.left, 36.0f);
  EXPECT_EQ(ind.right, 18.0f);
  EXPECT_EQ(ind.first_line, 12.0f);
  EXPECT_EQ(ind.hanging, 9.0f);
  EXPECT_EQ(para(R"(<w:ind w:start="1440"/>)").left, 72.0f);
  ParagraphProps given;
  given.left = 5.0f;
  given.right = 6.0f;
  // The two sides test different cases: w:left is there but is no number, which clears the
  // inherited 5, while w:right is not there at all, which keeps the inherited 6.
  const ParagraphProps bad = para(R"(<w:ind w:left="x"/>)", given);
  EXPECT_FALSE(bad.left.has_value()); // unparsable: absent
  EXPECT_EQ(bad.right, 6.0f);         // missing: unchanged

  struct Line {
    std::string_view tag;
    std::optional<float> spacing;
  };
  // Line spacing is kept as the extra over single spacing, where 240 is one line: 360 / 240 - 1 =
  // 0.5. 120 would give -0.5 and is held at 0. The rules "exact" and "atLeast", and a tag without
  // w:line, leave the old value.
  for (const Line& l :
       {Line{R"(<w:spacing w:line="240"/>)", 0.0f},
        Line{R"(<w:spacing w:line="276"/>)", 276.0f / 240.0f - 1.0f},
        Line{R"(<w:spacing w:line="360" w:lineRule="auto"/>)", 0.5f},
        Line{R"(<w:spacing w:line="480"/>)", 1.0f}, Line{R"(<w:spacing w:line="120"/>)", 0.0f},
        Line{R"(<w:spacing w:line="360" w:lineRule="exact"/>)", 0.25f},
        Line{R"(<w:spacing w:line="360" w:lineRule="atLeast"/>)", 0.25f},
        Line{R"(<w:spacing w:before="120"/>)", 0.25f}}) {
    ParagraphProps start;
    // No computed case comes to 0.25, so finding it afterwards proves that the tag changed
    // nothing.
    start.line_spacing = 0.25f;
    EXPECT_EQ(para(l.tag, start).line_spacing, l.spacing) << l.tag;
  }
  const ParagraphProps sp = para(R"(<w:spacing w:before="240" w:after="120"/>)");
  EXPECT_EQ(sp.space_before, 12.0f);
  EXPECT_EQ(sp.space_after, 6.0f);
  EXPECT_EQ(para(R"(<w:contextualSpacing/>)").contextual_spacing, true);
  EXPECT_EQ(para(R"(<w:contextualSpacing w:val="0"/>)").contextual_spacing, false);
  // Elements the reader does not know must leave every field absent, or they would override
  // inherited values.
  EXPECT_EQ(para(R"(<w:rPr/><w:tabs/>)"), ParagraphProps{});
}

TEST(PropertyReaders, Run) {
  EXPECT_EQ(run("<w:b/>").bold, true);
  EXPECT_EQ(run(R"(<w:b w:val="0"/>)").bold, false);
  EXPECT_EQ(run(R"(<w:b w:val="false"/>)").bold, false);
  // Only "0" and "false" switch a toggle off here; "off" still reads as on.
  EXPECT_EQ(run(R"(<w:b w:val="off"/>)").bold, true);
  EXPECT_EQ(run(R"(<w:i/><w:strike w:val="1"/>)").italic, true);
  EXPECT_EQ(run(R"(<w:strike w:val="1"/>)").strike, true);
  EXPECT_EQ(run("<w:u/>").underline, true);
  EXPECT_EQ(run(R"(<w:u w:val="none"/>)").underline, false);
  for (std::string_view style : {"double", "wave", "dotted", "single"}) {
    EXPECT_EQ(run(R"(<w:u w:val=")" + std::string(style) + R"("/>)").underline, true);
  }
  // Font size is in half points, so 21 gives 10.5.
  EXPECT_EQ(run(R"(<w:sz w:val="21"/>)").size, 10.5f);
  RunProps sized;
  sized.size = 9.0f;
  // A size that is no number keeps the inherited one, whereas an indent that is no number is
  // cleared.
  EXPECT_EQ(run(R"(<w:sz w:val="big"/>)", sized).size, 9.0f);

  struct Colour {
    std::string_view val;
    std::optional<uint32_t> rgb;
  };
  // "auto" in any letter case is black. Leading # signs and a plus are tolerated, and only the low
  // 24 bits count, so 0x1ABCDEF becomes 0xABCDEF. A bad digit, an empty text, a minus or a number
  // over 32 bits (nine digits here) leaves the old colour.
  for (const Colour& c :
       {Colour{"auto", 0u}, Colour{"AUTO", 0u}, Colour{"AuTo", 0u}, Colour{"FF0000", 0xFF0000u},
        Colour{"##ff0000", 0xFF0000u}, Colour{"+00FF00", 0x00FF00u}, Colour{"1ABCDEF", 0xABCDEFu},
        Colour{"FF00G0", 0x123456u}, Colour{"", 0x123456u}, Colour{"-1", 0x123456u},
        Colour{"123456789", 0x123456u}}) {
    RunProps start;
    start.foreground = 0x123456u;
    EXPECT_EQ(run(R"(<w:color w:val=")" + std::string(c.val) + R"("/>)", start).foreground, c.rgb)
        << c.val;
  }
  // w:ascii is preferred and w:hAnsi is the fallback. The east Asian font and the theme names are
  // not used, so a tag with only those keeps the inherited family.
  EXPECT_EQ(run(R"(<w:rFonts w:ascii="Arial" w:hAnsi="Calibri"/>)").family, "Arial");
  EXPECT_EQ(run(R"(<w:rFonts w:hAnsi="Calibri"/>)").family, "Calibri");
  RunProps named;
  named.family = "Georgia";
  EXPECT_EQ(run(R"(<w:rFonts w:eastAsia="MS Mincho" w:asciiTheme="minorHAnsi"/>)", named).family,
            "Georgia");
  EXPECT_EQ(run(R"(<w:highlight w:val="yellow"/>)").background, 0xFFFF00u);
  EXPECT_EQ(run(R"(<w:highlight w:val="darkYellow"/>)").background, 0x808000u);
  EXPECT_FALSE(run(R"(<w:highlight w:val="orange"/>)").background.has_value());
  EXPECT_EQ(run(R"(<w:vertAlign w:val="superscript"/>)").vert_align, 1);
  EXPECT_EQ(run(R"(<w:vertAlign w:val="subscript"/>)").vert_align, -1);
  // Without a value the tag returns the text to the baseline as an explicit 0, which is not the
  // same as absent: it overrides an inherited superscript.
  EXPECT_EQ(run(R"(<w:vertAlign w:val="superscript"/><w:vertAlign/>)").vert_align, 0);
  EXPECT_EQ(run(R"(<x:b/>)").bold, true); // any prefix
  EXPECT_EQ(run("<b/>").bold, true);      // or none
  // Capitals, shading and double strike are not read, so even a run with all three equals an empty
  // one.
  EXPECT_EQ(run(R"(<w:caps/><w:shd w:fill="FF0000"/><w:dstrike/>)"), RunProps{});
}

TEST(PropertyReaders, ApplyToCharStyle) {
  udf_model::CharStyle style;
  RunProps p;
  p.vert_align = 1;
  p.family = "Arial";
  p.background = 0x00FFFF;
  apply_run_props(style, p);
  EXPECT_TRUE(style.superscript);
  EXPECT_FALSE(style.subscript);
  EXPECT_EQ(style.family, "Arial");
  EXPECT_EQ(style.background.rgb, 0x00FFFFu);
  RunProps baseline;
  // 0 is a set value and clears the superscript applied before, while the fields still absent in
  // `baseline` leave the style as it is.
  baseline.vert_align = 0;
  apply_run_props(style, baseline);
  EXPECT_FALSE(style.superscript);
  EXPECT_EQ(style.size, 12.0f); // untouched
}

std::string styles_xml(std::string_view inner) {
  return R"(<?xml version="1.0"?><w:styles xmlns:w="urn:w">)" + std::string(inner) + "</w:styles>";
}

StyleTable styles_of(std::string_view xml) {
  auto t = build_style_table(xml);
  // The message after << is evaluated only when the check fails, so error() is never called on a
  // table that was built.
  EXPECT_TRUE(t) << t.error().display();
  return t ? std::move(*t) : StyleTable{};
}

TEST(Styles, InheritanceAlongBasedOn) {
  // H is based on N, so the sheet shows inheritance between two styles. The others are edge cases:
  // a paragraph style without an id, a numbering style, and one whose base does not exist.
  const StyleTable t = styles_of(styles_xml(R"(
    <w:docDefaults>
      <w:rPrDefault><w:rPr><w:sz w:val="22"/></w:rPr></w:rPrDefault>
      <w:pPrDefault><w:pPr><w:spacing w:after="160"/></w:pPr></w:pPrDefault>
    </w:docDefaults>
    <w:style w:type="paragraph" w:styleId="N">
      <w:pPr><w:ind w:left="400"/><w:spacing w:before="100"/>
        <w:rPr><w:b/></w:rPr></w:pPr>
      <w:rPr><w:i/><w:color w:val="FF0000"/></w:rPr>
    </w:style>
    <w:style w:type="paragraph" w:styleId="H"><w:basedOn w:val="N"/>
      <w:pPr><w:spacing w:before="200"/><w:jc w:val="center"/></w:pPr>
      <w:rPr><w:color w:val="0000FF"/></w:rPr>
    </w:style>
    <w:style w:type="character" w:styleId="C"><w:rPr><w:u/></w:rPr></w:style>
    <w:style w:type="paragraph"><w:pPr><w:jc w:val="right"/></w:pPr></w:style>
    <w:style w:type="numbering" w:styleId="L"><w:pPr><w:jc w:val="right"/></w:pPr></w:style>
    <w:style w:type="paragraph" w:styleId="Lonely"><w:basedOn w:val="Missing"/>
      <w:pPr><w:jc w:val="both"/></w:pPr></w:style>
  )"));
  // 22 half points are 11 points, and 160 twentieths are 8 points.
  EXPECT_EQ(t.default_run.size, 11.0f);
  EXPECT_EQ(t.default_paragraph.space_after, 8.0f);

  const ParagraphProps& h = t.paragraph_styles.at("H");
  EXPECT_EQ(h.left, 20.0f);         // only in N
  EXPECT_EQ(h.space_before, 10.0f); // in both: H's
  EXPECT_EQ(h.alignment, 1);
  // Code that uses a style has to lay it over default_paragraph and default_run itself; the 8
  // points after a paragraph appear only there.
  EXPECT_FALSE(h.space_after.has_value()); // defaults are not folded in
  const RunProps& hr = t.run_styles.at("H");
  EXPECT_EQ(hr.italic, true);
  EXPECT_EQ(hr.foreground, 0x0000FFu);
  EXPECT_FALSE(hr.bold.has_value()); // the paragraph mark's rPr inside pPr has no effect
  EXPECT_EQ(t.run_styles.at("C").underline, true);
  // Each kind of style goes to its own map: a character style gets no paragraph entry, and a
  // numbering style gets none either.
  EXPECT_FALSE(t.paragraph_styles.contains("C"));
  EXPECT_FALSE(t.paragraph_styles.contains("L"));
  // The paragraph style without an id cannot be referred to and is not stored.
  EXPECT_EQ(t.paragraph_styles.size(), 3u); // N, H, Lonely
  // A base that cannot be found ends the chain without an error, and the style keeps its own
  // properties.
  EXPECT_EQ(t.paragraph_styles.at("Lonely").alignment, 3);
}

TEST(Styles, LoopsAndDeepChainsAreBounded) {
  std::string chain;
  // S0 based on S1 ... based on S20: only S0 and its 15 nearest ancestors count.
  for (int i = 0; i <= 20; ++i) {
    chain += R"(<w:style w:type="paragraph" w:styleId="S)" + std::to_string(i) + R"(">)";
    if (i < 20) {
      chain += R"(<w:basedOn w:val="S)" + std::to_string(i + 1) + R"("/>)";
    }
    // Each style has an indent of its own, i + 1 points, so the value S0 ends up with tells which
    // style was applied last.
    chain += R"(<w:pPr><w:ind w:left=")" + std::to_string(20 * (i + 1)) + R"("/>)";
    // S15 and S16 each carry one property that no other style has. They mark the two sides of the
    // limit: the 16 styles S0 to S15 count, and S16 is the first left out.
    if (i == 15) {
      chain += R"(<w:spacing w:before="20"/>)";
    }
    if (i == 16) {
      chain += R"(<w:spacing w:after="20"/>)";
    }
    chain += "</w:pPr></w:style>";
  }
  // A and B are based on each other, so following basedOn without a bound would never end.
  chain += R"(<w:style w:type="paragraph" w:styleId="A"><w:basedOn w:val="B"/>
                <w:pPr><w:jc w:val="center"/></w:pPr></w:style>
              <w:style w:type="paragraph" w:styleId="B"><w:basedOn w:val="A"/>
                <w:pPr><w:jc w:val="right"/></w:pPr></w:style>)";
  const StyleTable t = styles_of(styles_xml(chain));
  const ParagraphProps& s0 = t.paragraph_styles.at("S0");
  // S0's own 20 twentieths, laid over the indents of its 15 ancestors.
  EXPECT_EQ(s0.left, 1.0f);
  EXPECT_EQ(s0.space_before, 1.0f);                   // S15 is in the chain
  EXPECT_FALSE(s0.space_after.has_value());           // S16 is not
  EXPECT_EQ(t.paragraph_styles.at("A").alignment, 1); // the style itself is applied last
  EXPECT_EQ(t.paragraph_styles.at("B").alignment, 2);
}

TEST(Styles, TableBordersAndDefaults) {
  struct Case {
    std::string_view sides;
    bool visible;
  };
  // A border side counts as visible only if it has a value and that value is neither "nil" nor
  // "none"; a side without w:val does not count.
  for (const Case& c :
       {Case{R"(<w:top w:val="single"/>)", true},
        Case{R"(<w:top w:val="nil"/><w:left w:val="none"/>)", false}, Case{R"(<w:top/>)", false}}) {
    const StyleTable t = styles_of(styles_xml(
        R"(<w:style w:type="table" w:default="1" w:styleId="T"><w:tblPr><w:tblBorders>)" +
        std::string(c.sides) + "</w:tblBorders></w:tblPr></w:style>"));
    EXPECT_EQ(t.default_table_has_borders, c.visible) << c.sides;
    EXPECT_EQ(t.table_borders.at("T"), c.visible);
  }
  // Here the borders stand directly in the style, without tblPr, and are still found; an inner
  // border alone is enough. "true" marks a default as "1" does: if it did not, A would stay the
  // default and the result would be true.
  const StyleTable two = styles_of(styles_xml(R"(
    <w:style w:type="table" w:default="1" w:styleId="A"><w:tblBorders><w:top w:val="single"/>
      </w:tblBorders></w:style>
    <w:style w:type="table" w:default="true" w:styleId="B"/>
    <w:style w:type="table" w:styleId="Grid"><w:tblBorders><w:insideH w:val="single"/>
      </w:tblBorders></w:style>)"));
  EXPECT_FALSE(two.default_table_has_borders); // the later default decides
  EXPECT_TRUE(two.table_borders.at("Grid"));
  // A self-closing pPrDefault opens no region.
  const StyleTable self = styles_of(styles_xml(
      R"(<w:docDefaults><w:pPrDefault/></w:docDefaults>
         <w:style w:type="paragraph" w:styleId="P"><w:pPr><w:jc w:val="center"/></w:pPr></w:style>)"));
  EXPECT_EQ(self.paragraph_styles.at("P").alignment, 1);
  // Had the self-closing tag left the default region open, the centring of P would have ended up
  // here.
  EXPECT_FALSE(self.default_paragraph.alignment.has_value());
}

TEST(Styles, BrokenPartKeepsFinishedStyles) {
  // The sheet breaks off inside the second style. That is no error for the caller: a style enters
  // the table when it is finished, and what was complete by then is returned.
  const StyleTable t = styles_of(
      styles_xml(R"(<w:style w:type="paragraph" w:styleId="Done"><w:pPr><w:jc w:val="center"/>
                    </w:pPr></w:style><w:style w:type="paragraph" w:styleId="Cut"><w:pPr>)"));
  EXPECT_TRUE(t.paragraph_styles.contains("Done"));
  EXPECT_FALSE(t.paragraph_styles.contains("Cut"));
  EXPECT_TRUE(styles_of("").paragraph_styles.empty());
  EXPECT_TRUE(styles_of("<a><b></a>").run_styles.empty());
}

// As many styles as the UDF reader takes named styles; one more is refused
// with its sentence.
TEST(Styles, TheNumberOfStylesIsCapped) {
  // The two types alternate, and each style is based on the next, the last on one that does not
  // exist. The cap is therefore tested together with one very long chain, which stays affordable
  // because the ancestors followed per style are limited.
  const auto styles = [](std::size_t n) {
    std::string xml;
    for (std::size_t i = 0; i < n; ++i) {
      xml += R"(<w:style w:type=")" + std::string(i % 2 ? "paragraph" : "character") +
             R"(" w:styleId="s)" + std::to_string(i) + R"("><w:basedOn w:val="s)" +
             std::to_string(i + 1) + R"("/></w:style>)";
    }
    return styles_xml(xml);
  };
  const std::size_t limit = udf_model::limits::kMaxStyles;
  ASSERT_TRUE(build_style_table(styles(limit)));
  // Paragraph styles have an entry in run_styles too, so its size is the count of both types
  // together.
  EXPECT_EQ(build_style_table(styles(limit))->run_styles.size(), limit);
  const auto over = build_style_table(styles(limit + 1));
  ASSERT_FALSE(over);
  // The sentence spells the limit out, 65.536 being 65,536 with a dot between the thousands, so a
  // change to kMaxStyles has to change this text as well.
  EXPECT_EQ(over.error(), DocxError::xml("belgede çok fazla biçem var: en çok 65.536 olabilir"));
}

std::string numbering_xml(std::string_view inner) {
  return R"(<w:numbering xmlns:w="urn:w">)" + std::string(inner) + "</w:numbering>";
}

TEST(Numbering, LevelsAndInstances) {
  // The raw string needs the delimiter x because the level text "%4)" holds a parenthesis followed
  // by a quote, which would end a plain one. Instance 7 comes before the definition it names, so
  // references can be resolved only once the whole part is read.
  const auto table = build_numbering_table(numbering_xml(R"x(
    <w:num w:numId="7"><w:abstractNumId w:val="1"/></w:num>
    <w:abstractNum w:abstractNumId="1">
      <w:lvl w:ilvl="0"><w:numFmt w:val="decimal"/><w:lvlText w:val="%1."/>
        <w:pPr><w:ind w:left="720" w:hanging="360"/></w:pPr></w:lvl>
      <w:lvl w:ilvl="2"><w:numFmt w:val="old"/></w:lvl>
      <w:lvl w:ilvl="2"><w:numFmt w:val="lowerRoman"/><w:ind w:start="2160"/></w:lvl>
      <w:lvl w:ilvl="3"><w:lvlText w:val="%4)"/><w:ind w:left="10" w:start="99999"/></w:lvl>
      <w:lvl w:ilvl="bad"><w:numFmt w:val="bullet"/></w:lvl>
      <w:lvl w:ilvl="4000000000"><w:numFmt w:val="upperRoman"/></w:lvl>
    </w:abstractNum>
    <w:num w:numId="8"><w:abstractNumId w:val="1"/>
      <w:lvlOverride w:ilvl="0"><w:lvl w:ilvl="0"><w:numFmt w:val="bullet"/></w:lvl></w:lvlOverride>
    </w:num>
    <w:num w:numId="9"><w:abstractNumId w:val="404"/></w:num>
    <w:abstractNumId w:val="1"/>
  )x"));
  ASSERT_TRUE(table);
  const NumberingTable& t = *table;
  ASSERT_TRUE(t.contains("7"));
  const NumberingLevels& levels = *t.at("7");
  ASSERT_EQ(levels.size(), 4u);           // a level far beyond 8 is dropped, no gap filled for it
  EXPECT_EQ(levels[0].num_fmt, "bullet"); // "bad" ilvl counts as 0 and replaces it
  // Level 1 is never described and is filled with an empty level, so that a level's index is
  // always its number.
  EXPECT_EQ(levels[1], NumberingLevel{});
  // The second description of level 2 replaces the first, "old".
  EXPECT_EQ(levels[2].num_fmt, "lowerRoman");
  // 2160 / 20 = 108. The indent is read here directly inside the level, without a pPr around it.
  EXPECT_EQ(levels[2].indent_left, 108.0f);
  EXPECT_EQ(levels[3].num_fmt, "");
  EXPECT_EQ(levels[3].lvl_text, "%4)");
  // As with paragraphs, w:left wins over w:start: 10 / 20 = 0.5.
  EXPECT_EQ(levels[3].indent_left, 0.5f);
  EXPECT_EQ(*t.at("8"), levels); // overrides inside num are not read
  // Instances of one definition share its levels rather than copying them.
  EXPECT_EQ(t.at("8").get(), t.at("7").get());
  // An instance whose definition does not exist is left out, so looking up a list id may find
  // nothing.
  EXPECT_FALSE(t.contains("9"));

  // Instance 1 is given twice, and its second definition follows only afterwards.
  const auto first = build_numbering_table(numbering_xml(R"(
    <w:abstractNum w:abstractNumId="0"><w:lvl w:ilvl="0"><w:ind w:left="720" w:hanging="360"/>
      </w:lvl></w:abstractNum>
    <w:num w:numId="1"><w:abstractNumId w:val="0"/></w:num>
    <w:num w:numId="1"><w:abstractNumId w:val="5"/></w:num>
    <w:abstractNum w:abstractNumId="5"><w:lvl w:ilvl="0"><w:numFmt w:val="bullet"/></w:lvl>
      </w:abstractNum>)"));
  ASSERT_TRUE(first);
  ASSERT_EQ(first->at("1")->size(), 1u);
  EXPECT_EQ((*first->at("1"))[0].num_fmt, "bullet"); // the later pair decides
  // An empty part is a valid table without lists, not an error.
  ASSERT_TRUE(build_numbering_table(""));
  EXPECT_TRUE(build_numbering_table("")->empty());
}

TEST(Numbering, InstancesAndDefinitionsAreCapped) {
  // All the instances point at one definition, so only the limit on instances can be reached.
  const auto instances = [](std::size_t n) {
    std::string xml = R"(<w:abstractNum w:abstractNumId="0"><w:lvl w:ilvl="0"/></w:abstractNum>)";
    for (std::size_t i = 0; i < n; ++i) {
      xml +=
          R"(<w:num w:numId=")" + std::to_string(i) + R"("><w:abstractNumId w:val="0"/></w:num>)";
    }
    return numbering_xml(xml);
  };
  // A definition counts towards its limit even with no levels and no instance using it.
  const auto definitions = [](std::size_t n) {
    std::string xml;
    for (std::size_t i = 0; i < n; ++i) {
      xml += R"(<w:abstractNum w:abstractNumId=")" + std::to_string(i) + R"("/>)";
    }
    return numbering_xml(xml);
  };
  struct Case {
    std::string name, xml;
    std::string error; // empty: read
  };
  // Each limit is tried at its exact value and one above, which would catch a comparison that is
  // off by one.
  const Case cases[] = {
      {"instances at the limit", instances(kMaxListInstances), ""},
      {"one instance more", instances(kMaxListInstances + 1),
       "belgede çok fazla liste var: en çok 65.536 olabilir"},
      {"definitions at the limit", definitions(kMaxListDefinitions), ""},
      {"one definition more", definitions(kMaxListDefinitions + 1),
       "belgede çok fazla liste tanımı var: en çok 65.536 olabilir"},
  };
  for (const Case& c : cases) {
    const auto t = build_numbering_table(c.xml);
    if (c.error.empty()) {
      EXPECT_TRUE(t) << c.name;
    } else {
      ASSERT_FALSE(t) << c.name;
      // The whole error is compared, so a refusal for some other reason, such as a fault in the
      // generated XML, does not pass.
      EXPECT_EQ(t.error(), DocxError::xml(c.error)) << c.name;
    }
  }
  ASSERT_TRUE(build_numbering_table(instances(kMaxListInstances)));
  // The ids all differ, so at the limit not one instance may be missing.
  EXPECT_EQ(build_numbering_table(instances(kMaxListInstances))->size(), kMaxListInstances);
}

} // namespace
} // namespace docx_import
