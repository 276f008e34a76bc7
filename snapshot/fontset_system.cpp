// The desktop font builders. The Windows font files the system table names
// are not on Linux: each Windows family is served by a metric-compatible
// Debian font found through fontconfig and registered under the Windows name,
// so layouts keep the widths the documents were written with.
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/unicode.h"
#include "font/faces.h"
#include "layout/items.h"
#include "snapshot/fontset.h"
#include "snapshot/fontset_system.h"

namespace snapshot::fontset {
namespace {

namespace fs = std::filesystem;

struct FcConfigDeleter {
  void operator()(FcConfig* c) const { FcConfigDestroy(c); }
};
struct FcPatternDeleter {
  void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
struct FcStrListDeleter {
  void operator()(FcStrList* l) const { FcStrListDone(l); }
};
using PatternPtr = std::unique_ptr<FcPattern, FcPatternDeleter>;

// Whole files in one read each: fonts are megabytes, and a byte-wise
// stream iterator made reading them most of a PDF export's time.
std::optional<std::vector<uint8_t>> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) {
    return std::nullopt;
  }
  const std::streamoff size = in.tellg();
  if (size < 0) {
    return std::nullopt;
  }
  std::vector<uint8_t> bytes(static_cast<std::size_t>(size));
  in.seekg(0);
  if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) {
    return std::nullopt;
  }
  return bytes;
}

bool family_matches(FcPattern* match, std::string_view wanted) {
  const std::string lower = base::unicode::to_lower_str(wanted);
  FcChar8* name = nullptr;
  for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &name) == FcResultMatch; ++i) {
    if (base::unicode::to_lower_str(reinterpret_cast<const char*>(name)) == lower) {
      return true;
    }
  }
  return false;
}

} // namespace

const std::vector<SystemFontRow>& system_font_table() {
  // The Windows table (regular, bold, italic, bold italic; "" where Windows
  // ships no such file) and the Linux family that stands in for it.
  static const std::vector<SystemFontRow> rows = {
      {"Times New Roman",
       "Liberation Serif",
       {"times.ttf", "timesbd.ttf", "timesi.ttf", "timesbi.ttf"}},
      {"Arial", "Liberation Sans", {"arial.ttf", "arialbd.ttf", "ariali.ttf", "arialbi.ttf"}},
      {"Calibri", "Carlito", {"calibri.ttf", "calibrib.ttf", "calibrii.ttf", "calibriz.ttf"}},
      // Word's newer default has no free metric twin: the stand-in of the
      // default it replaced keeps its widths near and its bold and italic.
      {"Aptos",
       "Carlito",
       {"aptos.ttf", "aptos-bold.ttf", "aptos-italic.ttf", "aptos-bold-italic.ttf"}},
      {"Tahoma", "DejaVu Sans", {"tahoma.ttf", "tahomabd.ttf", "", ""}},
      {"Verdana", "DejaVu Sans", {"verdana.ttf", "verdanab.ttf", "verdanai.ttf", "verdanaz.ttf"}},
      {"Courier New", "Liberation Mono", {"cour.ttf", "courbd.ttf", "couri.ttf", "courbi.ttf"}},
      {"Georgia", "DejaVu Serif", {"georgia.ttf", "georgiab.ttf", "georgiai.ttf", "georgiaz.ttf"}},
      {"Cambria", "Caladea", {"cambria.ttc", "cambriab.ttf", "cambriai.ttf", "cambriaz.ttf"}},
      {"Trebuchet MS", "DejaVu Sans", {"trebuc.ttf", "trebucbd.ttf", "", ""}},
      {"Consolas", "DejaVu Sans Mono", {"consola.ttf", "consolab.ttf", "", ""}},
      // The layout's fallback families for characters a run's font lacks
      // (₺, arrows, box drawing): DejaVu Sans has them.
      {"Segoe UI Symbol", "DejaVu Sans", {"seguisym.ttf", "", "", ""}},
      {"Arial Unicode MS", "DejaVu Sans", {"ARIALUNI.TTF", "", "", ""}},
  };
  return rows;
}

std::string_view linux_stand_in(std::string_view windows_family_lower) {
  if (windows_family_lower == "cambria math") {
    return kMathStandIn;
  }
  for (const SystemFontRow& row : system_font_table()) {
    if (base::unicode::to_lower_str(row.windows_family) == windows_family_lower) {
      return row.linux_family;
    }
  }
  return {};
}

