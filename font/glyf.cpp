// The glyf table: decoding a glyph into closed contours of on- and
// off-curve points in font units, with composite glyphs resolved into one
// flat outline. Nesting is limited to eight levels below the top glyph, and
// the work of one outline is limited too, since a composite may name the
// same component many times at every level.
#include <algorithm>
#include <array>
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

// How a point's flag reads one coordinate: `size` bytes, as a 16-bit delta
// (word 1) or as a byte added (sign 1) or subtracted (sign -1); size 0 is the
// previous point's value.
struct CoordinateRead {
  int8_t word = 0;
  int8_t sign = 0;
  int8_t size = 0;
};
struct PointRead {
  CoordinateRead x;
  CoordinateRead y;
};
constexpr CoordinateRead coordinate_read(unsigned f, uint8_t short_bit, uint8_t same_bit) {
  if (f & short_bit)
    return {0, static_cast<int8_t>((f & same_bit) ? 1 : -1), 1};
  if (f & same_bit)
    return {};
  return {1, 0, 2};
}
constexpr std::array<PointRead, 256> kPointReads = [] {
  std::array<PointRead, 256> t{};
  for (unsigned f = 0; f < 256; ++f)
    t[f] = {coordinate_read(f, kXShort, kXSame), coordinate_read(f, kYShort, kYSame)};
  return t;
}();

// The same sizes packed, x in the low half and y in the high half, so that
// a flag run's sizes are one multiply-add. Neither half can carry into the
// other: a glyph has at most 65536 points of at most 2 bytes each.
constexpr std::array<uint64_t, 256> kCoordinateBytes = [] {
  std::array<uint64_t, 256> t{};
  for (std::size_t f = 0; f < t.size(); ++f) {
    t[f] = static_cast<uint64_t>(kPointReads[f].x.size) |
           (static_cast<uint64_t>(kPointReads[f].y.size) << 32);
  }
  return t;
}();

// The next coordinate delta from `bytes` at `at`, which moves past it.
// Neighbouring points mix the kinds freely, so the kind selects by
// arithmetic, not by a branch: two bytes are read whatever the kind and the
// unused value is multiplied away. The caller has sized the coordinates from
// the same flags, so the bytes used lie inside `bytes`; the two read reach
// at most two bytes past the coordinates (a last point that reads none).
// kClamp holds them to the last byte of `bytes`, for coordinates that end
// less than two bytes before the end of the data.
template <bool kClamp>
int32_t take_delta(CoordinateRead how, std::span<const uint8_t> bytes, std::size_t& at) {
  const std::size_t last = bytes.size() - 1;
  const int32_t b0 = bytes[kClamp ? std::min(at, last) : at];
  const int32_t b1 = bytes[kClamp ? std::min(at + 1, last) : at + 1];
  const int32_t word = static_cast<int16_t>((b0 << 8) | b1);
  at += static_cast<std::size_t>(how.size);
  return word * how.word + b0 * how.sign;
}

// Decodes `count` points whose flags start `bytes` and whose x and y
// coordinates start at x_at and y_at in it, into `p`.
template <bool kClamp>
void decode_points(std::span<const uint8_t> bytes, std::size_t x_at, std::size_t y_at,
                   uint32_t count, OutlinePoint* p) {
  std::size_t fi = 0;
  int32_t x = 0;
  int32_t y = 0;
  uint8_t f = 0;
  uint32_t repeat = 0;
  for (OutlinePoint* const end = p + count; p != end; ++p) {
    if (repeat > 0) {
      --repeat;
    } else {
      f = bytes[fi++];
      if (f & kRepeat)
        repeat = bytes[fi++];
    }
    const PointRead& how = kPointReads[f];
    x += take_delta<kClamp>(how.x, bytes, x_at);
    y += take_delta<kClamp>(how.y, bytes, y_at);
    *p = {static_cast<float>(x), static_cast<float>(y), (f & kOnCurve) != 0};
  }
}

