// The caret index: the bridge between text offsets and page geometry. Built
// from a finished LayoutResult, it answers where the caret stands for an
// offset, which offset lies under a point, where the caret goes a line up or
// down, where a line starts and ends and which rectangles show a selection.
// Every query is a pure read; editors rebuild the index after each relayout.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "layout/result.h"

namespace layout {

// One caret place of a glyph or object: its offset and horizontal extent.
struct CaretStop {
  std::size_t offset = 0;
  float x = 0;     // left edge
  float x_end = 0; // right edge: x plus advance (glyph) or width (object)
};

// A lead of a line: the offset of its leading white space and where it starts.
struct CaretLead {
  std::size_t offset = 0;
  float x = 0;
};

// The stops or leads of a line. Their offsets are kept less a base that
// moves with the line, so that text inserted before a line shifts it with one
// addition instead of a walk over its glyphs; elements are read as values.
template <class T> class OffsetList {
public:
  class const_iterator {
  public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = T;

    const_iterator() = default;
    const_iterator(const T* at, std::size_t base) : at_(at), base_(base) {}
    T operator*() const { return moved(*at_, base_); }
    T operator[](difference_type n) const { return *(*this + n); }
    const_iterator& operator++() {
      ++at_;
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator old = *this;
      ++at_;
      return old;
    }
    const_iterator& operator--() {
      --at_;
      return *this;
    }
    const_iterator operator--(int) {
      const_iterator old = *this;
      --at_;
      return old;
    }
    const_iterator& operator+=(difference_type n) {
      at_ += n;
      return *this;
    }
    const_iterator& operator-=(difference_type n) {
      at_ -= n;
      return *this;
    }
    friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
    friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
    friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
    friend difference_type operator-(const const_iterator& a, const const_iterator& b) {
      return a.at_ - b.at_;
    }
    friend bool operator==(const const_iterator& a, const const_iterator& b) {
      return a.at_ == b.at_;
    }
    friend auto operator<=>(const const_iterator& a, const const_iterator& b) {
      return a.at_ <=> b.at_;
    }

  private:
    const T* at_ = nullptr;
    std::size_t base_ = 0;
  };

  OffsetList() = default;
  OffsetList(std::initializer_list<T> items) : items_(items) {}
  OffsetList& operator=(std::initializer_list<T> items) {
    base_ = 0;
    items_.assign(items);
    return *this;
  }
  template <class It> void assign(It first, It last) {
    base_ = 0;
    items_.assign(first, last);
  }
  void assign(std::vector<T>&& items) {
    base_ = 0;
    items_ = std::move(items);
  }
  void push_back(const T& item) { items_.push_back(moved(item, std::size_t{0} - base_)); }

  std::size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  T operator[](std::size_t i) const { return moved(items_[i], base_); }
  T front() const { return (*this)[0]; }
  T back() const { return (*this)[items_.size() - 1]; }
  const_iterator begin() const { return {items_.data(), base_}; }
  const_iterator end() const { return {items_.data() + items_.size(), base_}; }

  // Moves every offset by `delta` (modulo the size type, so that a shift
  // down is the addition of its negation).
  void shift(std::size_t delta) { base_ += delta; }

private:
  static T moved(T item, std::size_t by) {
    item.offset += by;
    return item;
  }
  std::size_t base_ = 0;
  std::vector<T> items_; // offsets less base_
};

using CaretStops = OffsetList<CaretStop>;
using CaretLeads = OffsetList<CaretLead>;

// One line of caret places: the glyphs and objects of one baseline inside one
// cell (or outside all cells), or a glyph-less anchor line.
// (The floats and flags lie together so that no padding lies between: an
// edit moves every line after it.)
struct CaretLine {
  CaretStops stops; // by x ascending
  CaretLeads leads; // in page order
  std::size_t page = 0;
  std::size_t start = 0; // smallest offset over stops and leads
  std::size_t end = 0;   // largest stop offset + 1; == start for an anchor line
  float top = 0;
  float height = 0;
  float baseline = 0;
  // Glyph line: both the right edge of the stop with the largest offset.
  // Anchor line: the anchor's extent.
  float x0 = 0, x1 = 0;
  bool in_cell = false;
  // An anchor on the baseline of a glyph line of its own cell (the end of a
  // paragraph's or a wrapped line's text), which took that line's box.
  bool on_glyph_line = false;
};

// A cell rectangle tagged with its page.
struct CaretCell {
  std::size_t page = 0;
  CellRect rect;
};

struct CaretRect {
  std::size_t page = 0;
  float top = 0;
  float height = 0;
  float baseline = 0;
  float x = 0;
};

struct SelectionRect {
  std::size_t page = 0;
  float x = 0, y = 0, w = 0, h = 0;
  bool operator==(const SelectionRect&) const = default;
};

// A horizontal extent [x0, x1].
struct XSpan {
  float x0 = 0, x1 = 0;
  bool operator==(const XSpan&) const = default;
};

// A selection range; its ends may come in either order.
struct OffsetRange {
  std::size_t a = 0, b = 0;
};

// What the index keeps beside its lines so that a query reads one page's
// content or searches logarithmically, never the whole document: built by
// LayoutResult::caret_index (an index whose lines or cells are changed
// afterwards builds it again for each query).
struct CaretLookup {
  std::size_t line_count = 0; // the sizes it was built for
  std::size_t cell_count = 0;
  // The first glyph line and the first line of any kind (in index order)
  // holding an offset: slot 2k is the k-th distinct line start or end, slot
  // 2k + 1 the offsets between it and the next; kNone where none does.
  std::vector<std::size_t> bounds;
  std::vector<std::size_t> glyph_holder;
  std::vector<std::size_t> holder;
  // Per line: an anchor at the end of a line's text whose offset a glyph
  // line holds (at a soft wrap, the next line's start): no caret place, so
  // clicks and vertical moves pass it by.
  std::vector<uint8_t> dead;
  // Lines by start, and for each prefix the line with the largest end (the
  // later one on ties): the caret of an offset no line holds.
  std::vector<std::size_t> by_start;
  std::vector<std::size_t> widest_before;
  // The column (line_column) of every line.
  std::vector<std::optional<XSpan>> columns;
  // Per page: the first line and the first cell of that page.
  std::vector<std::size_t> page_lines;
  std::vector<std::size_t> page_cells;
  // Per page: whether a line without a column (top not NaN) lies on it, and
  // the merged columns of its lines, for skipping pages in vertical moves.
  std::vector<uint8_t> page_free;
  std::vector<std::vector<XSpan>> page_columns;
  // Per page: the smallest and the largest start or end of its lines (kNone
  // and 0 for a page without lines), so that an update after an edit can
  // tell whether pages hold offsets apart.
  std::vector<std::size_t> page_low;
  std::vector<std::size_t> page_high;
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
};

struct CaretIndex {
  // By page, then top (stable among equals).
  std::vector<CaretLine> lines;
  // Every cell of every page, pages in order, each page in its own order.
  std::vector<CaretCell> cells;
  CaretLookup lookup;

