// The three passes over the layout that gather fonts and pictures: the
// print-size survey, the font table and the image table with its caches.
#include "udf-pdf/resources.h"

#include <cmath>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <unordered_set>

#include "base/numeric.h"
#include "base/unicode.h"
#include "base/utf.h"
#include "snapshot/barcode.h"
#include "snapshot/cache.h"
#include "snapshot/image.h"
#include "snapshot/modules.h"
#include "snapshot/render.h"
#include "udf-pdf/parallel.h"

namespace udf_pdf::export_ {
namespace {

constexpr float kTargetDpi = 150.0f;
constexpr float kPointsPerInch = 72.0f;

void widen(PrintSizes& sizes, std::string_view data, float w, float h) {
  auto [it, added] = sizes.try_emplace(data, 0.0f, 0.0f);
  it->second.first = base::fmax(it->second.first, w);
  it->second.second = base::fmax(it->second.second, h);
}

uint32_t target_side(float printed_pt) {
  const float px = std::ceil(printed_pt / kPointsPerInch * kTargetDpi);
  return base::saturating_cast<uint32_t>(base::fmax(px, 1.0f));
}

// Gives glyphs that never showed a source character (headers, footers and
// page numbers are copies without one, list marks and the verification
// sentence have none) the smallest BMP character the face maps to them, so
// that copying or searching that text in the PDF finds what is printed.
void add_mapped_characters(FontEntry& entry) {
  std::unordered_set<uint16_t> missing(entry.glyphs.begin(), entry.glyphs.end());
  for (const auto& [glyph, c] : entry.to_unicode) {
    missing.erase(glyph);
  }
  missing.erase(0); // .notdef stands for no character
  if (missing.empty()) {
    return;
  }
  std::unordered_map<uint16_t, char32_t> found;
  for (char32_t c = 0x20; c <= 0xFFFF && found.size() < missing.size(); ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) {
      continue;
    }
    const auto g = entry.face->glyph_for_char(c);
    if (g && missing.contains(*g)) {
      found.try_emplace(*g, c);
    }
  }
  if (found.empty()) {
    return;
  }
  std::unordered_map<uint16_t, char32_t> pairs(entry.to_unicode.begin(), entry.to_unicode.end());
  entry.to_unicode.clear();
  for (uint16_t g : entry.glyphs) {
    if (const auto it = pairs.find(g); it != pairs.end()) {
      entry.to_unicode.emplace_back(g, it->second);
    } else if (const auto f = found.find(g); f != found.end()) {
      entry.to_unicode.emplace_back(g, f->second);
    }
  }
}

} // namespace

std::optional<int32_t> ObjectCounter::reserve(uint32_t room) const {
  if (next_ < 1 || room == 0 || next_ + int64_t{room} - 1 > kMaxObjectId) {
    return std::nullopt;
  }
  return static_cast<int32_t>(next_);
}

std::size_t FontKeyHash::operator()(const FontKey& k) const {
  return std::hash<std::string>()(k.family) ^ (k.bold ? 0x9E3779B9u : 0u) ^
         (k.italic ? 0x7F4A7C15u : 0u);
}

FontKey font_key(const layout::GlyphRun& run) {
  return FontKey{base::unicode::to_lower_str(run.family), run.bold, run.italic};
}

