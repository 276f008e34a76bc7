// The pager cuts the body flow of one layout call into pages: it owns the
// finished pages, the page being filled and the y cursor, and knows the body
// limits of every page (pages before the header's or footer's start page use
// the plain margins). Lines and table rows are placed as they come; a page is
// closed only when the next piece does not fit or a break is forced, and a
// page without content is never closed, so breaks never make blank pages.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "layout/result.h"
#include "udf-model/limits.h"

namespace layout {

// The sizes of a page's lists (fills, runs, rules, objects, borders,
// anchors, overlays, tables, cells, leads): content is only ever appended to
// a page, so these mark where a piece of the flow begins or ends on it.
using PageCounts = std::array<std::size_t, 10>;

// Counts past every list's end.
PageCounts all_of_page();

// Moves every stored source offset (table starts included) of the page's
// content between the counts `from` and `to` by `shift`, modulo 2^64 so that
// a shift back is an addition too.
void shift_offsets(Page& page, const PageCounts& from, const PageCounts& to, std::size_t shift);

// The smallest stored source offset between the counts, or kNoOffset; table
// starts do not count.
std::size_t lowest_offset(const Page& page, const PageCounts& from, const PageCounts& to);

// A page holds content once the cursor is more than this below its top; the
// same tolerance decides whether a line still fits.
inline constexpr float kPageFitTolerance = 0.01f;

class Pager {
public:
  std::vector<Page> pages; // finished pages, in order
  // Per finished page, its smallest absolute source offset or kNoOffset.
  std::vector<std::size_t> lows;
  Page current;        // the page being filled
  float y = 0;         // top of the next line or row on `current`
  float top = 0;       // body top on pages that carry the header
  float bottom = 0;    // body bottom on pages that carry the footer
  float top_plain = 0; // body top on pages before the header's start page
  uint32_t header_start = 1;
  float bottom_plain = 0; // body bottom on pages before the footer's start page
  uint32_t footer_start = 1;
  // Items that repeated table header rows may still copy onto pages.
  std::size_t repeat_budget = udf_model::limits::kMaxRepeatedItems;
  // Parts of the page being filled whose offsets are still stored as on the
  // page they were moved from: each is moved by `add` as the page closes,
  // and `low` is its smallest offset so moved (kNoOffset for none), so that
  // moving a line onto a page costs no walk over its glyphs of its own.
  struct Pending {
    PageCounts from{}, to{};
    std::size_t add = 0;
    std::size_t low = kNoOffset;
  };
  std::vector<Pending> pending;

  // Set-up from the measured body limits, the top margin, the page height
  // minus the bottom margin and the 1-based start pages of header and footer.
  static Pager make(float body_top, float body_bottom, float top_margin, float plain_bottom,
                    uint32_t header_start, uint32_t footer_start);

  // 0-based index of the page being filled.
  std::size_t index() const { return pages.size(); }
  // Body limits of the page with 0-based index i.
  float top_of(std::size_t i) const;
  float bottom_of(std::size_t i) const;
  // The page being filled holds content (the cursor is below its top).
  bool has_content() const;
  // The page being filled is the last one a layout may have
  // (udf_model::limits::kMaxPages): nothing breaks it any more, and what
  // follows is placed on it below its bottom edge.
  bool at_page_limit() const { return pages.size() + 1 >= udf_model::limits::kMaxPages; }

  // Closes the page being filled when it holds content and is not the last
  // allowed page; otherwise nothing.
  void break_now();
  // Moves the page being filled onto `pages`, its offsets stored relative to
  // its smallest one, while its content is still at hand.
  void close_current();

  // One body line of `height`: takes the paragraph's pending space (cleared
  // here, so only a paragraph's first line carries it), closes the page when
  // the line does not fit on a page with content, and moves the cursor past
  // the space and the line. Returns the line's top on `current`.
  float line_slot(float height, std::optional<float>& pending_space);

  // The pages, the page being filled included even when empty.
  std::vector<Page> finish() &&;
};

} // namespace layout
