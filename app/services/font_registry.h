// The system font registry: every usable face of the machine's font folders
// (fontconfig's list, scanned recursively), then the Windows families that
// documents name, each under its Windows name and served by its Linux
// stand-in. An entry's position is its index for the font commands and the
// scheme route /font/<index>; the list is built once per process and never
// changes, so positions stay stable for the process's life.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace norvak_app {

struct FontEntry {
  std::string family; // as the face's name table gives it, case kept
  std::string path;   // the font file (invalid UTF-8 replaced)
  uint64_t index = 0; // face number in the file (0 unless a collection)
  bool bold = false;
  bool italic = false;
  bool math = false; // only for "Cambria Math"
  bool operator==(const FontEntry&) const = default;
};

// The 11 characters a face must map to be usable: A a ğ Ğ ş Ş ı İ ç ö ü.
inline constexpr std::array<char32_t, 11> kRequiredChars = {
    U'A',      U'a',      U'\u011F', U'\u011E', U'\u015F', U'\u015E',
    U'\u0131', U'\u0130', U'\u00E7', U'\u00F6', U'\u00FC'};

// Families never entered (compared exactly).
bool is_excluded_family(std::string_view family);

// A Windows family the registry offers under its own name, served by the
// faces of a Linux family in every style that family has: the renderer of
// print and PDF looks the stand-ins up so (a bold ₺ is DejaVu Sans Bold
// there), and the page must draw what they draw.
struct FontStandIn {
  std::string windows_family;
  std::string linux_family;
};
// The table of the native font set (the fallback families "Segoe UI
// Symbol" and "Arial Unicode MS" among its rows), then "Cambria Math".
const std::vector<FontStandIn>& font_stand_ins();

// The faces of the folders, in folder order, each folder's font files
// (".ttf", ".ttc", ".otf" in any ASCII case) recursively sorted by path, a
// file reached twice taken once; within a file by face number. A face must
// cover kRequiredChars, give face information and not be of an excluded
// family; one entry per (family, bold, italic): the first face wins, except
// that a face whose style name is a plain one (Regular, Book, Bold, Italic,
// Oblique, ...) takes the place of an earlier one whose is not (on Linux a
// family's ExtraLight or Condensed face would otherwise sort first).
std::vector<FontEntry> scan_font_folders(std::span<const std::filesystem::path> folders);

// scan_font_folders over fontconfig's font folders, then the stand-ins: for
// each style whose key is not taken, the entry of the Linux family's face in
// that style under the Windows name.
std::vector<FontEntry> scan_system_fonts();

// Appends the stand-in entries to a scan.
void add_stand_in_entries(std::vector<FontEntry>& entries);

// FONT_REGISTRY: built by the first caller on any thread (others wait),
// then read without locking.
const std::vector<FontEntry>& font_registry();

} // namespace norvak_app
