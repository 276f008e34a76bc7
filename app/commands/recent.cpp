// Recent files and their cached first-page thumbnails.
#include "app/commands/recent.h"

#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <system_error>

#include "agent-core/security.h"
#include "app/services/atomic_write.h"
#include "base/base64.h"
#include "base/numeric.h"
#include "base/utf.h"
#include "platform/data_folder.h"
#include "platform/file_io.h"
#include "platform/file_times.h"
#include "snapshot/prepared.h"
#include "snapshot/render.h"

namespace norvak_app {
namespace {

namespace fs = std::filesystem;

struct PathParts {
  std::string name;
  std::string folder;
};

// The last component and the rest, as the platform's path rules give them:
// trailing separators do not count, a root or a path ending in ".." has no
// last component, and a bare name has an empty folder.
PathParts split_path(std::string_view path) {
  std::string_view t = path;
  while (t.size() > 1 && t.back() == '/') {
    t.remove_suffix(1);
  }
  const std::size_t slash = t.rfind('/');
  const std::string_view last = slash == std::string_view::npos ? t : t.substr(slash + 1);
  std::string_view parent;
  if (slash != std::string_view::npos) {
    parent = t.substr(0, slash);
    while (parent.size() > 1 && parent.back() == '/') {
      parent.remove_suffix(1);
    }
    if (parent.empty()) {
      parent = "/";
    }
  }
  if (t == "/" || t.empty()) {
    return {base::utf8_lossy(path), ""};
  }
  if (last == "..") {
    return {base::utf8_lossy(path), base::utf8_lossy(parent)};
  }
  return {base::utf8_lossy(last), base::utf8_lossy(parent)};
}

struct FileFacts {
  uint64_t size = 0;
  uint64_t modified = 0;
};

std::optional<FileFacts> file_facts(std::string_view path) {
  struct stat st {};
  if (::stat(std::string(path).c_str(), &st) != 0) {
    return std::nullopt;
  }
  return FileFacts{static_cast<uint64_t>(st.st_size),
                   st.st_mtim.tv_sec < 0 ? 0 : static_cast<uint64_t>(st.st_mtim.tv_sec)};
}

void purge_thumbs(const fs::path& folder) {
  const uint64_t now = platform::now_unix();
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const auto written = platform::last_write_unix(it->path());
    if (written && *written + kThumbMaxAgeSeconds < now) {
      std::error_code ignored;
      fs::remove(it->path(), ignored);
    }
  }
}

// The scale that makes the page `width` pixels wide: width / page width,
// held within the bounds, then lowered until the rendered width (the
// rounded-up product) is not above `width`, so a product that lands a hair
// over a whole number does not add a pixel.
float thumb_scale(const layout::LayoutResult& layout, uint32_t width) {
  float s =
      base::clamp(static_cast<float>(width) / layout.page_width, kThumbMinScale, kThumbMaxScale);
  while (s > kThumbMinScale && snapshot::page_columns(layout, s) > width) {
    s = std::nextafter(s, 0.0f);
  }
  return s;
}

} // namespace

void to_json(ipc::OrderedJson& j, const RecentEntry& e) {
  j = ipc::OrderedJson::object();
  j["path"] = e.path;
  j["name"] = e.name;
  j["folder"] = e.folder;
  j["exists"] = e.exists;
  j["modified"] = e.modified;
  j["size"] = e.size;
}

std::vector<RecentEntry> recent_info(std::span<const std::string> paths) {
  std::vector<RecentEntry> out;
  out.reserve(paths.size());
  for (const std::string& path : paths) {
    RecentEntry e;
    e.path = path;
    auto parts = split_path(path);
    e.name = std::move(parts.name);
    e.folder = std::move(parts.folder);
    if (const auto facts = file_facts(path)) {
      e.exists = true;
      e.size = facts->size;
      e.modified = facts->modified;
    }
    out.push_back(std::move(e));
  }
  return out;
}

std::string thumb_file_name(std::string_view path, uint64_t version, uint32_t width) {
  return agent_core::sha256_hex(path) + "_" + std::to_string(version) + "_" +
         std::to_string(width) + ".png";
}

std::optional<std::string> recent_thumb(std::string_view path, uint32_t width_px) {
  const uint32_t width = base::clamp(width_px, kThumbMinWidth, kThumbMaxWidth);
  const auto facts = file_facts(path);
  if (!facts || facts->size > kThumbMaxDocumentBytes) {
    return std::nullopt;
  }
  // Without a data folder named by the environment there is no cache.
  if (platform::user_data_base() == fs::path(".")) {
    return std::nullopt;
  }
  const fs::path folder = platform::data_folder_path() / "thumbs";
  std::error_code ec;
  fs::create_directories(folder, ec);
  const fs::path cached = folder / thumb_file_name(path, facts->modified, width);
  if (auto png = platform::read_whole_file(cached)) {
    return base::base64_encode(*png);
  }
  auto file = platform::read_whole_file(fs::path(std::string(path)));
  if (!file) {
    return std::nullopt;
  }
  const auto prepared = snapshot::prepare_document(
      std::span(reinterpret_cast<const uint8_t*>(file->data()), file->size()));
  if (!prepared || prepared->layout.pages.empty()) {
    return std::nullopt;
  }
  snapshot::GlyphCache glyphs;
  const auto png = snapshot::render_page_png(prepared->layout, prepared->fonts, 0,
                                             thumb_scale(prepared->layout, width), false, glyphs);
  if (!png) {
    return std::nullopt;
  }
  (void)write_atomic(cached.string(), *png);
  purge_thumbs(folder);
  return base::base64_encode(*png);
}

std::vector<uint64_t> changed_indices(std::span<const uint64_t> a, std::span<const uint64_t> b,
                                      uint64_t from, uint64_t to) {
  std::vector<uint64_t> out;
  for (uint64_t i = from; i < to && i < a.size() && i < b.size(); ++i) {
    if (a[i] != b[i]) {
      out.push_back(i);
    }
  }
  return out;
}

} // namespace norvak_app
