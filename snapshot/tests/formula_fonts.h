// The fonts of the formula tests (Caladea for Cambria, DejaVu Math TeX Gyre
// for Cambria Math, the Liberation twins) and a decoder of the black-on-white
// formula pictures, shared by the renderer's and the engine's formula tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "snapshot/fontset.h"
#include "snapshot/image.h"
#include "snapshot/tests/test_files.h"

namespace snapshot::testing {

inline const std::string kCrosextra = "/usr/share/fonts/truetype/crosextra/";
inline const std::string kDejaVu = "/usr/share/fonts/truetype/dejavu/";

inline fontset::FontSet make_set() {
  std::vector<fontset::FontBytesEntry> e;
  const auto add = [&](const char* family, bool bold, bool italic, const std::string& path) {
    auto bytes = read_all(path);
    if (!bytes.empty()) {
      e.push_back({family, bold, italic, std::move(bytes)});
    }
  };
  add("Times New Roman", false, false,
      snapshot::testing::kLiberation + "LiberationSerif-Regular.ttf");
  add("Cambria", false, false, kCrosextra + "Caladea-Regular.ttf");
  add("Cambria", false, true, kCrosextra + "Caladea-Italic.ttf");
  add("Cambria", true, false, kCrosextra + "Caladea-Bold.ttf");
  add("Cambria", true, true, kCrosextra + "Caladea-BoldItalic.ttf");
  add("Cambria Math", false, false, kDejaVu + "DejaVuMathTeXGyre.ttf");
  add("Arial", false, false, snapshot::testing::kLiberation + "LiberationSans-Regular.ttf");
  return fontset::FontSet::from_bytes(std::move(e));
}

// Formula tests share one font set, built once per test program; each test
// is skipped when the test fonts are not installed.
class FormulaFontsTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { set_ = new fontset::FontSet(make_set()); }
  static void TearDownTestSuite() {
    delete set_;
    set_ = nullptr;
  }
  void SetUp() override {
    if (set_->size() < 7) {
      GTEST_SKIP() << "test fonts missing";
    }
  }
  static inline fontset::FontSet* set_ = nullptr;
};

struct Decoded {
  uint32_t w = 0;
  uint32_t h = 0;
  std::vector<uint8_t> grey; // red channel: the picture is black on white
  uint8_t at(int64_t x, int64_t y) const { return grey[static_cast<std::size_t>(y * w + x)]; }
};

inline Decoded decode(const std::vector<uint8_t>& png) {
  Decoded d;
  auto img = snapshot::decode_png_bytes(png);
  if (!img) {
    return d;
  }
  d.w = img->width;
  d.h = img->height;
  for (std::size_t i = 0; i < img->rgba.size(); i += 4) {
    EXPECT_EQ(img->rgba[i], img->rgba[i + 1]);
    EXPECT_EQ(img->rgba[i], img->rgba[i + 2]);
    d.grey.push_back(img->rgba[i]);
  }
  return d;
}

} // namespace snapshot::testing
