// Page content: layout positions (top-left origin, y down) become PDF user
// space (bottom-left origin, y up) as y → H − y, one point a unit.
#include "udf-pdf/page_content.h"

#include <cmath>

namespace udf_pdf::export_ {
namespace {

constexpr uint32_t kPageWhite = 0xFFFFFF;
// Departures from the font's advance up to this many points are not written.
constexpr float kPenSlack = 0.002f;
// The highlight band behind a run, in ems above and below the baseline, as
// the page renderer paints it.
constexpr float kHighlightAbove = 0.8f;
constexpr float kHighlightBelow = 0.22f;

// The grey of a colour as a grey job prints it, the same as its pictures'.
float grey_component(uint32_t rgb) {
  return static_cast<float>(grey_of(static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8),
                                    static_cast<uint8_t>(rgb))) /
         255.0f;
}

// The content with the page's colour mode.
struct Painter {
  ContentWriter c;
  Colours colours = Colours::rgb;

  void set_fill(uint32_t rgb) {
    if (colours == Colours::grey) {
      c.fill_gray(grey_component(rgb));
      return;
    }
    const RgbComponents k = rgb_components(rgb);
    c.fill_rgb(k.r, k.g, k.b);
  }
  void set_stroke(uint32_t rgb) {
    if (colours == Colours::grey) {
      c.stroke_gray(grey_component(rgb));
      return;
    }
    const RgbComponents k = rgb_components(rgb);
    c.stroke_rgb(k.r, k.g, k.b);
  }
  void fill_rect(float x, float y, float w, float h, uint32_t rgb, float height) {
    set_fill(rgb);
    c.rectangle(x, height - y - h, w, h);
    c.fill();
  }
};

void place_image(ContentWriter& c, const PlacedImage& p, float height) {
  c.save();
  c.transform(p.w, 0, 0, p.h, p.x, height - p.y - p.h);
  c.draw_xobject(p.resource);
  c.restore();
}

void write_run(Painter& p, const layout::GlyphRun& run, const FontTable& fonts, float height) {
  ContentWriter& c = p.c;
  // A run of no size shows nothing, and its positioning numbers would divide
  // by zero: it is left out, as is an undefined size.
  if (run.glyphs.empty() || !std::isfinite(run.size) || run.size <= 0.0f) {
    return;
  }
  const FontEntry* entry = fonts.find(font_key(run));
  if (entry == nullptr) {
    return;
  }
  const font::Font& face = *entry->face;
  const float upem = static_cast<float>(face.units_per_em == 0 ? 1 : face.units_per_em);
  p.set_fill(run.color.rgb);
  c.font(entry->resource, run.size);
  const float x0 = run.glyphs.front().x;
  c.text_matrix(1, 0, 0, 1, x0, height - run.baseline);

  c.begin_show();
  float pen = x0;
  std::vector<uint8_t> pending;
  for (const auto& g : run.glyphs) {
    const float d = g.x - pen;
    if (std::fabs(d) > kPenSlack) {
      if (!pending.empty()) {
        c.show_string(pending);
        pending.clear();
      }
      c.show_adjust(-1000.0f * d / run.size);
      pen = g.x;
    }
    pending.push_back(static_cast<uint8_t>(g.glyph >> 8));
    pending.push_back(static_cast<uint8_t>(g.glyph));
    const auto advance = face.advance(g.glyph);
    pen = pen + static_cast<float>(advance ? *advance : 0) * run.size / upem;
  }
  if (!pending.empty()) {
    c.show_string(pending);
  }
  c.end_show();
}

} // namespace

RgbComponents rgb_components(uint32_t rgb) {
  return {static_cast<float>((rgb >> 16) & 0xFF) / 255.0f,
          static_cast<float>((rgb >> 8) & 0xFF) / 255.0f, static_cast<float>(rgb & 0xFF) / 255.0f};
}

void stroke_line(ContentWriter& content, float x1, float y1, float x2, float y2) {
  content.move_to(x1, y1);
  content.line_to(x2, y2);
  content.stroke();
}

std::string write_page_content(const layout::Page& page, const PagePlacements& placements,
                               const FontTable& fonts, float page_height, Colours colours) {
  const float H = page_height;
  Painter p{ContentWriter(), colours};
  ContentWriter& c = p.c;
  if (placements.background) {
    place_image(c, *placements.background, H);
  }
  for (const auto& f : page.fills) {
    if (f.color.rgb != kPageWhite) {
      p.fill_rect(f.x, f.y, f.w, f.h, f.color.rgb, H);
    }
  }
  // Highlights sit behind their text like the fills; the page renderer
  // paints the same band.
  for (const auto& run : page.runs) {
    if (run.background.rgb == layout::kNoHighlight || run.glyphs.empty()) {
      continue;
    }
    const float left = run.glyphs.front().x;
    const float right = run.glyphs.back().x + run.glyphs.back().advance;
    const float top = run.baseline - kHighlightAbove * run.size;
    p.fill_rect(left, top, right - left, (kHighlightAbove + kHighlightBelow) * run.size,
                run.background.rgb, H);
  }
  for (const auto& rule : page.rules) {
    p.set_stroke(rule.color.rgb);
    c.line_width(rule.width);
    stroke_line(c, rule.x0, H - rule.y0, rule.x1, H - rule.y1);
  }
  for (const auto& box : page.borders) {
    p.set_stroke(box.color.rgb);
    c.line_width(box.width);
    const float x0 = box.x;
    const float x1 = box.x + box.w;
    const float top = H - box.y;
    const float bottom = H - box.y - box.h;
    if (box.sides & layout::kSideTop) {
      stroke_line(c, x0, top, x1, top);
    }
    if (box.sides & layout::kSideBottom) {
      stroke_line(c, x0, bottom, x1, bottom);
    }
    if (box.sides & layout::kSideLeft) {
      stroke_line(c, x0, top, x0, bottom);
    }
    if (box.sides & layout::kSideRight) {
      stroke_line(c, x1, top, x1, bottom);
    }
  }
  for (const auto& item : placements.items) {
    place_image(c, item, H);
  }
  c.begin_text();
  for (const auto& run : page.runs) {
    write_run(p, run, fonts, H);
  }
  c.end_text();
  // The verification footer's QR Code lies over everything, white box
  // included.
  for (const auto& f : page.overlays) {
    p.fill_rect(f.x, f.y, f.w, f.h, f.color.rgb, H);
  }
  return c.take();
}

} // namespace udf_pdf::export_
