// The three passes over the layout that gather fonts and pictures: the
// print-size survey, the font table and the image table with its caches.
#include "udf-pdf/resources.h"

#include <cmath>
#include <functional>

#include "base/numeric.h"
#include "base/unicode.h"
#include "snapshot/barcode.h"
#include "snapshot/image.h"
#include "snapshot/modules.h"
#include "snapshot/render.h"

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

// Writes one decoded picture under the next image name; nothing when the
// numbers ran out.
std::optional<std::string> add_image(ImageTable& table, PdfWriter& writer, ObjectCounter& counter,
                                     const snapshot::DecodedImage& picture,
                                     const std::optional<ImageTarget>& target) {
  const auto id = counter.reserve(2);
  if (!id) {
    return std::nullopt;
  }
  const ImageObjects written =
      write_image_xobject(writer, *id, picture.width, picture.height, picture.rgba, target);
  counter.advance(written.count);
  std::string name = "Im" + std::to_string(table.images.size());
  table.images.emplace_back(name, written.id);
  return name;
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

FontTable::FontTable(const std::vector<layout::Page>& pages,
                     const snapshot::fontset::FontSet& fonts, std::u32string_view text) {
  for (const auto& page : pages) {
    for (const auto& run : page.runs) {
      FontKey key = font_key(run);
      auto it = index_.find(key);
      if (it == index_.end()) {
        const font::Font* face = &fonts.select(key.family, key.bold, key.italic);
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
          entry.family = run.family;
          entry.face = face;
          entries_.push_back(std::move(entry));
        }
        it = index_.emplace(std::move(key), at).first;
      }
      FontEntry& entry = entries_[it->second];
      for (const auto& g : run.glyphs) {
        if (!entry.seen.insert(g.glyph).second) {
          continue;
        }
        entry.glyphs.push_back(g.glyph);
        const std::size_t offset = page.offset_of(g.offset);
        if (offset != layout::kNoOffset && offset < text.size()) {
          entry.to_unicode.emplace_back(g.glyph, text[offset]);
        }
      }
    }
  }
  for (FontEntry& entry : entries_) {
    add_mapped_characters(entry);
  }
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

std::optional<ImageTable> build_image_table(const std::vector<layout::Page>& pages,
                                            const snapshot::fontset::FontSet& fonts,
                                            const PrintSizes* sizes, PdfWriter& writer,
                                            ObjectCounter& counter) {
  ImageTable table;
  std::unordered_map<std::string_view, std::string> by_data;
  std::unordered_map<std::string, std::string> by_module;
  std::unordered_map<std::string, std::string> by_barcode;
  bool out_of_numbers = false;

  // Writes a decoded picture and enters its name under `key` in `cache`;
  // nothing for a picture that did not decode (failures are not
  // remembered) or when the numbers ran out.
  const auto write_cached =
      [&](auto& cache, auto key, const std::optional<snapshot::DecodedImage>& picture,
          const std::optional<ImageTarget>& target) -> std::optional<std::string> {
    if (!picture) {
      return std::nullopt;
    }
    auto name = add_image(table, writer, counter, *picture, target);
    if (!name) {
      out_of_numbers = true;
      return std::nullopt;
    }
    return cache.emplace(std::move(key), std::move(*name)).first->second;
  };

  // Picture data, as page background or picture alike.
  const auto data_image = [&](std::string_view data) -> std::optional<std::string> {
    if (const auto hit = by_data.find(data); hit != by_data.end()) {
      return hit->second;
    }
    std::optional<ImageTarget> target;
    if (sizes != nullptr) {
      if (const auto it = sizes->find(data); it != sizes->end()) {
        target = target_for(it->second.first, it->second.second);
      }
    }
    return write_cached(by_data, data, snapshot::decode_image_base64(data), target);
  };

  const auto module_image = [&](std::string_view source) -> std::optional<std::string> {
    const auto id = snapshot::bg_module_id(source);
    if (!id) {
      return std::nullopt;
    }
    if (const auto hit = by_module.find(*id); hit != by_module.end()) {
      return hit->second;
    }
    const auto bytes = snapshot::bg_module_bytes(*id);
    if (!bytes) {
      return std::nullopt;
    }
    return write_cached(by_module, *id, snapshot::decode_image_bytes(*bytes), std::nullopt);
  };

  const auto barcode_image = [&](const std::string& text) -> std::optional<std::string> {
    if (const auto hit = by_barcode.find(text); hit != by_barcode.end()) {
      return hit->second;
    }
    const auto png = snapshot::barcode_png_base64(text, fonts);
    if (!png) {
      return std::nullopt;
    }
    return write_cached(by_barcode, text, snapshot::decode_image_base64(png->base64), std::nullopt);
  };

  for (const auto& page : pages) {
    PagePlacements placed;
    if (const auto& bg = page.background) {
      const auto* data = std::get_if<layout::BackgroundData>(&bg->source);
      const auto name = data ? data_image(data->data.view())
                             : module_image(std::get<layout::BackgroundName>(bg->source).name);
      if (name) {
        placed.background = PlacedImage{*name, bg->x, bg->y, bg->w, bg->h};
      }
    }
    // The pictures printing would draw on this page, and no others: what
    // lies past the page's budget is refused from its header, never decoded.
    const std::vector<bool> within_budget = snapshot::pictures_within_budget(page);
    for (std::size_t i = 0; i < page.objects.size(); ++i) {
      const auto& item = page.objects[i];
      if (!item.barcode && !within_budget[i]) {
        continue;
      }
      const auto name = item.barcode ? barcode_image(*item.barcode) : data_image(item.image.view());
      if (name) {
        placed.items.push_back(PlacedImage{*name, item.x, item.y, item.w, item.h});
      }
    }
    if (out_of_numbers) {
      return std::nullopt;
    }
    table.pages.push_back(std::move(placed));
  }
  return table;
}

} // namespace udf_pdf::export_
