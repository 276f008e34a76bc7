// The scheme's source in the running program: font files through the
// registry, background images from the renderer's built-in modules, and page
// bitmaps of the open native documents under the document table's lock.
#include "app/services/scheme_source.h"

#include "platform/file_io.h"
#include "snapshot/modules.h"

namespace norvak_app {

std::optional<FontEntry> HostSchemeSource::font_entry(uint64_t position) {
  const std::vector<FontEntry>& registry = registry_();
  if (position >= registry.size()) {
    return std::nullopt;
  }
  return registry[position];
}

std::optional<std::vector<uint8_t>> HostSchemeSource::read_font_file(const std::string& path) {
  auto bytes = platform::read_whole_file(path);
  if (!bytes) {
    return std::nullopt;
  }
  return std::vector<uint8_t>(bytes->begin(), bytes->end());
}

std::optional<std::vector<uint8_t>> HostSchemeSource::bg_module(std::string_view id) {
  auto bytes = snapshot::bg_module_bytes(id);
  if (!bytes) {
    return std::nullopt;
  }
  return std::vector<uint8_t>(bytes->begin(), bytes->end());
}

std::optional<std::vector<uint8_t>> HostSchemeSource::page_bmp(uint64_t doc, uint64_t page,
                                                               uint32_t scale_key) {
  auto table = state_.docs.lock();
  if (!table) {
    return std::nullopt;
  }
  OpenDoc* open = table->find(doc);
  if (open == nullptr) {
    return std::nullopt;
  }
  SharedBitmap bitmap = render_page_bmp(*open, page, scale_key, state_.fonts);
  return std::vector<uint8_t>(*bitmap); // copied while the table is held
}

} // namespace norvak_app