namespace {

// One page's part of the font table: its keys in the order of their first
// run, and each glyph's first use under its key on the page, in run order,
// with the character of that use (kNoChar when it has none).
constexpr char32_t kNoChar = 0xFFFFFFFF;
struct PageFonts {
  struct Key {
    FontKey key;
    const std::string* family = nullptr; // as its first run spells it
  };
  struct Use {
    std::size_t key = 0;
    uint16_t glyph = 0;
    char32_t c = kNoChar;
  };
  std::vector<Key> keys;
  std::vector<Use> uses;
};

// A set of glyph ids, one bit each.
class GlyphSet {
public:
  GlyphSet() : bits_(65536 / 64, 0) {}
  // False when the glyph was in the set already.
  bool insert(uint16_t g) {
    uint64_t& word = bits_[g >> 6];
    const uint64_t bit = uint64_t{1} << (g & 63);
    const bool added = (word & bit) == 0;
    word |= bit;
    return added;
  }

private:
  std::vector<uint64_t> bits_;
};

PageFonts page_fonts(const layout::Page& page, std::u32string_view text) {
  PageFonts out;
  std::unordered_map<FontKey, std::size_t, FontKeyHash> index;
  std::vector<GlyphSet> seen;
  for (const auto& run : page.runs) {
    FontKey key = font_key(run);
    auto it = index.find(key);
    if (it == index.end()) {
      out.keys.push_back({key, &run.family});
      seen.emplace_back();
      it = index.emplace(std::move(key), out.keys.size() - 1).first;
    }
    for (const auto& g : run.glyphs) {
      if (!seen[it->second].insert(g.glyph)) {
        continue;
      }
      const std::size_t offset = page.glyph_offset(run, g);
      const char32_t c =
          offset != layout::kNoOffset && offset < text.size() ? text[offset] : kNoChar;
      out.uses.push_back({it->second, g.glyph, c});
    }
  }
  return out;
}

} // namespace

FontTable::FontTable(const std::vector<layout::Page>& pages,
                     const snapshot::fontset::FontSet& fonts, std::u32string_view text,
                     uint32_t threads) {
  // Each page on its own first; then the pages in order, so entries and
  // glyphs come in the order of their first use in the document.
  std::vector<PageFonts> per_page(pages.size());
  for_each_index(pages.size(), threads,
                 [&](std::size_t p) { per_page[p] = page_fonts(pages[p], text); });
  std::vector<GlyphSet> seen;
  std::vector<std::size_t> entry_of;
  for (const PageFonts& page : per_page) {
    entry_of.clear();
    for (const PageFonts::Key& k : page.keys) {
      auto it = index_.find(k.key);
      if (it == index_.end()) {
        const font::Font* face = &fonts.select(k.key.family, k.key.bold, k.key.italic);
        std::size_t at = entries_.size();
        if (entries_.size() >= kMaxFontEntries) {
          // Past the bound a key shares the entry of its face; families and
          // styles beyond it would only repeat the same font program.
          for (std::size_t i = 0; i < entries_.size(); ++i) {
            if (entries_[i].face == face) {
              at = i;
              break;
            }
          }
        }
        if (at == entries_.size()) {
          FontEntry entry;
          entry.resource = "F" + std::to_string(entries_.size());
          entry.family = *k.family;
          entry.face = face;
          entries_.push_back(std::move(entry));
          seen.emplace_back();
        }
        it = index_.emplace(k.key, at).first;
      }
      entry_of.push_back(it->second);
    }
    for (const PageFonts::Use& use : page.uses) {
      const std::size_t e = entry_of[use.key];
      if (!seen[e].insert(use.glyph)) {
        continue;
      }
      FontEntry& entry = entries_[e];
      entry.glyphs.push_back(use.glyph);
      if (use.c != kNoChar) {
        entry.to_unicode.emplace_back(use.glyph, use.c);
      }
    }
  }
  for (FontEntry& entry : entries_) {
    add_mapped_characters(entry);
  }
}

std::u32string text_scalars(std::string_view text) {
  std::u32string out(text.size(), U'\0');
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t n = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (bytes[pos] < 0x80) {
      out[n++] = bytes[pos++];
      continue;
    }
    const base::DecodedChar d = base::decode_utf8_char(text, pos);
    out[n++] = d.value;
    pos += d.length;
  }
  out.resize(n);
  return out;
}

const FontEntry* FontTable::find(const FontKey& key) const {
  const auto it = index_.find(key);
  return it == index_.end() ? nullptr : &entries_[it->second];
}

PrintSizes survey_print_sizes(const std::vector<layout::Page>& pages) {
  PrintSizes sizes;
  for (const auto& page : pages) {
    if (page.background) {
      if (const auto* data = std::get_if<layout::BackgroundData>(&page.background->source)) {
        widen(sizes, data->data.view(), page.background->w, page.background->h);
      }
    }
    for (const auto& item : page.objects) {
      if (!item.barcode) {
        widen(sizes, item.image.view(), item.w, item.h);
      }
    }
  }
  return sizes;
}

