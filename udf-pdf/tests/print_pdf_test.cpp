// Print documents read back object by object: one sheet per valid entry of
// the sheet list with its progress position, each distinct page stored once
// as a form cut to the page's rectangle and placed on the sheet from the
// top, and grey jobs that hold no colour, in their drawing or pictures.
#include <gtest/gtest.h>

#include <map>

#include "base/base64.h"
#include "snapshot/canvas.h"
#include "snapshot/tests/render_fixtures.h"
#include "udf-pdf/page_content.h"
#include "udf-pdf/print_pdf.h"
#include "udf-pdf/tests/pdf_test_util.h"

namespace {

using pdf_test::Object;

const snapshot::fontset::FontSet& fonts() {
  return render_test::test_fonts();
}

std::string text_of(const std::vector<uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// The objects whose dictionary holds `what`, by number.
std::map<int, const Object*> objects_with(const std::map<int, Object>& objects,
                                          std::string_view what) {
  std::map<int, const Object*> out;
  for (const auto& [id, o] : objects) {
    if (o.dict.find(what) != std::string::npos) {
      out.emplace(id, &o);
    }
  }
  return out;
}

// The number after "/Key " in a dictionary.
int ref_after(const std::string& dict, std::string_view key) {
  const std::size_t at = dict.find(key);
  return at == std::string::npos ? -1 : std::stoi(dict.substr(at + key.size() + 1));
}

TEST(PrintPdf, EachPageOnceAsAFormPlacedOnItsSheets) {
  auto r = pdf_test::one_page(400, 600);
  r.pages.push_back({});
  r.pages[0].runs.push_back(pdf_test::run_of("Times New Roman", {36, 37}));
  r.pages[1].fills.push_back({10, 20, 30, 40, {0x336699}});
  // Page 2, page 1, page 2 again and a page the document does not have.
  const std::vector<uint32_t> sheets = {1, 0, 1, 7};
  // A 400 × 600 page at half its size on a 300 × 500 sheet, 60 points from
  // its left edge and 50 from its top.
  const udf_pdf::SheetSetup setup{300, 500, {60, 50, 200, 300}};
  std::vector<std::size_t> positions;
  const auto pdf = udf_pdf::write_print_pdf(r, fonts(), "AB", sheets, setup,
                                            [&](std::size_t p) { positions.push_back(p); });
  ASSERT_TRUE(pdf) << pdf.error().message;
  EXPECT_EQ(positions, (std::vector<std::size_t>{1, 2, 3}));

  const auto objects = pdf_test::read_objects(*pdf);
  ASSERT_TRUE(objects);
  EXPECT_NE(objects->at(2).dict.find("/Count 3"), std::string::npos);
  const auto forms = objects_with(*objects, "/Subtype /Form");
  ASSERT_EQ(forms.size(), 2u);
  const auto sheet_pages = objects_with(*objects, "/Type /Page ");
  ASSERT_EQ(sheet_pages.size(), 3u);
  std::vector<int> drawn;
  for (const auto& [id, page] : sheet_pages) {
    EXPECT_NE(page->dict.find("/MediaBox [0 0 300 500]"), std::string::npos);
    const int form = ref_after(page->dict, "/Pg");
    ASSERT_TRUE(forms.contains(form)) << page->dict;
    drawn.push_back(form);
    // y of the page's lower edge on the sheet: 500 − 50 − 300.
    EXPECT_EQ(text_of(objects->at(ref_after(page->dict, "/Contents")).data),
              "q\n0.5 0 0 0.5 60 150 cm\n/Pg Do\nQ\n");
  }
  EXPECT_EQ(drawn[0], drawn[2]);
  EXPECT_NE(drawn[0], drawn[1]);
  // The forms are the export's page content, cut to the page.
  const Object& second_page = *forms.at(drawn[0]);
  EXPECT_NE(second_page.dict.find("/BBox [0 0 400 600]"), std::string::npos);
  EXPECT_EQ(pdf_test::inflate_text(second_page.data),
            "0.2 0.4 0.6 rg\n10 540 30 40 re\nf\nBT\nET\n");
  EXPECT_NE(pdf_test::inflate_text(forms.at(drawn[1])->data).find("/F0 12 Tf"), std::string::npos);
  // Both forms and nothing else name the fonts and pictures.
  const int resources = ref_after(second_page.dict, "/Resources");
  EXPECT_EQ(ref_after(forms.at(drawn[1])->dict, "/Resources"), resources);
  EXPECT_NE(objects->at(resources).dict.find("/Font << /F0 3 0 R >>"), std::string::npos);

  const auto none =
      udf_pdf::write_print_pdf(r, fonts(), "AB", std::vector<uint32_t>{9}, setup, nullptr);
  ASSERT_TRUE(none);
  EXPECT_NE(pdf_test::read_objects(*none)->at(2).dict.find("/Count 0"), std::string::npos);
}

// Red, blue and a half-transparent green in a grey job: the drawing uses
// DeviceGray operators only, with each colour's grey by the print formula,
// and the picture is stored as those greys, its alpha unchanged.
TEST(PrintPdf, GreyJobsHoldNoColour) {
  auto r = pdf_test::one_page(200, 200);
  auto& p = r.pages[0];
  p.fills.push_back({0, 0, 10, 10, {0xFF0000}});
  p.rules.push_back({0, 50, 100, 50, 1, {0x0000FF}});
  auto run = pdf_test::run_of("Arial", {36});
  run.color = {0x00FF00};
  p.runs.push_back(run);
  const std::vector<uint8_t> rgba = {255, 0, 0, 255, 0, 0, 255, 255, 0, 255, 0, 128};
  layout::PlacedObject picture;
  picture.image = udf_model::SharedText(base::base64_encode(*snapshot::encode_png(rgba, 3, 1, 4)));
  picture.w = 30;
  picture.h = 10;
  p.objects.push_back(picture);

  const udf_pdf::SheetSetup grey{200, 200, {0, 0, 200, 200}, udf_pdf::export_::Colours::grey};
  const auto pdf =
      udf_pdf::write_print_pdf(r, fonts(), "A", std::vector<uint32_t>{0}, grey, nullptr);
  ASSERT_TRUE(pdf);
  const auto objects = pdf_test::read_objects(*pdf);
  ASSERT_TRUE(objects);
  const auto forms = objects_with(*objects, "/Subtype /Form");
  ASSERT_EQ(forms.size(), 1u);
  const std::string content = pdf_test::inflate_text(forms.begin()->second->data);
  const auto level = [](uint8_t v) {
    std::string s;
    udf_pdf::append_real(s, static_cast<float>(v) / 255.0f);
    return s;
  };
  EXPECT_NE(content.find(level(76) + " g\n0 190 10 10 re\nf\n"), std::string::npos) << content;
  EXPECT_NE(content.find(level(29) + " G\n"), std::string::npos) << content;
  EXPECT_NE(content.find(level(149) + " g\n/F0 12 Tf"), std::string::npos) << content;
  EXPECT_EQ(content.find("rg\n"), std::string::npos);
  EXPECT_EQ(content.find("RG\n"), std::string::npos);

  const auto images = objects_with(*objects, "/Subtype /Image");
  ASSERT_EQ(images.size(), 2u); // the picture and its soft mask
  const Object& colour = *images.begin()->second;
  const Object& mask = *std::next(images.begin())->second;
  EXPECT_NE(colour.dict.find("/ColorSpace /DeviceGray"), std::string::npos);
  EXPECT_EQ(colour.dict.find("DeviceRGB"), std::string::npos);
  ASSERT_EQ(colour.dict.find("/DecodeParms"), std::string::npos);
  EXPECT_EQ(pdf_test::inflate(colour.data), (std::vector<uint8_t>{76, 29, 149}));
  EXPECT_EQ(pdf_test::inflate(mask.data), (std::vector<uint8_t>{255, 255, 128}));

  // The same page in colour keeps its RGB.
  const udf_pdf::SheetSetup colour_setup{200, 200, {0, 0, 200, 200}};
  const auto in_colour =
      udf_pdf::write_print_pdf(r, fonts(), "A", std::vector<uint32_t>{0}, colour_setup, nullptr);
  ASSERT_TRUE(in_colour);
  EXPECT_NE(text_of(*in_colour).find("/DeviceRGB"), std::string::npos);
}

} // namespace
