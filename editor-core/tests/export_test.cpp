// Selection export: the escapers and number format, the HTML fragment (runs,
// paragraphs, lists, tables, pictures), the RTF document and plain text, and
// that document text cannot break out of the markup it is written into.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "base/utf.h"
#include "editor-core/blocks.h"
#include "editor-core/editor.h"
#include "editor-core/export.h"
#include "editor-core/tests/text_doc.h"

namespace editor_core {
namespace {

using udf_model::CharStyle;
using udf_model::Document;
using udf_model::Paragraph;
using udf_model::ParagraphStyle;

// Texts come without their line feeds; cell paragraphs are indented as the
// editor makes them.
struct DocBuilder : editor_test::DocBuilder {
  // Each paragraph a test adds gets one line feed that its text does not show, and selection
  // offsets must count it: runs({{"x"}}) takes two characters, so whatever is added next starts at
  // offset 2.
  DocBuilder()
      : editor_test::DocBuilder(
            {.add_line_feed = true, .cell_style = editor_test::indented_cell()}) {}
};

// A paragraph "A", an image inline, "B".
DocBuilder& image_para(DocBuilder& builder, const udf_model::AttrMap& attrs) {
  // Builds the paragraph by hand because its middle inline is an image. The three inlines must
  // cover the text appended below without a gap. In an empty document, "A" is 0 to 1, the
  // placeholder 1 to 2, and "B" with its line feed 2 to 4.
  Paragraph p;
  // Read before the text grows, so it is where the new paragraph starts. Offsets count characters,
  // not bytes: the placeholder U+00B8 is two bytes in UTF-8 but moves the offset by one.
  Offset pos = base::utf8_char_count(builder.doc.text);
  udf_model::Run a;
  a.start = pos;
  a.length = 1;
  p.inlines.emplace_back(a);
  udf_model::OtherInline img;
  img.name = "image";
  img.start = pos + 1;
  img.length = 1;
  img.attrs = attrs;
  p.inlines.emplace_back(img);
  udf_model::Run b;
  b.start = pos + 2;
  // Two characters, because the last run also owns the paragraph's line feed.
  b.length = 2;
  p.inlines.emplace_back(b);
  builder.doc.text += "A\u00B8B\n";
  builder.doc.elements.emplace_back(std::move(p));
  return builder;
}

CharStyle arial(float size) {
  CharStyle s;
  s.family = "Arial";
  s.size = size;
  return s;
}

TEST(ExportFormat, FmtPt) {
  // Lengths are rounded to at most two decimals and trailing zeros are dropped, so 12.003 gives
  // "12" and 1.999 gives "2". A tiny negative such as -0.001 must come out as "0", without a minus
  // sign.
  const struct {
    float value;
    const char* text;
  } cases[] = {
      {12.003f, "12"},
      {10.5f, "10.5"},
      {10.25f, "10.25"},
      {0.0f, "0"},
      {-3.5f, "-3.5"},
      {72.0f, "72"},
      {0.004f, "0"},
      {1.999f, "2"},
      {36.1f, "36.1"},
      {-0.001f, "0"},
      // Not a number: a length the markup can still read.
      {std::numeric_limits<float>::quiet_NaN(), "0"},
      {std::numeric_limits<float>::infinity(), "0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fmt_pt(c.value), c.text) << c.value;
  }
}

TEST(ExportFormat, Escapers) {
  // HTML collapses runs of spaces, so the first space stays plain and each further one becomes
  // &nbsp;. Three spaces therefore give one plain space and two entities.
  EXPECT_EQ(html_escape_pre("a  b"), "a &nbsp;b");
  // Double quotes stay as they are in text content; only the attribute escaper below turns them
  // into entities.
  EXPECT_EQ(html_escape_pre("x<y & \"z\""), "x&lt;y &amp; \"z\"");
  // A tab becomes a character reference, while carriage return and line feed are dropped, since
  // paragraph breaks are expressed by markup.
  EXPECT_EQ(html_escape_pre("a\tb\r\nc   d"), "a&#9;bc &nbsp;&nbsp;d");
  // The apostrophe passes through unchanged, so the result fits attributes written in double
  // quotes.
  EXPECT_EQ(html_escape_attr("a&b\"<c>'"), "a&amp;b&quot;&lt;c&gt;'");

  // Non-ASCII characters become their decimal UTF-16 value plus "?" as the fallback for readers
  // without Unicode support: U+011F is 287.
  EXPECT_EQ(rtf_escape("ğ"), "\\u287?");
  EXPECT_EQ(rtf_escape("€"), "\\u8364?");
  // U+1F600 is the surrogate pair D83D DE00, both negative as signed 16 bits.
  EXPECT_EQ(rtf_escape("\U0001F600"), "\\u-10179?\\u-8704?");
  // The space after \tab ends the control word and is not text; without it the reader would see a
  // control word "tabd". The final line feed is dropped.
  EXPECT_EQ(rtf_escape("a{b}\\c\td\n"), "a\\{b\\}\\\\c\\tab d");
}

TEST(ExportFormat, ExportableLinks) {
  // The scheme decides: http, https and mailto pass, whatever the letter case and despite a
  // leading space. An address without a scheme is refused, and so is a scheme with a tab inside
  // it.
  const struct {
    const char* url;
    bool link;
  } cases[] = {
      {"http://a.example/", true},       {"HTTPS://a.example/x?y=1", true},
      {"mailto:kisi@example.org", true}, {" https://a.example", true},
      {"javascript:alert(1)", false},    {"JavaScript:alert(1)", false},
      {"data:text/html,x", false},       {"file:///etc/passwd", false},
      {"www.example.org", false},        {"", false},
      {"java\tscript:alert(1)", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_exportable_link(c.url), c.link) << c.url;
  }
}

TEST(ExportText, RangesJoinedByLineFeeds) {
  DocBuilder b;
  b.runs({{"abXcd"}});
  Editor ed = b.editor(0, 2);
  // Adds a second range directly to the editor's raw state. Ranges 0 to 2 and 3 to 5 leave out the
  // "X", and the line feed expected between "ab" and "cd" comes from the join, not from the
  // document.
  editor_testing::raw(ed).extra_ranges_ = {{3, 5}};
  EXPECT_EQ(ed.selected_text(), "ab\ncd");

  // Terminators and media placeholders come out as stored.
  DocBuilder m;
  image_para(m, {{"imageData", "iVBORw0KGgo="}});
  Editor med = m.editor(0, 4);
  EXPECT_EQ(med.selected_text(), "A\u00B8B\n");
}

TEST(ExportCollapsed, NothingToExport) {
  DocBuilder b;
  b.runs({{"abc"}});
  // Anchor and caret are both at 1, so nothing is selected. HTML and plain text report that as an
  // empty string, RTF as no value.
  Editor ed = b.editor(1, 1);
  EXPECT_EQ(ed.selected_html(), "");
  EXPECT_FALSE(ed.selected_rtf().has_value());
  EXPECT_EQ(ed.selected_text(), "");
}

TEST(ExportHtml, RunStyles) {
  CharStyle red_bold = arial(11);
  red_bold.bold = true;
  red_bold.foreground = {0xFF0000};
  CharStyle all = arial(10.5f);
  all.italic = all.underline = all.strikethrough = all.superscript = true;
  all.background = {0xFFFF00};
  DocBuilder b;
  b.runs({{"Kırmızı", red_bold}, {"siyah", arial(11)}, {"hepsi", all}});
  Editor ed = b.editor(0, base::utf8_char_count("Kırmızısiyahhepsi"));
  // Calls the run writer directly, so the expected strings have no paragraph tag around them. The
  // ranges count characters: "Kırmızı" is 0 to 7, "siyah" 7 to 12 and "hepsi" 12 to 17.
  EXPECT_EQ(editor_core::internal::Blocks::runs_html(ed, {0, 7}),
            "<b><span style=\"font-family:'Arial';font-size:11pt;color:#FF0000;\">Kırmızı</span>"
            "</b>");
  EXPECT_EQ(editor_core::internal::Blocks::runs_html(ed, {7, 12}),
            "<span style=\"font-family:'Arial';font-size:11pt;\">siyah</span>");
  EXPECT_EQ(editor_core::internal::Blocks::runs_html(ed, {12, 17}),
            "<i><u><s><sup><span style=\"font-family:'Arial';font-size:10.5pt;"
            "background-color:#FFFF00;\">hepsi</span></sup></s></u></i>");
}

TEST(ExportHtml, ParagraphStyleAndTabs) {
  ParagraphStyle ps;
  ps.alignment = 1;
  ps.space_above = 6;
  ps.space_below = 3;
  ps.left_indent = 36;
  ps.right_indent = 10.5f;
  ps.first_line_indent = -18;
  // The stored value is the spacing beyond a single line, so 0.5 is written as line-height 1.5.
  ps.line_spacing = 0.5f;
  // The second number of each stop is its kind: 0 is written without a word, 1 as right, 2 as
  // center, 4 as decimal and 5 as bar.
  ps.tabs = {{72, 0, 0}, {144, 1, 0}, {200, 2, 0}, {250, 4, 0}, {300, 5, 0}};
  DocBuilder b;
  // The second paragraph sets no stops of its own, yet its markup is expected to list stops every
  // 72pt up to 504pt.
  b.runs({{"a\tb"}}, ps).runs({{"c\td"}});
  Editor ed = b.editor(0, 8);
  const std::string html = ed.selected_html();
  EXPECT_EQ(html,
            "<p class=\"MsoNormal\" align=\"center\" style=\"text-align:center;margin-top:6pt;"
            "margin-bottom:3pt;margin-left:36pt;margin-right:10.5pt;text-indent:-18pt;"
            "line-height:1.5;mso-tab-stops:72pt right 144pt center 200pt decimal 250pt bar "
            "300pt;\"><span style=\"font-family:'Times New Roman';font-size:12pt;\">a&#9;b</span>"
            "</p>"
            "<p class=\"MsoNormal\" style=\"margin-top:0pt;margin-bottom:0pt;mso-tab-stops:72pt "
            "144pt 216pt 288pt 360pt 432pt 504pt;\"><span style=\"font-family:'Times New Roman';"
            "font-size:12pt;\">c&#9;d</span></p>");
}

TEST(ExportHtml, ListsOpenAndClose) {
  ParagraphStyle bullet;
  bullet.bulleted = true;
  ParagraphStyle numbered;
  numbered.numbered = true;
  DocBuilder b;
  // Three bullets, a plain paragraph, a numbered item and one more bullet, so the export has to
  // close a list for plain text as well as for a change of list kind.
  b.runs({{"a"}}, bullet).runs({{"b"}}, bullet).runs({{"c"}}, bullet).runs({{"d"}});
  b.runs({{"e"}}, numbered).runs({{"f"}}, bullet);
  Editor ed = b.editor(0, 12);
  const std::string html = ed.selected_html();
  const std::string ul = "<ul style=\"margin:0;padding-left:18pt\">";
  const std::string ol = "<ol style=\"margin:0;padding-left:18pt\">";
  ASSERT_EQ(html.find(ul), 0u) << html;
  // The second opening tag must also be the last, which means exactly two bulleted lists. With a
  // single list the left side would be npos and the right side 0.
  EXPECT_EQ(html.find(ul, 1), html.rfind(ul)); // one reopen, for "f"
  const std::size_t close = html.find("</ul>");
  EXPECT_LT(html.rfind("<li", close), close);
  EXPECT_GT(html.find("<p ", close), close); // "d" follows the closed list
  EXPECT_NE(html.find("</ul>" + std::string("<p ")), std::string::npos);
  EXPECT_NE(html.find("</p>" + ol + "<li"), std::string::npos);
  // Going from numbered to bulleted closes the first list before the second opens, so the lists
  // are siblings and not nested.
  EXPECT_NE(html.find("</li></ol>" + ul + "<li"), std::string::npos);
  EXPECT_TRUE(html.ends_with("</li></ul>")) << html;
  std::size_t items = 0;
  for (std::size_t at = html.find("<li "); at != std::string::npos;
       at = html.find("<li ", at + 1)) {
    ++items;
  }
  EXPECT_EQ(items, 5u);
}

TEST(ExportHtml, EmptyParagraphIsNbsp) {
  DocBuilder b;
  b.runs({{"x"}});
  // The paragraph has no run to own its line feed, but the text still needs one so that later
  // offsets match: "x" starts at 0, the empty paragraph at 2 and "y" at 3.
  b.doc.elements.emplace_back(Paragraph{}); // no inlines: a synthetic line feed
  b.doc.text += "\n";
  b.runs({{"y"}});
  Editor ed = b.editor(0, 5);
  EXPECT_NE(ed.selected_html().find(">&nbsp;</p>"), std::string::npos) << ed.selected_html();
}

TEST(ExportHtml, TableCells) {
  DocBuilder b;
  // Equal column weights of 1 and 1 give each cell a width of 50.00%.
  b.runs({{"x"}}).grid({{"a", "b"}, {"c", "d"}}, udf_model::AttrMap{{"columnSpans", "1,1"}});
  Editor ed = b.editor(2, 6); // "a\n" and "b\n"
  const std::string html = ed.selected_html();
  EXPECT_TRUE(html.starts_with("<table border=\"1\" width=\"100%\" "
                               "style=\"width:100%;border-collapse:collapse;\"><tr>"))
      << html;
  const std::string td =
      "<td style=\"padding:2pt;vertical-align:top;border:1pt solid windowtext;width:50.00%;\">";
  EXPECT_NE(html.find(td), std::string::npos) << html;
  // Searching again past the first match shows that both selected cells carry the same style.
  EXPECT_NE(html.find(td, html.find(td) + 1), std::string::npos) << html;
  EXPECT_TRUE(html.ends_with("</td></tr></table>")) << html;
  EXPECT_EQ(html.find("<tr>", html.find("<tr>") + 1), std::string::npos); // one row touched

  DocBuilder n;
  // One zero weight among the three makes the export leave out all cell widths instead of dividing
  // by the remaining weights.
  n.runs({{"x"}}).grid({{"a", "b", "c"}},
                       udf_model::AttrMap{{"border", "borderNone"}, {"columnSpans", "1,0,1"}});
  Editor none = n.editor(2, 8);
  const std::string h2 = none.selected_html();
  EXPECT_NE(h2.find("<table border=\"0\""), std::string::npos);
  EXPECT_NE(h2.find("collapse;border:none;\">"), std::string::npos);
  // The closing quote directly after border:none shows that no width follows, where the bordered
  // cells above have one.
  EXPECT_NE(h2.find("vertical-align:top;border:none;\">"), std::string::npos) << h2;
  EXPECT_EQ(h2.find("width:3"), std::string::npos); // a zero weight: no widths
}

TEST(ExportHtml, ImagesAndRtfRefusal) {
  DocBuilder b;
  // The style keeps points, while the attributes hold CSS pixels at 96 per 72 points: 120 becomes
  // 160, and 60.5 becomes 80.67, rounded to 81. The media type follows from how the base64 data
  // begins.
  image_para(b, {{"imageData", "/9j/4AAQ"}, {"width", "120.0"}, {"height", "60.5"}});
  Editor ed = b.editor(0, 3);
  const std::string html = ed.selected_html();
  EXPECT_NE(html.find("<img src=\"data:image/jpeg;base64,/9j/4AAQ\" "
                      "style=\"width:120pt;height:60.5pt;\" width=\"160\" height=\"81\">"),
            std::string::npos)
      << html;
  // A picture inside the selection makes the RTF export return no value instead of a document that
  // lacks it.
  EXPECT_FALSE(ed.selected_rtf().has_value());

  DocBuilder png;
  // The width is not a number and the height is absent, so the tag is written without any size.
  image_para(png, {{"imageData", "iVBOR"}, {"width", "x"}});
  Editor ped = png.editor(0, 3);
  EXPECT_NE(ped.selected_html().find("<img src=\"data:image/png;base64,iVBOR\">"),
            std::string::npos)
      << ped.selected_html();
}

// Document text must not change what the markup means.
TEST(ExportHtml, HostileValuesStayInside) {
  CharStyle quote = arial(12);
  quote.family = "X';background:url(http://evil.example/)";
  DocBuilder b;
  // The first link has a refused scheme, so only its text is exported. The second is allowed, but
  // its quote and angle brackets must be escaped to stay inside the href.
  b.runs({{"js", {}, {{"urlLinkData", "javascript:alert(1)"}}},
          {"web", {}, {{"urlLinkData", "https://a.example/?q=\"><script>x</script>"}}},
          {"q", quote}});
  image_para(b, {{"imageData", "AAAA\" onerror=\"alert(1)"}});
  Editor ed = b.editor(0, base::utf8_char_count(b.doc.text));
  const std::string html = ed.selected_html();
  EXPECT_EQ(html.find("javascript:"), std::string::npos) << html;
  EXPECT_NE(html.find(">js</span>"), std::string::npos); // kept as text
  EXPECT_NE(html.find("<a href=\"https://a.example/?q=&quot;&gt;&lt;script&gt;x&lt;/script&gt;\">"),
            std::string::npos)
      << html;
  EXPECT_EQ(html.find("<script"), std::string::npos);
  EXPECT_EQ(html.find("\" onerror"), std::string::npos) << html;
  EXPECT_NE(html.find("AAAA&quot; onerror=&quot;alert(1)"), std::string::npos);
  // The font name sits in a single-quoted CSS string, so its apostrophe gets a backslash and the
  // rest of the name remains part of that string.
  EXPECT_NE(html.find("font-family:'X\\';background:url(http://evil.example/)'"), std::string::npos)
      << html;
}

TEST(ExportRtf, Document) {
  CharStyle red = arial(11);
  red.bold = true;
  red.foreground = {0x102030};
  CharStyle sub = CharStyle{};
  sub.italic = sub.underline = sub.strikethrough = sub.subscript = true;
  ParagraphStyle ps;
  ps.alignment = 3;
  ps.left_indent = 36;
  ps.first_line_indent = -18;
  ps.space_below = 6;
  // RTF counts 240 units per single line, so 0.15 extra gives 240 × 1.15 = 276.
  ps.line_spacing = 0.15f;
  // RTF positions are twentieths of a point: 72 becomes 1440 and 100.5 becomes 2010. The
  // right-aligned stop needs \tqr in front of its \tx.
  ps.tabs = {{72, 1, 0}, {100.5f, 0, 0}};
  DocBuilder b;
  b.runs({{"Ağ{}", red}, {"x\ty", sub}}, ps).runs({{"son", arial(11)}});
  Editor ed = b.editor(0, base::utf8_char_count(b.doc.text));
  const auto rtf = ed.selected_rtf();
  ASSERT_TRUE(rtf.has_value());
  // Fonts are numbered in order of first use, so "son" shares \f0 with the first run. The colour
  // table opens with an empty entry for the automatic colour, which makes red 16, green 32, blue
  // 48 number 1. Font sizes are in half points: 11 becomes \fs22.
  EXPECT_EQ(*rtf, "{\\rtf1\\ansi\\ansicpg1254\\deff0{\\fonttbl{\\f0\\froman Arial;}"
                  "{\\f1\\froman Times New Roman;}}{\\colortbl;\\red16\\green32\\blue48;}"
                  "\\pard\\qj\\li720\\fi-360\\sa120\\sl276\\slmult1\\tqr\\tx1440\\tx2010"
                  "{\\f0\\fs22\\b\\cf1 A\\u287?\\{\\}}{\\f1\\fs24\\i\\ul\\strike\\sub x\\tab y}"
                  "\\par\n\\pard\\ql{\\f0\\fs22 son}\\par\n}");
}

TEST(ExportRtf, FontNamesCannotEndTheTable) {
  CharStyle odd = arial(12);
  // Holds each character with a meaning in the font table: braces, a backslash, and the semicolon
  // that ends an entry. The semicolon is expected as the hex escape \'3b, the others behind a
  // backslash.
  odd.family = "Evil}{\\rtf1;x";
  DocBuilder b;
  b.runs({{"t", odd}});
  Editor ed = b.editor(0, 2);
  const auto rtf = ed.selected_rtf();
  ASSERT_TRUE(rtf.has_value());
  EXPECT_NE(rtf->find("{\\f0\\froman Evil\\}\\{\\\\rtf1\\'3bx;}}"), std::string::npos) << *rtf;
  // Unescaped braces stay balanced and the group closes at the very end.
  int depth = 0;
  for (std::size_t i = 0; i < rtf->size(); ++i) {
    // Skips the character after a backslash, so escaped braces do not count towards the depth.
    if ((*rtf)[i] == '\\') {
      ++i;
      continue;
    }
    depth += (*rtf)[i] == '{' ? 1 : (*rtf)[i] == '}' ? -1 : 0;
    // The depth may reach zero only at the last byte; an earlier zero would mean that text had
    // closed the document group.
    ASSERT_TRUE(depth > 0 || i + 1 == rtf->size()) << i;
  }
  EXPECT_EQ(depth, 0);
}

TEST(ExportRtf, RefusedInTables) {
  DocBuilder b;
  b.runs({{"x"}}).grid({{"a"}});
  Editor ed = b.editor(0, 4);
  EXPECT_FALSE(ed.selected_rtf().has_value());
  // The same document exports once the selection stays in the body paragraph, so the refusal
  // depends on what is selected and not on the document containing a table.
  Editor body = b.editor(0, 1);
  EXPECT_TRUE(body.selected_rtf().has_value());
}

} // namespace
} // namespace editor_core
