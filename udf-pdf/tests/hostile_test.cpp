// Hostile documents: sizes, counts and offsets a document sets, at NaN,
// infinity, huge, negative and zero values, must reach the file only as
// bounded, finite numbers; oversized pictures are refused before anything
// is allocated for them; made-up families cannot multiply the fonts. Every
// file is read back token by token, and qpdf checks it when present.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "base/base64.h"
#include "base/testing/peer.h"
#include "snapshot/image.h"
#include "snapshot/render.h"
#include "snapshot/tests/render_fixtures.h"
#include "snapshot/tests/test_png.h"
#include "udf-pdf/export.h"
#include "udf-pdf/tests/pdf_test_util.h"

namespace {

using pdf_test::ContentXml;

std::string attr(std::string_view name, std::string_view value) {
  return " " + std::string(name) + "=\"" + std::string(value) + "\"";
}

std::string render_test_picture() {
  return render_test::picture_base64(20, 20, 1);
}

// The number tokens of PDF text, strings and names skipped. Each must be a
// plain decimal (no exponent, NaN or infinity) no larger than the writer's
// bound; `bad` gets the first that is not.
bool numbers_are_sound(std::string_view s, std::string& bad) {
  std::size_t i = 0;
  while (i < s.size()) {
    const char c = s[i];
    if (c == '(') { // literal string, with escapes and nested parentheses
      int depth = 0;
      for (; i < s.size(); ++i) {
        if (s[i] == '\\') {
          ++i;
        } else if (s[i] == '(') {
          ++depth;
        } else if (s[i] == ')' && --depth == 0) {
          break;
        }
      }
      ++i;
    } else if (c == '<' && i + 1 < s.size() && s[i + 1] != '<') {
      i = s.find('>', i) + 1;
    } else if (c == '/') {
      ++i;
      while (i < s.size() &&
             std::string_view(" \n\r\t/[]<>()").find(s[i]) == std::string_view::npos) {
        ++i;
      }
    } else if (std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '+' ||
               std::isalpha(static_cast<unsigned char>(c))) {
      std::size_t j = i;
      while (j < s.size() &&
             std::string_view(" \n\r\t/[]<>()").find(s[j]) == std::string_view::npos) {
        ++j;
      }
      const std::string tok(s.substr(i, j - i));
      i = j;
      const bool numeric_start = std::isdigit(static_cast<unsigned char>(tok[0])) ||
                                 tok[0] == '-' || tok[0] == '.' || tok[0] == '+';
      std::string lower = tok;
      for (auto& ch : lower) {
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      }
      if (lower == "nan" || lower == "inf" || lower == "infinity") {
        bad = tok;
        return false;
      }
      if (!numeric_start) {
        continue; // an operator or keyword
      }
      if (tok.find_first_not_of("-.0123456789") != std::string::npos ||
          std::fabs(std::strtod(tok.c_str(), nullptr)) > 2147483647.0) {
        bad = tok;
        return false;
      }
    } else {
      ++i;
    }
  }
  return true;
}

TEST(Hostile, TheNumberCheckCatchesWhatMustNotBeWritten) {
  std::string bad;
  EXPECT_TRUE(numbers_are_sound("0.2 0.4 -0.6 rg\n[(1e5 nan) -250 <00FF>] TJ\n/F1e5 12 Tf", bad));
  for (const char* text : {"1 0 0 1 nan 5 Tm", "1e+20 w", "3 inf m", "5E-3 w", "3000000000 0 m"}) {
    EXPECT_FALSE(numbers_are_sound(text, bad)) << text;
  }
}

// Exports the document and checks every object and every stream that is
// text (page contents, ToUnicode maps).
void expect_sound_file(const std::string& xml, const std::string& what) {
  SCOPED_TRACE(what);
  const auto pdf = udf_pdf::export_::export_udf_to_pdf(pdf_test::bytes_of(xml), true);
  ASSERT_TRUE(pdf) << pdf.error().message;
  const auto objects = pdf_test::read_objects(*pdf);
  ASSERT_TRUE(objects);
  std::string bad;
  for (const auto& [id, o] : *objects) {
    EXPECT_TRUE(numbers_are_sound(o.dict, bad))
        << id << ": " << bad << " in " << o.dict.substr(0, 300);
    const bool text_stream = o.is_stream && o.dict.find("/Subtype") == std::string::npos &&
                             o.dict.find("/Length1") == std::string::npos;
    if (text_stream) {
      const std::string content = pdf_test::inflate_text(o.data);
      EXPECT_TRUE(numbers_are_sound(content, bad)) << id << ": " << bad;
    }
  }
  base::testing::TempDir dir;
  if (base::testing::run_command("command -v qpdf >/dev/null").status == 0) {
    base::testing::write_file(dir.file("h.pdf"), *pdf);
    const auto check = base::testing::run_command("qpdf --check '" + dir.file("h.pdf") + "' 2>&1");
    EXPECT_EQ(check.status, 0) << check.output;
  }
}

TEST(Hostile, ValuesFromTheDocumentReachTheFileBoundedAndFinite) {
  const char* values[] = {"NaN",     "inf",   "-inf", "1e39", "3.4e38",
                          "-3.4e38", "1e-45", "-1",   "0",    "99999999999"};
  for (const char* v : values) {
    ContentXml c;
    c.add(c.paragraph(c.run("Boyut " + std::string(v), attr("size", v)),
                      attr("LeftIndent", v) + attr("FirstLineIndent", v) + attr("SpaceAbove", v) +
                          attr("LineSpacing", v)));
    c.add(c.paragraph(c.object("image", attr("imageData", render_test_picture()) +
                                            attr("width", v) + attr("height", v))));
    c.add(c.paragraph(c.object("barcode", attr("barcodeData", "NRV-1")), attr("RightIndent", v)));
    c.add("<table" + attr("columnCount", "2") + attr("border", "borderCell") + "><row><cell" +
          attr("borderWidth", v) + ">" + c.paragraph(c.run("hücre")) + "</cell><cell>" +
          c.paragraph(c.run("iki")) + "</cell></row></table>");
    c.add("<footer" + attr("pageNumber-spec", "BSP32_2088") + attr("pageNumber-fontSize", v) + ">" +
          c.paragraph(c.run("alt", attr("size", v))) + "</footer>");
    std::string xml =
        c.xml(attr("leftMargin", v) + attr("rightMargin", v) + attr("topMargin", v) +
              attr("bottomMargin", v) + attr("headerFOffset", v) + attr("footerFOffset", v));
    const std::string bg = "<bgImage" + attr("bgImageData", render_test_picture()) +
                           attr("bgImageLeftMargin", v) + attr("bgImageRightMargin", v) +
                           attr("bgImageUpMargin", v) + attr("bgImageBottomMargin", v) + "/>";
    xml.insert(xml.find("</properties>"), bg);
    expect_sound_file(xml, v);
  }
}

// A PNG header claiming 100000 × 100000 pixels (40 GB of RGBA) and a tiny
// body: refused by the decoder's pixel cap, so the picture is left out at
// once instead of being allocated.
TEST(Hostile, PicturesBeyondThePixelCapAreLeftOutUnallocated) {
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  std::vector<uint8_t> ihdr;
  snapshot::testing::put_u32(ihdr, 100000);
  snapshot::testing::put_u32(ihdr, 100000);
  ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
  snapshot::testing::put_chunk(png, "IHDR", ihdr);
  snapshot::testing::put_chunk(png, "IDAT", {0x78, 0x01, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01});
  snapshot::testing::put_chunk(png, "IEND", {});
  ContentXml c;
  c.add(c.paragraph(c.object("image", attr("imageData", base::base64_encode(png)) +
                                          attr("width", "100") + attr("height", "100"))));
  const auto start = std::chrono::steady_clock::now();
  const auto pdf = udf_pdf::export_::export_udf_to_pdf(pdf_test::bytes_of(c.xml()), true);
  ASSERT_TRUE(pdf);
  EXPECT_EQ(std::string(pdf->begin(), pdf->end()).find("/Subtype /Image"), std::string::npos);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

// A page shows its distinct pictures while their decoded pixels fit the
// renderer's budget for it, in the file as in print: two 64-Mpixel pictures
// fill a page, so a small one after them is left out there, refused from its
// header, while on a page of its own it is drawn. pdfimages lists what each
// page shows.
TEST(Hostile, PicturesPastThePageBudgetAreLeftOutAsInPrint) {
  const auto object = [](std::string base64) {
    layout::PlacedObject o;
    o.image = udf_model::SharedText(std::move(base64));
    o.w = o.h = 10;
    return o;
  };
  // Only the header of an 8192 x 8192 picture counts for the budget.
  const auto huge = [](uint8_t tag) {
    return base::base64_encode(snapshot::testing::make_png(8192, 8192, 1, 0, {{tag}}));
  };
  auto r = pdf_test::one_page();
  r.pages.resize(2);
  r.pages[0].objects = {object(huge(1)), object(huge(2)), object(render_test_picture())};
  r.pages[1].objects = {object(render_test_picture())};
  ASSERT_EQ(snapshot::pictures_within_budget(r.pages[0]), (std::vector<bool>{true, true, false}));
  const auto pdf = udf_pdf::export_::write_pdf(r, render_test::test_fonts(), "", true);
  ASSERT_TRUE(pdf);
  base::testing::TempDir dir;
  ASSERT_TRUE(base::testing::write_file(dir.file("b.pdf"), *pdf));
  const auto listed = base::testing::run_command("pdfimages -list '" + dir.file("b.pdf") + "'");
  ASSERT_EQ(listed.status, 0);
  std::istringstream lines(listed.output);
  std::string line;
  std::vector<std::string> shown; // "page widthxheight" of each picture (masks aside)
  for (int n = 0; std::getline(lines, line); ++n) {
    std::istringstream f(line);
    int page = 0, num = 0;
    std::string type;
    uint32_t w = 0, h = 0;
    if (n >= 2 && f >> page >> num >> type >> w >> h && type == "image") {
      shown.push_back(std::to_string(page) + " " + std::to_string(w) + "x" + std::to_string(h));
    }
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"2 20x20"})) << listed.output;
}

