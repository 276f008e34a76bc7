// Background modules: the eight background images of judicial institutions
// that documents name by a path ("resources/modules/adalet/1.png") instead of
// carrying the image. The desktop build has them built in; the engine gets
// them from the host through a per-thread registry.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace snapshot {

// The module id ("adalet/solust", ...) a background path or id names, or
// nothing when it names none of the eight.
std::optional<std::string> bg_module_id(std::string_view path_or_id);

// Stores the image file under the module id of `path_or_id`. False (and the
// bytes dropped) when the text names no module or the id is already
// registered: the first registration wins.
bool register_bg_module(std::string_view path_or_id, std::vector<uint8_t> bytes);

// The module's image file: the registered bytes, else the built-in ones
// (desktop build), else nothing. The span stays valid for the life of the
// calling thread (registered entries are never removed).
std::optional<std::span<const uint8_t>> bg_module_bytes(std::string_view path_or_id);

} // namespace snapshot
