// Whole exported files checked by independent tools, for each fixture
// document: qpdf --check; pdffonts (every font embedded as a subset under
// its Windows family); pdftotext (the document's words in order, Turkish
// letters and ₺ included); pdfimages (the expected pictures, lossless ones
// pixel for pixel); pdftoppm at 96 dpi against the project's own renderer;
// zbarimg reading the QR Code and the Code 39 from the pdftoppm image.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>

#include "base/base64.h"
#include "base/testing/peer.h"
#include "layout/document.h"
#include "snapshot/barcode.h"
#include "snapshot/image.h"
#include "snapshot/prepared.h"
#include "snapshot/render.h"
#include "snapshot/tests/render_fixtures.h"
#include "udf-io/write.h"
#include "udf-pdf/export.h"
#include "udf-pdf/image_object.h"
#include "udf-pdf/tests/page_compare.h"
#include "udf-pdf/tests/pdf_test_util.h"

namespace {

using base::testing::read_file;
using base::testing::run_command;
using base::testing::TempDir;
using base::testing::write_file;
using pdf_test::clear_frame;
using pdf_test::compare;
using pdf_test::kMaxBlockDifference;
using pdf_test::kMaxLooseShare;
using pdf_test::PixelStats;

constexpr float kScale96 = 96.0f / 72.0f;

bool have_tools() {
  return run_command("command -v qpdf && command -v pdffonts && command -v pdftotext && "
                     "command -v pdfimages && command -v pdftoppm && command -v zbarimg")
             .status == 0;
}

std::string q(const std::string& path) {
  return "'" + path + "'";
}

// ---- fixture documents --------------------------------------------------

struct Fixture {
  Fixture() = default;
  Fixture(std::string n, std::vector<uint8_t> u, std::size_t i, std::size_t m,
          std::vector<std::string> c, std::string show)
      : name(std::move(n)), udf(std::move(u)), images(i), masks(m), codes(std::move(c)),
        must_show(std::move(show)) {}

  std::string name;
  std::vector<uint8_t> udf;
  std::size_t images = 0; // distinct image objects, soft masks not counted
  std::size_t masks = 0;
  std::vector<std::string> codes; // what zbarimg must report
  std::string must_show;          // text that must come out of pdftotext
  bool compress_images = false;
  // A plain one-column body: pdftotext must give exactly its text.
  bool exact_text = false;
  std::vector<std::string> fonts; // font names pdffonts must list
};

std::string attr(std::string_view name, std::string_view value) {
  return " " + std::string(name) + "=\"" + std::string(value) + "\"";
}

// A noisy photograph-like picture, encoded as JPEG.
std::string photo_jpeg(uint32_t w, uint32_t h) {
  std::vector<uint8_t> rgb;
  uint32_t seed = 7;
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      seed = seed * 1103515245u + 12345u;
      const auto n = static_cast<uint8_t>((seed >> 16) % 40);
      rgb.push_back(static_cast<uint8_t>(120 + 100 * std::sin(x * 0.05) + n));
      rgb.push_back(static_cast<uint8_t>(x * 200 / w + n));
      rgb.push_back(static_cast<uint8_t>(y * 200 / h + n));
    }
  }
  return base::base64_encode(*udf_pdf::export_::encode_jpeg(rgb, w, h));
}

const char kTurkish[] = "Işık, ğüşöç İĞÜŞÖÇ âî; tutar 1.250,00 ₺ ödenecektir.";

// A letter: header, footer with page numbers "n / last", Turkish text with
// the lira sign over several pages.
Fixture numbered_letter() {
  pdf_test::ContentXml c;
  c.add("<header>" +
        c.paragraph(c.run("T.C. ANKARA 3. ASLİYE HUKUK MAHKEMESİ",
                          attr("family", "Arial") + attr("bold", "true"))) +
        "</header>");
  for (int i = 0; i < 70; ++i) {
    c.add(c.paragraph(c.run(std::string(kTurkish) + " Dosya " + std::to_string(i + 1) +
                            " incelendi ve karar verildi.")));
  }
  c.add("<footer" + attr("pageNumber-spec", "BSP32_2088") + ">" +
        c.paragraph(c.run("Adres: Kızılay, Çankaya", attr("size", "9")), attr("Alignment", "0")) +
        "</footer>");
  Fixture f{"numbered", pdf_test::bytes_of(c.xml()), 0, 0, {}, "₺"};
  // The lira sign comes from the fallback family's stand-in, DejaVu Sans.
  f.fonts = {"+Times New Roman ", "+Arial ", "+Segoe UI Symbol "};
  return f;
}

