// Band signatures of a page: each item feeds a SipHash-1-3 (zero key) of
// every band from the one holding its top pixel to the one holding its
// bottom pixel boundary. Numbers are fed little-endian, floats as their bit
// patterns; signatures are compared only within one build.
#include "snapshot/signatures.h"

#include <algorithm>
#include <cmath>

#include "base/numeric.h"
#include "layout/siphash.h"
#include "snapshot/cache.h"
#include "snapshot/render.h"

namespace snapshot {
namespace {

// Rounded and limited to +-2^62, so that sums and differences of two such
// values (a top plus a height) never overflow, whatever the document says.
int64_t round64(float v) {
  constexpr int64_t kLimit = int64_t{1} << 62;
  return std::clamp<int64_t>(base::round_to<int64_t>(v), -kLimit, kLimit);
}

class Bands {
public:
  Bands(uint32_t count, uint32_t rows) : hashers_(count), rows_(rows) {}

  // Calls feed(hasher) for every band the pixel rows [top, bottom] reach.
  template <class Feed> void cover(int64_t top, int64_t bottom, Feed&& feed) {
    const uint64_t count = hashers_.size();
    const uint64_t first =
        std::min<uint64_t>(static_cast<uint64_t>(std::max<int64_t>(top, 0)) / rows_, count);
    const uint64_t last = static_cast<uint64_t>(std::max<int64_t>(bottom, 0)) / rows_;
    const uint64_t end = last >= count ? count : std::max(first, last + 1);
    for (uint64_t k = first; k < end; ++k) {
      feed(hashers_[k]);
    }
  }

  std::vector<uint64_t> finish() const {
    std::vector<uint64_t> out;
    out.reserve(hashers_.size());
    for (const auto& h : hashers_) {
      out.push_back(h.finish());
    }
    return out;
  }

private:
  std::vector<layout::SipHasher13> hashers_;
  uint64_t rows_;
};

void feed_rect(layout::SipHasher13& h, float x, float y, float w, float ht) {
  h.write_f32(x);
  h.write_f32(y);
  h.write_f32(w);
  h.write_f32(ht);
}

} // namespace

std::vector<uint64_t> strip_signatures(const layout::Page& page, const layout::LayoutResult& layout,
                                       const fontset::FontSet& fonts, float s, uint32_t band_rows) {
  const uint32_t h = std::max<uint32_t>(page_rows(layout, s), 1);
  const uint32_t n = std::max<uint32_t>(band_rows, 1);
  Bands bands(static_cast<uint32_t>((uint64_t{h} + n - 1) / n), n);

  for (const auto& run : page.runs) {
    const RowSpan span = run_row_span(run, fonts.select(run.family, run.bold, run.italic), s);
    bands.cover(span.first, span.end, [&](layout::SipHasher13& hs) {
      hs.write_str(run.family);
      hs.write_u8(run.bold ? 1 : 0);
      hs.write_u8(run.italic ? 1 : 0);
      hs.write_f32(run.size);
      hs.write_u32(run.color.rgb);
      hs.write_u32(run.background.rgb);
      hs.write_f32(run.baseline);
      for (const auto& g : run.glyphs) {
        hs.write_u16(g.glyph);
        hs.write_f32(g.x);
        hs.write_f32(g.advance);
      }
    });
  }
  for (const auto& r : page.rules) {
    const int64_t top = round64(s * r.y0);
    bands.cover(top, top + std::max<int64_t>(round64(s * r.width), 1),
                [&](layout::SipHasher13& hs) {
                  hs.write_f32(r.x0);
                  hs.write_f32(r.y0);
                  hs.write_f32(r.x1);
                  hs.write_f32(r.width);
                  hs.write_u32(r.color.rgb);
                });
  }
  for (const auto& b : page.borders) {
    const int64_t top = round64(s * b.y);
    bands.cover(top, top + round64(s * b.h), [&](layout::SipHasher13& hs) {
      feed_rect(hs, b.x, b.y, b.w, b.h);
      hs.write_f32(b.width);
      hs.write_u32(b.color.rgb);
      hs.write_u8(b.sides);
    });
  }
  for (const auto& o : page.objects) {
    const int64_t top = round64(s * o.y);
    // Digested once per shared picture, not once per item or band.
    const uint64_t digest = o.image.digest();
    bands.cover(top, top + std::max<int64_t>(round64(s * o.h), 1), [&](layout::SipHasher13& hs) {
      feed_rect(hs, o.x, o.y, o.w, o.h);
      hs.write_u64(digest);
      hs.write_u8(o.barcode ? 1 : 0);
      if (o.barcode) {
        hs.write_str(*o.barcode);
      }
    });
  }
  for (const auto* list : {&page.fills, &page.overlays}) {
    for (const auto& f : *list) {
      const int64_t top = round64(s * f.y);
      bands.cover(top, top + round64(s * f.h), [&](layout::SipHasher13& hs) {
        feed_rect(hs, f.x, f.y, f.w, f.h);
        hs.write_u32(f.color.rgb);
      });
    }
  }
  if (page.background) {
    const auto& bg = *page.background;
    const int64_t top = round64(s * bg.y);
    const BackgroundRef ref = background_ref(bg.source);
    const uint64_t digest = ref.is_module ? 0 : ref.digest.value_or(fnv1a64(ref.text));
    bands.cover(top, top + round64(s * bg.h), [&](layout::SipHasher13& hs) {
      feed_rect(hs, bg.x, bg.y, bg.w, bg.h);
      if (ref.is_module) {
        hs.write_u8(1);
        hs.write_str(ref.text);
      } else {
        hs.write_u8(0);
        hs.write_u64(digest);
      }
    });
  }
  return bands.finish();
}

} // namespace snapshot