// The point count is known from the last contour end, but where the x and y
// bytes begin only once the flag runs are walked: a first walk over the flags
// sizes both coordinate arrays, so that every bound is checked once, before
// one walk decodes flags, x and y straight into the outline's point vector.
std::expected<void, FontError> read_simple(base::ByteReader& r, int16_t contour_count,
                                           Budget& budget, Outline& out) {
  const auto n = static_cast<std::size_t>(contour_count);
  const std::span<const uint8_t> ends = r.bytes(2 * n);
  if (!r.ok())
    return std::unexpected(FontError::truncated());
  const auto end_at = [&](std::size_t c) {
    return static_cast<uint16_t>((ends[2 * c] << 8) | ends[2 * c + 1]);
  };
  const uint32_t count = n == 0 ? 0 : uint32_t{end_at(n - 1)} + 1;
  if (count > budget.points)
    return std::unexpected(too_large());
  budget.points -= count;

  const uint16_t instruction_length = r.u16();
  r.skip(instruction_length);
  if (!r.ok())
    return std::unexpected(FontError::truncated());

  // Flags and the lengths of the coordinates they describe.
  const std::span<const uint8_t> rest = r.data().subspan(r.offset());
  std::size_t flag_bytes = 0;
  uint64_t sizes = 0;
  for (uint32_t i = 0; i < count;) {
    if (flag_bytes >= rest.size())
      return std::unexpected(FontError::truncated());
    const uint8_t f = rest[flag_bytes++];
    uint32_t times = 1;
    if (f & kRepeat) {
      if (flag_bytes >= rest.size())
        return std::unexpected(FontError::truncated());
      times += rest[flag_bytes++];
    }
    times = std::min(times, count - i);
    sizes += times * kCoordinateBytes[f];
    i += times;
  }
  const auto x_bytes = static_cast<std::size_t>(sizes & 0xFFFFFFFFu);
  const auto y_bytes = static_cast<std::size_t>(sizes >> 32);
  if (!r.skip(flag_bytes + x_bytes + y_bytes))
    return std::unexpected(FontError::truncated());

  const std::size_t base = out.points.size();
  reserve_more(out.points, count);
  out.points.resize(base + count);
  OutlinePoint* const p = out.points.data() + base;
  const std::size_t x_at = flag_bytes;
  const std::size_t y_at = flag_bytes + x_bytes;
  if (y_at + y_bytes + 2 <= rest.size()) {
    decode_points<false>(rest, x_at, y_at, count, p);
  } else {
    decode_points<true>(rest, x_at, y_at, count, p);
  }

  // End indices are capped to the last point; an entry below the running
  // first index (out of order) is skipped rather than making a contour.
  // The contours so made cover every point, in order.
  reserve_more(out.ends, n);
  uint32_t first = 0;
  for (std::size_t c = 0; c < n; ++c) {
    const uint16_t e = end_at(c);
    const uint32_t last = e < count ? e : count - 1;
    if (last < first)
      continue;
    out.ends.push_back(static_cast<uint32_t>(base + last + 1));
    first = last + 1;
  }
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

std::expected<void, FontError> Font::outline_into(uint16_t glyph, Outline& out) const {
  out.points.clear();
  out.ends.clear();
  Budget budget;
  return append_outline(*this, glyph, 0, budget, out);
}

std::expected<Outline, FontError> Font::outline(uint16_t glyph) const {
  Outline out;
  if (auto e = outline_into(glyph, out); !e)
    return std::unexpected(std::move(e.error()));
  return out;
}

std::expected<Outline, FontError> Font::outline_depth(uint16_t glyph, uint8_t depth) const {
  Budget budget;
  Outline out;
  if (auto e = append_outline(*this, glyph, depth, budget, out); !e) {
    return std::unexpected(std::move(e.error()));
  }
  return out;
}

} // namespace font