  // start (end) of the first line holding offset; offset itself when none does.
  std::size_t line_start(std::size_t offset) const;
  std::size_t line_end(std::size_t offset) const;

  // Where to draw the caret; absent only for an index without lines.
  std::optional<CaretRect> caret(std::size_t offset) const;

  // The offset under a point of a page; 0 on a page without lines.
  std::size_t hit_test(std::size_t page, float x, float y) const;

  // The offset one line up or down. x is the horizontal position that the
  // caller remembers across successive moves. Unchanged when no line lies in
  // that direction.
  std::size_t vertical_move(std::size_t offset, bool down, float x) const;

  // The horizontal extent of the innermost cell of a line; absent outside
  // tables.
  std::optional<XSpan> line_column(const CaretLine& line) const;

  // The horizontal extent of the first cell of the page holding the point.
  std::optional<XSpan> cell_bounds_at(std::size_t page, float x, float y) const;

  // Highlight rectangles of the offsets between a and b, line by line.
  std::vector<SelectionRect> selection_rects(std::size_t a, std::size_t b) const;

  // Highlight rectangles of several ranges; when the ranges touch two or more
  // cells (or one with whole_cells) those cells are highlighted whole.
  std::vector<SelectionRect> selection_rects_cells(std::span<const OffsetRange> ranges,
                                                   bool whole_cells) const;

