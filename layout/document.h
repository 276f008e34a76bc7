// The entry point of the layout engine: a document, a font resolver and the
// options in, every page with its placed content and the page geometry out.
// Owns the page geometry, the walk over the body with its offset bookkeeping,
// top-level paragraphs, the order of the finishing passes and the background.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "layout/options.h"
#include "layout/result.h"
#include "udf-model/document.h"
#include "udf-model/paper.h"

namespace layout {

// The one paper size table lives in the document model (the editor needs it
// too); by "mediaSizeName", unknown values give A4.
using udf_model::paper_size;
using udf_model::PaperSize;

// Page size and margins after orientation (landscape turns the stored
// portrait margins a quarter turn clockwise).
struct PageGeometry {
  float width = 0, height = 0;
  float left = 0, top = 0, right = 0, bottom = 0;
};
PageGeometry page_geometry(const udf_model::PageFormat& format);

// The page background of the "bgImage" settings, or nothing when there is
// no image or its rectangle would be 1 point or less wide or high.
std::optional<PageBackground> page_background(const udf_model::PageFormat& format, float page_width,
                                              float page_height);

// Lays the whole document out; never fails and always gives at least one
// page. The document is only read; the result borrows nothing from it.
LayoutResult layout_document_with(const udf_model::Document& document, FontResolver& resolver,
                                  const LayoutOptions& options);

class LineCache; // layout/line_cache.h

// The same layout, reusing the line layout of body paragraphs that `cache`
// holds from the previous call with the same resolver (and keeping this
// call's for the next). The result is exactly that of a call without one.
LayoutResult layout_document_with(const udf_model::Document& document, FontResolver& resolver,
                                  const LayoutOptions& options, LineCache* cache);

// The head of the same layout: the body flow stops once `pages` pages (at
// least one) are closed, and those are finished as a whole layout finishes
// its pages, byte for byte the same as its first ones. Where a finished page
// reads the page count (page numbers with the total, or none on a single
// page), or the document ends within them, the layout is the whole one, and
// `whole` says so. The cache then holds the head's line layouts, which the
// whole layout made with it afterwards (layout_document_with) reuses; the
// head's result is not one a relayout can take apart.
struct HeadLayout {
  LayoutResult layout;
  bool whole = false;
};
HeadLayout layout_document_head(const udf_model::Document& document, FontResolver& resolver,
                                const LayoutOptions& options, LineCache& cache, std::size_t pages);

// The same layout again after an edit, re-paginated from the first changed
// top-level element: `previous` is the result of the last call with `cache`,
// unmodified, and is taken apart. Its pages before that element are kept, the
// flow is placed afresh from there, and where it comes back in step with the
// old flow (the same unchanged element next, at the same height, with the
// same list numbering) the old pages from there on are taken over with their
// offsets moved by the edit. The passes over every page (page numbers,
// headers and footers, the verification footer, the background) run again.
// The result is exactly that of a call without a cache; when `previous` does
// not fit the cache, the document is laid out whole.
LayoutResult relayout_document(const udf_model::Document& document, FontResolver& resolver,
                               const LayoutOptions& options, LineCache& cache,
                               LayoutResult&& previous);

// What the caller knows of the edit since the previous call with the cache:
// the first `head_elements` top-level elements and the last `tail_elements`
// are as they were (the latter's text moved as a whole), and so are the
// text's first `head_bytes` bytes and its last `tail_bytes`. With it the
// relayout compares neither elements nor text to find the change; a hint
// that is wrong gives a wrong layout.
struct EditHint {
  std::size_t head_elements = 0, tail_elements = 0;
  std::size_t head_bytes = 0, tail_bytes = 0;
};
LayoutResult relayout_document(const udf_model::Document& document, FontResolver& resolver,
                               const LayoutOptions& options, LineCache& cache,
                               LayoutResult&& previous, const EditHint& hint);

// The pages about an edit that the relayout after it (the call above with
// the same arguments, which must come next) will give, ahead of it: from the
// page the first changed element starts on to the page after the one where
// the changed elements end, byte for byte as that call gives them, while the
// pages further on wait; only page numbers that show the total show that of
// `previous`, which the relayout's differs from when the edit changed the
// page count. `previous` is only read; of the cache, only its text is
// brought up to the document for that call. Nothing when they cannot be had
// apart from the rest: named styles are written in, a header or footer is
// being edited, `previous` does not fit the cache, or the document ends
// within them.
struct EditPreview {
  std::size_t first_page = 0; // the index of pages[0] in the new layout
  std::vector<Page> pages;
};
std::optional<EditPreview> preview_relayout(const udf_model::Document& document,
                                            FontResolver& resolver, const LayoutOptions& options,
                                            LineCache& cache, const LayoutResult& previous,
                                            const EditHint& hint);
// The same before a relayout not told what changed.
std::optional<EditPreview> preview_relayout(const udf_model::Document& document,
                                            FontResolver& resolver, const LayoutOptions& options,
                                            LineCache& cache, const LayoutResult& previous);

} // namespace layout