Fixture photos(bool compress) {
  pdf_test::ContentXml c;
  const std::string jpeg = photo_jpeg(compress ? 640 : 120, compress ? 480 : 90);
  const std::string png = render_test::picture_base64(50, 40, 3);
  c.add(c.paragraph(c.run("Fotoğraf ve saydam resim:")));
  c.add(c.paragraph(
      c.object("image", attr("imageData", jpeg) + attr("width", "160") + attr("height", "120"))));
  c.add(c.paragraph(
      c.object("image", attr("imageData", png) + attr("width", "150") + attr("height", "120"))));
  c.add(c.paragraph(c.run("Son satır.")));
  Fixture f{compress ? "photos-compressed" : "photos", {}, 2, 1, {}, "Fotoğraf"};
  f.compress_images = compress;
  f.exact_text = true;
  std::string xml = c.xml();
  // The transparent picture also stands as the page background.
  const std::string bg = "<bgImage" + attr("bgImageData", png) + attr("bgImageLeftMargin", "400") +
                         attr("bgImageRightMargin", "40") + attr("bgImageUpMargin", "40") +
                         attr("bgImageBottomMargin", "700") + "/>";
  xml.insert(xml.find("</properties>"), bg);
  f.udf = pdf_test::bytes_of(xml);
  return f;
}

const char kVerifyUrl[] = "https://vatandas.uyap.gov.tr/dokuman-dogrulama/Xy12Ab34";

Fixture codes() {
  pdf_test::ContentXml c;
  c.add(c.paragraph(c.run("Barkod ve karekod:")));
  c.add(c.paragraph(c.object("barcode", attr("barcodeData", "NRV2024-17"))));
  c.add(c.paragraph(c.object("image", attr("imageData", *snapshot::qr_png_base64(kVerifyUrl, 4)) +
                                          attr("width", "120") + attr("height", "120"))));
  Fixture f{"codes",
            pdf_test::bytes_of(c.xml()),
            2,
            0,
            {"CODE-39:NRV2024-17", std::string("QR-Code:") + kVerifyUrl},
            "karekod"};
  f.exact_text = true;
  return f;
}

std::vector<Fixture> fixtures() {
  std::vector<Fixture> out;
  for (auto& f : render_test::fixtures()) {
    if (f.name == "verification") {
      continue; // exported with the footer off; its footer is checked below
    }
    Fixture p;
    p.name = f.name;
    p.udf = *udf_io::write::write_udf(f.document);
    p.exact_text = f.name == "landscape";
    if (f.name == "pictures") {
      p.images = 2;
      p.masks = 2;
    } else if (f.name == "barcode") {
      p.images = 1;
      p.codes = {"CODE-39:NRV2024-17"};
    }
    out.push_back(std::move(p));
  }
  out.push_back(numbered_letter());
  out.push_back(photos(false));
  out.push_back(photos(true));
  out.push_back(codes());
  return out;
}

// ---- checks ---------------------------------------------------------------

std::vector<std::string> words(std::string_view text) {
  std::vector<std::string> out;
  std::istringstream in{std::string(text)};
  for (std::string w; in >> w;) {
    // The placeholder of inline objects is not text of the page.
    for (std::size_t at; (at = w.find("\xC2\xB8")) != std::string::npos;) {
      w.erase(at, 2);
    }
    if (!w.empty()) {
      out.push_back(w);
    }
  }
  return out;
}

