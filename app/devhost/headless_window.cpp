// The headless window's event sink and answer queues.
#include "app/devhost/headless_window.h"

namespace norvak_devhost {

void HeadlessWindow::emit(std::string_view event, std::string_view payload_json) {
  if (sink_) {
    sink_(event, payload_json);
  }
}

void HeadlessWindow::queue(std::string kind, norvak_app::ipc::Json answer) {
  std::lock_guard lock(mutex_);
  queued_[std::move(kind)].push_back(std::move(answer));
}

std::optional<norvak_app::ipc::Json> HeadlessWindow::take(std::string_view kind) {
  std::lock_guard lock(mutex_);
  const auto it = queued_.find(kind);
  if (it == queued_.end() || it->second.empty()) {
    return std::nullopt;
  }
  auto answer = std::move(it->second.front());
  it->second.pop_front();
  return answer;
}

} // namespace norvak_devhost
