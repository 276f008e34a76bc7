// The renderer's test documents, built through the document model so that
// every offset matches, and laid out with the font set the renderer uses.
#include "snapshot/tests/render_fixtures.h"

#include "base/base64.h"
#include "base/utf.h"
#include "layout/document.h"
#include "snapshot/canvas.h"
#include "snapshot/image.h"
#include "snapshot/tests/test_files.h"
#include "snapshot/tests/test_png.h"

namespace render_test {
namespace {

using udf_model::Document;
using udf_model::Element;

// Builds documents in memory and lays them out with one shared font set, so that tests need no UDF
// files. Each fixture function drives a Builder, which appends text to the document while it makes
// the paragraph pointing at that text; add() then places the paragraph, or a table or region
// holding it, in the element list. Offsets follow the order of the paragraph() and object() calls,
// not of add(), so content has to be created in reading order. fixtures() gathers the results and
// lay_out() turns one into pages.
class Builder {
public:
  Document doc = empty();

  static Document empty() {
    Document d = Document::blank();
    d.elements.clear();
    d.text.clear();
    return d;
  }

  udf_model::Paragraph paragraph(const std::string& text, udf_model::CharStyle style = {},
                                 udf_model::ParagraphStyle pstyle = {}) {
    udf_model::Paragraph p;
    p.style = pstyle;
    // Run lengths count decoded characters, not UTF-8 bytes: "hüküm" has 5 characters in 7 bytes.
    const std::size_t n = base::decode_utf8_lossy(text).size();
    // Empty text gives a paragraph without a run, but its newline is still appended below and
    // counted.
    if (n > 0) {
      udf_model::Run run;
      run.style = std::move(style);
      // The start has to be taken before append() moves chars_ past the text.
      run.start = chars_;
      run.length = n;
      p.inlines.push_back(run);
    }
    append(text);
    append("\n");
    return p;
  }

  // A paragraph of one object inline (picture or barcode) after a word.
  udf_model::Paragraph object(std::string name,
                              std::vector<std::pair<std::string, std::string>> attrs) {
    udf_model::Paragraph p;
    udf_model::Run run;
    run.start = chars_;
    // The six characters of "Resim ", the space included; this has to change with the word
    // appended below.
    run.length = 6;
    p.inlines.push_back(run);
    append("Resim ");
    udf_model::OtherInline o;
    o.name = std::move(name);
    // By now chars_ has moved past the word, so the object begins right after the run.
    o.start = chars_;
    // The placeholder is one character, though it takes two bytes in UTF-8.
    o.length = 1;
    for (auto& [k, v] : attrs) {
      o.attrs[k] = v;
    }
    p.inlines.push_back(o);
    append("\xC2\xB8"); // U+00B8, the media placeholder
    append("\n");
    return p;
  }

  void add(Element e) { doc.elements.push_back(std::move(e)); }

private:
  // The one place that adds text: doc.text grows in bytes and chars_ in characters, and text added
  // any other way would shift the offsets of everything after it.
  void append(const std::string& s) {
    doc.text += s;
    chars_ += base::decode_utf8_lossy(s).size();
  }
  std::size_t chars_ = 0;
};

udf_model::OtherElement region(std::string name, std::vector<Element> children) {
  udf_model::OtherElement e;
  e.name = std::move(name);
  e.children = std::move(children);
  return e;
}

const char* const kWords[] = {"dava",  "mahkeme",    "KARAR",   "tarafından", "verilen",
                              "hüküm", "ışığında",   "gereği",  "düşünüldü",  "Şirket",
                              "ÖDEME", "İzmir",      "ÇAĞRI",   "ğüşıöç",     "jpqy",
                              "Âlâ",   "(parantez)", "[köşeli]"};

std::string words(std::size_t n, std::size_t seed) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) {
    out += (i ? " " : "");
    // There are 18 words and the step of 7 shares no factor with 18, so any 18 words in a row are
    // all different. words(4, 1) takes entries 3, 10, 17 and 6. Seeds that differ by 6 give the
    // same sequence, since 6 * 3 is 18.
    out += kWords[(i * 7 + seed * 3) % (sizeof kWords / sizeof kWords[0])];
  }
  return out;
}

layout::LayoutOptions plain() {
  layout::LayoutOptions o;
  o.verification_footer = false;
  return o;
}

udf_model::CharStyle style(std::string family, float size, bool bold = false, bool italic = false,
                           uint32_t colour = 0, uint32_t highlight = 0xFFFFFF) {
  udf_model::CharStyle cs;
  cs.family = std::move(family);
  cs.size = size;
  cs.bold = bold;
  cs.italic = italic;
  cs.foreground = udf_model::Color{colour};
  cs.background = udf_model::Color{highlight};
  return cs;
}

