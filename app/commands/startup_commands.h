// What a window asks the host at start-up (its document, page, zoom, tab,
// theme, edit script, which engine), its readiness (app_layout, app_ready)
// and its reveal, and the environment switches they read. Every window is
// its own process, so these process-wide values belong to one window.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/ipc/ipc_json.h"
#include "app/ipc/window.h"
#include "app/services/app_state.h"

namespace norvak_app {

// ---- Environment switches ----

// The variable's value when it is set to valid UTF-8 text (empty included).
std::optional<std::string> env_text(const char* name);
// The variable exists, whatever its value.
bool env_present(const char* name);
// The value is exactly "1".
bool env_is_1(const char* name);

// An optional "+" or "-" and decimal digits, within 32 bits; the signed
// parse also takes "-".
std::optional<int32_t> parse_i32(std::string_view text);
std::optional<uint32_t> parse_u32(std::string_view text);
std::optional<uint64_t> parse_u64(std::string_view text);

// ---- Process-wide values ----

// Set by reveal_window once, never cleared; the spawner waits for it.
std::atomic<bool>& window_revealed();
// Set by the first of startup_edit and post_open_info.
std::atomic<bool>& edit_taken();

// ---- Records ----

struct StartupInfo {
  std::string theme;
  bool empty = true;
  bool wasm = true;
  std::string tab;
  bool debug = false;
};
void to_json(ipc::OrderedJson& j, const StartupInfo& info);

struct PostOpenInfo {
  std::optional<std::string> import_report;
  std::string edit;
};
void to_json(ipc::OrderedJson& j, const PostOpenInfo& info);

// ---- Commands ----

std::optional<std::string> startup_file(const AppState& state);
bool startup_empty(const AppState& state);
StartupInfo startup_info(const AppState& state);
int32_t startup_page();
int32_t startup_zoom();
std::string startup_tab();
bool startup_new();
std::string startup_edit();
std::string startup_theme();
bool startup_wasm();
PostOpenInfo post_open_info(AppState& state);

// The page's first call: the window reaches its final place while hidden.
void app_layout(Window* window);
// The page is ready: releases the gate, signals the spawner, reveals.
void app_ready(Window* window, AppHandle* app);

// Shows the window, sets window_revealed, places it maximised with the
// centred restored rectangle unless it is maximised already, and with
// `focus` gives it the keyboard focus. Main thread.
void reveal_window(Window& window, bool focus);

// The window fills its monitor's work area.
void fit_to_work_area(Window& window);
// The rectangle the window takes when it leaves the maximised state: 72 %
// of the work area each way (at least 1100 x 850, at most the work area),
// centred on it.
ScreenRect centred_restored_rect(const ScreenRect& work);
void center_restored_placement(Window& window);

// The slot of the k-th child of a batch (from 1): NORVAK_SLOTS parsed as a
// u32 other than 0 gives ((k − 1) mod slots) + 1; otherwise none.
std::optional<uint32_t> slot_for_spawn(uint32_t k);

// Waits for the reveal event (at most 20000 ms), then has the main thread
// reveal the window without focus. Thread body.
void await_reveal(Window* window, AppHandle* app, std::string event_name);

inline constexpr auto kRevealWait = std::chrono::milliseconds(20000);

} // namespace norvak_app
