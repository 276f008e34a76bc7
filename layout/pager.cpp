// The pager: page limits before and after the header's and footer's start
// pages, the content test that keeps breaks from making blank pages, and the
// line-on-page step (space before, break test, cursor).
#include "layout/pager.h"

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

bool Pager::has_content() const {
  return y > top_of(index()) + kPageFitTolerance;
}

void Pager::break_now() {
  if (!has_content() || at_page_limit()) {
    return;
  }
  pages.push_back(std::move(current));
  current = Page{};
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
  pages.push_back(std::move(current));
  current = Page{};
  return std::move(pages);
}

} // namespace layout
