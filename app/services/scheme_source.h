// What the scheme serves in the running program: the embedded engine module,
// the system font registry's files, the built-in background images and the
// page bitmaps of the open native documents.
#pragma once

#include <functional>
#include <span>
#include <vector>

#include "app/services/app_state.h"
#include "app/services/font_registry.h"
#include "app/services/scheme.h"

namespace norvak_app {

class HostSchemeSource : public SchemeSource {
public:
  using Registry = std::function<const std::vector<FontEntry>&()>;
  // `registry` is font_registry in the program; tests give a scan of their own.
  HostSchemeSource(AppState& state, std::span<const uint8_t> module,
                   Registry registry = &font_registry)
      : state_(state), module_(module), registry_(std::move(registry)) {}

  std::span<const uint8_t> engine_module() override { return module_; }
  std::optional<FontEntry> font_entry(uint64_t position) override;
  std::optional<std::vector<uint8_t>> read_font_file(const std::string& path) override;
  std::optional<std::vector<uint8_t>> bg_module(std::string_view id) override;
  // Holds the document table for the render and the copy of the bitmap.
  std::optional<std::vector<uint8_t>> page_bmp(uint64_t doc, uint64_t page,
                                               uint32_t scale_key) override;

private:
  AppState& state_;
  std::span<const uint8_t> module_;
  Registry registry_;
};

} // namespace norvak_app
