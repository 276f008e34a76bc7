// The template data pass, through the reader (as files meet it) and through
// its own steps: filling fields, moving offsets, splitting at inserted line
// breaks, and leaving the document as read whenever a check fails.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "udf-io/parse.h"
#include "udf-io/template.h"

namespace {

using udf_model::Document;

// A paragraph of inline items given as (element, start, length, extra attributes).
struct Item {
  // The extra text is inserted straight after the length attribute, so it has to begin with a
  // blank. The same holds for the attrs argument of paragraph().
  const char* element;
  int start;
  int length;
  std::string extra = "";
};

// Items are written as self-closing tags. An empty list gives a paragraph with separate start and
// end tags and no items.
std::string paragraph(const std::vector<Item>& items, const std::string& attrs = "") {
  std::string out = "<paragraph" + attrs + ">";
  for (const Item& i : items) {
    out += "<" + std::string(i.element) + " startOffset=\"" + std::to_string(i.start) +
           "\" length=\"" + std::to_string(i.length) + "\"" + i.extra + "/>";
  }
  return out + "</paragraph>";
}

std::string field(const char* name) { return std::string(" fieldName=\"") + name + "\""; }

// The data goes in as a fragment next to elements, where the reader collects unknown top-level
// pieces. The text is placed in CDATA as it is, so it must not contain "]]>".
std::string content_xml(const std::string& text, const std::string& blocks,
                        const std::string& data) {
  return "<template format_id=\"1.8\"><content><![CDATA[" + text + "]]></content><elements>" +
         blocks + "</elements>" + data + "</template>";
}

Document read(const std::string& xml) {
  auto doc = udf_io::parse::parse_content_xml(xml);
  EXPECT_TRUE(doc) << doc.error().message;
  return doc ? std::move(*doc) : Document{};
}

// What the document would be with the data element left out and no pass.
Document read_unfilled(const std::string& text, const std::string& blocks, const std::string& data) {
  // Without a data fragment the pass has nothing to fill. Adding the fragment afterwards puts it
  // where an untouched read would have left it, provided it is the only fragment.
  Document doc = read(content_xml(text, blocks, ""));
  doc.raw_extras.push_back(data);
  return doc;
}

struct Span {
  std::size_t start;
  std::size_t length;
  // EXPECT_EQ on vectors of spans needs this comparison.
  friend bool operator==(const Span&, const Span&) = default;
};

std::vector<Span> spans(const udf_model::Paragraph& p) {
  std::vector<Span> out;
  for (const auto& i : p.inlines) {
    out.push_back({i.start(), i.length()});
  }
  return out;
}

// Offsets count characters, not bytes: "ı" takes two bytes in UTF-8 but moves the offset by one.
// The X to be replaced is at 6, the full stop at 7 and the line break at 8.
const std::string kSayin = "Sayın X.\n";  // 9 characters

TEST(Template, FillsAFieldAndMovesWhatFollows) {
  const std::string data = "<data><adi>Ayşe Yılmaz</adi></data>";
  Document doc = read(content_xml(
      kSayin,
      paragraph({{"content", 0, 6}, {"field", 6, 1, field("adi")}, {"content", 7, 2}}), data));
  EXPECT_EQ(doc.text, "Sayın Ayşe Yılmaz.\n");
  ASSERT_EQ(doc.elements.size(), 1u);
  // The value has 11 characters and replaces one, so everything after the field moves by 10: the
  // last run goes from 7 to 17 and keeps its length.
  EXPECT_EQ(spans(*doc.elements[0].paragraph()), (std::vector<Span>{{0, 6}, {6, 11}, {17, 2}}));
  EXPECT_TRUE(doc.elements[0].paragraph()->inlines[1].run()->is_field());
  // Once used, the data fragment is removed, so a saved document cannot be filled a second time.
  EXPECT_TRUE(doc.raw_extras.empty());
}

TEST(Template, FieldWithoutValueLosesItsTextAndRun) {
  Document doc = read(content_xml(
      "ab XYZ cd\n",
      paragraph({{"content", 0, 3}, {"field", 3, 3, field("yok")}, {"content", 6, 4}}),
      "<data><adi>v</adi></data>"));
  EXPECT_EQ(doc.text, "ab  cd\n");
  // Three characters disappear, so the run at 6 moves to 3. The field's own item is gone, not left
  // with length 0.
  EXPECT_EQ(spans(*doc.elements[0].paragraph()), (std::vector<Span>{{0, 3}, {3, 4}}));
}

TEST(Template, DataValues) {
  struct Case {
    std::string data;
    std::string text;  // the filled text, or "" when the document stays as read
  };
  // A name is settled by its first occurrence, even when that one is nested and so cannot be used:
  // a later plain value does not replace it. Text directly inside data is ignored. Both CRLF and a
  // lone CR become one line break.
  const Case cases[] = {
      {"<data><adi>A</adi><adi>B</adi></data>", "Sayın A.\n"},              // first wins
      {"<data><adi>&lt;&#x15F;&gt;</adi></data>", "Sayın <ş>.\n"},         // unescaped
      {"<data><adi><![CDATA[&lt;]]></adi></data>", "Sayın &lt;.\n"},       // CDATA verbatim
      {"<data><adi> a <b/>c </adi></data>", ""},                           // nested: not filled
      {"<data><adi><b>x</b></adi><adi>plain</adi></data>", ""},            // first was nested
      {"<data><adi>plain</adi><adi><b>x</b></adi></data>", "Sayın plain.\n"},
      {"<data>outside<adi>in</adi></data>", "Sayın in.\n"},
      {"<data><adi>&nbsp;</adi></data>", ""},  // unknown entity
      {"<data ><adi>a\r\nb\rc</adi></data>", "Sayın a\nb\nc.\n"},
  };
  for (const auto& c : cases) {
    const std::string blocks =
        paragraph({{"content", 0, 6}, {"field", 6, 1, field("adi")}, {"content", 7, 2}});
    Document doc = read(content_xml(kSayin, blocks, c.data));
    if (c.text.empty()) {
      // The whole document is compared, so a partly applied change to the text, the items or the
      // fragments would be noticed.
      EXPECT_EQ(doc, read_unfilled(kSayin, blocks, c.data)) << c.data;
    } else {
      EXPECT_EQ(doc.text, c.text) << c.data;
      EXPECT_TRUE(doc.raw_extras.empty()) << c.data;
    }
  }
}

TEST(Template, EmptyDataRemovesFieldsUnlessAListWouldEmpty) {
  // The only item of the second paragraph is a field: that paragraph goes.
  const std::string blocks = paragraph({{"content", 0, 3}}) +
                             paragraph({{"field", 3, 2, field("a")}}) + paragraph({});
  // The field covers "XY" at offset 3. Removing it empties the second paragraph, and that
  // paragraph is dropped; the third was empty from the start and is left alone.
  Document doc = read(content_xml("ab\nXY", blocks, "<data/>"));
  EXPECT_EQ(doc.text, "ab\n");
  ASSERT_EQ(doc.elements.size(), 2u);
  EXPECT_TRUE(doc.elements[1].paragraph()->inlines.empty());  // had none: kept
  EXPECT_TRUE(doc.raw_extras.empty());

  // A cell whose only paragraph would vanish: the document stays as read.
  const std::string table =
      "<table><row><cell>" + paragraph({{"field", 0, 2, field("a")}}) + "</cell></row></table>";
  // The refusal covers the whole document: the text keeps "XY" and the data fragment stays.
  EXPECT_EQ(read(content_xml("XY", table, "<data/>")), read_unfilled("XY", table, "<data/>"));
}

TEST(Template, ChecksLeaveTheDocumentAsRead) {
  struct Case {
    const char* what;
    std::string blocks;
  };
  // One failed check cancels the whole pass. With 9 characters of text, a field at 6 with length 4
  // would end at 10. A run from 0 to 7 shares character 6 with the field. An empty field at 3 lies
  // strictly inside a run from 0 to 9, so the run would have to grow around it; at a run's edge an
  // empty field is allowed. A field without a fieldName does not count as a template field.
  const Case cases[] = {
      {"no template fields", paragraph({{"content", 0, 9}, {"field", 6, 1}})},
      {"group on a paragraph",
       paragraph({{"field", 6, 1, field("adi")}}, " fieldGroupName=\"g\"")},
      {"group on an item",
       paragraph({{"field", 6, 1, field("adi")}, {"content", 0, 6, " fieldGroupName=\"g\""}})},
      {"two fields at one start",
       paragraph({{"field", 6, 1, field("adi")}, {"field", 6, 0, field("adi")}})},
      {"field past the text", paragraph({{"field", 6, 4, field("adi")}})},
      {"field overlapping a run", paragraph({{"content", 0, 7}, {"field", 6, 1, field("adi")}})},
      {"run starting inside a field",
       paragraph({{"field", 5, 2, field("adi")}, {"content", 6, 3}})},
      {"empty field inside a run", paragraph({{"content", 0, 9}, {"field", 3, 0, field("adi")}})},
      {"fields overlapping", paragraph({{"field", 2, 3, field("adi")}, {"field", 4, 2, field("b")}})},
  };
  // Both names have plain values, so the last case fails because of the overlap and not because a
  // value is missing.
  const std::string data = "<data><adi>Ayşe</adi><b>x</b></data>";
  for (const auto& c : cases) {
    EXPECT_EQ(read(content_xml(kSayin, c.blocks, data)), read_unfilled(kSayin, c.blocks, data))
        << c.what;
  }
  // Without a data element nothing happens either; later data fragments stay.
  const std::string blocks = paragraph({{"field", 6, 1, field("adi")}});
  // The element name must match completely: "database" only begins with "data" and is passed over.
  // The first data element is used up.
  Document doc = read(content_xml(kSayin, blocks, "<database/><data><adi>Q</adi></data><data/>"));
  EXPECT_EQ(doc.text, "Sayın Q.\n");
  ASSERT_EQ(doc.raw_extras.size(), 2u);
  EXPECT_EQ(doc.raw_extras[0], "<database/>");
  EXPECT_EQ(doc.raw_extras[1], "<data/>");
}

TEST(Template, OtherItemsMayOverlapEachOther) {
  // The image runs from 2 to 6 across the end of the first run, which is accepted because it stops
  // exactly where the field starts. The value is one character longer than the X, so the last run
  // moves from 7 to 8.
  const std::string blocks =
      paragraph({{"content", 0, 5}, {"image", 2, 4}, {"field", 6, 1, field("adi")}, {"content", 7, 2}});
  Document doc = read(content_xml(kSayin, blocks, "<data><adi>AB</adi></data>"));
  EXPECT_EQ(doc.text, "Sayın AB.\n");
  EXPECT_EQ(spans(*doc.elements[0].paragraph()),
            (std::vector<Span>{{0, 5}, {2, 4}, {6, 2}, {8, 2}}));
}

TEST(Template, EmptyFieldAtEdgesOfAnItem) {
  // An empty field at an item's start pushes it right; at its end it does not
  // lengthen it.
  const std::string blocks = paragraph(
      {{"field", 0, 0, field("a")}, {"content", 0, 3}, {"field", 3, 0, field("b")}, {"content", 3, 1}});
  Document doc = read(content_xml("abc\n", blocks, "<data><a>XX</a><b>Y</b></data>"));
  EXPECT_EQ(doc.text, "XXabcY\n");
  EXPECT_EQ(spans(*doc.elements[0].paragraph()),
            (std::vector<Span>{{0, 2}, {2, 3}, {5, 1}, {6, 1}}));
}

TEST(Template, SplitsAtLineBreaksInsideAParagraph) {
  const std::string blocks =
      paragraph({{"content", 0, 3}, {"field", 3, 1, field("adr")}, {"content", 4, 2}},
                " Alignment=\"2\" ListLevel=\"1\"");
  // After the CRLF becomes one line break, the value has 9 characters and covers 3 to 12. The cut
  // comes after the line break at 7, so the first part has length 5 and ends with it, and the
  // second starts at 8 with length 4. The final run moves from 4 to 12.
  Document doc = read(content_xml("ab X.\n", blocks, "<data><adr>Cad.\r\nNo 5</adr></data>"));
  EXPECT_EQ(doc.text, "ab Cad.\nNo 5.\n");
  ASSERT_EQ(doc.elements.size(), 2u);
  const auto& first = *doc.elements[0].paragraph();
  const auto& second = *doc.elements[1].paragraph();
  EXPECT_EQ(spans(first), (std::vector<Span>{{0, 3}, {3, 5}}));
  EXPECT_EQ(spans(second), (std::vector<Span>{{8, 4}, {12, 2}}));
  // Both halves carry the original style and attributes. The field is cut in two as well, ending
  // the first paragraph and opening the second, and both pieces are still fields.
  for (const auto* p : {&first, &second}) {
    EXPECT_EQ(p->style.alignment, 2);
    EXPECT_EQ(p->attrs.size(), 1u);
    EXPECT_TRUE(p->inlines[p == &first ? 1 : 0].run()->is_field());
  }
}

TEST(Template, LineBreakEndingTheParagraphDoesNotSplit) {
  const std::string blocks = paragraph({{"content", 0, 3}, {"field", 3, 1, field("adr")}});
  // The inserted line break is the paragraph's last character. Cutting after it would leave a
  // second paragraph with nothing in it.
  Document doc = read(content_xml("ab X", blocks, "<data><adr>x\n</adr></data>"));
  EXPECT_EQ(doc.text, "ab x\n");
  ASSERT_EQ(doc.elements.size(), 1u);
  EXPECT_EQ(spans(*doc.elements[0].paragraph()), (std::vector<Span>{{0, 3}, {3, 2}}));
}

TEST(Template, FieldsInCellsAndKeptBlocks) {
  const std::string blocks =
      "<header>" + paragraph({{"field", 0, 1, field("h")}}) + "</header>" +
      "<page-break startOffset=\"2\" length=\"1\"/>" +
      "<table><row><cell>" + paragraph({{"field", 2, 1, field("c")}, {"content", 3, 1}}) +
      "</cell></row></table>";
  // The shift adds up across blocks: "Başlık" is five characters longer than "H", so the cell's
  // field moves from 2 to 7. "Hücre" adds four more, which takes the run after it from 3 to 12.
  Document doc = read(content_xml("H\nC\n", blocks, "<data><h>Başlık</h><c>Hücre</c></data>"));
  EXPECT_EQ(doc.text, "Başlık\nHücre\n");
  const auto& header = *doc.elements[0].other();
  EXPECT_EQ(spans(*header.children[0].paragraph()), (std::vector<Span>{{0, 6}}));
  // Attributes of kept blocks do not move.
  EXPECT_EQ(doc.elements[1].other()->attrs.at("startOffset"), "2");
  const auto& cell = doc.elements[2].table()->rows[0].cells[0];
  EXPECT_EQ(spans(*cell.elements[0].paragraph()), (std::vector<Span>{{7, 5}, {12, 1}}));
}

TEST(Template, MalformedDataLeavesTheDocumentAsRead) {
  // A fragment read from content.xml is always balanced; apply() itself
  // still refuses data that is not.
  const Document read_doc = read(content_xml(kSayin, paragraph({{"field", 6, 1, field("adi")}}), ""));
  // The first string lacks its closing data tag, and the second closes data while adi is still
  // open.
  for (const char* data : {"<data><adi>x</adi>", "<data><adi>x</data>"}) {
    Document doc = read_doc;
    doc.raw_extras.push_back(data);
    Document before = doc;
    // apply() changes its three arguments in place and is called here without the reader, so the
    // copy taken just before is what shows that nothing was touched.
    udf_io::template_data::apply(doc.text, doc.elements, doc.raw_extras);
    EXPECT_EQ(doc, before) << data;
  }
  EXPECT_FALSE(udf_io::template_data::read_data("<data><adi>x</adi>"));
  EXPECT_TRUE(udf_io::template_data::read_data("<data><adi>x</adi></data>"));
}

TEST(Template, RecordNormalisesAndKeepsTheFirst) {
  udf_io::template_data::Data d;
  // The first call settles the name: the second neither replaces the value nor marks "a" as
  // nested. A line break at the end of a value is kept. The strings are UTF-32, one unit for each
  // code point.
  d.record("a", U"x\r\ny\rz\n", false);
  d.record("a", U"second", true);
  d.record("n", U"", true);
  EXPECT_EQ(d.values.at("a"), U"x\ny\nz\n");
  EXPECT_FALSE(d.nested.contains("a"));
  // A nested name is recorded in its own set, so that a field using it can be told apart from one
  // whose name is absent from the data.
  EXPECT_TRUE(d.nested.contains("n"));
}

}  // namespace