std::optional<FontFile> find_font_file(std::string_view family, bool bold, bool italic) {
  std::unique_ptr<FcConfig, FcConfigDeleter> config(FcInitLoadConfigAndFonts());
  if (!config) {
    return std::nullopt;
  }
  PatternPtr pattern(FcPatternCreate());
  const std::string fam(family);
  FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(fam.c_str()));
  FcPatternAddInteger(pattern.get(), FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern.get(), FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddInteger(pattern.get(), FC_WIDTH, FC_WIDTH_NORMAL);
  FcPatternAddBool(pattern.get(), FC_SCALABLE, FcTrue);
  FcConfigSubstitute(config.get(), pattern.get(), FcMatchPattern);
  FcDefaultSubstitute(pattern.get());
  FcResult result = FcResultNoMatch;
  PatternPtr match(FcFontMatch(config.get(), pattern.get(), &result));
  if (!match || result != FcResultMatch) {
    return std::nullopt;
  }
  // fontconfig always answers with something; only the asked family, weight
  // and slant count, so a style the family lacks falls back in select().
  if (!family_matches(match.get(), family)) {
    return std::nullopt;
  }
  int weight = 0, slant = 0;
  if (FcPatternGetInteger(match.get(), FC_WEIGHT, 0, &weight) != FcResultMatch ||
      FcPatternGetInteger(match.get(), FC_SLANT, 0, &slant) != FcResultMatch) {
    return std::nullopt;
  }
  if ((weight >= FC_WEIGHT_BOLD) != bold || (slant != FC_SLANT_ROMAN) != italic) {
    return std::nullopt;
  }
  // A style fontconfig would only fake (emboldened or slanted at drawing
  // time) is not in the file: we draw the outlines as they are.
  FcBool embolden = FcFalse;
  FcMatrix* matrix = nullptr;
  if ((FcPatternGetBool(match.get(), FC_EMBOLDEN, 0, &embolden) == FcResultMatch && embolden) ||
      FcPatternGetMatrix(match.get(), FC_MATRIX, 0, &matrix) == FcResultMatch) {
    return std::nullopt;
  }
  FcChar8* file = nullptr;
  if (FcPatternGetString(match.get(), FC_FILE, 0, &file) != FcResultMatch) {
    return std::nullopt;
  }
  int index = 0;
  FcPatternGetInteger(match.get(), FC_INDEX, 0, &index);
  return FontFile{reinterpret_cast<const char*>(file), static_cast<uint32_t>(std::max(index, 0))};
}

std::vector<std::string> font_folders() {
  std::vector<std::string> out;
  std::unique_ptr<FcConfig, FcConfigDeleter> config(FcInitLoadConfig());
  if (config) {
    std::unique_ptr<FcStrList, FcStrListDeleter> dirs(FcConfigGetFontDirs(config.get()));
    FcChar8* dir = nullptr;
    while (dirs && (dir = FcStrListNext(dirs.get())) != nullptr) {
      out.emplace_back(reinterpret_cast<const char*>(dir));
    }
  }
  if (out.empty()) {
    out = {"/usr/share/fonts", "/usr/local/share/fonts"};
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
      out.push_back(std::string(home) + "/.local/share/fonts");
      out.push_back(std::string(home) + "/.fonts");
    }
  }
  return out;
}

void FontSet::add_file(std::string_view folder, FontSet& set, std::string_view family, bool bold,
                       bool italic, std::string_view file) {
  std::string path(folder);
  path += '/';
  path += file;
  auto face = font::Font::from_file(path);
  if (face) {
    set.insert(family, bold, italic, std::move(*face));
  }
}

std::expected<FontSet, base::Error> FontSet::system() {
  FontSet set;
  for (const SystemFontRow& row : system_font_table()) {
    constexpr std::array<std::pair<bool, bool>, 4> kStyles = {
        {{false, false}, {true, false}, {false, true}, {true, true}}};
    for (std::size_t s = 0; s < 4; ++s) {
      if (row.files[s].empty()) {
        continue; // Windows ships no such style
      }
      auto [bold, italic] = kStyles[s];
      auto found = find_font_file(row.linux_family, bold, italic);
      if (!found) {
        continue;
      }
      if (found->index == 0) {
        const fs::path p(found->path);
        add_file(p.parent_path().string(), set, row.windows_family, bold, italic,
                 p.filename().string());
      } else if (auto bytes = read_file(found->path)) {
        if (auto face = font::Font::parse_index(std::move(*bytes), found->index)) {
          set.insert(row.windows_family, bold, italic, std::move(*face));
        }
      }
    }
  }
  add_math_face(set);
  if (!set.contains("times new roman", false, false)) {
    return std::unexpected(base::Error{"Times New Roman (times.ttf) yüklenemedi"});
  }
  set.set_default_key(times_regular_key());
  return set;
}

void add_math_face(FontSet& set) {
  auto found = find_font_file(kMathStandIn, false, false);
  if (!found) {
    return;
  }
  auto bytes = read_file(found->path);
  if (!bytes) {
    return;
  }
  const uint32_t count = std::max<uint32_t>(font::face_count(*bytes), 1);
  for (uint32_t i = 0; i < count; ++i) {
    auto face = font::Font::parse_index(*bytes, i);
    if (face && face->math_constants()) {
      set.insert("Cambria Math", false, false, std::move(*face));
      return;
    }
  }
}

