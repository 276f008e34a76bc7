// The scanline glyph rasteriser. Coverage is exact across each pixel row's
// four sub-rows (horizontal spans) and sampled vertically, which keeps the
// masks identical in the native and the wasm build (32-bit floats only, no
// contraction into fused multiply-adds).
//
// Each edge finds the sub-rows it crosses once, and its crossings go
// straight into per-sub-row lists, a band of rows at a time; the working
// buffers live on from glyph to glyph. Every float operation that reaches a
// mask is the one a plain row-by-row sweep over active edges would do, in
// the same order per pixel, so the bytes do not depend on this structure.
#include "raster/rasterize.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/numeric.h"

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

// A point relative to the mask's top left corner, with the number of
// sub-row samples above it (masks up to kExactSampleRows tall).
struct MaskPoint {
  float x;
  float y;
  int32_t above;
};

struct Edge {
  float x1, y1;
  float dx, dy; // x2 - x1, y2 - y1
  float y_min, y_max;
  int32_t dir;    // +1 when the edge runs downwards in pixel space (y1 < y2)
  uint32_t first; // first sub-row whose sample line the edge crosses
  uint32_t end;   // one past the last
};

struct Crossing {
  float x;
  int32_t dir;
};

// Buffers reused across glyphs (one set per thread).
struct Scratch {
  std::vector<OutlinePoint> pts;
  std::vector<Point> points;
  std::vector<MaskPoint> mask_points;
  std::vector<std::size_t> starts;
  std::vector<Edge> edges;
  std::vector<uint32_t> edges_of_band; // offsets into by_band, per band
  std::vector<uint32_t> by_band;       // edge indices grouped by first band
  std::vector<uint32_t> active;
  std::vector<uint32_t> sub_start; // crossing offsets per sub-row of a band
  std::vector<uint32_t> fill;
  std::vector<Crossing> xs;
  std::vector<float> acc;

