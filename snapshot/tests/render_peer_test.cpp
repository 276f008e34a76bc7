// The renderer checked by independent tools: zbarimg reads the barcode and
// QR Code pictures and the codes on rendered pages; CPython's bytes hash
// (SipHash-1-3 with a zero key under PYTHONHASHSEED=0) recomputes the band
// signatures from streams that Python packs itself, with the font metrics
// read by fontTools.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "base/base64.h"
#include "layout/qr.h"
#include "layout/verification.h"
#include "snapshot/barcode.h"
#include "snapshot/image.h"
#include "snapshot/render.h"
#include "snapshot/signatures.h"
#include "snapshot/tests/peer_util.h"
#include "snapshot/tests/render_fixtures.h"
#include "snapshot/tests/test_files.h"

namespace {

using snapshot::testing::run;
using snapshot::testing::TempDir;
using snapshot::testing::write_file;

// The text with its modulo-43 check character, as zbarimg reports a Code 39
// symbol (it does not strip the check character).
std::string with_check(const std::string& upper) {
  // A character's position here is its Code 39 value, so the order must not change.
  static const std::string kChars = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%";
  std::size_t sum = 0;
  for (char c : upper) {
    // ABC gives 10 + 11 + 12 = 33, which is X, so the result is ABCX. NRV2024-17 adds up to 133,
    // and 133 % 43 = 4 appends a 4. The text must be upper case already, as a character outside
    // the list has no value.
    sum += kChars.find(c);
  }
  return upper + kChars[sum % 43];
}

bool have_zbar() {
  return run("command -v zbarimg >/dev/null");
}

std::string zbar(const std::string& png_path) {
  std::string out;
  // The exit status is ignored: if nothing was read, the text lacks the expected code and the
  // caller's comparison fails.
  run("zbarimg --quiet '" + png_path + "' 2>/dev/null", &out);
  return out;
}

const snapshot::fontset::FontSet& fonts() {
  return render_test::test_fonts();
}

TEST(RenderPeer, ZbarReadsTheBarcodeAndQrPictures) {
  if (!have_zbar()) {
    GTEST_SKIP() << "zbarimg missing";
  }
  TempDir dir;
  for (const char* text : {"ABC", "NRV-2024/17", "hello world"}) {
    const auto pic = snapshot::barcode_png_base64(text, fonts());
    ASSERT_TRUE(pic) << text;
    write_file(dir.file("bar.png"), base::base64_decode_lenient(pic->base64));
    // Code 39 has no lower case, so "hello world" is expected back in capitals, with the check
    // character worked out from the capitals.
    std::string upper(text);
    for (auto& c : upper) {
      // toupper is defined only for unsigned char values and EOF, so a plain char, which may be
      // negative, is converted first.
      c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    EXPECT_EQ(zbar(dir.file("bar.png")), "CODE-39:" + with_check(upper) + "\n");
  }
  // The same payload has to be readable at one pixel a module, the smallest possible, and at
  // three.
  for (uint32_t module : {1u, 3u}) {
    const std::string payload = "https://vatandas.uyap.gov.tr/dokuman-dogrulama/Xy12Ab34";
    const auto b64 = snapshot::qr_png_base64(payload, module);
    ASSERT_TRUE(b64);
    write_file(dir.file("qr.png"), base::base64_decode_lenient(*b64));
    EXPECT_EQ(zbar(dir.file("qr.png")), "QR-Code:" + payload + "\n") << module;
  }
}

TEST(RenderPeer, ZbarReadsTheCodesOnRenderedPages) {
  if (!have_zbar()) {
    GTEST_SKIP() << "zbarimg missing";
  }
  TempDir dir;
  bool saw_qr = false, saw_bar = false;
  for (const auto& fixture : render_test::fixtures()) {
    if (fixture.name != "verification" && fixture.name != "barcode") {
      continue;
    }
    const auto r = render_test::lay_out(fixture);
    snapshot::GlyphCache cache;
    // Drawn at double scale, four times the reference images' half scale, which gives the reader
    // more pixels for each bar and module.
    const auto png = snapshot::render_page_png(r, fonts(), 0, 2.0f, false, cache);
    ASSERT_TRUE(png);
    write_file(dir.file(fixture.name + ".png"), *png);
    const std::string got = zbar(dir.file(fixture.name + ".png"));
    if (fixture.name == "verification") {
      saw_qr = got.find("QR-Code:https://vatandas.uyap.gov.tr/dokuman-dogrulama/Xy12Ab34") !=
               std::string::npos;
      EXPECT_TRUE(saw_qr) << got;
    } else {
      saw_bar = got.find("CODE-39:" + with_check("NRV2024-17") + "\n") != std::string::npos;
      EXPECT_TRUE(saw_bar) << got;
      // The text Code 39 cannot carry left no second symbol.
      EXPECT_EQ(got.find("YILDIZ"), std::string::npos) << got;
    }
  }
  // Catches a renamed or dropped fixture: the loop would skip it and none of its checks would run.
  EXPECT_TRUE(saw_qr && saw_bar);
}

std::string f(float v) {
  std::ostringstream o;
  // Nine significant digits are enough to carry any float through text and back unchanged, so
  // Python works with the same scale.
  o.precision(9);
  o << v;
  return o.str();
}

TEST(RenderPeer, BandSignaturesMatchCPythonsHashOfTheSameStreams) {
  if (!run("/usr/bin/python3 -c 'import fontTools' 2>/dev/null")) {
    GTEST_SKIP() << "python3-fonttools missing";
  }
  // A hand-made page with one item of each kind, spread out so that they can be told apart. At
  // scale 1.5 and 64 rows a band, the rule falls in band 4, the box in 5 to 7, the picture in 9
  // and 10, the fill in 11 to 13 and the overlay in 18 and 19. The script repeats these numbers,
  // so both have to change together.
  layout::LayoutResult r;
  r.pages.emplace_back();
  r.page_width = 595.28f;
  r.page_height = 841.89f;
  auto& p = r.pages[0];
  layout::GlyphRun run1;
  run1.family = "Times New Roman";
  run1.size = 12.5f;
  run1.bold = true;
  run1.color = {0x123456};
  run1.baseline = 130.25f;
  run1.add_glyph(72, 6.5f, 0, 44);
  // Starts where the first glyph ends: 72 + 6.5 = 78.5.
  run1.add_glyph(78.5f, 7.25f, 1, 81);
  p.runs.push_back(run1);
  p.rules.push_back({72, 190.5f, 300, 190.5f, 0.75f, {0xAA0000}});
  p.borders.push_back({40, 250, 200, 90.5f, 1.5f, {0x00BB00}, 13});
  layout::PlacedObject o;
  o.image = render_test::picture_base64(5, 5, 1);
  o.x = 60;
  o.y = 400;
  o.w = 80;
  o.h = 33.3f;
  o.barcode = "ABC";
  p.objects.push_back(o);
  p.fills.push_back({10, 500, 50, 70, {0xFFEE00}});
  p.overlays.push_back({500, 780, 40, 40, {0}});

  const float s = 1.5f;
  // The strip height of 64 has to equal n in the script.
  const auto ours = snapshot::strip_signatures(p, r, fonts(), s, 64);

  // For each item the script works out the pixel rows it covers and appends the item's bytes to
  // every band they touch. The box starts at row 250 * 1.5 = 375 and is 136 rows high, so it
  // reaches 511: 375 // 64 = 5 and 511 // 64 = 7. Bytes pile up in the order of the cover() calls,
  // so that order is part of what is compared.
  const std::string script = R"PY(
import struct, sys
from fontTools.ttLib import TTFont
s = float(sys.argv[1]); H = int(sys.argv[2]); font_path = sys.argv[3]; image = sys.argv[4]
f32 = lambda v: struct.pack('<f', v)
import math
n = 64
B = -(-max(H, 1) // n)
bands = [b'' for _ in range(B)]
def F(v): return struct.unpack('<f', struct.pack('<f', v))[0]
def rnd(v):  # half away from zero
    return int(math.floor(abs(v) + 0.5)) * (1 if v >= 0 else -1)
def cover(t, b, data):
    first = min(max(t, 0) // n, B); last = max(b, 0) // n
    end = B if last >= B else max(first, last + 1)
    for k in range(first, end): bands[k] += data
# the run: rows from the face's ascent and descent (head box or hhea, at
# least 1 and 0.4 em), two pixels of margin
ft = TTFont(font_path)
upem = ft['head'].unitsPerEm
asc = max(1.0, F(max(ft['hhea'].ascent, ft['head'].yMax) / upem))
desc = max(0.4, F(max(-ft['hhea'].descent, -ft['head'].yMin) / upem))
size, base = F(12.5), F(130.25)
t = math.floor(F(s * F(base - F(asc * size)))) - 2
b = math.ceil(F(s * F(base + F(desc * size)))) + 2
data = b'Times New Roman' + b'\xff' + b'\x01' + b'\x00' + f32(size) + struct.pack('<II', 0x123456, 0xFFFFFF) + f32(base)
for gid, x, adv in ((44, 72, 6.5), (81, 78.5, 7.25)):
    data += struct.pack('<H', gid) + f32(x) + f32(adv)
cover(t, b, data)
# the rule
top = rnd(F(s * F(190.5))); cover(top, top + max(rnd(F(s * F(0.75))), 1),
    f32(72) + f32(190.5) + f32(300) + f32(0.75) + struct.pack('<I', 0xAA0000))
# the box
top = rnd(F(s * 250)); cover(top, top + rnd(F(s * F(90.5))),
    f32(40) + f32(250) + f32(200) + f32(90.5) + f32(1.5) + struct.pack('<IB', 0x00BB00, 13))
# the barcode item: FNV-1a of its picture data, the presence byte, the text
h = 0xcbf29ce484222325
for c in image.encode():
    h = ((h ^ c) * 0x100000001b3) & 0xFFFFFFFFFFFFFFFF
top = rnd(F(s * 400)); cover(top, top + max(rnd(F(s * F(33.3))), 1),
    f32(60) + f32(400) + f32(80) + f32(33.3) + struct.pack('<QB', h, 1) + b'ABC\xff')
# fills, then overlays
for (x, y, w, hh, col) in ((10, 500, 50, 70, 0xFFEE00), (500, 780, 40, 40, 0)):
    top = rnd(F(s * y)); cover(top, top + rnd(F(s * hh)), f32(x) + f32(y) + f32(w) + f32(hh) + struct.pack('<I', col))
for data in bands:
    # hash(b'') is 0 by definition, not the SipHash of nothing
    print('empty' if not data else hash(data) & 0xFFFFFFFFFFFFFFFF)
)PY";
  TempDir dir;
  write_file(dir.file("bands.py"), script);
  std::string out;
  // The arguments are the scale, the page's pixel rows, the font file and the picture. The font
  // has to be the bold serif, the face test_fonts() gives for a bold Times New Roman run, as its
  // metrics decide the rows of the run. Base64 contains no single quote, so the picture can be
  // quoted for the shell.
  const std::string cmd = "PYTHONHASHSEED=0 /usr/bin/python3 '" + dir.file("bands.py") + "' " +
                          f(s) + " " + std::to_string(snapshot::page_rows(r, s)) + " " +
                          snapshot::testing::kLiberation + "LiberationSerif-Bold.ttf '" +
                          std::string(o.image.view()) + "'";
  ASSERT_TRUE(run(cmd, &out)) << out;
  std::istringstream lines(out);
  std::string line;
  std::size_t k = 0, compared = 0;
  while (std::getline(lines, line)) {
    // Stops before ours is read past its end if the script prints more bands; fewer bands are
    // caught by the count after the loop.
    ASSERT_LT(k, ours.size());
    if (line != "empty") {
      // The script masks its hashes to 64 bits, so they print as unsigned numbers that stoull can
      // read.
      EXPECT_EQ(std::stoull(line), ours[k]) << "band " << k;
      ++compared;
    }
    ++k;
  }
  EXPECT_EQ(k, ours.size());
  // Guards against a run in which nearly all bands came out empty and hardly anything was
  // compared.
  EXPECT_GE(compared, 6u);
}

} // namespace
