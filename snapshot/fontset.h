// The parsed fonts the system lays out and draws with, keyed by lower-cased
// family and style. Every lookup of layout (as its FontResolver), of the page
// renderer and of the formula renderer goes through one set; a missing
// family or style falls back along a fixed chain to the default face.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "font/font.h"
#include "layout/options.h"

namespace snapshot::fontset {

struct FontKey {
  std::string family; // full Unicode lower-casing of the family name
  bool bold = false;
  bool italic = false;
  auto operator<=>(const FontKey&) const = default;
};

// One font file handed over as bytes, under the family and style it serves.
struct FontBytesEntry {
  std::string family;
  bool bold = false;
  bool italic = false;
  std::vector<uint8_t> bytes;
};

// One parsed face under the family and style it serves. Several families
// may share a face: hosts without the Windows fonts serve the same file for
// several of them (DejaVu Sans stands in for five), and each copy of a file
// is a few hundred kilobytes the engine's memory would hold for nothing.
struct FontFaceEntry {
  std::string family;
  bool bold = false;
  bool italic = false;
  std::shared_ptr<const font::Font> face;
};

class FontSet : public layout::FontResolver {
public:
  FontSet() = default;

  // First present of (f, bold, italic), (f, bold, regular), (f, regular),
  // the default key. A set without its default key (only from_bytes with no
  // usable entry makes one) gives an empty face: no glyphs, no metrics.
  const font::Font& select(std::string_view family, bool bold, bool italic) const;
  const font::Font& resolve(std::string_view family, bool bold, bool italic) override {
    return select(family, bold, italic);
  }

  // Native builds only (library snapshot_native). The fixed table of the
  // Windows families, each served by its metric-compatible Linux font found
  // through fontconfig; fails when no Times New Roman face is found.
  static std::expected<FontSet, base::Error> system();
  // Loads face 0 of folder + "/" + file under (family, bold, italic),
  // replacing an earlier face of that key; a missing or broken file is
  // skipped.
  static void add_file(std::string_view folder, FontSet& set, std::string_view family, bool bold,
                       bool italic, std::string_view file);
  // The faces of these families (and Times New Roman and Arial) found in
  // the system and user font folders, scanned recursively; the system set
  // when no Times New Roman regular turns up.
  static std::expected<FontSet, base::Error> for_families(std::span<const std::string> families);

  // Both targets. Entries that do not parse are skipped; a later entry of a
  // key replaces an earlier one. The default is Times New Roman regular when
  // present, else the key of the first entry that parsed.
  static FontSet from_bytes(std::vector<FontBytesEntry> entries);
  // Adds entries and keeps the current default key.
  void add_from_bytes(std::vector<FontBytesEntry> entries);
  // The same for faces parsed already; an entry without a face is skipped.
  static FontSet from_faces(std::vector<FontFaceEntry> entries);
  void add_faces(std::vector<FontFaceEntry> entries);
  // A face of the set whose file is exactly these bytes, to be shared
  // rather than parsed again; null when there is none.
  std::shared_ptr<const font::Font> face_with_data(std::span<const uint8_t> bytes) const;

  // Display names ("Cambria Math"), one per family, sorted by UTF-8 bytes.
  std::vector<std::string> families() const;

  // Inserts a parsed face under (lower-cased family, bold, italic).
  void insert(std::string_view family, bool bold, bool italic, font::Font face);
  bool contains(std::string_view family, bool bold, bool italic) const;
  std::size_t size() const { return fonts_.size(); }
  const FontKey& default_key() const { return default_; }
  void set_default_key(FontKey key) { default_ = std::move(key); }

  // From now on the set keeps the families select and contains are asked
  // for, so that faces added later can be told from those that change
  // nothing laid out or drawn so far. For a set used by one thread only.
  void track_asks() { tracking_ = true; }
  // Whether faces of `family` added now may change what an earlier select
  // or contains gave: it was asked for, or it is the default's (always so
  // without tracking).
  bool may_change(std::string_view family) const;

private:
  void note_asked(const std::string& family) const {
    if (tracking_) {
      asked_.insert(family);
    }
  }

  FontKey default_{"times new roman", false, false};
  std::map<FontKey, std::shared_ptr<const font::Font>> fonts_;
  bool tracking_ = false;
  mutable std::set<std::string, std::less<>> asked_;
};

// The face of one file: shared with a face of `set` or of `earlier` whose
// file is exactly these bytes, else parsed from a copy of them; null when
// they do not parse.
std::shared_ptr<const font::Font> shared_face(std::span<const uint8_t> bytes,
                                              std::span<const FontFaceEntry> earlier,
                                              const FontSet* set);

// The key of the default face every builder aims for.
inline FontKey times_regular_key() {
  return {"times new roman", false, false};
}

} // namespace snapshot::fontset

namespace snapshot {

// Regular, italic, bold and bold italic of Cambria, Times New Roman, Arial
// and Georgia, in that order (16 faces; missing styles fall back as select).
std::array<const font::Font*, 16> build_alt_families(const fontset::FontSet& set);

} // namespace snapshot
