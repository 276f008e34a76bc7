// norvak-app: the desktop program. With --convert it converts a Word file
// into a UDF file and ends; otherwise it is one window process: the first
// one (started by the user or the file association) or a child started by
// the window spawner (NORVAK_CHILD=1). It takes its slot's start-up gate,
// hands a second launch's files to the first process, builds the hidden
// window on GTK and WebKitGTK and runs the event loop until the window goes.
//
//   norvak-app [--automation] [FILE ...]
//   norvak-app --convert IN.docx OUT.udf
//
// --automation lets WebKitWebDriver drive the window (tests).
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

#include "agent-core/panic.h"
#include "app/commands/convert.h"
#include "app/commands/startup_commands.h"
#include "app/commands/window_processes.h"
#include "app/commands/word_import.h"
#include "app/ipc/runtime.h"
#include "app/services/app_state.h"
#include "app/services/command_line.h"
#include "app/services/helper_threads.h"
#include "app/services/startup_gate.h"
#include "app/services/threads.h"
#include "app/services/trace.h"
#include "app/shell/app_context.h"
#include "app/shell/gtk_shell.h"
#include "platform/child_process.h"
#include "platform/data_folder.h"
#include "platform/process.h"
#include "platform/single_instance.h"
#include "platform/window_raise.h"
#include "snapshot/fontset_system.h"

