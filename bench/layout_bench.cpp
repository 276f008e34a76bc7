// Laying out a generated document of about 100 pages (paragraph mixes,
// lists, tabs, a table spanning pages, header and footer) with the test
// fonts: time per layout and per page. Natively a Google Benchmark; in the
// wasm tree a plain timing tool run under Node, to set beside it.
#include <chrono>
#include <cstdio>
#include <string>

#include "layout/document.h"
#include "layout/tests/engine_fixtures.h"
#include "layout/tests/test_fonts.h"

#ifndef __wasm__
#include <benchmark/benchmark.h>
#endif

namespace {

// Builds one document and lays it out repeatedly with the same options in either build, so the
// native and wasm figures describe the same work. The header, footer and table are added to a
// generated body before any timing starts. Each build first does one untimed layout for the page
// count, then reuses the same fonts object in its timed loop.
udf_model::Element header_or_footer(udf_model::Document& doc, const char* name, const char* text) {
  udf_model::OtherElement e;
  e.name = name;
  e.children.push_back(layout_test::add_paragraph(doc, text));
  // The view compares the characters; comparing the bare pointers would compare addresses.
  if (std::string_view(name) == "footer") {
    e.attrs["pageNumber-spec"] = "BSP32_1";
  }
  return e;
}

udf_model::Document bench_document() {
  udf_model::Document doc = layout_test::generated_document(20260101, 600);
  doc.elements.insert(doc.elements.begin(),
                      header_or_footer(doc, "header", "T.C. İSTANBUL 3. ASLİYE HUKUK MAHKEMESİ"));
  // Position 1 relies on the header already standing at 0.
  doc.elements.insert(doc.elements.begin() + 1,
                      header_or_footer(doc, "footer", "Dosya No: 2026/123 Esas"));
  udf_model::Table table = layout_test::numbered_table(doc, 90);
  // The middle is taken after the header and footer went in: with 602 elements the table lands at
  // index 301.
  doc.elements.insert(doc.elements.begin() + static_cast<std::ptrdiff_t>(doc.elements.size() / 2),
                      std::move(table));
  return doc;
}

layout::LayoutOptions bench_options() {
  layout::LayoutOptions o;
  o.verification_footer = false;
  return o;
}

} // namespace

#ifndef __wasm__

static void BM_LayoutDocument(benchmark::State& state) {
  const udf_model::Document doc = bench_document();
  layout_test::TestFonts fonts;
  std::size_t pages = layout::layout_document_with(doc, fonts, bench_options()).pages.size();
  for (auto _ : state) {
    // The result is destroyed at the end of each pass, so freeing it is part of the measured time.
    auto result = layout::layout_document_with(doc, fonts, bench_options());
    benchmark::DoNotOptimize(result);
  }
  state.counters["pages"] = static_cast<double>(pages);
  // The library multiplies this value by the iterations and divides by the elapsed time: 100 pages
  // laid out 50 times in 2 s give 2500 pages per second.
  state.counters["pages_per_s"] =
      benchmark::Counter(static_cast<double>(pages), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_LayoutDocument)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

#else

int main() {
  const udf_model::Document doc = bench_document();
  layout_test::TestFonts fonts;
  const std::size_t pages = layout::layout_document_with(doc, fonts, bench_options()).pages.size();
  constexpr int kRounds = 10;
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < kRounds; ++i) {
    (void)layout::layout_document_with(doc, fonts, bench_options());
  }
  // Mean seconds per layout over the rounds: 0.5 s in total gives 0.05, printed as 50.00 ms, and
  // with 100 pages as 0.500 ms/page.
  const double s =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / kRounds;
  std::printf("layout_document_with  %zu pages  %8.2f ms  %6.3f ms/page\n", pages, s * 1e3,
              s * 1e3 / static_cast<double>(pages));
  return 0;
}

#endif
