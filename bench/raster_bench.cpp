// Our glyph rasteriser against FreeType (unhinted, anti-aliased) on every
// glyph of Liberation Serif and DejaVu Sans at 12 pt and 48 pt at 96 dpi:
// outline reading plus rasterising on each side, and our rasterising alone
// from outlines read beforehand. Ends with the ratios ours / FreeType.
#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/collecting_reporter.h"
#include "font/font.h"
#include "raster/rasterize.h"

namespace {

struct Face {
  std::string name;
  std::string path;
};

const Face kFaces[] = {
    {"LiberationSerif", "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf"},
    {"DejaVuSans", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"},
};

// Pixels per em of a point size at 96 dpi.
float px_per_em(float points) {
  return points * 96.0f / 72.0f;
}

struct Loaded {
  font::Font font;
  std::vector<font::Outline> outlines;
};

const Loaded& loaded(const std::string& path) {
  static std::map<std::string, std::unique_ptr<Loaded>> cache;
  auto& slot = cache[path];
  if (!slot) {
    auto f = font::Font::from_file(path);
    if (!f) {
      std::fprintf(stderr, "cannot read %s\n", path.c_str());
      std::exit(1);
    }
    slot = std::make_unique<Loaded>(Loaded{std::move(*f), {}});
    for (uint32_t g = 0; g < slot->font.num_glyphs; ++g) {
      auto o = slot->font.outline(static_cast<uint16_t>(g));
      slot->outlines.push_back(o ? std::move(*o) : font::Outline{});
    }
  }
  return *slot;
}

void ours_full(benchmark::State& state, const Face& face, float points) {
  const Loaded& l = loaded(face.path);
  const float size = px_per_em(points);
  // One outline reused glyph after glyph, as a glyph cache reads them (and
  // as FreeType reuses its glyph slot).
  font::Outline o;
  for (auto _ : state) {
    uint64_t ink = 0;
    for (uint32_t g = 0; g < l.font.num_glyphs; ++g) {
      if (!l.font.outline_into(static_cast<uint16_t>(g), o))
        continue;
      const raster::Coverage c = raster::rasterize(o, l.font.units_per_em, size);
      ink += c.data.size();
    }
    benchmark::DoNotOptimize(ink);
  }
  state.SetItemsProcessed(state.iterations() * l.font.num_glyphs);
}

void ours_raster_only(benchmark::State& state, const Face& face, float points) {
  const Loaded& l = loaded(face.path);
  const float size = px_per_em(points);
  for (auto _ : state) {
    uint64_t ink = 0;
    for (const font::Outline& o : l.outlines) {
      const raster::Coverage c = raster::rasterize(o, l.font.units_per_em, size);
      ink += c.data.size();
    }
    benchmark::DoNotOptimize(ink);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(l.outlines.size()));
}

void freetype(benchmark::State& state, const Face& face, float points) {
  FT_Library lib = nullptr;
  FT_Face ft = nullptr;
  if (FT_Init_FreeType(&lib) != 0 || FT_New_Face(lib, face.path.c_str(), 0, &ft) != 0) {
    state.SkipWithError("FreeType cannot open the face");
    return;
  }
  FT_Set_Char_Size(ft, 0, static_cast<FT_F26Dot6>(points * 64), 96, 96);
  for (auto _ : state) {
    uint64_t ink = 0;
    for (FT_Long g = 0; g < ft->num_glyphs; ++g) {
      if (FT_Load_Glyph(ft, static_cast<FT_UInt>(g), FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0)
        continue;
      if (FT_Render_Glyph(ft->glyph, FT_RENDER_MODE_NORMAL) != 0)
        continue;
      ink += ft->glyph->bitmap.rows * ft->glyph->bitmap.width;
    }
    benchmark::DoNotOptimize(ink);
  }
  state.SetItemsProcessed(state.iterations() * ft->num_glyphs);
  FT_Done_Face(ft);
  FT_Done_FreeType(lib);
}

} // namespace

double fastest_of(const std::vector<double>& v) {
  return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end());
}

int main(int argc, char** argv) {
  std::vector<std::string> groups;
  for (const Face& face : kFaces) {
    for (float points : {12.0f, 48.0f}) {
      const std::string g = face.name + "/" + std::to_string(static_cast<int>(points)) + "pt";
      groups.push_back(g);
      benchmark::RegisterBenchmark((g + "/ours").c_str(), ours_full, face, points)
          ->Unit(benchmark::kMillisecond)
          ->ComputeStatistics("min", fastest_of);
      benchmark::RegisterBenchmark((g + "/ours_raster_only").c_str(), ours_raster_only, face,
                                   points)
          ->Unit(benchmark::kMillisecond)
          ->ComputeStatistics("min", fastest_of);
      benchmark::RegisterBenchmark((g + "/freetype").c_str(), freetype, face, points)
          ->Unit(benchmark::kMillisecond)
          ->ComputeStatistics("min", fastest_of);
    }
  }
  // Repeated and interleaved by default, so that a change of load between
  // our runs and FreeType's moves both medians alike; flags given after
  // these win.
  std::vector<char*> args{argv[0]};
  std::string repetitions = "--benchmark_repetitions=9";
  std::string interleave = "--benchmark_enable_random_interleaving=true";
  std::string aggregates = "--benchmark_report_aggregates_only=true";
  args.insert(args.end(), {repetitions.data(), interleave.data(), aggregates.data()});
  args.insert(args.end(), argv + 1, argv + argc);
  int count = static_cast<int>(args.size());
  args.push_back(nullptr);
  benchmark::Initialize(&count, args.data());
  bench::CollectingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  // The medians, and the fastest repetitions, which a burst of load on a
  // shared machine moves far less.
  const auto print = [&](const std::map<std::string, double>& times, const char* what) {
    std::printf("\nours / FreeType, %s (time for every glyph of the face)\n", what);
    for (const std::string& g : groups) {
      const auto ft = times.find(g + "/freetype");
      const auto full = times.find(g + "/ours");
      const auto only = times.find(g + "/ours_raster_only");
      if (ft == times.end() || full == times.end())
        continue;
      std::printf("%-22s outline + raster %.2f", g.c_str(), full->second / ft->second);
      if (only != times.end())
        std::printf("   raster only %.2f", only->second / ft->second);
      std::printf("\n");
    }
  };
  print(reporter.times, "medians");
  print(reporter.fastest, "fastest runs");
  benchmark::Shutdown();
  return 0;
}
