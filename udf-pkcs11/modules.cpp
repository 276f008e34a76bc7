// The module registrations of p11-kit (pkcs11.conf(5)), read from its
// folders without loading any module: the list only offers names, and a
// vendor's module runs code as soon as it is loaded.
#include "udf-pkcs11/modules.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <system_error>

namespace udf_pkcs11 {
namespace {

#if !defined(NR_P11KIT_MODULE_DIR) || !defined(NR_P11KIT_PACKAGE_CONFIGS) ||                       \
    !defined(NR_P11KIT_SYSCONFDIR)
#error "p11-kit's folders come from its pkg-config file"
#endif

// Turns registration folders into an ordered list of module paths. The folders are picked from the
// environment and build settings, each registration file is reduced to one path, and the result is
// then framed by the default module in front and unmatched vendor names behind. Folder order is
// the precedence rule, so a name recorded early shuts out the same name later. A folder that
// cannot be opened simply adds nothing.
constexpr std::string_view kConfigSuffix = ".module";

// The result is a view into the caller's text, so that text must outlive it. Counting '\r' as
// blank lets files with CRLF line ends read the same.
std::string_view trimmed(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!s.empty() && blank(s.front())) {
    s.remove_prefix(1);
  }
  while (!s.empty() && blank(s.back())) {
    s.remove_suffix(1);
  }
  return s;
}

// The value of the "module:" line of a registration file, if it has one.
std::optional<std::string> module_line(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    const std::string_view l = trimmed(line);
    if (l.empty() || l.front() == '#') {
      continue;
    }
    const std::size_t colon = l.find(':');
    // Both sides of the first colon are trimmed, so "  module : a.so " gives "a.so"; later colons
    // stay in the value. The key match is case-sensitive.
    if (colon != std::string_view::npos && trimmed(l.substr(0, colon)) == "module") {
      const std::string_view value = trimmed(l.substr(colon + 1));
      // An empty value does not end the search; a later "module:" line can still supply one.
      if (!value.empty()) {
        return std::string(value);
      }
    }
  }
  return std::nullopt;
}

std::string file_name(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

} // namespace

ModuleRegistry system_module_registry() {
  ModuleRegistry r;
  if (::geteuid() != 0) {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    // A relative XDG_CONFIG_HOME is passed over and HOME is tried instead, so at most one user
    // folder is added.
    if (config != nullptr && config[0] == '/') {
      r.config_dirs.emplace_back(std::filesystem::path(config) / "pkcs11/modules");
    } else if (home != nullptr && home[0] == '/') {
      r.config_dirs.emplace_back(std::filesystem::path(home) / ".config/pkcs11/modules");
    }
  }
  r.config_dirs.emplace_back(std::filesystem::path(NR_P11KIT_SYSCONFDIR) / "pkcs11/modules");
  r.config_dirs.emplace_back(NR_P11KIT_PACKAGE_CONFIGS);
  r.module_dir = NR_P11KIT_MODULE_DIR;
  return r;
}

std::vector<std::string> registered_modules(const ModuleRegistry& registry) {
  std::map<std::string, std::string> by_name;
  for (const auto& dir : registry.config_dirs) {
    std::error_code ec;
    // With `ec`, a missing folder gives an end iterator instead of an exception, and the loop body
    // is skipped.
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
      std::string name = entry.path().filename().string();
      if (name.starts_with('.') || !entry.is_regular_file(ec)) {
        continue;
      }
      if (name.ends_with(kConfigSuffix)) {
        name.resize(name.size() - kConfigSuffix.size());
      }
      if (by_name.contains(name)) {
        continue;
      }
      if (auto module = module_line(entry.path())) {
        const std::filesystem::path p(*module);
        by_name.emplace(name, (p.is_absolute() ? p : registry.module_dir / p).string());
      }
    }
  }
  std::vector<std::string> modules;
  for (const auto& [name, path] : by_name) {
    std::error_code ec;
    // Existence is tested only after precedence is settled, so a registration whose file is gone
    // still hides a same-named one in a later folder. Two names for one path keep the first
    // position.
    if (std::filesystem::is_regular_file(path, ec) &&
        std::find(modules.begin(), modules.end(), path) == modules.end()) {
      modules.push_back(path);
    }
  }
  return modules;
}

std::vector<std::string> module_choices(const ModuleRegistry& registry) {
  std::vector<std::string> choices{std::string(kDefaultModule)};
  const std::vector<std::string> registered = registered_modules(registry);
  choices.insert(choices.end(), registered.begin(), registered.end());
  for (std::string_view vendor : kVendorModules) {
    // Comparing file names lets a registered "/usr/lib/opensc-pkcs11.so" suppress the bare
    // "opensc-pkcs11.so".
    const bool named = std::any_of(registered.begin(), registered.end(),
                                   [&](const std::string& m) { return file_name(m) == vendor; });
    if (!named) {
      choices.emplace_back(vendor);
    }
  }
  return choices;
}

} // namespace udf_pkcs11
