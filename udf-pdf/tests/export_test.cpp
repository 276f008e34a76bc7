// The export's tables and pages over layouts built in code: font keys and
// ToUnicode pairs, picture targets and caches, page content operators, and
// the numbering and structure of whole files.
#include <gtest/gtest.h>

#include "base/base64.h"
#include "base/utf.h"
#include "snapshot/canvas.h"
#include "snapshot/image.h"
#include "snapshot/tests/render_fixtures.h"
#include "udf-pdf/export.h"
#include "udf-pdf/page_content.h"
#include "udf-pdf/resources.h"
#include "udf-pdf/tests/pdf_test_util.h"

namespace {

using namespace udf_pdf::export_;
using pdf_test::one_page;
using pdf_test::run_of;

const snapshot::fontset::FontSet& fonts() {
  return render_test::test_fonts();
}

TEST(Resources, PictureTargetsAt150Dpi) {
  EXPECT_EQ(target_for(144, 72).width, 300u);
  EXPECT_EQ(target_for(144, 72).height, 150u);
  EXPECT_EQ(target_for(100, 1).width, 209u); // 208.33 rounded up
  EXPECT_EQ(target_for(0, -5).height, 1u);
  EXPECT_EQ(target_for(3e38f, 1).width, 4294967295u);
  EXPECT_EQ(target_for(std::numeric_limits<float>::quiet_NaN(), 1).width, 1u);
}

TEST(Resources, SurveyTakesTheLargerWidthAndHeightApart) {
  auto r = one_page();
  r.pages.push_back({});
  const udf_model::SharedText pic(render_test::picture_base64(4, 4));
  r.pages[0].background = layout::PageBackground{layout::BackgroundData{pic}, 0, 0, 500, 100};
  layout::PlacedObject item;
  item.image = pic;
  item.w = 200;
  item.h = 300;
  r.pages[1].objects.push_back(item);
  layout::PlacedObject bar;
  bar.barcode = "ABC";
  r.pages[1].objects.push_back(bar);
  const PrintSizes sizes = survey_print_sizes(r.pages);
  ASSERT_EQ(sizes.size(), 1u);
  EXPECT_EQ(sizes.at(pic.view()), (std::pair<float, float>{500, 300}));
}

// The export's own decoding of the text, which the glyphs' character
// indices count, must give base's lossy decoding exactly, broken bytes
// included.
TEST(Resources, TextScalarsAreTheLossyDecoding) {
  const std::string cases[] = {
      "",
      "Dava dosyası",
      "ağır ceza İstanbul ₺ 😀",
      {'k', 'e', 's', '\xC3'},                       // cut in a character
      {'\xE0', '\x80', '\x80', 'a'},                 // overlong
      {'\xED', '\xA0', '\x80', 'b'},                 // a surrogate
      {'\xF4', '\x90', '\x80', '\x80', 'c'},         // beyond U+10FFFF
      {'\x80', '\x80', '\xBF', 'd'},                 // stray continuation bytes
      {'\xF0', '\x9F', '\x98', 'e', '\xC3', '\xA7'}, // a four-byte character cut, then ç
      {'\xFF', '\xFE', '\0', 'z'},                   // bytes no UTF-8 has, and a NUL
  };
  for (const std::string_view s : cases) {
    EXPECT_EQ(text_scalars(s), base::decode_utf8_lossy(s)) << s;
  }
}

TEST(Resources, FontKeysFoldCaseAndKeepTheFirstSpelling) {
  auto r = one_page();
  auto& runs = r.pages[0].runs;
  runs.push_back(run_of("Arial", {36, 37}));
  runs.push_back(run_of("ARIAL", {37, 38}));
  auto bold = run_of("Courier New", {40});
  bold.bold = true; // the set has a bold Courier; the key is its own anyway
  runs.push_back(bold);
  runs.push_back(run_of("Courier New", {40}));
  runs.push_back(run_of("Georgia", {})); // no glyphs: still an entry
  // A glyph first seen without a source character gets no pair from its
  // later uses, but the character its face maps to it (mended: header and
  // footer copies, page numbers and list marks have no source character).
  auto marks = run_of("Times New Roman", {3, 4});
  marks.glyphs[0].offset = layout::kNoGlyphOffset;
  marks.glyphs[1].offset = 99; // beyond the text (the run's base is 0)
  runs.push_back(marks);
  runs.push_back(run_of("Times New Roman", {3}));
  const std::u32string text = U"ABCD";
  FontTable table(r.pages, fonts(), text);
  const auto& e = table.entries();
  ASSERT_EQ(e.size(), 5u);
  EXPECT_EQ(e[0].resource, "F0");
  EXPECT_EQ(e[0].family, "Arial");
  EXPECT_EQ(e[0].glyphs, (std::vector<uint16_t>{36, 37, 38}));
  // Offsets 0, 1 of the first run, then offset 1 of the second run's 38.
  EXPECT_EQ(e[0].to_unicode,
            (std::vector<udf_pdf::font_embed::ToUnicodePair>{{36, U'A'}, {37, U'B'}, {38, U'B'}}));
  EXPECT_EQ(e[1].resource, "F1");
  EXPECT_EQ(e[2].resource, "F2");
  EXPECT_EQ(e[3].family, "Georgia");
  EXPECT_TRUE(e[3].glyphs.empty());
  EXPECT_EQ(e[4].glyphs, (std::vector<uint16_t>{3, 4}));
  EXPECT_EQ(e[4].to_unicode,
            (std::vector<udf_pdf::font_embed::ToUnicodePair>{{3, U' '}, {4, U'!'}}));
  EXPECT_EQ(table.find(FontKey{"arial", false, false}), &e[0]);
}

TEST(PageContent, OperatorsAsTheLayoutPlacedThem) {
  auto r = one_page(595, 842);
  auto& p = r.pages[0];
  p.fills.push_back({10, 20, 100, 30, {0x336699}});
  p.fills.push_back({0, 0, 5, 5, {0xFFFFFF}});
  p.fills.push_back({0, 0, 5, 5, {0xFEFFFF}});
  p.rules.push_back({72, 100, 300, 100, 0.5f, {0}});
  p.borders.push_back({40, 250, 200, 90, 1.5f, {0x00BB00}, 15});
  p.borders.push_back({1, 2, 3, 4, 1, {0}, 0});
  FontTable table(r.pages, fonts(), U"");
  const std::string c = write_page_content(p, {}, table, r.page_height);
  EXPECT_EQ(c, "0.2 0.4 0.6 rg\n10 792 100 30 re\nf\n"
               "0.99607843 1 1 rg\n0 837 5 5 re\nf\n"
               "0 0 0 RG\n0.5 w\n72 742 m\n300 742 l\nS\n"
               "0 0.73333335 0 RG\n1.5 w\n"
               "40 592 m\n240 592 l\nS\n"  // top
               "40 502 m\n240 502 l\nS\n"  // bottom
               "40 592 m\n40 502 l\nS\n"   // left
               "240 592 m\n240 502 l\nS\n" // right
               "0 0 0 RG\n1 w\n"
               "BT\nET\n");
}

TEST(PageContent, GlyphRunsAsTjArrays) {
  auto r = one_page(595, 842);
  const font::Font& arial = fonts().select("arial", false, false);
  const float adv36 = static_cast<float>(*arial.advance(36)) * 12.0f / arial.units_per_em;
  layout::GlyphRun run = run_of("Arial", {36, 37, 38}, 72, 0, 12);
  run.color = {0x336699};
  run.glyphs[1].x = 72 + adv36 + 3; // 3 points too far: −250
  run.glyphs[2].x =
      run.glyphs[1].x + static_cast<float>(*arial.advance(37)) * 12.0f / 2048 + 0.001f;
  r.pages[0].runs.push_back(run);
  r.pages[0].runs.push_back(run_of("Arial", {}));
  auto zero = run_of("Arial", {36}, 72, 6, 0);
  r.pages[0].runs.push_back(zero);
  FontTable table(r.pages, fonts(), U"");
  const std::string c = write_page_content(r.pages[0], {}, table, r.page_height);
  EXPECT_EQ(c, "BT\n0.2 0.4 0.6 rg\n/F0 12 Tf\n1 0 0 1 72 742 Tm\n"
               "[(\\000$) -250 (\\000%\\000&)] TJ\nET\n");
}

TEST(PageContent, PicturesFillTheirRectangleAndBackgroundsComeFirst) {
  auto r = one_page(595, 842);
  PagePlacements placed;
  placed.background = PlacedImage{"Im0", 0, 0, 595, 842};
  placed.items.push_back(PlacedImage{"Im1", 10, 20, 100, 50});
  r.pages[0].overlays.push_back({500, 780, 40, 40, {0xFFFFFF}});
  FontTable table(r.pages, fonts(), U"");
  EXPECT_EQ(write_page_content(r.pages[0], placed, table, r.page_height),
            "q\n595 0 0 842 0 0 cm\n/Im0 Do\nQ\nq\n100 0 0 50 10 772 cm\n/Im1 Do\nQ\nBT\nET\n"
            "1 1 1 rg\n500 22 40 40 re\nf\n");
}

// A two-page layout with three font keys and two distinct pictures, the
// first with transparency, numbered as the file's order lays down.
TEST(Export, NumbersObjectsInTheirOrder) {
  auto r = one_page();
  r.pages.push_back({});
  const udf_model::SharedText clear(render_test::picture_base64(6, 6, 1));
  const std::string opaque_png = [] {
    // A 2 × 2 opaque picture through the renderer's PNG encoder.
    snapshot::Canvas c(2, 2);
    return base::base64_encode(*c.to_png());
  }();
  layout::PlacedObject a;
  a.image = clear;
  a.w = a.h = 20;
  layout::PlacedObject b;
  b.image = udf_model::SharedText(opaque_png);
  b.w = b.h = 20;
  r.pages[0].objects = {a, b};
  r.pages[1].objects = {a}; // the same picture again: no new object
  r.pages[0].runs = {run_of("Arial", {36}), run_of("Times New Roman", {40})};
  auto italic = run_of("Arial", {37});
  italic.italic = true;
  r.pages[1].runs = {italic};
  const auto pdf = write_pdf(r, fonts(), "AB", false);
  ASSERT_TRUE(pdf);
  const auto o = pdf_test::read_objects(*pdf);
  ASSERT_TRUE(o);
  ASSERT_EQ(o->size(), 24u);
  for (int font : {3, 8, 13}) {
    EXPECT_NE(o->at(font).dict.find("/Subtype /Type0"), std::string::npos) << font;
  }
  EXPECT_NE(o->at(18).dict.find("/SMask 19 0 R"), std::string::npos);
  EXPECT_NE(o->at(19).dict.find("/DeviceGray"), std::string::npos);
  EXPECT_EQ(o->at(20).dict.find("/SMask"), std::string::npos);
  EXPECT_EQ(o->at(1).dict, "<< /Type /Catalog /Pages 2 0 R >>");
  EXPECT_EQ(o->at(2).dict, "<< /Type /Pages /Count 2 /Kids [21 0 R 23 0 R] >>");
  const std::string page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595.28 841.89] /Contents ";
  const std::string res = " 0 R /Resources << /Font << /F0 3 0 R /F1 8 0 R /F2 13 0 R >> "
                          "/XObject << /Im0 18 0 R /Im1 20 0 R >> >> >>";
  EXPECT_EQ(o->at(21).dict, page + "22" + res);
  EXPECT_EQ(o->at(23).dict, page + "24" + res);
  EXPECT_EQ(pdf_test::inflate_text(o->at(24).data).substr(0, 37),
            "q\n20 0 0 20 0 821.89 cm\n/Im0 Do\nQ\nBT\n");
  // Objects appear in the file in the order they were made.
  const std::string s(pdf->begin(), pdf->end());
  EXPECT_LT(s.find("\n20 0 obj"), s.find("\n1 0 obj"));
  EXPECT_LT(s.find("\n1 0 obj"), s.find("\n2 0 obj"));
  EXPECT_LT(s.find("\n21 0 obj"), s.find("\n22 0 obj"));
}

