// The desktop of the real window: GtkFileChooserNative for the file dialogs
// and the GTK clipboard (CLIPBOARD selection) with the targets text/html,
// text/rtf, the UTF-8 text targets and image/png. Both run on the GTK
// thread, as the synchronous commands do; the waits spin the GTK main loop.
#pragma once

#include <gtk/gtk.h>

#include <memory>

#include "app/ipc/desktop.h"

namespace norvak_app {

class GtkFileDialogs final : public FileDialogs {
public:
  // The dialogs stay above `parent` (none: free-standing, as in the tests).
  explicit GtkFileDialogs(GtkWindow* parent = nullptr) : parent_(parent) {}
  std::optional<std::string> choose(const FileDialogRequest& request) override;

private:
  GtkWindow* parent_;
};

class GtkClipboardAccess final : public Clipboard {
public:
  std::optional<std::string> read_text() override;
  std::optional<std::string> read_html() override;
  std::optional<std::vector<uint8_t>> read_png() override;
  std::expected<void, std::string> write_text(std::string_view text) override;
  std::expected<void, std::string>
  write_rich(std::string_view html_document, std::string_view plain, std::string_view rtf) override;
};

} // namespace norvak_app
