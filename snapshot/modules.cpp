// Background module ids and the module registry. The registry belongs to the
// thread: the engine is single-threaded, and the desktop program never
// registers anything.
#include "snapshot/modules.h"

#include <array>
#include <utility>

#include "base/unicode.h"
#include "snapshot/modules_builtin.h"

namespace snapshot {
namespace {

// Reduces a path or a bare id to one of the eight fixed ids. Storing and lookup both go through
// that step, so "adalet" and "/resources/modules/adalet/1.png" meet at the same entry.
// register_bg_module only appends to the thread's list, and bg_module_bytes turns to the built-in
// images when that list has no match.
constexpr std::array<std::string_view, 8> kModuleIds = {
    "dis",
    "teftis",
    "adalet",
    "adlitip",
    "yargitay",
    "adalet/solust",
    "adalet/yuzuncuyil",
    "adalet/yuzuncuyil2",
};

struct Entry {
  std::string id;
  std::vector<uint8_t> bytes;
};

std::vector<Entry>& registry() {
#if defined(__wasi__)
  // One thread per engine instance, and no thread-local destructors in WASI.
  static std::vector<Entry> entries;
#else
  thread_local std::vector<Entry> entries;
#endif
  return entries;
}

// Shortens the caller's view in place and leaves it untouched when the suffix is absent.
bool strip_suffix(std::string_view& s, std::string_view suffix) {
  if (s.ends_with(suffix)) {
    s.remove_suffix(suffix.size());
    return true;
  }
  return false;
}

} // namespace

std::optional<std::string> bg_module_id(std::string_view path_or_id) {
  std::string_view s = base::unicode::trim(path_or_id);
  while (s.starts_with('/')) {
    s.remove_prefix(1);
  }
  if (s.starts_with("resources/modules/")) {
    s.remove_prefix(std::string_view("resources/modules/").size());
  }
  // At most one suffix comes off: "adalet/solust/1_small.png" leaves "adalet/solust", so the small
  // and the full picture share an id. The rest must then equal an id exactly, case included.
  if (!strip_suffix(s, "/1.png") && !strip_suffix(s, "/1.jpg")) {
    if (!strip_suffix(s, "/1_small.png")) {
      strip_suffix(s, "/1_small.jpg");
    }
  }
  for (std::string_view id : kModuleIds) {
    if (s == id) {
      return std::string(id);
    }
  }
  return std::nullopt;
}

bool register_bg_module(std::string_view path_or_id, std::vector<uint8_t> bytes) {
  auto id = bg_module_id(path_or_id);
  if (!id) {
    return false;
  }
  auto& entries = registry();
  for (const Entry& e : entries) {
    if (e.id == *id) {
      return false;
    }
  }
  entries.push_back(Entry{std::move(*id), std::move(bytes)});
  return true;
}

std::optional<std::span<const uint8_t>> bg_module_bytes(std::string_view path_or_id) {
  auto id = bg_module_id(path_or_id);
  if (!id) {
    return std::nullopt;
  }
  for (const Entry& e : registry()) {
    if (e.id == *id) {
      // The span points into the entry's own buffer. A later push_back may move the entries, but a
      // moved vector keeps its heap buffer, so earlier spans stay valid.
      return std::span<const uint8_t>(e.bytes);
    }
  }
  return internal::builtin_bg_module(*id);
}

} // namespace snapshot
