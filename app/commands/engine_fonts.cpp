// The font commands: filters over the font registry.
#include "app/commands/engine_fonts.h"

#include <algorithm>

namespace norvak_app {

// Turns the font registry into the lists the page asks for. The commands at the end pass the
// process's registry and a family list to font_meta_of, or the registry alone to font_family_list;
// both work only on the spans they are given. A face is named by its registry position, so a
// filtered answer keeps the numbers of the full registry.
void to_json(ipc::OrderedJson& j, const FontMeta& m) {
  j = ipc::OrderedJson::object();
  j["idx"] = m.idx;
  j["family"] = m.family;
  j["bold"] = m.bold;
  j["italic"] = m.italic;
  if (m.file) {
    j["file"] = *m.file;
  }
}

std::vector<FontMeta> font_meta_of(std::span<const FontEntry> registry,
                                   std::span<const std::string_view> families) {
  std::vector<FontMeta> out;
  for (std::size_t i = 0; i < registry.size(); ++i) {
    const FontEntry& e = registry[i];
    if (std::find(families.begin(), families.end(), e.family) == families.end()) {
      continue;
    }
    FontMeta meta{i, e.family, e.bold, e.italic, std::nullopt};
    // Searches the whole registry before i, so the position found may belong to a family not asked
    // for. With the same path and index at 2, 5 and 9, both 5 and 9 get 2.
    for (std::size_t j = 0; j < i; ++j) {
      if (registry[j].path == e.path && registry[j].index == e.index) {
        meta.file = j;
        break;
      }
    }
    out.push_back(std::move(meta));
  }
  return out;
}

std::vector<std::string> font_family_list(std::span<const FontEntry> registry) {
  std::vector<std::string> names;
  for (const FontEntry& e : registry) {
    if (!e.math && std::find(names.begin(), names.end(), e.family) == names.end()) {
      names.push_back(e.family);
    }
  }
  std::stable_sort(names.begin(), names.end()); // byte order of the UTF-8 text
  return names;
}

std::vector<FontMeta> wasm_font_meta() {
  return font_meta_of(font_registry(), kCoreFamilies);
}

std::vector<FontMeta> wasm_font_meta_warm() {
  return font_meta_of(font_registry(), kWarmFamilies);
}

std::vector<FontMeta> wasm_fonts_for_family(std::string_view family) {
  const std::string_view one[] = {family};
  return font_meta_of(font_registry(), one);
}

std::vector<std::string> wasm_font_list() {
  return font_family_list(font_registry());
}

} // namespace norvak_app
