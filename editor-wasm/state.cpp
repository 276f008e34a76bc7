// The engine state: its cells, opening a document and the layout after every
// edit.
#include "editor-wasm/state.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "layout/document.h"
#include "layout/marks.h"
#include "snapshot/signatures.h"

namespace editor_wasm {

layout::LayoutOptions default_options() {
  layout::LayoutOptions o;
  o.word_spacing = 0.0f;
  o.line_height_scale = 1.0f;
  o.watermark_opacity = 0.05f;
  o.edit_region = udf_model::Region::Body;
  o.verification_footer = true;
  o.advanced_mode = false;
  return o;
}

namespace {

// The height the first screen shows at the start-up zoom (pages at their
// actual size, 96 pixels an inch): 1600 pixels, taller than the screens the
// program meets, in points.
constexpr float kFirstScreenPt = 1200.0f;

} // namespace

std::size_t first_screen_pages(const udf_model::PageFormat& format) {
  const float height = layout::page_geometry(format).height;
  const float covered = height > 1.0f ? std::ceil(kFirstScreenPt / height) : 1.0f;
  return static_cast<std::size_t>(std::min(covered, 16.0f)) + 1;
}

Globals& globals() {
  static Globals g;
  return g;
}

int32_t open_document(std::optional<EngineState>& state,
                      std::optional<snapshot::fontset::FontSet>& fonts,
                      udf_model::Document document) {
  if (!fonts) {
    return -1;
  }
  EngineState next;
  next.editor = editor_core::Editor(std::move(document));
  if (state) {
    next.generation_base = edit_generation(*state) + 1;
  }
  next.options = default_options();
  layout::HeadLayout head =
      layout::layout_document_head(next.editor.document(), *fonts, next.options, next.line_cache,
                                   first_screen_pages(next.editor.document().page));
  next.layout = std::move(head.layout);
  if (!head.whole) {
    next.set_head(&fonts);
  }
  next.defer_caret_index();
  next.strip_sigs.assign(next.layout.pages.size(), {});
  next.page_sigs.assign(next.layout.pages.size(), {});
  next.laid_out_version = next.editor.doc_version();
  next.scale = 1.0f;
  next.marks = false;
  state = std::move(next);
  return 0;
}

namespace {

// From this many pages on, the pages after an edit's wait for the relayout
// of every page (a key's relayout costs about what the pages after it hold).
constexpr std::size_t kRestWaitsFrom = 64;

void relayout_whole(EngineState& state, snapshot::fontset::FontSet& fonts) {
  // The last result is taken apart for its unchanged pages (with formatting
  // marks added to it, the layout starts over).
  const auto change = state.editor.changes_since(state.laid_out_version);
  if (change) {
    const layout::EditHint hint{change->head_tops, change->tail_tops, change->head_bytes,
                                change->tail_bytes};
    state.layout = layout::relayout_document(state.editor.document(), fonts, state.options,
                                             state.line_cache, std::move(state.layout), hint);
  } else {
    state.layout = layout::relayout_document(state.editor.document(), fonts, state.options,
                                             state.line_cache, std::move(state.layout));
  }
  state.laid_out_version = state.editor.doc_version();
  // Pages that paint as old ones did keep those pages' signatures.
  const layout::PageOrigins& origins = state.line_cache.origins();
  std::vector<std::vector<uint64_t>> sigs(state.layout.pages.size());
  if (!state.marks && origins.from != 0) {
    for (std::size_t p = 0; p < sigs.size() && p < origins.painted.size(); ++p) {
      if (const auto old = origins.painted[p]; old && *old < state.page_sigs.size()) {
        sigs[p] = std::move(state.page_sigs[*old]);
      }
    }
  }
  state.page_sigs = std::move(sigs);
  // The tail of pages that are old pages the change in count further on.
  const std::size_t old_n = state.strip_sigs.size();
  const std::size_t new_n = state.layout.pages.size();
  const std::ptrdiff_t by = static_cast<std::ptrdiff_t>(new_n) - static_cast<std::ptrdiff_t>(old_n);
  state.page_shift = {};
  state.cut_sigs.clear();
  if (by != 0 && origins.from != 0 && origins.source.size() == new_n) {
    std::size_t t = new_n;
    while (t > 0 && origins.source[t - 1] &&
           static_cast<std::ptrdiff_t>(*origins.source[t - 1]) + by ==
               static_cast<std::ptrdiff_t>(t - 1)) {
      --t;
    }
    if (t < new_n) {
      state.page_shift = {static_cast<std::size_t>(static_cast<std::ptrdiff_t>(t) - by), by};
      if (by < 0) {
        state.cut_sigs.assign(
            std::make_move_iterator(state.strip_sigs.begin() + static_cast<std::ptrdiff_t>(new_n)),
            std::make_move_iterator(state.strip_sigs.end()));
      }
    }
  }
  state.reindex_carets();
  if (state.marks) {
    layout::add_formatting_marks(state.layout, state.editor.document(), fonts);
  }
  state.strip_sigs.resize(state.layout.pages.size());
}

} // namespace

void relayout(EngineState& state, snapshot::fontset::FontSet& fonts) {
  state.complete_layout();
  const auto change = state.editor.changes_since(state.laid_out_version);
  if (!state.marks && state.layout.pages.size() >= kRestWaitsFrom) {
    const udf_model::Document& doc = state.editor.document();
    auto preview =
        change ? layout::preview_relayout(doc, fonts, state.options, state.line_cache, state.layout,
                                          layout::EditHint{change->head_tops, change->tail_tops,
                                                           change->head_bytes, change->tail_bytes})
               : layout::preview_relayout(doc, fonts, state.options, state.line_cache,
                                          state.layout);
    if (preview) {
      state.wait_for_rest(std::move(*preview), fonts);
      return;
    }
  }
  relayout_whole(state, fonts);
}

void EngineState::wait_for_rest(layout::EditPreview preview, snapshot::fontset::FontSet& fonts) {
  WaitingRest rest;
  rest.first_page = preview.first_page;
  rest.page_count = layout.pages.size();
  rest.fonts = &fonts;
  rest.sigs.resize(preview.pages.size());
  std::vector<layout::Page> pages = std::move(layout.pages);
  // The metrics are the last layout's: the edit left the page format, the
  // header and the footer as they were.
  rest.previous = layout;
  rest.previous.pages = std::move(pages);
  layout.watermark = options.verification_footer ? editor.document().uyap_sicil() : std::nullopt;
  layout.pages.clear();
  layout.pages.reserve(rest.first_page + preview.pages.size());
  for (std::size_t p = 0; p < rest.first_page; ++p) {
    layout.pages.push_back(std::move(rest.previous.pages[p]));
  }
  layout.pages.insert(layout.pages.end(), std::make_move_iterator(preview.pages.begin()),
                      std::make_move_iterator(preview.pages.end()));
  page_shift = {};
  cut_sigs.clear();
  rest_ = std::move(rest);
}

const layout::CaretIndex& EngineState::caret_index() {
  complete_layout(); // the index is of every page
  if (!caret_indexed_) {
    // Exactly the open's own call: no origins to reuse, an empty cache.
    layout::PageOrigins opened;
    opened.made = opened_layout_;
    // The open's body lines, so that the first key after it can move the
    // caret lines of the pages it moves.
    if (const layout::PageOrigins& last = line_cache.origins(); last.made == opened_layout_) {
      opened.lines = last.lines;
      opened.line_at = last.line_at;
    }
    caret_index_ = layout::caret_index_with(layout, caret_cache, opened, layout::CaretIndex{});
    caret_indexed_ = true;
  }
  return caret_index_;
}

void EngineState::complete_layout() {
  if (rest_) {
    WaitingRest rest = std::move(*rest_);
    rest_.reset();
    for (std::size_t p = 0; p < rest.first_page; ++p) {
      rest.previous.pages[p] = std::move(layout.pages[p]);
    }
    layout = std::move(rest.previous);
    relayout_whole(*this, *rest.fonts);
    return;
  }
  if (head_fonts_ == nullptr) {
    return;
  }
  std::optional<snapshot::fontset::FontSet>& fonts = *std::exchange(head_fonts_, nullptr);
  if (!fonts) {
    return;
  }
  layout = layout::layout_document_with(editor.document(), *fonts, options, &line_cache);
  laid_out_version = editor.doc_version();
  defer_caret_index();
  strip_sigs.resize(layout.pages.size());
  page_sigs.resize(layout.pages.size());
}

void EngineState::reindex_carets() {
  // Without an index yet the cache has indexed nothing, so the origins are
  // not used and every page is indexed afresh.
  caret_index_ =
      layout::caret_index_with(layout, caret_cache, line_cache.origins(), std::move(caret_index_));
  caret_indexed_ = true;
}

void EngineState::defer_caret_index() {
  caret_index_ = {};
  caret_indexed_ = false;
  opened_layout_ = line_cache.origins().made;
}

bool follow_page_shift(EngineState& state) {
  const auto [from, by] = state.page_shift;
  if (by == 0) {
    return false;
  }
  auto& sigs = state.strip_sigs;
  const auto at = [&](std::size_t i) { return sigs.begin() + static_cast<std::ptrdiff_t>(i); };
  if (by > 0) {
    // New pages before the moved ones: their images are new, every strip
    // dirty.
    sigs.erase(sigs.end() - by, sigs.end());
    sigs.insert(at(from), static_cast<std::size_t>(by), std::vector<uint64_t>{});
  } else {
    // The pages before the moved ones that went, and the moved ones' lists
    // back from where the count cut them off.
    sigs.insert(sigs.end(), std::make_move_iterator(state.cut_sigs.begin()),
                std::make_move_iterator(state.cut_sigs.end()));
    sigs.erase(at(from - static_cast<std::size_t>(-by)), at(from));
  }
  state.page_shift = {};
  state.cut_sigs.clear();
  return true;
}

void clear_strip_sigs(EngineState& state) {
  for (auto& sigs : state.strip_sigs) {
    sigs.clear();
  }
}

const std::vector<uint64_t>& page_signatures(EngineState& state, std::size_t p,
                                             const snapshot::fontset::FontSet& fonts) {
  std::vector<uint64_t>* waiting = state.waiting_sigs(p);
  if (!waiting && !state.rest_waits()) {
    state.page_sigs.resize(state.layout.pages.size());
  }
  std::vector<uint64_t>& sigs = waiting ? *waiting : state.page_sigs[p];
  if (sigs.empty()) {
    sigs = snapshot::strip_signatures(state.layout.pages[p], state.layout, fonts, state.scale,
                                      kStripRows);
  }
  return sigs;
}

void forget_page_sigs(EngineState& state) {
  for (auto& sigs : state.page_sigs) {
    sigs.clear();
  }
  for (std::size_t p = 0; p < state.layout.pages.size(); ++p) {
    if (std::vector<uint64_t>* sigs = state.waiting_sigs(p)) {
      sigs->clear();
    }
  }
}

std::vector<uint64_t>* EngineState::waiting_sigs(std::size_t page) {
  if (!rest_ || page < rest_->first_page || page - rest_->first_page >= rest_->sigs.size()) {
    return nullptr;
  }
  return &rest_->sigs[page - rest_->first_page];
}

std::optional<layout::CaretRect> EngineState::caret_at(std::size_t offset) {
  if (rest_) {
    WaitingRest& rest = *rest_;
    const std::size_t first = rest.first_page;
    const std::size_t end = layout.pages.size();
    if (!rest.carets) {
      // The new pages and the one before them, which holds the other end of
      // a line ending where the first new page begins; the pages before it
      // only hold their places in the page numbering.
      const std::size_t from = first == 0 ? 0 : first - 1;
      layout::LayoutResult near;
      near.page_width = layout.page_width;
      near.page_height = layout.page_height;
      near.body_top = layout.body_top;
      near.body_bottom = layout.body_bottom;
      near.pages.resize(from);
      near.pages.insert(near.pages.end(), layout.pages.begin() + static_cast<std::ptrdiff_t>(from),
                        layout.pages.end());
      rest.carets = layout::caret_index_with(near, nullptr);
    }
    // A caret on the last new page might stand on a line the next page
    // holds the other end of.
    const layout::CaretLine* line = rest.carets->line_of(offset);
    if (line && line->page >= first && line->page + 1 < end) {
      return rest.carets->caret(offset);
    }
  }
  complete_layout();
  return caret_index().caret(offset);
}

} // namespace editor_wasm
