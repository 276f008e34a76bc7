// The glyf table: decoding a glyph into closed contours of on- and
// off-curve points in font units, with composite glyphs resolved into one
// flat outline. Nesting is limited to eight levels below the top glyph, and
// the work of one outline is limited too, since a composite may name the
// same component many times at every level.
#include <algorithm>
#include <vector>

#include "font/font.h"
#include "font/internal.h"

namespace font {

namespace {

constexpr uint8_t kMaxCompositeDepth = 8;
// Limits on one resolved outline. Real composites have a handful of
// components and at most a few thousand points; without these limits nine
// levels of glyphs that each repeat a component a few hundred times would
// expand to more points than memory holds.
constexpr uint32_t kMaxComponentRecords = 4096;
constexpr uint32_t kMaxOutlinePoints = 1u << 20;

// Composite component flags.
constexpr uint16_t kArgsAreWords = 0x0001;
constexpr uint16_t kArgsAreXyValues = 0x0002;
constexpr uint16_t kHaveScale = 0x0008;
constexpr uint16_t kMoreComponents = 0x0020;
constexpr uint16_t kHaveXyScale = 0x0040;
constexpr uint16_t kHaveTwoByTwo = 0x0080;

// Simple glyph point flags.
constexpr uint8_t kOnCurve = 0x01;
constexpr uint8_t kXShort = 0x02;
constexpr uint8_t kYShort = 0x04;
constexpr uint8_t kRepeat = 0x08;
constexpr uint8_t kXSame = 0x10; // with kXShort: the byte is positive
constexpr uint8_t kYSame = 0x20;

struct Budget {
  uint32_t components = kMaxComponentRecords;
  uint32_t points = kMaxOutlinePoints;
};

FontError too_deep() {
  return FontError::invalid("composite glyph çok derin");
}
FontError too_large() {
  return FontError::invalid("composite glyph çok büyük");
}

float f2dot14(int16_t v) {
  return static_cast<float>(v) / 16384.0f;
}

// Room for `more` elements. A simple glyph reserves exactly what it holds;
// the components of a composite append, and grow the vectors geometrically
// so that many components do not copy the outline once each.
template <typename T> void reserve_more(std::vector<T>& v, std::size_t more) {
  const std::size_t need = v.size() + more;
  if (need > v.capacity()) {
    v.reserve(v.empty() ? need : std::max(need, 2 * v.capacity()));
  }
}

// The point count a flag run describes is known only once it is decoded, and
// the coordinates follow it: a first walk over the flags finds where the x
// bytes end, then one walk decodes flags, x and y together, straight into
// the outline's point vector.
std::expected<void, FontError> read_simple(base::ByteReader& r, int16_t contour_count,
                                           Budget& budget, Outline& out) {
  const auto n = static_cast<std::size_t>(contour_count);
  if (r.remaining() < 2 * n)
    return std::unexpected(FontError::truncated());
  base::ByteReader ends = r;
  r.skip(2 * n);
  uint32_t count = 0;
  if (n != 0) {
    base::ByteReader last = ends;
    last.skip(2 * (n - 1));
    count = uint32_t{last.u16()} + 1;
  }
  if (count > budget.points)
    return std::unexpected(too_large());
  budget.points -= count;

  const uint16_t instruction_length = r.u16();
  r.skip(instruction_length);
  if (!r.ok())
    return std::unexpected(FontError::truncated());

  // Flags and the length of the x coordinates they describe.
  const base::ByteReader flags_at = r;
  std::size_t x_bytes = 0;
  for (uint32_t i = 0; i < count;) {
    const uint8_t f = r.u8();
    uint32_t times = 1;
    if (f & kRepeat)
      times += r.u8();
    if (!r.ok())
      return std::unexpected(FontError::truncated());
    times = std::min(times, count - i);
    x_bytes += times * ((f & kXShort) ? 1u : (f & kXSame) ? 0u : 2u);
    i += times;
  }
  base::ByteReader xr = r;
  base::ByteReader yr = r;
  yr.skip(x_bytes);
  base::ByteReader fr = flags_at;

  // End indices are capped to the last point; an entry below the running
  // first index (out of order) is skipped rather than making a contour.
  // The contours so made cover every point, in order.
  reserve_more(out.ends, n);
  const std::size_t base = out.points.size();
  reserve_more(out.points, count);
  out.points.resize(base + count);
  OutlinePoint* p = out.points.data() + base;
  uint32_t first = 0;
  int32_t x = 0;
  int32_t y = 0;
  uint8_t f = 0;
  uint32_t repeat = 0;
  for (std::size_t c = 0; c < n; ++c) {
    const uint16_t e = ends.u16();
    const uint32_t end = e < count ? e : count - 1;
    if (end < first)
      continue;
    for (uint32_t i = first; i <= end; ++i, ++p) {
      if (repeat > 0) {
        --repeat;
      } else {
        f = fr.u8();
        if (f & kRepeat)
          repeat = fr.u8();
      }
      if (f & kXShort) {
        const int32_t b = xr.u8();
        x += (f & kXSame) ? b : -b;
      } else if (!(f & kXSame)) {
        x += xr.i16();
      }
      if (f & kYShort) {
        const int32_t b = yr.u8();
        y += (f & kYSame) ? b : -b;
      } else if (!(f & kYSame)) {
        y += yr.i16();
      }
      *p = {static_cast<float>(x), static_cast<float>(y), (f & kOnCurve) != 0};
    }
    out.ends.push_back(static_cast<uint32_t>(base + end + 1));
    first = end + 1;
  }
  if (!xr.ok() || !yr.ok())
    return std::unexpected(FontError::truncated());
  return {};
}

std::expected<void, FontError> append_outline(const Font& font, uint16_t glyph, uint8_t depth,
                                              Budget& budget, Outline& out);

std::expected<void, FontError> read_composite(const Font& font, base::ByteReader& r, uint8_t depth,
                                              Budget& budget, Outline& out) {
  for (;;) {
    const uint16_t flags = r.u16();
    const uint16_t component = r.u16();
    int32_t a1 = 0;
    int32_t a2 = 0;
    if (flags & kArgsAreWords) {
      a1 = r.i16();
      a2 = r.i16();
    } else {
      a1 = r.i8();
      a2 = r.i8();
    }
    float xx = 1, yx = 0, xy = 0, yy = 1; // xscale, scale01, scale10, yscale
    if (flags & kHaveScale) {
      xx = yy = f2dot14(r.i16());
    } else if (flags & kHaveXyScale) {
      xx = f2dot14(r.i16());
      yy = f2dot14(r.i16());
    } else if (flags & kHaveTwoByTwo) {
      xx = f2dot14(r.i16());
      yx = f2dot14(r.i16());
      xy = f2dot14(r.i16());
      yy = f2dot14(r.i16());
    }
    if (!r.ok())
      return std::unexpected(FontError::truncated());
    if (budget.components == 0)
      return std::unexpected(too_large());
    --budget.components;

    // Point matching (arguments as point numbers) is not performed: such a
    // component is placed at the origin.
    const bool xy_offset = (flags & kArgsAreXyValues) != 0;
    const float dx = xy_offset ? static_cast<float>(a1) : 0.0f;
    const float dy = xy_offset ? static_cast<float>(a2) : 0.0f;

    const std::size_t first = out.points.size();
    if (auto e = append_outline(font, component, static_cast<uint8_t>(depth + 1), budget, out);
        !e) {
      return e;
    }
    const bool identity = xx == 1 && yx == 0 && xy == 0 && yy == 1 && dx == 0 && dy == 0;
    if (!identity) {
      for (std::size_t i = first; i < out.points.size(); ++i) {
        OutlinePoint& p = out.points[i];
        // The offset is added unscaled, whatever the offset flags say.
        const float x = xx * p.x + xy * p.y + dx;
        const float y = yx * p.x + yy * p.y + dy;
        p.x = x;
        p.y = y;
      }
    }
    if (!(flags & kMoreComponents))
      return {};
  }
}

std::expected<void, FontError> append_outline(const Font& font, uint16_t glyph, uint8_t depth,
                                              Budget& budget, Outline& out) {
  if (depth > kMaxCompositeDepth)
    return std::unexpected(too_deep());
  const auto range = font.glyph_range(glyph);
  if (!range)
    return std::unexpected(range.error());
  if (!*range)
    return {};
  base::ByteReader r = internal::reader_at(font.data, (*range)->start);
  const int16_t contours = r.i16();
  r.skip(8); // the box
  if (!r.ok())
    return std::unexpected(FontError::truncated());
  if (contours < 0)
    return read_composite(font, r, depth, budget, out);
  return read_simple(r, contours, budget, out);
}

} // namespace

std::expected<Outline, FontError> Font::outline(uint16_t glyph) const {
  return outline_depth(glyph, 0);
}

std::expected<Outline, FontError> Font::outline_depth(uint16_t glyph, uint8_t depth) const {
  Budget budget;
  Outline out;
  if (auto e = append_outline(*this, glyph, depth, budget, out); !e) {
    return std::unexpected(e.error());
  }
  return out;
}

} // namespace font
