// Start-up parameters, window readiness and the reveal.
#include "app/commands/startup_commands.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <thread>

#include "agent-core/version.h"
#include "app/services/command_line.h"
#include "app/services/named_events.h"
#include "app/services/startup_gate.h"
#include "app/services/threads.h"
#include "app/services/trace.h"
#include "base/unicode.h"
#include "base/utf.h"

namespace norvak_app {
namespace {

// The smallest outer width app_ready accepts before it fits the window to
// the work area (a window that came up collapsed).
constexpr int kNarrowWindow = 400;
// The restored window's share of the work area, and its least size.
constexpr double kRestoredShare = 0.72;
// These two floors matter on small monitors, where the share alone would give less;
// centred_restored_rect still caps them at the work area.
constexpr int kRestoredMinWidth = 1100;
constexpr int kRestoredMinHeight = 850;

constexpr std::string_view kNativePathLine =
    "NORVAK_NATIVE=1: DONDURULMUŞ eski native yol (yeni özellikler yok; yalnız acil durum)";

bool blank(std::string_view text) {
  return base::unicode::trim(text).empty();
}

// A blank value counts as unset, so a NORVAK_OPEN holding only spaces lets startup_file go on to
// the command line.
std::optional<std::string> nonblank_env(const char* name) {
  auto value = env_text(name);
  if (!value || blank(*value)) {
    return std::nullopt;
  }
  return value;
}

// Unset, malformed and out-of-range values all give 0, so a caller cannot tell them from a real 0.
int32_t env_i32(const char* name) {
  const auto value = env_text(name);
  if (!value) {
    return 0;
  }
  return parse_i32(base::unicode::trim(*value)).value_or(0);
}

// Takes the variable out of the environment, giving its value.
std::optional<std::string> take_env(const char* name) {
  // A value that is not valid UTF-8 reads as none here, and the variable then stays in the
  // environment.
  auto value = env_text(name);
  if (value) {
    ::unsetenv(name);
  }
  return value;
}

} // namespace

// The text is copied because the pointer from getenv may not outlive a later change to the
// environment, such as the one take_env makes.
std::optional<std::string> env_text(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || !base::is_valid_utf8(value)) {
    return std::nullopt;
  }
  return std::string(value);
}

bool env_present(const char* name) {
  return std::getenv(name) != nullptr;
}

bool env_is_1(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && std::string_view(value) == "1";
}

std::optional<uint64_t> parse_u64(std::string_view text) {
  return agent_core::parse_plain_decimal(text);
}

// Parsing at 64 bits first lets the range test see the true value: 4294967296 is refused instead
// of wrapping to 0.
std::optional<uint32_t> parse_u32(std::string_view text) {
  const auto v = parse_u64(text);
  if (!v || *v > std::numeric_limits<uint32_t>::max()) {
    return std::nullopt;
  }
  return static_cast<uint32_t>(*v);
}

std::optional<int32_t> parse_i32(std::string_view text) {
  bool negative = false;
  if (!text.empty() && text.front() == '-') {
    negative = true;
    text.remove_prefix(1);
    // parse_u64 takes a leading "+" itself, so without this test "-+5" would pass as -5.
    if (text.empty() || text.front() == '+') {
      return std::nullopt;
    }
  }
  const auto v = parse_u64(text);
  if (!v) {
    return std::nullopt;
  }
  // The negative side reaches one further: "-2147483648" is accepted, while "2147483648" exceeds
  // 2147483647 and is refused.
  const uint64_t limit = negative ? uint64_t{1} << 31 : (uint64_t{1} << 31) - 1;
  if (*v > limit) {
    return std::nullopt;
  }
  // The negation is done at 64 bits because the magnitude 2147483648 does not fit an int32_t.
  return negative ? static_cast<int32_t>(-static_cast<int64_t>(*v)) : static_cast<int32_t>(*v);
}

