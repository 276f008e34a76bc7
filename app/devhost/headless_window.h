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

#include "app/ipc_json.h"
#include "app/window.h"

namespace norvak_devhost {

class HeadlessWindow : public norvak_app::Window {
public:
  using EventSink = std::function<void(std::string_view event, std::string_view payload_json)>;
  explicit HeadlessWindow(EventSink sink) : sink_(std::move(sink)) {}

  void emit(std::string_view event, std::string_view payload_json) override;

  // Queues one answer of `kind` (by convention the command name that asks
  // the desktop: "pick_file", "clip_read_text", ...).
  void queue(std::string kind, norvak_app::ipc::Json answer);
  // The oldest queued answer of `kind`, or nothing when none is queued.
  std::optional<norvak_app::ipc::Json> take(std::string_view kind);

private:
  EventSink sink_;
  std::mutex mutex_;
  std::map<std::string, std::deque<norvak_app::ipc::Json>, std::less<>> queued_;
};

} // namespace norvak_devhost
