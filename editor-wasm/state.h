// The engine's global state: the one open document with everything derived
// from it (EngineState), the font set, the pending faces and the last open
// error, each in its own cell; and the two steps every document goes
// through: opening (open_document) and the layout after each edit (relayout).
#pragma once

#include <cstdint>
#include <optional>
#include <source_location>
#include <string>
#include <vector>

#include "editor-core/editor.h"
#include "editor-wasm/frame.h"
#include "layout/caret.h"
#include "layout/document.h"
#include "layout/line_cache.h"
#include "layout/options.h"
#include "layout/result.h"
#include "snapshot/fontset.h"
#include "snapshot/render.h"
#include "udf-model/document.h"

namespace editor_wasm {

// Strips are bands of this many device-pixel rows.
inline constexpr uint32_t kStripRows = 64;
// Scale bounds (pixels per point) and the smallest change that counts.
inline constexpr float kMinScale = 0.3f;
inline constexpr float kMaxScale = 6.0f;
inline constexpr float kScaleEpsilon = 0.0001f;

struct EngineState {
  editor_core::Editor editor;
  std::optional<udf_model::CharStyle> painter;
  layout::LayoutOptions options;
  snapshot::GlyphCache glyph_cache;
  layout::LayoutResult layout;
  // Body line layouts of the last relayout; emptied whenever the fonts change.
  layout::LineCache line_cache;
  // Caret lines of the pages of the last relayout, reused for equal pages.
  layout::CaretCache caret_cache;
  // Per page, the strip signatures last reported to the front end.
  std::vector<std::vector<uint64_t>> strip_sigs;
  // Per page, the strip signatures of what it holds now at `scale` (empty
  // until asked for): carried over a relayout for the pages that paint as
  // before, so that asking an untouched page costs no rehash.
  std::vector<std::vector<uint64_t>> page_sigs;
  float scale = 1.0f;
  bool marks = false;
  // The editor's doc_version() the layout was last made for: the change log
  // since then tells the relayout what it need not compare.
  uint64_t laid_out_version = 0;
  // When the last relayout changed the page count by taking the old pages
  // from `from` on over `by` pages further (or back): where a front end that
  // moves its page images along (nr_follow_page_shift) finds them. The
  // reported signatures of the old pages that the count cut off are kept for
  // that until the next relayout.
  struct PageShift {
    std::size_t from = 0;
    std::ptrdiff_t by = 0;
  };
  PageShift page_shift;
  std::vector<std::vector<uint64_t>> cut_sigs;
  // Where this document's edit generations start counting in the engine's
  // numbering: past the document it replaced, so that a save of that one
  // still in flight never names a state of this one.
  uint32_t generation_base = 0;

  // The caret index of `layout`. An open leaves it unbuilt: the first screen
  // needs the pages' images only, and a long document's index costs about
  // as much as its layout; the first query builds it.
  const layout::CaretIndex& caret_index();
  // Indexes `layout` after a relayout, from the previous index where its
  // page origins allow.
  void reindex_carets();
  // `layout` is the fresh layout of an open, not indexed yet.
  void defer_caret_index();

  // An open lays out the pages of the first screen only when they are
  // exact on their own (open_document); the rest comes with the first export
  // that needs more (StateCell::take) or when the page asks for it.
  bool layout_is_head() const { return head_fonts_ != nullptr || rest_.has_value(); }
  // Lays the whole document out after an open's head, reusing the head's
  // line layouts; the head's pages keep their strip records (they are the
  // same pages). After an edit whose rest waits, the relayout of every page.
  // Nothing when the layout is whole already.
  void complete_layout();