// Every word of `expected` is in `got` at least as often. Reading order is
// not compared: headers and footers are drawn after the body, and the
// lines of table cells side by side interleave.
::testing::AssertionResult words_present(std::string_view expected, std::string_view got) {
  std::map<std::string, int> count;
  for (const auto& w : words(got)) {
    ++count[w];
  }
  for (const auto& w : words(expected)) {
    if (--count[w] < 0) {
      return ::testing::AssertionFailure() << "\"" << w << "\" missing or too rare";
    }
  }
  return ::testing::AssertionSuccess();
}

std::string joined(const std::vector<std::string>& ws) {
  std::string out;
  for (const auto& w : ws) {
    out += (out.empty() ? "" : " ") + w;
  }
  return out;
}

struct ListedImage {
  std::string type; // "image" or "smask"
  uint32_t width = 0, height = 0;
  std::string enc;
  int object = 0;
};

std::vector<ListedImage> list_images(const std::string& pdf) {
  const auto r = run_command("pdfimages -list " + q(pdf));
  std::vector<ListedImage> out;
  std::istringstream in(r.output);
  std::string line;
  std::getline(in, line);
  std::getline(in, line);
  while (std::getline(in, line)) {
    std::istringstream f(line);
    int page = 0, num = 0;
    ListedImage im;
    std::string color, comp, bpc, interp;
    f >> page >> num >> im.type >> im.width >> im.height >> color >> comp >> bpc >> im.enc >>
        interp >> im.object;
    out.push_back(im);
  }
  return out;
}

// The pictures a layout shows, decoded as the export decodes them.
std::vector<snapshot::DecodedImage> sources(const layout::LayoutResult& r,
                                            const snapshot::fontset::FontSet& fonts) {
  std::vector<snapshot::DecodedImage> out;
  for (const auto& page : r.pages) {
    if (page.background) {
      if (const auto* d = std::get_if<layout::BackgroundData>(&page.background->source)) {
        if (auto pic = snapshot::decode_image_base64(d->data.view())) {
          out.push_back(std::move(*pic));
        }
      }
    }
    for (const auto& item : page.objects) {
      std::optional<snapshot::DecodedImage> pic;
      if (item.barcode) {
        if (auto png = snapshot::barcode_png_base64(*item.barcode, fonts)) {
          pic = snapshot::decode_image_base64(png->base64);
        }
      } else {
        pic = snapshot::decode_image_base64(item.image.view());
      }
      if (pic) {
        out.push_back(std::move(*pic));
      }
    }
  }
  return out;
}

// An extracted picture equals one of the sources: its colour (an image) or
// its alpha (a soft mask), pixel for pixel.
bool matches_a_source(const snapshot::DecodedImage& got, bool mask,
                      const std::vector<snapshot::DecodedImage>& all) {
  for (const auto& src : all) {
    if (src.width != got.width || src.height != got.height) {
      continue;
    }
    bool same = true;
    for (std::size_t i = 0; same && i < std::size_t{src.width} * src.height; ++i) {
      for (int c = 0; c < (mask ? 1 : 3); ++c) {
        same = same && got.rgba[i * 4 + c] == src.rgba[i * 4 + (mask ? 3 : c)];
      }
    }
    if (same) {
      return true;
    }
  }
  return false;
}

