// Exports of the strip protocol: the rendering scale, which 64-row strips of
// a page changed since they were last reported, the strip images, formatting
// marks and the rendering mode, body metrics and the table guide lists.
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include "base/numeric.h"
#include "editor-wasm/exports.h"
#include "editor-wasm/json.h"
#include "editor-wasm/state.h"
#include "snapshot/render.h"
#include "snapshot/signatures.h"

namespace editor_wasm {
namespace {

// Lowest byte first, written singly so that `at` needs no alignment: 0x01020304 is stored as 04 03
// 02 01.
void put_u32(uint8_t* at, uint32_t v) {
  at[0] = static_cast<uint8_t>(v);
  at[1] = static_cast<uint8_t>(v >> 8);
  at[2] = static_cast<uint8_t>(v >> 16);
  at[3] = static_cast<uint8_t>(v >> 24);
}

// `all` adds the table's start and its rows; without it only the page, column edges, top and
// bottom are written.
void write_grid(JsonWriter& w, std::size_t page, const layout::Page& on,
                const layout::TableGrid& grid, bool all) {
  w.begin_object();
  w.key("page").integer(static_cast<int64_t>(page));
  if (all) {
    // table_of turns the grid's table index on this page into the start position that
    // nr_table_guides compares with current_table_start.
    w.key("tableStart").integer(static_cast<int64_t>(on.table_of(grid.table)));
  }
  w.key("x").begin_array();
  for (const float x : grid.col_edges) {
    w.fixed(x, 2);
  }
  w.end_array();
  w.key("yTop").fixed(grid.top, 2);
  w.key("yBot").fixed(grid.bottom, 2);
  if (all) {
    w.key("rows").begin_array();
    // Each row is a bare array of row number, top and bottom, so the page must read it by
    // position.
    for (const auto& row : grid.rows) {
      w.begin_array().integer(static_cast<int64_t>(row.row)).fixed(row.top, 2).fixed(row.bottom, 2);
      w.end_array();
    }
    w.end_array();
  }
  w.end_object();
}

} // namespace
} // namespace editor_wasm

using editor_wasm::globals;
using editor_wasm::kEmptyResult;

// The page needs this height to place strips: strip i begins at pixel row i times this value.
NR_EXPORT(nr_strip_h_px) int32_t nr_strip_h_px() {
  return editor_wasm::kStripRows;
}

NR_EXPORT(nr_set_scale) void nr_set_scale(float scale) {
  auto state = globals().state.take_head();
  if (!*state) {
    return;
  }
  // Clamped before the comparison, so asking again for a scale beyond the limit is no change once
  // the limit is in force.
  const float s = base::clamp(scale, editor_wasm::kMinScale, editor_wasm::kMaxScale);
  // A NaN scale compares false and is ignored like a change too small to count.
  if (std::fabs(s - (*state)->scale) > editor_wasm::kScaleEpsilon) {
    (*state)->scale = s;
    // Both sets go: the signatures already reported to the page and those computed for the old
    // scale. Keeping either could hide strips whose pixels have changed.
    editor_wasm::clear_strip_sigs(**state);
    editor_wasm::forget_page_sigs(**state);
  }
}

// -1 tells "no document" apart from a real count.
NR_EXPORT(nr_n_pages) int32_t nr_n_pages() {
  auto state = globals().state.take_head();
  return *state ? static_cast<int32_t>((*state)->shown_page_count()) : -1;
}

