// Formatting marks over mark fonts that lack a glyph: fontTools' subsetter
// (Debian's python3-fonttools) cuts the middle dot, or the arrow and the
// pilcrow, out of Liberation Serif; the remaining marks must still appear.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "layout/marks.h"
#include "layout/tests/test_fonts.h"

namespace {

const char* const kSerif = "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf";

// Liberation Serif without the characters outside `keep` (pyftsubset ranges).
std::string subset_font(const std::string& dir, const std::string& name, const std::string& keep) {
  const std::string out = dir + "/" + name + ".ttf";
  const std::string cmd = "/usr/bin/python3 -m fontTools.subset '" + std::string(kSerif) +
                          "' --unicodes='" + keep + "' --notdef-outline --output-file='" + out +
                          "' 2>/dev/null";
  return std::system(cmd.c_str()) == 0 ? out : std::string();
}

struct Counts {
  std::size_t dots = 0, arrows = 0, pilcrows = 0;
};

// "a b\tc" on one line: one space gap, one tab gap, the end of the text.
Counts marks_with(const std::string& font_path) {
  layout_test::TestFonts fonts;
  fonts.map_family("Times New Roman", {font_path, font_path, font_path, font_path});
  const font::Font& f = fonts.load(font_path);
  layout::Page page;
  layout::GlyphRun run;
  run.family = "Times New Roman";
  run.size = 12;
  run.baseline = 100;
  const uint16_t blank = f.glyph_for_char(' ').value_or(0);
  run.add_glyph(10, 6, 0, blank);
  run.add_glyph(26, 6, 2, blank);
  run.add_glyph(60, 6, 4, blank);
  page.runs.push_back(run);
  layout::LayoutResult r;
  r.pages.push_back(page);
  udf_model::Document doc;
  doc.text = "a b\tc";
  layout::add_formatting_marks(r, doc, fonts);
  EXPECT_TRUE(fonts.errors().empty());
  Counts c;
  const auto dot = f.glyph_for_char(0xB7);
  const auto arrow = f.glyph_for_char(0x2192);
  const auto pilcrow = f.glyph_for_char(0xB6);
  for (std::size_t i = 1; i < r.pages[0].runs.size(); ++i) {
    for (const auto& g : r.pages[0].runs[i].glyphs) {
      c.dots += dot && g.glyph == *dot;
      c.arrows += arrow && g.glyph == *arrow;
      c.pilcrows += pilcrow && g.glyph == *pilcrow;
      EXPECT_NE(g.glyph, 0) << "a missing mark drawn as .notdef";
    }
  }
  return c;
}

TEST(MarksPeer, MissingMarkGlyphsLeaveTheOthers) {
  char tmpl[] = "/tmp/marks-peer-XXXXXX";
  const char* dir = mkdtemp(tmpl);
  ASSERT_NE(dir, nullptr);
  const std::string no_dot = subset_font(dir, "nodot", "U+0000-00B6,U+00B8-FFFF");
  const std::string no_arrow = subset_font(dir, "noarrow", "U+0000-00B5,U+00B7-2191,U+2193-FFFF");
  ASSERT_FALSE(no_dot.empty());
  ASSERT_FALSE(no_arrow.empty());

  const Counts full = marks_with(kSerif);
  EXPECT_EQ(full.dots, 1u);
  EXPECT_EQ(full.arrows, 1u);
  EXPECT_EQ(full.pilcrows, 1u);

  const Counts nd = marks_with(no_dot);
  EXPECT_EQ(nd.dots, 0u);
  EXPECT_EQ(nd.arrows, 1u);
  EXPECT_EQ(nd.pilcrows, 1u);

  const Counts na = marks_with(no_arrow);
  EXPECT_EQ(na.dots, 1u);
  EXPECT_EQ(na.arrows, 0u);
  EXPECT_EQ(na.pilcrows, 0u);
  std::system(("rm -rf '" + std::string(dir) + "'").c_str());
}

} // namespace