ImageTarget target_for(float width_pt, float height_pt) {
  return {target_side(width_pt), target_side(height_pt)};
}

namespace {

// One picture source of the document, in the order of its first use.
struct ImageSource {
  enum class Kind : uint8_t { data, module, barcode } kind = Kind::data;
  const udf_model::SharedText* data = nullptr; // base64 text, for data
  std::span<const uint8_t> bytes;              // the image file, for a module
  std::string barcode;                         // the text, for a barcode
  std::optional<ImageTarget> target;           // data only, with the survey
};

// Pictures being decoded at once hold at most this many pixels between
// them, though one alone may hold more: on any number of threads an export
// needs about the memory of its largest picture, as on one.
constexpr uint64_t kPixelsInFlight = snapshot::kDefaultMaxImagePixels;

class PixelGate {
public:
  void acquire(uint64_t pixels) {
    std::unique_lock lock(mutex_);
    free_.wait(lock, [&] { return used_ == 0 || used_ + pixels <= kPixelsInFlight; });
    used_ += pixels;
  }
  void release(uint64_t pixels) {
    {
      const std::lock_guard lock(mutex_);
      used_ -= pixels;
    }
    free_.notify_all();
  }

private:
  std::mutex mutex_;
  std::condition_variable free_;
  uint64_t used_ = 0;
};

// The pixels a source decodes to, from its header (0 for a barcode, whose
// picture is small, and for what has no readable header and so fails
// without decoding).
uint64_t pixels_of(const ImageSource& source) {
  switch (source.kind) {
  case ImageSource::Kind::data:
    return snapshot::picture_pixels(*source.data).value_or(0);
  case ImageSource::Kind::module:
    if (const auto size = snapshot::image_size(source.bytes)) {
      return uint64_t{size->width} * size->height;
    }
    return 0;
  case ImageSource::Kind::barcode:
    return 0;
  }
  return 0;
}

std::optional<snapshot::DecodedImage> decode_source(const ImageSource& source,
                                                    const snapshot::fontset::FontSet& fonts) {
  switch (source.kind) {
  case ImageSource::Kind::data:
    return snapshot::decode_image_base64(source.data->view());
  case ImageSource::Kind::module:
    return snapshot::decode_image_bytes(source.bytes);
  case ImageSource::Kind::barcode:
    if (const auto png = snapshot::barcode_png_base64(source.barcode, fonts)) {
      return snapshot::decode_image_base64(png->base64);
    }
    return std::nullopt;
  }
  return std::nullopt;
}

// Where each page shows which source.
struct SourceUses {
  std::optional<std::size_t> background;
  std::vector<std::pair<std::size_t, const layout::PlacedObject*>> items;
};

} // namespace