namespace norvak_app {
namespace {

constexpr std::string_view kAutomationOption = "--automation";
constexpr std::string_view kSingleInstanceName = "com.norvak.editor-single-instance";
constexpr std::size_t kContextStack = 0x800000;
constexpr int kOwnMappingThreshold = 256 * 1024;
constexpr int kExitShellFailed = 70;
constexpr int kExitContextPanicked = 101;

// Ends the process at once with `code`: the background threads are
// detached and never joined, so nothing may be torn down under them.
[[noreturn]] void end_process(int code) {
  std::fflush(nullptr);
  ::_exit(code);
}

// Second launches that arrive before the window exists wait here for it.
class SecondLaunches {
public:
  void receive(platform::HandOver message) {
    std::lock_guard lock(mutex_);
    if (app_ == nullptr) {
      pending_.push_back(std::move(message));
      return;
    }
    post(std::move(message));
  }
  void ready(AppState& state, AppHandle& app) {
    std::lock_guard lock(mutex_);
    state_ = &state;
    app_ = &app;
    for (auto& m : pending_) {
      post(std::move(m));
    }
    pending_.clear();
  }

private:
  void post(platform::HandOver message) {
    AppState* state = state_;
    AppHandle* app = app_;
    app_->run_on_main([state, app, message = std::move(message)] {
      run_guarded("ikinci açılış",
                  [&] { on_second_instance(*state, app, message.args, message.working_folder); });
    });
  }
  std::mutex mutex_;
  std::vector<platform::HandOver> pending_;
  AppState* state_ = nullptr;
  AppHandle* app_ = nullptr;
};

SecondLaunches& second_launches() {
  static SecondLaunches launches;
  return launches;
}

void move_to_program_folder() {
  const auto own = platform::executable_path();
  if (!own) {
    return;
  }
  std::error_code ec;
  std::filesystem::current_path(own->parent_path(), ec);
}

std::filesystem::path website_data_folder() {
  if (auto folder = env_text("WEBVIEW2_USER_DATA_FOLDER"); folder && !folder->empty()) {
    return *folder;
  }
  return platform::data_folder_path() / "EBWebView";
}

void on_window_destroyed() {
  stderr_line("[iz] pencere yok edildi → uygulama kapatılıyor");
  gtk_main_quit();
  if (!start_detached("çıkış bekçisi", [] { exit_watchdog(); })) {
    end_process(0);
  }
}

void setup(AppState& state, shell::GtkShell& shell) {
  trace("setup: girildi (pencere kuruldu)");
  // WebKitGTK makes no helper windows of its own to hide.
  queue_cmdline_files(&shell);
  if (env_is_1("NORVAK_GATE_EARLY")) {
    release_startup_gate();
  }
  second_launches().ready(state, shell);
  trace("setup: çıkıldı");
}

int run(int argc, char** argv) {
  // Font files, page assets and page bitmaps pass through in buffers of
  // hundreds of kilobytes each; by default the allocator moves its mapping
  // threshold above the first one freed and keeps every later one in a heap
  // that seldom shrinks. A fixed threshold hands each back on release.
  (void)::mallopt(M_MMAP_THRESHOLD, kOwnMappingThreshold);
  const std::vector<std::string> args(argv, argv + argc);
  install_panic_hook();
  install_word_import();
  if (const auto code = run_convert(args)) {
    return *code;
  }

  // Relative paths name the caller's files: resolved before the move to the
  // program's folder, and handed over absolute on a second launch.
  std::error_code ec;
  const std::filesystem::path caller_folder = std::filesystem::current_path(ec);
  set_command_line(resolve_arguments(args, caller_folder));
  const bool automation = std::find(args.begin() + 1, args.end(), kAutomationOption) != args.end();
  const bool blank_child = env_is_1("NORVAK_BLANK_CHILD");
  // Before anything slow, so that a raise request never meets the signal's
  // default action.
  const int raise_fd = platform::install_raise_receiver();

  move_to_program_folder();
  if (!env_present("NORVAK_NOAGENT") && !env_present("NORVAK_CHILD")) {
    start_detached_or_die("ajan gözcüsü", [] { agent_watchdog(); });
  }
  start_detached_or_die("kurtarma temizliği", purge_old_recovery);
  start_detached_or_die("yazı tipi ısınması", warm_font_registry);
  start_detached_or_die("motor damgası ısınması", warm_wasm_stamp);

  const bool is_child = env_is_1("NORVAK_CHILD");
  const bool no_single = env_is_1("NORVAK_NOSINGLE");
  if (!no_single) {
    trace("kapı: bekleniyor");
    if (take_startup_gate()) {
      trace("kapı: alındı");
    } else {
      trace("kapı: ZAMAN AŞIMI — sahipsiz devam (eşzamanlı kurulum riski)");
    }
  }
  if (!is_child && !no_single) {
    const platform::HandOver mine{caller_folder.string(), command_line()};
    const auto outcome =
        platform::SingleInstance::claim(kSingleInstanceName, mine, [](platform::HandOver m) {
          second_launches().receive(std::move(m));
        });
    if (outcome && *outcome == platform::SingleInstance::Outcome::handed_over) {
      end_process(0);
    }
    if (!outcome) {
      trace("tek örnek devri kurulamadı: " + outcome.error());
    }
  }

  // The system font set serves the native editing path alone (its page
  // images); the engine path gets its fonts through the font registry.
  // Reading every font file of the system takes a third of a second and
  // tens of megabytes that the default start would spend for nothing.
  snapshot::fontset::FontSet font_set;
  if (env_is_1("NORVAK_NATIVE")) {
    if (auto fonts = snapshot::fontset::FontSet::system()) {
      font_set = std::move(*fonts);
    } else {
      trace("sistem yazı tipleri yüklenemedi: " + fonts.error().message);
    }
  }
  AppState state(std::move(font_set));
  if (blank_child) {
    state.current_file.set(std::string());
  }
  Runtime runtime;

  shell::AppContext context;
  try {
    if (!run_on_stack(kContextStack,
                      [&] { context = shell::build_context(shell::embedded_assets()); })) {
      trace("PANİK: unable to create thread with 8MiB stack");
      std::abort();
    }
  } catch (...) {
    stderr_line("uygulama bağlamı kurulurken panik: " +
                agent_core::describe_exception(std::current_exception()));
    return kExitContextPanicked;
  }

  shell::ShellOptions options;
  options.automation = automation;
  options.website_data = website_data_folder();
  options.on_destroyed = on_window_destroyed;
  auto shell = shell::GtkShell::build(context, state, runtime, std::move(options));
  if (!shell) {
    trace("BAŞLATILAMADI: " + shell.error());
    return kExitShellFailed;
  }
  (*shell)->watch_raise_requests(raise_fd);
  setup(state, **shell);
  trace("run: olay döngüsü başlıyor");
  (*shell)->run();
  return 0;
}

} // namespace
} // namespace norvak_app

int main(int argc, char** argv) {
  const int code = norvak_app::run(argc, argv);
  norvak_app::end_process(code);
}
