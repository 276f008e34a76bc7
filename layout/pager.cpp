// The pager: page limits before and after the header's and footer's start
// pages, the content test that keeps breaks from making blank pages, and the
// line-on-page step (space before, break test, cursor).
#include "layout/pager.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace layout {

Pager Pager::make(float body_top, float body_bottom, float top_margin, float plain_bottom,
                  uint32_t header_start, uint32_t footer_start) {
  Pager pager;
  pager.top = pager.top_plain = body_top;
  pager.bottom = pager.bottom_plain = body_bottom;
  pager.y = body_top;
  if (header_start >= 2 || footer_start >= 2) {
    pager.header_start = header_start;
    pager.footer_start = footer_start;
    pager.top_plain = top_margin;
    pager.bottom_plain = plain_bottom;
    pager.y = header_start > 1 ? top_margin : body_top;
  }
  return pager;
}

// Page numbers are compared in 64 bits: i + 1 must not wrap for a start page
// at the 32-bit limit.
float Pager::top_of(std::size_t i) const {
  return static_cast<uint64_t>(i) + 1 < header_start ? top_plain : top;
}

float Pager::bottom_of(std::size_t i) const {
  return static_cast<uint64_t>(i) + 1 < footer_start ? bottom_plain : bottom;
}

namespace {

// Calls f(offset) with every stored source offset of the page's content
// between the counts `from` and `to`, and t(table start) with its tables'.
template <class P, class F, class T>
void each_offset(P& page, const PageCounts& from, const PageCounts& to, F&& f, T&& t) {
  const auto items = [&](auto& list, std::size_t i, auto&& g) {
    for (std::size_t k = from[i]; k < std::min(to[i], list.size()); ++k) {
      g(list[k]);
    }
  };
  // A run's glyphs are stored relative to its base, which stands for them all.
  items(page.runs, 1, [&](auto& run) { f(run.base); });
  items(page.objects, 3, [&](auto& o) { f(o.offset); });
  items(page.anchors, 5, [&](auto& a) { f(a.offset); });
  items(page.tables, 7, [&](auto& g) { t(g.table); });
  items(page.cells, 8, [&](auto& c) { f(c.offset); });
  items(page.leads, 9, [&](auto& l) { f(l.offset); });
}

} // namespace

PageCounts all_of_page() {
  PageCounts all;
  all.fill(std::numeric_limits<std::size_t>::max());
  return all;
}

void shift_offsets(Page& page, const PageCounts& from, const PageCounts& to, std::size_t shift) {
  if (shift == 0) {
    return;
  }
  each_offset(
      page, from, to, [&](std::size_t& o) { o = o == kNoOffset ? o : o + shift; },
      [&](std::size_t& t) { t += shift; });
}

std::size_t lowest_offset(const Page& page, const PageCounts& from, const PageCounts& to) {
  std::size_t low = kNoOffset;
  each_offset(
      page, from, to, [&](std::size_t o) { low = std::min(low, o); }, [](std::size_t) {});
  return low;
}

void Pager::close_current() {
  const PageCounts all = all_of_page();
  std::size_t low = kNoOffset;
  PageCounts at{};
  for (const Pending& part : pending) {
    low = std::min({low, lowest_offset(current, at, part.from), part.low});
    at = part.to;
  }
  low = std::min(low, lowest_offset(current, at, all));
  if (low != kNoOffset) {
    at = PageCounts{};
    for (const Pending& part : pending) {
      shift_offsets(current, at, part.from, 0 - low);
      shift_offsets(current, part.from, part.to, part.add - low);
      at = part.to;
    }
    shift_offsets(current, at, all, 0 - low);
    current.base += low;
  }
  pending.clear();
  lows.push_back(low == kNoOffset ? kNoOffset : current.base);
  pages.push_back(std::move(current));
  current = Page{};
}

bool Pager::has_content() const {
  return y > top_of(index()) + kPageFitTolerance;
}

void Pager::break_now() {
  if (!has_content() || at_page_limit()) {
    return;
  }
  close_current();
  y = top_of(index());
}

float Pager::line_slot(float height, std::optional<float>& pending_space) {
  const float space = pending_space.value_or(0.0f);
  pending_space.reset();
  if (y + (space + height) > bottom_of(index()) && has_content()) {
    break_now();
  }
  y += space;
  const float line_top = y;
  y += height;
  return line_top;
}

std::vector<Page> Pager::finish() && {
  close_current();
  return std::move(pages);
}

} // namespace layout
