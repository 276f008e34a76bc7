// The autostart entry, the notification identity and the icon file.
#include "agent/registration.h"

#include <algorithm>
#include <system_error>

#include "agent-core/log.h"
#include "agent-core/security.h"
#include "base/utf.h"
#include "platform/atomic_replace.h"
#include "platform/autostart.h"
#include "platform/desktop_entry.h"
#include "platform/file_io.h"
#include "platform/process.h"

namespace norvak_agent {
namespace {

// Keeps the agent's per-user desktop files: the autostart entry, the notification entry and the
// icon. ensure_autostart and register_app_user_model_id both take the program from own_exec, so
// both entries name the running executable. The second also calls ensure_toast_icon and puts the
// resulting path into its entry. The autostart entry and the icon are compared with the wanted
// content and written only when they differ, while the notification entry is written on each call.
// unregister removes the two entries and leaves the icon.
platform::Autostart autostart() {
  return platform::Autostart(std::string(kAutostartId));
}

// The running executable as an Exec value, always quoted, as the Windows
// Run value holds the quoted path.
std::optional<std::string> own_exec() {
  const auto exe = platform::executable_path();
  // Nothing when the path is unknown or cannot be put as an Exec value; callers then stop rather
  // than write an entry without a program.
  return exe ? platform::desktop_exec_program(*exe, true) : std::nullopt;
}

} // namespace

std::optional<std::filesystem::path> autostart_entry_path() {
  return autostart().entry_path();
}

std::optional<std::filesystem::path> notification_entry_path() {
  auto apps = platform::user_applications_folder();
  if (!apps) {
    return std::nullopt;
  }
  return *apps / (std::string(kAppUserModelId) + ".desktop");
}

// `exec` goes in as it stands and must already be quoted and escaped, as own_exec delivers it; the
// name and icon path are escaped here.
std::string notification_entry_text(std::string_view exec,
                                    const std::optional<std::filesystem::path>& icon) {
  std::string text = "[Desktop Entry]\nType=Application\nName=";
  text += platform::desktop_string(kDisplayName);
  text += "\nExec=";
  text += exec;
  // Desktop entries are UTF-8 text, so a path with other bytes would spoil the whole file; the
  // entry then simply has no icon.
  if (icon && base::is_valid_utf8(icon->native())) {
    text += "\nIcon=" + platform::desktop_string(icon->native());
  }
  // Hidden from menus; GNOME lists it among the programs that notify.
  text += "\nTerminal=false\nNoDisplay=true\nX-GNOME-UsesNotifications=true\n";
  return text;
}

void ensure_autostart() {
  const std::optional<std::string> exec = own_exec();
  if (!exec) {
    return;
  }
  const platform::Autostart entry = autostart();
  const std::string wanted = platform::Autostart::entry_text(kAutostartName, *exec);
  // The whole text is compared, so a moved executable or an edit by hand leads to a rewrite, while
  // an unchanged entry costs no write and no log line per cycle.
  if (entry.current_text() == wanted) {
    return;
  }
  if (auto written = entry.write(wanted)) {
    agent_core::log("autostart yazildi: " + *exec);
  } else {
    agent_core::log("autostart YAZILAMADI: " + written.error());
  }
}

void register_app_user_model_id() {
  const std::optional<std::string> exec = own_exec();
  const auto path = notification_entry_path();
  // Returning here also means that no icon file is made for an entry that cannot be written.
  if (!exec || !path) {
    return;
  }
  (void)platform::write_desktop_file(*path, notification_entry_text(*exec, ensure_toast_icon()));
}

std::optional<std::filesystem::path> ensure_toast_icon() {
  const std::filesystem::path path = agent_core::data_dir() / kToastIconFile;
  const std::span<const uint8_t> icon = toast_icon_png();
  // A file that cannot be read, such as one not there yet, is treated like a differing one and
  // written below.
  if (auto current = platform::read_whole_file(path);
      current &&
      std::ranges::equal(
          std::span(reinterpret_cast<const uint8_t*>(current->data()), current->size()), icon)) {
    return path;
  }
  if (!platform::replace_file(path, icon, ".toast_icon.", ".tmp")) {
    return std::nullopt;
  }
  return path;
}

void unregister() {
  (void)autostart().remove();
  // Runs whatever became of the autostart entry, and the error code keeps a failed removal from
  // throwing.
  if (auto path = notification_entry_path()) {
    std::error_code ec;
    std::filesystem::remove(*path, ec);
  }
}

} // namespace norvak_agent
