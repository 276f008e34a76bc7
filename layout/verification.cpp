// The verification footer: sentence, rule and QR Code built once and copied
// onto every page, after the body, page numbers and header and footer copies.
#include "layout/verification.h"

#include <cmath>
#include <limits>

#include "base/numeric.h"
#include "layout/qr.h"
#include "layout/style.h"
#include "shape/shape.h"

namespace layout {
namespace {

// Every pair of spaces becomes one, left to right, without overlap.
std::string collapse_space_pairs(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    out.push_back(text[i]);
    // The second space is skipped and the scan goes on after it, so a longer run is only halved:
    // three spaces leave two, and four also leave two.
    if (text[i] == ' ' && i + 1 < text.size() && text[i + 1] == ' ') {
      ++i;
    }
  }
  return out;
}

bool starts_with_http(std::string_view code) {
  if (code.size() < 4) {
    return false;
  }
  constexpr std::string_view kHttp = "http";
  for (std::size_t i = 0; i < 4; ++i) {
    char c = code[i];
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
    if (c != kHttp[i]) {
      return false;
    }
  }
  return true;
}

struct SentenceRun {
  std::string text;
  // A view of one of the constant family names, which outlive the run.
  std::string_view family;
  float size = 0;
};

// What one page receives, in page coordinates. The rule stays empty when no sentence is built, so
// a document with only a code gets just the QR Code.
struct Items {
  std::vector<GlyphRun> runs;
  std::optional<RuleLine> rule;
  std::vector<FillRect> overlays;
};

// Shapes the three parts first and places them second, because the centred start needs their total
// width. qr_x is the left edge of the QR box, which neither the text nor the rule may cross.
void build_sentence(Items& items, const std::string& web_id, float page_width, float page_height,
                    float qr_x, FontResolver& resolver, const VerificationSettings& settings) {
  const SentenceRun parts[3] = {
      {std::string(kVerificationLead) + settings.citizen_portal + std::string(kVerificationMiddle),
       kVerificationTextFamily, kVerificationTextSize},
      {collapse_space_pairs(web_id), kVerificationIdFamily, kVerificationIdSize},
      {std::string(kVerificationTail), kVerificationTextFamily, kVerificationTextSize},
  };
  struct Shaped {
    std::vector<shape::ShapedGlyph> glyphs;
    float scale = 0;
    float width = 0;
  };
  Shaped shaped[3];
  float total = 0;
  for (int i = 0; i < 3; ++i) {
    const font::Font& font = resolver.resolve(parts[i].family, false, false);
    shaped[i].glyphs = shape::shape_run(font, parts[i].text);
    shaped[i].scale = font_scale(parts[i].size, font);
    for (const auto& g : shaped[i].glyphs) {
      shaped[i].width += static_cast<float>(g.advance) * shaped[i].scale;
    }
    total += shaped[i].width;
  }
  // Centred on the whole page, not on the room left of the QR box: a sentence 395 wide on a page
  // 595 wide starts at 100.
  const float x0 = (page_width - total) * 0.5f;
  const float baseline = page_height - 4.0f;
  float x = x0;
  for (int i = 0; i < 3; ++i) {
    GlyphRun run;
    run.family = std::string(parts[i].family);
    run.size = parts[i].size;
    run.color = Color{0x000000};
    run.background = Color{kNoHighlight};
    run.baseline = baseline;
    for (const auto& g : shaped[i].glyphs) {
      const float advance = static_cast<float>(g.advance) * shaped[i].scale;
      // A glyph that would reach into the QR box is left out whole. x still moves on, so the
      // glyphs after it fall past the edge too.
      if (x + advance <= qr_x) {
        run.add_glyph(x, advance, kNoOffset, g.glyph);
      }
      x += advance;
    }
    // A part that lies wholly behind the QR box leaves no empty run.
    if (!run.glyphs.empty()) {
      items.runs.push_back(std::move(run));
    }
  }
  const float rule_y = baseline - 9.0f;
  // The rule ends with the text or at the QR box, whichever comes first.
  items.rule = RuleLine{x0, rule_y, base::fmin(x0 + total, qr_x), rule_y, 1.0f, Color{0x000000}};
}

void build_qr_rects(Items& items, const qr::QrCode& code, const QrBox& box) {
  // The white square comes first in the list, ahead of the dark modules that lie on it.
  items.overlays.push_back(FillRect{box.x, box.y, static_cast<float>(box.box),
                                    static_cast<float>(box.box), Color{0xFFFFFF}});
  const auto n = static_cast<int64_t>(code.size);
  for (int64_t r = 0; r < n; ++r) {
    int64_t c = 0;
    while (c < n) {
      if (!code.get(static_cast<std::size_t>(c), static_cast<std::size_t>(r))) {
        ++c;
        continue;
      }
      const int64_t c0 = c;
      // Neighbouring dark modules of a row become one rectangle, which keeps the list short and
      // leaves no seams between them. Seven dark modules from column 0 give one rectangle seven
      // modules wide.
      while (c < n && code.get(static_cast<std::size_t>(c), static_cast<std::size_t>(r))) {
        ++c;
      }
      items.overlays.push_back(FillRect{box.x + static_cast<float>(c0 * box.module + box.pad),
                                        box.y + static_cast<float>(r * box.module + box.pad),
                                        static_cast<float>((c - c0) * box.module),
                                        static_cast<float>(box.module), Color{0x000000}});
    }
  }
}

} // namespace

