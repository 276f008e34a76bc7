// Font set lookups and the byte-fed builders shared by both targets. The
// engine receives its fonts as bytes from the host; the desktop builders
// that read font folders live in fontset_system.cpp.
#include "snapshot/fontset.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "base/unicode.h"

namespace snapshot::fontset {
namespace {

// Inserts and lookups both build their keys here, so "Arial" and "ARIAL" meet in one entry.
// set_default_key stores its key as it comes, so a default set that way must already be
// lower-cased to be found.
FontKey make_key(std::string_view family, bool bold, bool italic) {
  return FontKey{base::unicode::to_lower_str(family), bold, italic};
}

// What a set without its default key answers: a face with no tables, which
// gives no glyphs, zero advances and empty outlines everywhere.
const font::Font& empty_face() {
  // Static storage outlives every set, so the reference select returns for a miss stays valid.
  static const font::Font face;
  return face;
}

// "cambria math" -> "Cambria Math": the first character of each word in
// full upper case, the rest kept.
std::string display_name(std::string_view family) {
  std::string out;
  std::size_t start = 0;
  while (true) {
    const std::size_t space = family.find(' ', start);
    const std::string_view word = family.substr(
        start, space == std::string_view::npos ? std::string_view::npos : space - start);
    if (!word.empty()) {
      std::size_t len = 1;
      // UTF-8 continuation bytes (10xxxxxx) belong to the first character: for "ç" (C3 A7) len
      // becomes 2, and the upper-casing never sees half a character.
      while (len < word.size() && (static_cast<unsigned char>(word[len]) & 0xC0) == 0x80) {
        ++len;
      }
      out += base::unicode::to_upper_str(word.substr(0, len));
      out += word.substr(len);
    }
    if (space == std::string_view::npos) {
      break;
    }
    out += ' ';
    start = space + 1;
  }
  return out;
}

} // namespace

// Styles are only dropped, italic before bold: a bold italic request tries bold, then regular, but
// not regular italic. The reference is borrowed, and replacing that key's face may end its life.
const font::Font& FontSet::select(std::string_view family, bool bold, bool italic) const {
  FontKey key = make_key(family, bold, italic);
  // Noted before the search, so a family that misses counts too: adding it later would change the
  // answer.
  note_asked(key.family);
  if (auto it = fonts_.find(key); it != fonts_.end()) {
    return *it->second;
  }
  key.italic = false;
  if (auto it = fonts_.find(key); it != fonts_.end()) {
    return *it->second;
  }
  key.bold = false;
  if (auto it = fonts_.find(key); it != fonts_.end()) {
    return *it->second;
  }
  if (auto it = fonts_.find(default_); it != fonts_.end()) {
    return *it->second;
  }
  return empty_face();
}

void FontSet::insert(std::string_view family, bool bold, bool italic, font::Font face) {
  fonts_.insert_or_assign(make_key(family, bold, italic),
                          std::make_shared<const font::Font>(std::move(face)));
}

// Compares whole files in key order. The faces need no null check, because insert and add_faces
// store none that are null.
std::shared_ptr<const font::Font> FontSet::face_with_data(std::span<const uint8_t> bytes) const {
  for (const auto& [key, face] : fonts_) {
    if (std::ranges::equal(face->data, bytes)) {
      return face;
    }
  }
  return nullptr;
}

// Exact key only, without the fallbacks of select. A negative answer is noted as well, since a
// later face could reverse it.
bool FontSet::contains(std::string_view family, bool bold, bool italic) const {
  FontKey key = make_key(family, bold, italic);
  note_asked(key.family);
  return fonts_.contains(key);
}

// Style is ignored because fallback crosses styles: a new Arial bold changes an earlier bold
// request that was served by Arial regular.
bool FontSet::may_change(std::string_view family) const {
  const std::string key = make_key(family, false, false).family;
  return !tracking_ || key == default_.family || asked_.contains(key);
}

std::shared_ptr<const font::Font> shared_face(std::span<const uint8_t> bytes,
                                              std::span<const FontFaceEntry> earlier,
                                              const FontSet* set) {
  if (set != nullptr) {
    if (auto face = set->face_with_data(bytes)) {
      return face;
    }
  }
  for (const FontFaceEntry& e : earlier) {
    // Entries that failed to parse stay in the list with a null face, hence the check.
    if (e.face && std::ranges::equal(e.face->data, bytes)) {
      return e.face;
    }
  }
  auto parsed = font::Font::parse({bytes.begin(), bytes.end()});
  return parsed ? std::make_shared<const font::Font>(std::move(*parsed)) : nullptr;
}

namespace {

std::vector<FontFaceEntry> parse_entries(const FontSet* set, std::vector<FontBytesEntry> entries) {
  std::vector<FontFaceEntry> out;
  out.reserve(entries.size());
  for (FontBytesEntry& e : entries) {
    // Passing the list built so far lets equal files in one batch share a face: two families with
    // the same bytes cost one parse.
    auto face = shared_face(e.bytes, out, set);
    out.push_back({std::move(e.family), e.bold, e.italic, std::move(face)});
  }
  return out;
}

} // namespace

FontSet FontSet::from_bytes(std::vector<FontBytesEntry> entries) {
  return from_faces(parse_entries(nullptr, std::move(entries)));
}

void FontSet::add_from_bytes(std::vector<FontBytesEntry> entries) {
  add_faces(parse_entries(this, std::move(entries)));
}

FontSet FontSet::from_faces(std::vector<FontFaceEntry> entries) {
  // Deterministic: Times New Roman regular, else the first face that parsed.
  const auto first = std::ranges::find_if(entries, [](const FontFaceEntry& e) { return e.face != nullptr; });
  std::optional<FontKey> first_key;
  if (first != entries.end()) {
    // The key is copied now because add_faces takes the entries away, leaving nothing for the
    // iterator to point to.
    first_key = make_key(first->family, first->bold, first->italic);
  }
  FontSet set;
  set.add_faces(std::move(entries));
  // With no usable entry the default stays Times New Roman though absent; select then gives the
  // empty face until one is added.
  if (!set.fonts_.contains(times_regular_key()) && first_key) {
    set.default_ = *first_key;
  }
  return set;
}

void FontSet::add_faces(std::vector<FontFaceEntry> entries) {
  for (FontFaceEntry& e : entries) {
    if (e.face) {
      fonts_.insert_or_assign(make_key(e.family, e.bold, e.italic), std::move(e.face));
    }
  }
}

std::vector<std::string> FontSet::families() const {
  std::vector<std::string> names;
  for (const auto& [key, face] : fonts_) {
    names.push_back(display_name(key.family));
  }
  // Capitals can change the key order: "_x" sorts before "ax", but "Ax" before "_x". Sorting also
  // makes the repeats from several styles adjacent, as unique needs.
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

} // namespace snapshot::fontset

namespace snapshot {

std::array<const font::Font*, 16> build_alt_families(const fontset::FontSet& set) {
  constexpr std::array<std::string_view, 4> kFamilies = {"Cambria", "Times New Roman", "Arial",
                                                         "Georgia"};
  // (bold, italic) in the order regular, italic, bold, bold italic.
  constexpr std::array<std::pair<bool, bool>, 4> kStyles = {
      {{false, false}, {false, true}, {true, false}, {true, true}}};
  std::array<const font::Font*, 16> out{};
  std::size_t i = 0;
  for (std::string_view family : kFamilies) {
    for (auto [bold, italic] : kStyles) {
      // The slot is family × 4 + bold × 2 + italic, so Arial bold is 2 × 4 + 2 = 10. The pointers
      // are never null, but they borrow from the set and must not outlive its faces.
      out[i++] = &set.select(family, bold, italic);
    }
  }
  return out;
}

} // namespace snapshot
