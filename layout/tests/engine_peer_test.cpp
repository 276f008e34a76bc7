// Checks a whole laid-out document against fontTools: every glyph placed
// from the text is the glyph the run's font file maps the character to, and
// its advance is the font's advance at the run's size.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <string>

#include "base/testing/peer.h"
#include "base/utf.h"
#include "layout/document.h"
#include "layout/tests/engine_fixtures.h"
#include "layout/tests/test_fonts.h"

namespace {

// Reads "path codepoint glyph size advance" lines; prints one line per
// mismatch and "checked N" at the end.
constexpr const char* kCheckScript = R"(
import sys
from fontTools.ttLib import TTFont
faces = {}
bad = 0
n = 0
for line in open(sys.argv[1], encoding='utf-8'):
    path, cp, gid, size, adv = line.split()
    if path not in faces:
        f = TTFont(path)
        faces[path] = (f, f.getBestCmap(), f['head'].unitsPerEm)
    f, cmap, upem = faces[path]
    name = cmap.get(int(cp))
    want_gid = f.getGlyphID(name) if name else 0
    want_adv = float(size) * f['hmtx'][name or '.notdef'][0] / upem
    n += 1
    if want_gid != int(gid) or abs(want_adv - float(adv)) > 1e-3:
        bad += 1
        print('mismatch', line.strip(), want_gid, want_adv)
print('checked', n, 'bad', bad)
)";

TEST(EnginePeer, PlacedGlyphsAndAdvancesMatchFontTools) {
  base::testing::TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  std::ofstream(dir.file("check.py")) << kCheckScript;

  layout_test::TestFonts fonts;
  const udf_model::Document doc = layout_test::generated_document(77, 120);
  layout::LayoutOptions options;
  options.verification_footer = false;
  const layout::LayoutResult result = layout::layout_document_with(doc, fonts, options);
  const std::u32string text = base::decode_utf8_lossy(doc.text);

  std::size_t written = 0;
  {
    std::ofstream list(dir.file("glyphs.txt"));
    for (const auto& page : result.pages) {
      for (const auto& run : page.runs) {
        const std::string& path = fonts.file_for(run.family, run.bold, run.italic);
        for (const auto& g : run.glyphs) {
          if (page.glyph_offset(run, g) == layout::kNoOffset) {
            continue;
          }
          char line[96];
          std::snprintf(line, sizeof line, " %u %u %.9g %.9g\n",
                        static_cast<unsigned>(text.at(page.glyph_offset(run, g))),
                        static_cast<unsigned>(g.glyph), static_cast<double>(run.size),
                        static_cast<double>(g.advance));
          list << path << line;
          ++written;
        }
      }
    }
  }
  ASSERT_GT(written, 1000u);
  const auto out = base::testing::run_command("/usr/bin/python3 '" + dir.file("check.py") + "' '" +
                                              dir.file("glyphs.txt") + "'");
  EXPECT_NE(out.output.find("checked " + std::to_string(written) + " bad 0"), std::string::npos)
      << out.output.substr(0, 2000);
}

} // namespace
