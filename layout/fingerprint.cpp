// Page fingerprints: one SipHash-1-3 value over everything a reader can see
// on a page, so that a relayout repaints only the pages that changed. Caret
// data (offsets, anchors, grids, leads) is left out on purpose: moving text
// offsets alone must not force a repaint.
#include <string_view>

#include "layout/result.h"
#include "layout/siphash.h"

namespace layout {
namespace {

void feed_rect(SipHasher13& h, float x, float y, float w, float ht) {
  h.write_f32(x);
  h.write_f32(y);
  h.write_f32(w);
  h.write_f32(ht);
}

}  // namespace

uint64_t Page::fingerprint() const {
  SipHasher13 h;
  h.write_u64(runs.size());
  for (const auto& run : runs) {
    h.write_str(run.family);
    h.write_u8(run.bold ? 1 : 0);
    h.write_u8(run.italic ? 1 : 0);
    h.write_f32(run.size);
    h.write_u32(run.color.rgb);
    h.write_u32(run.background.rgb);
    h.write_f32(run.baseline);
    h.write_u64(run.glyphs.size());
    for (const auto& g : run.glyphs) {
      h.write_u16(g.glyph);
      h.write_f32(g.x);
      h.write_f32(g.advance);
    }
  }
  for (const auto& r : rules) {
    h.write_f32(r.x0);
    h.write_f32(r.y0);
    h.write_f32(r.x1);
    h.write_f32(r.y1);
    h.write_f32(r.width);
    h.write_u32(r.color.rgb);
  }
  for (const auto& b : borders) {
    feed_rect(h, b.x, b.y, b.w, b.h);
    h.write_f32(b.width);
    h.write_u32(b.color.rgb);
    h.write_u8(b.sides);
  }
  for (const auto& o : objects) {
    feed_rect(h, o.x, o.y, o.w, o.h);
    // A digest of the picture data, not its length: a picture replaced by
    // another of the same length must still change the fingerprint.
    // (Computed once per shared picture, however many pages show it.)
    h.write_u64(o.image.digest());
    h.write_u64(o.barcode ? 1 : 0);
    if (o.barcode) {
      h.write_str(*o.barcode);
    }
  }
  // Fills and overlays back to back without counts.
  for (const auto* list : {&fills, &overlays}) {
    for (const auto& f : *list) {
      feed_rect(h, f.x, f.y, f.w, f.h);
      h.write_u32(f.color.rgb);
    }
  }
  if (background) {
    feed_rect(h, background->x, background->y, background->w, background->h);
    if (const auto* data = std::get_if<BackgroundData>(&background->source)) {
      h.write_u8(0);
      h.write_u64(data->data.digest());
    } else {
      h.write_u8(1);
      h.write_str(std::get<BackgroundName>(background->source).name);
    }
  }
  return h.finish();
}

}  // namespace layout
