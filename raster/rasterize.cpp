// The scanline glyph rasteriser. Coverage is exact across each pixel row's
// four sub-rows (horizontal spans) and sampled vertically, which keeps the
// masks identical in the native and the wasm build (32-bit floats only, no
// contraction into fused multiply-adds).
//
// Each edge finds the sub-rows it crosses once, and its crossings go
// straight into per-sub-row lists, a band of rows at a time; the working
// buffers live on from glyph to glyph. Every float operation that reaches a
// mask is the one a plain row-by-row sweep over active edges would do, in
// the same order per pixel, so the bytes do not depend on this structure:
// narrow masks sum each cell from the row's spans in registers, wider ones
// add spans into a row buffer, and both give each cell the same parts in
// the same order. Where whether a point, an edge or a gap counts is as good
// as random, it is kept by a count rather than chosen by a branch.
#include "raster/rasterize.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>

#include "base/numeric.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#elif defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

namespace raster {
namespace {

constexpr int kSubRows = 4;
constexpr float kSubRowWeight = 0.25f;
constexpr int kCurveSteps = 8;
// Edges flatter than this (2^-23) cross no sub-row in a useful way.
constexpr float kFlatEdge = 1.1920929e-7f;
// Below this many crossings an insertion sort is cheaper than a merge sort.
constexpr std::size_t kInsertionSortLimit = 21;
// Rows whose crossings are gathered together: the per-sub-row lists stay
// small however tall the mask.
constexpr int64_t kBandRows = 256;
constexpr int64_t kBandSubRows = kBandRows * kSubRows;
// Cells of a span's covered run added together, and so the room the row
// accumulator keeps past its last cell.
constexpr int64_t kSpanBlock = 8;
// Working buffers larger than this many elements are given back after the
// glyph rather than kept for the next one.
constexpr std::size_t kKeepElements = std::size_t{1} << 16;

// The sample line of sub-row s within its pixel row, from the row's top.
constexpr float sub_row_offset(int s) {
  return (static_cast<float>(s) + 0.5f) * kSubRowWeight;
}
constexpr float kSubRowOffset[kSubRows] = {sub_row_offset(0), sub_row_offset(1), sub_row_offset(2),
                                           sub_row_offset(3)};

// The sample line of sub-row j, counted from the mask's top (4 per row).
// j stays below 2^28 (kMaxMaskPixels rows at most), so the row number
// converts through 32 bits to the same float as through 64.
static_assert(kMaxMaskPixels * kSubRows < (uint64_t{1} << 31));
float sample_y(int64_t j) {
  const auto u = static_cast<uint32_t>(j);
  return static_cast<float>(static_cast<int32_t>(u >> 2)) + kSubRowOffset[u & 3];
}

// Masks up to this many rows hold every sample exactly (row + 7/8 in 24
// bits), and so 4y − 1/2 for every y inside them.
constexpr int64_t kExactSampleRows = int64_t{1} << 20;

// sample_y(j) for masks up to kExactSampleRows tall, where both are the
// exact (j + 1/2) / 4.
float exact_sample_y(int64_t j) {
  return static_cast<float>(static_cast<int32_t>(j)) * kSubRowWeight + 0.5f * kSubRowWeight;
}

// The number of sub-row samples above y in a mask of `rows` rows up to
// kExactSampleRows: the first sub-row whose sample is not above y. Sample j
// lies at (j + 1/2) / 4, so those above y are the j < 4y − 1/2 =: t, which
// is exact wherever it is positive: their count is the ceiling of t. A NaN
// counts as above the mask.
int32_t samples_above(float y, float rows) {
  const float yc = y > -1.0f ? (y < rows ? y : rows) : -1.0f;
  const float t = yc * 4.0f - 0.5f;
  const auto i = static_cast<int32_t>(t);
  return std::max(i + (static_cast<float>(i) < t ? 1 : 0), 0);
}

using Floats4 = float __attribute__((vector_size(16)));
using Ints4 = int32_t __attribute__((vector_size(16)));

// samples_above for four values at once, by the same operations: the
// clamps are selections by masks, and the comparisons' -1 for true counts
// the rounding up.
Ints4 samples_above4(Floats4 y, float rows) {
  const Ints4 above_lowest = y > -1.0f;
  const Ints4 below_rows = y < rows;
  const Ints4 ybits = (Ints4)y;
  const Ints4 rbits = (Ints4)(Floats4{} + rows);
  const Ints4 lbits = (Ints4)(Floats4{} - 1.0f);
  const Ints4 inside = (ybits & below_rows) | (rbits & ~below_rows);
  const Floats4 yc = (Floats4)((inside & above_lowest) | (lbits & ~above_lowest));
  const Floats4 t = yc * 4.0f - 0.5f;
  const Ints4 i = __builtin_convertvector(t, Ints4);
  const Ints4 up = i - (__builtin_convertvector(i, Floats4) < t);
  return up & (up > 0);
}

// The same for taller masks, whose lower samples round: the first sub-row
// in [lo, hi] whose sample is not above y, where lo is one whose samples
// before it all lie above y. Samples never decrease down the mask, so the
// walk finds it.
int64_t first_sample_at_or_below(float y, int64_t lo, int64_t hi) {
  int64_t j = lo;
  while (j < hi && sample_y(j) < y) {
    ++j;
  }
  return j;
}

// Bernstein weights of the flattening steps, t = s / kCurveSteps.
struct CurveWeights {
  float w0[kCurveSteps];
  float w1[kCurveSteps];
  float w2[kCurveSteps];
};
constexpr CurveWeights curve_weights() {
  CurveWeights w{};
  for (int s = 1; s <= kCurveSteps; ++s) {
    const float t = static_cast<float>(s) / static_cast<float>(kCurveSteps);
    const float u = 1.0f - t;
    w.w0[s - 1] = u * u;
    w.w1[s - 1] = 2.0f * t * u;
    w.w2[s - 1] = t * t;
  }
  return w;
}
constexpr CurveWeights kCurve = curve_weights();

struct Point {
  float x;
  float y;
  // Left unset, so that growing a buffer before writing it costs nothing.
  Point() {}
  Point(float px, float py) : x(px), y(py) {}
};

struct Edge {
  float x1, y1;
  float dx, dy; // x2 - x1, y2 - y1
  int32_t dir;    // +1 when the edge runs downwards in pixel space (y1 < y2)
  uint32_t first; // first sub-row whose sample line the edge crosses
  uint32_t end;   // one past the last
};

// A sub-row crossing as one word that sorts like its x: the x, already
// limited to [+0, width], in the upper half (the bits of non-negative
// floats order as unsigned integers do) and the edge's direction in the
// lower. The sorts then move and compare plain integers, without branches.
// Limiting x before the sort keeps the order (the limit is monotone) and
// gives the spans' ends as limiting them after it would; a -0 becomes +0,
// which bounds the same spans.
using Crossing = uint64_t;

Crossing make_crossing(float x, float width, int32_t dir) {
  x = x < width ? x : width;
  x = x > 0.0f ? x : 0.0f;
  return (uint64_t{std::bit_cast<uint32_t>(x)} << 32) | static_cast<uint32_t>(dir);
}
float crossing_x(Crossing c) {
  return std::bit_cast<float>(static_cast<uint32_t>(c >> 32));
}
int32_t crossing_dir(Crossing c) {
  return static_cast<int32_t>(static_cast<uint32_t>(c));
}

// A contour point with its implied on-curve points made explicit.
struct ContourPoint {
  float x;
  float y;
  bool on_curve;
};

// Room for n elements of a trivial type, kept from glyph to glyph and never
// initialised: every user writes what it reads.
template <typename T> class Room {
public:
  T* get(std::size_t n) {
    if (n > capacity_) {
      data_.reset(new T[n]); // default-initialised: nothing written
      capacity_ = n;
    }
    return data_.get();
  }
  void trim() {
    if (capacity_ > kKeepElements) {
      data_.reset();
      capacity_ = 0;
    }
  }

private:
  std::unique_ptr<T[]> data_;
  std::size_t capacity_ = 0;
};

// Buffers reused across glyphs (one set per thread).
struct Scratch {
  Room<ContourPoint> pts;
  Room<Point> points;
  Room<float> mask_x; // points relative to the mask's top left
  Room<float> mask_y;
  Room<int32_t> above;  // sub-row samples above each point
  Room<uint32_t> pairs; // points that begin an edge crossing a sample
  std::vector<std::size_t> starts;
  Room<Edge> edge_room;
  std::span<const Edge> edges; // this glyph's, in edge_room
  std::vector<uint32_t> edges_of_band; // offsets into by_band, per band
  std::vector<uint32_t> by_band;       // edge indices grouped by first band
  std::vector<uint32_t> active;
  std::vector<uint32_t> sub_start; // crossing offsets per sub-row of a band
  std::vector<uint32_t> fill;
  Room<Crossing> xs_room;
  Crossing* xs = nullptr; // this band's, in xs_room
  std::vector<float> acc;
  Room<float> span_a_room; // a row's spans (narrow masks), at most its crossings
  Room<float> span_b_room;
  float* span_a = nullptr;
  float* span_b = nullptr;

