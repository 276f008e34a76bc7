// The engine's strip protocol natively, through the same exports the wasm
// module offers: opening documents of 10, 50 and 100 pages, rendering the
// first page's strips at 96 dpi, and one keystroke in the middle of a
// document of 1 to 100 pages up to the repainted dirty strips of the caret's
// page (the typing taken back untimed now and then). The Node bench
// (engine_bench.mjs) runs the same steps in the wasm module.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "bench/engine_calls.h"
#include "editor-wasm/edit_exports.h"
#include "editor-wasm/exports.h"
#include "editor-wasm/frame.h"
#include "editor-wasm/tests/sample_doc.h"

namespace {

using bench_engine::Arg;
using bench_engine::release;
using bench_engine::repaint;

void load_fonts_once() {
  static bool loaded = false;
  if (!loaded) {
    bench_engine::load_fonts();
    loaded = true;
  }
}

void open_pages(int pages) {
  load_fonts_once();
  const std::string xml = engine_test::sample_content_xml(pages);
  const Arg a(xml);
  nr_open(a.address(), a.length());
  nr_layout_rest();
  nr_set_scale(96.0f / 72.0f);
}

void BM_EngineOpen(benchmark::State& state) {
  load_fonts_once();
  const std::string xml = engine_test::sample_content_xml(static_cast<int>(state.range(0)));
  const Arg a(xml);
  for (auto _ : state) {
    benchmark::DoNotOptimize(nr_open(a.address(), a.length()));
    benchmark::DoNotOptimize(nr_layout_rest());
  }
}
BENCHMARK(BM_EngineOpen)->Arg(10)->Arg(50)->Arg(100)->Unit(benchmark::kMillisecond);

void BM_EngineFirstPageStrips(benchmark::State& state) {
  open_pages(static_cast<int>(state.range(0)));
  int strips = 0;
  for (auto _ : state) {
    nr_invalidate();
    strips = repaint(0);
  }
  state.counters["strips"] = strips;
}
BENCHMARK(BM_EngineFirstPageStrips)->Arg(10)->Arg(50)->Arg(100)->Unit(benchmark::kMillisecond);

// The first page right after opening: every glyph of it rasterised anew.
void BM_EngineFirstPageStripsAfterOpen(benchmark::State& state) {
  open_pages(static_cast<int>(state.range(0)));
  const std::string xml = engine_test::sample_content_xml(static_cast<int>(state.range(0)));
  const Arg a(xml);
  for (auto _ : state) {
    state.PauseTiming();
    nr_open(a.address(), a.length());
    nr_set_scale(96.0f / 72.0f);
    state.ResumeTiming();
    repaint(0);
  }
}
BENCHMARK(BM_EngineFirstPageStripsAfterOpen)->Arg(10)->Unit(benchmark::kMillisecond);

void BM_EngineKeystrokeToStrips(benchmark::State& state) {
  open_pages(static_cast<int>(state.range(0)));
  nr_select_all();
  nr_set_caret(nr_caret_off() / 2);
  repaint(nr_caret_page());
  const Arg a("a");
  int dirty = 0;
  int typed = 0;
  for (auto _ : state) {
    nr_insert(a.address(), a.length());
    dirty = repaint(nr_caret_page());
    // Every word of 32 keystrokes is taken back untimed, so that the
    // iterations type into the same document however many the bench runs.
    if (++typed == 32) {
      state.PauseTiming();
      for (; typed > 0; --typed) {
        nr_backspace();
      }
      repaint(nr_caret_page());
      state.ResumeTiming();
    }
  }
  state.counters["dirty_strips"] = dirty;
}
BENCHMARK(BM_EngineKeystrokeToStrips)
    ->Arg(1)
    ->Arg(10)
    ->Arg(50)
    ->Arg(100)
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