FontSet scan_folders(std::span<const std::string> families, std::span<const std::string> folders) {
  std::set<std::string> wanted;
  for (const std::string& f : families) {
    wanted.insert(base::unicode::to_lower_str(f));
  }
  wanted.insert("times new roman");
  wanted.insert("arial");
  // The families the layout falls back on for characters a font lacks.
  for (std::string_view fallback : layout::kFallbackFamilies) {
    wanted.insert(base::unicode::to_lower_str(fallback));
  }

  // Font files of the folders, recursively, each once, in folder order and
  // then sorted by path (directory listings come in no defined order).
  std::vector<fs::path> files;
  std::set<fs::path> seen;
  for (const std::string& folder : folders) {
    std::error_code ec;
    std::vector<fs::path> here;
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
      std::error_code fec;
      if (!it->is_regular_file(fec)) {
        continue;
      }
      std::string ext = it->path().extension().string();
      for (char& c : ext) {
        c = static_cast<char>((c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c);
      }
      if (ext != ".ttf" && ext != ".ttc" && ext != ".otf") {
        continue;
      }
      const fs::path canon = fs::weakly_canonical(it->path(), fec);
      if (seen.insert(fec ? it->path() : canon).second) {
        here.push_back(it->path());
      }
    }
    std::sort(here.begin(), here.end());
    files.insert(files.end(), here.begin(), here.end());
  }

  // Each file is read once. The faces that may serve a wanted family, by
  // its own name or as a Linux stand-in, are listed in file and face order,
  // and only their files' bytes are kept.
  std::set<std::string> stand_ins;
  for (const std::string& w : wanted) {
    if (const std::string_view s = linux_stand_in(w); !s.empty()) {
      stand_ins.insert(base::unicode::to_lower_str(s));
    }
  }
  struct Candidate {
    std::size_t file = 0;
    uint32_t index = 0;
    std::string family; // lower-cased
    font::FaceInfo info;
  };
  std::vector<std::vector<uint8_t>> contents(files.size());
  std::vector<Candidate> candidates;
  for (std::size_t f = 0; f < files.size(); ++f) {
    auto bytes = read_file(files[f]);
    if (!bytes) {
      continue;
    }
    bool keep = false;
    const uint32_t count = font::face_count(*bytes);
    for (uint32_t i = 0; i < count; ++i) {
      auto info = font::face_info(*bytes, i);
      if (!info) {
        continue;
      }
      std::string family = base::unicode::to_lower_str(info->family);
      if (wanted.contains(family) || stand_ins.contains(family)) {
        candidates.push_back({f, i, std::move(family), std::move(*info)});
        keep = true;
      }
    }
    if (keep) {
      contents[f] = std::move(*bytes);
    }
  }

  FontSet set;
  std::set<FontKey> plain_keys;
  // Pass 0 takes faces that carry a wanted family's own name; pass 1 fills
  // the keys still missing from the Linux stand-ins of those families.
  for (int pass = 0; pass < 2; ++pass) {
    for (const Candidate& c : candidates) {
      std::vector<std::string> keys;
      if (pass == 0) {
        if (wanted.contains(c.family)) {
          keys.push_back(c.family);
        }
      } else {
        for (const std::string& w : wanted) {
          if (base::unicode::to_lower_str(linux_stand_in(w)) == c.family) {
            keys.push_back(w);
          }
        }
      }
      const bool plain = font::is_plain_style(c.info.subfamily);
      for (const std::string& key : keys) {
        // The first plain face found for a key wins; a face of another
        // weight (DejaVu Sans ExtraLight sorts before DejaVu Sans) only
        // holds the key until a plain one turns up.
        const FontKey k{key, c.info.bold, c.info.italic};
        if (set.contains(key, c.info.bold, c.info.italic) && (!plain || plain_keys.contains(k))) {
          continue;
        }
        std::optional<std::vector<uint8_t>> face_bytes;
        if (c.index == 0) {
          face_bytes = contents[c.file];
        } else {
          face_bytes = font::extract_face(contents[c.file], c.index);
        }
        if (!face_bytes) {
          continue;
        }
        if (auto face = font::Font::parse(std::move(*face_bytes))) {
          set.insert(key, c.info.bold, c.info.italic, std::move(*face));
          if (plain) {
            plain_keys.insert(k);
          }
        }
      }
    }
  }
  return set;
}

std::expected<FontSet, base::Error> FontSet::for_families(std::span<const std::string> families) {
  const std::vector<std::string> folders = font_folders();
  FontSet set = scan_folders(families, folders);
  if (set.contains("times new roman", false, false)) {
    set.set_default_key(times_regular_key());
    return set;
  }
  return system();
}

} // namespace snapshot::fontset
