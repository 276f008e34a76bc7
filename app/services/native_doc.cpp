// Relayout with page versions, and page bitmaps patched band by band.
#include "app/services/native_doc.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>

#include "app/services/trace.h"
#include "layout/document.h"
#include "layout/marks.h"
#include "snapshot/canvas.h"
#include "snapshot/signatures.h"

namespace norvak_app {
namespace {

using Clock = std::chrono::steady_clock;

// Keeps an open document's layout, page versions and page bitmaps in step with its editor.
// make_open_doc fills the caches with a first layout, and relayout must run after an edit before
// pages are rendered, because render_page_bmp draws from the stored layout and not from the
// editor. Two kinds of signature are at work: page fingerprints decide which versions rise, and
// band signatures decide which rows of a cached bitmap are redrawn.
double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Page pixels: points × scale rounded up, negative giving 0 and values past
// the 32-bit range the largest value.
uint32_t pixels(float points, float scale) {
  // The product of two floats is exact in double, so rounding error cannot push a whole number up
  // by one. 595.5 points at scale 1.5 are 893.25, giving 894 pixels.
  const double v = std::ceil(static_cast<double>(points) * static_cast<double>(scale));
  // Written as a negation so that NaN also gives 0.
  if (!(v > 0)) {
    return 0;
  }
  // Converting a double beyond the range of uint32_t is undefined, hence the check before the
  // cast.
  if (v >= static_cast<double>(std::numeric_limits<uint32_t>::max())) {
    return std::numeric_limits<uint32_t>::max();
  }
  return static_cast<uint32_t>(v);
}

std::vector<uint64_t> fingerprints(const layout::LayoutResult& layout) {
  std::vector<uint64_t> sigs;
  sigs.reserve(layout.pages.size());
  for (const layout::Page& page : layout.pages) {
    sigs.push_back(page.fingerprint());
  }
  return sigs;
}

} // namespace

OpenDoc make_open_doc(std::string name, std::string path, udf_model::Document document,
                      layout::LayoutOptions options, snapshot::fontset::FontSet& fonts) {
  OpenDoc doc;
  doc.name = std::move(name);
  doc.path = std::move(path);
  doc.editor = editor_core::Editor(std::move(document));
  doc.layout_options = options;
  // Fills the line cache that the next relayout starts from. The caret index below reads the
  // cache's origins, so the layout has to come first.
  doc.layout = layout::layout_document_with(doc.editor.document(), fonts, doc.layout_options,
                                            &doc.line_cache);
  doc.caret_index = layout::caret_index_with(doc.layout, doc.caret_cache, doc.line_cache.origins(),
                                             layout::CaretIndex{});
  doc.page_sigs = fingerprints(doc.layout);
  doc.page_ver.assign(doc.layout.pages.size(), 0);
  doc.page_ver_high = doc.page_ver;
  return doc;
}

// Key 3 gives 1.5; key 0 is raised to 0.3 and key 13, which would be 6.5, is lowered to 6.0.
float page_scale(uint32_t scale_key) {
  const float s = static_cast<float>(scale_key) * 0.5f;
  return std::fmin(std::fmax(s, kMinPageScale), kMaxPageScale);
}

void relayout(OpenDoc& doc, snapshot::fontset::FontSet& fonts) {
  const bool logging = render_log_enabled();
  const Clock::time_point start = Clock::now();
  // The last result is taken apart for its unchanged pages; one that had
  // the formatting marks added does not fit the cache and is laid out anew.
  doc.layout = layout::relayout_document(doc.editor.document(), fonts, doc.layout_options,
                                         doc.line_cache, std::move(doc.layout));
  const double layout_ms = ms_since(start);
  doc.caret_index = layout::caret_index_with(doc.layout, doc.caret_cache, doc.line_cache.origins(),
                                             std::move(doc.caret_index));
  const double caret_ms = std::max(0.0, ms_since(start) - layout_ms);
  // Marks are added before the fingerprints are taken, so showing or hiding them raises the
  // version of the pages they alter.
  if (doc.show_marks) {
    layout::add_formatting_marks(doc.layout, doc.editor.document(), fonts);
  }

  const Clock::time_point sig_start = Clock::now();
  const std::size_t pages = doc.layout.pages.size();
  std::vector<uint64_t> sigs;
  sigs.reserve(pages);
  for (std::size_t i = 0; i < pages; ++i) {
    sigs.push_back(doc.layout.pages[i].fingerprint());
    if (doc.page_ver.size() <= i) {
      // A page index seen before continues from its last version.
      doc.page_ver.push_back(i < doc.page_ver_high.size() ? doc.page_ver_high[i] : 0);
    }
    // If page 3 was dropped at version 5 and comes back, it starts from 5 and has no old
    // fingerprint to match, so it gets 6.
    if (i >= doc.page_sigs.size() || sigs[i] != doc.page_sigs[i]) {
      doc.page_ver[i] += 1;
    }
    if (doc.page_ver_high.size() <= i) {
      doc.page_ver_high.push_back(0);
    }
    doc.page_ver_high[i] = std::max(doc.page_ver_high[i], doc.page_ver[i]);
  }
  doc.page_ver.resize(pages);
  // Only bitmaps of vanished pages are dropped. Those of changed pages stay, because
  // render_page_bmp finds their outdated bands by signature and patches them.
  std::erase_if(doc.page_cache, [pages](const auto& entry) { return entry.first.page >= pages; });
  doc.page_sigs = std::move(sigs);
  const double sig_ms = ms_since(sig_start);

  if (logging) {
    char line[160];
    std::snprintf(line, sizeof line,
                  "NORVAK_RELAYOUT layout=%.2fms caret_index=%.2fms sig=%.2fms pages=%zu",
                  layout_ms, caret_ms, sig_ms, pages);
    stderr_line(line);
  }
}

SharedBitmap render_page_bmp(OpenDoc& doc, uint64_t page, uint32_t scale_key,
                             const snapshot::fontset::FontSet& fonts) {
  const bool logging = render_log_enabled();
  const Clock::time_point start = Clock::now();
  if (page >= doc.layout.pages.size()) {
    return std::make_shared<std::vector<uint8_t>>();
  }
  const layout::Page& laid = doc.layout.pages[page];
  const float scale = page_scale(scale_key);
  // Computed on each request, cached or not, since comparing them is how an outdated bitmap is
  // noticed.
  std::vector<uint64_t> sigs =
      snapshot::strip_signatures(laid, doc.layout, fonts, scale, kBandRows);
  const PageCacheKey key{page, scale_key};

  // A different number of bands means the bitmap no longer matches the page's height, so it is
  // rendered in full instead of patched.
  if (auto it = doc.page_cache.find(key);
      it != doc.page_cache.end() && it->second.band_sigs.size() == sigs.size()) {
    CachedPage& cached = it->second;
    std::vector<uint32_t> dirty;
    for (std::size_t k = 0; k < sigs.size(); ++k) {
      if (sigs[k] != cached.band_sigs[k]) {
        dirty.push_back(static_cast<uint32_t>(k));
      }
    }
    if (dirty.empty()) {
      return cached.bitmap;
    }
    const uint32_t width = pixels(doc.layout.page_width, scale);
    const uint32_t height = pixels(doc.layout.page_height, scale);
    std::vector<std::pair<uint32_t, snapshot::Canvas>> bands;
    bands.reserve(dirty.size());
    for (uint32_t k : dirty) {
      const uint32_t y0 = kBandRows * k;
      // The last band may be short: at a height of 1000 pixels, band 15 covers rows 960 to 1000.
      const uint32_t y1 = std::min(y0 + kBandRows, height);
      bands.emplace_back(y0, snapshot::render_page_region(laid, doc.layout, fonts, scale, false,
                                                          doc.glyph_cache, y0, y1));
    }
    // Bitmaps returned earlier share this buffer. While anyone still holds one, the patch goes
    // into a copy, so their bytes do not change under them.
    if (cached.bitmap.use_count() > 1) {
      cached.bitmap = std::make_shared<std::vector<uint8_t>>(*cached.bitmap); // copy on write
    }
    for (const auto& [y0, canvas] : bands) {
      canvas.write_bmp_rows(*cached.bitmap, y0, width, height);
    }
    // Stored only once the rows are written, so the signatures describe what the bitmap holds. The
    // move leaves sigs unspecified, which is why the log line counts cached.band_sigs.
    cached.band_sigs = std::move(sigs);
    if (logging) {
      char line[160];
      std::snprintf(line, sizeof line, "NORVAK_PATCH page=%llu sk=%u dirty=%zu/%zu %.2fms",
                    static_cast<unsigned long long>(page), scale_key, dirty.size(),
                    cached.band_sigs.size(), ms_since(start));
      stderr_line(line);
    }
    return cached.bitmap;
  }

  // The check comes before the insert, so the cache can reach 65 entries before the next full
  // render empties it.
  if (doc.page_cache.size() > kPageCacheLimit) {
    doc.page_cache.clear();
  }
  auto bmp = snapshot::render_page_bmp(doc.layout, fonts, page, scale, false, doc.glyph_cache);
  // A render that fails becomes an empty buffer, so callers get a valid pointer either way.
  auto bitmap =
      std::make_shared<std::vector<uint8_t>>(bmp ? std::move(*bmp) : std::vector<uint8_t>());
  if (logging) {
    char line[160];
    std::snprintf(line, sizeof line, "NORVAK_RENDER page=%llu sk=%u FULL %.2fms bytes=%zu",
                  static_cast<unsigned long long>(page), scale_key, ms_since(start),
                  bitmap->size());
    stderr_line(line);
  }
  // The cache and the caller share one buffer, which the use count in the patch path relies on.
  doc.page_cache.insert_or_assign(key, CachedPage{std::move(sigs), bitmap});
  return bitmap;
}

} // namespace norvak_app