NR_EXPORT(nr_dirty_strips) uint64_t nr_dirty_strips(int32_t page) {
  auto fonts = globals().fonts.take();
  auto state = globals().state.take_head(editor_wasm::page_index(page));
  if (!*state || !*fonts || page < 0 ||
      static_cast<std::size_t>(page) >= (*state)->layout.pages.size()) {
    return kEmptyResult;
  }
  editor_wasm::EngineState& s = **state;
  const auto p = static_cast<std::size_t>(page);
  // Computed for the current scale and content; the comparison below needs no rendering of pixels.
  const std::vector<uint64_t>& sigs = editor_wasm::page_signatures(s, p, **fonts);
  std::vector<uint32_t> dirty;
  auto& old = s.strip_sigs[p];
  for (std::size_t i = 0; i < sigs.size(); ++i) {
    // A strip is listed when it was not reported before or its signature differs. With old
    // signatures A, B and new ones A, C, D the answer is 1, 2. Strips that vanished from the end
    // are not listed.
    if (i >= old.size() || old[i] != sigs[i]) {
      dirty.push_back(static_cast<uint32_t>(i));
    }
  }
  // From here the listed strips count as known to the page and are not listed again until they
  // change. A page that drops one has to call nr_invalidate.
  old = sigs;
  auto out = editor_wasm::new_result(static_cast<uint32_t>(dirty.size() * 4));
  for (std::size_t i = 0; i < dirty.size(); ++i) {
    editor_wasm::put_u32(out.data + 4 * i, dirty[i]);
  }
  return out.packed;
}

// The result is the width and height as 32-bit numbers, then four bytes a pixel. A page or strip
// outside the document gives the empty result.
NR_EXPORT(nr_render_strip) uint64_t nr_render_strip(int32_t page, int32_t strip) {
  auto fonts = globals().fonts.take();
  auto state = globals().state.take_head(editor_wasm::page_index(page));
  if (!*state || !*fonts || page < 0 || strip < 0 ||
      static_cast<std::size_t>(page) >= (*state)->layout.pages.size()) {
    return kEmptyResult;
  }
  editor_wasm::EngineState& s = **state;
  const uint64_t rows = snapshot::page_rows(s.layout, s.scale);
  // Multiplied in 64 bits, since a large strip number times the strip height would overflow 32.
  const uint64_t y0 = uint64_t{editor_wasm::kStripRows} * static_cast<uint64_t>(strip);
  if (y0 >= rows) {
    return kEmptyResult;
  }
  // The last strip may be shorter. With 1000 rows and strips of 64, strip 15 covers 960 to 1000,
  // just 40 rows, while strip 16 would begin at 1024 and is refused above.
  const uint64_t y1 = std::min<uint64_t>(rows, y0 + editor_wasm::kStripRows);
  const snapshot::Canvas canvas = snapshot::render_page_region(
      s.layout.pages[static_cast<std::size_t>(page)], s.layout, **fonts, s.scale, false,
      s.glyph_cache, static_cast<uint32_t>(y0), static_cast<uint32_t>(y1));
  // Eight bytes of header plus the pixels: 800 by 64 gives 204808. Summed in 64 bits so that the
  // limit test sees the true size before the cast.
  const uint64_t size = 8 + uint64_t{4} * canvas.width * canvas.height;
  if (size > UINT32_MAX) {
    editor_wasm::fatal("şerit görüntüsü 4 GiB sınırını aşıyor");
  }
  // This buffer is not cleared first, so the header and the pixel loop together must fill every
  // byte.
  auto out = editor_wasm::new_result_for_overwrite(static_cast<uint32_t>(size));
  editor_wasm::put_u32(out.data, canvas.width);
  editor_wasm::put_u32(out.data + 4, canvas.height);
  uint8_t* px = out.data + 8;
  // One 32-bit store a pixel, bytes r, g, b, 255 in memory order.
  static_assert(std::endian::native == std::endian::little);
  for (const snapshot::Rgb& c : canvas.pixels) {
    const uint32_t rgba = uint32_t{c.r} | uint32_t{c.g} << 8 | uint32_t{c.b} << 16 | 0xFF000000u;
    // memcpy avoids any demand on the alignment of `px`.
    std::memcpy(px, &rgba, 4);
    px += 4;
  }
  return out.packed;
}

NR_EXPORT(nr_page_shift) uint64_t nr_page_shift() {
  auto state = globals().state.take();
  // Without a document a default PageShift is written, so the page can read both keys in either
  // case.
  const editor_wasm::EngineState::PageShift shift =
      *state ? (*state)->page_shift : editor_wasm::EngineState::PageShift{};
  editor_wasm::JsonWriter w;
  w.begin_object();
  w.key("from").integer(static_cast<int64_t>(shift.from));
  w.key("by").integer(shift.by);
  w.end_object();
  return editor_wasm::text_result(w.take());
}

