// File probes over the platform's file facts.
#include "app/commands/file_probes.h"

#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

#include "base/utf.h"
#include "platform/atomic_replace.h"
#include "platform/file_identity.h"
#include "platform/write_probe.h"

namespace norvak_app {
namespace {

namespace fs = std::filesystem;

// Answers questions about a path from what the file system says at that moment, and keeps the
// window's current file. Identities come in two text forms, one from volume and file numbers and
// one from size and time. find_by_identity reads the form off the text's prefix and computes the
// same form for each candidate, so the writers of both forms and that search must agree on the
// prefix.
fs::path as_path(std::string_view text) {
  return fs::path(std::string(text));
}

std::string hex8(uint32_t v) {
  char buf[9];
  std::snprintf(buf, sizeof buf, "%08x", v);
  return buf;
}

// The extension as the platform's path rules read it: after the last dot of
// the file name, unless that dot starts the name (".udf" has none).
std::string_view extension_of(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || name == "..") {
    return {};
  }
  return name.substr(dot + 1);
}

// udf, usf in any ASCII case.
bool is_candidate_extension(std::string_view ext) {
  const auto lower = [](char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); };
  return ext.size() == 3 && lower(ext[0]) == 'u' &&
         (lower(ext[1]) == 'd' || lower(ext[1]) == 's') && lower(ext[2]) == 'f';
}

constexpr std::string_view kSizeTimePrefix = "sz:";

} // namespace

std::string file_write_probe(std::string_view path) {
  const fs::path p = as_path(path);
  std::error_code ec;
  const fs::path folder = p.parent_path();
  // A bare name such as "a.udf" has an empty parent and skips this test. The error code keeps
  // is_directory from throwing; a folder that cannot be examined counts as absent.
  if (!folder.empty() && !fs::is_directory(folder, ec)) {
    return "nodir";
  }
  const auto read_only = platform::read_only_attribute(p);
  if (!read_only) {
    return "missing";
  }
  if (*read_only) {
    return "readonly";
  }
  // A save replaces the file by a rename in its folder (the folder of the
  // file a link points to): a folder this user may not write refuses it,
  // whatever the file's own permissions say.
  if (!platform::folder_writable(platform::follow_links(p).value_or(p).parent_path())) {
    return "no_permission";
  }
  // Asked last, so "locked" is reported only for a file that is not read-only and whose folder can
  // be written. A failure of another kind gives the same empty answer as a successful open.
  switch (platform::open_existing_for_write(p)) {
  case platform::WriteOpen::held:
    return "locked";
  case platform::WriteOpen::access_denied:
    return "no_permission";
  case platform::WriteOpen::opened:
  case platform::WriteOpen::other_failure:
    return "";
  }
  return "";
}

bool file_exists(std::string_view path) {
  std::error_code ec;
  return fs::is_regular_file(as_path(path), ec);
}

std::optional<std::string> win_file_identity(std::string_view path) {
  const auto id = platform::volume_file_id(as_path(path));
  // A zero volume or index counts as no identity, which makes file_identity fall back to size and
  // time.
  if (!id || id->volume == 0 || id->index == 0) {
    return std::nullopt;
  }
  // hex8 prints 32 bits, so the 64-bit values go out as high half, then low half: index
  // 0x100000002 becomes 0000000100000002.
  return hex8(id->volume) + ":" + hex8(static_cast<uint32_t>(id->index >> 32)) +
         hex8(static_cast<uint32_t>(id->index)) + ":" +
         hex8(static_cast<uint32_t>(id->creation_time >> 32)) +
         hex8(static_cast<uint32_t>(id->creation_time));
}

std::optional<std::string> size_mtime_identity(std::string_view path) {
  const auto facts = platform::size_and_mtime(as_path(path));
  if (!facts) {
    return std::nullopt;
  }
  return std::string(kSizeTimePrefix) + std::to_string(facts->size) + ":" +
         std::to_string(facts->mtime_ns);
}

std::optional<std::string> file_identity(std::string_view path) {
  if (auto id = win_file_identity(path)) {
    return id;
  }
  return size_mtime_identity(path);
}

std::optional<std::string> find_by_identity(std::string_view old_path, std::string_view identity) {
  const bool size_time = identity.size() >= 3 && identity.starts_with(kSizeTimePrefix);
  const auto identity_of = [size_time](std::string_view p) {
    return size_time ? size_mtime_identity(p) : win_file_identity(p);
  };
  // A path without an identity yields an empty optional, which never equals a text, so a vanished
  // file falls through to the folder search.
  if (identity_of(old_path) == identity) {
    return std::string(old_path);
  }
  const fs::path folder = as_path(old_path).parent_path();
  if (folder.empty()) {
    return std::nullopt;
  }
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) {
    return std::nullopt;
  }
  std::vector<std::string> matches;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) {
      break;
    }
    const fs::path& entry = it->path();
    std::error_code type_ec;
    if (!is_candidate_extension(extension_of(entry.filename().native())) ||
        !it->is_regular_file(type_ec)) {
      continue;
    }
    if (identity_of(entry.native()) != identity) {
      continue;
    }
    // A match in the volume form ends the search at once. Size and time can coincide by chance, so
    // those matches are collected until the folder has been read.
    if (!size_time) {
      return base::utf8_lossy(entry.native());
    }
    matches.push_back(base::utf8_lossy(entry.native()));
  }
  // Two files of equal size and time, such as a copy that kept its time, leave the answer empty
  // rather than picking one.
  if (matches.size() == 1) {
    return matches.front();
  }
  return std::nullopt;
}

void set_current_file(AppState& state, std::string path) {
  state.current_file.set(std::move(path));
  state.window_emptied.exchange(false);
}

// The counterpart of set_current_file: the path is cleared first, then the flag raised, while
// opening stores the path and lowers the flag.
void close_document(AppState& state) {
  state.current_file.set(std::nullopt);
  state.window_emptied.exchange(true);
}

} // namespace norvak_app