  template <typename T> static void trim(std::vector<T>& v) {
    if (v.capacity() > kKeepElements) {
      v = {};
    }
  }
  void trim_all() {
    pts.trim();
    points.trim();
    mask_x.trim();
    mask_y.trim();
    above.trim();
    pairs.trim();
    trim(starts);
    edge_room.trim();
    trim(edges_of_band);
    trim(by_band);
    trim(active);
    trim(sub_start);
    trim(fill);
    xs_room.trim();
    trim(acc);
    span_a_room.trim();
    span_b_room.trim();
  }
};

Scratch& scratch() {
#if defined(__wasi__)
  // One thread per engine instance, and no thread-local destructors in WASI.
  static Scratch s;
#else
  thread_local Scratch s;
#endif
  return s;
}

// Implied on-curve points between consecutive control points, then the
// contour rotated to begin on its first on-curve point, into `out` (room
// for twice the contour's points). The count written, 0 when the contour
// has no on-curve point at all.
std::size_t explicit_contour(std::span<const OutlinePoint> contour, ContourPoint* out) {
  const std::size_t n = contour.size();
  std::size_t m = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const OutlinePoint& p = contour[i];
    const OutlinePoint& q = contour[i + 1 < n ? i + 1 : 0];
    out[m++] = {p.x, p.y, p.on_curve};
    if (!p.on_curve && !q.on_curve) {
      out[m++] = {(p.x + q.x) / 2.0f, (p.y + q.y) / 2.0f, true};
    }
  }
  const ContourPoint* first_on =
      std::find_if(out, out + m, [](const ContourPoint& p) { return p.on_curve; });
  if (first_on == out + m) {
    return 0;
  }
  std::rotate(out, out + (first_on - out), out + m);
  return m;
}

// The contour as a closed polyline in pixel space (y down; it ends on its
// start), written at `o` (room for 1 + kCurveSteps × the points); returns
// one past the last point written. Points are flattened in font units and
// then scaled by k.
Point* flatten(const ContourPoint* pts, std::size_t m, float k, Point* o) {
  const auto scaled = [k](float x, float y) { return Point{k * x, -k * y}; };
  Point cur{pts[0].x, pts[0].y};
  *o++ = scaled(cur.x, cur.y);
  std::size_t i = 1;
  while (i <= m) {
    const ContourPoint& q = pts[i < m ? i : i - m];
    if (q.on_curve) {
      cur = {q.x, q.y};
      *o++ = scaled(cur.x, cur.y);
      i += 1;
      continue;
    }
    const ContourPoint& e = pts[i + 1 < m ? i + 1 : i + 1 - m];
    for (int s = 0; s < kCurveSteps; ++s) {
      const float w0 = kCurve.w0[s];
      const float w1 = kCurve.w1[s];
      const float w2 = kCurve.w2[s];
      *o++ = scaled(w0 * cur.x + w1 * q.x + w2 * e.x, w0 * cur.y + w1 * q.y + w2 * e.y);
    }
    cur = {e.x, e.y};
    i += 2;
  }
  return o;
}

[[gnu::always_inline]] inline void sort_crossings(Crossing* xs, std::size_t n) {
  // The common cases of one or two strokes by compare-exchange networks.
  // Crossings at one x may end in either order (their words differ in the
  // direction, or in the sign of a zero): they bound no area between them,
  // so the spans stay the same.
  const auto exchange = [xs](std::size_t i, std::size_t j) {
    const Crossing a = xs[i];
    const Crossing b = xs[j];
    xs[i] = std::min(a, b);
    xs[j] = std::max(a, b);
  };
  if (n == 2) {
    exchange(0, 1);
    return;
  }
  if (n == 3) {
    exchange(0, 1);
    exchange(1, 2);
    exchange(0, 1);
    return;
  }
  if (n == 4) {
    exchange(0, 1);
    exchange(2, 3);
    exchange(0, 2);
    exchange(1, 3);
    exchange(1, 2);
    return;
  }
  if (n < kInsertionSortLimit) {
    for (std::size_t i = 1; i < n; ++i) {
      const Crossing c = xs[i];
      std::size_t j = i;
      while (j > 0 && c < xs[j - 1]) {
        xs[j] = xs[j - 1];
        --j;
      }
      xs[j] = c;
    }
    return;
  }
  std::sort(xs, xs + n);
}

// One sub-row's weight to every cell of [from, to) and `last` to the cell
// at `to`, a block of kSpanBlock cells at a time, adding zeros past `to`
// (the row buffer has room for them). Sums are never -0, so an added zero
// leaves them as they are; and the short runs of a glyph take one block
// whatever their length, where a loop by cells has a trip count that
// branches cannot guess.
void add_covered(float* acc, int64_t from, int64_t to, float last) {
  static_assert(kSpanBlock == 8);
  const Ints4 lane = {0, 1, 2, 3};
  const Ints4 end = Ints4{} + static_cast<int32_t>(to);
  const Floats4 weight = Floats4{} + kSubRowWeight;
  const Floats4 end_part = Floats4{} + last;
  int64_t c = from;
  do {
    const Ints4 i0 = lane + static_cast<int32_t>(c);
    const Ints4 i1 = i0 + 4;
    Floats4 v0;
    Floats4 v1;
    std::memcpy(&v0, acc + c, sizeof v0);
    std::memcpy(&v1, acc + c + 4, sizeof v1);
    v0 += i0 < end ? weight : (i0 == end ? end_part : Floats4{});
    v1 += i1 < end ? weight : (i1 == end ? end_part : Floats4{});
    std::memcpy(acc + c, &v0, sizeof v0);
    std::memcpy(acc + c + 4, &v1, sizeof v1);
    c += kSpanBlock;
  } while (c <= to);
}

// Adds one sub-row span [a, b) (already clamped to 0..width) to the row.
// The right end cell's part goes in with the covered run, so that no
// scalar load waits on the run's vector stores; at b = width it is a zero
// into the buffer's spare cell.
void add_span(float* acc, int64_t width, float a, float b) {
  // Both ends lie in 0..width, so truncation is the floor (and cheaper
  // than a call to floorf on baseline x86-64).
  const int64_t fa = static_cast<int64_t>(a);
  const int64_t fb = static_cast<int64_t>(b);
  if (fa == fb) {
    acc[std::min(fa, width - 1)] += (b - a) * kSubRowWeight;
    return;
  }
  acc[fa] += (static_cast<float>(fa) + 1.0f - a) * kSubRowWeight;
  add_covered(acc, fa + 1, fb, (b - static_cast<float>(fb)) * kSubRowWeight);
}

// Rounded coverage 0..1 (times 255, plus one half, truncated) into bytes,
// clamped to 0..255: saturating narrowings where the target has them. The
// sums are small, finite and never NaN, so clamping the rounded integer to
// 0..255 gives what clamping the sum to 0..1 first does (a sum past 1
// rounds to 255 or more, one below 0 to 0 or less).
Ints4 rounded(Floats4 v) {
  return __builtin_convertvector(v * 255.0f + 0.5f, Ints4);
}
Ints4 rounded(const float* acc) {
  Floats4 v;
  std::memcpy(&v, acc, sizeof v);
  return rounded(v);
}
#if defined(__SSE2__)
void narrow16(const Ints4 (&v)[4], uint8_t* out) {
  const __m128i lo = _mm_packs_epi32((__m128i)v[0], (__m128i)v[1]);
  const __m128i hi = _mm_packs_epi32((__m128i)v[2], (__m128i)v[3]);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(lo, hi));
}
void narrow4(Ints4 v, uint8_t* out) {
  const __m128i w = _mm_packs_epi32((__m128i)v, (__m128i)v);
  const int32_t bytes = _mm_cvtsi128_si32(_mm_packus_epi16(w, w));
  std::memcpy(out, &bytes, sizeof bytes);
}
#elif defined(__wasm_simd128__)
void narrow16(const Ints4 (&v)[4], uint8_t* out) {
  const v128_t lo = wasm_i16x8_narrow_i32x4((v128_t)v[0], (v128_t)v[1]);
  const v128_t hi = wasm_i16x8_narrow_i32x4((v128_t)v[2], (v128_t)v[3]);
  wasm_v128_store(out, wasm_u8x16_narrow_i16x8(lo, hi));
}
void narrow4(Ints4 v, uint8_t* out) {
  const v128_t w = wasm_i16x8_narrow_i32x4((v128_t)v, (v128_t)v);
  const int32_t bytes = wasm_i32x4_extract_lane(wasm_u8x16_narrow_i16x8(w, w), 0);
  std::memcpy(out, &bytes, sizeof bytes);
}
#else
uint8_t clamp_byte(int32_t v) {
  v = v > 255 ? 255 : v;
  return static_cast<uint8_t>(v < 0 ? 0 : v);
}
void narrow4(Ints4 v, uint8_t* out) {
  for (int l = 0; l < 4; ++l) {
    out[l] = clamp_byte(v[l]);
  }
}
void narrow16(const Ints4 (&v)[4], uint8_t* out) {
  for (int q = 0; q < 4; ++q) {
    narrow4(v[q], out + 4 * q);
  }
}
#endif