NR_EXPORT(nr_follow_page_shift) int32_t nr_follow_page_shift() {
  auto state = globals().state.take();
  return *state && editor_wasm::follow_page_shift(**state) ? 1 : 0;
}

// Forgets only what was reported, not the computed page signatures as nr_set_scale does. The next
// nr_dirty_strips then lists every strip of the page asked for.
NR_EXPORT(nr_invalidate) void nr_invalidate() {
  auto state = globals().state.take_head();
  if (*state) {
    editor_wasm::clear_strip_sigs(**state);
  }
}

NR_EXPORT(nr_toggle_marks) void nr_toggle_marks() {
  auto fonts = globals().fonts.take();
  auto state = globals().state.take();
  if (!*state) {
    return;
  }
  (*state)->marks = !(*state)->marks;
  // The flag flips even without fonts, but layout needs them. Clearing the signatures afterwards
  // makes all strips count as changed.
  if (*fonts) {
    editor_wasm::relayout(**state, **fonts);
    editor_wasm::clear_strip_sigs(**state);
  }
}

NR_EXPORT(nr_state_marks) int32_t nr_state_marks() {
  auto state = globals().state.take_head();
  return *state && (*state)->marks ? 1 : 0;
}

// Rebuilds the layout without clearing the reported signatures, so changed strips are found by
// comparison alone. Without fonts only the options are stored.
NR_EXPORT(nr_set_mode) void nr_set_mode(int32_t mode) {
  auto fonts = globals().fonts.take();
  auto state = globals().state.take();
  if (!*state) {
    return;
  }
  // Nothing of the previous options is kept, the region code included.
  (*state)->options = editor_wasm::default_options();
  (*state)->options.advanced_mode = mode != 0;
  if (*fonts) {
    editor_wasm::relayout(**state, **fonts);
  }
}

// In points from the layout, not in pixels, so the scale plays no part; 0 without a document.
NR_EXPORT(nr_body_top_pt) float nr_body_top_pt() {
  auto state = globals().state.take_head();
  return *state ? (*state)->layout.body_top : 0.0f;
}

NR_EXPORT(nr_body_bottom_pt) float nr_body_bottom_pt() {
  auto state = globals().state.take_head();
  return *state ? (*state)->layout.body_bottom : 0.0f;
}

NR_EXPORT(nr_table_guides) uint64_t nr_table_guides() {
  auto state = globals().state.take_head();
  editor_wasm::JsonWriter w;
  w.begin_array();
  if (*state) {
    // With the caret outside any table the list stays empty.
    if (const auto start = (*state)->editor.current_table_start()) {
      const auto& pages = (*state)->layout.pages;
      for (std::size_t p = 0; p < pages.size(); ++p) {
        for (const auto& grid : pages[p].tables) {
          if (pages[p].table_of(grid.table) == *start) {
            editor_wasm::write_grid(w, p, pages[p], grid, false);
            // Ends the search on this page only. A table running over three pages gives three
            // entries, one for each page.
            break;
          }
        }
      }
    }
  }
  w.end_array();
  return editor_wasm::text_result(w.text());
}

// Lists the tables of all pages with their rows and start positions, wherever the caret is; "[]"
// without a document.
NR_EXPORT(nr_all_table_guides) uint64_t nr_all_table_guides() {
  auto state = globals().state.take_head();
  editor_wasm::JsonWriter w;
  w.begin_array();
  if (*state) {
    const auto& pages = (*state)->layout.pages;
    for (std::size_t p = 0; p < pages.size(); ++p) {
      for (const auto& grid : pages[p].tables) {
        editor_wasm::write_grid(w, p, pages[p], grid, true);
      }
    }
  }
  w.end_array();
  return editor_wasm::text_result(w.text());
}
