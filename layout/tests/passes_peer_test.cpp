// Checks the finishing passes against independent tools: zbarimg reads the
// verification QR Code from the page's overlay rectangles as laid out, and
// fontTools gives the glyphs and advances of page numbers and the
// verification sentence.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "layout/document.h"
#include "layout/header_footer.h"
#include "layout/tests/test_fonts.h"
#include "layout/verification.h"

namespace {

// Lays out small verified documents and compares the finished pages with what two external
// programs report. One path paints the overlay rectangles of the last page into an image file and
// has zbarimg decode it; the other writes a Python script to disk and reads back a glyph id and an
// advance for each character of a run. Both paths go through run(), which returns the standard
// output of a shell command, so a tool that does not start shows up as missing text and a failed
// comparison. TempDir owns the directory of these files and must outlive the commands that read
// them.
class TempDir {
public:
  TempDir() {
    // mkdtemp overwrites the X characters in place, so the template has to be a writable local
    // array and not a pointer to a literal.
    char tmpl[] = "/tmp/nr-passes-XXXXXX";
    const char* made = mkdtemp(tmpl);
    // A failed mkdtemp leaves the path empty; the tests assert on that before use, and the
    // destructor then has nothing to remove.
    path_ = made ? made : "";
  }
  ~TempDir() {
    if (!path_.empty()) {
      std::string cmd = "rm -rf '" + path_ + "'";
      (void)std::system(cmd.c_str());
    }
  }
  const std::string& path() const { return path_; }

private:
  std::string path_;
};

// Gives back whatever the command printed, or an empty string if the pipe could not be opened. The
// exit status is not passed on, so callers judge by the text alone.
std::string run(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) {
    return out;
  }
  char buf[4096];
  std::size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) {
    out.append(buf, n);
  }
  pclose(p);
  return out;
}

// Both strings are pasted into XML without escaping, so callers must pass text free of markup
// characters. An empty code still yields the property entry, with no text in it.
udf_model::Document verified_doc(const std::string& web_id, const std::string& code) {
  udf_model::Document doc = udf_model::Document::blank();
  doc.raw_extras.push_back(udf_model::SharedText("<webID id=\"" + web_id + "\"/>"));
  const std::string props = "<p><entry key=\"uyapdogrulamakodu\">" + code + "</entry></p>";
  doc.extra_parts.push_back(udf_model::ExtraPart{"documentproperties.xml",
                                                 udf_model::SharedBytes(std::string_view(props))});
  return doc;
}

// The overlays of a page painted in order at `scale` pixels per point, over
// the rectangle [x0, x0 + w) × [y0, y0 + h) of the page, as a binary PGM.
void paint_overlays(const layout::Page& page, float x0, float y0, float w, float h, int scale,
                    const std::string& path) {
  // Width and height are cut to whole points before scaling: 60.7 points at scale 4 become 240
  // pixels, not 243.
  const int pw = static_cast<int>(w) * scale;
  const int ph = static_cast<int>(h) * scale;
  std::vector<uint8_t> px(static_cast<std::size_t>(pw) * static_cast<std::size_t>(ph), 255);
  for (const auto& r : page.overlays) {
    // Colour 0 paints black and any other colour white. Later rectangles overwrite earlier ones,
    // so the order of the overlays decides what stays visible.
    const uint8_t v = r.color.rgb == 0 ? 0 : 255;
    // The edges are rounded rather than the widths, so two rectangles that share an edge meet at
    // the same pixel with neither gap nor overlap.
    const int ax = static_cast<int>(std::lround((r.x - x0) * static_cast<float>(scale)));
    const int ay = static_cast<int>(std::lround((r.y - y0) * static_cast<float>(scale)));
    const int bx = static_cast<int>(std::lround((r.x + r.w - x0) * static_cast<float>(scale)));
    const int by = static_cast<int>(std::lround((r.y + r.h - y0) * static_cast<float>(scale)));
    // Half-open ranges clamped to the image: parts of a rectangle outside the window are dropped
    // instead of being written past the buffer.
    for (int y = std::max(ay, 0); y < std::min(by, ph); ++y) {
      for (int x = std::max(ax, 0); x < std::min(bx, pw); ++x) {
        px[static_cast<std::size_t>(y) * static_cast<std::size_t>(pw) +
           static_cast<std::size_t>(x)] = v;
      }
    }
  }
  std::string data = "P5\n" + std::to_string(pw) + " " + std::to_string(ph) + "\n255\n";
  data.append(px.begin(), px.end());
  // The temporary stream is closed at the end of the statement, so the file is complete before
  // another process opens it.
  std::ofstream(path, std::ios::binary) << data;
}

