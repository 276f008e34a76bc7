// The system fonts as the engine in the page learns them: the faces of the
// core families it needs before the first layout, the common families it
// loads in the background, the faces of one family on demand, and every
// family name for the font list. A face's idx is its registry position, the
// number the scheme serves its bytes under (/font/<idx>).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/ipc/ipc_json.h"
#include "app/services/font_registry.h"

namespace norvak_app {

struct FontMeta {
  uint64_t idx = 0; // position in the registry, not in the answer
  std::string family;
  bool bold = false;
  bool italic = false;
  // The first registry position serving the same face of the same file,
  // when that is not idx: one font file stands in for several families, and
  // the page fetches its bytes once. Written as "file" only then.
  std::optional<uint64_t> file;
  bool operator==(const FontMeta&) const = default;
};
void to_json(ipc::OrderedJson& j, const FontMeta& meta);

// Before the first layout: the default families, the formula face, and the
// families the layout takes a character from when the run's font lacks it
// (layout::kFallbackFamilies: Cambria, then the symbol faces, which alone
// have ₺), so that the page draws the glyphs print and PDF draw.
inline constexpr std::string_view kCoreFamilies[] = {
    "Times New Roman", "Arial", "Cambria Math", "Cambria", "Segoe UI Symbol", "Arial Unicode MS"};
inline constexpr std::string_view kWarmFamilies[] = {
    "Calibri",     "Candara", "Comic Sans MS", "Consolas",       "Corbel",
    "Courier New", "Georgia", "Impact",        "Lucida Console", "Palatino Linotype",
    "Segoe UI",    "Tahoma",  "Trebuchet MS",  "Verdana"};

// Every face whose family is one of `families` (exact names), registry order.
std::vector<FontMeta> font_meta_of(std::span<const FontEntry> registry,
                                   std::span<const std::string_view> families);

// The distinct family names, math faces left out, sorted byte for byte.
std::vector<std::string> font_family_list(std::span<const FontEntry> registry);

// The commands over the process's registry (built on first use).
std::vector<FontMeta> wasm_font_meta();
std::vector<FontMeta> wasm_font_meta_warm();
std::vector<FontMeta> wasm_fonts_for_family(std::string_view family);
std::vector<std::string> wasm_font_list();

} // namespace norvak_app
