// The editor alone (no layout) on a generated 100-page document with undo
// on: typing 1,000 characters one by one, 1,000 Backspaces and 1,000 Deletes
// one by one, pressing Enter 100 times, 1,000
// edits of several kinds, and one undo snapshot. Reports time per operation, the history's
// estimated bytes and the process's peak resident memory.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <string>

#include "base/utf.h"
#include "editor-core/editor.h"

namespace {

namespace um = udf_model;

// About 100 pages: 3000 paragraphs of mixed plain, bold and italic runs.
const um::Document& hundred_pages() {
  static const um::Document doc = [] {
    um::Document d = um::Document::blank();
    d.elements.clear();
    d.text.clear();
    um::Offset at = 0;
    const std::string words[] = {"Davacı ",       "vekili ",      "dilekçesinde ", "özetle ",
                                 "müvekkilinin ", "davalıya ",    "ait ",          "işyerinde ",
                                 "çalıştığını ",  "belirtmiştir "};
    for (int i = 0; i < 3000; ++i) {
      um::Paragraph p;
      for (int r = 0; r < 3; ++r) {
        std::string text;
        for (int w = 0; w < 4 + (i + r) % 5; ++w) {
          text += words[(i * 7 + r * 3 + w) % 10];
        }
        if (r == 2) {
          text += "\n";
        }
        um::Run run;
        run.style.bold = r == 1;
        run.style.italic = (i % 4 == 0) && r == 2;
        run.start = at;
        run.length = base::utf8_char_count(text);
        at += run.length;
        d.text += text;
        p.inlines.push_back(run);
      }
      d.elements.push_back(std::move(p));
    }
    return d;
  }();
  return doc;
}

double peak_rss_mb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0; // kilobytes on Linux
}

// A caret in the middle of the document, inside a paragraph.
void place_caret(editor_core::Editor& ed) {
  const um::Offset mid = base::utf8_char_count(ed.document().text) / 2;
  ed.set_caret(mid);
}

void report(benchmark::State& state, const editor_core::Editor& ed, int64_t ops) {
  // Seconds per single operation (printed with an SI prefix, e.g. 12.3u).
  state.counters["time_per_op"] =
      benchmark::Counter(static_cast<double>(state.iterations() * ops),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["history_MB"] = static_cast<double>(ed.undo_cost_sum()) / 1e6;
  state.counters["undo_steps"] = static_cast<double>(ed.undo_history().size());
  state.counters["peak_rss_MB"] = peak_rss_mb();
}

void type_chars(editor_core::Editor& ed, int n) {
  for (int i = 0; i < n; ++i) {
    ed.insert(i % 7 == 6 ? " " : "ş");
  }
}
void press_backspaces(editor_core::Editor& ed, int n) {
  for (int i = 0; i < n; ++i) {
    ed.backspace();
  }
}
void press_deletes(editor_core::Editor& ed, int n) {
  for (int i = 0; i < n; ++i) {
    ed.delete_forward();
  }
}
void press_enters(editor_core::Editor& ed, int n) {
  for (int i = 0; i < n; ++i) {
    ed.press_enter();
  }
}

// Times `edits` (n operations) on a fresh 100-page editor per iteration.
template <typename Edits> void time_edits(benchmark::State& state, int n, Edits edits) {
  editor_core::Editor last;
  for (auto _ : state) {
    state.PauseTiming();
    editor_core::Editor ed(hundred_pages());
    place_caret(ed);
    state.ResumeTiming();
    edits(ed, n);
    state.PauseTiming();
    last = std::move(ed);
    state.ResumeTiming();
  }
  report(state, last, n);
}

void BM_Type1000Chars(benchmark::State& state) {
  time_edits(state, 1000, type_chars);
}
BENCHMARK(BM_Type1000Chars)->Unit(benchmark::kMillisecond);

// From the middle of a paragraph: most keys take a character inside it, a
// few join it with its neighbour.
void BM_Backspace1000Times(benchmark::State& state) {
  time_edits(state, 1000, press_backspaces);
}
BENCHMARK(BM_Backspace1000Times)->Unit(benchmark::kMillisecond);

void BM_Delete1000Times(benchmark::State& state) {
  time_edits(state, 1000, press_deletes);
}
BENCHMARK(BM_Delete1000Times)->Unit(benchmark::kMillisecond);

void BM_Enter100Times(benchmark::State& state) {
  time_edits(state, 100, press_enters);
}
BENCHMARK(BM_Enter100Times)->Unit(benchmark::kMillisecond);

// 1,000 edits of several kinds with the caret moving over the document, each
// its own undo step: the history and the process stay small (the history
// holds what the edits changed, not 500 copies of the document).
void mixed_edits(editor_core::Editor& ed, int n) {
  const um::Offset chars = base::utf8_char_count(ed.document().text);
  for (int i = 0; i < n; ++i) {
    ed.set_caret((static_cast<um::Offset>(i) * 7919u) % chars); // also ends the typing run
    if (i % 3 == 0) {
      ed.press_enter();
    } else if (i % 3 == 1) {
      ed.insert("ş");
    } else {
      ed.backspace();
    }
  }
}
void BM_Edit1000Mixed(benchmark::State& state) {
  time_edits(state, 1000, mixed_edits);
}
BENCHMARK(BM_Edit1000Mixed)->Unit(benchmark::kMillisecond);

// One undo step of the document: what every non-typing edit pays (after the
// first, a comparison with the step before rather than a copy).
void BM_Snapshot(benchmark::State& state) {
  editor_core::Editor ed(hundred_pages());
  for (auto _ : state) {
    ed.snapshot();
    if (ed.undo_history().size() >= 100) {
      state.PauseTiming();
      ed.clear_history();
      state.ResumeTiming();
    }
  }
  report(state, ed, 1);
}
BENCHMARK(BM_Snapshot)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
