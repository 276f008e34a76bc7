// The stand-in of the autostart Run value: an XDG autostart entry,
// <config home>/autostart/<id>.desktop, which the desktop session starts
// at logon. The entry is written whole and compared whole, so a changed or
// removed entry is noticed and can be put back.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

class Autostart {
public:
  // `id` names the entry's file ("norvak-agent" for norvak-agent.desktop).
  explicit Autostart(std::string id) : id_(std::move(id)) {}

  // The entry's file; nothing without a config home.
  std::optional<std::filesystem::path> entry_path() const;

  // The text of an entry that starts `exec` (an Exec value, see
  // desktop_exec_program) under the display name `name`.
  static std::string entry_text(std::string_view name, std::string_view exec);

  // The entry's current text; nothing when it is missing or unreadable.
  std::optional<std::string> current_text() const;

  // Writes the entry whole. Error: the failing step and the system's text.
  std::expected<void, std::string> write(std::string_view text) const;

  // Deletes the entry; a missing entry is no failure. False when it stays.
  bool remove() const;

private:
  std::string id_;
};

} // namespace platform