std::atomic<bool>& window_revealed() {
  static std::atomic<bool> flag{false};
  return flag;
}

std::atomic<bool>& edit_taken() {
  static std::atomic<bool> flag{false};
  return flag;
}

void to_json(ipc::OrderedJson& j, const StartupInfo& info) {
  j = ipc::OrderedJson::object();
  j["theme"] = info.theme;
  j["empty"] = info.empty;
  j["wasm"] = info.wasm;
  j["tab"] = info.tab;
  j["debug"] = info.debug;
}

void to_json(ipc::OrderedJson& j, const PostOpenInfo& info) {
  j = ipc::OrderedJson::object();
  j["import_report"] = info.import_report ? ipc::OrderedJson(*info.import_report) : nullptr;
  j["edit"] = info.edit;
}

// The state's current file comes first, then NORVAK_OPEN, then the command line. startup_empty
// looks at the same sources, so a new source has to be added to both.
std::optional<std::string> startup_file(const AppState& state) {
  if (auto current = state.current_file.get()) {
    // A blank current file (a blank child window) opens nothing.
    return blank(*current) ? std::nullopt : std::optional<std::string>(std::move(*current));
  }
  if (auto open = nonblank_env("NORVAK_OPEN")) {
    return open;
  }
  return startup_argument(command_line());
}

// window_emptied outranks every source of a document. After it, the mere presence of a current
// file gives false, even a blank one for which startup_file returns nothing.
bool startup_empty(const AppState& state) {
  if (state.window_emptied.load()) {
    return true;
  }
  if (state.current_file.get()) {
    return false;
  }
  return !(nonblank_env("NORVAK_OPEN") || env_is_1("NORVAK_NEW") ||
           startup_argument(command_line()));
}

StartupInfo startup_info(const AppState& state) {
  StartupInfo info;
  info.theme = env_text("NORVAK_THEME").value_or("");
  info.empty = startup_empty(state);
  info.wasm = startup_wasm();
  info.tab = env_text("NORVAK_TAB").value_or("");
  info.debug = false;
  return info;
}

int32_t startup_page() {
  return env_i32("NORVAK_PAGE");
}

int32_t startup_zoom() {
  return env_i32("NORVAK_ZOOM");
}

std::string startup_tab() {
  return env_text("NORVAK_TAB").value_or("");
}

bool startup_new() {
  return env_is_1("NORVAK_NEW");
}

std::string startup_edit() {
  // The exchange gives the script to the first caller in the process only, whether it comes
  // directly or through post_open_info. Later callers get an empty string, so the edit does not
  // run twice.
  if (edit_taken().exchange(true)) {
    return {};
  }
  return env_text("NORVAK_EDIT").value_or("");
}

std::string startup_theme() {
  return env_text("NORVAK_THEME").value_or("");
}

// Only the exact value "1" turns wasm off. The notice goes to stderr on each such call, including
// those made through startup_info.
bool startup_wasm() {
  if (env_is_1("NORVAK_NATIVE")) {
    stderr_line(kNativePathLine);
    return false;
  }
  return true;
}

// This is not a plain read: it uses up the edit script, so a later startup_edit returns an empty
// string.
PostOpenInfo post_open_info(AppState& state) {
  PostOpenInfo info;
  info.import_report = state.last_import_report.take();
  info.edit = startup_edit();
  return info;
}

// For a work area of 1920 x 1040 at 0,0 the shares are 1382 x 748; the height rises to the 850
// floor, and the result is 1382 x 850 at 269,95. On 1000 x 700 both floors are cut back to the
// work area, which the rectangle then fills.
ScreenRect centred_restored_rect(const ScreenRect& work) {
  const int w = std::min(
      work.width, std::max(static_cast<int>(work.width * kRestoredShare), kRestoredMinWidth));
  const int h = std::min(
      work.height, std::max(static_cast<int>(work.height * kRestoredShare), kRestoredMinHeight));
  return {work.x + (work.width - w) / 2, work.y + (work.height - h) / 2, w, h};
}

