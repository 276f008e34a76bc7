// The caret index over a long table (about 370 pages of three-column rows,
// the shape that made every Up or Down cost every line against every cell):
// building the index, and moving the caret one line down and up from the
// middle of the table. Natively a Google Benchmark; in the wasm tree a plain
// timing tool run under Node.
#include <chrono>
#include <cstdio>
#include <string>

#include "layout/caret.h"
#include "layout/document.h"
#include "layout/tests/engine_fixtures.h"
#include "layout/tests/test_fonts.h"

#ifndef __wasm__
#include <benchmark/benchmark.h>
#endif

namespace {

udf_model::Document long_table() {
  udf_model::Document doc = udf_model::Document::blank();
  doc.elements.clear();
  doc.elements.push_back(layout_test::numbered_table(doc, 10000));
  doc.elements.push_back(layout_test::add_paragraph(doc, "Son."));
  return doc;
}

struct Laid {
  layout::LayoutResult result;
  layout::CaretIndex index;
  std::size_t middle = 0; // an offset in the middle of the table
};

const Laid& laid() {
  static const Laid l = [] {
    static layout_test::TestFonts fonts;
    layout::LayoutOptions options;
    options.verification_footer = false;
    Laid out;
    out.result = layout::layout_document_with(long_table(), fonts, options);
    out.index = out.result.caret_index();
    out.middle = out.index.lines[out.index.lines.size() / 2].start;
    return out;
  }();
  return l;
}

// One Down then one Up from the middle of the table, at its caret's x.
std::size_t down_and_up(const Laid& l) {
  const auto c = l.index.caret(l.middle);
  const std::size_t down = l.index.vertical_move(l.middle, true, c->x);
  return l.index.vertical_move(down, false, c->x);
}

} // namespace

#ifndef __wasm__

static void BM_CaretIndexBuild(benchmark::State& state) {
  const Laid& l = laid();
  for (auto _ : state) {
    auto index = l.result.caret_index();
    benchmark::DoNotOptimize(index);
  }
  state.counters["pages"] = static_cast<double>(l.result.pages.size());
  state.counters["lines"] = static_cast<double>(l.index.lines.size());
  state.counters["cells"] = static_cast<double>(l.index.cells.size());
}
BENCHMARK(BM_CaretIndexBuild)->Unit(benchmark::kMillisecond);

// The layout the index is built from, for scale: each edit does both.
static void BM_LayoutBeside(benchmark::State& state) {
  const udf_model::Document doc = long_table();
  layout_test::TestFonts fonts;
  layout::LayoutOptions options;
  options.verification_footer = false;
  for (auto _ : state) {
    auto result = layout::layout_document_with(doc, fonts, options);
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(BM_LayoutBeside)->Unit(benchmark::kMillisecond);

static void BM_DownAndUp(benchmark::State& state) {
  const Laid& l = laid();
  for (auto _ : state) {
    benchmark::DoNotOptimize(down_and_up(l));
  }
}
BENCHMARK(BM_DownAndUp)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();

#else

int main() {
  const Laid& l = laid();
  const auto time = [](auto f, int rounds) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i) {
      f();
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / rounds;
  };
  const double build = time([&] { (void)l.result.caret_index(); }, 5);
  const double move = time([&] { (void)down_and_up(l); }, 200);
  std::printf("caret index  %zu pages %zu lines %zu cells  build %8.2f ms  down+up %8.3f ms\n",
              l.result.pages.size(), l.index.lines.size(), l.index.cells.size(), build * 1e3,
              move * 1e3);
  return 0;
}

#endif