// Thousands of made-up family names fall back to the same few faces: past
// the bound they share entries, so the fonts written stay bounded.
TEST(Hostile, MadeUpFamiliesCannotMultiplyTheFonts) {
  ContentXml c;
  std::string runs;
  for (int i = 0; i < 3000; ++i) {
    runs += c.run("a", attr("family", "Uydurma " + std::to_string(i)));
  }
  c.add(c.paragraph(runs));
  const auto pdf = udf_pdf::export_::export_udf_to_pdf(pdf_test::bytes_of(c.xml()), false);
  ASSERT_TRUE(pdf);
  const auto objects = pdf_test::read_objects(*pdf);
  ASSERT_TRUE(objects);
  std::size_t fonts = 0;
  for (const auto& [id, o] : *objects) {
    fonts += o.dict.find("/Subtype /Type0") != std::string::npos;
  }
  EXPECT_GE(fonts, udf_pdf::export_::kMaxFontEntries);
  EXPECT_LE(fonts, udf_pdf::export_::kMaxFontEntries + 4);
}

// Offsets beyond the text, overlapping runs, an empty family and control
// characters in a family name: the export still writes a sound file.
TEST(Hostile, BrokenOffsetsAndNamesStillGiveASoundFile) {
  ContentXml c;
  c.add(c.paragraph(c.run("metin", attr("family", "")) +
                    "<content startOffset=\"999999\" length=\"5\"/>"
                    "<content startOffset=\"0\" length=\"99999999\" family=\"A&#9;B(#)/\"/>"));
  expect_sound_file(c.xml(), "offsets");
}

} // namespace
