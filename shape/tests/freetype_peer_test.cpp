// Glyph runs on the system's Liberation, DejaVu and Caladea faces against
// FreeType: every record's glyph is FreeType's for the character in its
// Unicode map and its advance FreeType's unscaled one, also for characters
// that come again within a run and for those the run does not remember.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include <memory>
#include <string>
#include <vector>

#include "base/utf.h"
#include "font/font.h"
#include "shape/shape.h"

namespace {

struct FtLibrary {
  FT_Library lib = nullptr;
  FtLibrary() { FT_Init_FreeType(&lib); }
  ~FtLibrary() { FT_Done_FreeType(lib); }
};

using FaceHandle = std::unique_ptr<std::remove_pointer_t<FT_Face>, decltype(&FT_Done_Face)>;

// Texts of one run each: court prose, every character up to U+02FF (the
// remembered range and past its end) twice over, other scripts, symbols,
// characters no face maps, and controls.
std::vector<std::u32string> texts() {
  std::u32string latin;
  for (int round = 0; round < 2; ++round) {
    for (char32_t c = 1; c < 0x300; ++c) {
      latin += c;
    }
  }
  return {
      base::decode_utf8_lossy("Hüküm: 12.500,00 ₺ alacağın dava tarihinden itibaren işleyecek "
                              "yasal faiziyle birlikte davalıdan alınarak davacıya verilmesine; "
                              "İSTANBUL ŞİŞLİ ÇAĞLAYAN ĞÖÜ ıiIİ"),
      latin,
      U"Ελληνικά Кириллица עברית العربية",
      U"€ ₺ ‰ ™ ← → ∑ √ ∞ ● ○ ■ □ ☐ ☑ ✓",
      U"\uE000\uF8FF\U0001F600\U0010FFFD\U0001F600\uE000",
      U"\t\n\r\u00A0\u200B\uFEFF",
  };
}

TEST(ShapePeer, GlyphsAndAdvancesMatchFreeType) {
  const FtLibrary ft;
  const std::vector<std::string> faces = {
      "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf",
      "/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf",
      "/usr/share/fonts/truetype/liberation2/LiberationMono-Italic.ttf",
      "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
      "/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf",
      "/usr/share/fonts/truetype/crosextra/Caladea-Regular.ttf",
  };
  std::vector<shape::ShapedGlyph> out;
  for (const std::string& path : faces) {
    SCOPED_TRACE(path);
    auto ours = font::Font::from_file(path);
    ASSERT_TRUE(ours) << ours.error().message();
    FT_Face raw = nullptr;
    ASSERT_EQ(FT_New_Face(ft.lib, path.c_str(), 0, &raw), 0);
    const FaceHandle face(raw, &FT_Done_Face);
    ASSERT_EQ(FT_Select_Charmap(face.get(), FT_ENCODING_UNICODE), 0);
    for (const std::u32string& text : texts()) {
      shape::shape_chars(*ours, text, out);
      ASSERT_EQ(out.size(), text.size());
      for (std::size_t i = 0; i < text.size(); ++i) {
        const FT_UInt glyph = FT_Get_Char_Index(face.get(), text[i]);
        FT_Fixed advance = 0;
        ASSERT_EQ(FT_Get_Advance(face.get(), glyph, FT_LOAD_NO_SCALE, &advance), 0);
        ASSERT_EQ(out[i].index, i);
        ASSERT_EQ(out[i].ch, text[i]);
        ASSERT_EQ(out[i].glyph, glyph) << "U+" << std::hex << static_cast<uint32_t>(text[i]);
        ASSERT_EQ(out[i].advance, advance) << "U+" << std::hex << static_cast<uint32_t>(text[i]);
      }
      EXPECT_EQ(shape::shape_run(*ours, base::encode_utf8(text)), out);
    }
  }
}

} // namespace
