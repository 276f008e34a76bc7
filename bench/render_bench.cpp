// Rendering every page of a 20-page generated document with the test fonts
// at 96 and at 300 dpi, with a glyph cache kept across renders (warm) and a
// fresh one per render (cold), plus the page's 64-row strips and its band
// signatures. Natively a Google Benchmark; in the wasm tree a plain timing
// tool run under Node, to set beside it.
#include <chrono>
#include <cstdio>
#include <vector>

#include "layout/document.h"
#include "layout/tests/engine_fixtures.h"
#include "snapshot/render.h"
#include "snapshot/signatures.h"
#include "snapshot/tests/render_fixtures.h"

#ifndef __wasm__
#include <benchmark/benchmark.h>
#endif

namespace {

// The per-page figure of the wasm tool divides by this constant, not by the layout's page count,
// so bench_layout must return exactly this many pages.
constexpr std::size_t kPages = 20;
constexpr float kScale96 = 96.0f / 72.0f;
constexpr float kScale300 = 300.0f / 72.0f;

// A generated document grown until it fills 20 pages; pages beyond are dropped.
const layout::LayoutResult& bench_layout() {
  // Built on the first call and shared from then on; callers fetch it before their timed loops, so
  // the document's layout is not part of any figure.
  static const layout::LayoutResult result = [] {
    auto& fonts = const_cast<snapshot::fontset::FontSet&>(render_test::test_fonts());
    layout::LayoutOptions o;
    o.verification_footer = false;
    // Each round lays out a whole new document (80, 120, 160 paragraphs and so on) and has no
    // upper bound: it ends only when the page count is reached.
    for (int paragraphs = 80;; paragraphs += 40) {
      auto r = layout::layout_document_with(layout_test::generated_document(20261221, paragraphs),
                                            fonts, o);
      if (r.pages.size() >= kPages) {
        r.pages.resize(kPages);
        return r;
      }
    }
  }();
  return result;
}

// The cache lives across the pages, so even after a clear the later pages of a pass can find
// glyphs drawn for the earlier ones.
void render_all(const layout::LayoutResult& r, float s, snapshot::GlyphCache& cache) {
  for (const auto& page : r.pages) {
    auto c = snapshot::render_page_region(page, r, render_test::test_fonts(), s, false, cache, 0,
                                          snapshot::page_rows(r, s));
    (void)c;
  }
}

void render_strips(const layout::LayoutResult& r, float s, snapshot::GlyphCache& cache) {
  const uint32_t rows = snapshot::page_rows(r, s);
  for (const auto& page : r.pages) {
    // The last strip is cut at the page's end: of 1,123 rows, the 18th strip starts at 1,088 and
    // has 35.
    for (uint32_t y0 = 0; y0 < rows; y0 += 64) {
      auto c = snapshot::render_page_region(page, r, render_test::test_fonts(), s, false, cache, y0,
                                            std::min(rows, y0 + 64));
      (void)c;
    }
  }
}

void signatures(const layout::LayoutResult& r, float s) {
  for (const auto& page : r.pages) {
    auto v = snapshot::strip_signatures(page, r, render_test::test_fonts(), s, 64);
    (void)v;
  }
}

} // namespace

#ifndef __wasm__

static void BM_RenderPages(benchmark::State& state) {
  const auto& r = bench_layout();
  const float s = state.range(0) == 300 ? kScale300 : kScale96;
  const bool warm = state.range(1) != 0;
  snapshot::GlyphCache cache;
  // This untimed pass fills the cache, so the warm case has its glyphs from the first iteration.
  render_all(r, s, cache);
  for (auto _ : state) {
    if (!warm) {
      // Clearing is inside the timed loop, so its cost counts in the cold figure.
      cache.clear();
    }
    render_all(r, s, cache);
  }
  // The inverted rate is time / (value * iterations): with 20 pages the value is 0.02, so 10
  // iterations in 2 s give 2 / 0.2 = 10 ms per page.
  state.counters["ms_per_page"] = benchmark::Counter(static_cast<double>(r.pages.size()) / 1e3,
                                                     benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}
BENCHMARK(BM_RenderPages)
    ->ArgsProduct({{96, 300}, {0, 1}})
    ->ArgNames({"dpi", "warm_cache"})
    ->Unit(benchmark::kMillisecond);

static void BM_RenderStrips(benchmark::State& state) {
  const auto& r = bench_layout();
  const float s = state.range(0) == 300 ? kScale300 : kScale96;
  // Nothing fills this cache beforehand, so the first iteration pays for drawing the glyphs and
  // the later ones reuse them.
  snapshot::GlyphCache cache;
  for (auto _ : state) {
    render_strips(r, s, cache);
  }
  state.counters["ms_per_page"] = benchmark::Counter(static_cast<double>(r.pages.size()) / 1e3,
                                                     benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}
BENCHMARK(BM_RenderStrips)->Arg(96)->Arg(300)->ArgName("dpi")->Unit(benchmark::kMillisecond);

// Without a per-page counter, the time reported is for one pass over all 20 pages.
static void BM_StripSignatures(benchmark::State& state) {
  const auto& r = bench_layout();
  for (auto _ : state) {
    signatures(r, kScale96);
  }
}
BENCHMARK(BM_StripSignatures)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();

#else

namespace {

// Five rounds taking 2 s give 2 * 1000 / 5 / 20 = 20 ms; f must go over the whole layout once per
// call.
template <class F> double ms_per_page(int rounds, F&& f) {
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < rounds; ++i) {
    f();
  }
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  return s * 1e3 / rounds / static_cast<double>(kPages);
}

} // namespace

int main() {
  const auto& r = bench_layout();
  for (float s : {kScale96, kScale300}) {
    // The exact comparison holds because s is a copy of the constant itself.
    const int dpi = s == kScale96 ? 96 : 300;
    const int rounds = dpi == 96 ? 5 : 2;
    snapshot::GlyphCache cache;
    // The cold rounds must come first: the last one leaves the cache filled at this scale, which
    // the warm and strip rounds below depend on.
    const double cold = ms_per_page(rounds, [&] {
      cache.clear();
      render_all(r, s, cache);
    });
    const double warm = ms_per_page(rounds, [&] { render_all(r, s, cache); });
    const double strips = ms_per_page(rounds, [&] { render_strips(r, s, cache); });
    std::printf("render %3d dpi  cold cache %7.2f ms/page  warm cache %7.2f ms/page  "
                "64-row strips %7.2f ms/page\n",
                dpi, cold, warm, strips);
  }
  const double sig = ms_per_page(20, [&] { signatures(r, kScale96); });
  std::printf("strip_signatures 96 dpi  %7.3f ms/page\n", sig);
  return 0;
}

#endif
