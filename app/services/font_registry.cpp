// Building the font registry from the font folders and the stand-in table.
#include "app/services/font_registry.h"

#include <algorithm>
#include <map>
#include <set>
#include <system_error>
#include <tuple>

#include "base/utf.h"
#include "font/faces.h"
#include "platform/file_io.h"
#include "snapshot/fontset_system.h"

namespace norvak_app {
namespace {

namespace fs = std::filesystem;

// Builds the list that maps a family name with its bold and italic flags to a font file and a face
// index in it. scan_font_folders picks one installed face for each such style.
// add_stand_in_entries then appends Windows family names that point at scanned Linux faces, and
// must run second because it fills only the styles the scan left open. font_registry keeps the
// result for the life of the process.
constexpr std::string_view kExcludedFamilies[] = {
    "Ebrima",
    "MS Gothic",
    "Yu Gothic",
    "MS PGothic",
    "MS UI Gothic",
    "Yu Gothic UI",
    "Microsoft YaHei",
    "Microsoft YaHei UI",
    "Microsoft PhagsPa",
    "Sans Serif Collection",
};

constexpr std::string_view kMathFamily = "Cambria Math";

bool is_font_extension(const fs::path& file) {
  std::string ext = file.extension().string();
  for (char& c : ext) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return ext == ".ttf" || ext == ".ttc" || ext == ".otf";
}

// The font files of one folder, recursively, sorted; files already taken
// from an earlier folder (or reached twice through links) are left out.
std::vector<fs::path> font_files(const fs::path& folder, std::set<fs::path>& seen) {
  std::vector<fs::path> files;
  std::error_code ec;
  fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
  // A folder that cannot be opened sets ec and gives no files. An error during the walk ends it,
  // but the files found so far are kept.
  for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    // Kept apart from ec, so that one bad entry, such as a dangling link, is skipped without
    // ending the walk.
    std::error_code fec;
    if (!it->is_regular_file(fec) || !is_font_extension(it->path())) {
      continue;
    }
    const fs::path canonical = fs::weakly_canonical(it->path(), fec);
    // The resolved path serves only to spot duplicates; the list gets the path as it was found. If
    // resolving fails, that found path is the key instead.
    if (seen.insert(fec ? it->path() : canonical).second) {
      files.push_back(it->path());
    }
  }
  // Directory order is unspecified. Sorting makes the choice between two faces of the same style
  // come out the same on every run.
  std::sort(files.begin(), files.end());
  return files;
}

using Key = std::tuple<std::string, bool, bool>;

} // namespace

// The comparison is exact, including case.
bool is_excluded_family(std::string_view family) {
  return std::find(std::begin(kExcludedFamilies), std::end(kExcludedFamilies), family) !=
         std::end(kExcludedFamilies);
}

const std::vector<FontStandIn>& font_stand_ins() {
  static const std::vector<FontStandIn> table = [] {
    std::vector<FontStandIn> rows;
    for (const auto& row : snapshot::fontset::system_font_table()) {
      rows.push_back({std::string(row.windows_family), std::string(row.linux_family)});
    }
    // The native set's table holds the layout's fallback families for
    // symbols too (Segoe UI Symbol, Arial Unicode MS); the math face is apart.
    rows.push_back({std::string(kMathFamily), std::string(snapshot::fontset::kMathStandIn)});
    return rows;
  }();
  return table;
}

std::vector<FontEntry> scan_font_folders(std::span<const fs::path> folders) {
  std::vector<FontEntry> entries;
  // Holds an index and not a pointer, since entries may reallocate as it grows.
  struct Taken {
    std::size_t position;
    bool plain;
  };
  std::map<Key, Taken> taken;
  std::set<fs::path> seen;
  for (const fs::path& folder : folders) {
    for (const fs::path& file : font_files(folder, seen)) {
      auto bytes = platform::read_whole_file(file);
      if (!bytes) {
        continue;
      }
      const std::span<const uint8_t> data(reinterpret_cast<const uint8_t*>(bytes->data()),
                                          bytes->size());
      const uint32_t faces = font::face_count(data);
      for (uint32_t face = 0; face < faces; ++face) {
        // Checked before the style is claimed, so a face lacking a required character cannot keep
        // out a later one that has them all.
        if (!font::face_covers(data, face, kRequiredChars)) {
          continue;
        }
        auto info = font::face_info(data, face);
        if (!info || is_excluded_family(info->family)) {
          continue;
        }
        FontEntry entry{info->family, base::utf8_lossy(file.string()), face, info->bold,
                        info->italic, info->family == kMathFamily};
        const bool plain = font::is_plain_style(info->subfamily);
        Key key{info->family, info->bold, info->italic};
        auto it = taken.find(key);
        if (it == taken.end()) {
          // The size before the push_back is the index the new entry is about to get.
          taken.emplace(std::move(key), Taken{entries.size(), plain});
          entries.push_back(std::move(entry));
        } else if (plain && !it->second.plain) {
          // A plain face takes over the slot of one that is not, even when that one came from an
          // earlier folder. If a non-plain face sits at position 5, the first plain face of the
          // same key overwrites position 5, and later ones are dropped. Otherwise the first face
          // found stays.
          entries[it->second.position] = std::move(entry);
          it->second.plain = true;
        }
      }
    }
  }
  return entries;
}

void add_stand_in_entries(std::vector<FontEntry>& entries) {
  std::set<Key> taken;
  for (const FontEntry& e : entries) {
    taken.emplace(e.family, e.bold, e.italic);
  }
  constexpr std::array<std::pair<bool, bool>, 4> kStyles = {
      {{false, false}, {true, false}, {false, true}, {true, true}}};
  const std::size_t scanned = entries.size();
  for (const FontStandIn& row : font_stand_ins()) {
    for (std::size_t s = 0; s < 4; ++s) {
      const auto [bold, italic] = kStyles[s];
      // This also holds when an earlier row has already filled the style, so the order of the
      // table decides between rows for the same family.
      if (taken.contains(Key{row.windows_family, bold, italic})) {
        continue; // the real font is installed
      }
      // The style must match exactly: a Linux family without an italic face gives no italic entry
      // for the Windows name.
      for (std::size_t i = 0; i < scanned; ++i) {
        const FontEntry& face = entries[i];
        if (face.family == row.linux_family && face.bold == bold && face.italic == italic) {
          // The new entry is complete before the vector grows, but growing may leave face
          // dangling. After this line only row is read, and the break ends the search.
          entries.push_back(FontEntry{row.windows_family, face.path, face.index, bold, italic,
                                      row.windows_family == kMathFamily});
          taken.emplace(row.windows_family, bold, italic);
          break;
        }
      }
    }
  }
}

// The order of the folders matters: between equally plain faces of one style, the earlier folder
// wins.
std::vector<FontEntry> scan_system_fonts() {
  std::vector<fs::path> folders;
  for (const std::string& folder : snapshot::fontset::font_folders()) {
    folders.emplace_back(folder);
  }
  std::vector<FontEntry> entries = scan_font_folders(folders);
  add_stand_in_entries(entries);
  return entries;
}

// The first call reads every font file found, while concurrent callers wait for it. Fonts
// installed later do not appear until the program restarts.
const std::vector<FontEntry>& font_registry() {
  static const std::vector<FontEntry> registry = scan_system_fonts();
  return registry;
}

} // namespace norvak_app
