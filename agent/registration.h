// The agent's place in the desktop: its XDG autostart entry (the Run value
// of Windows), kept naming the running executable, and its notification
// identity (Windows' AppUserModelId registration): a hidden desktop entry
// under the app id, with the product's name and the icon file
// toast_icon.png in the data folder. Everything is per user, in the XDG
// config and data homes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace norvak_agent {

// <config home>/autostart/norvak-agent.desktop
inline constexpr std::string_view kAutostartId = "norvak-agent";
inline constexpr std::string_view kAutostartName = "Norvak Agent";

// The app id under which the toasts show; its desktop entry is
// <data home>/applications/Marwel.NorvakEditor.desktop, named by each
// toast's "desktop-entry" hint.
inline constexpr std::string_view kAppUserModelId = "Marwel.NorvakEditor";
inline constexpr std::string_view kDisplayName = "Norvak Duruva";
inline constexpr std::string_view kToastIconFile = "toast_icon.png";

// The built-in icon: a 512 × 512 8-bit RGB PNG.
std::span<const uint8_t> toast_icon_png();

// Makes the autostart entry start the running executable, rewriting it
// only when its text differs ("autostart yazildi: {}" or "autostart
// YAZILAMADI: {}"). Without a usable executable path nothing is done.
void ensure_autostart();

// Writes the notification identity's desktop entry (name, the running
// executable, and the icon when ensure_toast_icon gives one). Failures are
// ignored; nothing is logged.
void register_app_user_model_id();

// The icon file's path once it holds the built-in bytes (rewritten when it
// differs), or nothing when it cannot be written.
std::optional<std::filesystem::path> ensure_toast_icon();

// Removes the autostart entry and the notification identity; files in the
// data folder stay. Failures are ignored.
void unregister();

// Where the entries live; nothing without a config (data) home.
std::optional<std::filesystem::path> autostart_entry_path();
std::optional<std::filesystem::path> notification_entry_path();

// The notification entry's text for an Exec value and an optional icon.
std::string notification_entry_text(std::string_view exec,
                                    const std::optional<std::filesystem::path>& icon);

} // namespace norvak_agent
