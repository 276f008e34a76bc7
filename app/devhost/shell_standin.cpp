// The test host's answers for the desktop window's own commands: start-up
// parameters from the NORVAK_ switches and the window's current file (the
// test host has no document argument of its own), the reveal, the page's
// trace line, the engine stamp, and the headless window's calls.
#include "app/devhost/shell_standin.h"

#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "app/commands/integration_commands.h"
#include "app/services/engine_module.h"
#include "app/services/trace.h"
#include "platform/open_url.h"

namespace norvak_devhost {
namespace {

using norvak_app::ipc::Answer;
using norvak_app::ipc::Json;

// Keeps an unset variable (none) apart from one set to an empty text. The value is copied at once
// because a later change of the environment may invalidate getenv's pointer.
std::optional<std::string> env(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr) {
    return std::nullopt;
  }
  return std::string(v);
}

bool env_is(const char* name, std::string_view value) {
  // The match is exact: for "1", neither "true" nor "1 " counts.
  const auto v = env(name);
  return v && *v == value;
}

bool blank(std::string_view s) {
  // An empty text is blank too, as the search then finds nothing.
  return s.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos;
}

std::string env_text(const char* name) {
  return env(name).value_or("");
}

// Trimmed, a signed 32-bit decimal ("+" or "-" allowed); 0 otherwise.
int32_t env_int(const char* name) {
  std::string v = env_text(name);
  const auto first = v.find_first_not_of(" \t\r\n\f\v");
  if (first == std::string::npos) {
    return 0;
  }
  // For " 42 " the first kept position is 1 and the last is 2, so two characters are taken from
  // position 1.
  v = v.substr(first, v.find_last_not_of(" \t\r\n\f\v") - first + 1);
  std::string_view digits = v;
  bool negative = false;
  // std::from_chars does not accept a leading "+", so the sign is taken off here and applied after
  // the digits are read.
  if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
    negative = digits[0] == '-';
    digits.remove_prefix(1);
  }
  // Read in 64 bits so that the range is checked after the sign is applied: -2147483648 is valid
  // although 2147483648 alone does not fit in 32 bits.
  int64_t out = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), out);
  // The end must be reached, so "12px" gives 0 rather than 12.
  if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size()) {
    return 0;
  }
  out = negative ? -out : out;
  if (out < INT32_MIN || out > INT32_MAX) {
    return 0;
  }
  return static_cast<int32_t>(out);
}

