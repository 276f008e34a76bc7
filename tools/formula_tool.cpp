// Renders one LaTeX formula to a PNG file with the system font set, as the
// document stores it (4 pixels per point), for looking at formulas by eye.
// Usage: formula_tool LATEX OUT.png [SIZE_PT [FAMILY]]
#include <cstdio>
#include <cstdlib>
#include <string>

#include "snapshot/fontset.h"
#include "snapshot/math_render.h"

int main(int argc, char** argv) {
  if (argc < 3 || argc > 5) {
    std::fprintf(stderr, "kullanım: formula_tool LATEX ÇIKTI.png [PUNTO [AİLE]]\n");
    return 2;
  }
  snapshot::FormulaSettings settings;
  if (argc >= 4) {
    char* end = nullptr;
    const float size = std::strtof(argv[3], &end);
    if (end == argv[3] || *end != '\0') {
      std::fprintf(stderr, "geçersiz punto: %s\n", argv[3]);
      return 2;
    }
    settings.size = size;
  }
  if (argc == 5) {
    settings.family = argv[4];
  }
  auto fonts = snapshot::fontset::FontSet::system();
  if (!fonts) {
    std::fprintf(stderr, "%s\n", fonts.error().message.c_str());
    return 1;
  }
  const auto image = snapshot::formula_png(argv[1], *fonts, settings);
  if (!image) {
    std::fprintf(stderr, "formül boş: çizilecek bir şey yok\n");
    return 1;
  }
  std::FILE* out = std::fopen(argv[2], "wb");
  if (out == nullptr ||
      std::fwrite(image->png.data(), 1, image->png.size(), out) != image->png.size()) {
    std::fprintf(stderr, "yazılamadı: %s\n", argv[2]);
    if (out != nullptr) {
      std::fclose(out);
    }
    return 1;
  }
  if (std::fclose(out) != 0) {
    std::fprintf(stderr, "yazılamadı: %s\n", argv[2]);
    return 1;
  }
  std::printf("%s: %u × %u piksel, taban çizgisi alttan %.2f piksel\n", argv[2], image->width,
              image->height, static_cast<double>(image->descent));
  return 0;
}
