// Developer tool for looking at rendered pages: prepares a UDF file with
// the system fonts and writes each page as a PNG at a given scale (pixels
// per point). Not part of the product.
//   render_tool FILE.udf OUT_PREFIX [SCALE] [--guides]
// writes OUT_PREFIX-1.png, OUT_PREFIX-2.png, ...
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "snapshot/prepared.h"
#include "snapshot/render.h"
#include "tools/tool_io.h"

namespace {

bool parse_scale(const char* text, float& out) {
  char* end = nullptr;
  const double v = std::strtod(text, &end);
  // Up to 600 dpi; beyond that a page image runs into gigabytes.
  if (end == text || *end != '\0' || !(v > 0.0) || v > 600.0 / 72.0) {
    return false;
  }
  out = static_cast<float>(v);
  return true;
}

} // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "kullanım: render_tool DOSYA.udf ÇIKTI_ÖNEKİ [ÖLÇEK] [--guides]\n");
    return 2;
  }
  float scale = 1.0f;
  bool guides = false;
  for (int i = 3; i < argc; ++i) {
    if (std::strcmp(argv[i], "--guides") == 0) {
      guides = true;
    } else if (!parse_scale(argv[i], scale)) {
      std::fprintf(stderr, "geçersiz ölçek: %s (0 ile %.2f arası)\n", argv[i], 600.0 / 72.0);
      return 2;
    }
  }
  const auto bytes = tools::read_input(argv[1]);
  if (!bytes) {
    return 1;
  }
  auto prepared = snapshot::prepare_document(*bytes);
  if (!prepared) {
    std::fprintf(stderr, "%s\n", prepared.error().message.c_str());
    return 1;
  }
  snapshot::GlyphCache cache;
  for (std::size_t i = 0; i < prepared->layout.pages.size(); ++i) {
    auto png =
        snapshot::render_page_png(prepared->layout, prepared->fonts, i, scale, guides, cache);
    if (!png) {
      std::fprintf(stderr, "sayfa %zu: %s\n", i + 1, png.error().message.c_str());
      return 1;
    }
    const std::string path = std::string(argv[2]) + "-" + std::to_string(i + 1) + ".png";
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(png->data()),
              static_cast<std::streamsize>(png->size()));
    if (!out) {
      std::fprintf(stderr, "yazılamadı: %s\n", path.c_str());
      return 1;
    }
    std::printf("%s\n", path.c_str());
  }
  return 0;
}
