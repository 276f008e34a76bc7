// End to end over Word files that other programs wrote: python-docx and
// LibreOffice (fixtures made once per test run by make_fixtures.py). Each
// converts with norvak-app --convert, passes unzip -t and xmllint, opens and lays out in
// the engine, and carries the expected text and attributes; its first page,
// rendered by the engine, is put beside LibreOffice's rendering of the same
// .docx in build/docx-import/artefacts/NAME-compare.png for a person to look at.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/base64.h"
#include "base/testing/peer.h"
#include "base/utf.h"
#include "docx-import/docx_import.h"
#include "platform/metafile.h"
#include "snapshot/prepared.h"
#include "snapshot/render.h"
#include "udf-io/parse.h"

namespace {

using namespace base::testing;
using udf_model::Document;
using udf_model::Element;
using udf_model::Paragraph;

// Runs the app's converter on prepared Word files and checks what comes out. The fixture tests go
// through convert(), which returns the document parsed from the written .udf together with the
// statistics of a separate in-process import of the same .docx. The tests then query that document
// with find_para, tables, footer, run_of and attr, which return pointers into it or plain strings.
// The last two tests run docx2udf itself and look at exit codes, messages and the files left
// behind. The fixtures and both programs must already exist under NR_BINARY_DIR.
const std::string kFixtures = std::string(NR_BINARY_DIR) + "/docx-import/fixtures";
const std::string kArtefacts = std::string(NR_BINARY_DIR) + "/docx-import/artefacts";
// A bare path, so callers quote it. kAppConvert holds a path and an option, so it goes into the
// shell line unquoted.
const std::string kDocx2Udf = std::string(NR_BINARY_DIR) + "/bin/docx2udf";
// The program's own conversion, which the fixtures go through.
const std::string kAppConvert = std::string(NR_BINARY_DIR) + "/bin/norvak-app --convert";
// At 72 points to the inch, 72 x 1.5 = 108 dots per inch, which lets the two pages stand side by
// side at one size.
constexpr float kRenderScale = 1.5f; // 108 dpi, as the fixtures' LibreOffice pages

// Single quotes make the shell take spaces and other special characters literally. The string must
// not contain a single quote, which would end the quoting.
std::string quoted(const std::string& s) {
  return "'" + s + "'";
}

// The two members come from separate runs: doc from the file the program wrote, stats from the
// import made inside the test process.
struct Converted {
  Document doc;
  docx_import::ImportStats stats;
};

// Converts fixture NAME with norvak-app --convert, checks the container with unzip
// and xmllint, opens and lays out the result and writes the comparison image.
std::optional<Converted> convert(const std::string& name) {
  const std::string docx = kFixtures + "/" + name + ".docx";
  const std::string udf = kFixtures + "/" + name + ".udf";
  // Standard error is folded into the output so that a failed expectation shows the program's own
  // message.
  const CommandOutput run =
      run_command(kAppConvert + " " + quoted(docx) + " " + quoted(udf) + " 2>&1");
  EXPECT_EQ(run.status, 0) << run.output;
  // The ASSERT macros need a function returning void, so failures here are recorded with EXPECT
  // and end in nullopt; the ASSERT_TRUE(c) of the calling test then stops it.
  if (run.status != 0) {
    return std::nullopt;
  }
  const CommandOutput zip_test = run_command("unzip -t " + quoted(udf) + " 2>&1");
  EXPECT_EQ(zip_test.status, 0) << zip_test.output;
  // A pipeline's status is that of its last command, here xmllint. With --noout it prints nothing
  // for well-formed input, so the empty-output check also catches warnings that leave the status
  // at 0.
  const CommandOutput xml =
      run_command("unzip -p " + quoted(udf) + " content.xml | xmllint --noout - 2>&1");
  EXPECT_EQ(xml.status, 0) << xml.output;
  EXPECT_TRUE(xml.output.empty()) << xml.output;

  const std::vector<uint8_t> bytes = read_file(udf);
  auto doc = udf_io::parse_udf(bytes);
  EXPECT_TRUE(doc) << (doc ? "" : doc.error().message);
  // The same bytes are read a second time through the path that ends in a layout, so a file that
  // parses but cannot be laid out fails here.
  auto prepared = snapshot::prepare_document(bytes);
  EXPECT_TRUE(prepared) << (prepared ? "" : prepared.error().message);
  // Both results are dereferenced below, so neither may be an error.
  if (!doc || !prepared) {
    return std::nullopt;
  }
  EXPECT_FALSE(prepared->layout.pages.empty());
  snapshot::GlyphCache cache;
  auto png =
      snapshot::render_page_png(prepared->layout, prepared->fonts, 0, kRenderScale, false, cache);
  EXPECT_TRUE(png);
  std::filesystem::create_directories(kArtefacts);
  const std::string ours = kArtefacts + "/" + name + "-engine.png";
  if (png && write_file(ours, *png)) {
    // LibreOffice's page on the left, ours on the right, a grey gap between.
    const CommandOutput side = run_command(
        "convert " + quoted(kFixtures + "/lo/" + name + ".png") +
        " -bordercolor '#888' -border 4 " + quoted(ours) + " -border 4 +append +repage " +
        quoted(kArtefacts + "/" + name + "-compare.png") + " 2>&1");
    // The picture itself is not judged, only that ImageMagick's convert succeeded, which requires
    // LibreOffice's page at lo/NAME.png.
    EXPECT_EQ(side.status, 0) << side.output;
  }

  // The same bytes in process, for the statistics.
  const std::vector<uint8_t> original = read_file(docx);
  // Hands the import the platform's metafile converter; the vectors_converted count checked for
  // pd_rich depends on it.
  const docx_import::VectorConverter emf = [](std::span<const uint8_t> b) {
    return platform::emf_to_png(b);
  };
  auto imported = docx_import::import_docx(original, emf);
  EXPECT_TRUE(imported);
  if (!imported) {
    return std::nullopt;
  }
  return Converted{std::move(*doc), std::move(imported->stats)};
}

// A paragraph holds no text itself, only inlines with offsets into doc.text. The result runs from
// the first inline's start to the last one's end: a first start of 10 and a last inline at 25 with
// length 5 give 20 characters from 10. This relies on the inlines being in text order. A closing
// newline is included when the inlines cover it, and some expectations below end in one for that
// reason.
std::string text_of(const Document& doc, const Paragraph& p) {
  if (p.inlines.empty()) {
    return "";
  }
  const std::size_t start = p.inlines.front().start();
  const std::size_t end = p.inlines.back().start() + p.inlines.back().length();
  return std::string(base::utf8_char_range(doc.text, start, end - start));
}

// Visits depth first in document order, each element before its contents. Table cells and the
// children of other elements are entered, so text in nested tables and in the footer is reached
// too.
void walk(const std::vector<Element>& elements, const std::function<void(const Element&)>& visit) {
  for (const Element& e : elements) {
    visit(e);
    if (const auto* t = e.table()) {
      for (const auto& row : t->rows) {
        for (const auto& cell : row.cells) {
          walk(cell.elements, visit);
        }
      }
    } else if (const auto* o = e.other()) {
      walk(o->children, visit);
    }
  }
}

// The first paragraph (anywhere) whose text starts with `prefix`.
const Paragraph* find_para(const Document& doc, std::string_view prefix) {
  // walk cannot stop early, so the !found test keeps the first match and spares building the text
  // of later paragraphs. The pointer is valid only while doc lives and is not changed.
  const Paragraph* found = nullptr;
  walk(doc.elements, [&](const Element& e) {
    if (!found && e.paragraph() && text_of(doc, *e.paragraph()).starts_with(prefix)) {
      found = e.paragraph();
    }
  });
  return found;
}

// Because walk visits a table before its cells, an outer table comes before the tables nested in
// it; the tests index the result on that basis.
std::vector<const udf_model::Table*> tables(const Document& doc) {
  std::vector<const udf_model::Table*> out;
  walk(doc.elements, [&](const Element& e) {
    if (e.table()) {
      out.push_back(e.table());
    }
  });
  return out;
}

std::string attr(const udf_model::AttrMap& m, std::string_view key) {
  const auto it = m.find(key);
  return it == m.end() ? "<none>" : std::string(it->second.view());
}

// Looks at top-level elements only and returns the first match, or null when the document has no
// footer.
const udf_model::OtherElement* footer(const Document& doc) {
  for (const Element& e : doc.elements) {
    if (e.other() && e.other()->name == "footer") {
      return e.other();
    }
  }
  return nullptr;
}

// The run of `p` whose text is exactly `text`.
const udf_model::Run* run_of(const Document& doc, const Paragraph& p, std::string_view text) {
  // Runs are compared one at a time and never joined, so finding a text also proves that the run
  // begins and ends exactly where its formatting does.
  for (const auto& in : p.inlines) {
    if (const auto* r = in.run();
        r && base::utf8_char_range(doc.text, r->start, r->length) == text) {
      return r;
    }
  }
  return nullptr;
}

struct ListExpect {
  std::string_view prefix;
  bool bulleted;
  std::string number_type, level;
};

// An ASSERT in here returns from this helper only: the remaining items are skipped while the
// calling test carries on.
void expect_lists(const Document& doc, std::initializer_list<ListExpect> items) {
  for (const ListExpect& l : items) {
    const Paragraph* p = find_para(doc, l.prefix);
    ASSERT_NE(p, nullptr) << l.prefix;
    EXPECT_EQ(p->style.bulleted, l.bulleted) << l.prefix;
    // Exactly one of the two flags must be set, so an item marked as both bulleted and numbered
    // fails.
    EXPECT_EQ(p->style.numbered, !l.bulleted) << l.prefix;
    EXPECT_EQ(attr(p->attrs, "NumberType"), l.number_type) << l.prefix;
    EXPECT_EQ(attr(p->attrs, "ListLevel"), l.level) << l.prefix;
  }
}

// The widest fixture: page setup, styles, character formatting, lists, a link, nested tables,
// three kinds of picture and a numbered footer in one document.
TEST(DocxFixtures, PythonDocxStylesListsTablesPicturesFooter) {
  const auto c = convert("pd_rich");
  ASSERT_TRUE(c);
  const Document& doc = c->doc;
  EXPECT_EQ(doc.page.media_size, 1); // A4
  EXPECT_EQ(doc.page.orientation, 1);
  // Margins are in points, millimetres x 72 / 25.4: 25 mm gives 70.87 and 20 mm gives 56.69. The
  // tolerance absorbs rounding.
  EXPECT_NEAR(doc.page.left_margin, 70.87, 0.05); // 25 mm
  EXPECT_NEAR(doc.page.top_margin, 56.69, 0.05);  // 20 mm
  EXPECT_NEAR(doc.page.footer_offset, 28.35, 0.05);

  // The newline at the end of the prefix pins the whole paragraph, since nothing may stand between
  // the last word and the paragraph's end.
  const Paragraph* heading = find_para(doc, "T.C. ANKARA 3. ASLİYE HUKUK MAHKEMESİ\n");
  ASSERT_NE(heading, nullptr);
  EXPECT_TRUE(heading->inlines[0].run()->style.bold); // from the Heading 1 style
  EXPECT_EQ(heading->inlines[0].run()->style.size, 14.0f);

  const Paragraph* claim = find_para(doc, "Davacı: ");
  ASSERT_NE(claim, nullptr);
  EXPECT_EQ(claim->style.alignment, 3);
  EXPECT_NEAR(claim->style.first_line_indent, 28.35, 0.05); // the custom style
  EXPECT_EQ(claim->style.space_above, 6.0f);
  struct RunExpect {
    std::string_view text;
    std::function<bool(const udf_model::CharStyle&)> holds;
  };
  // Each predicate tests only the properties it names, and the bold and italic ones also exclude
  // each other so that formatting leaking from a neighbouring run is noticed. The leading spaces
  // belong to the formatted runs and are needed for run_of's exact match.
  for (const RunExpect& r :
       {RunExpect{"Davacı: ", [](auto& s) { return s.family == "Arial" && s.size == 13.0f; }},
        RunExpect{"Ayşe Yılmaz", [](auto& s) { return s.bold && !s.italic; }},
        RunExpect{" eğik", [](auto& s) { return s.italic && !s.bold; }},
        RunExpect{" altı çizili", [](auto& s) { return s.underline; }},
        RunExpect{" üstü çizili", [](auto& s) { return s.strikethrough; }},
        RunExpect{" kırmızı", [](auto& s) { return s.foreground.rgb == 0xC00000; }},
        RunExpect{" vurgulu", [](auto& s) { return s.background.rgb == 0xFFFF00; }}}) {
    const udf_model::Run* run = run_of(doc, *claim, r.text);
    ASSERT_NE(run, nullptr) << r.text;
    EXPECT_TRUE(r.holds(run->style)) << r.text;
  }
  EXPECT_TRUE(claim->inlines.back().run()->style.superscript);

  // Emoji are gone, the text around them stays.
  EXPECT_NE(find_para(doc, "Tebligat yapıldı  ve onaylandı .\n"), nullptr);
  // The text matched above still has two spaces after "yapıldı": the spaces on both sides of the
  // removed emoji are kept.
  EXPECT_EQ(c->stats.emoji_removed, 2u);

  // ListLevel counts from 1 at the outermost level. "Alt talep" cannot match "Daha alt talep",
  // because the prefix must stand at the paragraph's start.
  expect_lists(doc, {{"Birinci talep", false, "NUMBER_TYPE_NUMBER_DOT", "1"},
                     {"Alt talep", false, "NUMBER_TYPE_CHAR_SMALL_PARANTHESE", "2"},
                     {"Daha alt talep", false, "NUMBER_TYPE_ROMAN_SMALL_DOT", "3"},
                     {"Madde imi", true, "<none>", "1"},
                     {"İç madde imi", true, "<none>", "2"},
                     {"Harfli bent", false, "NUMBER_TYPE_CHAR_BIG_D_PARANTHESE", "1"}});
  EXPECT_EQ(find_para(doc, "Alt talep")->style.left_indent, 72.0f);
  // 21.6 points is 0.3 inch; the 72 points above are one inch.
  EXPECT_NEAR(find_para(doc, "Harfli bent")->style.hanging, 21.6, 0.001);

  const Paragraph* link = find_para(doc, "Ayrıntı için ");
  ASSERT_NE(link, nullptr);
  const udf_model::Run* uyap = run_of(doc, *link, "UYAP");
  ASSERT_NE(uyap, nullptr);
  // The model holds the plain address, with a bare ampersand rather than its XML escape.
  EXPECT_EQ(attr(uyap->attrs, "urlLinkData"), "https://www.uyap.gov.tr/?a=1&b=2");

  const auto tbls = tables(doc);
  // Has to be an ASSERT, as tbls[0] is used below.
  ASSERT_EQ(tbls.size(), 2u); // the outer table and the one nested in it
  EXPECT_EQ(c->stats.tables, 2u);
  const udf_model::Table& outer = *tbls[0];
  EXPECT_EQ(outer.column_count, 3);
  EXPECT_EQ(attr(outer.attrs, "border"), "borderCell"); // the "Table Grid" style
  EXPECT_NE(attr(outer.attrs, "columnSpans"), "<none>");
  EXPECT_EQ(attr(outer.rows[0].cells[0].attrs, "cellSpan"), "2");
  // Two cells fill three columns because the first spans two: 2 + 1 = 3.
  EXPECT_EQ(outer.rows[0].cells.size(), 2u);
  EXPECT_NE(attr(outer.rows[0].attrs, "columnSpans"), "<none>");
  EXPECT_NE(find_para(doc, "iç 2.2"), nullptr);

  // Pictures: PNG, JPEG and the metafile, now a PNG, with their sizes.
  std::vector<const udf_model::OtherInline*> images;
  // Collected in document order, so the indexes below follow the order of the pictures in the
  // text.
  walk(doc.elements, [&](const Element& e) {
    if (e.paragraph()) {
      for (const auto& in : e.paragraph()->inlines) {
        if (in.other() && in.other()->name == "image") {
          images.push_back(in.other());
        }
      }
    }
  });
  ASSERT_EQ(images.size(), 3u);
  // Widths are points written with two decimals: 40 x 72 / 25.4 = 113.39.
  EXPECT_EQ(attr(images[0]->attrs, "width"), "113.39"); // 40 mm
  EXPECT_EQ(attr(images[1]->attrs, "width"), "141.73"); // 50 mm
  EXPECT_EQ(attr(images[2]->attrs, "width"), "170.08"); // 60 mm
  // These are the base64 forms of the opening bytes of a PNG and of a JPEG file, so they show
  // which format is stored without decoding it.
  EXPECT_TRUE(attr(images[0]->attrs, "imageData").starts_with("iVBORw0KGgo"));
  EXPECT_TRUE(attr(images[1]->attrs, "imageData").starts_with("/9j/"));
  const auto emf_png = base::base64_decode_strict(attr(images[2]->attrs, "imageData"));
  ASSERT_TRUE(emf_png);
  ASSERT_GT(emf_png->size(), 24u);
  // PNG numbers are big-endian. The width stands at byte 16, after the 8-byte signature and the
  // length and type of the IHDR chunk, and the height at byte 20, so the size check above covers
  // the last byte read, 23.
  const auto be32 = [&](std::size_t at) {
    return (uint32_t{(*emf_png)[at]} << 24) | (uint32_t{(*emf_png)[at + 1]} << 16) |
           (uint32_t{(*emf_png)[at + 2]} << 8) | (*emf_png)[at + 3];
  };
  // 60 / 25.4 x 200 = 472.4 and 30 / 25.4 x 200 = 236.2, both cut to whole pixels.
  EXPECT_EQ(be32(16), 472u); // 60 x 30 mm at 200 dpi
  EXPECT_EQ(be32(20), 236u);
  // The converted metafile counts twice, once among the three images and once in
  // vectors_converted.
  EXPECT_EQ(c->stats.images, 3u);
  EXPECT_EQ(c->stats.vectors_converted, 1u);
  EXPECT_TRUE(c->stats.lost_images.empty());

  const auto* f = footer(doc);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(attr(f->attrs, "pageNumber-foreStr"), "Sayfa ");
  EXPECT_EQ(attr(f->attrs, "pageNumber-seperator"), " / ");
  EXPECT_EQ(attr(f->attrs, "pageNumber-afterStr"), "");
  EXPECT_EQ(attr(f->attrs, "pageNumber-spec"), "BSP32_2088");
  EXPECT_TRUE(c->stats.footer_taken);
}

TEST(DocxFixtures, PythonDocxLetterLandscape) {
  const auto c = convert("pd_landscape");
  ASSERT_TRUE(c);
  const Document& doc = c->doc;
  EXPECT_EQ(doc.page.media_size, 3); // Letter
  EXPECT_EQ(doc.page.orientation, 0);
  // Word's top 30, bottom 15, left 20, right 10 mm, turned to the portrait sheet.
  EXPECT_NEAR(doc.page.left_margin, 85.04, 0.05);
  // Each side takes the next one's margin: left 85.04 is Word's top of 30 mm, right 42.52 its
  // bottom of 15 mm, top 28.35 its right of 10 mm, and bottom 56.69 its left of 20 mm.
  EXPECT_NEAR(doc.page.right_margin, 42.52, 0.05);
  EXPECT_NEAR(doc.page.top_margin, 28.35, 0.05);
  EXPECT_NEAR(doc.page.bottom_margin, 56.69, 0.05);
  const Paragraph* body = find_para(doc, "Çift satır aralıklı paragraf.");
  ASSERT_NE(body, nullptr);
  // The paragraph's own text says it is double spaced, and the model expresses that as 1.0, not
  // 2.0.
  EXPECT_EQ(body->style.line_spacing, 1.0f);
  EXPECT_NEAR(body->style.left_indent, 42.52, 0.05);
  const auto tbls = tables(doc);
  ASSERT_EQ(tbls.size(), 1u);
  // The list has one entry per column, here in the proportion 1 : 2 : 1 : 2.
  EXPECT_EQ(attr(tbls[0]->attrs, "columnSpans"), "1701,3402,1701,3402");
  // A footer without page fields is kept as content.
  const auto* f = footer(doc);
  ASSERT_NE(f, nullptr);
  // No attributes at all means no pageNumber entries, unlike the footer of pd_rich.
  EXPECT_TRUE(f->attrs.empty());
  ASSERT_EQ(f->children.size(), 1u);
  EXPECT_EQ(text_of(doc, *f->children[0].paragraph()), "Gizlidir — yalnız taraflara\n");
}

TEST(DocxFixtures, LibreOfficeFromHtml) {
  const auto c = convert("lo_html");
  ASSERT_TRUE(c);
  const Document& doc = c->doc;
  EXPECT_EQ(doc.page.media_size, 1);
  // The first two items are nested in one another, while "Romen iki" starts again at level 1 with
  // a numbering of its own.
  expect_lists(doc, {{"Sayılı bir", false, "NUMBER_TYPE_NUMBER_DOT", "1"},
                     {"Harfli alt", false, "NUMBER_TYPE_CHAR_SMALL_DOT", "2"},
                     {"Romen iki", false, "NUMBER_TYPE_ROMAN_SMALL_DOT", "1"},
                     {"İmli", true, "<none>", "1"},
                     {"İç imli", true, "<none>", "2"}});
  const Paragraph* intro = find_para(doc, "Giriş metni ");
  ASSERT_NE(intro, nullptr);
  EXPECT_TRUE(run_of(doc, *intro, "kalın")->style.bold);
  EXPECT_TRUE(run_of(doc, *intro, "eğik")->style.italic);
  EXPECT_EQ(attr(run_of(doc, *intro, "karar")->attrs, "urlLinkData"),
            "https://example.org/karar?no=5&y=2024");
  const auto tbls = tables(doc);
  ASSERT_EQ(tbls.size(), 2u);
  EXPECT_EQ(tbls[0]->column_count, 3);
  EXPECT_EQ(attr(tbls[0]->rows[0].cells[0].attrs, "cellSpan"), "2");
  // LibreOffice draws the HTML table's borders cell by cell.
  EXPECT_EQ(attr(tbls[0]->attrs, "border"), "borderCell");
  // Two entries for a table of three columns: the row has a cell spanning two, and its widths are
  // listed by cell.
  EXPECT_EQ(attr(tbls[0]->rows[0].attrs, "columnSpans"), "1282,410");
  EXPECT_NE(find_para(doc, "Son paragraf  ile."), nullptr);
  EXPECT_EQ(c->stats.emoji_removed, 1u);
}

TEST(DocxFixtures, LibreOfficeFromFlatOdt) {
  const auto c = convert("lo_page");
  ASSERT_TRUE(c);
  const Document& doc = c->doc;
  EXPECT_EQ(doc.page.media_size, 1); // A4, landscape
  EXPECT_EQ(doc.page.orientation, 0);
  // 56.69 points is 20 mm.
  EXPECT_NEAR(doc.page.left_margin, 56.69, 0.05); // the top margin, turned
  const Paragraph* title = find_para(doc, "Yatay A4 karar");
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->style.alignment, 1);
  EXPECT_EQ(title->inlines[0].run()->style.size, 16.0f);
  const Paragraph* ruling = find_para(doc, "Birinci karar paragrafı");
  ASSERT_NE(ruling, nullptr);
  EXPECT_EQ(ruling->style.alignment, 3);
  EXPECT_NEAR(ruling->style.left_indent, 28.35, 0.05);
  // LibreOffice's complex fields, with their cached numbers left out.
  const auto* f = footer(doc);
  // A cached page number that was kept would appear in these strings, for example as "Sayfa 1" in
  // place of "Sayfa ".
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(attr(f->attrs, "pageNumber-foreStr"), "Sayfa ");
  EXPECT_EQ(attr(f->attrs, "pageNumber-seperator"), " / ");
  EXPECT_EQ(attr(f->attrs, "pageNumber-afterStr"), "");
}

