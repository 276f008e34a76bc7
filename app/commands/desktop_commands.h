// The file dialog and clipboard commands: the start folder rule and the
// remembered folders of the dialogs, the dialogs' titles and filters, and
// the clipboard reads and writes over the window's desktop (desktop.h).
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "app/ipc/desktop.h"
#include "app/services/app_state.h"
#include "app/services/imgopt.h"

namespace norvak_app {

// last_dir.txt and last_image_dir.txt in the data folder (nothing created).
std::filesystem::path last_dir_file();
std::filesystem::path last_image_dir_file();

// The folder a document dialog opens in: the current file's folder, else
// the remembered one, else the user's Documents folder, else the home
// folder; nothing when none of them exists.
std::optional<std::string> dialog_start_dir(const AppState& state);
// Stores the folder of a chosen document path (failures ignored).
void remember_dialog_dir(std::string_view path);

// Each answers the chosen path, or nothing when cancelled or when the window
// has no dialogs.
std::optional<std::string> pick_file(AppState& state, FileDialogs* dialogs, bool word);
std::optional<std::string> pick_save_path(AppState& state, FileDialogs* dialogs,
                                          const std::optional<std::string>& default_name);
std::optional<std::string> pick_pdf_path(AppState& state, FileDialogs* dialogs,
                                         const std::optional<std::string>& default_name);
// The chosen picture prepared for insertion; nothing when cancelled or when
// the file is not a picture.
std::optional<ImageOut> pick_image(AppState& state, FileDialogs* dialogs);

// Reads never fail: an absent format answers as an empty clipboard would.
std::string clip_read_text(Clipboard* clipboard);
std::string clip_read_html(Clipboard* clipboard);
std::optional<ImageOut> clip_read_image(Clipboard* clipboard);
std::expected<std::monostate, std::string> clip_write_text(Clipboard* clipboard,
                                                           std::string_view text);
std::expected<std::monostate, std::string> clip_write_html(Clipboard* clipboard,
                                                           std::string_view html,
                                                           std::string_view plain,
                                                           std::string_view rtf);

// The text of a clipboard that the system does not give this window.
inline constexpr std::string_view kClipboardUnsupported =
    "The selected clipboard is not supported with the current system configuration.";

} // namespace norvak_app
