// The headless window's event sink and answer queues.
#include "app/devhost/headless_window.h"

namespace norvak_devhost {

// Plays the part of a desktop window from memory: events go to a callback, while dialogs and the
// clipboard work from what a test supplied. A file dialog takes the next answer of its kind, then
// records what was asked together with that answer. Clipboard reads and writes go through one
// snapshot getter and one setter, and a single mutex guards queues, dialog records and clipboard.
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
  // Moved out before pop_front destroys the element. The emptied deque stays in the map, hence the
  // empty check above.
  auto answer = std::move(it->second.front());
  it->second.pop_front();
  return answer;
}

std::optional<std::string> HeadlessWindow::choose(const norvak_app::FileDialogRequest& request) {
  // take locks the mutex itself and std::mutex is not recursive, so the lock for the record comes
  // only further down.
  auto answer = take(request.kind);
  std::optional<std::string> path;
  // An answer that is no string is used up all the same: with null and then "/a.docx" queued, the
  // first dialog is cancelled and the second gets the path.
  if (answer && answer->is_string()) {
    path = answer->get<std::string>();
  }
  norvak_app::ipc::Json filters = norvak_app::ipc::Json::array();
  for (const auto& f : request.filters) {
    filters.push_back({{"name", f.name}, {"extensions", f.extensions}});
  }
  norvak_app::ipc::Json shown = {
      {"kind", std::string(request.kind)},
      {"save", request.save},
      {"title", request.title},
      {"filters", std::move(filters)},
      {"start_dir", request.start_dir ? norvak_app::ipc::Json(*request.start_dir) : nullptr},
      {"suggested_name",
       request.suggested_name ? norvak_app::ipc::Json(*request.suggested_name) : nullptr},
      {"answer", path ? norvak_app::ipc::Json(*path) : nullptr}};
  std::lock_guard lock(mutex_);
  dialogs_.push_back(std::move(shown));
  return path;
}

norvak_app::ipc::Json HeadlessWindow::dialogs_shown() {
  std::lock_guard lock(mutex_);
  return dialogs_;
}

ClipboardContent HeadlessWindow::clipboard_content() {
  std::lock_guard lock(mutex_);
  return clip_;
}

void HeadlessWindow::set_clipboard(ClipboardContent content) {
  std::lock_guard lock(mutex_);
  clip_ = std::move(content);
}

std::optional<std::string> HeadlessWindow::read_text() { return clipboard_content().text; }
std::optional<std::string> HeadlessWindow::read_html() { return clipboard_content().html; }
std::optional<std::vector<uint8_t>> HeadlessWindow::read_png() { return clipboard_content().png; }

std::expected<void, std::string> HeadlessWindow::write_text(std::string_view text) {
  // Starting from an empty content makes a write replace everything, so no older html or picture
  // outlives it.
  ClipboardContent c;
  c.text = std::string(text);
  set_clipboard(std::move(c));
  return {};
}

std::expected<void, std::string> HeadlessWindow::write_rich(std::string_view html_document,
                                                            std::string_view plain,
                                                            std::string_view rtf) {
  ClipboardContent c;
  c.text = std::string(plain);
  c.html = std::string(html_document);
  // An empty rtf stays absent instead of becoming a present but empty format.
  if (!rtf.empty()) {
    c.rtf = std::string(rtf);
  }
  set_clipboard(std::move(c));
  return {};
}

} // namespace norvak_devhost