// Runs every check over one exported file; `layout` and `fonts` are what
// it was made from.
void check_file(const Fixture& f, const std::string& pdf, const layout::LayoutResult& layout,
                const snapshot::fontset::FontSet& fonts, std::string_view text,
                const TempDir& dir) {
  SCOPED_TRACE(f.name);
  // qpdf: structure, cross-reference table and every stream.
  const auto check = run_command("qpdf --check " + q(pdf) + " 2>&1");
  EXPECT_EQ(check.status, 0) << check.output;
  EXPECT_NE(check.output.find("No syntax or stream encoding errors found"), std::string::npos)
      << check.output;

  // pdffonts: every font a subset, embedded, under the document's family.
  const auto fonts_out = run_command("pdffonts " + q(pdf));
  std::istringstream rows(fonts_out.output);
  std::string line;
  std::getline(rows, line);
  std::getline(rows, line);
  std::size_t font_rows = 0;
  while (std::getline(rows, line)) {
    ++font_rows;
    EXPECT_NE(line.find("CID TrueType"), std::string::npos) << line;
    EXPECT_NE(line.find("Identity-H"), std::string::npos) << line;
    EXPECT_NE(line.find(" yes yes yes "), std::string::npos) << "emb sub uni: " << line;
    EXPECT_EQ(line[6], '+') << line;
  }
  EXPECT_GT(font_rows, 0u) << fonts_out.output;
  for (const auto& name : f.fonts) {
    EXPECT_NE(fonts_out.output.find(name), std::string::npos) << name << "\n" << fonts_out.output;
  }

  // pdftotext: the document's words, Turkish letters intact.
  const auto txt = run_command("pdftotext -enc UTF-8 " + q(pdf) + " -");
  EXPECT_EQ(txt.status, 0);
  EXPECT_TRUE(words_present(text, txt.output)) << txt.output.substr(0, 2000);
  if (f.exact_text) {
    EXPECT_EQ(joined(words(txt.output)), joined(words(text)));
  }
  if (!f.must_show.empty()) {
    EXPECT_NE(txt.output.find(f.must_show), std::string::npos);
  }

  // pdfimages: the expected pictures; lossless ones exactly the source.
  const auto listed = list_images(pdf);
  std::set<int> images, masks;
  for (const auto& im : listed) {
    (im.type == "smask" ? masks : images).insert(im.object);
  }
  EXPECT_EQ(images.size(), f.images);
  EXPECT_EQ(masks.size(), f.masks);
  if (!listed.empty()) {
    const std::string prefix = dir.file(f.name + "-img");
    ASSERT_EQ(run_command("pdfimages -png " + q(pdf) + " " + q(prefix)).status, 0);
    const auto all = sources(layout, fonts);
    for (std::size_t i = 0; i < listed.size(); ++i) {
      char num[32];
      std::snprintf(num, sizeof num, "-%03zu", i);
      const auto got = snapshot::decode_png_bytes(read_file(prefix + num + ".png"));
      ASSERT_TRUE(got) << i;
      if (listed[i].enc == "jpeg") {
        EXPECT_TRUE(f.compress_images);
        continue;
      }
      EXPECT_TRUE(matches_a_source(*got, listed[i].type == "smask", all))
          << i << " " << listed[i].type << " " << got->width << "x" << got->height;
    }
  }

  // pdftoppm at 96 dpi against our renderer at the same scale.
  const std::string ppm = dir.file(f.name + "-page");
  ASSERT_EQ(run_command("pdftoppm -r 96 -png " + q(pdf) + " " + q(ppm)).status, 0);
  snapshot::GlyphCache cache;
  const std::size_t n = layout.pages.size();
  for (std::size_t i = 0; i < n; ++i) {
    char num[32];
    std::snprintf(num, sizeof num, n >= 10 ? "-%02zu.png" : "-%zu.png", i + 1);
    const std::string page_png = ppm + num;
    const auto theirs = snapshot::decode_png_bytes(read_file(page_png));
    ASSERT_TRUE(theirs) << page_png;
    auto ours = snapshot::render_page_region(layout.pages[i], layout, fonts, kScale96, false, cache,
                                             0, snapshot::page_rows(layout, kScale96));
    clear_frame(ours);
    const PixelStats s = compare(*theirs, ours);
    ASSERT_TRUE(s.same_size) << theirs->width << "x" << theirs->height << " vs " << ours.width
                             << "x" << ours.height;
    EXPECT_LE(s.worst, kMaxBlockDifference) << "page " << i + 1;
    EXPECT_LE(s.loose_share, kMaxLooseShare) << "page " << i + 1;
    if (const char* keep = std::getenv("NR_PDF_PEER_KEEP")) {
      write_file(std::string(keep) + "/" + f.name + num, read_file(page_png));
      write_file(std::string(keep) + "/" + f.name + "-ours" + num, *ours.to_png());
      std::printf("%s page %zu: worst %.1f loose %.5f\n", f.name.c_str(), i + 1, s.worst,
                  s.loose_share);
    }
  }

  // zbarimg on a pdftoppm image of the first page. At 96 dpi a narrow bar
  // of 0.9 points is 1.2 pixels, which poppler's smoothing blurs beyond
  // reading; 150 dpi, the resolution pictures are kept at, reads.
  if (!f.codes.empty()) {
    const std::string codes_png = dir.file(f.name + "-codes");
    ASSERT_EQ(
        run_command("pdftoppm -r 150 -png -f 1 -l 1 -singlefile " + q(pdf) + " " + q(codes_png))
            .status,
        0);
    const auto z = run_command("zbarimg --quiet " + q(codes_png + ".png") + " 2>/dev/null");
    for (const auto& code : f.codes) {
      EXPECT_NE(z.output.find(code), std::string::npos) << z.output;
    }
  }
}

