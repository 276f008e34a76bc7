// The caret index over a long table (about 370 pages of three-column rows,
// the shape that made every Up or Down cost every line against every cell):
// building the index, and moving the caret one line down and up from the
// middle of the table; and the index updated after a keystroke in a long
// text. Natively a Google Benchmark; in the wasm tree a plain timing tool run
// under Node.
#include <chrono>
#include <cstdio>
#include <iterator>
#include <string>
#include <string_view>
#include <variant>

#include "base/utf.h"
#include "layout/caret.h"
#include "layout/document.h"
#include "layout/line_cache.h"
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

// One page holding a grid of 150 x 150 tiny cells, each with a word: the
// page shape that made building the index cost every stop against every cell.
layout::LayoutResult dense_page() {
  layout::LayoutResult result;
  layout::Page page;
  std::size_t offset = 0;
  for (int r = 0; r < 150; ++r) {
    for (int c = 0; c < 150; ++c) {
      const float x = 20.0f + 3.8f * static_cast<float>(c);
      const float y = 20.0f + 5.0f * static_cast<float>(r);
      page.cells.push_back(layout::CellRect{offset, x, x + 3.8f, y, y + 5.0f});
      layout::GlyphRun run;
      run.size = 3.0f;
      run.baseline = y + 4.0f;
      for (int g = 0; g < 3; ++g) {
        run.add_glyph(x + 1.0f * static_cast<float>(g), 1.0f, offset++, 1);
      }
      ++offset; // the cell's line feed
      page.runs.push_back(std::move(run));
    }
  }
  result.pages.push_back(std::move(page));
  return result;
}

// A text of `pages` pages of 45 lines of 60 characters, with `extra` more
// characters on the middle page's first line: a keystroke and the text before.
layout::LayoutResult text_pages(std::size_t pages, std::size_t extra) {
  layout::LayoutResult result;
  std::size_t offset = 0;
  for (std::size_t p = 0; p < pages; ++p) {
    layout::Page page;
    for (int l = 0; l < 45; ++l) {
      layout::GlyphRun run;
      run.size = 12.0f;
      run.baseline = 80.0f + 16.0f * static_cast<float>(l);
      const std::size_t n = 60 + (p == pages / 2 && l == 0 ? extra : 0);
      for (std::size_t g = 0; g < n; ++g) {
        run.add_glyph(72.0f + 7.0f * static_cast<float>(g), 7.0f, offset++, 1);
      }
      const float end = 72.0f + 7.0f * static_cast<float>(n);
      page.anchors.push_back(
          layout::CaretAnchor{offset, end, end, run.baseline - 10.0f, 13.0f, run.baseline});
      page.runs.push_back(std::move(run));
    }
    result.pages.push_back(std::move(page));
  }
  return result;
}

// The index after a character typed on the middle page and deleted again,
// alternately, from the index before it: what each keystroke costs the index.
struct Keystrokes {
  explicit Keystrokes(std::size_t n) : pages(n), texts{text_pages(n, 0), text_pages(n, 1)} {
    origins.made = 1;
    index = layout::caret_index_with(texts[0], cache, origins, {});
  }
  void step() {
    const std::size_t next = 1 - at;
    origins.from = origins.made;
    ++origins.made;
    origins.pages.assign(pages, std::nullopt);
    for (std::size_t p = 0; p < pages; ++p) {
      if (p != pages / 2) {
        const std::size_t shift = p < pages / 2 ? 0 : (next == 1 ? 1 : ~std::size_t{0});
        origins.pages[p] = layout::PageOrigin{p, shift};
      }
    }
    index = layout::caret_index_with(texts[next], cache, origins, std::move(index));
    at = next;
  }
  std::size_t pages;
  layout::LayoutResult texts[2];
  layout::CaretCache cache;
  layout::PageOrigins origins;
  layout::CaretIndex index;
  std::size_t at = 0;
};