TEST(VerificationPeer, ZbarReadsTheLaidOutQrCode) {
  TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  layout_test::TestFonts fonts;
  const layout::VerificationSettings settings;
  // A plain code is expected behind the portal address, while a code that is itself an address is
  // expected unchanged.
  const struct {
    std::string code;
    std::string payload;
    uint8_t orientation;
  } cases[] = {
      {"Ab3xY9", settings.verification_portal + "Ab3xY9", 1},
      {"HTTPS://DOGRULAMA.EXAMPLE.TEST/BELGE?K=12", "HTTPS://DOGRULAMA.EXAMPLE.TEST/BELGE?K=12", 1},
      {"Q1w2E3r4", settings.verification_portal + "Q1w2E3r4", 0}, // landscape
  };
  int k = 0;
  for (const auto& c : cases) {
    udf_model::Document doc = verified_doc("W-1", c.code);
    doc.page.orientation = c.orientation;
    layout::LayoutOptions options;
    options.verification_footer = true;
    const auto result = layout::layout_document_with(doc, fonts, options);
    ASSERT_FALSE(result.pages.empty());
    const auto& page = result.pages.back();
    ASSERT_FALSE(page.overlays.empty());
    const auto& box = page.overlays[0];
    EXPECT_FLOAT_EQ(box.y + box.h, result.page_height);
    // The box is inset from the right edge by 1.7 % of the width, truncated.
    EXPECT_FLOAT_EQ(box.x + box.w + std::trunc(result.page_width * 17.0f / 1000.0f),
                    result.page_width);
    const std::string file = dir.path() + "/qr" + std::to_string(k++) + ".pgm";
    // The window adds 10 points at the left, right and top. It adds none below, because the box
    // ends at the bottom edge of the page.
    paint_overlays(page, box.x - 10, box.y - 10, box.w + 20, box.h + 10, 4, file);
    // All symbologies are switched off and only QR Code is switched on again. zbarimg ends each
    // result with a line break, hence the one added to the expected payload.
    const std::string out =
        run("zbarimg --raw -q -Sdisable -Sqrcode.enable '" + file + "' 2>/dev/null");
    EXPECT_EQ(out, c.payload + "\n") << c.code;
  }
}

// For text argv[3] (UTF-8 hex) in the face argv[1] at size argv[2]: one
// "glyph-id advance-points" line per character.
constexpr const char* kAdvanceScript = R"(
import sys
from fontTools.ttLib import TTFont
face = TTFont(sys.argv[1])
size = float(sys.argv[2])
text = bytes.fromhex(sys.argv[3]).decode('utf-8')
cmap = face.getBestCmap()
for ch in text:
    name = cmap.get(ord(ch), '.notdef')
    print(face.getGlyphID(name), size * face['hmtx'][name][0] / face['head'].unitsPerEm)
)";

std::string hex_of(std::string_view text) {
  std::string hex;
  // The unsigned type matters: a signed byte 0xC3 would be widened to a negative int and print as
  // ffffffc3 instead of c3.
  for (unsigned char c : text) {
    char b[3];
    std::snprintf(b, sizeof b, "%02x", c);
    hex += b;
  }
  return hex;
}

std::string run_cmd(const std::string& script, const std::string& face, float size,
                    std::string_view text) {
  char sz[32];
  // Nine significant digits are enough to carry a float through text and back unchanged, so the
  // script scales by the same size as the layout.
  std::snprintf(sz, sizeof sz, "%.9g", static_cast<double>(size));
  return run("/usr/bin/python3 '" + script + "' '" + face + "' " + sz + " " + hex_of(text));
}

void expect_run_matches_fonttools(const std::string& script, const std::string& face,
                                  const layout::GlyphRun& run, std::string_view text) {
  std::istringstream lines(run_cmd(script, face, run.size, text));
  // The script's lines are consumed in step with the glyphs. A failed ASSERT leaves only this
  // helper, and the calling test goes on.
  for (const auto& g : run.glyphs) {
    int gid = 0;
    double adv = 0;
    ASSERT_TRUE(lines >> gid >> adv) << "fontTools gave fewer glyphs for " << text;
    EXPECT_EQ(g.glyph, gid) << text;
    EXPECT_NEAR(g.advance, adv, 1e-4) << text;
  }
  int extra = 0;
  EXPECT_FALSE(lines >> extra) << "fontTools gave more glyphs for " << text;
}

TEST(PassesPeer, PageNumberAndSentenceGlyphsMatchFontTools) {
  TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  const std::string script = dir.path() + "/adv.py";
  std::ofstream(script) << kAdvanceScript;
  layout_test::TestFonts fonts;

  udf_model::Document doc = verified_doc("AB  12 ÇŞ", ""); // no code: nothing clipped;
  udf_model::OtherElement footer;
  footer.name = "footer";
  footer.attrs["pageNumber-spec"] = "BSP32_2088";
  footer.attrs["pageNumber-fontBold"] = "true";
  footer.attrs["pageNumber-foreStr"] = "Sayfa ";
  doc.elements.push_back(footer);
  layout::LayoutOptions options;
  options.verification_footer = true;
  const auto result = layout::layout_document_with(doc, fonts, options);
  const auto& runs = result.pages[0].runs;
  // Body first, then the page number, then the sentence's three runs.
  ASSERT_GE(runs.size(), 4u);
  // Counting from the end keeps the index independent of how many runs the body has.
  const auto& number = runs[runs.size() - 4];
  expect_run_matches_fonttools(script, fonts.file_for("Arial", true, false), number, "Sayfa 1 1");
  float width = 0;
  for (const auto& g : number.glyphs) {
    width += g.advance;
  }
  // A centred run starts at the left margin plus half of the free space. With a page of 595,
  // margins of 70 and a run 45 wide, that is 70 + (595 - 140 - 45) / 2 = 275.
  EXPECT_NEAR(number.glyphs[0].x,
              result.margin_left +
                  (result.page_width - result.margin_right - result.margin_left - width) / 2.0f,
              1e-3f);
  const layout::VerificationSettings settings;
  expect_run_matches_fonttools(script, fonts.file_for("Times New Roman", false, false),
                               runs[runs.size() - 3],
                               std::string(layout::kVerificationLead) + settings.citizen_portal +
                                   std::string(layout::kVerificationMiddle));
  // The web id was given with two spaces between AB and 12, and the laid-out run is expected to
  // have one.
  expect_run_matches_fonttools(script, fonts.file_for("Consolas", false, false),
                               runs[runs.size() - 2], "AB 12 ÇŞ");
  expect_run_matches_fonttools(script, fonts.file_for("Times New Roman", false, false),
                               runs[runs.size() - 1], layout::kVerificationTail);
}

} // namespace