Fixture letter() {
  Builder b;
  b.add(region("header", {b.paragraph("T.C. İSTANBUL " + words(4, 1), style("Arial", 14, true))}));
  // The remainders of i mix the styles without randomness. Sizes run through 9, 11.5, 14, 16.5 and
  // 19; bold falls on i = 1, 5, 9, 13 and italic on 2, 6, 10, so the two never meet. Paragraph 6
  // is italic on yellow, and paragraph 8 is struck through and coloured.
  for (int i = 0; i < 14; ++i) {
    auto cs =
        style(i % 3 ? "Times New Roman" : "Arial", 9.0f + static_cast<float>(i % 5) * 2.5f,
              i % 4 == 1, i % 4 == 2, i % 5 == 3 ? 0x2040A0 : 0, i == 6 ? 0xFFFF00 : 0xFFFFFF);
    cs.underline = i == 4;
    cs.strikethrough = i == 8;
    b.add(
        b.paragraph(words(30 + static_cast<std::size_t>(i) * 3, static_cast<std::size_t>(i)), cs));
  }
  // Tall accents, in a face whose marks reach above one em.
  for (int i = 0; i < 3; ++i) {
    b.add(b.paragraph("ẲẪỄ Ẳ ẪẲ ỄẪ " + words(6, 30 + static_cast<std::size_t>(i)),
                      style("DejaVu Sans", 17.0f + static_cast<float>(i) * 3.3f, i == 1)));
  }
  b.add(region("footer", {b.paragraph("Sayfa altı " + words(3, 2), style("Times New Roman", 8))}));
  return {"letter", std::move(b.doc), plain()};
}

Fixture table() {
  Builder b;
  b.add(b.paragraph("Tablo: " + words(6, 3)));
  udf_model::Table t;
  t.column_count = 3;
  t.attrs["border"] = "borderCell";
  // Cells are filled row by row, left to right, so that their text lies in the document in reading
  // order; each holds 2 to 6 words.
  for (int r = 0; r < 70; ++r) {
    udf_model::TableRow row;
    for (int c = 0; c < 3; ++c) {
      udf_model::TableCell cell;
      cell.elements.push_back(b.paragraph(
          words(2 + static_cast<std::size_t>((r + c) % 5), static_cast<std::size_t>(r * 3 + c))));
      row.cells.push_back(std::move(cell));
    }
    t.rows.push_back(std::move(row));
  }
  b.add(std::move(t));
  b.add(b.paragraph(words(12, 5)));
  return {"table", std::move(b.doc), plain()};
}

Fixture lists() {
  Builder b;
  for (int i = 0; i < 24; ++i) {
    udf_model::ParagraphStyle ps;
    auto p =
        b.paragraph(words(8 + static_cast<std::size_t>(i % 4) * 6, static_cast<std::size_t>(i)));
    if (i % 3 == 0) {
      p.attrs["Bulleted"] = "true";
    } else {
      p.attrs["Numbered"] = "true";
      p.attrs["NumberType"] = i % 2 ? "NUMBER_TRE" : "CHAR_SMALL_PARANTHESE";
      // Multiples of 3 went to the bullets, so the level here is 2 or 3: i = 1 gives level 2 with
      // NUMBER_TRE, i = 2 gives level 3 with CHAR_SMALL_PARANTHESE.
      p.attrs["ListLevel"] = std::to_string(1 + i % 3);
    }
    b.add(std::move(p));
  }
  return {"lists", std::move(b.doc), plain()};
}

Fixture pictures() {
  Builder b;
  b.add(b.paragraph(words(20, 7)));
  // Both real pictures are enlarged in proportion: 40 by 30 pixels to 160 by 120 here, and 9 by 60
  // to 30 by 200 below.
  b.add(b.object("image",
                 {{"imageData", picture_base64(40, 30, 1)}, {"width", "160"}, {"height", "120"}}));
  b.add(b.paragraph(words(10, 8)));
  b.add(b.object("image",
                 {{"imageData", picture_base64(9, 60, 2)}, {"width", "30"}, {"height", "200"}}));
  b.add(b.object("image",
                 {{"imageData", "bm90IGEgcGljdHVyZQ=="}, {"width", "50"}, {"height", "50"}}));
  b.add(b.paragraph(words(14, 9)));
  return {"pictures", std::move(b.doc), plain()};
}

Fixture barcode() {
  Builder b;
  b.add(b.paragraph(words(10, 10)));
  b.add(b.object("barcode", {{"barcodeData", "NRV2024-17"}}));
  b.add(b.object("barcode", {{"barcodeData", "YILDIZ*YOK"}})); // not encodable
  b.add(b.paragraph(words(10, 11)));
  return {"barcode", std::move(b.doc), plain()};
}

