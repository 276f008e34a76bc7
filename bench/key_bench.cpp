// The keys of a long document as the page drives them, natively through the
// engine's exports: Enter, Backspace, Delete and a typed key near the start
// of the document, each followed by what the page asks after a key (the
// toolbar's queries, the caret, the selection and the dirty strips of the
// caret's page, rendered), then apart the rest of the layout that the page
// asks for after the next frame; the toolbar's queries one by one; and the
// dirty strips of every page after a typed key on the first (the background
// pass).
// Prints one line per figure (document, figure, median milliseconds, runs);
// bench/key_bench.mjs runs it beside the same steps in the wasm module.
// Usage: key_bench FILE.udf...
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "bench/engine_calls.h"
#include "editor-wasm/edit_exports.h"
#include "editor-wasm/exports.h"
#include "editor-wasm/frame.h"
#include "editor-wasm/tests/sample_doc.h"

namespace {

using bench_engine::Arg;
using bench_engine::load_fonts;
using bench_engine::release;
using bench_engine::repaint;

double now_ms() {
  return std::chrono::duration<double, std::milli>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The toolbar's queries after a key.
void toolbar() {
  nr_state_bold();
  nr_state_italic();
  nr_state_underline();
  nr_state_strike();
  nr_state_sub();
  nr_state_sup();
  nr_state_alignment();
  nr_state_marks();
  release(nr_para_state());
  nr_text_list_kind();
  nr_table_state();
  nr_can_undo();
  nr_can_redo();
  nr_state_font_size();
  release(nr_state_font_family());
  release(nr_current_style());
  nr_is_dirty();
}

// What the page does after every key.
void after_key() {
  nr_n_pages();
  repaint(nr_caret_page());
  release(nr_sel_rects());
  release(nr_list_link_rects());
  nr_caret_valid();
  nr_caret_page();
  nr_caret_x();
  nr_caret_top();
  nr_caret_h();
  toolbar();
}

// Median of runs of f, as many as fit in about `budget_ms` (at least 5, at
// most `most`).
std::pair<double, int> median_of(const std::function<void()>& f, int most, double budget_ms,
                                 const std::function<void()>& between = {}) {
  std::vector<double> times;
  const double start = now_ms();
  while (static_cast<int>(times.size()) < most &&
         (times.size() < 5 || now_ms() - start < budget_ms)) {
    const double t = now_ms();
    f();
    times.push_back(now_ms() - t);
    if (between) {
      between();
    }
  }
  std::sort(times.begin(), times.end());
  return {times[times.size() / 2], static_cast<int>(times.size())};
}

void report(const std::string& doc, const char* figure, std::pair<double, int> m) {
  std::printf("%s\t%s\t%.5f\t%d\n", doc.c_str(), figure, m.first, m.second);
  std::fflush(stdout);
}

std::string base_name(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("kullanım: key_bench BELGE.udf...\n", stderr);
    return 2;
  }
  load_fonts();
  for (int i = 1; i < argc; ++i) {
    const std::vector<uint8_t> bytes = engine_test::read_file(argv[i]);
    const int32_t opened = [&] {
      const Arg a(std::span<const uint8_t>(bytes.data(), bytes.size()));
      return nr_open(a.address(), a.length());
    }();
    if (opened != 0) {
      std::fprintf(stderr, "%s açılamadı\n", argv[i]);
      return 1;
    }
    // As the page does once the first screen is shown.
    nr_layout_rest();
    const std::string doc = base_name(argv[i]) + " " + std::to_string(nr_n_pages());
    nr_set_scale(96.0f / 72.0f);
    // Near the start: inside the first page's second paragraph, every page
    // painted once as the page's background pass leaves them.
    nr_set_caret(300);
    for (int32_t p = 0; p < nr_n_pages(); ++p) {
      repaint(p);
    }
    after_key();
    // Enter and the Backspace that takes it back, each timed with the
    // page's work after it (what the next frame waits for), and apart the
    // rest of the layout that the page asks for after that frame.
    std::vector<double> enters, backs, enter_rests, back_rests;
    const auto timed = [](std::vector<double>& into, const std::function<void()>& f) {
      const double t = now_ms();
      f();
      into.push_back(now_ms() - t);
    };
    const double start = now_ms();
    while (enters.size() < 21 && (enters.size() < 5 || now_ms() - start < 8000)) {
      timed(enters, [] {
        nr_enter();
        after_key();
      });
      timed(enter_rests, [] { nr_layout_rest(); });
      timed(backs, [] {
        nr_backspace();
        after_key();
      });
      timed(back_rests, [] { nr_layout_rest(); });
    }
    const auto mid = [](std::vector<double> v) {
      std::sort(v.begin(), v.end());
      return std::pair<double, int>{v[v.size() / 2], static_cast<int>(v.size())};
    };
    report(doc, "enter", mid(enters));
    report(doc, "enter: the rest after the frame", mid(enter_rests));
    report(doc, "backspace", mid(backs));
    report(doc, "backspace: the rest after the frame", mid(back_rests));
    // Delete of the character after the caret, typed back untimed.
    const Arg letter("a");
    nr_insert(letter.address(), letter.length());
    nr_move(0, 0); // one character left: before the typed one
    report(doc, "delete",
           median_of(
               [] {
                 nr_delete();
                 after_key();
               },
               21, 4000,
               [&] {
                 nr_layout_rest();
                 nr_insert(letter.address(), letter.length());
                 nr_move(0, 0);
                 after_key();
                 nr_layout_rest();
               }));
    report(doc, "typed key",
           median_of(
               [&] {
                 nr_insert(letter.address(), letter.length());
                 after_key();
               },
               41, 4000, [] { nr_layout_rest(); }));
    // The queries the toolbar asks after every key, one by one and all
    // together, each in batches of 100 calls (a call is far below the
    // clock's resolution), per call.
    const auto per_call = [](const std::function<void()>& query) {
      auto m = median_of(
          [&] {
            for (int k = 0; k < 100; ++k) {
              query();
            }
          },
          41, 500);
      m.first /= 100;
      return m;
    };
    report(doc, "nr_text_list_kind", per_call([] { nr_text_list_kind(); }));
    report(doc, "nr_para_state", per_call([] { release(nr_para_state()); }));
    report(doc, "nr_state_alignment", per_call([] { nr_state_alignment(); }));
    report(doc, "nr_table_state", per_call([] { nr_table_state(); }));
    report(doc, "nr_current_style", per_call([] { release(nr_current_style()); }));
    report(doc, "toolbar, all queries", per_call(toolbar));
    // A typed key on the first page, then the background pass over every
    // page.
    const Arg again("e");
    nr_insert(again.address(), again.length());
    repaint(nr_caret_page());
    nr_layout_rest();
    report(doc, "dirty strips, all pages",
           median_of(
               [] {
                 for (int32_t p = 0; p < nr_n_pages(); ++p) {
                   release(nr_dirty_strips(p));
                 }
               },
               11, 3000,
               [&] {
                 nr_insert(again.address(), again.length());
                 repaint(nr_caret_page());
                 nr_layout_rest();
               }));
  }
  return 0;
}