  // The line an offset's caret stands on: the first glyph line holding it,
  // else the first anchor line holding it; none when no line does. (The
  // anchor at a soft wrap holds the offset that starts the next line, which
  // is drawn there, not after the wrap.)
  const CaretLine* line_of(std::size_t offset) const;

  // Builds `lookup` for the current lines and cells.
  void build_lookup();
};

// What one index build leaves for the next after an edit: which pages' caret
// lines stand apart (so that they can be moved with their page's lines) and
// how many pages there were, so that the pages the layout took over whole
// take their lines from the last index. The lines of every other page are
// built again: that is a few pages a key, and keeping a copy of each page's
// lines and caret content to compare with cost three times the index's
// memory.
class CaretCache {
public:
  void clear() {
    page_count_ = 0;
    apart_.clear();
    indexed_ = 0;
  }
  // Pages the last build took from the last index.
  std::size_t reused() const { return reused_; }

  // Called by caret_index_with only.
  std::size_t page_count() const { return page_count_; }
  void set_page_count(std::size_t n) { page_count_ = n; }
  // Per page of the result last indexed: its caret lines are those of the
  // body lines the layout described, each line's apart from every other's.
  std::vector<uint8_t>& apart() { return apart_; }
  // Pages of the last build whose lines were moved from other pages' lines.
  std::size_t moved() const { return moved_; }
  void set_moved(std::size_t n) { moved_ = n; }
  // Moved lines of the last build whose lookup was taken over from the
  // previous index's, as the unchanged pages' is.
  std::size_t moved_tail() const { return moved_tail_; }
  void set_moved_tail(std::size_t n) { moved_tail_ = n; }
  void set_reused(std::size_t n) { reused_ = n; }
  // The layout call (PageOrigins::made) of the result last indexed, or 0.
  uint64_t indexed() const { return indexed_; }
  void set_indexed(uint64_t call) { indexed_ = call; }

private:
  std::size_t page_count_ = 0;
  std::vector<uint8_t> apart_;
  std::size_t reused_ = 0;
  std::size_t moved_ = 0;
  std::size_t moved_tail_ = 0;
  uint64_t indexed_ = 0;
};

// The caret index of a result, exactly LayoutResult::caret_index(); with a
// cache, the lines of pages equal to the previous call's are reused.
CaretIndex caret_index_with(const LayoutResult& result, CaretCache* cache);

// The same after a relayout that reported its page origins
// (LineCache::origins()): the lines of pages that are old pages with moved
// offsets are taken from `previous`, the index this cache built of the
// result the origins refer to, without reading those pages again. With
// origins that do not refer to the cache's last index, as above.
CaretIndex caret_index_with(const LayoutResult& result, CaretCache& cache,
                            const PageOrigins& origins, CaretIndex&& previous);

// ---- Queries on one line ----

// The caret x of an offset on a line. Characters without a glyph of their
// own (the rest of a cluster, spaces or tabs without glyphs) are spread over
// the gap between the glyph before and the glyph after them.
float line_caret_x(const CaretLine& line, std::size_t offset);

// The offset whose caret place lies nearest to x on the line.
std::size_t line_offset_at_x(const CaretLine& line, float x);

// The caret places of the characters between a lead and the line's first
// glyph, spread evenly.
std::vector<CaretLead> lead_stops(const CaretLine& line);

// ---- Grouping the glyphs of a page by baseline ----

struct LineGroup {
  float baseline = 0;
  float size = 0; // largest run size in the group
  std::vector<CaretStop> stops;
};

// Runs of one page grouped by baseline (within 0.01), in creation order;
// glyphs without an offset give no stop. Stops keep run order (unsorted).
std::vector<LineGroup> group_glyphs_by_line(std::span<const GlyphRun> runs);

// Sorts stops by x ascending, stable; a NaN x sorts last.
void sort_stops_by_x(std::vector<CaretStop>& stops);

} // namespace layout
