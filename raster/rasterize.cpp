// The scanline glyph rasteriser. Coverage is exact across each pixel row's
// four sub-rows (horizontal spans) and sampled vertically, which keeps the
// masks identical in the native and the wasm build (32-bit floats only, no
// contraction into fused multiply-adds).
#include "raster/rasterize.h"

#include <algorithm>
#include <cmath>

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

struct Point {
  float x;
  float y;
};

struct Edge {
  float x1, y1, x2, y2;
  float y_min, y_max;
  float dir; // +1 when the edge runs downwards in pixel space (y1 < y2)
};

struct Crossing {
  float x;
  float dir;
};

// Implied on-curve points between consecutive control points, then the
// contour rotated to begin on its first on-curve point. Empty when the
// contour has no on-curve point at all.
void explicit_contour(const Contour& contour, std::vector<OutlinePoint>& pts) {
  pts.clear();
  const std::size_t n = contour.size();
  for (std::size_t i = 0; i < n; ++i) {
    const OutlinePoint& p = contour[i];
    const OutlinePoint& q = contour[(i + 1) % n];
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

// The contour as a closed polyline in font units (it ends on its start),
// appended to `out`.
void flatten(const std::vector<OutlinePoint>& pts, std::vector<Point>& out) {
  const std::size_t m = pts.size();
  Point cur{pts[0].x, pts[0].y};
  out.push_back(cur);
  std::size_t i = 1;
  while (i <= m) {
    const OutlinePoint& q = pts[i % m];
    if (q.on_curve) {
      cur = {q.x, q.y};
      out.push_back(cur);
      i += 1;
      continue;
    }
    const OutlinePoint& e = pts[(i + 1) % m];
    for (int s = 1; s <= kCurveSteps; ++s) {
      const float t = static_cast<float>(s) / static_cast<float>(kCurveSteps);
      const float u = 1.0f - t;
      const float w0 = u * u;
      const float w1 = 2.0f * t * u;
      const float w2 = t * t;
      out.push_back({w0 * cur.x + w1 * q.x + w2 * e.x, w0 * cur.y + w1 * q.y + w2 * e.y});
    }
    cur = {e.x, e.y};
    i += 2;
  }
}

void sort_crossings(std::vector<Crossing>& xs) {
  const auto by_x = [](const Crossing& a, const Crossing& b) { return a.x < b.x; };
  if (xs.size() < kInsertionSortLimit) {
    for (std::size_t i = 1; i < xs.size(); ++i) {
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
  std::stable_sort(xs.begin(), xs.end(), by_x);
}

// Adds one sub-row span [a, b) (already clamped to 0..width) to the row.
void add_span(std::vector<float>& acc, float a, float b) {
  const int64_t width = static_cast<int64_t>(acc.size());
  // Both ends lie in 0..width, so truncation is the floor (and cheaper
  // than a call to floorf on baseline x86-64).
  const int64_t fa = static_cast<int64_t>(a);
  const int64_t fb = static_cast<int64_t>(b);
  if (fa == fb) {
    acc[static_cast<std::size_t>(std::min(fa, width - 1))] += (b - a) * kSubRowWeight;
    return;
  }
  acc[static_cast<std::size_t>(fa)] += (static_cast<float>(fa) + 1.0f - a) * kSubRowWeight;
  for (int64_t c = fa + 1; c < fb; ++c) {
    acc[static_cast<std::size_t>(c)] += kSubRowWeight;
  }
  if (fb < width) {
    acc[static_cast<std::size_t>(fb)] += (b - static_cast<float>(fb)) * kSubRowWeight;
  }
}

} // namespace

Coverage rasterize(std::span<const Contour> contours, uint16_t units_per_em, float size_px) {
  if (units_per_em == 0 || contours.empty()) {
    return {};
  }
  const float k = size_px / static_cast<float>(units_per_em);

  // Polylines in pixel space (y down), one run of `points` per contour.
  std::vector<Point> points;
  std::vector<std::size_t> starts;
  std::vector<OutlinePoint> pts;
  for (const Contour& contour : contours) {
    if (contour.empty()) {
      continue;
    }
    explicit_contour(contour, pts);
    if (pts.empty()) {
      continue;
    }
    const std::size_t start = points.size();
    starts.push_back(start);
    flatten(pts, points);
    for (std::size_t i = start; i < points.size(); ++i) {
      points[i] = {k * points[i].x, -k * points[i].y};
    }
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

  std::vector<Edge> edges;
  edges.reserve(points.size());
  const float fleft = static_cast<float>(left);
  const float ftop = static_cast<float>(top);
  for (std::size_t c = 0; c + 1 < starts.size(); ++c) {
    const std::size_t begin = starts[c];
    const std::size_t end = starts[c + 1];
    if (end - begin < 2) {
      continue;
    }
    for (std::size_t i = begin; i < end; ++i) {
      const Point& p = points[i];
      const Point& q = points[i + 1 < end ? i + 1 : begin];
      Edge e{p.x - fleft, p.y - ftop, q.x - fleft, q.y - ftop, 0, 0, 0};
      if (std::fabs(e.y1 - e.y2) < kFlatEdge) {
        continue;
      }
      // A non-finite coordinate (only from non-finite input) crosses nothing
      // and must not reach the row buckets and sorts below.
      if (!std::isfinite(e.x1) || !std::isfinite(e.y1) || !std::isfinite(e.x2) ||
          !std::isfinite(e.y2)) {
        continue;
      }
      // Finite here, so plain comparisons give the minimum and maximum.
      e.y_min = e.y1 < e.y2 ? e.y1 : e.y2;
      e.y_max = e.y1 < e.y2 ? e.y2 : e.y1;
      e.dir = e.y1 < e.y2 ? 1.0f : -1.0f;
      edges.push_back(e);
    }
  }
  // Edges bucketed by their first pixel row, so each row looks only at the
  // few that can cross it. The order of crossings with equal x does not
  // change the result (the spans between them are empty), so neither does
  // the order in which edges become active.
  std::vector<uint32_t> first_of_row(static_cast<std::size_t>(height) + 1, 0);
  auto first_row = [height](const Edge& e) {
    const int64_t r = static_cast<int64_t>(base::clamp(e.y_min, 0.0f, static_cast<float>(height)));
    return static_cast<std::size_t>(std::min<int64_t>(r, height - 1));
  };
  for (const Edge& e : edges) {
    ++first_of_row[first_row(e) + 1];
  }
  for (std::size_t r = 1; r < first_of_row.size(); ++r) {
    first_of_row[r] += first_of_row[r - 1];
  }
  std::vector<const Edge*> by_row(edges.size());
  {
    std::vector<uint32_t> fill(first_of_row.begin(), first_of_row.end() - 1);
    for (const Edge& e : edges) {
      by_row[fill[first_row(e)]++] = &e;
    }
  }

  Coverage cov;
  cov.width = static_cast<uint32_t>(width);
  cov.height = static_cast<uint32_t>(height);
  cov.left = left;
  cov.top = top;
  cov.data.resize(static_cast<std::size_t>(width * height));

  std::vector<float> acc(static_cast<std::size_t>(width));
  std::vector<const Edge*> active;
  std::vector<Crossing> xs;
  const float fwidth = static_cast<float>(width);
  for (int64_t r = 0; r < height; ++r) {
    std::fill(acc.begin(), acc.end(), 0.0f);
    active.insert(active.end(), by_row.begin() + first_of_row[static_cast<std::size_t>(r)],
                  by_row.begin() + first_of_row[static_cast<std::size_t>(r) + 1]);
    const float row_top = static_cast<float>(r);
    std::erase_if(active, [row_top](const Edge* e) { return !(e->y_max > row_top); });

    for (int s = 0; s < kSubRows; ++s) {
      const float y = static_cast<float>(r) + (static_cast<float>(s) + 0.5f) * kSubRowWeight;
      xs.clear();
      for (const Edge* e : active) {
        if (e->y_min <= y && y < e->y_max) {
          const float x = e->x1 + (y - e->y1) / (e->y2 - e->y1) * (e->x2 - e->x1);
          xs.push_back({x, e->dir});
        }
      }
      sort_crossings(xs);
      float winding = 0.0f;
      for (std::size_t i = 0; i + 1 < xs.size(); ++i) {
        winding += xs[i].dir;
        if (winding == 0.0f) {
          continue;
        }
        const float a = base::clamp(xs[i].x, 0.0f, fwidth);
        const float b = base::clamp(xs[i + 1].x, 0.0f, fwidth);
        if (b > a) {
          add_span(acc, a, b);
        }
      }
    }

    uint8_t* out = cov.data.data() + static_cast<std::size_t>(r * width);
    for (int64_t c = 0; c < width; ++c) {
      // Within 0.5..255.5 after the clamp (a NaN sum would give 0), so a
      // plain truncation is exact; the generic saturating cast costs a
      // long-double round trip per pixel.
      const float v = base::clamp(acc[static_cast<std::size_t>(c)], 0.0f, 1.0f) * 255.0f + 0.5f;
      out[c] = v >= 0.5f ? static_cast<uint8_t>(static_cast<int32_t>(v)) : 0;
    }
  }
  return cov;
}

} // namespace raster
