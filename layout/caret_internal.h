// What the files of the caret index share and nothing outside them needs: the
// cells' tolerance, the extent and cell tests, and the steps one file hands to
// another (the sorted lines of a page and the lookup, built in caret_build.cpp;
// the pieces an update puts in place, in caret_update.cpp; the lookup's
// queries, in caret_lookup.cpp).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "base/numeric.h"
#include "layout/caret.h"
#include "layout/result.h"

namespace layout::caret_internal {

// Cells contain points with this much slack on every side.
inline constexpr float kCellTolerance = 0.5f;

inline constexpr std::size_t kNone = CaretLookup::kNone;

inline bool cell_contains_tolerant(const CellRect& c, float x, float y) {
  return x >= c.x0 - kCellTolerance && x <= c.x1 + kCellTolerance && y >= c.y0 - kCellTolerance &&
         y <= c.y1 + kCellTolerance;
}

inline XSpan line_extent(const CaretLine& line) {
  float a = line.x0;
  float b = line.x1;
  if (!line.stops.empty()) {
    a = line.stops.front().x;
    b = line.stops.back().x_end;
  }
  return {base::fmin(a, b), base::fmax(a, b)};
}

// Distance from v to [lo, hi]; 0 inside.
inline float distance_to(float v, float lo, float hi) {
  if (v < lo) {
    return lo - v;
  }
  if (v > hi) {
    return v - hi;
  }
  return 0.0f;
}

// ---- Building (caret_build.cpp) ----

// The page's lines ordered by top (stable among equals) with their columns.
void build_sorted_page_lines(const Page& page, std::size_t page_index,
                             std::vector<CaretLine>& lines,
                             std::vector<std::optional<XSpan>>& columns);

// Whether the caret places of a page are exactly those of the body lines
// described, each line's on its own baseline, far from every other's: every
// run, anchor and lead of a line on its baseline, every anchor a line's,
// and what follows the lines (the finishing passes' copies) holds no caret
// place and no baseline near theirs. Checked against the page's content.
bool lines_apart(const Page& page, std::span<const PageLine> lines);

// Where a moved caret line came from: its line in the previous index, the
// shift of its offsets, and its smallest and largest start or end there.
struct LineSource {
  std::size_t line = kNone;
  std::size_t shift = 0;
  std::size_t low = kNone, high = 0;
};

// The previous index's lines that a page's moved lines come from: the lines
// of previous pages [lo, hi) (`first` its page table, as CaretLookup's),
// their columns, those pages' apart flags, and the one page whose lines are
// looked up by baseline at a time.
struct MovedSource {
  MovedSource(std::vector<CaretLine>& lines_, std::vector<std::optional<XSpan>>& columns_,
              const std::vector<std::size_t>& first_, std::size_t lo_, std::size_t hi_,
              const std::vector<uint8_t>& apart_)
      : lines(lines_), columns(columns_), first(first_), lo(lo_), hi(hi_), apart(apart_) {}
  std::vector<CaretLine>& lines;
  std::vector<std::optional<XSpan>>& columns;
  const std::vector<std::size_t>& first;
  std::size_t lo = 0, hi = 0;
  const std::vector<uint8_t>& apart;
  std::size_t page = kNone;
  // That page's lines [begin, begin + count) by baseline (stable): `order`,
  // or their own order when it is empty.
  std::size_t begin = 0, count = 0;
  std::vector<std::size_t> order;
  std::size_t at = 0;
  std::size_t line_at() const { return order.empty() ? begin + at : order[at]; }
  float baseline = 0;             // of the line last moved from it
  std::vector<LineSource> free;   // room kept from page to page
};

// What the lookup keeps of a page without cells: the smallest and the
// largest start or end of its lines (kNone and 0 without lines), and whether
// a line with a top (not NaN) lies on it.
struct PageParts {
  std::size_t low = kNone, high = 0;
  uint8_t free = 0;
};

// The sorted lines of page p, lines_apart, whose body lines were all moved
// from previous pages in `source` that were apart too: each line's caret
// lines moved to their new page, top and offsets where they stand in the
// previous index, as a build of the page gives them, and in `sources`
// where each came from, in the page's order, with the page's parts. False,
// with nothing moved, otherwise.
bool moved_page_lines(const Page& page, std::size_t p, std::span<const PageLine> lines,
                      MovedSource& source, std::vector<LineSource>& sources, PageParts& parts);

// Appends to `lk` the per-page parts (page_low, page_high, page_free,
// page_columns) of pages [from, to), read from a page table and columns.
void append_page_parts(CaretLookup& lk, std::span<const CaretLine> lines,
                       std::span<const std::size_t> page_lines,
                       std::span<const std::optional<XSpan>> columns, std::size_t from,
                       std::size_t to);

// The lookup of lines and cells; `columns`, when given, are the lines'.
CaretLookup make_lookup(std::span<const CaretLine> lines, std::span<const CaretCell> cells,
                        std::vector<std::optional<XSpan>>* columns = nullptr);

// ---- Updating in place (caret_update.cpp) ----

// A run of the updated index's lines: old lines [src, src + len) moved where
// they stand, or lines [src, src + len) of those built or cached now; their
// place is [dst, dst + len). A run of old lines keeps their one shift and
// their smallest and largest start or end as they stood.
struct Piece {
  bool fresh = false;
  std::size_t src = 0, dst = 0, len = 0;
  std::size_t shift = 0;
  std::size_t low = kNone, high = 0;
  bool fix = false; // each element fixed up as it is put in place
};

// Whether the old lines keep their order: then they are moved where they
// stand.
inline bool in_order(std::span<const Piece> pieces) {
  std::size_t next = 0;
  for (const Piece& piece : pieces) {
    if (!piece.fresh) {
      if (piece.src < next) {
        return false;
      }
      next = piece.src + piece.len;
    }
  }
  return true;
}

// Puts every piece in its place in `v` itself, which then holds `count`
// elements (those before the pieces stay where they are), and calls `fix` on
// the elements of the pieces that ask for it. The old runs keep their order,
// so a run moving right covers only later runs' elements, moved before it
// from the last on, and a run moving left only earlier ones', moved before
// it from the first on; the fresh runs go last.
template <class T, class Fix>
void stitch(std::vector<T>& v, std::span<const Piece> pieces, std::size_t count,
            std::vector<T>& fresh, const Fix& fix) {
  if (count > v.size()) {
    v.resize(count);
  }
  const auto put = [&](const Piece& piece, std::size_t i) {
    T& to = v[piece.dst + i];
    if (piece.dst != piece.src) {
      to = std::move(v[piece.src + i]);
    }
    if (piece.fix) {
      fix(to);
    }
  };
  for (auto it = pieces.rbegin(); it != pieces.rend(); ++it) {
    if (!it->fresh && it->dst > it->src) {
      for (std::size_t i = it->len; i-- > 0;) {
        put(*it, i);
      }
    }
  }
  for (const Piece& piece : pieces) {
    if (!piece.fresh && (piece.dst < piece.src || (piece.dst == piece.src && piece.fix))) {
      for (std::size_t i = 0; i < piece.len; ++i) {
        put(piece, i);
      }
    }
  }
  v.resize(count);
  const auto at = [&](std::size_t i) { return v.begin() + static_cast<std::ptrdiff_t>(i); };
  for (const Piece& piece : pieces) {
    if (piece.fresh) {
      const auto from = fresh.begin() + static_cast<std::ptrdiff_t>(piece.src);
      std::move(from, from + static_cast<std::ptrdiff_t>(piece.len), at(piece.dst));
    }
  }
}

// The same into a new vector, for old lines that changed their order.
template <class T, class Fix>
std::vector<T> gathered(std::vector<T>& v, std::span<const Piece> pieces, std::size_t before,
                        std::size_t count, std::vector<T>& fresh, const Fix& fix) {
  std::vector<T> out;
  out.reserve(count);
  const auto at = [](std::vector<T>& in, std::size_t i) {
    return in.begin() + static_cast<std::ptrdiff_t>(i);
  };
  std::move(v.begin(), at(v, before), std::back_inserter(out));
  for (const Piece& piece : pieces) {
    std::vector<T>& in = piece.fresh ? fresh : v;
    std::move(at(in, piece.src), at(in, piece.src + piece.len), std::back_inserter(out));
    if (piece.fix) {
      std::for_each(out.end() - static_cast<std::ptrdiff_t>(piece.len), out.end(), fix);
    }
  }
  return out;
}

// ---- Looking up (caret_lookup.cpp) ----

// Slot 2k is the k-th bound itself, slot 2k + 1 the offsets between it and
// the next bound; none outside the bounds.
std::optional<std::size_t> offset_slot(const std::vector<std::size_t>& bounds, std::size_t o);

// The lookup of an index, or one built for it now when its lines or cells
// changed after it was built.
const CaretLookup& lookup_of(const CaretIndex& idx, CaretLookup& scratch);

// CaretIndex::line_of over a lookup at hand.
const CaretLine* line_of_with(const CaretIndex& idx, const CaretLookup& lk, std::size_t offset);

// The line an offset's caret is drawn on: the line holding it, else, among
// the lines starting at or before it, the one with the largest end (the
// later one on ties: the caret of trailing white space, or of hidden header
// text, stands at that line's end), else the first line.
const CaretLine* drawn_line_of(const CaretIndex& idx, const CaretLookup& lk, std::size_t offset);

// line_offset_at_x over the caret places that are drawn on that line: where
// two lines share an offset (one ends where the next begins), the offset is
// drawn on the first, so a move or click onto the second takes its next
// place instead, and a second Down does not start over from the line above.
std::size_t offset_at_x_on(const CaretIndex& idx, const CaretLookup& lk, const CaretLine& line,
                           float x);

} // namespace layout::caret_internal
