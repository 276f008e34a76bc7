// Parsing DejaVu Sans and extracting every glyph's outline, beside FreeType
// opening the same bytes and loading every glyph unscaled. Ends with the
// ratio of the two times (ours / FreeType).
#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/collecting_reporter.h"
#include "font/font.h"

namespace {

// Measures one font read from disk through two parsers and sets the times side by side. The bytes
// are loaded once and shared, so disk access stays out of both loops; a missing file gives an
// empty vector, which main turns into exit code 1 before any benchmark runs. Both benchmarks count
// outline points, and main reads their times back from the reporter by registered name.
const std::vector<uint8_t>& font_bytes() {
  static const std::vector<uint8_t> bytes = [] {
    std::ifstream f("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
  }();
  return bytes;
}

void outlines_ours(benchmark::State& state) {
  int64_t points = 0;
  for (auto _ : state) {
    auto f = font::Font::parse(font_bytes()); // copies the bytes, as a caller handing them over
    if (!f) {
      state.SkipWithError("parse failed");
      return;
    }
    // Reset on each pass, so the counter shows the points of one pass over the font, not a sum
    // that grows with the iterations.
    points = 0;
    for (uint32_t g = 0; g < f->num_glyphs; ++g) {
      auto o = f->outline(static_cast<uint16_t>(g));
      if (o) {
        points += static_cast<int64_t>(o->points.size());
      }
    }
    benchmark::DoNotOptimize(points);
  }
  state.counters["points"] = static_cast<double>(points);
}

// The library is set up once outside the loop; opening and closing the face is timed with the
// glyphs.
void outlines_freetype(benchmark::State& state) {
  FT_Library lib = nullptr;
  FT_Init_FreeType(&lib);
  int64_t points = 0;
  for (auto _ : state) {
    // FreeType reads a memory face in place, so this buffer has to outlive the face: FT_Done_Face
    // runs before the scope ends.
    const std::vector<uint8_t> copy = font_bytes(); // the same copy ours makes
    FT_Face face = nullptr;
    if (FT_New_Memory_Face(lib, copy.data(), static_cast<FT_Long>(copy.size()), 0, &face) != 0) {
      state.SkipWithError("FreeType could not open the font");
      // Leaves the loop instead of returning, so that FT_Done_FreeType still runs.
      break;
    }
    points = 0;
    for (FT_Long g = 0; g < face->num_glyphs; ++g) {
      // Unscaled loading gives font units and needs no pixel size set first. Glyphs that fail to
      // load add no points.
      if (FT_Load_Glyph(face, static_cast<FT_UInt>(g), FT_LOAD_NO_SCALE) == 0) {
        points += face->glyph->outline.n_points;
      }
    }
    benchmark::DoNotOptimize(points);
    FT_Done_Face(face);
  }
  FT_Done_FreeType(lib);
  state.counters["points"] = static_cast<double>(points);
}

} // namespace

int main(int argc, char** argv) {
  benchmark::RegisterBenchmark("outlines/ours", outlines_ours)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("outlines/freetype", outlines_freetype)
      ->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  if (font_bytes().empty()) {
    std::fprintf(stderr, "DejaVuSans.ttf not found\n");
    return 1;
  }
  bench::CollectingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // A benchmark filter on the command line can leave one side out; the ratio needs both. 30 ms
  // against 20 ms prints 1.500, so below 1 ours is faster.
  if (reporter.times.count("outlines/ours") && reporter.times.count("outlines/freetype")) {
    std::printf("\nours / FreeType: parse and all outlines of DejaVu Sans, time %.3f\n",
                reporter.times["outlines/ours"] / reporter.times["outlines/freetype"]);
  }
  benchmark::Shutdown();
  return 0;
}