  template <typename T> static void trim(std::vector<T>& v) {
    if (v.capacity() > kKeepElements) {
      v = {};
    }
  }
  void trim_all() {
    trim(pts);
    trim(points);
    trim(mask_points);
    trim(starts);
    trim(edges);
    trim(edges_of_band);
    trim(by_band);
    trim(active);
    trim(xs);
    trim(acc);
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
// contour rotated to begin on its first on-curve point. Empty when the
// contour has no on-curve point at all.
void explicit_contour(std::span<const OutlinePoint> contour, std::vector<OutlinePoint>& pts) {
  pts.clear();
  const std::size_t n = contour.size();
  for (std::size_t i = 0; i < n; ++i) {
    const OutlinePoint& p = contour[i];
    const OutlinePoint& q = contour[i + 1 < n ? i + 1 : 0];
    pts.push_back(p);
    if (!p.on_curve && !q.on_curve) {
      pts.push_back({(p.x + q.x) / 2.0f, (p.y + q.y) / 2.0f, true});
    }
  }
  const auto first_on =
      std::find_if(pts.begin(), pts.end(), [](const OutlinePoint& p) { return p.on_curve; });
  if (first_on == pts.end()) {
    pts.clear();
    return;
  }
  std::rotate(pts.begin(), first_on, pts.end());
}

// The contour as a closed polyline in pixel space (y down; it ends on its
// start), appended to `out`. Points are flattened in font units and then
// scaled by k.
void flatten(const std::vector<OutlinePoint>& pts, float k, std::vector<Point>& out) {
  const std::size_t m = pts.size();
  const std::size_t base = out.size();
  out.resize(base + 1 + kCurveSteps * m); // at most this many
  Point* o = out.data() + base;
  const auto scaled = [k](float x, float y) { return Point{k * x, -k * y}; };
  Point cur{pts[0].x, pts[0].y};
  *o++ = scaled(cur.x, cur.y);
  std::size_t i = 1;
  while (i <= m) {
    const OutlinePoint& q = pts[i < m ? i : i - m];
    if (q.on_curve) {
      cur = {q.x, q.y};
      *o++ = scaled(cur.x, cur.y);
      i += 1;
      continue;
    }
    const OutlinePoint& e = pts[i + 1 < m ? i + 1 : i + 1 - m];
    for (int s = 0; s < kCurveSteps; ++s) {
      const float w0 = kCurve.w0[s];
      const float w1 = kCurve.w1[s];
      const float w2 = kCurve.w2[s];
      *o++ = scaled(w0 * cur.x + w1 * q.x + w2 * e.x, w0 * cur.y + w1 * q.y + w2 * e.y);
    }
    cur = {e.x, e.y};
    i += 2;
  }
  out.resize(static_cast<std::size_t>(o - out.data()));
}

void sort_crossings(Crossing* xs, std::size_t n) {
  const auto by_x = [](const Crossing& a, const Crossing& b) { return a.x < b.x; };
  // The common cases of one or two strokes by compare-exchange networks,
  // without branches on the data. Ties may leave either order: crossings
  // at one x bound no area between them, so the spans stay the same.
  const auto exchange = [xs](std::size_t i, std::size_t j) {
    const Crossing a = xs[i];
    const Crossing b = xs[j];
    const bool swap = b.x < a.x;
    xs[i] = swap ? b : a;
    xs[j] = swap ? a : b;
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
      while (j > 0 && by_x(c, xs[j - 1])) {
        xs[j] = xs[j - 1];
        --j;
      }
      xs[j] = c;
    }
    return;
  }
  std::stable_sort(xs, xs + n, by_x);
}

// x limited to [0, width]; crossings are finite, so no NaN needs keeping.
float clamp_finite(float x, float width) {
  x = x > width ? width : x;
  return x < 0.0f ? 0.0f : x;
}

using Floats4 = float __attribute__((vector_size(16)));
using Ints4 = int32_t __attribute__((vector_size(16)));

// One sub-row's weight to every cell of [from, to), a block of
// kSpanBlock cells at a time, adding zeros past `to` (the row buffer has
// room for them). Sums are never -0, so an added zero leaves them as they
// are; and the short runs of a glyph take one block whatever their length,
// where a loop by cells has a trip count that branches cannot guess.
void add_covered(float* acc, int64_t from, int64_t to) {
  static_assert(kSpanBlock == 8);
  const Ints4 lane = {0, 1, 2, 3};
  const Ints4 end = Ints4{} + static_cast<int32_t>(to);
  const Ints4 weight = (Ints4)(Floats4{} + kSubRowWeight);
  for (int64_t c = from; c < to; c += kSpanBlock) {
    const Ints4 i0 = lane + static_cast<int32_t>(c);
    const Ints4 i1 = i0 + 4;
    Floats4 v0;
    Floats4 v1;
    std::memcpy(&v0, acc + c, sizeof v0);
    std::memcpy(&v1, acc + c + 4, sizeof v1);
    v0 += (Floats4)(weight & (i0 < end));
    v1 += (Floats4)(weight & (i1 < end));
    std::memcpy(acc + c, &v0, sizeof v0);
    std::memcpy(acc + c + 4, &v1, sizeof v1);
  }
}

// Adds one sub-row span [a, b) (already clamped to 0..width) to the row.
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
  add_covered(acc, fa + 1, fb);
  if (fb < width) {
    acc[fb] += (b - static_cast<float>(fb)) * kSubRowWeight;
  }
}

