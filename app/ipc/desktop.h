// What the command layer asks of the desktop beside the window itself: the
// system's file dialogs and its clipboard. The GTK window of norvak-app
// answers with GtkFileChooserNative and the GTK clipboard (gtk_desktop.h);
// the test host answers from what a test queued and from a clipboard kept in
// memory. Also the pure HTML clipboard payload builder.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace norvak_app {

struct FileFilter {
  std::string name;                    // "UYAP UDF"
  std::vector<std::string> extensions; // without the dot: "udf", "usf"
};

struct FileDialogRequest {
  std::string_view kind; // the asking command ("pick_file", "pick_save_path", ...)
  bool save = false;     // a save dialog, else an open dialog
  std::string title;
  std::vector<FileFilter> filters; // the first is selected
  std::optional<std::string> start_dir;
  std::optional<std::string> suggested_name;
};

class FileDialogs {
public:
  virtual ~FileDialogs() = default;
  // Shows the dialog and waits until it closes: the chosen path, or nothing
  // when the user cancelled.
  virtual std::optional<std::string> choose(const FileDialogRequest& request) = 0;
};

// The clipboard in the formats the program reads and writes. Reads answer
// nothing when the format is absent or cannot be read.
class Clipboard {
public:
  virtual ~Clipboard() = default;
  virtual std::optional<std::string> read_text() = 0;
  virtual std::optional<std::string> read_html() = 0;
  // The image on the clipboard as PNG bytes.
  virtual std::optional<std::vector<uint8_t>> read_png() = 0;
  // Replaces the whole content with the text alone.
  virtual std::expected<void, std::string> write_text(std::string_view text) = 0;
  // Replaces the whole content with the HTML document, the RTF (left out when
  // empty) and the plain text, in one ownership of the clipboard.
  virtual std::expected<void, std::string>
  write_rich(std::string_view html_document, std::string_view plain, std::string_view rtf) = 0;
};

// The "HTML Format" payload of a fragment: a 105-byte header with the byte
// offsets StartHTML, EndHTML, StartFragment and EndFragment, a fixed 403-byte
// document prefix ending in <!--StartFragment-->, the fragment byte for byte,
// and a 36-byte suffix.
std::string html_clipboard_payload(std::string_view fragment);

// The HTML document inside a payload (from StartHTML on): what a desktop
// whose HTML target carries no header (X11, Wayland) gets.
std::string_view html_clipboard_document(std::string_view payload);

} // namespace norvak_app