Answer json(const Json& value) {
  // Texts from the environment or a file path may hold invalid UTF-8; the replace handler keeps
  // the dump from throwing on them.
  return Answer::json_text(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

std::optional<std::string> startup_file(norvak_app::AppState& state) {
  // A current file that is set takes precedence over NORVAK_OPEN even when it is blank: the answer
  // is then none and the variable is not looked at.
  if (const auto current = state.current_file.get()) {
    return blank(*current) ? std::nullopt : current;
  }
  const auto open = env("NORVAK_OPEN");
  if (open && !blank(*open)) {
    return open;
  }
  return std::nullopt;
}

bool startup_empty(norvak_app::AppState& state) {
  // An emptied window is checked first, so it counts as empty whatever the current file and the
  // switches say.
  if (state.window_emptied.load()) {
    return true;
  }
  if (state.current_file.get()) {
    return false;
  }
  const auto open = env("NORVAK_OPEN");
  // With no current file, the start is empty only if NORVAK_OPEN names nothing and NORVAK_NEW is
  // not "1". NORVAK_NEW=1 therefore answers false here even though no file is open.
  return !(open && !blank(*open)) && !env_is("NORVAK_NEW", "1");
}

bool startup_wasm() {
  // The notice is printed on every call, so startup_info and startup_wasm each write it.
  if (env_is("NORVAK_NATIVE", "1")) {
    norvak_app::stderr_line(
        "NORVAK_NATIVE=1: DONDURULMUŞ eski native yol (yeni özellikler yok; yalnız acil durum)");
    return false;
  }
  return true;
}

// "[js] " + msg to stderr with NORVAK_TRACE=1, "[pid] " + msg appended to
// NORVAK_TRACE_FILE when set.
void js_log(const std::string& msg) {
  if (env_is("NORVAK_TRACE", "1")) {
    norvak_app::stderr_line("[js] " + msg);
  }
  if (const auto file = env("NORVAK_TRACE_FILE"); file && !file->empty()) {
    // One lock for all callers, so lines from several threads do not mix. The file is opened in
    // append mode and closed again for each message, which keeps earlier lines and leaves nothing
    // buffered between calls.
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    std::ofstream out(*file, std::ios::app | std::ios::binary);
    out << '[' << ::getpid() << "] " << msg << '\n';
  }
}

} // namespace

void ShellStandIn::mark_shown() {
  std::lock_guard lock(mutex_);
  window_.shown = true;
}

void ShellStandIn::mark_fullscreen(bool on) {
  std::lock_guard lock(mutex_);
  window_.fullscreen = on;
}

WindowState ShellStandIn::window() const {
  // Gives a copy taken under the lock, so the fields belong to one moment and the caller may read
  // them without locking.
  std::lock_guard lock(mutex_);
  return window_;
}

std::optional<Answer> ShellStandIn::answer_call(std::string_view name,
                                                const norvak_app::ipc::Payload& payload) {
  // 9 is the length of "__window/", so "__window/close" passes on "close". This must run without
  // mutex_ held: window_call takes it itself and the mutex is not recursive.
  if (name.starts_with("__window/")) {
    return window_call(name.substr(9), payload);
  }
  if (name == "app_layout") {
    return json(nullptr);
  }
  // A new window process is the desktop's; the test host only counts the
  // request (GET /devhost/stats).
  if (name == "open_new_window") {
    return json(nullptr);
  }
  // The address is checked as the program checks it; GET
  // /devhost/args/open_external tells which one the page asked for.
  if (name == "open_external") {
    const Json* args = payload.json();
    // The order of the tests matters: reading a missing key of a const JSON object with [] is
    // undefined, so the object and key checks come first. Whatever fails a test gets the same
    // refusal text.
    const bool web = args != nullptr && args->is_object() && args->contains("url") &&
                     (*args)["url"].is_string() &&
                     platform::is_web_address((*args)["url"].get<std::string>());
    return web ? json(nullptr) : Answer::error(std::string(norvak_app::kExternalRefused));
  }
  if (name == "app_ready") {
    std::lock_guard lock(mutex_);
    window_.shown = true;
    return json(nullptr);
  }
  if (name == "startup_file") {
    const auto file = startup_file(state_);
    return json(file ? Json(*file) : Json(nullptr));
  }
  if (name == "startup_empty") {
    return json(startup_empty(state_));
  }
  if (name == "startup_info") {
    norvak_app::ipc::OrderedJson info;
    info["theme"] = env_text("NORVAK_THEME");
    info["empty"] = startup_empty(state_);
    info["wasm"] = startup_wasm();
    info["tab"] = env_text("NORVAK_TAB");
    info["debug"] = false;
    return Answer::json_text(info.dump(-1, ' ', false, Json::error_handler_t::replace));
  }
  if (name == "startup_page") {
    return json(env_int("NORVAK_PAGE"));
  }
  if (name == "startup_zoom") {
    return json(env_int("NORVAK_ZOOM"));
  }
  if (name == "startup_tab") {
    return json(env_text("NORVAK_TAB"));
  }
  if (name == "startup_theme") {
    return json(env_text("NORVAK_THEME"));
  }
  if (name == "startup_new") {
    return json(env_is("NORVAK_NEW", "1"));
  }
  if (name == "startup_wasm") {
    return json(startup_wasm());
  }
  if (name == "startup_edit" || name == "post_open_info") {
    // The flag is shared by both commands and swapped atomically, so one caller alone receives
    // NORVAK_EDIT. After startup_edit has returned it, post_open_info answers with an empty edit,
    // and the other way round.
    const bool first = !edit_taken_.exchange(true);
    const Json edit = first ? Json(env_text("NORVAK_EDIT")) : Json("");
    // Returns before the import report is touched, which leaves the report for post_open_info.
    if (name == "startup_edit") {
      return json(edit);
    }
    norvak_app::ipc::OrderedJson info;
    const auto report = state_.last_import_report.take();
    info["import_report"] = report ? Json(*report) : Json(nullptr);
    info["edit"] = edit;
    return Answer::json_text(info.dump(-1, ' ', false, Json::error_handler_t::replace));
  }
  if (name == "js_log") {
    const Json* args = payload.json();
    if (args == nullptr || !args->is_object() || !args->contains("msg") ||
        !(*args)["msg"].is_string()) {
      return Answer::error("js_log: msg metni bekleniyor");
    }
    js_log((*args)["msg"].get<std::string>());
    return json(nullptr);
  }
  if (name == "set_window_bg") {
    return json(nullptr); // a window without a screen has no background to paint
  }
  if (name == "wasm_stamp") {
    return json(norvak_app::compute_wasm_stamp());
  }
  // None means the name is unknown here, which differs from the JSON null that a handled command
  // answers.
  return std::nullopt;
}

std::optional<Answer> ShellStandIn::window_call(std::string_view op,
                                                const norvak_app::ipc::Payload& payload) {
  // Held for the whole call, so toggle_maximize reads and changes the state as one step.
  std::lock_guard lock(mutex_);
  WindowState& w = window_;
  if (op == "is_maximized") {
    return json(w.maximized);
  }
  if (op == "is_minimized") {
    return json(w.minimized);
  }
  if (op == "is_fullscreen") {
    return json(w.fullscreen);
  }
  if (op == "maximize" || op == "unmaximize" || op == "toggle_maximize") {
    // maximize gives true and unmaximize fails both tests, giving false. toggle_maximize gives the
    // opposite of the current value, since the right side is evaluated before the assignment.
    w.maximized = op == "maximize" || (op == "toggle_maximize" && !w.maximized);
  } else if (op == "minimize") {
    w.minimized = true;
  } else if (op == "hide") {
    w.shown = false;
  } else if (op == "set_fullscreen") {
    const Json* args = payload.json();
    // A raw body, a payload that is not an object or an object without "on" all leave full screen.
    w.fullscreen = args != nullptr && args->is_object() && args->value("on", false);
  } else if (op == "close") {
    // A close is only counted; answer() has already sent the page its close event, and the
    // destroyed flag changes through a separate destroy call.
    ++w.close_requests;
  } else if (op == "destroy") {
    w.destroyed = true;
  } else if (op != "start_dragging") {
    // start_dragging changes no state and falls through to the null answer; an op not listed here
    // is reported as unknown.
    return std::nullopt;
  }
  return json(nullptr);
}

} // namespace norvak_devhost