// Status 2 stands for wrong usage, with too few arguments, and status 1 for a failure to read,
// convert or write.
TEST(Docx2Udf, ExitCodesAndMessages) {
  TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  EXPECT_EQ(run_command(quoted(kDocx2Udf) + " 2>/dev/null").status, 2);
  EXPECT_EQ(run_command(quoted(kDocx2Udf) + " only-one.docx 2>/dev/null").status, 2);

  const std::string out = dir.file("out.udf");
  const CommandOutput missing = run_command(quoted(kDocx2Udf) + " " + quoted(dir.file("yok.docx")) +
                                            " " + quoted(out) + " 2>&1");
  EXPECT_EQ(missing.status, 1);
  EXPECT_TRUE(missing.output.starts_with("[convert] okunamadi: ")) << missing.output;
  // A failed run must not leave an output file behind, not even an empty one.
  EXPECT_FALSE(std::filesystem::exists(out));

  // The file exists and can be read but is no ZIP container, so the failure comes from the import
  // and not from opening the file.
  ASSERT_TRUE(write_file(dir.file("metin.docx"), std::string_view("düz metin")));
  const CommandOutput junk = run_command(quoted(kDocx2Udf) + " " + quoted(dir.file("metin.docx")) +
                                         " " + quoted(out) + " 2>&1");
  EXPECT_EQ(junk.status, 1);
  EXPECT_NE(junk.output.find("Word dosyası okunamadı: docx konteyner: ZIP açılamadı: "),
            std::string::npos)
      << junk.output;
  EXPECT_FALSE(std::filesystem::exists(out));

  // A directory where the output file should go (root ignores file modes).
  std::filesystem::create_directories(dir.file("hedef.udf"));
  // The input is a fixture that converts, so only the writing step can fail here.
  const CommandOutput blocked =
      run_command(quoted(kDocx2Udf) + " " + quoted(kFixtures + "/pd_landscape.docx") + " " +
                  quoted(dir.file("hedef.udf")) + " 2>&1");
  EXPECT_EQ(blocked.status, 1);
  // Searched for anywhere in the output, so other lines may come before it.
  EXPECT_NE(blocked.output.find("[convert] yazilamadi: "), std::string::npos) << blocked.output;
}