TEST(Export, EdgeLayouts) {
  // No pages: catalog and an empty tree only.
  layout::LayoutResult none;
  auto pdf = write_pdf(none, fonts(), "", false);
  ASSERT_TRUE(pdf);
  auto o = pdf_test::read_objects(*pdf);
  ASSERT_TRUE(o);
  EXPECT_EQ(o->size(), 2u);
  EXPECT_EQ(o->at(2).dict, "<< /Type /Pages /Count 0 /Kids [] >>");
  // No runs and no pictures: empty /Font, no /XObject, BT ET content.
  pdf = write_pdf(one_page(), fonts(), "", false);
  o = pdf_test::read_objects(*pdf);
  EXPECT_NE(o->at(3).dict.find("/Resources << /Font << >> >>"), std::string::npos) << o->at(3).dict;
  EXPECT_EQ(pdf_test::inflate_text(o->at(4).data), "BT\nET\n");
  // Pictures that do not decode, barcodes Code 39 cannot carry, unknown
  // background modules: left out, no object, no number used.
  auto r = one_page();
  layout::PlacedObject junk;
  junk.image = udf_model::SharedText("bm90IGEgcGljdHVyZQ==");
  layout::PlacedObject star;
  star.barcode = "YILDIZ*YOK";
  r.pages[0].objects = {junk, star, junk};
  r.pages[0].background = layout::PageBackground{layout::BackgroundName{"yok/yok.png"}, 0, 0, 9, 9};
  pdf = write_pdf(r, fonts(), "", false);
  o = pdf_test::read_objects(*pdf);
  EXPECT_EQ(o->size(), 4u);
  EXPECT_EQ(o->at(3).dict.find("/XObject"), std::string::npos);
}

