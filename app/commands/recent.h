// The welcome screen's recent documents: what each path is (name, folder,
// date, size) and a thumbnail of its first page, drawn once and kept in the
// cache folder "thumbs" of the data folder under the path's hash, the
// document's last-write time and the width, shared by every window.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/ipc/ipc_json.h"

namespace norvak_app {

struct RecentEntry {
  std::string path;   // as given
  std::string name;   // last component (the whole path when there is none)
  std::string folder; // the path without it ("" when there is none)
  bool exists = false;
  uint64_t modified = 0; // last write, Unix seconds (0 when missing or before 1970)
  uint64_t size = 0;
  bool operator==(const RecentEntry&) const = default;
};
void to_json(ipc::OrderedJson& j, const RecentEntry& entry);

inline constexpr uint32_t kThumbMinWidth = 60;
inline constexpr uint32_t kThumbMaxWidth = 400;
inline constexpr uint64_t kThumbMaxDocumentBytes = 12582912;
inline constexpr float kThumbMinScale = 0.05f;
inline constexpr float kThumbMaxScale = 2.0f;
inline constexpr uint64_t kThumbMaxAgeSeconds = 2592000;

std::vector<RecentEntry> recent_info(std::span<const std::string> paths);

// The cache file's name: sha256(path)_version_width.png.
std::string thumb_file_name(std::string_view path, uint64_t version, uint32_t width);

// The first page as a PNG, standard base64, exactly the clamped width wide
// (unless the scale bounds hold it narrower); nothing on any failure.
std::optional<std::string> recent_thumb(std::string_view path, uint32_t width_px);

// The ascending positions in [from, to) at which the lists differ; both are
// at least `to` long.
std::vector<uint64_t> changed_indices(std::span<const uint64_t> a, std::span<const uint64_t> b,
                                      uint64_t from, uint64_t to);

} // namespace norvak_app