// The output goes through a private temporary file: a link planted at a
// predictable name beside the target ("<out>.norvak_tmp") is never written
// through, and nothing of the tool's own is left beside the output.
TEST(Docx2Udf, WritesThroughNoPlantedLink) {
  TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  const std::string out = dir.file("cikti.udf");
  const std::string victim = dir.file("kurban.txt");
  ASSERT_TRUE(write_file(victim, std::string_view("başkasının dosyası")));
  // The link exists before the tool runs, so writing to that name would change the file it points
  // to.
  std::filesystem::create_symlink(victim, out + ".norvak_tmp");
  const CommandOutput done =
      run_command(quoted(kDocx2Udf) + " " + quoted(kFixtures + "/pd_landscape.docx") + " " +
                  quoted(out) + " 2>&1");
  ASSERT_EQ(done.status, 0) << done.output;
  // Unchanged contents show that nothing was written through the link.
  EXPECT_EQ(base::testing::read_text(victim), "başkasının dosyası");
  EXPECT_EQ(run_command("unzip -tq " + quoted(out) + " >/dev/null").status, 0);
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
    names.push_back(e.path().filename().string());
  }
  // Directory iteration has no fixed order, so the names are sorted before the comparison.
  std::sort(names.begin(), names.end());
  // The exact list proves two things: the link is still there, and no temporary file remains.
  EXPECT_EQ(names, (std::vector<std::string>{"cikti.udf", "cikti.udf.norvak_tmp", "kurban.txt"}));
}

} // namespace
