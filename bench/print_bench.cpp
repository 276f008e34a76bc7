// The print job's cost per sheet: one page rendered at 300 dots per inch,
// that page stored as a lossless picture (colour and grey), and a whole
// ten-page job written by the built-in PDF device, with its file size.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>

#include "app/commands/print_commands.h"
#include "base/deflate.h"
#include "base/testing/peer.h"
#include "snapshot/render.h"
#include "udf-pdf/compress.h"
#include "udf-pdf/tests/pdf_test_util.h"

namespace {

// About ten pages of court prose.
std::vector<uint8_t> dense_document() {
  const char* sentence = "Toplanan deliller, bilirkişi raporu ve tüm dosya kapsamı birlikte "
                         "değerlendirildiğinde davanın kısmen kabulüne karar vermek gerekmiştir. ";
  pdf_test::ContentXml c;
  std::string body;
  for (int i = 0; i < 120; ++i) {
    std::string text = std::to_string(i + 1) + ". ";
    for (int k = 0; k < 3; ++k) {
      text += sentence;
    }
    body += c.paragraph(c.run(text));
  }
  c.add(body);
  return pdf_test::bytes_of(c.xml());
}

const snapshot::PreparedDocument& prepared() {
  static const snapshot::PreparedDocument doc = *snapshot::prepare_document(dense_document());
  return doc;
}

snapshot::Canvas render_first_page() {
  const auto& doc = prepared();
  snapshot::GlyphCache glyphs;
  return snapshot::render_page_region(doc.layout.pages[0], doc.layout, doc.fonts,
                                      norvak_app::kPrintScale, false, glyphs, 0,
                                      snapshot::page_rows(doc.layout, norvak_app::kPrintScale));
}

void BM_RenderPageAt300Dpi(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(render_first_page());
  }
}
BENCHMARK(BM_RenderPageAt300Dpi)->Unit(benchmark::kMillisecond);

void BM_StorePagePicture(benchmark::State& state) {
  const snapshot::Canvas canvas = render_first_page();
  const bool grey = state.range(0) != 0;
  std::vector<uint8_t> samples;
  for (const snapshot::Rgb& p : canvas.pixels) {
    if (grey) {
      samples.push_back(norvak_app::gray_of(p.r, p.g, p.b));
    } else {
      samples.insert(samples.end(), {p.r, p.g, p.b});
    }
  }
  std::size_t bytes = 0;
  for (auto _ : state) {
    udf_pdf::ImagePdf pdf;
    benchmark::DoNotOptimize(pdf.add_image(canvas.width, canvas.height, grey ? 1 : 3, samples));
    pdf.add_page(595.28f, 841.89f, 0, {0, 0, 595.28f, 841.89f});
    bytes = pdf.finish().size();
  }
  state.counters["pdf_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_StorePagePicture)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// DEFLATE of a page picture by level, as stored (0) and with PNG row
// predictors (1).
void BM_DeflatePagePicture(benchmark::State& state) {
  const snapshot::Canvas canvas = render_first_page();
  const std::span<const uint8_t> rgb(reinterpret_cast<const uint8_t*>(canvas.pixels.data()),
                                     canvas.pixels.size() * 3);
  const std::vector<uint8_t> predicted = udf_pdf::export_::png_predict(rgb, 3, canvas.width);
  const std::span<const uint8_t> input =
      state.range(1) != 0 ? std::span<const uint8_t>(predicted) : rgb;
  std::size_t bytes = 0;
  for (auto _ : state) {
    bytes = base::deflate_raw(input, static_cast<int>(state.range(0))).size();
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_DeflatePagePicture)
    ->ArgsProduct({{1, 6, 9}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

void BM_PrintJobIntoFile(benchmark::State& state) {
  const std::vector<uint8_t> doc = dense_document();
  base::testing::TempDir dir;
  norvak_app::PrintSettings s;
  s.printer = std::string(norvak_app::kPdfPrinterName);
  s.out_path = dir.file("out.pdf");
  s.copies = static_cast<uint32_t>(state.range(0));
  for (auto _ : state) {
    if (!norvak_app::print_with_settings(doc, s, nullptr)) {
      state.SkipWithError("print failed");
      return;
    }
  }
  state.counters["pages"] = static_cast<double>(prepared().layout.pages.size());
  state.counters["sheets"] = static_cast<double>(prepared().layout.pages.size() * s.copies);
  state.counters["pdf_bytes"] = static_cast<double>(std::filesystem::file_size(*s.out_path));
}
BENCHMARK(BM_PrintJobIntoFile)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

BENCHMARK_MAIN();
