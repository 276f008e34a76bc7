// write_atomic over platform::replace_file, with the program's error texts.
#include "app/services/atomic_write.h"

#include <filesystem>

#include "base/utf.h"
#include "platform/atomic_replace.h"

namespace norvak_app {
namespace {

std::string temp_prefix(const std::filesystem::path& target) {
  std::string name = base::utf8_lossy(target.filename().string());
  if (name.empty()) {
    name = "kayit";
  }
  return "." + name + ".";
}

} // namespace

std::string temp_pattern_for(std::string_view target) {
  const std::filesystem::path path(target);
  const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
  return (folder / temp_prefix(path)).string() + "XXXXXX" + std::string(kTempSuffix);
}

std::expected<void, std::string> write_atomic(std::string_view target,
                                              std::span<const uint8_t> bytes) {
  // Through a link the file it points to is replaced, so its temporary file
  // carries that file's name and lies in that file's folder.
  const auto path = platform::follow_links(std::filesystem::path(std::string(target)));
  if (!path) {
    return std::unexpected("dosya değiştirilemedi: " + platform::os_error_text(path.error()));
  }
  auto done = platform::replace_file(*path, bytes, temp_prefix(*path), kTempSuffix);
  if (done) {
    return {};
  }
  const platform::ReplaceError& e = done.error();
  const std::string cause = platform::os_error_text(e.os_error);
  switch (e.step) {
  case platform::ReplaceStep::create_temp:
    return std::unexpected("geçici dosya oluşturulamadı (" + e.temp_path + "): " + cause);
  case platform::ReplaceStep::write:
    return std::unexpected("yazma başarısız: " + cause);
  case platform::ReplaceStep::flush:
    return std::unexpected("diske yazma (fsync) başarısız: " + cause);
  case platform::ReplaceStep::replace:
    break;
  }
  return std::unexpected("dosya değiştirilemedi: " + cause);
}

} // namespace norvak_app
