// The program's ties to the desktop and to its own diagnostics, as bodies
// for the command dispatcher: the About dialog's facts (app_info), whether
// this program opens .udf files (udf_default_handler, through xdg-mime) and
// making it do so (open_default_apps_settings), opening a web address in
// the browser (open_external, through xdg-open), the front end's trace
// lines (js_log), and how many windows of the program run
// (norvak_instance_count, over /proc). The engine stamp of wasm_stamp is
// compute_wasm_stamp() of app/engine_module.h.
//
// The file association is three files in the XDG data home, written by
// open_default_apps_settings: the MIME type application/x-udf (glob *.udf,
// a kind of zip), this program's desktop entry naming it, and the user's
// choice of that entry in mimeapps.list (xdg-mime default). The agent's
// own entries (autostart, notification identity) are the agent's.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace norvak_app {

inline constexpr std::string_view kUdfMimeType = "application/x-udf";
// The desktop entry of norvak-app: what the user's file-type choice names
// (the ProgId "norvak.udf" of Windows).
inline constexpr std::string_view kDesktopEntryId = "com.norvak.editor.desktop";
// The MIME package: <data home>/mime/packages/com.norvak.editor.xml.
inline constexpr std::string_view kMimePackageFile = "com.norvak.editor.xml";

inline constexpr std::string_view kExternalRefused = "yalnız http/https URL açılır";

// What the About dialog shows; every value a text.
struct AppInfo {
  std::string version;     // "1.0.0-rc.36"
  std::string build;       // "x86_64 · release"
  std::string webview2;    // the web engine (WebKitGTK) version, or empty
  std::string exe_dir;     // the running executable's folder, or empty
  std::string data_dir;    // the data folder's path (not created)
  std::string udf_handler; // "yes", "no" or "none"
};

// The record as JSON, keys in the order above.
std::string app_info_text(const AppInfo& info);

// Never rejects.
std::expected<AppInfo, std::string> app_info();

// The architecture and build profile: "x86_64 · release" (a build without
// NDEBUG says "debug").
std::string build_description();

// The installed WebKitGTK's version ("2.50.6"), read from the library
// itself, or empty when it is not installed. Read once, then kept.
std::string web_engine_version();

// "yes" when the user's default for application/x-udf (xdg-mime query
// default) is this program's entry (ASCII letters compared without regard
// to case), "no" when it is another entry, "none" when there is none or it
// cannot be asked. Never rejects.
std::expected<std::string, std::string> udf_default_handler();

// The answer for an output of xdg-mime query default: its first non-blank
// line, trimmed.
std::string default_handler_answer(std::string_view xdg_mime_output);

// Linux has no settings page for the default program of one file type, so
// this command does what the user goes there for: it makes the running
// executable the .udf handler (make_default_udf_handler).
std::expected<void, std::string> open_default_apps_settings();

// Registers the MIME type, writes the desktop entry that starts `program`
// with the files to open, updates the user's MIME database and makes the
// entry the default for application/x-udf, then asks xdg-mime whether it
// now is. Errors: the operating system's text when a tool cannot be
// started, else a Turkish text (also when another default still wins).
std::expected<void, std::string> make_default_udf_handler(const std::filesystem::path& program);

// The files it writes.
std::string udf_mime_package_text();
std::string app_desktop_entry_text(std::string_view exec);

// Opens an address beginning with "https://" or "http://" (the scheme in
// lower case, byte for byte) in the browser; otherwise rejects with
// kExternalRefused. The operating system's text when xdg-open cannot be
// started.
std::expected<void, std::string> open_external(std::string_view url);

// With NORVAK_TRACE exactly "1": "[js] " + msg on stderr. With
// NORVAK_TRACE_FILE set, valid UTF-8 and not blank: "[<pid>] " + msg
// appended to the file it names (failures ignored). Registered secrets are
// masked in both. Never rejects.
std::expected<void, std::string> js_log(std::string_view msg);

// The running processes of this program's executable, this one included
// (at least 1). Never rejects.
std::expected<uint32_t, std::string> norvak_instance_count();

// The running processes whose executable is `image` and whose file name
// begins with "norvak-app" (ASCII letters in any case).
uint32_t count_instances_of(const std::filesystem::path& image);

} // namespace norvak_app