// The row's accumulated coverage [from, to] into bytes, clearing it for the
// next row: sixteen or four cells at a time while they lie in the row
// (cells past `to` hold zeros and give the zero bytes the mask has).
void sweep(float* __restrict acc, uint8_t* __restrict out, int64_t width, int64_t from,
           int64_t to) {
  const Floats4 zero{};
  int64_t c = from;
  for (; c <= to && c + 16 <= width; c += 16) {
    const Ints4 v[4] = {rounded(acc + c), rounded(acc + c + 4), rounded(acc + c + 8),
                        rounded(acc + c + 12)};
    narrow16(v, out + c);
    for (int q = 0; q < 4; ++q) {
      std::memcpy(acc + c + 4 * q, &zero, sizeof zero);
    }
  }
  for (; c <= to && c + 4 <= width; c += 4) {
    narrow4(rounded(acc + c), out + c);
    std::memcpy(acc + c, &zero, sizeof zero);
  }
  for (; c <= to; ++c) {
    int32_t v = static_cast<int32_t>(acc[c] * 255.0f + 0.5f);
    v = v > 255 ? 255 : v;
    v = v < 0 ? 0 : v;
    out[c] = static_cast<uint8_t>(v);
    acc[c] = 0.0f;
  }
}

} // namespace

namespace {

// The crossings of `edges` (indices from `active`, or every edge when it is
// empty) with the sample lines of sub-rows [j0, j1), in per-sub-row lists:
// sub_start holds, on entry, each sub-row's count of opening edges less its
// closing ones and, on return, the list offsets.
template <bool kExact>
void gather_crossings(Scratch& sc, const std::vector<uint32_t>* active, int64_t j0, int64_t j1,
                      float fwidth) {
  const std::span<const Edge> edges = sc.edges;
  std::vector<uint32_t>& sub_start = sc.sub_start;
  std::vector<uint32_t>& fill = sc.fill;
  const std::size_t n = static_cast<std::size_t>(j1 - j0);
  uint32_t open = 0;
  uint32_t offset = 0;
  for (std::size_t j = 0; j <= n; ++j) {
    open += sub_start[j];
    sub_start[j] = offset;
    offset += open;
  }
  const std::size_t total = sub_start[n];
  sc.xs = sc.xs_room.get(total);
  sc.span_a = sc.span_a_room.get(total);
  sc.span_b = sc.span_b_room.get(total);
  fill.assign(sub_start.begin(), sub_start.end() - 1);
  Crossing* out = sc.xs;
  const auto one = [&](const Edge& e) {
    const int64_t lo = std::max<int64_t>(e.first, j0);
    const int64_t hi = std::min<int64_t>(e.end, j1);
    uint32_t* slot = fill.data() + (lo - j0);
    const Crossing vertical = make_crossing(e.x1, fwidth, e.dir);
    const auto dir = static_cast<uint32_t>(e.dir);
    if (e.dx == 0.0f) {
      // A vertical edge: the finite ratio times zero adds a zero to x1.
      for (int64_t j = lo; j < hi; ++j) {
        out[(*slot++)++] = vertical;
      }
      return;
    }
    int64_t j = lo;
    if constexpr (kExact) {
      // Four sample lines at a time: the same divisions, lane by lane.
      const Floats4 step = {0.0f, 0.25f, 0.5f, 0.75f};
      for (; j + 4 <= hi; j += 4) {
        const Floats4 y = exact_sample_y(j) + step;
        Floats4 x = e.x1 + (y - e.y1) / e.dy * e.dx;
        // make_crossing's limits, lane by lane.
        x = x < fwidth ? x : fwidth;
        x = x > 0.0f ? x : Floats4{};
        const Ints4 bits = (Ints4)x;
        for (int l = 0; l < 4; ++l) {
          out[(*slot++)++] = (uint64_t{static_cast<uint32_t>(bits[l])} << 32) | dir;
        }
      }
    }
    for (; j < hi; ++j) {
      const float y = kExact ? exact_sample_y(j) : sample_y(j);
      out[(*slot++)++] = make_crossing(e.x1 + (y - e.y1) / e.dy * e.dx, fwidth, e.dir);
    }
  };
  if (active == nullptr) {
    for (const Edge& e : edges) {
      one(e);
    }
  } else {
    for (uint32_t i : *active) {
      one(edges[i]);
    }
  }
}

// Masks up to this many cells wide have their rows summed cell by cell
// from the spans, in registers; wider ones add their spans into the row
// buffer.
constexpr int64_t kDirectWidth = 16;

// Cells [0, 4N) of a row from its spans [a[k], b[k]), each cell [c, c + 1)
// taking (min(b, c + 1) − max(a, c)) / 4 of every span where that is
// positive, in the spans' order. Those are, to the bit, the parts add_span
// gives its end, inner and only cells, added in the same order, with zeros
// between them that change no sum (sums are never -0).
template <int N>
void direct_row(const float* a, const float* b, std::size_t spans, int64_t width, uint8_t* out) {
  Floats4 c[N];
  Floats4 c1[N];
  Floats4 sum[N];
  for (int v = 0; v < N; ++v) {
    c[v] = static_cast<float>(4 * v) + Floats4{0.0f, 1.0f, 2.0f, 3.0f};
    c1[v] = c[v] + 1.0f;
    sum[v] = Floats4{};
  }
  for (std::size_t k = 0; k < spans; ++k) {
    const Floats4 bk = Floats4{} + b[k];
    const Floats4 ak = Floats4{} + a[k];
    for (int v = 0; v < N; ++v) {
      const Floats4 hi = bk < c1[v] ? bk : c1[v];
      const Floats4 lo = ak > c[v] ? ak : c[v];
      const Floats4 d = hi - lo;
      sum[v] += (d > 0.0f ? d : Floats4{}) * kSubRowWeight;
    }
  }
  for (int v = 0; v < N; ++v) {
    const Ints4 i = rounded(sum[v]);
    if (4 * v + 4 <= width) {
      narrow4(i, out + 4 * v);
    } else {
      uint8_t bytes[4];
      narrow4(i, bytes);
      std::memcpy(out + 4 * v, bytes, static_cast<std::size_t>(width - 4 * v));
    }
  }
}

// Sorts a sub-row's crossings and appends its spans (the gaps between
// crossings where the winding is not zero, in x order) to a and b. Every
// gap is written and kept by a count: whether one is inked follows the
// glyph, not a pattern a branch could learn.
std::size_t sub_row_spans(Crossing* xs, std::size_t count, float* a, float* b) {
  if (count == 2) {
    // One stroke: its two crossings bound the span, and the winding after
    // the first is its direction, never zero.
    const float from = crossing_x(std::min(xs[0], xs[1]));
    const float to = crossing_x(std::max(xs[0], xs[1]));
    a[0] = from;
    b[0] = to;
    return to > from ? 1 : 0;
  }
  sort_crossings(xs, count);
  std::size_t spans = 0;
  int32_t winding = 0;
  for (std::size_t i = 0; i + 1 < count; ++i) {
    winding += crossing_dir(xs[i]);
    const float from = crossing_x(xs[i]);
    const float to = crossing_x(xs[i + 1]);
    a[spans] = from;
    b[spans] = to;
    spans += winding != 0 && to > from;
  }
  return spans;
}

// The rows of [j0, j1) (whole rows) of a mask up to kDirectWidth wide.
void direct_rows(Scratch& sc, int64_t j0, int64_t j1, int64_t width, uint8_t* mask) {
  const uint32_t* sub_start = sc.sub_start.data();
  Crossing* xs = sc.xs;
  float* span_a = sc.span_a;
  float* span_b = sc.span_b;
  for (int64_t r = j0 / kSubRows; r * kSubRows < j1; ++r) {
    std::size_t spans = 0;
    for (int s = 0; s < kSubRows; ++s) {
      const std::size_t j = static_cast<std::size_t>(r * kSubRows + s - j0);
      spans += sub_row_spans(xs + sub_start[j], sub_start[j + 1] - sub_start[j], span_a + spans,
                             span_b + spans);
    }
    if (spans == 0) {
      continue;
    }
    uint8_t* out = mask + r * width;
    if (width <= 4) {
      direct_row<1>(span_a, span_b, spans, width, out);
    } else if (width <= 8) {
      direct_row<2>(span_a, span_b, spans, width, out);
    } else if (width <= 12) {
      direct_row<3>(span_a, span_b, spans, width, out);
    } else {
      direct_row<4>(span_a, span_b, spans, width, out);
    }
  }
}

// The rows of [j0, j1) (whole rows) of a wider mask: each sub-row's
// crossings sorted and its spans added into the row buffer.
void accumulated_rows(Scratch& sc, int64_t j0, int64_t j1, int64_t width, uint8_t* mask) {
  float* acc = sc.acc.data();
  const uint32_t* sub_start = sc.sub_start.data();
  Crossing* xs = sc.xs;
  for (int64_t r = j0 / kSubRows; r * kSubRows < j1; ++r) {
    int64_t from = width;
    int64_t to = -1;
    for (int s = 0; s < kSubRows; ++s) {
      const std::size_t j = static_cast<std::size_t>(r * kSubRows + s - j0);
      Crossing* row_xs = xs + sub_start[j];
      const std::size_t count = sub_start[j + 1] - sub_start[j];
      sort_crossings(row_xs, count);
      int32_t winding = 0;
      for (std::size_t i = 0; i + 1 < count; ++i) {
        winding += crossing_dir(row_xs[i]);
        if (winding == 0) {
          continue;
        }
        const float a = crossing_x(row_xs[i]);
        const float b = crossing_x(row_xs[i + 1]);
        if (b > a) {
          add_span(acc, width, a, b);
          from = std::min(from, static_cast<int64_t>(a));
          to = std::max(to, std::min(static_cast<int64_t>(b), width - 1));
        }
      }
    }
    if (from <= to) {
      sweep(acc, mask + r * width, width, from, to);
    }
  }
}

// Sorts each sub-row's crossings and puts the rows of [j0, j1) (whole
// rows) into the mask.
void fill_rows(Scratch& sc, int64_t j0, int64_t j1, int64_t width, uint8_t* mask) {
  if (width <= kDirectWidth) {
    direct_rows(sc, j0, j1, width, mask);
  } else {
    accumulated_rows(sc, j0, j1, width, mask);
  }
}

} // namespace