TEST(Export, BackgroundsModulesAndBarcodesAreSharedAcrossPages) {
  auto r = one_page(595, 842);
  r.pages.resize(3);
  for (auto& p : r.pages) {
    p.background = layout::PageBackground{layout::BackgroundName{"resources/modules/adalet/1.png"},
                                          0, 0, 595, 842};
    layout::PlacedObject bar;
    bar.barcode = "NRV-17";
    bar.w = 100;
    bar.h = 44;
    p.objects.push_back(bar);
  }
  const auto pdf = write_pdf(r, fonts(), "", true);
  ASSERT_TRUE(pdf);
  const auto o = pdf_test::read_objects(*pdf);
  ASSERT_TRUE(o);
  std::size_t images = 0;
  for (const auto& [id, obj] : *o) {
    images += obj.dict.find("/Subtype /Image") != std::string::npos;
  }
  // The module picture (and its mask, if any) and the barcode, once each;
  // modules and barcodes get no target, so they stay lossless.
  EXPECT_GE(images, 2u);
  EXPECT_LE(images, 3u);
  std::size_t placed = 0;
  for (const auto& [id, obj] : *o) {
    if (obj.dict.find("/Type /Page ") != std::string::npos) {
      const std::string c = pdf_test::inflate_text(o->at(id + 1).data);
      placed += c.rfind("q\n595 0 0 842 0 0 cm\n/Im0 Do\nQ\nq\n100 0 0 44", 0) == 0;
    }
  }
  EXPECT_EQ(placed, 3u);
  EXPECT_EQ(std::string(pdf->begin(), pdf->end()).find("/DCTDecode"), std::string::npos);
}

TEST(Export, NotUdfBytesGiveTheParseError) {
  const auto r = export_udf_to_pdf(pdf_test::bytes_of("bu bir UDF değil"), false);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message.rfind("UDF parse: ", 0), 0u) << r.error().message;
}

} // namespace