QrBox qr_box_geometry(std::size_t modules, float page_width, float page_height) {
  QrBox g;
  const auto n = static_cast<int64_t>(modules);
  // At least 51 points, and at least the symbol with four modules of quiet zone on each side. For
  // 21 modules: 21 + 8 = 29, so the box is 51, a module 51 / 29 = 1 and the pad (51 - 21) / 2 =
  // 15. For 45 modules the box is 53 and the pad 4.
  g.box = n + 8 > 51 ? n + 8 : 51;
  g.module = g.box / (n + 8);
  if (g.module < 1) {
    g.module = 1;
  }
  g.pad = (g.box - g.module * n) / 2;
  // Cut to whole points: a width of 595 gives 10.115, so 10.
  const float inset = std::trunc(page_width * 17.0f / 1000.0f);
  g.x = page_width - static_cast<float>(g.box) - inset;
  g.y = page_height - static_cast<float>(g.box);
  return g;
}

std::string verification_payload(std::string_view code, const VerificationSettings& settings) {
  if (starts_with_http(code)) {
    return std::string(code);
  }
  return settings.verification_portal + std::string(code);
}

std::optional<std::string> add_verification_footer(std::span<Page> pages, float page_width,
                                                   float page_height,
                                                   const udf_model::Document& document,
                                                   FontResolver& resolver,
                                                   const VerificationSettings& settings) {
  const auto web_id = document.uyap_web_id();
  const auto code = document.uyap_verification_code();
  if (web_id || code) {
    Items items;
    // Without a QR Code no glyph or rule is cut off.
    float qr_x = std::numeric_limits<float>::max();
    if (code) {
      // When the payload cannot be encoded, the QR Code is left out and the sentence keeps its
      // full width.
      if (const auto symbol = qr::encode(verification_payload(*code, settings))) {
        const QrBox box = qr_box_geometry(symbol->size, page_width, page_height);
        qr_x = box.x;
        build_qr_rects(items, *symbol, box);
      }
    }
    // Comes after the QR Code, whose left edge limits the sentence.
    if (web_id) {
      build_sentence(items, *web_id, page_width, page_height, qr_x, resolver, settings);
    }
    // The items are copied, not moved, since each page needs its own; one page size holds for them
    // all.
    for (Page& page : pages) {
      page.runs.insert(page.runs.end(), items.runs.begin(), items.runs.end());
      if (items.rule) {
        page.rules.push_back(*items.rule);
      }
      page.overlays.insert(page.overlays.end(), items.overlays.begin(), items.overlays.end());
    }
  }
  // Returned even when the document has neither identifier nor code and the pages were left alone.
  return document.uyap_sicil();
}

} // namespace layout
