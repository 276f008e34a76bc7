// Checks inline items against independent tools: fontTools gives each
// character's font in the fallback chain, its glyph id and advance; PIL
// writes the pictures whose sizes are read from their PNG headers.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/base64.h"
#include "base/testing/peer.h"
#include "base/utf.h"
#include "layout/items.h"
#include "layout/tests/test_fonts.h"

namespace {

using base::testing::read_text;
using base::testing::TempDir;

// Runs a shell command and returns its standard output.
std::string run(const std::string& cmd) {
  return base::testing::run_command(cmd).output;
}

// For every character of the text in argv[2] (UTF-8 hex) at size argv[1],
// the first of the run face and the fallback faces that maps it, as
// "index face-number glyph-id advance-points" lines; unmapped characters take
// glyph 0 of the run face ("-1" as face number). Tabs, line feeds and
// returns are skipped as layout skips or zeroes them.
constexpr const char* kFallbackScript = R"(
import sys
from fontTools.ttLib import TTFont
size = float(sys.argv[1])
text = bytes.fromhex(sys.argv[2]).decode('utf-8')
faces = [TTFont(p) for p in sys.argv[3:]]
maps = [f.getBestCmap() for f in faces]
for i, ch in enumerate(text):
    if ch in '\t\n\r':
        continue
    hit = -1
    for k, m in enumerate(maps):
        g = m.get(ord(ch))
        if g is not None and faces[k].getGlyphID(g) != 0:
            hit = k
            break
    face = faces[max(hit, 0)]
    name = maps[hit][ord(ch)] if hit >= 0 else '.notdef'
    gid = face.getGlyphID(name)
    adv = face['hmtx'][name][0]
    print(i, hit, gid, size * adv / face['head'].unitsPerEm)
)";

TEST(ItemsPeer, FallbackGlyphsAndAdvancesMatchFontTools) {
  TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  const std::string script = dir.path() + "/fallback.py";
  std::ofstream(script) << kFallbackScript;

  const std::string text = "Merhaba dünya, ğüşıöç İ € ✓ ⤀ 中 ∑ ≠ ﬁ 𝔄 Ω";
  std::string hex;
  for (unsigned char c : text) {
    char b[3];
    std::snprintf(b, sizeof b, "%02x", c);
    hex += b;
  }
  // Bold faces: the run's and those of the fallback families, in chain order.
  const layout_test::FaceFiles* chain[] = {&layout_test::kLiberationSerif, &layout_test::kCaladea,
                                           &layout_test::kDejaVuSans, &layout_test::kDejaVuSerif};
  const char* families[] = {"Times New Roman", "Cambria", "Segoe UI Symbol", "Arial Unicode MS"};
  std::string cmd = "/usr/bin/python3 '" + script + "' 11 " + hex;
  for (const auto* faces : chain) {
    cmd += " '" + faces->bold + "'";
  }
  const std::string out = run(cmd);
  ASSERT_FALSE(out.empty());

  layout_test::TestFonts fonts;
  layout::StyleTable table;
  udf_model::Run r;
  r.style.size = 11;
  r.style.bold = true;
  const std::u32string chars = layout_test::chars(text);
  r.length = chars.size();
  const auto built = layout::build_items(std::vector<udf_model::Inline>{r}, chars, fonts, table, 0);

  std::istringstream lines(out);
  std::size_t index = 0;
  int face = 0;
  unsigned glyph = 0;
  double width = 0;
  std::size_t seen = 0;
  std::set<int> faces_seen;
  for (const auto& item : built.items) {
    ASSERT_TRUE(lines >> index >> face >> glyph >> width) << "fontTools gave fewer lines";
    EXPECT_EQ(item.offset, index);
    EXPECT_EQ(item.glyph, glyph) << "at " << index;
    EXPECT_NEAR(item.width, width, 1e-4) << "at " << index;
    const std::string& family = table[item.style].family;
    EXPECT_EQ(family, families[face < 0 ? 0 : face]) << "at " << index;
    faces_seen.insert(face);
    ++seen;
  }
  EXPECT_FALSE(lines >> index) << "fontTools gave more lines";
  EXPECT_EQ(seen, chars.size());
  // The text reaches both symbol fallbacks and has characters none maps.
  EXPECT_EQ(faces_seen, (std::set<int>{-1, 0, 2, 3}));
  EXPECT_TRUE(fonts.errors().empty());
}

TEST(ItemsPeer, PictureSizesFromPilFiles) {
  TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  const std::string script = dir.path() + "/pictures.py";
  std::ofstream(script) << R"(
import sys
from PIL import Image
d = sys.argv[1]
for w, h, mode in [(1, 1, 'RGB'), (68, 34, 'RGBA'), (640, 480, 'L'), (3, 1000, 'P'), (24, 24, '1')]:
    Image.new(mode, (w, h)).save('%s/%dx%d.png' % (d, w, h))
Image.new('RGB', (50, 40)).save(d + '/photo.jpg', quality=80)
Image.new('RGB', (50, 40)).save(d + '/photo.gif')
)";
  run("/usr/bin/python3 '" + script + "' '" + dir.path() + "'");

  struct Case {
    const char* file;
    float w, h; // in pixels; 24 for pictures without a readable PNG header
  } cases[] = {{"1x1.png", 1, 1},       {"68x34.png", 68, 34}, {"640x480.png", 640, 480},
               {"3x1000.png", 3, 1000}, {"24x24.png", 24, 24}, {"photo.jpg", 24, 24},
               {"photo.gif", 24, 24}};
  layout_test::TestFonts fonts;
  for (const auto& c : cases) {
    const std::string bytes = read_text(dir.path() + "/" + c.file);
    ASSERT_FALSE(bytes.empty()) << c.file;
    udf_model::OtherInline image;
    image.name = "image";
    image.length = 1;
    // Stored documents wrap base64 in lines.
    std::string data = base::base64_encode(bytes);
    for (std::size_t at = 76; at < data.size(); at += 78) {
      data.insert(at, "\r\n");
    }
    image.attrs["imageData"] = data;
    layout::StyleTable table;
    const auto built =
        layout::build_items(std::vector<udf_model::Inline>{image}, U"\uFFFC", fonts, table, 0);
    ASSERT_EQ(built.objects.size(), 1u) << c.file;
    EXPECT_FLOAT_EQ(built.objects[0].width, c.w * 63.0f / 68.0f) << c.file;
    EXPECT_FLOAT_EQ(built.objects[0].height, c.h * 63.0f / 68.0f) << c.file;
  }
}

} // namespace
