// The shared objects of an exported document: every font key and every
// picture source, gathered over all pages before any page is drawn, each
// written once and named (F0, F1, …; Im0, Im1, …); pages refer to them by
// name only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "layout/result.h"
#include "snapshot/fontset.h"
#include "udf-pdf/font_embed.h"
#include "udf-pdf/image_object.h"
#include "udf-pdf/parallel.h"
#include "udf-pdf/pdf_writer.h"

namespace udf_pdf::export_ {

// Hands out object numbers; refuses to pass the largest one a file allows.
class ObjectCounter {
public:
  explicit ObjectCounter(int64_t next) : next_(next) {}
  // The next number when `room` numbers from it are all valid, else
  // nothing; the counter does not move.
  std::optional<int32_t> reserve(uint32_t room) const;
  void advance(uint32_t count) { next_ += count; }
  int64_t next() const { return next_; }

private:
  int64_t next_;
};

// A run's font: its family lower-cased by the default Unicode mapping.
struct FontKey {
  std::string family;
  bool bold = false;
  bool italic = false;
  bool operator==(const FontKey&) const = default;
};
struct FontKeyHash {
  std::size_t operator()(const FontKey& k) const;
};
FontKey font_key(const layout::GlyphRun& run);

struct FontEntry {
  std::string resource;             // "F" and the entry's index
  std::string family;               // as the first run spelled it
  const font::Font* face = nullptr; // owned by the font set
  std::vector<uint16_t> glyphs;     // in order of first use
  std::vector<font_embed::ToUnicodePair> to_unicode;
  int32_t object = 0; // the Type0 font, once written
};

// Font entries a document may make. Each is a font group of its own, so
// a document of thousands of made-up family names would otherwise embed the
// same face thousands of times; real documents use a handful.
inline constexpr std::size_t kMaxFontEntries = 512;

class FontTable {
public:
  // Every run of every page, in order; `text` is the document text as
  // scalar values (glyph character indices count them). The pages are read
  // on up to `threads` threads; the table is the same for any number.
  FontTable(const std::vector<layout::Page>& pages, const snapshot::fontset::FontSet& fonts,
            std::u32string_view text, uint32_t threads = kEveryCore);
  const std::vector<FontEntry>& entries() const { return entries_; }
  std::vector<FontEntry>& entries() { return entries_; }
  const FontEntry* find(const FontKey& key) const;

private:
  std::vector<FontEntry> entries_;
  std::unordered_map<FontKey, std::size_t, FontKeyHash> index_;
};

// The largest printed width and height of each picture given as data, by
// its base64 text (widths and heights maximised apart).
using PrintSizes = std::unordered_map<std::string_view, std::pair<float, float>>;
PrintSizes survey_print_sizes(const std::vector<layout::Page>& pages);

// The document text as Unicode scalar values, exactly as
// base::decode_utf8_lossy gives them, with ASCII taken without a call per
// character (a long document's text is megabytes).
std::u32string text_scalars(std::string_view text);

// The pixel size of the largest printed size at 150 dots per inch.
ImageTarget target_for(float width_pt, float height_pt);

struct PlacedImage {
  std::string resource;
  float x = 0, y = 0, w = 0, h = 0;
};

struct PagePlacements {
  std::optional<PlacedImage> background;
  std::vector<PlacedImage> items;
};

struct ImageTable {
  std::vector<std::pair<std::string, int32_t>> images; // resource name, object
  std::vector<PagePlacements> pages;
};

// Decodes and writes each picture source once (backgrounds, pictures and
// barcodes alike), numbering the objects from `counter`. Sources that fail
// are left out, and so are a page's pictures past the renderer's budget for
// it (snapshot::pictures_within_budget), so the file shows what printing
// does. `sizes` is the survey when pictures get a target, else
// null. The sources are decoded and compressed on up to `threads` threads;
// the objects come out the same for any number. Nothing when the object
// numbers run out.
std::optional<ImageTable> build_image_table(const std::vector<layout::Page>& pages,
                                            const snapshot::fontset::FontSet& fonts,
                                            const PrintSizes* sizes, PdfWriter& writer,
                                            ObjectCounter& counter, Colours colours = Colours::rgb,
                                            uint32_t threads = kEveryCore);

} // namespace udf_pdf::export_