Fixture verification() {
  Builder b;
  for (int i = 0; i < 6; ++i) {
    b.add(b.paragraph(words(25, static_cast<std::size_t>(i + 12))));
  }
  b.doc.raw_extras.push_back(udf_model::SharedText("<webID id=\"a1b2c3d4\"/>"));
  // The barcode reader's test looks for Xy12Ab34 at the end of the QR Code's address, so the code
  // has to change in both places.
  const std::string props = "<properties><entry key=\"uyapdogrulamakodu\">Xy12Ab34</entry>"
                            "<entry key=\"uyapsicil\">123456</entry></properties>";
  b.doc.extra_parts.push_back(udf_model::ExtraPart{
      "documentproperties.xml", udf_model::SharedBytes(std::string_view(props))});
  layout::LayoutOptions o;
  o.verification_footer = true;
  o.watermark_opacity = 0.3f; // strong enough to show in tests
  return {"verification", std::move(b.doc), o};
}

Fixture landscape() {
  Builder b;
  b.doc.page.orientation = 0;
  for (int i = 0; i < 8; ++i) {
    b.add(b.paragraph(words(40, static_cast<std::size_t>(i + 20)), style("Arial", 11)));
  }
  return {"landscape", std::move(b.doc), plain()};
}

} // namespace

const snapshot::fontset::FontSet& test_fonts() {
  // Built on the first call and kept until the program ends, so callers may hold on to the
  // reference.
  static const snapshot::fontset::FontSet set = [] {
    using snapshot::testing::kLiberation;
    using snapshot::testing::read_all;
    std::vector<snapshot::fontset::FontBytesEntry> entries;
    // Four families in four styles give 16 entries; Courier New and Consolas are read from the
    // same Liberation Mono files.
    const struct {
      const char* family;
      const char* stem;
    } families[] = {{"Times New Roman", "LiberationSerif"},
                    {"Arial", "LiberationSans"},
                    {"Courier New", "LiberationMono"},
                    {"Consolas", "LiberationMono"}};
    const struct {
      bool bold, italic;
      const char* suffix;
    } styles[] = {{false, false, "-Regular.ttf"},
                  {true, false, "-Bold.ttf"},
                  {false, true, "-Italic.ttf"},
                  {true, true, "-BoldItalic.ttf"}};
    for (const auto& f : families) {
      for (const auto& s : styles) {
        entries.push_back({f.family, s.bold, s.italic, read_all(kLiberation + f.stem + s.suffix)});
      }
    }
    // Its stacked Vietnamese accents reach above one em.
    const std::string dejavu = "/usr/share/fonts/truetype/dejavu/DejaVuSans";
    entries.push_back({"DejaVu Sans", false, false, read_all(dejavu + ".ttf")});
    entries.push_back({"DejaVu Sans", true, false, read_all(dejavu + "-Bold.ttf")});
    return snapshot::fontset::FontSet::from_bytes(std::move(entries));
  }();
  return set;
}

// Builds new documents on every call. The names matter to callers: they name the reference images
// and pick out the pages with codes.
std::vector<Fixture> fixtures() {
  std::vector<Fixture> out;
  out.push_back(letter());
  out.push_back(table());
  out.push_back(lists());
  out.push_back(pictures());
  out.push_back(barcode());
  out.push_back(verification());
  out.push_back(landscape());
  return out;
}

layout::LayoutResult lay_out(const Fixture& fixture) {
  auto& fonts = const_cast<snapshot::fontset::FontSet&>(test_fonts());
  return layout::layout_document_with(fixture.document, fonts, fixture.options);
}

std::string picture_base64(uint32_t width, uint32_t height, uint32_t seed) {
  std::vector<std::vector<uint8_t>> rows;
  for (uint32_t y = 0; y < height; ++y) {
    std::vector<uint8_t> row;
    for (uint32_t x = 0; x < width; ++x) {
      // The cast wraps around once the seed pushes red past 255: with width 40 and seed 1, column
      // 33 gives 250 and column 34 gives 256, stored as 0. Green does not depend on the seed.
      row.push_back(static_cast<uint8_t>(x * 255 / width + seed * 40));
      row.push_back(static_cast<uint8_t>(y * 255 / height));
      row.push_back(static_cast<uint8_t>(128 + seed * 17));
      // The ten pixels nearest the top left corner are fully transparent in a picture at least 4
      // by 4; beyond them the right part is half see-through and the rest opaque, so blending is
      // exercised too.
      row.push_back(x + y < 4 ? 0 : (x > width / 2 ? 160 : 255));
    }
    rows.push_back(std::move(row));
  }
  // 8 bits a channel and PNG colour type 6, which is RGBA, hence the four bytes pushed for each
  // pixel.
  return base::base64_encode(snapshot::testing::make_png(width, height, 8, 6, rows));
}

} // namespace render_test
