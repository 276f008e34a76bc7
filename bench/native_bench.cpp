// One keystroke on the native road, as the page drives it: doc_insert in the
// middle of a document of 1 to 100 pages (editor call, relayout, page
// versions, the state's JSON), then the /page/ image of every page whose
// version moved, through the scheme's source (band signatures and the
// patched bitmap, copied out as the route copies it). The documents and the
// caret's place are those of engine_bench's BM_EngineKeystrokeToStrips, the
// engine road's keystroke up to its repainted strips, so the two read side
// by side.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "app/commands/native_editing.h"
#include "app/ipc/ipc_json.h"
#include "app/services/scheme_source.h"
#include "editor-wasm/tests/sample_doc.h"

namespace {

using norvak_app::AppState;

// The scale key of a page shown at 100 % on a screen of ratio 1: 1.5 pixels
// per point.
constexpr uint32_t kScaleKey = 3;

AppState& app_state() {
  static AppState* state = [] {
    auto fonts = snapshot::fontset::FontSet::system();
    if (!fonts) {
      std::fprintf(stderr, "yazı tipleri yok: %s\n", fonts.error().message.c_str());
      std::exit(1);
    }
    return new AppState(std::move(*fonts));
  }();
  return *state;
}

// A document of `pages` pages opened from a file, every page image fetched
// once, the caret in the middle of the text.
uint64_t open_pages(AppState& state, int pages) {
  const auto path = std::filesystem::temp_directory_path() /
                    ("native_bench_" + std::to_string(pages) + ".xml");
  std::ofstream(path, std::ios::binary) << engine_test::sample_content_xml(pages);
  auto info = norvak_app::open_doc(state, path.string());
  std::filesystem::remove(path);
  if (!info) {
    std::fprintf(stderr, "open_doc: %s\n", info.error().c_str());
    std::exit(1);
  }
  norvak_app::HostSchemeSource source(state, {});
  for (uint64_t p = 0; p < info->n_pages; ++p) {
    benchmark::DoNotOptimize(source.page_bmp(info->id, p, kScaleKey));
  }
  auto end = norvak_app::doc_move(state, info->id, "docend", false);
  uint64_t chars = 0;
  {
    auto table = state.docs.lock();
    chars = table->find(info->id)->editor.head();
  }
  benchmark::DoNotOptimize(end);
  norvak_app::doc_caret_set(state, info->id, chars / 2);
  return info->id;
}

// The answer as the IPC sends it, then the images whose version moved.
int apply_answer(AppState& state, uint64_t id, const norvak_app::DocState& answer,
                 std::vector<uint64_t>& versions) {
  auto text = norvak_app::ipc::write_json(norvak_app::ipc::OrderedJson(answer));
  benchmark::DoNotOptimize(text);
  norvak_app::HostSchemeSource source(state, {});
  int fetched = 0;
  for (std::size_t p = 0; p < answer.page_ver.size(); ++p) {
    if (p >= versions.size() || versions[p] != answer.page_ver[p]) {
      benchmark::DoNotOptimize(source.page_bmp(id, p, kScaleKey));
      ++fetched;
    }
  }
  versions = answer.page_ver;
  return fetched;
}

void BM_NativeKeystrokeToPageBitmap(benchmark::State& bench) {
  AppState& state = app_state();
  const uint64_t id = open_pages(state, static_cast<int>(bench.range(0)));
  std::vector<uint64_t> versions = norvak_app::doc_state(state, id)->page_ver;
  int fetched = 0;
  int typed = 0;
  for (auto _ : bench) {
    auto answer = norvak_app::doc_insert(state, id, "a");
    fetched = apply_answer(state, id, *answer, versions);
    // Every word of 32 keystrokes is taken back untimed, as the engine's
    // bench does, so that the iterations type into the same document.
    if (++typed == 32) {
      bench.PauseTiming();
      for (; typed > 0; --typed) {
        answer = norvak_app::doc_backspace(state, id);
      }
      apply_answer(state, id, *answer, versions);
      bench.ResumeTiming();
    }
  }
  bench.counters["pages_fetched"] = fetched;
  norvak_app::close_doc(state, id);
}
BENCHMARK(BM_NativeKeystrokeToPageBitmap)
    ->Arg(1)
    ->Arg(10)
    ->Arg(50)
    ->Arg(100)
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
