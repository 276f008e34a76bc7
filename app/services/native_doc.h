// The native documents of the desktop program: one editor per document
// opened through the native editing commands, laid out again after every
// command, with a version counter per page that the front end puts into the
// page's URL, and a cache of page bitmaps that after an edit re-renders only
// the 64-pixel bands whose content changed.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "editor-core/editor.h"
#include "layout/caret.h"
#include "layout/line_cache.h"
#include "layout/options.h"
#include "layout/result.h"
#include "snapshot/fontset.h"
#include "snapshot/render.h"
#include "udf-model/document.h"

namespace norvak_app {

inline constexpr uint32_t kBandRows = 64;
// A full render that finds more than this many cached pages empties the cache.
inline constexpr std::size_t kPageCacheLimit = 64;
inline constexpr float kMinPageScale = 0.3f;
inline constexpr float kMaxPageScale = 6.0f;

using SharedBitmap = std::shared_ptr<std::vector<uint8_t>>;

struct CachedPage {
  std::vector<uint64_t> band_sigs; // one per 64-row band, as last rendered
  SharedBitmap bitmap;             // the page's whole BMP file
};

struct PageCacheKey {
  uint64_t page = 0;
  uint32_t scale_key = 0;
  bool operator==(const PageCacheKey&) const = default;
};
struct PageCacheKeyHash {
  std::size_t operator()(const PageCacheKey& k) const {
    return std::hash<uint64_t>()(k.page * 0x9E3779B97F4A7C15ull ^ k.scale_key);
  }
};

struct OpenDoc {
  std::string name;
  std::string path;
  editor_core::Editor editor;
  layout::LayoutResult layout;
  layout::CaretIndex caret_index;
  // What the last layout and caret index kept for the next: the line
  // layouts of body paragraphs and the caret lines of pages, so that a
  // relayout after an edit redoes only what the edit changed. The results
  // are exactly those of a layout from nothing.
  layout::LineCache line_cache;
  layout::CaretCache caret_cache;
  std::vector<uint64_t> page_sigs; // page fingerprints, marks included
  std::vector<uint64_t> page_ver;  // version counter per page (entry i in page i's URL)
  // The highest version each page index ever had, kept when the document
  // gets shorter: a page index that comes back continues from there, so no
  // URL ever served (and cached by the page as immutable) names new content.
  std::vector<uint64_t> page_ver_high;
  layout::LayoutOptions layout_options;
  bool show_marks = false;
  // The format painter's memory: not part of the document, its undo or the
  // saved file.
  std::optional<udf_model::CharStyle> copied_style;
  snapshot::GlyphCache glyph_cache;
  std::unordered_map<PageCacheKey, CachedPage, PageCacheKeyHash> page_cache;
};

// The native path's last copy, for every native document of the process:
// the text put on the system clipboard and the styled segments it came
// from. A later paste uses the segments while the clipboard still holds
// exactly that text.
struct RichClip {
  std::string text;
  std::vector<editor_core::RunSeg> fragment;
};

// A new open document in its starting state: the first layout with the given
// options, its caret index, the page fingerprints, every version 0, no
// cached pages, no marks.
OpenDoc make_open_doc(std::string name, std::string path, udf_model::Document document,
                      layout::LayoutOptions options, snapshot::fontset::FontSet& fonts);

// The scale of a URL's scale key: key × 0.5 pixels per point, held between
// 0.3 and 6.0.
float page_scale(uint32_t scale_key);

// Lays the document out again after a command (from the first top-level
// element the edit changed, through the document's caches), rebuilds the
// caret index
// (before the formatting marks are added when they are shown), and adds 1 to
// the version of every page whose fingerprint changed or that is new; drops
// the versions and cached bitmaps of pages that no longer exist.
void relayout(OpenDoc& doc, snapshot::fontset::FontSet& fonts);

// The BMP of a page at a scale key: the cached bitmap when no band changed,
// the cached bitmap with the changed bands re-rendered into it, or a full
// render (which first empties a cache of more than 64 pages). A page index
// at or beyond the page count gives an empty buffer, not cached.
SharedBitmap render_page_bmp(OpenDoc& doc, uint64_t page, uint32_t scale_key,
                             const snapshot::fontset::FontSet& fonts);

} // namespace norvak_app