TEST(ExportPeer, EveryFixtureDocumentPassesTheIndependentTools) {
  if (!have_tools()) {
    GTEST_SKIP() << "qpdf, poppler-utils or zbar-tools missing";
  }
  TempDir dir;
  for (const Fixture& f : fixtures()) {
    const std::string pdf_path = dir.file(f.name + ".pdf");
    const auto pdf = udf_pdf::export_::export_udf_to_pdf(f.udf, f.compress_images);
    ASSERT_TRUE(pdf) << f.name << ": " << pdf.error().message;
    ASSERT_TRUE(write_file(pdf_path, *pdf));
    if (const char* keep = std::getenv("NR_PDF_PEER_KEEP")) {
      write_file(std::string(keep) + "/" + f.name + ".pdf", *pdf);
    }
    auto prepared = snapshot::prepare_document(f.udf);
    ASSERT_TRUE(prepared);
    check_file(f, pdf_path, prepared->layout, prepared->fonts, prepared->document.text, dir);
  }
}

// Fonts, pictures and page streams are made on several threads; the file
// is the one a single thread writes, whatever their number, for every
// fixture and for a long document with a picture and a barcode of its own
// on each page, so that every thread gets pages and pictures.
TEST(ExportPeer, ManyThreadsWriteTheBytesOfOne) {
  std::vector<Fixture> all = fixtures();
  pdf_test::ContentXml c;
  for (uint32_t i = 0; i < 60; ++i) {
    c.add(c.paragraph(c.run(std::string(kTurkish) + " Ek " + std::to_string(i + 1) + ".")));
    c.add(c.paragraph(c.object("image", attr("imageData", render_test::picture_base64(30, 20, i)) +
                                            attr("width", "300") + attr("height", "200"))));
    c.add(c.paragraph(c.object("barcode", attr("barcodeData", "NRV-" + std::to_string(i)))));
  }
  Fixture long_one;
  long_one.name = "long";
  long_one.udf = pdf_test::bytes_of(c.xml());
  long_one.compress_images = true;
  all.push_back(long_one);
  for (const Fixture& f : all) {
    SCOPED_TRACE(f.name);
    const auto one = udf_pdf::export_::export_udf_to_pdf(f.udf, f.compress_images, 1);
    ASSERT_TRUE(one) << one.error().message;
    for (const uint32_t threads : {2u, 3u, 8u, udf_pdf::kEveryCore}) {
      const auto many = udf_pdf::export_::export_udf_to_pdf(f.udf, f.compress_images, threads);
      ASSERT_TRUE(many) << many.error().message;
      EXPECT_TRUE(*many == *one) << threads << " threads";
    }
  }
  const auto pages = snapshot::prepare_document(long_one.udf);
  ASSERT_TRUE(pages);
  EXPECT_GE(pages->layout.pages.size(), 20u);
}

