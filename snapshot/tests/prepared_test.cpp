// Prepared documents from UDF bytes, the families they collect, and whole
// page images through the system font folders.
#include <gtest/gtest.h>

#include "snapshot/image.h"
#include "snapshot/prepared.h"
#include "snapshot/render.h"
#include "snapshot/tests/render_fixtures.h"
#include "udf-io/write.h"

namespace {

// Takes a small document from the model through UDF bytes and a prepared layout to a decoded page
// image, and checks how preparing and rendering report failure. para() reads a run's start from
// the current end of doc.text and then appends the text and a newline, so paragraphs have to be
// made in document order. The last test needs no document: it renders empty pages of a hand-made
// layout, which leaves page indexes and image sizes to check.
udf_model::Paragraph para(udf_model::Document& doc, const std::string& text, std::string family) {
  udf_model::Paragraph p;
  udf_model::Run run;
  run.style.family = std::move(family);
  run.start = doc.text.size();
  run.length = text.size();
  p.inlines.push_back(run);
  doc.text += text + "\n";
  return p;
}

TEST(PrepareDocument, BytesThatAreNoUdfFile) {
  const std::string junk = "bu bir UDF dosyası değil";
  const auto r = snapshot::prepare_document(
      std::span(reinterpret_cast<const uint8_t*>(junk.data()), junk.size()));
  ASSERT_FALSE(r);
  // A search back from position 0 can match only at the very start, so this is a test for the
  // prefix.
  EXPECT_EQ(r.error().message.rfind("UDF parse: ", 0), 0u) << r.error().message;
  EXPECT_NE(r.error().message.find("("), std::string::npos);
}

TEST(PrepareDocument, FamiliesAreCollectedExactlyInFirstAppearanceOrder) {
  udf_model::Document doc = udf_model::Document::blank();
  doc.elements.clear();
  doc.text.clear();
  doc.elements.push_back(para(doc, "bir", "Arial"));
  udf_model::Table t;
  t.column_count = 1;
  udf_model::TableRow row;
  udf_model::TableCell cell;
  cell.elements.push_back(para(doc, "iki", "arial"));
  cell.elements.push_back(para(doc, "üç", "Arial"));
  row.cells.push_back(cell);
  t.rows.push_back(row);
  doc.elements.push_back(t);
  udf_model::OtherElement footer;
  footer.name = "footer";
  footer.children.push_back(para(doc, "dört", "Courier New"));
  doc.elements.push_back(footer);

  // The list already holds the footer's family, which must not be added again, while Arial and
  // arial differ in case and must both be kept.
  std::vector<std::string> families{"Courier New"};
  snapshot::collect_families(doc.elements, families);
  EXPECT_EQ(families, (std::vector<std::string>{"Courier New", "Arial", "arial"}));

  const auto bytes = udf_io::write::write_udf(doc);
  ASSERT_TRUE(bytes);
  const auto prepared = snapshot::prepare_document(*bytes);
  ASSERT_TRUE(prepared) << prepared.error().message;
  // Selecting a face ignores case although collecting does not: both spellings must lead to the
  // very same object, hence the comparison of addresses.
  EXPECT_EQ(&prepared->fonts.select("Arial", false, false),
            &prepared->fonts.select("arial", false, false));
  EXPECT_FALSE(prepared->layout.watermark.has_value()); // verification footer off
  EXPECT_FLOAT_EQ(prepared->layout.watermark_opacity, 0.02f);

  snapshot::GlyphCache cache;
  const auto png =
      snapshot::render_page_png(prepared->layout, prepared->fonts, 0, 0.5f, false, cache);
  ASSERT_TRUE(png);
  const auto img = snapshot::decode_image_bytes(*png);
  ASSERT_TRUE(img);
  EXPECT_EQ(img->width, snapshot::page_columns(prepared->layout, 0.5f));
  EXPECT_EQ(img->height, snapshot::page_rows(prepared->layout, 0.5f));
}

TEST(PageImages, MissingPageAndEncodings) {
  layout::LayoutResult r;
  r.pages.resize(3);
  r.page_width = 100;
  r.page_height = 141.5f;
  snapshot::GlyphCache cache;
  const auto& fonts = render_test::test_fonts();
  // Pages 0 to 2 exist, so 3 is the first index past the end and 5 lies further out.
  for (std::size_t index : {3u, 5u}) {
    const auto png = snapshot::render_page_png(r, fonts, index, 1, false, cache);
    ASSERT_FALSE(png);
    EXPECT_EQ(png.error().message, "sayfa yok: " + std::to_string(index));
    EXPECT_FALSE(snapshot::render_page_bmp(r, fonts, index, 1, false, cache));
  }
  const auto bmp = snapshot::render_page_bmp(r, fonts, 2, 2, false, cache);
  ASSERT_TRUE(bmp);
  // 54 bytes are the 14-byte BMP file header and a 40-byte info header; with fewer, the reads
  // below could run past the end.
  ASSERT_GE(bmp->size(), 54u);
  // BMP stores its numbers lowest byte first; the width is at offset 18 and the height at 22.
  const auto u32 = [&](std::size_t at) {
    return uint32_t((*bmp)[at]) | uint32_t((*bmp)[at + 1]) << 8 | uint32_t((*bmp)[at + 2]) << 16 |
           uint32_t((*bmp)[at + 3]) << 24;
  };
  EXPECT_EQ(u32(18), 200u);
  EXPECT_EQ(u32(22), 283u); // ceil(2 × 141.5)
}

} // namespace