  // An edit of a long document shows the pages about it first (relayout):
  // `layout` then holds the pages before them, lent by the last whole
  // layout, and the new pages; every page further on waits, as after an
  // open, for the relayout that an export reading more makes. Until then the
  // front end is told the last whole layout's page count, and the waiting
  // pages keep the images it has of them.
  struct WaitingRest {
    layout::LayoutResult previous; // its first `first_page` pages lent to `layout`
    std::size_t first_page = 0;
    std::size_t page_count = 0; // the last whole layout's
    snapshot::fontset::FontSet* fonts = nullptr;
    // The current signatures of the new pages, by page from first_page.
    std::vector<std::vector<uint64_t>> sigs;
    // The caret places of the new pages and of the page before them.
    std::optional<layout::CaretIndex> carets;
  };
  bool rest_waits() const { return rest_.has_value(); }
  void wait_for_rest(layout::EditPreview preview, snapshot::fontset::FontSet& fonts);
  // The page count the front end is told.
  std::size_t shown_page_count() const {
    return rest_ ? rest_->page_count : layout.pages.size();
  }
  // The current signatures of a new page while the rest waits, else nothing.
  std::vector<uint64_t>* waiting_sigs(std::size_t page);
  // Where to draw the caret at `offset`: while the rest waits, from the new
  // pages when the caret stands on them as it will with every page laid
  // out; otherwise once the layout is whole.
  std::optional<layout::CaretRect> caret_at(std::size_t offset);
  // The open's head was laid out with these fonts (the fonts cell's value,
  // which an export may hold borrowed while it takes the state).
  void set_head(std::optional<snapshot::fontset::FontSet>* fonts) { head_fonts_ = fonts; }

private:
  layout::CaretIndex caret_index_;
  bool caret_indexed_ = false;
  // The layout call of the open's layout, which the cache's first index is
  // recorded as (a font change clears the line cache's own record of it).
  uint64_t opened_layout_ = 0;
  std::optional<snapshot::fontset::FontSet>* head_fonts_ = nullptr;
  std::optional<WaitingRest> rest_;
};

// The engine state's cell. Taking it completes a layout that an open left at
// its head, so that no export can read a half layout: the guard is here, not
// in each export. The few exports of the first paint, which read the head's
// pages and metrics alone, take the state as it is.
class StateCell {
public:
  using Borrow = Cell<std::optional<EngineState>>::Borrow;
  Borrow take(std::source_location where = std::source_location::current()) {
    complete(std::nullopt, where);
    return cell_.take(where);
  }
  // As it is while the head holds page `page` (no page: the head's page
  // count, metrics and records); completed for a page past the head.
  Borrow take_head(std::optional<std::size_t> page = std::nullopt,
                   std::source_location where = std::source_location::current()) {
    if (page) {
      complete(page, where);
    }
    return cell_.take(where);
  }

private:
  // Under a borrow of its own (a borrow does not move), which also catches
  // re-entry before anything is laid out.
  void complete(std::optional<std::size_t> unless_head_holds, std::source_location where) {
    Borrow b = cell_.take(where);
    if (*b && (!unless_head_holds || *unless_head_holds >= (*b)->layout.pages.size())) {
      (*b)->complete_layout();
    }
  }
  Cell<std::optional<EngineState>> cell_;
};

// The edit generation as the engine hands it out (32 bits, wrapping).
inline uint32_t edit_generation(const EngineState& state) {
  return state.generation_base + static_cast<uint32_t>(state.editor.edit_generation());
}

// The options every document starts with (and nr_set_mode resets to).
layout::LayoutOptions default_options();

// One pending face of nr_add_font, parsed already.
using PendingFace = snapshot::fontset::FontFaceEntry;

struct Globals {
  StateCell state;
  Cell<std::optional<snapshot::fontset::FontSet>> fonts;
  Cell<std::vector<PendingFace>> pending;
  Cell<std::string> open_error;
  // A document parsed for an open that lays it out once the fonts it
  // names are in (nr_parse, then nr_open_parsed).
  Cell<std::optional<udf_model::Document>> parsed;
};
Globals& globals();

// The pages an open lays out first: those that cover the first screen at
// the start-up zoom, and the one below them that a first scroll reaches.
std::size_t first_screen_pages(const udf_model::PageFormat& format);

// Opens the document as the new engine state: 0, or -1 without a font set
// (then the state is left as it was). Only the pages of the first screen are
// laid out where they are exact without the rest; `fonts` must be the fonts
// cell's value, with which the rest is laid out later.
int32_t open_document(std::optional<EngineState>& state,
                      std::optional<snapshot::fontset::FontSet>& fonts,
                      udf_model::Document document);

// Lays the editor's document out again with the state's options, rebuilds
// the caret index, adds formatting marks when shown, and brings the
// signature lists to the new page count (lists of remaining pages kept).
void relayout(EngineState& state, snapshot::fontset::FontSet& fonts);

// Every strip of every page reported dirty on the next query.
void clear_strip_sigs(EngineState& state);
// The reported signatures follow the page images of a front end that moved
// them as the last relayout's page shift says; false when there is none.
bool follow_page_shift(EngineState& state);
// The current signatures of page p, computed when not known.
const std::vector<uint64_t>& page_signatures(EngineState& state, std::size_t p,
                                             const snapshot::fontset::FontSet& fonts);
// The current signatures are no longer those of the pages (the scale or
// the fonts changed).
void forget_page_sigs(EngineState& state);

// A caller's i32 page number as an index; a negative one counts as past
// every page.
inline std::size_t page_index(int32_t page) {
  return page < 0 ? SIZE_MAX : static_cast<std::size_t>(page);
}

// A caller's i32 offset as an editor offset; a negative one counts as 0.
inline editor_core::Offset offset_arg(int32_t offset) {
  return offset < 0 ? 0 : static_cast<editor_core::Offset>(offset);
}

} // namespace editor_wasm
