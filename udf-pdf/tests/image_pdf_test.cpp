// PDFs of page pictures: a picture shown on several pages is stored once,
// each page's rectangle is drawn from the top-left corner, grey pictures are
// DeviceGray, and what cannot be stored is refused without a page.
#include <gtest/gtest.h>

#include "udf-pdf/image_pdf.h"
#include "udf-pdf/tests/pdf_test_util.h"

namespace {

TEST(ImagePdf, SharesPicturesAndPlacesThemFromTheTop) {
  udf_pdf::ImagePdf pdf;
  const std::vector<uint8_t> rgb(4 * 2 * 3, 200);
  const std::vector<uint8_t> grey(3 * 3, 50);
  const auto a = pdf.add_image(4, 2, 3, rgb);
  const auto b = pdf.add_image(3, 3, 1, grey);
  ASSERT_TRUE(a && b);
  EXPECT_TRUE(pdf.add_page(200, 100, *a, {10, 20, 40, 30}));
  EXPECT_TRUE(pdf.add_page(200, 100, *b, {0, 0, 200, 100}));
  EXPECT_TRUE(pdf.add_page(100, 200, *a, {-5, -5, 110, 210}));
  EXPECT_EQ(pdf.page_count(), 3u);
  const std::vector<uint8_t> file = pdf.finish();
  EXPECT_EQ(pdf.page_count(), 0u);

  const auto objects = pdf_test::read_objects(file);
  ASSERT_TRUE(objects);
  // Catalog, page tree, two pictures, three pages with their contents.
  ASSERT_EQ(objects->size(), 10u);
  EXPECT_NE(objects->at(2).dict.find("/Count 3"), std::string::npos);
  EXPECT_NE(objects->at(3).dict.find("/ColorSpace /DeviceRGB"), std::string::npos);
  EXPECT_NE(objects->at(4).dict.find("/ColorSpace /DeviceGray"), std::string::npos);
  // zlib takes the streams (header check bits of the print level included);
  // the grey picture holds its nine samples as they are.
  EXPECT_EQ(pdf_test::inflate(objects->at(4).data), grey);
  EXPECT_EQ(objects->at(4).dict.find("/DecodeParms"), std::string::npos);
  EXPECT_EQ(objects->at(4).data.at(1), 0x9C);
  EXPECT_NE(objects->at(5).dict.find("/MediaBox [0 0 200 100]"), std::string::npos);
  EXPECT_NE(objects->at(5).dict.find("/XObject << /P0 3 0 R >>"), std::string::npos);
  EXPECT_NE(objects->at(9).dict.find("/XObject << /P0 3 0 R >>"), std::string::npos);
  // y of the rectangle's lower edge: 100 − 20 − 30.
  EXPECT_EQ(std::string(objects->at(6).data.begin(), objects->at(6).data.end()),
            "q\n40 0 0 30 10 50 cm\n/P0 Do\nQ\n");
  EXPECT_EQ(std::string(objects->at(10).data.begin(), objects->at(10).data.end()),
            "q\n110 0 0 210 -5 -5 cm\n/P0 Do\nQ\n");
}

TEST(ImagePdf, RefusesWhatItCannotStore) {
  udf_pdf::ImagePdf pdf;
  const std::vector<uint8_t> short_samples(5, 0);
  EXPECT_FALSE(pdf.add_image(2, 2, 3, short_samples));
  EXPECT_FALSE(pdf.add_image(1, 1, 2, short_samples));
  EXPECT_FALSE(pdf.add_image(0, 1, 1, short_samples));
  EXPECT_FALSE(pdf.add_page(100, 100, 0, {0, 0, 100, 100}));
  EXPECT_EQ(pdf.page_count(), 0u);
}

} // namespace