// Running text of about `pages` pages, short and long paragraphs without
// page breaks; with `split`, its tenth paragraph broken in two, as an Enter
// near the start leaves it: every line after moves, and pages with them.
udf_model::Document running_text(int pages, bool split) {
  static constexpr const char* kWords[] = {
      "Davacı ",   "vekili ",  "dilekçesinde ", "müvekkilinin ", "işyerinde ", "çalıştığı ",
      "süre ",     "boyunca ", "ücret ",        "alacaklarının ", "ödendiği ", "tanıklar ",
      "doğru ",    "okumuştur ", "mahkemesi ",  "kararı ",        "gereği ",   "itiraz "};
  udf_model::Document doc = udf_model::Document::blank();
  doc.elements.clear();
  doc.text.clear();
  // The text's length kept at hand: counting it for every paragraph would
  // cost the fixture more than the figures.
  std::size_t chars = 0;
  const auto add_paragraph = [&](std::string_view text) {
    udf_model::Paragraph p;
    p.inlines.push_back(udf_model::Run{});
    udf_model::Run& run = std::get<udf_model::Run>(p.inlines.back());
    run.start = chars;
    run.length = base::utf8_char_count(text);
    doc.text += text;
    doc.text += "\n";
    chars += run.length + 1;
    doc.elements.push_back(std::move(p));
  };
  for (int i = 0; i < pages * 35; ++i) {
    std::string line = std::to_string(i + 1) + ". ";
    const int words = 3 + (i * 7) % 19;
    for (int w = 0; w < words; ++w) {
      line += kWords[(i * 3 + w * 7) % std::size(kWords)];
    }
    if (split && i == 9) {
      add_paragraph(line.substr(0, 4));
      line.erase(0, 4);
    }
    add_paragraph(line);
  }
  return doc;
}

// The index after that Enter and its Backspace, alternately, each relaid out
// with the line cache beforehand: what the index costs an Enter.
struct Enters {
  explicit Enters(int pages) : docs{running_text(pages, false), running_text(pages, true)} {
    options.verification_footer = false;
    result = layout::layout_document_with(docs[0], fonts, options, &lines);
    index = layout::caret_index_with(result, cache, lines.origins(), {});
  }
  void relayout() {
    at = 1 - at;
    result = layout::relayout_document(docs[at], fonts, options, lines, std::move(result));
  }
  void reindex() {
    index = layout::caret_index_with(result, cache, lines.origins(), std::move(index));
  }
  layout_test::TestFonts fonts;
  layout::LayoutOptions options;
  udf_model::Document docs[2];
  layout::LineCache lines;
  layout::LayoutResult result;
  layout::CaretCache cache;
  layout::CaretIndex index;
  int at = 0;
};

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

static void BM_CaretIndexDensePage(benchmark::State& state) {
  const layout::LayoutResult result = dense_page();
  for (auto _ : state) {
    auto index = result.caret_index();
    benchmark::DoNotOptimize(index);
  }
  state.counters["cells"] = static_cast<double>(result.pages[0].cells.size());
}
BENCHMARK(BM_CaretIndexDensePage)->Unit(benchmark::kMillisecond);

static void BM_CaretIndexAfterKeystroke(benchmark::State& state) {
  Keystrokes k(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    k.step();
    benchmark::DoNotOptimize(k.index);
  }
  state.counters["lines"] = static_cast<double>(k.index.lines.size());
}
BENCHMARK(BM_CaretIndexAfterKeystroke)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);

static void BM_CaretIndexAfterEnter(benchmark::State& state) {
  Enters e(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    e.relayout();
    state.ResumeTiming();
    e.reindex();
    benchmark::DoNotOptimize(e.index);
  }
  state.counters["pages"] = static_cast<double>(e.result.pages.size());
  state.counters["lines"] = static_cast<double>(e.index.lines.size());
  state.counters["moved"] = static_cast<double>(e.cache.moved());
}
BENCHMARK(BM_CaretIndexAfterEnter)->Arg(300)->Arg(1000)->Unit(benchmark::kMillisecond);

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
  const layout::LayoutResult dense = dense_page();
  const double dense_build = time([&] { (void)dense.caret_index(); }, 3);
  std::printf("caret index  one page of %zu cells  build %8.2f ms\n", dense.pages[0].cells.size(),
              dense_build * 1e3);
  std::printf("caret index  %zu pages %zu lines %zu cells  build %8.2f ms  down+up %8.3f ms\n",
              l.result.pages.size(), l.index.lines.size(), l.index.cells.size(), build * 1e3,
              move * 1e3);
  for (const std::size_t pages : {std::size_t{10}, std::size_t{100}}) {
    Keystrokes k(pages);
    const double step = time([&] { k.step(); }, 200);
    std::printf("caret index  after a keystroke in %zu pages  %8.3f ms\n", pages, step * 1e3);
  }
  for (const int pages : {300, 1000}) {
    Enters e(pages);
    double total = 0;
    constexpr int kRounds = 20;
    for (int i = 0; i < kRounds; ++i) {
      e.relayout();
      total += time([&] { e.reindex(); }, 1);
    }
    std::printf("caret index  after an Enter or Backspace in %zu pages  %8.3f ms\n",
                e.result.pages.size(), total / kRounds * 1e3);
  }
  return 0;
}

#endif
