// Code 39 barcodes on a page and as pictures, and QR Code pictures. The
// symbol encoders live in layout; this file only turns their modules into
// pixels and PNG files.
#include "snapshot/barcode.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include "base/base64.h"
#include "base/numeric.h"
#include "layout/code39.h"
#include "layout/qr.h"
#include "raster/rasterize.h"
#include "snapshot/image.h"

namespace snapshot {
namespace {

// The caption face; the font set maps it to its monospaced stand-in.
constexpr std::string_view kCaptionFamily = "Consolas";

// Rounded and limited to +-2^62, so that sums and differences of two such
// values (a top plus a height) never overflow, whatever the document says.
int64_t round64(float v) {
  constexpr int64_t kLimit = int64_t{1} << 62;
  return std::clamp<int64_t>(base::round_to<int64_t>(v), -kLimit, kLimit);
}

// Frames the text with the asterisks that Code 39 uses as start and stop characters, and raises
// only ASCII a to z by arithmetic, independent of the locale: "ab-1" becomes "*AB-1*".
std::string caption_text(std::string_view text) {
  std::string out = "*";
  for (char c : text) {
    out.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
  }
  out.push_back('*');
  return out;
}

// Paints columns x0 up to but not including x1 of one canvas row. Both ends are clipped first, so
// x0 = -5 with x1 = 3 paints columns 0, 1 and 2, and a span wholly outside leaves the loop empty.
void fill_black(Canvas& canvas, int64_t x0, int64_t x1, int64_t row) {
  if (row < 0 || row >= int64_t{canvas.height}) {
    return;
  }
  x0 = std::max<int64_t>(x0, 0);
  x1 = std::min<int64_t>(x1, canvas.width);
  for (int64_t x = x0; x < x1; ++x) {
    canvas.at(static_cast<uint32_t>(x), static_cast<uint32_t>(row)) = Rgb{0, 0, 0};
  }
}

} // namespace

void draw_barcode(Canvas& canvas, const fontset::FontSet& fonts, std::string_view text,
                  const layout::PlacedObject& item, float s, int64_t row_offset, uint32_t y0,
                  uint32_t y1) {
  // Encoding comes before any drawing, so a text that is refused leaves the canvas untouched,
  // caption included.
  const auto elements = layout::code39::encode(text);
  if (!elements) {
    return;
  }
  const uint32_t units = layout::code39::total_units(*elements);
  // Pixels per narrow unit: the item's width is shared out over all units of the symbol. The lower
  // limit of 1 keeps an empty symbol from dividing by zero.
  const float u = s * item.w / static_cast<float>(std::max<uint32_t>(units, 1));

  // Bars.
  const int64_t top = round64(s * item.y);
  // At a very small scale the height could round to 0; the minimum keeps one row of bars. At scale
  // 3 the bars are 90 rows high.
  const int64_t bottom = top + std::max<int64_t>(round64(s * kBarcodeBarHeightPt), 1);
  const int64_t first_row = std::max<int64_t>(y0, top);
  const int64_t end_row = std::min<int64_t>(y1, bottom);
  if (first_row < end_row) {
    float cursor = s * item.x;
    for (const auto& e : *elements) {
      // Both edges are rounded from the running position instead of rounding each width, so
      // neighbours share an edge and errors do not add up. With u = 2.7, the edges 0, 2.7, 5.4 and
      // 8.1 become 0, 3, 5 and 8.
      const int64_t left = round64(cursor);
      cursor += u * static_cast<float>(e.width);
      const int64_t right = round64(cursor);
      // Tested only after the cursor has moved, because spaces take up width too.
      if (!e.is_bar || left >= right) {
        continue;
      }
      for (int64_t r = first_row; r < end_row; ++r) {
        fill_black(canvas, left, right, r + row_offset);
      }
    }
  }

  // Caption, centred under the bars, linear coverage.
  const font::Font& face = fonts.select(kCaptionFamily, false, false);
  const float p = kBarcodeCaptionPt * s;
  const std::string caption = caption_text(text);
  struct CaptionGlyph {
    uint16_t glyph = 0;
    float advance_px = 0;
  };
  std::vector<CaptionGlyph> glyphs;
  glyphs.reserve(caption.size());
  float caption_width = 0;
  for (char c : caption) {
    CaptionGlyph g;
    // The cast to unsigned keeps a byte above 127 from turning into a negative character code. A
    // character the face lacks falls back to glyph 0.
    g.glyph = face.glyph_for_char(static_cast<unsigned char>(c)).value_or(0);
    const auto adv = face.advance(g.glyph);
    if (adv && face.units_per_em != 0) {
      g.advance_px = static_cast<float>(*adv) / static_cast<float>(face.units_per_em) * p;
    }
    caption_width += g.advance_px;
    glyphs.push_back(g);
  }
  // The baseline lies one caption size below the bars. At scale 3 and y = 0 this is 30.24 + 90,
  // rounded to row 120.
  const int64_t baseline = round64(p + s * (item.y + kBarcodeBarHeightPt));
  const int64_t canvas_row = baseline + row_offset;
  // blit_coverage takes 32-bit positions, so a row outside that range ends the drawing here, with
  // the bars already in place.
  if (canvas_row < std::numeric_limits<int32_t>::min() ||
      canvas_row > std::numeric_limits<int32_t>::max()) {
    return;
  }
  // A caption wider than the item gives a negative half-difference and starts left of the bars,
  // still centred.
  float pen = s * item.x + (s * item.w - caption_width) * 0.5f;
  // Every caption glyph is one of the 44 Code 39 characters: rasterise each once.
  std::map<uint16_t, raster::Coverage> masks;
  font::Outline outline;
  for (const auto& g : glyphs) {
    auto it = masks.find(g.glyph);
    if (it == masks.end()) {
      // A glyph without an outline is stored as an empty mask, so it is not tried again; its
      // advance still moves the pen. Masks can be reused because glyphs are placed at whole
      // pixels.
      raster::Coverage mask = face.outline_into(g.glyph, outline)
                                  ? raster::rasterize(outline, face.units_per_em, p)
                                  : raster::Coverage{};
      it = masks.emplace(g.glyph, std::move(mask)).first;
    }
    const int64_t x = round64(pen);
    if (!it->second.empty() && x >= std::numeric_limits<int32_t>::min() &&
        x <= std::numeric_limits<int32_t>::max()) {
      canvas.blit_coverage(it->second, static_cast<int32_t>(x), static_cast<int32_t>(canvas_row),
                           0);
    }
    pen += g.advance_px;
  }
}

std::optional<BarcodePicture> barcode_png_base64(std::string_view text,
                                                 const fontset::FontSet& fonts) {
  const auto elements = layout::code39::encode(text);
  if (!elements) {
    return std::nullopt;
  }
  const float wp = static_cast<float>(layout::code39::total_units(*elements)) * kBarcodeUnitPt;
  // Rounded up so that the last fraction of a pixel keeps its column: 100 units give 90 points and
  // 270 pixels. The saturating cast keeps a huge width in range for the check that follows.
  const uint32_t wpx = base::saturating_cast<uint32_t>(std::ceil(wp * kBarcodePictureScale));
  // A text long enough to exceed what PNG can hold is refused by the encoder.
  if (wpx > kMaxScaledSideForBarcode) {
    return std::nullopt;
  }
  Canvas canvas(std::max<uint32_t>(wpx, 1), kBarcodePictureRows);
  layout::PlacedObject item;
  item.w = wp;
  draw_barcode(canvas, fonts, text, item, kBarcodePictureScale, 0, 0, kBarcodePictureRows);
  auto png = canvas.to_png();
  if (!png) {
    return std::nullopt;
  }
  return BarcodePicture{base::base64_encode(*png), wp, kBarcodePictureHeightPt};
}

std::optional<std::vector<uint8_t>> encode_grey_png(std::span<const uint8_t> grey, uint32_t width,
                                                    uint32_t height) {
  // The product is taken in 64 bits, so large sides cannot wrap round to match a short buffer.
  if (width == 0 || height == 0 || uint64_t{width} * height != grey.size() ||
      width > kMaxQrSidePx || height > kMaxQrSidePx) {
    return std::nullopt;
  }
  // No row filters: the picture is two flat levels.
  auto png = encode_png(grey, width, height, 1, PngRowFilter::kNone);
  if (!png) {
    return std::nullopt;
  }
  return std::move(*png);
}

std::optional<std::string> qr_png_base64(std::string_view text, uint32_t module_px) {
  const auto code = layout::qr::encode(text);
  if (!code) {
    return std::nullopt;
  }
  const uint64_t m = std::max<uint32_t>(module_px, 1);
  // Four light modules on each side make the 8. A symbol of 21 modules at 4 pixels each gives (21
  // + 8) * 4 = 116 pixels. The 64-bit sum cannot wrap before the limit is checked, and the limit
  // holds the buffer below to 64 MiB.
  const uint64_t side = (uint64_t{code->size} + 8) * m;
  if (side > kMaxQrSidePx) {
    return std::nullopt;
  }
  const auto side32 = static_cast<uint32_t>(side);
  std::vector<uint8_t> grey(std::size_t{side32} * side32, 255);
  for (std::size_t r = 0; r < code->size; ++r) {
    for (std::size_t c = 0; c < code->size; ++c) {
      if (!code->get(c, r)) {
        continue;
      }
      for (uint64_t dy = 0; dy < m; ++dy) {
        // The 4 skips the quiet zone, which keeps its initial white: with m = 4, module (0, 0)
        // fills rows and columns 16 to 19.
        const uint64_t row = (r + 4) * m + dy;
        for (uint64_t dx = 0; dx < m; ++dx) {
          grey[static_cast<std::size_t>(row * side + (c + 4) * m + dx)] = 0;
        }
      }
    }
  }
  auto png = encode_grey_png(grey, side32, side32);
  if (!png) {
    return std::nullopt;
  }
  return base::base64_encode(*png);
}

} // namespace snapshot
