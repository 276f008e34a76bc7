// The test host's window: no screen, no desktop. Host events go to whoever
// listens (the server-sent event stream, the script runner's output), and
// what a real window would ask the desktop for (a file dialog's choice, the
// clipboard's content, a window button's result) comes from answers a test
// queued beforehand, first in, first out, per kind.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/ipc/desktop.h"
#include "app/ipc/ipc_json.h"
#include "app/ipc/window.h"

namespace norvak_devhost {

// The clipboard of the test host: the formats a write placed, in memory.
struct ClipboardContent {
  std::optional<std::string> text;
  std::optional<std::string> html;
  std::optional<std::string> rtf;
  std::optional<std::vector<uint8_t>> png;
};

class HeadlessWindow : public norvak_app::Window,
                       private norvak_app::FileDialogs,
                       private norvak_app::Clipboard {
public:
  using EventSink = std::function<void(std::string_view event, std::string_view payload_json)>;
  explicit HeadlessWindow(EventSink sink, std::function<void()> on_show = {},
                          std::function<void(bool)> on_fullscreen = {})
      : sink_(std::move(sink)), on_show_(std::move(on_show)),
        on_fullscreen_(std::move(on_fullscreen)) {}

  void emit(std::string_view event, std::string_view payload_json) override;
  // The reveal of app_ready: recorded for the page's window state.
  void show() override {
    if (on_show_) {
      on_show_();
    }
  }
  // The full screen of set_fullscreen_smooth: recorded likewise, so that
  // the page's window handle reads it back as a real window's would.
  void set_fullscreen(bool on) override {
    if (on_fullscreen_) {
      on_fullscreen_(on);
    }
  }
  norvak_app::FileDialogs* file_dialogs() override { return this; }
  norvak_app::Clipboard* clipboard() override { return this; }

  // Queues one answer of `kind` (by convention the command name that asks
  // the desktop: "pick_file", "clip_read_text", ...).
  void queue(std::string kind, norvak_app::ipc::Json answer);
  // The oldest queued answer of `kind`, or nothing when none is queued.
  std::optional<norvak_app::ipc::Json> take(std::string_view kind);

  // The dialogs shown so far, oldest first, as JSON records (kind, save,
  // title, filters, start_dir, suggested_name, answer).
  norvak_app::ipc::Json dialogs_shown();
  ClipboardContent clipboard_content();
  void set_clipboard(ClipboardContent content);

private:
  // A dialog answers the oldest queued answer of its command's kind: a path
  // text, or null (cancel); none queued counts as cancelled.
  std::optional<std::string> choose(const norvak_app::FileDialogRequest& request) override;
  std::optional<std::string> read_text() override;
  std::optional<std::string> read_html() override;
  std::optional<std::vector<uint8_t>> read_png() override;
  std::expected<void, std::string> write_text(std::string_view text) override;
  std::expected<void, std::string> write_rich(std::string_view html_document,
                                              std::string_view plain,
                                              std::string_view rtf) override;

  EventSink sink_;
  std::function<void()> on_show_;
  std::function<void(bool)> on_fullscreen_;
  std::mutex mutex_;
  std::map<std::string, std::deque<norvak_app::ipc::Json>, std::less<>> queued_;
  norvak_app::ipc::Json dialogs_ = norvak_app::ipc::Json::array();
  ClipboardContent clip_;
};

} // namespace norvak_devhost
