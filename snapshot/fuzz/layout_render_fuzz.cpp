// Fuzzes the road of an opened document: parse, lay out (the verification
// footer and advanced mode toggled by the input's length), the caret index,
// formatting marks, page fingerprints and strip signatures, and the first
// strip of the first and last pages drawn with the product's fonts. Every
// input must come through without a fault, within the layout's own limits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "editor-wasm/tests/sample_doc.h"
#include "layout/caret.h"
#include "layout/document.h"
#include "layout/marks.h"
#include "snapshot/fontset.h"
#include "snapshot/render.h"
#include "snapshot/signatures.h"
#include "udf-io/parse.h"
#include "udf-model/limits.h"

namespace {

snapshot::fontset::FontSet& fonts() {
  static snapshot::fontset::FontSet set = [] {
    std::vector<snapshot::fontset::FontBytesEntry> entries;
    for (const auto& face : engine_test::kFaces) {
      entries.push_back({face.family, face.bold, face.italic, engine_test::read_file(face.path)});
    }
    return snapshot::fontset::FontSet::from_bytes(std::move(entries));
  }();
  return set;
}

void draw(const layout::Page& page, const layout::LayoutResult& result, float scale,
          snapshot::GlyphCache& cache) {
  (void)page.fingerprint();
  (void)snapshot::strip_signatures(page, result, fonts(), scale, 64);
  const auto canvas =
      snapshot::render_page_region(page, result, fonts(), scale, true, cache, 0, 64);
  if (canvas.height != 64) {
    std::abort();
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto doc = udf_io::parse_udf(std::span<const uint8_t>(data, size));
  if (!doc) {
    return 0;
  }
  layout::LayoutOptions options;
  options.verification_footer = (size & 1) != 0;
  options.advanced_mode = (size & 2) != 0;
  options.edit_region = static_cast<udf_model::Region>((size >> 2) % 3);
  layout::LayoutResult result = layout::layout_document_with(*doc, fonts(), options);
  if (result.pages.empty() || result.pages.size() > udf_model::limits::kMaxPages) {
    std::abort();
  }
  const layout::CaretIndex caret = result.caret_index();
  (void)caret;
  layout::add_formatting_marks(result, *doc, fonts());
  snapshot::GlyphCache cache;
  draw(result.pages.front(), result, 1.0f, cache);
  draw(result.pages.back(), result, 0.5f, cache);
  return 0;
}
