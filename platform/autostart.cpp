// The autostart entry in <config home>/autostart.
#include "platform/autostart.h"

#include <cerrno>
#include <system_error>

#include "platform/desktop_entry.h"

namespace platform {

// Works out the entry's path from the config home and the id, and reads, writes or deletes the
// file there. The path is derived anew on every call, so the object holds nothing but the id.
std::optional<std::filesystem::path> Autostart::entry_path() const {
  auto config = user_config_base();
  if (!config) {
    return std::nullopt;
  }
  return *config / "autostart" / (id_ + ".desktop");
}

// `exec` goes in as given, so the caller must have quoted it already; only `name` passes through
// desktop_string.
std::string Autostart::entry_text(std::string_view name, std::string_view exec) {
  std::string text = "[Desktop Entry]\nType=Application\nName=";
  text += desktop_string(name);
  text += "\nExec=";
  text += exec;
  text += "\nTerminal=false\nNoDisplay=true\nX-GNOME-Autostart-enabled=true\n";
  return text;
}

std::optional<std::string> Autostart::current_text() const {
  auto path = entry_path();
  return path ? read_desktop_file(*path) : std::nullopt;
}

std::expected<void, std::string> Autostart::write(std::string_view text) const {
  auto path = entry_path();
  if (!path) {
    return std::unexpected("kullanıcı ayar klasörü yok (XDG_CONFIG_HOME, HOME)");
  }
  return write_desktop_file(*path, text);
}

bool Autostart::remove() const {
  auto path = entry_path();
  if (!path) {
    return true;
  }
  std::error_code ec;
  // A missing file leaves `ec` clear, so it counts as removed.
  std::filesystem::remove(*path, ec);
  return !ec;
}

} // namespace platform