void fit_to_work_area(Window& window) {
  // Without a known work area the window keeps its present place and size.
  const auto work = window.work_area();
  if (!work) {
    return;
  }
  window.move_resize({work->x, work->y, std::max(work->width, 1), std::max(work->height, 1)});
}

void center_restored_placement(Window& window) {
  if (const auto work = window.work_area()) {
    window.set_restored_rect(centred_restored_rect(*work));
  }
}

void app_layout(Window* window) {
  trace("app_layout: JS ilk IPC'ye ulaştı");
  // gate_release_at_layout picks which call frees the start-up gate: this one when it is true,
  // app_ready when it is false.
  if (gate_release_at_layout()) {
    release_startup_gate();
  }
  // Showing, maximising and resizing are not animated here: nothing to turn
  // off. A window not yet revealed is unmapped, so nothing below is drawn.
  if (window != nullptr && !window_revealed().load()) {
    // Placement happens only before the reveal, so a repeated call cannot undo a size the user has
    // since chosen.
    fit_to_work_area(*window);
    window->maximize();
    center_restored_placement(*window);
  }
}

void reveal_window(Window& window, bool focus) {
  window.show();
  // From here on app_layout leaves the placement alone, and a window_spawner waiting in this
  // process may start its children.
  window_revealed().exchange(true);
  // An unknown state is not equal to true either, so the window is placed again in that case too.
  if (window.is_maximized() != std::optional<bool>(true)) {
    fit_to_work_area(window);
    window.maximize();
    center_restored_placement(window);
  }
  if (focus) {
    window.focus();
  }
}

void await_reveal(Window* window, AppHandle* app, std::string event_name) {
  // The outcome of the wait is not looked at: a timeout reveals the window just as the event does,
  // so a spawner that has died cannot keep it hidden.
  wait_named_event(event_name, kRevealWait);
  if (window != nullptr && app != nullptr) {
    // The task holds the bare pointer, so the window must still exist when the main thread runs
    // it.
    app->run_on_main([window] { reveal_window(*window, false); });
  }
}

void app_ready(Window* window, AppHandle* app) {
  if (!gate_release_at_layout() && release_startup_gate()) {
    trace("app_ready: kapı bırakıldı");
  }
  if (window != nullptr) {
    const auto rect = window->outer_rect();
    // A rectangle that cannot be read is handled like a collapsed window.
    if (!rect || rect->width < kNarrowWindow) {
      fit_to_work_area(*window);
    }
  }
  // The signal must go out before the wait for the reveal: the spawner holds the reveal event back
  // while children are pending, so the reverse order would stall both sides until a timeout.
  if (auto ready = take_env("NORVAK_READY_SIGNAL")) {
    signal_named_event(*ready);
  }
  if (auto reveal = take_env("NORVAK_REVEAL_GATE")) {
    // A thread that cannot be started reveals at once.
    if (start_detached("açılış bekçisi",
                       [window, app, name = *reveal] { await_reveal(window, app, name); })) {
      return;
    }
  }
  // Reached when there is no reveal gate or its thread could not start. This path takes the focus,
  // whereas await_reveal leaves that to the spawner.
  if (window != nullptr) {
    reveal_window(*window, true);
  }
}

std::optional<uint32_t> slot_for_spawn(uint32_t k) {
  const auto value = env_text("NORVAK_SLOTS");
  if (!value) {
    return std::nullopt;
  }
  const auto slots = parse_u32(*value);
  if (!slots || *slots == 0) {
    return std::nullopt;
  }
  // With 3 slots, children 1, 2, 3, 4 get slots 1, 2, 3, 1. k must be at least 1, since k - 1 is
  // unsigned and would wrap.
  return ((k - 1) % *slots) + 1;
}

} // namespace norvak_app
