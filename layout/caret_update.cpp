// Indexing a layout again after an edit: a page whose caret content is equal
// again comes from the cache, a page the relayout reports as an old one with
// moved offsets comes from the previous index, and the lookup is spliced from
// the old one's unchanged parts. The index is always the one a fresh build
// of the same layout gives.
#include "layout/caret.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <iterator>
#include <optional>
#include <utility>
#include <vector>

#include "layout/caret_internal.h"

namespace layout {

using namespace caret_internal;

namespace {

// How an index was updated in place: pages before `first` kept as they were;
// old pages from `old_last` on are new pages from `last` on (a page number
// `pages_by` further), their offsets moved by `shift`; the pages between
// taken anew.
struct PageSplice {
  std::size_t first = 0;
  std::size_t last = 0;
  std::size_t old_last = 0;
  std::size_t shift = 0;
  std::ptrdiff_t pages_by = 0;
};

// The lines at the end of the spliced pages that are the previous index's
// lines just before the unchanged tail, in their order and moved by the
// tail's shift, though on other pages at other tops: taken over with the
// tail. Their extent and that of the old lines spliced before them, as
// they stood.
struct MovedTail {
  std::size_t lines = 0;
  std::optional<std::size_t> before_high; // largest start or end before them
  std::optional<std::size_t> low, high;   // smallest and largest of theirs
  // Per spliced page, from the first: its first line, and the lookup's parts
  // of a page whose lines were all moved (or that has none); one more first
  // line at the end.
  std::vector<std::size_t> page_first;
  std::vector<std::optional<PageParts>> page_parts;
};

// The lookup of the updated index from the previous one, when the three
// parts hold their offsets apart; none when it must be built afresh.
std::optional<CaretLookup> update_lookup(CaretLookup& old, std::span<const CaretLine> lines,
                                         std::span<const CaretCell> cells,
                                         std::vector<std::optional<XSpan>>& columns,
                                         const PageSplice& splice, const MovedTail& tail);

// Offsets of a page relative to its base; kNoOffset stays itself.
std::size_t shift_down(std::size_t o, std::size_t base) {
  return o == kNoOffset ? o : o - base;
}
std::size_t shift_up(std::size_t o, std::size_t base) {
  return o == kNoOffset ? o : o + base;
}

void shift_line(CaretLine& line, std::size_t page, std::size_t base, bool up) {
  const auto shift = [&](std::size_t o) { return up ? shift_up(o, base) : shift_down(o, base); };
  line.page = page;
  line.start = shift(line.start);
  line.end = shift(line.end);
  line.stops.shift(up ? base : std::size_t{0} - base);
  line.leads.shift(up ? base : std::size_t{0} - base);
}

// The lines of previous page `q` moved out of `previous`, as page p with
// offsets moved by `shift`.
void take_page_lines(CaretIndex& previous, std::size_t q, std::size_t p, std::size_t shift,
                     std::vector<CaretLine>& lines, std::vector<std::optional<XSpan>>& columns) {
  std::vector<CaretLine>& old = previous.lines;
  const auto by_page = [](const CaretLine& l, std::size_t page) { return l.page < page; };
  const auto lo = std::lower_bound(old.begin(), old.end(), q, by_page);
  const auto hi = std::lower_bound(lo, old.end(), q + 1, by_page);
  const auto first = static_cast<std::size_t>(lo - old.begin());
  lines.clear();
  columns.clear();
  for (auto it = lo; it != hi; ++it) {
    lines.push_back(std::move(*it));
    shift_line(lines.back(), p, shift, true);
    const std::size_t li = first + static_cast<std::size_t>(it - lo);
    columns.push_back(li < previous.lookup.columns.size() ? previous.lookup.columns[li]
                                                          : std::nullopt);
  }
}

// Adds an old line moved to place `dst`, to the last piece when it follows it.
void add_old_line(std::vector<Piece>& pieces, const LineSource& from, std::size_t dst) {
  if (!pieces.empty()) {
    Piece& last = pieces.back();
    if (!last.fresh && last.src + last.len == from.line && last.dst + last.len == dst &&
        last.shift == from.shift) {
      ++last.len;
      last.low = std::min(last.low, from.low);
      last.high = std::max(last.high, from.high);
      return;
    }
  }
  pieces.push_back(Piece{false, from.line, dst, 1, from.shift, from.low, from.high});
}

// The largest start or end of old lines [from, to) as they stood.
std::size_t high_before(std::span<const CaretLine> lines, std::span<const Piece> pieces,
                        std::size_t from, std::size_t to) {
  std::vector<const Piece*> moved;
  for (const Piece& piece : pieces) {
    if (!piece.fresh && piece.src >= from && piece.src + piece.len <= to) {
      moved.push_back(&piece);
    }
  }
  std::sort(moved.begin(), moved.end(),
            [](const Piece* a, const Piece* b) { return a->src < b->src; });
  std::size_t high = 0;
  std::size_t i = from;
  const auto stood = [&](std::size_t end) {
    for (; i < end; ++i) {
      high = std::max({high, lines[i].start, lines[i].end});
    }
  };
  for (const Piece* piece : moved) {
    stood(piece->src);
    high = std::max(high, piece->high);
    i = piece->src + piece->len;
  }
  stood(to);
  return high;
}

// How the relayout's pages line up with the old ones: the first page that is
// not an old page at its own number with its offsets unmoved, and from where
// on every page is the old page a fixed number of pages back (or on) with
// its offsets moved by one shift. With the previous index's page table at
// hand, the index is then updated in place: the lines before are left where
// they are, those after moved where they stand, and only the pages between
// are spliced in.
std::optional<PageSplice> splice_plan(const std::vector<std::optional<PageOrigin>>& origin,
                                      std::size_t old_count, const CaretIndex& previous) {
  const CaretLookup& lk = previous.lookup;
  if (lk.line_count != previous.lines.size() || lk.columns.size() != previous.lines.size() ||
      lk.page_lines.empty()) {
    return std::nullopt;
  }
  const std::size_t n = origin.size();
  PageSplice splice;
  while (splice.first < n && origin[splice.first] && origin[splice.first]->page == splice.first &&
         origin[splice.first]->shift == 0) {
    ++splice.first;
  }
  splice.last = n;
  splice.pages_by = static_cast<std::ptrdiff_t>(n) - static_cast<std::ptrdiff_t>(old_count);
  if (splice.last > splice.first && origin[n - 1]) {
    splice.shift = origin[n - 1]->shift;
    const auto same = [&](std::size_t p) {
      return origin[p] && origin[p]->shift == splice.shift &&
             static_cast<std::ptrdiff_t>(p) - static_cast<std::ptrdiff_t>(origin[p]->page) ==
                 splice.pages_by;
    };
    while (splice.last > splice.first && same(splice.last - 1)) {
      --splice.last;
    }
  }
  const std::ptrdiff_t old_last = static_cast<std::ptrdiff_t>(splice.last) - splice.pages_by;
  if (old_last < static_cast<std::ptrdiff_t>(splice.first) ||
      old_last > static_cast<std::ptrdiff_t>(old_count)) {
    return std::nullopt;
  }
  splice.old_last = static_cast<std::size_t>(old_last);
  return splice;
}

CaretIndex build_index(const LayoutResult& result, CaretCache* cache, const PageOrigins* origins,
                       CaretIndex* previous, const PageOrigins* described = nullptr) {
  const std::vector<Page>& pages = result.pages;
  // The body lines the layout described of each page; checked against the
  // page before anything is taken from them.
  const bool has_lines = described != nullptr && described->line_at.size() == pages.size() + 1 &&
                         described->line_at.back() == described->lines.size();
  const auto lines_of = [&](std::size_t p) {
    return has_lines ? std::span<const PageLine>(described->lines)
                           .subspan(described->line_at[p],
                                    described->line_at[p + 1] - described->line_at[p])
                     : std::span<const PageLine>();
  };
  // Lines are moved from the previous index only when the origins refer to
  // it; the apart flags of its pages then too.
  const bool can_move = has_lines && described == origins && origins->from != 0;
  std::vector<uint8_t> old_apart;
  std::vector<uint8_t> apart(pages.size(), 0);
  if (cache != nullptr && can_move) {
    old_apart = std::move(cache->apart());
  }
  const auto old_apart_of = [&](std::size_t q) { return q < old_apart.size() && old_apart[q]; };
  const auto apart_now = [&](std::size_t p) {
    const std::span<const PageLine> lines = lines_of(p);
    apart[p] = !lines.empty() && lines_apart(pages[p], lines);
  };
  std::size_t moved = 0;
  CaretIndex index;
  std::vector<std::optional<XSpan>> columns;
  std::vector<CaretLine> page_lines;
  std::vector<std::optional<XSpan>> page_columns;
  std::size_t reused = 0;
  // The pages of the index the origins refer to.
  const std::size_t old_count = cache != nullptr && origins != nullptr ? cache->page_count() : 0;
  // origin[p]: the old page that page p is, offsets moved.
  std::vector<std::optional<PageOrigin>> origin(pages.size());
  if (origins != nullptr) {
    for (std::size_t p = 0; p < pages.size() && p < origins->pages.size(); ++p) {
      if (origins->pages[p] && origins->pages[p]->page < old_count) {
        origin[p] = origins->pages[p];
      }
    }
  }
  std::optional<PageSplice> plan;
  if (cache != nullptr && previous != nullptr) {
    plan = splice_plan(origin, old_count, *previous);
  }
  PageSplice splice;
  MovedTail tail;
  bool updatable = false;
  if (plan) {
    splice = *plan;
    index.lines = std::move(previous->lines);
    columns = std::move(previous->lookup.columns);
    const std::vector<std::size_t>& old_first = previous->lookup.page_lines;
    const std::size_t old_pages = old_first.size() - 1;
    const auto first_line = [&](std::size_t q) {
      return q < old_pages ? old_first[q] : index.lines.size();
    };
    const std::size_t a_lines = first_line(splice.first);
    const std::size_t old_b_end = first_line(splice.old_last);
    // The spliced pages' lines in order, as pieces: runs of old lines moved
    // where they stand, and runs of the lines built or cached now.
    std::vector<Piece> pieces;
    std::vector<CaretLine> fresh;
    std::vector<std::optional<XSpan>> fresh_columns;
    std::vector<LineSource> page_sources;
    PageParts parts;
    std::size_t b_count = 0;
    // Lines moved from the old pages between, which are replaced.
    MovedSource source(index.lines, columns, old_first, splice.first, splice.old_last, old_apart);
    for (std::size_t p = 0; p < pages.size(); ++p) {
      if (p >= splice.first && p < splice.last) {
        tail.page_first.push_back(a_lines + b_count);
        tail.page_parts.emplace_back();
      }
      if (p < splice.first || p >= splice.last) {
        apart[p] = old_apart_of(
            p < splice.first
                ? p
                : static_cast<std::size_t>(static_cast<std::ptrdiff_t>(p) - splice.pages_by));
        ++reused;
        continue;
      }
      apart_now(p);
      if (apart[p] && can_move &&
          moved_page_lines(pages[p], p, lines_of(p), source, page_sources, parts)) {
        ++moved;
        tail.page_parts.back() = parts;
        for (const LineSource& from : page_sources) {
          add_old_line(pieces, from, a_lines + b_count++);
        }
        continue;
      }
      build_sorted_page_lines(pages[p], p, page_lines, page_columns);
      if (page_lines.empty()) {
        tail.page_parts.back() = PageParts{};
      } else {
        pieces.push_back(Piece{true, fresh.size(), a_lines + b_count, page_lines.size()});
        b_count += page_lines.size();
        std::move(page_lines.begin(), page_lines.end(), std::back_inserter(fresh));
        fresh_columns.insert(fresh_columns.end(), page_columns.begin(), page_columns.end());
      }
    }
    tail.page_first.push_back(a_lines + b_count);
    // Without tail pages, the moved lines' own shift is the tail's. The
    // moved lines at the end that are the old lines just before the tail
    // pages' in their order with one shift are the last piece: pieces of
    // old lines are joined wherever they follow each other on both sides
    // with one shift.
    const bool has_tail = splice.old_last < old_pages;
    const Piece* last = pieces.empty() ? nullptr : &pieces.back();
    const std::size_t tail_shift =
        has_tail || last == nullptr || last->fresh ? splice.shift : last->shift;
    if (last != nullptr && !last->fresh && last->src + last->len == old_b_end &&
        last->shift == tail_shift) {
      tail.lines = last->len;
      tail.low = last->low;
      tail.high = last->high;
    }
    if (tail.lines > 0) {
      // The old lines before the moved ones as they stood: those moved
      // already are read from their pieces.
      if (old_b_end - tail.lines > a_lines) {
        tail.before_high = high_before(index.lines, pieces, a_lines, old_b_end - tail.lines);
      }
      if (!has_tail) {
        splice.shift = tail_shift;
      }
    }
    // The lines after move to their page and by the shift as they are put
    // in place.
    const std::size_t tail_count = index.lines.size() - old_b_end;
    if (tail_count > 0) {
      Piece after{false, old_b_end, a_lines + b_count, tail_count};
      after.fix = splice.shift != 0 || splice.pages_by != 0;
      pieces.push_back(after);
    }
    const auto move_after = [&](CaretLine& line) {
      shift_line(line,
                 static_cast<std::size_t>(static_cast<std::ptrdiff_t>(line.page) + splice.pages_by),
                 splice.shift, true);
    };
    const auto as_is = [](std::optional<XSpan>&) {};
    const std::size_t count = a_lines + b_count + tail_count;
    if (in_order(pieces)) {
      stitch(index.lines, pieces, count, fresh, move_after);
      stitch(columns, pieces, count, fresh_columns, as_is);
    } else {
      index.lines = gathered(index.lines, pieces, a_lines, count, fresh, move_after);
      columns = gathered(columns, pieces, a_lines, count, fresh_columns, as_is);
    }
    updatable = true;
  } else {
    for (std::size_t p = 0; p < pages.size(); ++p) {
      if (cache == nullptr) {
        build_sorted_page_lines(pages[p], p, page_lines, page_columns);
      } else if (origin[p]) {
        ++reused;
        apart[p] = old_apart_of(origin[p]->page);
        take_page_lines(*previous, origin[p]->page, p, origin[p]->shift, page_lines, page_columns);
      } else {
        apart_now(p);
        build_sorted_page_lines(pages[p], p, page_lines, page_columns);
      }
      for (std::size_t i = 0; i < page_lines.size(); ++i) {
        index.lines.push_back(std::move(page_lines[i]));
        columns.push_back(page_columns[i]);
      }
    }
  }
  if (cache != nullptr) {
    cache->set_page_count(pages.size());
    cache->apart() = std::move(apart);
    cache->set_moved(moved);
    cache->set_moved_tail(0);
    cache->set_reused(reused);
    cache->set_indexed(origins != nullptr ? origins->made : 0);
  }
  for (std::size_t p = 0; p < pages.size(); ++p) {
    for (const CellRect& c : pages[p].cells) {
      index.cells.push_back(CaretCell{p, c});
      index.cells.back().rect.offset = pages[p].offset_of(c.offset);
    }
  }
  if (updatable) {
    if (auto lk =
            update_lookup(previous->lookup, index.lines, index.cells, columns, splice, tail)) {
      index.lookup = std::move(*lk);
      cache->set_moved_tail(tail.lines);
      return index;
    }
  }
  index.lookup = make_lookup(index.lines, index.cells, &columns);
  return index;
}

// The first line per page of `cells` (sorted by page) for `pages` pages.
std::vector<std::size_t> page_firsts(std::span<const CaretCell> cells, std::size_t pages) {
  std::vector<std::size_t> firsts(pages + 1);
  for (std::size_t p = 0; p <= pages; ++p) {
    firsts[p] = static_cast<std::size_t>(
        std::lower_bound(cells.begin(), cells.end(), p,
                         [](const CaretCell& c, std::size_t page) { return c.page < page; }) -
        cells.begin());
  }
  return firsts;
}

// The holders of one part's slots appended to those of the parts before it.
// Line numbers move by `lines_by`, offsets by `offsets_by`; `first` replaces
// the part's own holders of its first slot. Two parts meet at most in one
// bound, whose holder is the earlier part's if it has one (lines are painted
// in index order); between two parts no line holds anything.
struct SlotParts {
  CaretLookup& out;
  void append(std::span<const std::size_t> bounds, std::span<const std::size_t> glyph_holder,
              std::span<const std::size_t> holder, std::size_t offsets_by, std::size_t lines_by,
              std::optional<std::pair<std::size_t, std::size_t>> first = std::nullopt) {
    if (bounds.empty()) {
      return;
    }
    const auto line = [&](std::size_t li) { return li == kNone ? kNone : li + lines_by; };
    const std::size_t g0 = first ? first->first : line(glyph_holder[0]);
    const std::size_t h0 = first ? first->second : line(holder[0]);
    const std::size_t b0 = bounds[0] + offsets_by;
    if (!out.bounds.empty() && out.bounds.back() == b0) {
      if (out.glyph_holder.back() == kNone) {
        out.glyph_holder.back() = g0;
      }
      if (out.holder.back() == kNone) {
        out.holder.back() = h0;
      }
    } else {
      if (!out.bounds.empty()) {
        out.glyph_holder.push_back(kNone);
        out.holder.push_back(kNone);
      }
      out.bounds.push_back(b0);
      out.glyph_holder.push_back(g0);
      out.holder.push_back(h0);
    }
    for (std::size_t k = 1; k < bounds.size(); ++k) {
      out.bounds.push_back(bounds[k] + offsets_by);
      for (const std::size_t slot : {2 * k - 1, 2 * k}) {
        out.glyph_holder.push_back(line(glyph_holder[slot]));
        out.holder.push_back(line(holder[slot]));
      }
    }
  }
};

// Elements [from, to) of v with `by` added to each but kNone.
void append_moved(std::vector<std::size_t>& out, const std::vector<std::size_t>& v,
                  std::size_t from, std::size_t to, std::size_t by) {
  for (std::size_t i = from; i < to; ++i) {
    out.push_back(v[i] == kNone ? kNone : v[i] + by);
  }
}

// v becomes v[0, keep), then `mid`, then v[from, end) with `by` added to each
// (modulo the size type; kNone kept with KeepNone), in place: the moved part
// is walked from the end it moves towards.
template <bool KeepNone, class T>
void respan(std::vector<T>& v, std::size_t keep, const std::vector<T>& mid, std::size_t from,
            T by) {
  const std::size_t moved = v.size() - from;
  const std::size_t to = keep + mid.size();
  const auto step = [&](std::size_t i) {
    const T x = v[from + i];
    if constexpr (KeepNone) {
      v[to + i] = x + (x == static_cast<T>(kNone) ? T{0} : by);
    } else {
      v[to + i] = static_cast<T>(x + by);
    }
  };
  if (to > from) {
    v.resize(to + moved);
    for (std::size_t i = moved; i-- > 0;) {
      step(i);
    }
  } else if (to < from || by != 0) {
    for (std::size_t i = 0; i < moved; ++i) {
      step(i);
    }
    v.resize(to + moved);
  }
  std::copy(mid.begin(), mid.end(), v.begin() + static_cast<std::ptrdiff_t>(keep));
}

// The lines of the index fall into three parts: A, the pages before the
// splice, unchanged; B, the spliced pages, whose lookup is built afresh; T,
// the pages after it, old pages whose offsets moved by the splice's shift.
// When no part's offsets reach into another's (they may share one bound),
// every holder, order and prefix of the lookup is its part's own but at the
// bounds where parts meet, so the new lookup is the old one's A, B's own and
// the old one's T moved, and only lines starting at those bounds are looked at
// again. A keystroke then costs its page's lines and a pass over flat arrays.
std::optional<CaretLookup> update_lookup(CaretLookup& old, std::span<const CaretLine> lines,
                                         std::span<const CaretCell> cells,
                                         std::vector<std::optional<XSpan>>& columns,
                                         const PageSplice& splice, const MovedTail& tail) {
  const std::size_t pages = old.page_lines.size() - 1;
  std::size_t new_pages = lines.empty() ? 0 : lines.back().page + 1;
  if (!cells.empty()) {
    new_pages = std::max(new_pages, cells.back().page + 1);
  }
  if (old.page_low.size() != pages || old.page_high.size() != pages ||
      columns.size() != lines.size() || old.by_start.size() != old.line_count ||
      old.widest_before.size() != old.line_count || old.dead.size() != old.line_count) {
    return std::nullopt;
  }
  const std::size_t f = std::min(splice.first, pages);
  const std::size_t g = std::max(f, std::min(splice.old_last, pages)); // T's first, old
  // T's first page in the new numbering; without T pages, B reaches the end.
  const std::ptrdiff_t by = splice.pages_by;
  const std::size_t g_new =
      g < pages ? static_cast<std::size_t>(static_cast<std::ptrdiff_t>(g) + by) : new_pages;
  if ((g < pages &&
       static_cast<std::ptrdiff_t>(new_pages) != static_cast<std::ptrdiff_t>(pages) + by) ||
      g_new < f || g_new > new_pages) {
    return std::nullopt;
  }
  const std::size_t shift = splice.shift;
  const std::size_t a_lines = old.page_lines[f];
  // T's pages' first line, and T's with the moved lines taken over, old.
  const std::size_t old_g = old.page_lines[g];
  if (old_g < a_lines + tail.lines) {
    return std::nullopt;
  }
  const std::size_t old_t = old_g - tail.lines;
  const std::size_t t_lines = old.line_count - old_t;
  if (lines.size() < a_lines + t_lines) {
    return std::nullopt;
  }
  const std::size_t new_t = lines.size() - t_lines;
  const std::size_t new_g = new_t + tail.lines;
  const std::size_t lines_by = new_t - old_t; // modulo the size type

  using Bound = std::optional<std::size_t>;
  const auto take_min = [](Bound& b, std::size_t v) { b = b ? std::min(*b, v) : v; };
  const auto take_max = [](Bound& b, std::size_t v) { b = b ? std::max(*b, v) : v; };
  constexpr std::size_t kSane = kNone / 4;
  Bound max_a;
  for (std::size_t p = 0; p < f; ++p) {
    if (old.page_low[p] != kNone) {
      take_max(max_a, old.page_high[p]);
    }
  }
  Bound min_b_old, max_b_old;
  for (std::size_t p = f; p < g; ++p) {
    if (old.page_low[p] != kNone) {
      take_min(min_b_old, old.page_low[p]);
      take_max(max_b_old, old.page_high[p]);
    }
  }
  Bound min_t_old;
  if (tail.lines > 0) {
    // The moved lines are T's now; the lines before them were B's.
    if (!tail.low || !tail.high || *tail.high >= kSane || *tail.high + shift >= kSane ||
        *tail.low + shift > *tail.high + shift) {
      return std::nullopt;
    }
    max_b_old = tail.before_high;
    min_t_old = tail.low;
  }
  for (std::size_t p = g; p < pages; ++p) {
    if (old.page_low[p] != kNone) {
      // Offsets near the top of the size type would wrap when moved.
      if (old.page_high[p] >= kSane || old.page_high[p] + shift >= kSane ||
          old.page_low[p] + shift > old.page_high[p] + shift) {
        return std::nullopt;
      }
      take_min(min_t_old, old.page_low[p]);
    }
  }
  const Bound min_t_new = min_t_old ? Bound(*min_t_old + shift) : std::nullopt;

  std::vector<std::optional<XSpan>> block_columns(
      columns.begin() + static_cast<std::ptrdiff_t>(a_lines),
      columns.begin() + static_cast<std::ptrdiff_t>(new_t));
  CaretLookup mini = make_lookup(lines.subspan(a_lines, new_t - a_lines), {}, &block_columns);
  const std::size_t mini_pages = mini.page_low.size();
  Bound min_b_new, max_b_new;
  for (std::size_t p = f; p < g_new && p < mini_pages; ++p) {
    if (mini.page_low[p] != kNone) {
      take_min(min_b_new, mini.page_low[p]);
      take_max(max_b_new, mini.page_high[p]);
    }
  }
  const auto apart = [](Bound lo, Bound hi) { return !lo || !hi || *lo <= *hi; };
  if (!apart(max_a, min_b_old) || !apart(max_b_old, min_t_old) || !apart(max_a, min_t_old) ||
      !apart(max_a, min_b_new) || !apart(max_b_new, min_t_new) || !apart(max_a, min_t_new)) {
    return std::nullopt;
  }

  // The old lookup becomes the new one where it stands: A's part stays, B's
  // is replaced by the mini lookup's and T's is moved by the shifts, each
  // array in one pass and without a copy.
  const std::size_t a_bounds =
      max_a
          ? static_cast<std::size_t>(
                std::upper_bound(old.bounds.begin(), old.bounds.end(), *max_a) - old.bounds.begin())
          : 0;
  const std::size_t t_bound =
      min_t_old ? static_cast<std::size_t>(
                      std::lower_bound(old.bounds.begin(), old.bounds.end(), *min_t_old) -
                      old.bounds.begin())
                : old.bounds.size();
  // The slots from A's last bound to T's first, which the parts share.
  CaretLookup mid;
  const std::size_t a_kept = a_bounds > 0 ? a_bounds - 1 : 0;
  if (a_bounds > 0) {
    mid.bounds.push_back(old.bounds[a_kept]);
    // That bound may be shared with a later part, which then held it where
    // A did not.
    for (const auto& [out, in] : {std::pair{&mid.glyph_holder, &old.glyph_holder},
                                  std::pair{&mid.holder, &old.holder}}) {
      const std::size_t h = (*in)[2 * a_kept];
      out->push_back(h != kNone && h >= a_lines ? kNone : h);
    }
  }
  SlotParts parts{mid};
  const auto with_lines = [](std::vector<std::size_t>& v, std::size_t by) {
    for (std::size_t& x : v) {
      if (x != kNone) {
        x += by;
      }
    }
  };
  parts.append(mini.bounds, mini.glyph_holder, mini.holder, 0, a_lines);
  const std::size_t t_slots = t_bound < old.bounds.size() ? 2 * t_bound + 1 : old.holder.size();
  if (t_bound < old.bounds.size()) {
    // T's own holders of its first bound: the first lines starting there (no
    // T line ends there without starting there, or ends before its start
    // and paints nothing).
    std::pair<std::size_t, std::size_t> own{kNone, kNone};
    for (std::size_t k = old.line_count - t_lines; k < old.line_count; ++k) {
      const std::size_t li = old.by_start[k] + lines_by;
      if (lines[li].start != *min_t_new) {
        break;
      }
      if (lines[li].start > lines[li].end) {
        continue;
      }
      if (own.second == kNone) {
        own.second = li;
      }
      if (own.first == kNone && !lines[li].stops.empty()) {
        own.first = li;
      }
    }
    const std::span<const std::size_t> b(old.bounds);
    const std::span<const std::size_t> gh(old.glyph_holder);
    const std::span<const std::size_t> h(old.holder);
    parts.append(b.subspan(t_bound, 1), gh.subspan(2 * t_bound, 1), h.subspan(2 * t_bound, 1),
                 shift, lines_by, own);
  }
  respan<false>(old.bounds, a_kept, mid.bounds, std::min(t_bound + 1, old.bounds.size()), shift);
  respan<true>(old.glyph_holder, 2 * a_kept, mid.glyph_holder, t_slots, lines_by);
  respan<true>(old.holder, 2 * a_kept, mid.holder, t_slots, lines_by);
  respan<false>(old.dead, a_lines, mini.dead, old_t, uint8_t{0});
  with_lines(mini.by_start, a_lines);
  respan<true>(old.by_start, a_lines, mini.by_start, old_t, lines_by);
  with_lines(mini.widest_before, a_lines);
  respan<true>(old.widest_before, a_lines, mini.widest_before, old_t, lines_by);
  CaretLookup& lk = old;

  // Where parts meet, an anchor's holder may have changed.
  for (const Bound v : {max_a, min_b_new, max_b_new, min_t_new}) {
    if (!v) {
      continue;
    }
    const auto slot = offset_slot(lk.bounds, *v);
    const auto first =
        std::lower_bound(lk.by_start.begin(), lk.by_start.end(), *v,
                         [&](std::size_t li, std::size_t o) { return lines[li].start < o; });
    for (auto it = first; it != lk.by_start.end() && lines[*it].start == *v; ++it) {
      if (lines[*it].on_glyph_line) {
        lk.dead[*it] = slot && lk.glyph_holder[*slot] != kNone ? 1 : 0;
      }
    }
  }

  // B's pages are the mini lookup's; those from the first moved line's on
  // are counted again, and T's pages are the old ones.
  const std::size_t tail_page = tail.lines > 0 ? lines[new_t].page : g_new;
  std::vector<std::size_t> page_lines;
  page_lines.reserve(new_pages + 1);
  page_lines.assign(old.page_lines.begin(), old.page_lines.begin() + static_cast<std::ptrdiff_t>(f));
  for (std::size_t p = f, li = new_t; p < g_new; ++p) {
    if (p <= tail_page) {
      page_lines.push_back(a_lines + (p < mini_pages ? mini.page_lines[p] : new_t - a_lines));
      continue;
    }
    if (const std::size_t k = p - splice.first; k < tail.page_first.size()) {
      page_lines.push_back(tail.page_first[k]);
      continue;
    }
    while (li < new_g && lines[li].page < p) {
      ++li;
    }
    page_lines.push_back(li);
  }
  append_moved(page_lines, old.page_lines, g, pages + 1, lines_by);

  // Pages [from, to) of the old lookup's per-page parts, `back` pages on,
  // or of the mini lookup's.
  CaretLookup per_page;
  const auto take_pages = [&](CaretLookup& from_lk, std::size_t from, std::size_t to,
                              std::ptrdiff_t back) {
    const auto take = [&](auto& out, auto& in, auto none) {
      for (std::size_t p = from; p < to; ++p) {
        const auto q = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(p) - back);
        out.push_back(q < in.size() ? std::move(in[q]) : none);
      }
    };
    take(per_page.page_free, from_lk.page_free, uint8_t{0});
    take(per_page.page_columns, from_lk.page_columns, std::vector<XSpan>{});
    take(per_page.page_low, from_lk.page_low, kNone);
    take(per_page.page_high, from_lk.page_high, std::size_t{0});
  };
  per_page.page_free.reserve(new_pages);
  per_page.page_columns.reserve(new_pages);
  per_page.page_low.reserve(new_pages);
  per_page.page_high.reserve(new_pages);
  take_pages(old, 0, f, 0);
  take_pages(mini, f, tail_page, 0);
  // The moved pages after the first moved line's are counted as they were
  // moved.
  for (std::size_t p = tail_page; p < g_new; ++p) {
    const std::size_t k = p - splice.first;
    if (p > tail_page && k < tail.page_parts.size() && tail.page_parts[k]) {
      const PageParts& known = *tail.page_parts[k];
      per_page.page_low.push_back(known.low);
      per_page.page_high.push_back(known.high);
      per_page.page_free.push_back(known.free);
      per_page.page_columns.emplace_back();
    } else {
      append_page_parts(per_page, lines, page_lines, columns, p, p + 1);
    }
  }
  take_pages(old, g_new, new_pages, by);
  for (std::size_t p = g_new; p < new_pages; ++p) {
    if (per_page.page_low[p] != kNone) {
      per_page.page_low[p] += shift;
      per_page.page_high[p] += shift;
    }
  }
  lk.line_count = lines.size();
  lk.cell_count = cells.size();
  lk.page_lines = std::move(page_lines);
  lk.page_cells = page_firsts(cells, new_pages);
  lk.columns = std::move(columns);
  lk.page_free = std::move(per_page.page_free);
  lk.page_columns = std::move(per_page.page_columns);
  lk.page_low = std::move(per_page.page_low);
  lk.page_high = std::move(per_page.page_high);
  return std::move(lk);
}

} // namespace

CaretIndex caret_index_with(const LayoutResult& result, CaretCache* cache) {
  return build_index(result, cache, nullptr, nullptr);
}

CaretIndex caret_index_with(const LayoutResult& result, CaretCache& cache,
                            const PageOrigins& origins, CaretIndex&& previous) {
  const bool usable = origins.from != 0 && cache.indexed() == origins.from;
  PageOrigins none;
  none.made = origins.made;
  return build_index(result, &cache, usable ? &origins : &none, &previous, &origins);
}

CaretIndex LayoutResult::caret_index() const {
  return caret_index_with(*this, nullptr);
}

} // namespace layout
