// The window queue, the spawner and the second launch's hand-over.
#include "app/commands/window_processes.h"

#include <unistd.h>

#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "app/commands/startup_commands.h"
#include "app/ipc/ipc_json.h"
#include "app/services/command_line.h"
#include "app/services/named_events.h"
#include "app/services/threads.h"
#include "app/services/trace.h"
#include "base/unicode.h"
#include "base/utf.h"
#include "platform/data_folder.h"
#include "platform/process.h"
#include "platform/window_raise.h"

namespace norvak_app {
namespace {

using Clock = std::chrono::steady_clock;

// Guards g_queue. window_spawner also holds it while deciding to stop, which ties the queue's
// emptiness to g_spawner_running.
std::mutex g_queue_mutex;
std::deque<std::string> g_queue;
std::atomic<bool> g_spawner_running{false};
// Numbers the batches of this process; together with the process id it keeps one batch's event
// names apart from the next one's.
std::atomic<uint32_t> g_reveal_batch{0};

std::mutex g_program_mutex;
std::filesystem::path g_window_program;

std::string json_text(std::string_view text) {
  // File names may hold bytes that are not UTF-8. The replace handler substitutes them, where the
  // default handler would throw out of the spawner.
  return ipc::Json(std::string(text)).dump(-1, ' ', false, ipc::Json::error_handler_t::replace);
}

std::optional<std::string> take_request() {
  std::lock_guard lock(g_queue_mutex);
  if (g_queue.empty()) {
    return std::nullopt;
  }
  std::string r = std::move(g_queue.front());
  g_queue.pop_front();
  return r;
}

void append_request(std::string request) {
  std::lock_guard lock(g_queue_mutex);
  g_queue.push_back(std::move(request));
}

// One started child of a batch. `ready` means settled, not successful: a child that exited early
// has both flags set, so success is `ready && !exited`.
struct PendingChild {
  std::optional<platform::NamedEvent> ready_event;
  platform::ChildProcess process;
  std::string request;
  bool ready = false;
  bool exited = false;
};

// Polls the children not yet ready; true when one changed.
bool poll_children(std::vector<PendingChild>& children, bool& any_pending) {
  bool changed = false;
  any_pending = false;
  for (PendingChild& c : children) {
    if (c.ready) {
      continue;
    }
    // The event is tested before the exit, so a child that signalled and then ended still counts
    // as ready.
    if (c.ready_event && c.ready_event->is_signalled()) {
      c.ready = true;
      changed = true;
    } else if (c.process.has_exited()) {
      c.ready = true;
      c.exited = true;
      changed = true;
    } else {
      any_pending = true;
    }
  }
  return changed;
}

// One batch: start, hand-shake, settle, reveal, focus.
void run_batch(std::optional<uint64_t> gap_ms, AppHandle* app,
               std::map<std::string, uint8_t>& retries) {
  const uint32_t batch = g_reveal_batch.fetch_add(1);
  const std::string reveal_name = reveal_event_name(::getpid(), batch);
  // The event exists before any child starts, so a child can find it by name. If it cannot be
  // created, children get no gate and reveal themselves as soon as they are ready.
  std::optional<platform::NamedEvent> reveal = create_named_event(reveal_name);
  std::vector<PendingChild> children;
  uint32_t k = 0;
  auto last_activity = Clock::now();

  while (true) {
    if (auto request = take_request()) {
      // Counts attempts, failed starts included, so a ready event's name is not reused within the
      // batch. It also picks the slot.
      ++k;
      const std::string ready_name = ready_event_name(reveal_name, k);
      std::optional<platform::NamedEvent> ready = create_named_event(ready_name);
      auto child = spawn_child(*request, reveal ? std::optional(reveal_name) : std::nullopt,
                               ready ? std::optional(ready_name) : std::nullopt, slot_for_spawn(k));
      // A process that cannot be started is reported at once and not retried; the retries below
      // are for children that started but never became ready.
      if (!child) {
        const std::string name = request_name(*request);
        trace("yeni pencere açılamadı: " + name + ": " + child.error());
        if (app != nullptr) {
          app->emit_all("nr-spawn-failed", json_text(name + ": " + child.error()));
        }
        continue;
      }
      if (gap_ms) {
        std::this_thread::sleep_for(std::chrono::milliseconds(*gap_ms));
      }
      // The child keeps its request text so that it can be queued again if it fails.
      children.push_back(PendingChild{std::move(ready), std::move(*child), std::move(*request)});
      last_activity = Clock::now();
      continue;
    }
    bool pending = false;
    if (poll_children(children, pending)) {
      last_activity = Clock::now();
    }
    const auto idle = Clock::now() - last_activity;
    // Two quiet periods end the batch. With all children settled it closes after 400 ms, which
    // lets requests arriving close together share one reveal. With some still pending it waits 14
    // s, counted from the last start or change, so each new child or ready signal extends it.
    if ((pending && idle >= kBatchPending) || (!pending && idle >= kBatchIdle)) {
      break;
    }
    std::this_thread::sleep_for(kSpawnerPoll);
  }

  std::vector<std::string> failed;
  for (PendingChild& c : children) {
    if (c.ready && !c.exited) {
      continue;
    }
    const std::string name = request_name(c.request);
    if (c.exited) {
      trace("çocuk hazır olmadı: " + name + " — süreç çıktı");
    } else {
      // A child that is alive but silent is ended before its request is queued again, otherwise
      // the same document could appear in two windows.
      c.process.kill_and_wait();
      c.exited = true;
      trace("çocuk hazır olmadı: " + name + " — süreç ayakta ama pencere açılmadı; kapatıldı");
    }
    // A new entry starts at 0, so with kSpawnRetries at 2 a request is started three times at most
    // before it lands in `failed`. The count is kept by request text, so equal requests share it.
    uint8_t& count = retries[c.request];
    if (count >= kSpawnRetries) {
      failed.push_back(name);
    } else {
      ++count;
      trace("yeniden deneniyor (" + std::to_string(count) + "/" + std::to_string(kSpawnRetries) +
            "): " + name);
      // The request goes into the next batch: window_spawner finds the queue filled and calls
      // run_batch again.
      append_request(c.request);
    }
  }
  if (!failed.empty() && app != nullptr) {
    std::string text;
    for (const std::string& f : failed) {
      text += text.empty() ? "" : ", ";
      text += f;
    }
    app->emit_all("nr-spawn-failed", json_text(text + " açılamadı"));
  }
  if (reveal) {
    // Releases the ready children together. It comes after the failures are dealt with, so nothing
    // in this batch is still starting up.
    reveal->set();
  }
  // Gives the children time to show their windows before the focus is settled; asking earlier
  // could reach a window not yet on screen.
  std::this_thread::sleep_for(kRevealSettle);
  // The exchange uses the flag up, so the main window is refocused for one batch only.
  if (refocus_main().exchange(false)) {
    if (app != nullptr) {
      app->run_on_main([app] {
        if (Window* main = app->main_window()) {
          main->focus();
        }
      });
    }
  } else {
    for (PendingChild& c : children) {
      // Only the first successful child is raised; raising more would make the windows compete for
      // the front.
      if (c.ready && !c.exited) {
        platform::ask_to_raise(c.process.pid());
        break;
      }
    }
  }
}

} // namespace

std::optional<uint64_t> spawn_gap_ms() {
  const auto value = env_text("NORVAK_SPAWN_GAP_MS");
  return value ? parse_u64(*value) : std::nullopt;
}

void open_new_window(std::string request, AppHandle* app) {
  // Read on each call, but only the call that starts a spawner passes it on; a running spawner
  // keeps the gap it began with.
  const auto gap = spawn_gap_ms();
  // Queueing comes before the flag test. A spawner about to stop either sees this request under
  // the queue lock or has already cleared the flag, and then this call starts a new one.
  append_request(std::move(request));
  if (g_spawner_running.exchange(true)) {
    return; // the running spawner takes it
  }
  if (!start_detached("pencere başlatıcı", [gap, app] { window_spawner(gap, app); })) {
    // The request stays queued for the next spawner; the page is told.
    g_spawner_running.store(false);
    trace("yeni pencere açılamadı: başlatıcı iş parçacığı oluşturulamadı");
  }
}

void window_spawner(std::optional<uint64_t> gap_ms, AppHandle* app) {
  // Clears the running flag however the thread ends, so a later request
  // starts a new spawner rather than waiting for a dead one.
  struct ClearOnUnwind {
    bool armed = true;
    ~ClearOnUnwind() {
      if (armed) {
        g_spawner_running.store(false);
      }
    }
  } guard;
  const auto started = Clock::now();
  // Children wait until this process's own window is revealed, or for 20 s at most, so that a
  // window which never shows does not block the queue for good.
  while (!window_revealed().load() && Clock::now() - started < kOwnRevealWait) {
    std::this_thread::sleep_for(kSpawnerPoll);
  }
  // Lives as long as the spawner, so the retry counts carry over from batch to batch.
  std::map<std::string, uint8_t> retries;
  while (true) {
    run_batch(gap_ms, app, retries);
    // The empty test and the clearing of the flag happen under one lock; a request slipping in
    // between them would be left with no spawner to take it.
    std::lock_guard lock(g_queue_mutex);
    if (g_queue.empty()) {
      g_spawner_running.store(false);
      // The flag is already cleared. Clearing it again on the way out could wipe the mark of a new
      // spawner started in the meantime.
      guard.armed = false;
      return;
    }
  }
}

std::filesystem::path slot_data_folder(uint32_t slot) {
  return platform::data_folder_path() / ("EBWebView-" + std::to_string(slot));
}

platform::Environment child_environment(platform::Environment base, std::string_view request,
                                        const std::optional<std::string>& reveal_name,
                                        const std::optional<std::string>& ready_name,
                                        std::optional<uint32_t> slot) {
  // A blank request is marked explicitly, because an empty NORVAK_OPEN by itself reads as unset in
  // startup_file.
  if (base::unicode::trim(request).empty()) {
    base.set("NORVAK_BLANK_CHILD", "1");
  } else {
    base.unset("NORVAK_BLANK_CHILD");
  }
  base.set("NORVAK_OPEN", request);
  // Makes queue_cmdline_files return at once in the child.
  base.set("NORVAK_CHILD", "1");
  // These belong to the parent's own document; inherited, they would apply its tab, page, zoom or
  // edit script to the child's.
  for (const char* name : {"NORVAK_TAB", "NORVAK_EDIT", "NORVAK_PAGE", "NORVAK_ZOOM"}) {
    base.unset(name);
  }
  if (reveal_name) {
    base.set("NORVAK_REVEAL_GATE", *reveal_name);
  } else {
    base.unset("NORVAK_REVEAL_GATE");
  }
  if (ready_name) {
    base.set("NORVAK_READY_SIGNAL", *ready_name);
  } else {
    base.unset("NORVAK_READY_SIGNAL");
  }
  if (slot) {
    base.set("WEBVIEW2_USER_DATA_FOLDER", slot_data_folder(*slot).string());
    base.set("NORVAK_SLOT", std::to_string(*slot));
  } else {
    // The parent may itself be a child with a slot, so the inherited values have to go.
    base.unset("WEBVIEW2_USER_DATA_FOLDER");
    base.unset("NORVAK_SLOT");
  }
  return base;
}

void set_window_program(std::filesystem::path program) {
  std::lock_guard lock(g_program_mutex);
  g_window_program = std::move(program);
}

std::expected<platform::ChildProcess, std::string>
spawn_child(std::string_view request, const std::optional<std::string>& reveal_name,
            const std::optional<std::string>& ready_name, std::optional<uint32_t> slot) {
  std::filesystem::path program;
  {
    std::lock_guard lock(g_program_mutex);
    // Copied out so that the lock is not held while a process starts.
    program = g_window_program;
  }
  if (program.empty()) {
    auto own = platform::executable_path();
    if (!own) {
      return std::unexpected(std::string("/proc/self/exe okunamadı"));
    }
    program = std::move(*own);
  }
  platform::SpawnRequest spawn;
  // The folder has to be read before the path is moved away on the next line.
  spawn.working_folder = program.parent_path();
  spawn.program = std::move(program);
  spawn.environment =
      child_environment(platform::Environment::inherited(), request, reveal_name, ready_name, slot);
  return platform::ChildProcess::spawn(spawn);
}

std::string request_name(std::string_view request) {
  const std::string name = std::filesystem::path(request).filename().string();
  // "/a/b.udf" gives "b.udf", while "/a/" has no file name and is given whole.
  return name.empty() ? std::string(request) : base::utf8_lossy(name);
}

std::atomic<bool>& refocus_main() {
  static std::atomic<bool> flag{false};
  return flag;
}

void queue_cmdline_files(AppHandle* app) {
  if (env_present("NORVAK_CHILD")) {
    return;
  }
  const std::vector<std::string> files = udf_args(command_line());
  if (files.empty()) {
    return;
  }
  stderr_line("[iz] komut satırında " + std::to_string(files.size()) + " ek dosya → kuyruk");
  // Set before the first request is queued, since the spawner may start at once and reads the flag
  // at the end of its batch.
  refocus_main().store(true);
  for (const std::string& f : files) {
    open_new_window(f, app);
  }
}

void on_second_instance(AppState& state, AppHandle* app, std::span<const std::string> args,
                        std::string_view working_folder) {
  // Relative paths are resolved against the second launch's folder, not this process's own.
  const std::vector<std::string> files =
      launch_documents(resolve_arguments(args, std::filesystem::path(working_folder)));
  // A launch without documents only brings this window forward. With documents, an empty window
  // takes the first and the loop below opens the rest.
  if (files.empty() || startup_empty(state)) {
    if (Window* main = app != nullptr ? app->main_window() : nullptr) {
      main->unminimize();
      // A window still starting shows itself when its page is ready.
      if (window_revealed().load()) {
        main->show();
      }
      main->focus();
    }
    if (!files.empty()) {
      // The state is updated before the event goes out, so a page that is still loading and misses
      // the event can get the document through startup_file.
      state.current_file.set(files.front());
      // While this flag is set startup_empty returns true whatever the current file is, and the
      // next launch would replace the document just opened.
      state.window_emptied.store(false);
      if (app != nullptr) {
        app->emit_all("open-file", json_text(files.front()));
      }
    }
    for (std::size_t i = 1; i < files.size(); ++i) {
      open_new_window(files[i], app);
    }
    return;
  }
  for (const std::string& f : files) {
    open_new_window(f, app);
  }
}

} // namespace norvak_app