// fontTools reads each embedded font program: a TrueType font with as many
// glyph slots as its face, outlines only for the glyphs the /W array lists
// (and their components), at their own ids.
TEST(ExportPeer, EmbeddedProgramsKeepTheGlyphIdsOfTheirFace) {
  base::testing::TempDir dir;
  if (!base::testing::run_python(dir, "import fontTools\n")) {
    GTEST_SKIP() << "python3-fonttools missing";
  }
  const Fixture letter = numbered_letter();
  const auto pdf = udf_pdf::export_::export_udf_to_pdf(letter.udf, false);
  ASSERT_TRUE(pdf);
  const auto objects = pdf_test::read_objects(*pdf);
  ASSERT_TRUE(objects);
  const std::string script = R"PY(
import sys
from fontTools.ttLib import TTFont
f = TTFont(sys.argv[1])
ids = [int(x) for x in sys.argv[2].split(',')]
order = f.getGlyphOrder()
glyf = f['glyf']
drawn = [i for i, name in enumerate(order) if glyf[name].numberOfContours != 0]
print(len(order), all(i < len(order) for i in ids),
      all(glyf[order[i]].numberOfContours != 0 for i in ids if i in drawn), len(drawn))
)PY";
  std::size_t checked = 0;
  for (const auto& [id, o] : *objects) {
    if (o.dict.find("/Length1") == std::string::npos) {
      continue;
    }
    // The descendant font (id − 2) lists the glyph ids in its /W array.
    const std::string& cid = objects->at(id - 2).dict;
    std::string ids;
    std::istringstream w(cid.substr(cid.find("/W [") + 4));
    // Ids are the bare integers; widths stand in brackets; ">>" ends it.
    for (std::string tok; w >> tok && tok != ">>";) {
      if (tok.find_first_not_of("0123456789") == std::string::npos) {
        ids += (ids.empty() ? "" : ",") + tok;
      }
    }
    const auto program = pdf_test::inflate(o.data);
    ASSERT_TRUE(program);
    base::testing::write_file(dir.file("f.ttf"), *program);
    const auto out = base::testing::run_python(dir, script, "'" + dir.file("f.ttf") + "' " + ids);
    ASSERT_TRUE(out) << cid;
    std::istringstream r(*out);
    std::size_t slots = 0, drawn = 0;
    std::string in_range, kept;
    r >> slots >> in_range >> kept >> drawn;
    EXPECT_GT(slots, 200u) << "every glyph slot of the face stays";
    EXPECT_EQ(in_range, "True");
    EXPECT_EQ(kept, "True");
    // The used glyphs, glyph 0 and the components of accented letters.
    const auto used = static_cast<std::size_t>(std::count(ids.begin(), ids.end(), ',') + 1);
    EXPECT_LE(drawn, 2 * used + 1) << "only what is used";
    EXPECT_GT(drawn, 0u);
    ++checked;
  }
  EXPECT_EQ(checked, 4u);
}

// The verification footer (which export leaves off, as printing does) drawn
// through the same writer from a layout that has it: its sentence, rule
// and QR Code come out, and zbarimg reads the code.
TEST(ExportPeer, VerificationFooterLayoutsExportWithTheirQrCode) {
  if (!have_tools()) {
    GTEST_SKIP() << "qpdf, poppler-utils or zbar-tools missing";
  }
  for (const auto& rf : render_test::fixtures()) {
    if (rf.name != "verification") {
      continue;
    }
    auto r = render_test::lay_out(rf);
    ASSERT_FALSE(r.pages[0].overlays.empty());
    r.watermark.reset(); // the renderer's stamp has no counterpart in the file
    TempDir dir;
    const auto pdf =
        udf_pdf::export_::write_pdf(r, render_test::test_fonts(), rf.document.text, false);
    ASSERT_TRUE(pdf);
    const std::string path = dir.file("verification.pdf");
    write_file(path, *pdf);
    if (const char* keep = std::getenv("NR_PDF_PEER_KEEP")) {
      write_file(std::string(keep) + "/verification.pdf", *pdf);
    }
    Fixture f{"verification", {}, 0, 0, {std::string("QR-Code:") + kVerifyUrl}, "UYAP"};
    check_file(f, path, r, render_test::test_fonts(), rf.document.text, dir);
  }
}

} // namespace