// The row's accumulated coverage [from, to] into bytes, clearing it for the
// next row. The sums are small, finite and never NaN, so clamping the
// rounded integer to 0..255 gives what clamping the sum to 0..1 first does
// (a sum past 1 rounds to 255 or more, one below 0 to 0 or less), and the
// integer form vectorises.
void sweep(float* __restrict acc, uint8_t* __restrict out, int64_t from, int64_t to) {
  for (int64_t c = from; c <= to; ++c) {
    int32_t v = static_cast<int32_t>(acc[c] * 255.0f + 0.5f);
    v = v > 255 ? 255 : v;
    v = v < 0 ? 0 : v;
    out[c] = static_cast<uint8_t>(v);
    acc[c] = 0.0f;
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
  std::vector<Point>& points = sc.points;
  std::vector<std::size_t>& starts = sc.starts;
  points.clear();
  starts.clear();
  for (const std::span<const OutlinePoint> contour : outline.contours()) {
    if (contour.empty()) {
      continue;
    }
    explicit_contour(contour, sc.pts);
    if (sc.pts.empty()) {
      continue;
    }
    starts.push_back(points.size());
    flatten(sc.pts, k, points);
  }
  if (points.empty()) {
    return {};
  }
  starts.push_back(points.size());

  // Plain comparisons, so that NaN coordinates (a NaN size) fall to the
  // saturating casts below and give a 1 × 1 empty mask like size 0 does.
  float min_x = points[0].x, max_x = points[0].x;
  float min_y = points[0].y, max_y = points[0].y;
  for (const Point& p : points) {
    if (p.x < min_x)
      min_x = p.x;
    if (p.x > max_x)
      max_x = p.x;
    if (p.y < min_y)
      min_y = p.y;
    if (p.y > max_y)
      max_y = p.y;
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

  // Edges with the run of sub-rows whose sample lines they cross: from the
  // first sample at or below y_min to the last above y_max. Samples only
  // grow down the mask, so the run is one interval, and an edge whose ends
  // have the same samples above them crosses none.
  const bool exact_samples = height <= kExactSampleRows;
  const float fleft = static_cast<float>(left);
  const float ftop = static_cast<float>(top);
  const float fheight = static_cast<float>(height);
  std::vector<MaskPoint>& mask_points = sc.mask_points;
  mask_points.resize(points.size());
  for (std::size_t i = 0; i < points.size(); ++i) {
    const float x = points[i].x - fleft;
    const float y = points[i].y - ftop;
    mask_points[i] = {x, y, exact_samples ? samples_above(y, fheight) : 0};
  }
  std::vector<Edge>& edges = sc.edges;
  edges.clear();
  for (std::size_t c = 0; c + 1 < starts.size(); ++c) {
    const std::size_t begin = starts[c];
    const std::size_t end = starts[c + 1];
    if (end - begin < 2) {
      continue;
    }
    for (std::size_t i = begin; i < end; ++i) {
      const MaskPoint& p = mask_points[i];
      const MaskPoint& q = mask_points[i + 1 < end ? i + 1 : begin];
      if (exact_samples && p.above == q.above) {
        continue;
      }
      const float x1 = p.x, y1 = p.y, x2 = q.x, y2 = q.y;
      if (std::fabs(y1 - y2) < kFlatEdge) {
        continue;
      }
      // A non-finite coordinate (only from non-finite input) crosses nothing
      // and must not reach the row buckets and sorts below.
      if (!std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(x2) || !std::isfinite(y2)) {
        continue;
      }
      Edge e{x1, y1, x2 - x1, y2 - y1, 0, 0, 0, 0, 0};
      // Finite here, so plain comparisons give the minimum and maximum.
      e.y_min = y1 < y2 ? y1 : y2;
      e.y_max = y1 < y2 ? y2 : y1;
      e.dir = y1 < y2 ? 1 : -1;
      int64_t first = std::min(p.above, q.above);
      int64_t last = std::max(p.above, q.above);
      if (!exact_samples) {
        // Samples above the pixel row holding y_min (clamped into the
        // mask) lie above the edge.
        const int64_t row = std::min<int64_t>(
            static_cast<int64_t>(base::clamp(e.y_min, 0.0f, fheight)), height - 1);
        first = first_sample_at_or_below(e.y_min, row * kSubRows, sub_rows);
        last = first_sample_at_or_below(e.y_max, first, sub_rows);
        if (last == first) {
          continue;
        }
      }
      e.first = static_cast<uint32_t>(first);
      e.end = static_cast<uint32_t>(last);
      edges.push_back(e);
    }
  }

  Coverage cov;
  cov.width = static_cast<uint32_t>(width);
  cov.height = static_cast<uint32_t>(height);
  cov.left = left;
  cov.top = top;
  cov.data.resize(static_cast<std::size_t>(width * height));
  if (edges.empty()) {
    return cov;
  }

  // Edges grouped by the band of their first sub-row.
  const std::size_t bands = static_cast<std::size_t>((sub_rows + kBandSubRows - 1) / kBandSubRows);
  std::vector<uint32_t>& edges_of_band = sc.edges_of_band;
  std::vector<uint32_t>& by_band = sc.by_band;
  by_band.resize(edges.size());
  if (bands == 1) {
    edges_of_band.assign({0, static_cast<uint32_t>(edges.size())});
    for (std::size_t i = 0; i < edges.size(); ++i) {
      by_band[i] = static_cast<uint32_t>(i);
    }
  } else {
    edges_of_band.assign(bands + 1, 0);
    for (const Edge& e : edges) {
      ++edges_of_band[e.first / kBandSubRows + 1];
    }
    for (std::size_t b = 1; b <= bands; ++b) {
      edges_of_band[b] += edges_of_band[b - 1];
    }
    std::vector<uint32_t>& fill = sc.fill;
    fill.assign(edges_of_band.begin(), edges_of_band.end() - 1);
    for (std::size_t i = 0; i < edges.size(); ++i) {
      by_band[fill[edges[i].first / kBandSubRows]++] = static_cast<uint32_t>(i);
    }
  }

  std::vector<float>& acc = sc.acc;
  acc.assign(static_cast<std::size_t>(width + kSpanBlock), 0.0f);
  std::vector<uint32_t>& active = sc.active;
  active.clear();
  std::vector<uint32_t>& sub_start = sc.sub_start;
  std::vector<uint32_t>& fill = sc.fill;
  std::vector<Crossing>& xs = sc.xs;
  const float fwidth = static_cast<float>(width);
  for (std::size_t b = 0; b < bands; ++b) {
    const int64_t j0 = static_cast<int64_t>(b) * kBandSubRows;
    const int64_t j1 = std::min(j0 + kBandSubRows, sub_rows);
    active.insert(active.end(), by_band.begin() + edges_of_band[b],
                  by_band.begin() + edges_of_band[b + 1]);
    std::erase_if(active, [&edges, j0](uint32_t i) { return edges[i].end <= j0; });
    if (active.empty()) {
      continue;
    }

    // Crossings per sub-row of the band, then each edge's crossings in place.
    const std::size_t n = static_cast<std::size_t>(j1 - j0);
    // Edges open and close runs of sub-rows: the counts are the running sum
    // of the openings less the closings, the offsets their running sum.
    sub_start.assign(n + 1, 0);
    for (uint32_t i : active) {
      const Edge& e = edges[i];
      const int64_t lo = std::max<int64_t>(e.first, j0);
      const int64_t hi = std::min<int64_t>(e.end, j1);
      ++sub_start[static_cast<std::size_t>(lo - j0)];
      --sub_start[static_cast<std::size_t>(hi - j0)];
    }
    uint32_t open = 0;
    uint32_t offset = 0;
    for (std::size_t j = 0; j <= n; ++j) {
      open += sub_start[j];
      sub_start[j] = offset;
      offset += open;
    }
    xs.resize(sub_start[n]);
    fill.assign(sub_start.begin(), sub_start.end() - 1);
    for (uint32_t i : active) {
      const Edge& e = edges[i];
      const int64_t lo = std::max<int64_t>(e.first, j0);
      const int64_t hi = std::min<int64_t>(e.end, j1);
      uint32_t* slot = fill.data() + (lo - j0);
      if (e.dx == 0.0f) {
        // A vertical edge: the finite ratio times zero adds a zero to x1.
        for (int64_t j = lo; j < hi; ++j) {
          xs[(*slot++)++] = {e.x1, e.dir};
        }
        continue;
      }
      for (int64_t j = lo; j < hi; ++j) {
        const float y = exact_samples ? exact_sample_y(j) : sample_y(j);
        xs[(*slot++)++] = {e.x1 + (y - e.y1) / e.dy * e.dx, e.dir};
      }
    }

    for (int64_t r = j0 / kSubRows; r * kSubRows < j1; ++r) {
      int64_t from = width;
      int64_t to = -1;
      for (int s = 0; s < kSubRows; ++s) {
        const std::size_t j = static_cast<std::size_t>(r * kSubRows + s - j0);
        Crossing* row_xs = xs.data() + sub_start[j];
        const std::size_t count = sub_start[j + 1] - sub_start[j];
        sort_crossings(row_xs, count);
        int32_t winding = 0;
        for (std::size_t i = 0; i + 1 < count; ++i) {
          winding += row_xs[i].dir;
          if (winding == 0) {
            continue;
          }
          const float a = clamp_finite(row_xs[i].x, fwidth);
          const float b = clamp_finite(row_xs[i + 1].x, fwidth);
          if (b > a) {
            add_span(acc.data(), width, a, b);
            from = std::min(from, static_cast<int64_t>(a));
            to = std::max(to, std::min(static_cast<int64_t>(b), width - 1));
          }
        }
      }
      if (from <= to) {
        sweep(acc.data(), cov.data.data() + r * width, from, to);
      }
    }
  }
  sc.trim_all();
  return cov;
}

} // namespace raster