std::optional<ImageTable> build_image_table(const std::vector<layout::Page>& pages,
                                            const snapshot::fontset::FontSet& fonts,
                                            const PrintSizes* sizes, PdfWriter& writer,
                                            ObjectCounter& counter, Colours colours,
                                            uint32_t threads) {
  // First every distinct source, in the order the pages first use it: the
  // data of a picture serves backgrounds and pictures alike, a module is
  // known by its id, a barcode by its text. A module's bytes are looked up
  // here, on the calling thread, whose registry holds what the engine
  // registered.
  std::vector<ImageSource> sources;
  std::unordered_map<std::string_view, std::size_t> by_data;
  std::unordered_map<std::string, std::optional<std::size_t>> by_module;
  std::unordered_map<std::string, std::size_t> by_barcode;
  const auto data_source = [&](const udf_model::SharedText& data) {
    const auto [it, added] = by_data.try_emplace(data.view(), sources.size());
    if (added) {
      ImageSource s;
      s.data = &data;
      if (sizes != nullptr) {
        if (const auto size = sizes->find(data.view()); size != sizes->end()) {
          s.target = target_for(size->second.first, size->second.second);
        }
      }
      sources.push_back(std::move(s));
    }
    return std::optional<std::size_t>(it->second);
  };
  const auto module_source = [&](std::string_view name) -> std::optional<std::size_t> {
    const auto id = snapshot::bg_module_id(name);
    if (!id) {
      return std::nullopt;
    }
    const auto [it, added] = by_module.try_emplace(*id);
    if (added) {
      if (const auto bytes = snapshot::bg_module_bytes(*id)) {
        ImageSource s;
        s.kind = ImageSource::Kind::module;
        s.bytes = *bytes;
        it->second = sources.size();
        sources.push_back(std::move(s));
      }
    }
    return it->second;
  };
  const auto barcode_source = [&](const std::string& text) {
    const auto [it, added] = by_barcode.try_emplace(text, sources.size());
    if (added) {
      ImageSource s;
      s.kind = ImageSource::Kind::barcode;
      s.barcode = text;
      sources.push_back(std::move(s));
    }
    return std::optional<std::size_t>(it->second);
  };

  std::vector<SourceUses> uses(pages.size());
  for (std::size_t p = 0; p < pages.size(); ++p) {
    const layout::Page& page = pages[p];
    if (const auto& bg = page.background) {
      const auto* data = std::get_if<layout::BackgroundData>(&bg->source);
      uses[p].background = data ? data_source(data->data)
                                : module_source(std::get<layout::BackgroundName>(bg->source).name);
    }
    // The pictures printing would draw on this page, and no others: what
    // lies past the page's budget is refused from its header, never decoded.
    const std::vector<bool> within_budget = snapshot::pictures_within_budget(page);
    for (std::size_t i = 0; i < page.objects.size(); ++i) {
      const auto& item = page.objects[i];
      if (!item.barcode && !within_budget[i]) {
        continue;
      }
      const auto source = item.barcode ? barcode_source(*item.barcode) : data_source(item.image);
      if (source) {
        uses[p].items.emplace_back(*source, &item);
      }
    }
  }

  // The costly part, each source on its own: decoding, compressing and
  // perhaps a JPEG. A source that does not decode is left out wherever it
  // is used (it would fail alike each time).
  std::vector<std::optional<ImageStreams>> made(sources.size());
  PixelGate gate;
  for_each_index(sources.size(), threads, [&](std::size_t i) {
    const uint64_t pixels = pixels_of(sources[i]);
    gate.acquire(pixels);
    struct Release {
      PixelGate& gate;
      uint64_t pixels;
      ~Release() { gate.release(pixels); }
    } release{gate, pixels};
    if (const auto picture = decode_source(sources[i], fonts)) {
      made[i] = make_image_streams(picture->width, picture->height, picture->rgba,
                                   sources[i].target, colours);
    }
  });

  // Then the objects in order, named Im0, Im1, … as they are written.
  ImageTable table;
  std::vector<std::optional<std::string>> names(sources.size());
  for (std::size_t i = 0; i < sources.size(); ++i) {
    if (!made[i]) {
      continue;
    }
    const auto id = counter.reserve(2);
    if (!id) {
      return std::nullopt;
    }
    const ImageObjects written = write_image_streams(writer, *id, *made[i]);
    made[i].reset();
    counter.advance(written.count);
    names[i] = "Im" + std::to_string(table.images.size());
    table.images.emplace_back(*names[i], written.id);
  }
  for (std::size_t p = 0; p < pages.size(); ++p) {
    PagePlacements placed;
    if (const auto bg = uses[p].background; bg && names[*bg]) {
      const layout::PageBackground& b = *pages[p].background;
      placed.background = PlacedImage{*names[*bg], b.x, b.y, b.w, b.h};
    }
    for (const auto& [source, item] : uses[p].items) {
      if (names[source]) {
        placed.items.push_back(PlacedImage{*names[source], item->x, item->y, item->w, item->h});
      }
    }
    table.pages.push_back(std::move(placed));
  }
  return table;
}

} // namespace udf_pdf::export_
