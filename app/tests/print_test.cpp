// The print path without a print server: sheet lists from the dialog's
// selections, grey by its formula, the placement on the sheet, the preview
// and its bounded scale, and the built-in PDF device, whose files poppler
// reads back (pdfinfo, pdftotext, pdftoppm): every printed sheet, in colour
// and in grey, agrees with the preview of its page.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>

#include "app/commands/print_commands.h"
#include "app/tests/print_fixture.h"
#include "snapshot/image.h"
#include "snapshot/prepared.h"
#include "snapshot/tests/render_fixtures.h"
#include "udf-io/write.h"
#include "udf-pdf/image_object.h"
#include "udf-pdf/tests/page_compare.h"

namespace {

using base::testing::read_file;
using base::testing::run_command;
using base::testing::TempDir;
using norvak_app::PrintSettings;
using print_testing::numbered_document;
using print_testing::pdf_info;

constexpr float kScale96 = 96.0f / 72.0f;

std::string text_of(const std::vector<uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

TEST(SheetList, FollowsPagesCopiesAndCollation) {
  struct Case {
    std::vector<uint32_t> pages;
    uint32_t copies;
    bool collate;
    std::size_t page_count;
    std::vector<uint32_t> sheets;
  };
  const Case cases[] = {
      {{}, 1, true, 3, {0, 1, 2}},
      {{3, 1, 3}, 1, true, 3, {2, 0, 2}},
      {{1, 2}, 2, true, 2, {0, 1, 0, 1}},
      {{1, 2}, 2, false, 2, {0, 0, 1, 1}},
      {{2}, 0, true, 2, {1}},
      {{0, 2, 9}, 1, true, 5, {1}},
      {{3, 1, 3}, 2, true, 3, {2, 0, 2, 2, 0, 2}},
      // The dialog's "8-3, 5, 12" on ten pages sends 3..8 once each; with
      // odd pages only and reverse order it sends 7, 5, 3.
      {{3, 4, 5, 6, 7, 8}, 1, true, 10, {2, 3, 4, 5, 6, 7}},
      {{7, 5, 3}, 1, true, 10, {6, 4, 2}},
      {{7, 5, 3}, 2, false, 10, {6, 6, 4, 4, 2, 2}},
  };
  for (const Case& c : cases) {
    const auto sheets = norvak_app::sheet_list(c.pages, c.copies, c.collate, c.page_count);
    ASSERT_TRUE(sheets) << sheets.error();
    EXPECT_EQ(*sheets, c.sheets);
  }
  const auto many = norvak_app::sheet_list(std::vector<uint32_t>{1}, 150, true, 1);
  ASSERT_TRUE(many);
  EXPECT_EQ(many->size(), 99u);

  EXPECT_EQ(norvak_app::sheet_list(std::vector<uint32_t>{0, 7}, 1, true, 5).error(),
            "geçerli sayfa seçimi yok");
  EXPECT_EQ(norvak_app::sheet_list({}, 1, true, 0).error(), "yazdırılacak sayfa yok");
}

TEST(PrintPages, GreyAndPlacementFollowTheirRules) {
  using udf_pdf::export_::grey_of;
  EXPECT_EQ(grey_of(255, 0, 0), 76);
  EXPECT_EQ(grey_of(0, 255, 0), 149);
  EXPECT_EQ(grey_of(0, 0, 255), 29);
  EXPECT_EQ(grey_of(255, 255, 255), 255);

  // A portrait A4 page on a landscape A4 sheet: as large as the height
  // allows, centred across.
  const auto fit = norvak_app::place_on_sheet(595.28f, 841.89f, 841.89f, 595.28f, 0);
  EXPECT_NEAR(fit.height, 595.28f, 0.01f);
  EXPECT_NEAR(fit.width, 595.28f * 595.28f / 841.89f, 0.01f);
  EXPECT_NEAR(fit.x, (841.89f - fit.width) / 2, 0.01f);
  EXPECT_NEAR(fit.y, 0.0f, 0.01f);
  // 100 %: the page's real size; 200 % stands out over every edge, centred.
  const auto real = norvak_app::place_on_sheet(595.28f, 841.89f, 612, 792, 100);
  EXPECT_EQ(real.width, 595.28f);
  EXPECT_EQ(real.height, 841.89f);
  EXPECT_NEAR(real.y, (792 - 841.89f) / 2, 0.001f);
  const auto twice = norvak_app::place_on_sheet(595.28f, 841.89f, 595.28f, 841.89f, 200);
  EXPECT_LT(twice.x, 0.0f);
  EXPECT_LT(twice.y, 0.0f);
  EXPECT_NEAR(twice.x + twice.width / 2, 595.28f / 2, 0.01f);
  EXPECT_NEAR(twice.y + twice.height / 2, 841.89f / 2, 0.01f);
}

TEST(PrintPages, TempOutputIsBesideTheTarget) {
  EXPECT_FALSE(norvak_app::print_temp_output(std::nullopt));
  const auto out = norvak_app::print_temp_output(std::string("/out/belge.pdf"));
  ASSERT_TRUE(out);
  EXPECT_EQ(out->temp, "/out/belge.pdf.norvak_tmp");
  EXPECT_EQ(out->target, "/out/belge.pdf");
}

TEST(Preview, IsTheA4PageAtOnePixelAPoint) {
  const auto doc = numbered_document(2);
  const auto png = norvak_app::render_page_preview(doc, 1, 1.0f);
  ASSERT_TRUE(png) << png.error();
  TempDir dir;
  base::testing::write_file(dir.file("p.png"), *png);
  const auto r = run_command("/usr/bin/python3 -c \"from PIL import Image; im = Image.open('" +
                             dir.file("p.png") + "'); print(im.size, im.mode)\"");
  EXPECT_EQ(r.output, "(596, 842) RGB\n");

  EXPECT_EQ(norvak_app::render_page_preview(doc, 2, 1.0f).error(), "sayfa yok: 2");
  EXPECT_EQ(norvak_app::render_page_preview(std::nullopt, 0, 1.0f).error(),
            "belge saklanmadı (önce stash_doc)");
  const auto junk = pdf_test::bytes_of("PK\x03\x04 bozuk");
  EXPECT_EQ(norvak_app::render_page_preview(junk, 0, 1.0f).error().rfind("UDF parse: ", 0), 0u);
}

// The scale is bounded before the page is rendered: not a number, zero,
// negative, infinite and huge values all give an image of bounded size.
TEST(Preview, ScaleIsClampedToAFiniteRange) {
  constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
  constexpr float kInf = std::numeric_limits<float>::infinity();
  struct Case {
    float asked;
    float used;
  };
  const Case cases[] = {{1.0f, 1.0f},  {1.2f, 1.2f}, {0.0f, 0.1f},  {-3.0f, 0.1f}, {kNan, 0.1f},
                        {-kInf, 0.1f}, {kInf, 4.0f}, {1e30f, 4.0f}, {4.5f, 4.0f},  {0.05f, 0.1f}};
  for (const Case& c : cases) {
    EXPECT_EQ(norvak_app::preview_scale(c.asked), c.used) << c.asked;
  }
  const auto doc = numbered_document(1);
  const auto huge = norvak_app::render_page_preview(doc, 0, 1e30f);
  ASSERT_TRUE(huge) << huge.error();
  // PNG width and height, big-endian at bytes 16 and 20.
  auto be32 = [&](std::size_t at) {
    return (uint32_t{(*huge)[at]} << 24) | (uint32_t{(*huge)[at + 1]} << 16) |
           (uint32_t{(*huge)[at + 2]} << 8) | (*huge)[at + 3];
  };
  EXPECT_EQ(be32(16), static_cast<uint32_t>(std::ceil(595.28f * 4.0f)));
  EXPECT_EQ(be32(20), static_cast<uint32_t>(std::ceil(841.89f * 4.0f)));
}

TEST(PdfPrinter, IsListedAndHasTheStandardPapers) {
  const auto list = norvak_app::list_printers();
  ASSERT_TRUE(list);
  ASSERT_FALSE(list->printers.empty());
  EXPECT_EQ(list->printers.back().name, "PDF dosyasına yazdır");
  EXPECT_TRUE(list->printers.back().prompt);
  for (const auto& p : list->printers) {
    EXPECT_NE(p.name, "Microsoft Print to PDF") << "the Windows name is an alias, not a printer";
  }

  const auto caps = norvak_app::printer_caps("PDF dosyasına yazdır");
  ASSERT_TRUE(caps);
  // Scripts written for Windows name the printer so; it is the same device.
  const auto windows = norvak_app::printer_caps("Microsoft Print to PDF");
  ASSERT_TRUE(windows);
  EXPECT_EQ(nlohmann::ordered_json(*windows), nlohmann::ordered_json(*caps));
  EXPECT_EQ(caps->default_paper, 9u);
  EXPECT_FALSE(caps->duplex);
  EXPECT_TRUE(caps->color);
  ASSERT_EQ(caps->papers.size(), 10u);
  EXPECT_EQ(caps->papers[0].id, 1u);
  EXPECT_EQ(caps->papers[0].name, "Letter");
  EXPECT_EQ(caps->papers[0].w, 215.9f);
  EXPECT_EQ(caps->papers[0].h, 279.4f);
  // Records keep their keys in declaration order.
  auto keys = [](const nlohmann::ordered_json& object) {
    std::vector<std::string> names;
    for (auto it = object.begin(); it != object.end(); ++it) {
      names.push_back(it.key());
    }
    return names;
  };
  const nlohmann::ordered_json caps_json = *caps;
  EXPECT_EQ(keys(caps_json),
            (std::vector<std::string>{"papers", "duplex", "color", "default_paper"}));
  EXPECT_EQ(keys(caps_json["papers"][0]), (std::vector<std::string>{"id", "name", "w", "h"}));
  const nlohmann::ordered_json list_json = *list;
  EXPECT_EQ(keys(list_json), (std::vector<std::string>{"printers", "default"}));
  EXPECT_EQ(list_json["printers"].back().dump(),
            R"({"name":"PDF dosyasına yazdır","prompt":true})");
}

// pdftotext's text of page `page` (1-based) of a file, white space as
// single blanks.
std::string page_text(const std::string& pdf, int page) {
  const auto r = run_command("pdftotext -f " + std::to_string(page) + " -l " +
                             std::to_string(page) + " '" + pdf + "' - 2>&1");
  std::string out;
  for (const char c : r.output) {
    if (c == '\n' || c == ' ' || c == '\f') {
      if (!out.empty() && out.back() != ' ') {
        out += ' ';
      }
    } else {
      out += c;
    }
  }
  while (!out.empty() && out.back() == ' ') {
    out.pop_back();
  }
  return out;
}

TEST(PdfPrinter, TestPrintWritesEveryPageOnceOnA4) {
  TempDir dir;
  const auto done = norvak_app::print_test_to_pdf(numbered_document(3), dir.file("test.pdf"));
  ASSERT_TRUE(done) << done.error();
  const auto info = pdf_info(dir.file("test.pdf"));
  ASSERT_TRUE(info);
  EXPECT_EQ(info->pages, 3);
  for (const std::string& size : info->sizes) {
    EXPECT_EQ(size, "595.276 x 841.89 pts (A4)");
  }
  // The pages are text, in the document's fonts, one page a sheet in order.
  for (int k = 1; k <= 3; ++k) {
    EXPECT_EQ(page_text(dir.file("test.pdf"), k),
              "Sayfa " + std::to_string(k) + " Yazdırma sınaması: ağır ceza mahkemesi, İstanbul.");
  }
  EXPECT_EQ(norvak_app::print_test_to_pdf(std::nullopt, dir.file("x.pdf")).error(),
            "belge saklanmadı (önce stash_doc)");
}

// What the printer gets, page by page: [3, 1, 3] in two collated copies is
// six sheets, the events count them, and pages 3 and 1 are stored once
// each, as the forms the sheets draw.
TEST(PdfPrinter, PrintsTheSheetListIntoTheFile) {
  TempDir dir;
  PrintSettings s;
  // Under its Windows name, as scripts written there ask for it.
  s.printer = "Microsoft Print to PDF";
  s.pages = {3, 1, 3};
  s.copies = 2;
  s.collate = true;
  s.out_path = dir.file("out.pdf");
  std::vector<std::string> events;
  const norvak_app::PrintProgress progress = [&](std::string_view event, nlohmann::json payload) {
    events.push_back(std::string(event) + payload.dump());
  };
  const auto done = norvak_app::print_with_settings(numbered_document(3), s, progress);
  ASSERT_TRUE(done) << done.error();
  EXPECT_EQ(events, (std::vector<std::string>{"nr-print-progress[1,6]", "nr-print-progress[2,6]",
                                              "nr-print-progress[3,6]", "nr-print-progress[4,6]",
                                              "nr-print-progress[5,6]", "nr-print-progress[6,6]"}));
  const auto info = pdf_info(dir.file("out.pdf"));
  ASSERT_TRUE(info);
  EXPECT_EQ(info->pages, 6);
  const int shown[] = {3, 1, 3, 3, 1, 3};
  for (int sheet = 1; sheet <= 6; ++sheet) {
    EXPECT_EQ(page_text(dir.file("out.pdf"), sheet)
                  .rfind("Sayfa " + std::to_string(shown[sheet - 1]) + " ", 0),
              0u)
        << sheet;
  }
  const auto objects = pdf_test::read_objects(read_file(dir.file("out.pdf")));
  ASSERT_TRUE(objects);
  int forms = 0;
  for (const auto& [id, o] : *objects) {
    forms += o.dict.find("/Subtype /Form") != std::string::npos;
  }
  EXPECT_EQ(forms, 2);
  EXPECT_FALSE(std::filesystem::exists(dir.file("out.pdf.norvak_tmp")));

  // Landscape A5: each sheet is an A5 page turned on its side.
  s.orientation = 2;
  s.paper = 11;
  s.pages = {2};
  s.copies = 1;
  ASSERT_TRUE(norvak_app::print_with_settings(numbered_document(3), s, progress));
  const auto a5 = pdf_info(dir.file("out.pdf"));
  ASSERT_TRUE(a5);
  EXPECT_EQ(a5->pages, 1);
  EXPECT_EQ(a5->sizes.at(0), "595.276 x 419.528 pts");

  s.out_path.reset();
  EXPECT_EQ(norvak_app::print_with_settings(numbered_document(3), s, progress).error(),
            "StartDoc başarısız: PDF yazıcısı bir çıktı dosyası ister");
}

// The preview of a page at 96 dots per inch as the canvas it was drawn on,
// the renderer's frame cleared, in grey when asked (the print formula on
// every pixel).
snapshot::Canvas preview_of(const std::vector<uint8_t>& udf, uint32_t page, bool grey) {
  const auto png = norvak_app::render_page_preview(udf, page, kScale96);
  EXPECT_TRUE(png) << png.error();
  const auto image = snapshot::decode_png_bytes(png.value_or(std::vector<uint8_t>{}));
  if (!image) {
    ADD_FAILURE() << "the preview is no PNG";
    return {};
  }
  snapshot::Canvas c(image->width, image->height);
  for (std::size_t i = 0; i < c.pixels.size(); ++i) {
    const uint8_t* p = &image->rgba[i * 4];
    const uint8_t g = udf_pdf::export_::grey_of(p[0], p[1], p[2]);
    c.pixels[i] = grey ? snapshot::Rgb{g, g, g} : snapshot::Rgb{p[0], p[1], p[2]};
  }
  pdf_test::clear_frame(c);
  return c;
}

// Sheet `sheet` (1-based) of a printed file through pdftoppm at 96 dpi.
std::optional<snapshot::DecodedImage> sheet_image(const TempDir& dir, const std::string& pdf,
                                                  int sheet) {
  const std::string out = dir.file("sheet");
  const auto r = run_command("pdftoppm -r 96 -png -singlefile -f " + std::to_string(sheet) +
                             " -l " + std::to_string(sheet) + " '" + pdf + "' '" + out + "'");
  if (r.status != 0) {
    return std::nullopt;
  }
  return snapshot::decode_png_bytes(read_file(out + ".png"));
}

// What the print dialog shows is what comes out: every sheet of every
// fixture document, printed on its paper at the fitting scale, in colour
// and in grey, against the preview of its page (poppler's rendering of the
// job beside ours of the preview, within the export's tolerance). A grey
// job has no colour in any pixel.
TEST(PdfPrinter, PrintedSheetsAgreeWithThePreview) {
  TempDir dir;
  std::vector<std::pair<std::string, std::vector<uint8_t>>> documents;
  for (const auto& f : render_test::fixtures()) {
    documents.emplace_back(f.name, *udf_io::write::write_udf(f.document));
  }
  documents.emplace_back("numbered", numbered_document(3));
  for (const auto& [name, udf] : documents) {
    const auto prepared = snapshot::prepare_document(udf);
    ASSERT_TRUE(prepared);
    const auto& layout = prepared->layout;
    for (const bool grey : {false, true}) {
      SCOPED_TRACE(name + (grey ? " grey" : " colour"));
      PrintSettings s;
      s.printer = "Microsoft Print to PDF";
      s.paper = 9;
      s.orientation = layout.page_width > layout.page_height ? 2 : 1;
      s.grayscale = grey;
      s.out_path = dir.file(name + ".pdf");
      ASSERT_TRUE(norvak_app::print_with_settings(udf, s, nullptr));
      for (uint32_t page = 0; page < layout.pages.size(); ++page) {
        const auto theirs = sheet_image(dir, *s.out_path, static_cast<int>(page) + 1);
        ASSERT_TRUE(theirs) << page;
        const snapshot::Canvas ours = preview_of(udf, page, grey);
        // The sheet is A4 in whole hundredths of a millimetre, the page
        // the document's A4 in points: a pixel apart at most.
        EXPECT_LE(std::max(theirs->width, ours.width) - std::min(theirs->width, ours.width), 1u);
        EXPECT_LE(std::max(theirs->height, ours.height) - std::min(theirs->height, ours.height),
                  1u);
        const pdf_test::PixelStats d = pdf_test::compare(*theirs, ours);
        EXPECT_LE(d.worst, pdf_test::kMaxBlockDifference) << "page " << page + 1;
        EXPECT_LE(d.loose_share, pdf_test::kMaxLooseShare) << "page " << page + 1;
        if (grey) {
          bool all_grey = true;
          for (std::size_t i = 0; i + 3 < theirs->rgba.size(); i += 4) {
            all_grey = all_grey && theirs->rgba[i] == theirs->rgba[i + 1] &&
                       theirs->rgba[i] == theirs->rgba[i + 2];
          }
          EXPECT_TRUE(all_grey) << "page " << page + 1;
        }
        if (const char* keep = std::getenv("NR_PRINT_KEEP")) {
          const std::string at =
              std::string(keep) + "/" + name + (grey ? "-grey-" : "-") + std::to_string(page + 1);
          base::testing::write_file(at + "-printed.png", read_file(dir.file("sheet.png")));
          base::testing::write_file(at + "-preview.png", *ours.to_png());
          std::printf("%s page %u: worst %.1f loose %.5f\n", at.c_str(), page + 1, d.worst,
                      d.loose_share);
        }
      }
    }
  }
}

// The heading of the numbered pages is red: in a grey job it prints as the
// formula's grey of red, 76, where the colour job prints red.
TEST(PdfPrinter, GreyJobsPrintRedAsItsGrey) {
  TempDir dir;
  PrintSettings s;
  s.printer = "PDF dosyasına yazdır";
  s.out_path = dir.file("grey.pdf");
  s.grayscale = true;
  ASSERT_TRUE(norvak_app::print_with_settings(numbered_document(1), s, nullptr));
  s.out_path = dir.file("colour.pdf");
  s.grayscale = false;
  ASSERT_TRUE(norvak_app::print_with_settings(numbered_document(1), s, nullptr));
  // The darkest pixel of each: the heading's solid stems.
  const auto darkest = [&](const std::string& pdf) {
    const auto image = sheet_image(dir, pdf, 1);
    EXPECT_TRUE(image);
    std::array<uint8_t, 3> best{255, 255, 255};
    for (std::size_t i = 0; image && i + 3 < image->rgba.size(); i += 4) {
      const uint8_t* p = &image->rgba[i];
      if (p[0] + p[1] + p[2] < best[0] + best[1] + best[2] && p[0] > 2 * p[1] + 40) {
        best = {p[0], p[1], p[2]};
      }
    }
    return best;
  };
  EXPECT_EQ(darkest(dir.file("colour.pdf")), (std::array<uint8_t, 3>{255, 0, 0}));
  const auto image = sheet_image(dir, dir.file("grey.pdf"), 1);
  ASSERT_TRUE(image);
  std::size_t heading_grey = 0;
  for (std::size_t i = 0; i + 3 < image->rgba.size(); i += 4) {
    heading_grey += image->rgba[i] == 76 && image->rgba[i + 1] == 76 && image->rgba[i + 2] == 76;
  }
  EXPECT_GT(heading_grey, 200u) << "the heading's inner pixels are the grey of red";
}

// Printing into a file never removes the old file: when the job cannot
// write its temporary file, or the finished file cannot be moved, whatever
// was at the target is still there.
TEST(PdfPrinter, AnOutputThatCannotBeCompletedLeavesTheOldFile) {
  TempDir dir;
  const std::string target = dir.file("belge.pdf");
  base::testing::write_file(target, std::string("eski çıktı"));
  PrintSettings s;
  s.printer = "PDF dosyasına yazdır";
  s.out_path = target;

  // A folder where the temporary file should go: the job fails, the folder
  // and the old output stay.
  std::filesystem::create_directory(target + ".norvak_tmp");
  const auto blocked = norvak_app::print_with_settings(numbered_document(1), s, nullptr);
  ASSERT_FALSE(blocked);
  EXPECT_EQ(blocked.error().rfind("StartDoc başarısız: ", 0), 0u) << blocked.error();
  EXPECT_EQ(base::testing::read_text(target), "eski çıktı");
  EXPECT_TRUE(std::filesystem::is_directory(target + ".norvak_tmp"));
  const auto test_print = norvak_app::print_test_to_pdf(numbered_document(1), target);
  ASSERT_FALSE(test_print);
  EXPECT_EQ(base::testing::read_text(target), "eski çıktı");
  std::filesystem::remove(target + ".norvak_tmp");

  // A folder at the target: the rename fails, the temporary file stays.
  const std::string taken = dir.file("taken.pdf");
  std::filesystem::create_directory(taken);
  base::testing::write_file(taken + "/keep", std::string("eski"));
  s.out_path = taken;
  const auto unmoved = norvak_app::print_with_settings(numbered_document(1), s, nullptr);
  ASSERT_FALSE(unmoved);
  EXPECT_EQ(unmoved.error().rfind("çıktı dosyası taşınamadı: ", 0), 0u) << unmoved.error();
  EXPECT_EQ(base::testing::read_text(taken + "/keep"), "eski");
  EXPECT_TRUE(std::filesystem::exists(taken + ".norvak_tmp"));

  // And a good run replaces the old file whole.
  s.out_path = target;
  ASSERT_TRUE(norvak_app::print_with_settings(numbered_document(1), s, nullptr));
  EXPECT_EQ(text_of(read_file(target)).substr(0, 8), "%PDF-1.7");
}

// Another user who plants a link at the predictable temporary name in a
// shared folder never makes a job write through it: the job fails, and the
// link and the file it points to stay as they were. What a dead job left
// there is taken over.
TEST(PdfPrinter, APlantedLinkAtTheTemporaryNameIsNeverFollowed) {
  TempDir dir;
  const std::string target = dir.file("cikti.pdf");
  const std::string temp = target + ".norvak_tmp";
  const std::string victim = dir.file("kurban.txt");
  base::testing::write_file(victim, std::string("başkasının dosyası"));
  std::filesystem::create_symlink(victim, temp);
  PrintSettings s;
  s.printer = "PDF dosyasına yazdır";
  s.out_path = target;
  const auto planted = norvak_app::print_with_settings(numbered_document(1), s, nullptr);
  ASSERT_FALSE(planted);
  EXPECT_EQ(planted.error(), "StartDoc başarısız: File exists (os error 17)");
  const auto test_print = norvak_app::print_test_to_pdf(numbered_document(1), target);
  ASSERT_FALSE(test_print);
  EXPECT_EQ(base::testing::read_text(victim), "başkasının dosyası");
  EXPECT_TRUE(std::filesystem::is_symlink(temp));
  EXPECT_FALSE(std::filesystem::exists(target));

  std::filesystem::remove(temp);
  base::testing::write_file(temp, std::string("ölü bir işin yarım çıktısı"));
  ASSERT_TRUE(norvak_app::print_with_settings(numbered_document(1), s, nullptr));
  const auto info = pdf_info(target);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->pages, 1);
  EXPECT_FALSE(std::filesystem::exists(temp));
  EXPECT_EQ(base::testing::read_text(victim), "başkasının dosyası");
}

} // namespace