Coverage rasterize(const font::Outline& outline, uint16_t units_per_em, float size_px) {
  if (units_per_em == 0 || outline.empty()) {
    return {};
  }
  const float k = size_px / static_cast<float>(units_per_em);
  Scratch& sc = scratch();

  // Polylines in pixel space (y down), one run of `points` per contour.
  std::size_t most_points = 0;
  std::size_t most_contour = 0;
  for (const std::span<const OutlinePoint> contour : outline.contours()) {
    // Implied points at most double a contour, and every explicit point
    // flattens into at most kCurveSteps, plus the closing start.
    most_points += 1 + kCurveSteps * 2 * contour.size();
    most_contour = std::max(most_contour, contour.size());
  }
  ContourPoint* pts = sc.pts.get(2 * most_contour);
  Point* const points = sc.points.get(most_points);
  Point* end = points;
  std::vector<std::size_t>& starts = sc.starts;
  starts.clear();
  for (const std::span<const OutlinePoint> contour : outline.contours()) {
    if (contour.empty()) {
      continue;
    }
    const std::size_t m = explicit_contour(contour, pts);
    if (m == 0) {
      continue;
    }
    starts.push_back(static_cast<std::size_t>(end - points));
    end = flatten(pts, m, k, end);
  }
  if (end == points) {
    return {};
  }
  const std::size_t count = static_cast<std::size_t>(end - points);
  starts.push_back(count);

  // Plain comparisons, so that NaN coordinates (a NaN size) fall to the
  // saturating casts below and give a 1 × 1 empty mask like size 0 does.
  // Two points a vector (x, y, x, y): the lanes take every other point, and
  // the same selections join them, so the limits are the ones a walk point
  // by point finds, up to the sign of a zero, which no floor or ceiling
  // below tells apart.
  Floats4 lo = {points[0].x, points[0].y, points[0].x, points[0].y};
  Floats4 hi = lo;
  Floats4 lo2 = lo;
  Floats4 hi2 = lo;
  std::size_t pi = 0;
  for (; pi + 4 <= count; pi += 4) {
    Floats4 v;
    Floats4 w;
    std::memcpy(&v, &points[pi], sizeof v);
    std::memcpy(&w, &points[pi + 2], sizeof w);
    lo = v < lo ? v : lo;
    hi = v > hi ? v : hi;
    lo2 = w < lo2 ? w : lo2;
    hi2 = w > hi2 ? w : hi2;
  }
  lo = lo2 < lo ? lo2 : lo;
  hi = hi2 > hi ? hi2 : hi;
  for (; pi + 2 <= count; pi += 2) {
    Floats4 v;
    std::memcpy(&v, &points[pi], sizeof v);
    lo = v < lo ? v : lo;
    hi = v > hi ? v : hi;
  }
  float min_x = lo[0] < lo[2] ? lo[0] : lo[2];
  float min_y = lo[1] < lo[3] ? lo[1] : lo[3];
  float max_x = hi[0] > hi[2] ? hi[0] : hi[2];
  float max_y = hi[1] > hi[3] ? hi[1] : hi[3];
  if (pi < count) {
    const Point& p = points[pi];
    min_x = p.x < min_x ? p.x : min_x;
    max_x = p.x > max_x ? p.x : max_x;
    min_y = p.y < min_y ? p.y : min_y;
    max_y = p.y > max_y ? p.y : max_y;
  }
  const int32_t top = base::saturating_cast<int32_t>(std::floor(min_y));
  const int32_t left = base::saturating_cast<int32_t>(std::floor(min_x));
  const int64_t height =
      std::max<int64_t>(int64_t{base::saturating_cast<int32_t>(std::ceil(max_y))} - top, 1);
  const int64_t width =
      std::max<int64_t>(int64_t{base::saturating_cast<int32_t>(std::ceil(max_x))} - left, 1);
  if (static_cast<uint64_t>(width) * static_cast<uint64_t>(height) > kMaxMaskPixels) {
    return {};
  }
  const int64_t sub_rows = height * kSubRows;
  const std::size_t bands = static_cast<std::size_t>((sub_rows + kBandSubRows - 1) / kBandSubRows);
  std::vector<uint32_t>& sub_start = sc.sub_start;
  // A mask of one band (every glyph of text) counts its sub-rows' crossings
  // while its edges are made.
  sub_start.assign(bands == 1 ? static_cast<std::size_t>(sub_rows) + 1 : 0, 0);

  // Edges with the run of sub-rows whose sample lines they cross: from the
  // first sample at or below y_min to the last above y_max. Samples only
  // grow down the mask, so the run is one interval, and an edge whose ends
  // have the same samples above them crosses none.
  const bool exact_samples = height <= kExactSampleRows;
  const float fleft = static_cast<float>(left);
  const float ftop = static_cast<float>(top);
  const float fheight = static_cast<float>(height);
  float* const mx = sc.mask_x.get(count);
  float* const my = sc.mask_y.get(count);
  int32_t* const above = sc.above.get(count);
  // A NaN point (only from non-finite input) is in no limit above; an
  // infinite one is in one of them.
  int32_t any_nan = 0;
  for (std::size_t i = 0; i < count; ++i) {
    mx[i] = points[i].x - fleft;
    my[i] = points[i].y - ftop;
    any_nan |= (points[i].x != points[i].x) | (points[i].y != points[i].y);
  }
  const bool all_finite = any_nan == 0 && std::isfinite(min_x) && std::isfinite(max_x) &&
                          std::isfinite(min_y) && std::isfinite(max_y);
  if (exact_samples) {
    std::size_t i = 0;
    for (; i + 4 <= count; i += 4) {
      Floats4 y;
      std::memcpy(&y, my + i, sizeof y);
      const Ints4 a = samples_above4(y, fheight);
      std::memcpy(above + i, &a, sizeof a);
    }
    for (; i < count; ++i) {
      above[i] = samples_above(my[i], fheight);
    }
  }
  // The points that begin an edge worth making: whether an edge crosses a
  // sample line is as good as random, so the pairs are kept by a count
  // rather than by a branch that would mostly mispredict.
  uint32_t* const pairs = sc.pairs.get(count);
  std::size_t kept = 0;
  for (std::size_t c = 0; c + 1 < starts.size(); ++c) {
    const std::size_t begin = starts[c];
    const std::size_t end = starts[c + 1];
    if (end - begin < 2) {
      continue;
    }
    // The polyline ends on its start, so the closing pair is one point
    // with itself and crosses nothing.
    for (std::size_t i = begin; i + 1 < end; ++i) {
      pairs[kept] = static_cast<uint32_t>(i);
      kept += !exact_samples || above[i] != above[i + 1];
    }
  }
  Edge* const edge_out = sc.edge_room.get(kept);
  std::size_t edge_count = 0;
  for (std::size_t n = 0; n < kept; ++n) {
    const std::size_t i = pairs[n];
    const float x1 = mx[i], y1 = my[i], x2 = mx[i + 1], y2 = my[i + 1];
    if (std::fabs(y1 - y2) < kFlatEdge) {
      continue;
    }
    // A non-finite coordinate (only from non-finite input) crosses nothing
    // and must not reach the row buckets and sorts below.
    if (!all_finite &&
        (!std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(x2) || !std::isfinite(y2))) {
      continue;
    }
    Edge e{x1, y1, x2 - x1, y2 - y1, y1 < y2 ? 1 : -1, 0, 0};
    int64_t first = std::min(above[i], above[i + 1]);
    int64_t last = std::max(above[i], above[i + 1]);
    if (!exact_samples) {
      // Finite here, so plain comparisons give the minimum and maximum.
      const float y_min = y1 < y2 ? y1 : y2;
      const float y_max = y1 < y2 ? y2 : y1;
      // Samples above the pixel row holding y_min (clamped into the
      // mask) lie above the edge.
      const int64_t row =
          std::min<int64_t>(static_cast<int64_t>(base::clamp(y_min, 0.0f, fheight)), height - 1);
      first = first_sample_at_or_below(y_min, row * kSubRows, sub_rows);
      last = first_sample_at_or_below(y_max, first, sub_rows);
      if (last == first) {
        continue;
      }
    }
    e.first = static_cast<uint32_t>(first);
    e.end = static_cast<uint32_t>(last);
    if (bands == 1) {
      ++sub_start[static_cast<std::size_t>(first)];
      --sub_start[static_cast<std::size_t>(last)];
    }
    edge_out[edge_count++] = e;
  }

  Coverage cov;
  cov.width = static_cast<uint32_t>(width);
  cov.height = static_cast<uint32_t>(height);
  cov.left = left;
  cov.top = top;
  cov.data.resize(static_cast<std::size_t>(width * height));
  sc.edges = {edge_out, edge_count};
  const std::span<const Edge> edges = sc.edges;
  if (edges.empty()) {
    return cov;
  }
  sc.acc.assign(static_cast<std::size_t>(width + 1 + kSpanBlock), 0.0f);

  if (bands == 1) {
    if (exact_samples) {
      gather_crossings<true>(sc, nullptr, 0, sub_rows, static_cast<float>(width));
    } else {
      gather_crossings<false>(sc, nullptr, 0, sub_rows, static_cast<float>(width));
    }
    fill_rows(sc, 0, sub_rows, width, cov.data.data());
    sc.trim_all();
    return cov;
  }

  // Taller masks: edges grouped by the band of their first sub-row, and
  // each band's crossings gathered from the edges active in it.
  std::vector<uint32_t>& edges_of_band = sc.edges_of_band;
  std::vector<uint32_t>& by_band = sc.by_band;
  by_band.resize(edges.size());
  edges_of_band.assign(bands + 1, 0);
  for (const Edge& e : edges) {
    ++edges_of_band[e.first / kBandSubRows + 1];
  }
  for (std::size_t b = 1; b <= bands; ++b) {
    edges_of_band[b] += edges_of_band[b - 1];
  }
  {
    std::vector<uint32_t>& fill = sc.fill;
    fill.assign(edges_of_band.begin(), edges_of_band.end() - 1);
    for (std::size_t i = 0; i < edges.size(); ++i) {
      by_band[fill[edges[i].first / kBandSubRows]++] = static_cast<uint32_t>(i);
    }
  }
  std::vector<uint32_t>& active = sc.active;
  active.clear();
  for (std::size_t b = 0; b < bands; ++b) {
    const int64_t j0 = static_cast<int64_t>(b) * kBandSubRows;
    const int64_t j1 = std::min(j0 + kBandSubRows, sub_rows);
    active.insert(active.end(), by_band.begin() + edges_of_band[b],
                  by_band.begin() + edges_of_band[b + 1]);
    std::erase_if(active, [&edges, j0](uint32_t i) { return edges[i].end <= j0; });
    if (active.empty()) {
      continue;
    }
    // Edges open and close runs of sub-rows: the counts are the running sum
    // of the openings less the closings.
    sub_start.assign(static_cast<std::size_t>(j1 - j0) + 1, 0);
    for (uint32_t i : active) {
      const Edge& e = edges[i];
      const int64_t lo = std::max<int64_t>(e.first, j0);
      const int64_t hi = std::min<int64_t>(e.end, j1);
      ++sub_start[static_cast<std::size_t>(lo - j0)];
      --sub_start[static_cast<std::size_t>(hi - j0)];
    }
    if (exact_samples) {
      gather_crossings<true>(sc, &active, j0, j1, static_cast<float>(width));
    } else {
      gather_crossings<false>(sc, &active, j0, j1, static_cast<float>(width));
    }
    fill_rows(sc, j0, j1, width, cov.data.data());
  }
  sc.trim_all();
  return cov;
}

} // namespace raster
