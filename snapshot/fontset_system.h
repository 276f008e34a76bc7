// Pieces of the desktop font builders, open to tests: the Windows family
// table with its Linux stand-ins, fontconfig lookups and the folder scan.
// Native only (library snapshot_native).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "snapshot/fontset.h"

namespace snapshot::fontset {

// The face that serves "Cambria Math": a TrueType font with a MATH table.
inline constexpr std::string_view kMathStandIn = "DejaVu Math TeX Gyre";

struct SystemFontRow {
  std::string_view windows_family;
  std::string_view linux_family;
  // Windows file names: regular, bold, italic, bold italic ("" none).
  std::array<std::string_view, 4> files;
};
const std::vector<SystemFontRow>& system_font_table();

// The Linux family standing in for a lower-cased Windows family, or empty.
std::string_view linux_stand_in(std::string_view windows_family_lower);

struct FontFile {
  std::string path;
  uint32_t index = 0;
};
// The file of exactly this family and style known to fontconfig, or nothing
// (fontconfig's substitutes of other families are refused).
std::optional<FontFile> find_font_file(std::string_view family, bool bold, bool italic);

// fontconfig's font folders (falling back on the usual Linux ones).
std::vector<std::string> font_folders();

// Inserts the first face of the math stand-in that has a MATH table under
// "cambria math" regular.
void add_math_face(FontSet& set);

// The for_families scan over the given folders, without the fallback to
// the system set.
FontSet scan_folders(std::span<const std::string> families, std::span<const std::string> folders);

} // namespace snapshot::fontset
